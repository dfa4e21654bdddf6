#pragma once

#include <cstdint>

// Light and effect values of the loaded scenario that the renderer reads.
// The renderer sets SunDirection at start-up; the scenario loader sets all
// of them per scenario.

// Direction towards the sun (x, y, z with y up). The start-view file sets it
// normalised; the renderer's start-up value is kSunDirectionDefault.
extern float SunDirection[3];
extern const float kSunDirectionDefault[3];

// The six sky colours of the scenario's ".sky" file: fog, sun, ambient and
// the two colours of the walk-through ambient and sun as 0xRRGGBB, the car
// shadow as 0xAARRGGBB.
extern uint32_t FogCol;
extern uint32_t SunCol;
extern uint32_t AmbCol;
extern uint32_t WlkAmb;
extern uint32_t WlkSun;
extern uint32_t CarShd;
// The values every scenario load starts from before its sky file is read.
constexpr uint32_t kFogColDefault = 0x5B624B;
constexpr uint32_t kSunColDefault = 0xFFFFFF;
constexpr uint32_t kAmbColDefault = 0x636D80;
constexpr uint32_t kWlkAmbDefault = 0x666666;
constexpr uint32_t kWlkSunDefault = 0x4C4C4C;
constexpr uint32_t kCarShdDefault = 0xC0000000;
void SetDefaultSkyColours();

// Set for scenarios under dense cloud or fog: the sky and its reflections are dimmed.
extern bool SunDimmed;

// Particles the effect renderer may still draw this frame; the frame's end
// resets it.
extern int32_t ParticleDrawBudget;
