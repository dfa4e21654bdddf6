#pragma once

#include "state/car_record.h"

// The construction of the car records and the operations every car part
// shares.

// Program start and exit: run the constructor and the destructor over the
// eight records of CarArray. InitCarArray on constructed records destroys
// them first.
void InitCarArray();
void FreeCarArray();

// Appends the car's position at the current ReplayRecordClock to its trail:
// while the last two samples lie less than 0.2 s apart the newest one is
// replaced; a full trail drops its oldest sample.
void AddCarTrailSample(CarTrail* trail, const float* position);

// Gives the car speed v along the heading of `m` (its third column):
// velocity, closed clutch in third gear, wheel spin for rolling and the engine
// rpm that matches it. The AI uses it to place a car moving.
void SetCarRollingSpeed(AutoStruct* car, const float* m, float v);

// Frees the deformation history's nodes; the list is empty afterwards.
void FreeDeformHistory(DeformHistory* history);
