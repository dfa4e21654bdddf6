#pragma once

struct AutoStruct;

// Starts the car's explosion sequence after `delay` seconds (the world's
// effects run it every simulation step); a car whose sequence runs or ran
// is left as it is.
void StartCarExplosion(AutoStruct* car, float delay);

// A computer car whose airborne timer passed kAirborneRespawnLimit (in the
// air too long, or given up on by the AI's progress check, which sets it to
// 20) is put back on the ideal line two race-line points on, rounded down
// to an even point, facing along the line; the next even point when another
// car stands there. The least form of the car resets: the off-road timer,
// the reset countdown and the stored reset points come with the race
// control's resets.
constexpr float kAirborneRespawnLimit = 10.0f;
void RespawnLostComputerCars();

// The place a car is put back to: its stored reset point when it has one,
// else the point of its road segment at its curve parameter, facing the
// way the car points along the road, moved sideways to just right of the
// road's middle (the lane profile's inner boundary plus the car's half
// width and 2 units) and up to the car's ride height; a car off the road
// network stays where it is. Position in world units, rotation with the
// columns right, up, forward (as PlaceCarAt takes it).
void GetCarResetTransform(const AutoStruct* car, float* position, float* rotation);
