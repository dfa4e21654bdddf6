#pragma once

#include <cstdint>

#include "state/car_record.h"

// Puts a built car at a world position (world units) with the orientation
// `m` (columns right, up, heading) and makes it ready to drive from there:
// every motion and the short-term driving, race, camera, AI and collision
// state cleared, its place on the race line searched from point
// `trackIndex`, its body set, its trailer behind it. Used by the start grid,
// the car resets and the AI's re-placing of a stuck car.
void PlaceCarAt(AutoStruct* car, float x, float y, float z, const float* m, int32_t trackIndex);
