#pragma once

// Road-network driving of the AI driver: a car a script took over (or one
// that starts a waypoint race with a flying start) leaves the race line and
// drives through the road network. Each step it picks its target (cruise at
// random, hunt a car, follow waypoints, stop), keeps its road path -- the
// directed road edges from its segment to the target -- current, hands the
// path to its path planner, steers along the planned line, plans its speed
// and drives the throttle and brake through the shared speed control. Around
// it: the turning manoeuvre of a car that faces away from its path, the
// distance keeping of the hunt, the handbrake reaction of a car the player
// must stop, the stuck detection with its respawn, the cars' road
// positions, the player's route guidance and the rubber banding of the
// race-line opponents.
//
// Units: positions and path lengths in world units (a tenth of a metre),
// the body's position in metres, speeds m/s. The state lives in the car
// record (CarAi).

#include <cstdint>

#include "state/car_record.h"

// ---- Road paths ---------------------------------------------------------------

// What a step asks of the road path, filled by the driver for one step.
struct RoadRouteRequest {
  int32_t rebuild = -1;       // above 0: search the path anew; -1: keep the present path
  int32_t goalNode = -1;      // out: the node the search aims at
  int32_t targetSegment = 0;  // road segment of the target
  float targetT = 0;          // curve parameter of the target on it
  int32_t startNode = -1;     // out: the node the search starts from
  int32_t ownSegment = -1;    // the car's road segment
  float ownT = 0;             // its curve parameter there
  uint8_t extendPast = 0;     // a path of one edge is extended past the target
  uint8_t exactStop = 0;      // the planned station at the target gets arriveSpeed as its limit
  float arriveSpeed = 0;      // m/s
  float stopOffset = 0;       // units before (positive) or behind (negative) the target
  int32_t useHeading = 0;     // target on the own segment: the heading decides the direction
};

// With `rebuild` above 0 the path from the car's segment to the target: an
// A* search over the roads the car's road class allows, turning round made
// dearer (closed for a car that cruised when the road ahead is a main
// road), with the car's own edge put in front and the target's edge at the
// end. A target on a segment the network does not hold gives no path. The
// network's class limit and edge costs are as before afterwards, whatever
// the search found.
void BuildRoadPath(AutoStruct* car, RoadRouteRequest& request);
// The cruising car's path: trimmed behind the car (the roads it left go
// into its ring of recent segments) and grown ahead edge by edge at random,
// straight on preferred, main roads and recent roads avoided, to the
// planner's look-ahead (at least 2000 units) or 63 edges. A dead end turns
// the car round.
void ChooseCruiseRoute(AutoStruct* car, RoadRouteRequest& request);
// Appends the straightest continuation behind the path's last node.
void ExtendPathPastTarget(AutoStruct* car);
// The path to the current hunt (mode 2) or waypoint (mode 3) target without
// driving: the player's route guidance borrows it.
void RefreshRoute(AutoStruct* car);

// ---- Driving ------------------------------------------------------------------

// One step of road-network driving (UpdateKiDriver hands a scripted car
// with a planner to it): the controls of the step are set.
void DriveOnRoadNet(AutoStruct* car);
// Steers along the planned line (heading, curvature and grip terms), or
// runs the turning manoeuvre when the car faces away from its path.
void FollowPlannedPath(AutoStruct* car);
// After the controls of a driving step: a car that makes no progress for
// its limit (10 s, 5 s after hits, longer at speed, shorter in the air), or
// that fell far below its reset point, is put back at its reset transform.
void DetectStuck(AutoStruct* car);

// ---- Manoeuvres ---------------------------------------------------------------

// One step of the turning manoeuvre: forward and backward legs at walking
// pace on full lock, each ended by a hit or by the car pointing along its
// path (KiTurnState back to 0).
void KiTurnAround(AutoStruct* car);
// The hunt's distance keeping: the arrive speed that keeps HuntDistance
// behind the hunted car along the path, reversing or a U-turn when the car
// faces away, and the path lengthened along the hunted car's.
void HuntApproach(AutoStruct* car, RoadRouteRequest& request);
// The reaction of a car the player must stop once it has been spun round:
// false while it handbrakes this step (the controls are set).
bool KiSpinReaction(AutoStruct* car);

// ---- Road positions, route guidance, rubber banding ------------------------------

// Keeps the car's KiRoadPos current: from its planned path where it has
// one, else by the road network's own tracking. A car no AI drives has its
// path emptied.
void UpdateRoadPosition(AutoStruct* car);

// The player's guidance path: road edges to the next waypoint of the active
// route, the selected map point's route or the objective's target car.
constexpr int kGuidanceSlots = kKiPathSlots;
extern int16_t GuidanceEdges[kGuidanceSlots];
extern int32_t GuidanceEdgeCount;
// Finds the road path to the player's current goal with the car's AI fields
// (restored afterwards; its path fields keep the new path) and copies its
// edges into GuidanceEdges.
void UpdatePlayerRouteGuidance(AutoStruct* car);

// The race's opponent strength (set at race start, constant during the
// race), the rubber band's base strength (adapted during the race), and
// the wait of a staggered start while the player is behind the staggered
// position. 0.8 before the first race.
extern float RaceStrength;
extern float BaseStrength;
extern uint8_t RubberBandWait;
// Once per step (the race state machine): moves the race-line opponents'
// GegPerf toward targets by their distance ahead of or behind the player and
// adapts BaseStrength from their average.
void ApplyRubberBanding();

// ---- What the road driving asks of the race control -------------------------------

struct KiRoadHooks {
  // The place to put the car back to after it got stuck: its stored reset
  // point, else a point beside the lane of its road segment facing the way
  // it drives (position world units; rotation columns right, up, forward).
  void (*getCarResetTransform)(const AutoStruct* car, float* position, float* rotation) = nullptr;
  // That point beside the lane of its road segment, facing the way its road
  // path runs there, whatever reset point is stored.
  void (*getCarRoadTransform)(const AutoStruct* car, float* position, float* rotation) = nullptr;
  // The current mission objective's target car; false when there is none.
  bool (*objectiveTargetCar)(int32_t* car) = nullptr;
};
extern KiRoadHooks g_KiRoadHooks;
