#pragma once

#include <cstdint>

// Tuning values of the driving model that the debug tuning list shows and
// changes.

// Deformation strength of the cars', traffic cars' and trailers' meshes.
extern float DefoCar;
extern float DefoTraff;
extern float DefoTrail;
// The closing speed a traffic car's hit is measured against: above 0.2 of it
// the car reacts, above 0.5 it loses its trailer, above 1 its fuse is lit.
extern float Explosion;
// A shock wave on a traffic car of this times 1000 (the sum of the
// explosion impulses on its body in one step) lights its fuse.
extern float SWaveLvl;
// Extra grip of the player's car while the brake assist works.
extern float FakedBrakeGrip;
// The grip of the ground is taken as it is instead of squared, and slow
// ground keeps its rolling resistance.
extern uint8_t RealisticGrip;
// The brake assist of the player's car: the brake axis above VbaStart starts
// it; its ramp grows to full over VbaDuration seconds.
extern float VbaStart;
extern float VbaDuration;
