#pragma once

#include <cstdint>

// Light and effect values of the loaded scenario that the renderer reads.
// The renderer sets SunDirection at start-up; the scenario loader sets all
// of them per scenario.

// Direction towards the sun (x, y, z with y up; normalised by its users).
extern float SunDirection[3];
// Sun and ambient colour, 0xRRGGBB.
extern uint32_t SunCol;
extern uint32_t AmbCol;
// Set for scenarios under dense cloud or fog: the sky and its reflections are dimmed.
extern bool SunDimmed;

// Particles the effect renderer may still draw this frame; the frame's end
// resets it.
extern int32_t ParticleDrawBudget;
