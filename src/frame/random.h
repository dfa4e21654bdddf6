#pragma once

#include <atomic>
#include <cstdint>

// The process-wide random generator and the colour conversions with a gamma
// of 2.2.
//
// The generator is a multiplicative congruential generator (state * 52137
// modulo 2^32) whose low 8 bits are discarded. Every call anywhere moves the
// one shared sequence on. The main thread and the race loader thread both
// draw from it, so the state is atomic; each call advances it exactly once.

extern std::atomic<uint32_t> g_RandomState;  // initially 7

// Advances the state (timeGetTime() mod 64) - 1 times when that is positive.
void SeedRandom();
// An integer in 0 .. 16777215.
int RandomInt();
// Moves the generator on once and returns its whole new state (for the few
// draws that use other bits than the usual 24).
uint32_t RandomStep();
// A float in [0, 1).
float RandomFloat();

// The same generator on a state of its own, for draws that must leave the
// shared sequence alone: the race sound's, which the simulation must not
// feel (whether sound is on, or where the camera is, changes no race).
// Starts where the shared one does. One thread only.
struct RandomSequence {
  uint32_t state = 7;
  int Int();  // 0 .. 16777215
};

// Entry i = pow(i / 255, 2.2); built before main() runs.
extern float g_GammaTable[256];
void BuildGammaTable();

// 0xRRGGBB -> three linear floats, with pow (not the table).
void ColorToLinearRGB(float* out, uint32_t colour);
// 0xRRGGBB -> (table[r], table[g], table[b], 0.5).
void ColorToLinearRGBA(uint32_t colour, float* out);
// Three linear floats -> 0xRRGGBB: pow(v, 1/2.2) * 255 clamped to 0..255
// (NaN and negative give 0), truncated.
uint32_t LinearToColorRGB(const float* in);
