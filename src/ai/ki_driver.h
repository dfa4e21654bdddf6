#pragma once

#include <cstdint>

#include "state/car_record.h"

// The AI driver. Every race car that no player controls is driven by it once
// per simulation step: it writes the car's control inputs (steering target,
// throttle, brake, handbrake, gear, nitro), which the driving model carries
// out in the same step. A car races along the race line (lane keeping with a
// lateral target, a look-ahead speed limit, passing and following other cars
// and traffic), or, once a script has taken it over, drives through the road
// network. The state lives in the car record (CarAi).

// ---- The per-step driver --------------------------------------------------------

// Drives one car for this step (the simulation step calls it for every
// present car no player controls).
void UpdateKiDriver(AutoStruct* car);
// Throttle 0; above 1 m/s the brake is `brake`, else the handbrake holds.
void KiBrakeToStop(AutoStruct* car, float brake);
// A car held at the start stands braked and revs its engine in waves during
// the last 3 s of its countdown.
void KiRevAtStart(AutoStruct* car);
// Makes the current position of the car's route its waypoint target; false
// when the position was past the route's end (it is then put on the last
// waypoint) or the car has no route. A route the waypoint tables do not hold
// counts as none.
bool AdvanceWaypoint(AutoStruct* car);
// (Road-network driving of a car a script took over: DriveOnRoadNet,
// ai/ki_road.h.)

// The operation behind the script method Car.SetKiModule: `module` names
// what to set ("Cruising", "Idle", "Waypoint", "WaypointCruise",
// "WaypointStopTime", "MaxSpeed", "Visibility", "AllowBypassRoads",
// "GegPerf", "Hunt", in any letter case); the script's third and fourth
// arguments follow, each present or not, the third as a number and as a
// truth value (the switches take its truth). An unknown name changes
// nothing.
struct KiModuleArgs {
  bool HasArg3 = false;
  float Arg3 = 0;
  bool Truth3 = false;
  bool HasArg4 = false;
  float Arg4 = 0;
};
void SetKiModule(AutoStruct* car, const char* module, const KiModuleArgs& args);

// ---- Race-line steering ------------------------------------------------------------

// Steers toward the lateral position the driver wants (KiLateralTarget with
// its response time KiLateralTime), blended with the ideal line; `direct`
// makes the steered position jump to the target. Ends with UpdateSteering.
void SteerToLateralTarget(AutoStruct* car, bool direct);

// ---- Speed ---------------------------------------------------------------------------

// Looks ahead along the race line from the car's position, simulates braking
// with the grip the driver trusts and writes the speed the car may have now
// (KiTargetSpeed), how hard it must brake (KiBrakeNeed), whether it may
// accelerate (KiAccelFree) and, around a divider in the middle of the road,
// a lateral target. `relaxed` ignores the driver's strength and starts the
// braking simulation only after 0.6 x the speed in metres. Returns the
// largest ratio of simulated to allowed speed met.
float ComputeRaceLineSpeedLimit(AutoStruct* car, bool relaxed);
// Throttle and brake from the speed limit and the caps of this step (an AI
// car), or limits on them (a player's car, the braking assist); then
// NitroDecision.
void ControlSpeed(AutoStruct* car);
// Fires nitro bursts and keeps their timers.
void NitroDecision(AutoStruct* car);

// ---- Other cars and traffic ------------------------------------------------------------

// The car's extents along and across the race line (its box and its
// trailer's); the simulation step runs it for every present car before the
// drivers.
void UpdateRaceLineExtents(AutoStruct* car);
// The obstacle and overtaking logic of a racing car: deals with the cars and
// traffic ahead (and in some states behind), chooses a free corridor to pass
// or a place to queue, brakes for what it cannot avoid and holds station in
// the escort state.
void KiAvoidObstacles(AutoStruct* car);
