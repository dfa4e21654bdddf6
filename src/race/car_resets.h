#pragma once

#include <cstdint>

struct AutoStruct;

// Starts the car's explosion sequence after `delay` seconds (the world's
// effects run it every simulation step); a car whose sequence runs or ran
// is left as it is.
void StartCarExplosion(AutoStruct* car, float delay);

// The car resets, once per simulation step after the per-car loops: every
// racing car on the race line is watched for leaving the road (2 s of grace,
// then a 3 s countdown, 12 s in race type 17); a countdown (from there, from
// the player's reset key or from a fall out of the world) puts the car back
// at 0.75 s: at its reset point, on the race line or on its road. On the
// race line the reset point serves only while it lies within two points of
// the car along the course, laps counted (a car driven on beside the lane
// keeps none); else the car goes to the line's even point behind it, in
// the lane: a put-back never sets a car far back, nor lets the lap counting
// take the jump for a crossing of the line. A
// launched drone that is reset hands the player back to its carrier. A
// computer car the AI gave up on (its airborne timer past
// kAirborneRespawnLimit) is put back on the race line ahead at once.
constexpr float kAirborneRespawnLimit = 10.0f;
void UpdateCarResets();
// The set-backs the mission scripts schedule (Car.SetBack): the car moves
// to its reset point once its timer falls to 1 s, keeping its rotation; to
// the race line behind it when the reset point lies too far off, as for the
// resets.
void UpdateDelayedCarPlacements();
// A car that fell out of the world: the reset countdown starts at 2 s, in
// its flash at once, and the car is out of the race until it is put back.
constexpr float kFallOutResetSeconds = 2.0f;
void StartFallOutReset(AutoStruct* car);
// Every car's reset state back to none (the race start and a restart).
void ResetCarResets();

// A car the computer drives through the road network (a script's car, or a
// waypoint race's flying start; its AI byte KiScripted) rather than along
// the race line: the race line's off-road watch leaves it alone (the road
// driver's stuck detection puts it back on its road), and its reset point
// is kept on its road.
bool RoadNetworkDrivesCar(const AutoStruct& car);

// The car stands on its road, in its lane, facing along it: a car raced on
// the race line within the lane's edges there, pointing within 25 degrees
// of the line's way; a car on the road network with all its width inside
// its road segment's lane profile beside its road point, pointing within
// 25 degrees of the road either way. With neither a race line nor roads,
// anywhere.
bool InItsLaneFacingAlong(const AutoStruct& car);

// The race-line point nearest to a world position; -1 without a race line
// or for a position that is not finite.
int32_t FindNearestRaceLinePoint(float x, float y, float z);

// The place a car is put back to: its stored reset point when it has one,
// else the point of its road segment at its curve parameter, facing the
// way the car points along the road, moved sideways to just right of the
// road's middle (the lane profile's inner boundary plus the car's half
// width and 2 units) and up to the car's ride height; a car off the road
// network stays where it is. Position in world units, rotation with the
// columns right, up, forward (as PlaceCarAt takes it). The way along the
// road is the way the car's road path runs there (its path edge on that
// segment), else the way the car points.
void GetCarResetTransform(const AutoStruct* car, float* position, float* rotation);
// That point of the car's road, whether or not a reset point is stored.
void GetCarRoadTransform(const AutoStruct* car, float* position, float* rotation);
