#pragma once

#include "state/car_record.h"

// The values the driving model works with, from the car's parameter block
// and its models, scaled by the race's arcade level (0..100; higher is
// easier): box and inertia, centre of mass, wheel mounts, springs, dampers,
// anti-roll, slip and grip of every wheel, gear ratios, the torque curve
// with its rev limits, the body's mass. `refresh` leaves the wheels' axle
// directions and their spin, drive and brake values as they are (a refresh
// after options or tuning values changed); false is the full set-up.
void ComputeCarHandling(AutoStruct* car, bool refresh);

// The factor k of the arcade level L (0..100): (0.25 + 0.75 L / 100)^2.
float ArcadeFactor(int32_t level);
