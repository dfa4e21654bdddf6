#pragma once

#include "state/car_record.h"

// Steering: the angle of the front wheels follows the car's SteerTarget at a
// limited rate, within 0.8 rad either way, and the two front wheels (and a
// middle axle far enough forward) turn by their own Ackermann angles.

// Moves SteerAngle toward SteerTarget by at most 4 rad/s (8 while it swings
// back through the centre), clamps it to -0.8..0.8, works out the wheel
// angles and turns the body wheels' spin axes. With `anglesOnly` only the
// wheel angles are worked out from the present SteerAngle.
void UpdateSteering(AutoStruct* car, bool anglesOnly);
