#pragma once

#include "state/car_record.h"

// The steering of a car: the controls or the AI set Controls.SteerTarget
// every step and call UpdateSteering, which moves the steering angle toward
// it at a limited rate (twice as fast back toward the middle), keeps it
// within +-0.8 rad and works out each steered wheel's own angle from the
// wheelbase and the track (the inner wheel turns more). A middle axle far
// enough forward steers with its share of the wheelbase.

// `anglesOnly` recomputes the wheel angles from the present angle without
// moving it and without turning the body's wheels.
void UpdateSteering(CarPhysic* body, bool anglesOnly);
