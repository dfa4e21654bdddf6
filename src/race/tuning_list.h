#pragma once

#include <cstdint>

struct AutoStruct;

// The debug tuning list: one text line for each of 69 tuning values of a
// car (its parameter block) and of the race-wide tuning globals, for the
// developer overlay. Producing a line also keeps its value within its
// range; a deformation strength that had to be corrected is handed to every
// car, traffic car or trailer (those whose own lock is off). Main thread
// only: the line lives in one static buffer that the next call overwrites.

constexpr int32_t kTuningParameterCount = 69;

// Race-wide tuning values shown in the list besides those of the driving
// model, the cameras and the world: a chase-camera speed, the traffic's
// speed factor (kept at 0.5 or more), the jump-zone value and the automatic
// rewind's impact threshold for the computer's cars (kept at 10 or more).
extern float ChaseSpd;
extern float TrfcSpeed;
extern int32_t JumpZone;
extern int32_t ReplayCrashPointsKI;

// The line of entry n for `car` ("#69 ????" style for an unknown n); the
// car's own entries read nothing without a car.
const char* GetTuningParameterText(AutoStruct* car, int32_t n);
