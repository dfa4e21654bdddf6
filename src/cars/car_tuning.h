#pragma once

#include <cstdint>

// Tuning values of the driving model that the debug tuning list shows and
// changes.

// Deformation strength of the cars' meshes.
extern float DefoCar;
// Extra grip of the player's car while the brake assist works.
extern float FakedBrakeGrip;
// The grip of the ground is taken as it is instead of squared, and slow
// ground keeps its rolling resistance.
extern uint8_t RealisticGrip;
// The brake assist of the player's car: the brake axis above VbaStart starts
// it; its ramp grows to full over VbaDuration seconds.
extern float VbaStart;
extern float VbaDuration;
