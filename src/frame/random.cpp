/*
 * Supplies random draws and converts colours between gamma-encoded bytes and linear floats. Shared
 * draws go through one compare-and-swap step, while RandomSequence repeats the arithmetic on its
 * own state. Table lookups need BuildGammaTable to have run first.
 */
#include "frame/random.h"

#include <cmath>

#include "platform/clock.h"

// An odd start times an odd multiplier stays odd, so the state can never stick at zero.
std::atomic<uint32_t> g_RandomState{7};
float g_GammaTable[256];

namespace {

constexpr uint32_t kRandomMultiplier = 52137u;

uint32_t AdvanceRandomState() {
  uint32_t s = g_RandomState.load(std::memory_order_relaxed);
  uint32_t next;
  // A failed exchange reloads s, so next must be recomputed inside the loop.
  do {
    next = s * kRandomMultiplier;
  } while (
      !g_RandomState.compare_exchange_weak(s, next, std::memory_order_relaxed, std::memory_order_relaxed));
  return next;
}

struct GammaTableInit {
  GammaTableInit() { BuildGammaTable(); }
} g_gammaTableInit;

// For example, 0.5 becomes about 186.08 and returns 186.
uint32_t LinearToByte(float v) {
  float c = float(std::pow(double(v), double(0.45454544f))) * 255.0f;
  if (!(c >= 0.0f)) return 0;  // negative and NaN
  if (c > 255.0f) c = 255.0f;
  return uint32_t(c);
}

}  // namespace

int RandomSequence::Int() {
  state *= kRandomMultiplier;
  return int((state >> 8) & 0xFFFFFF);
}

uint32_t RandomStep() {
  return AdvanceRandomState();
}

// Steps on from the current state without resetting it; remainders 0 and 1 leave it unchanged.
void SeedRandom() {
  uint32_t n = platform::TimeGetTime() % 64;
  for (uint32_t i = 1; i < n; ++i) AdvanceRandomState();
}

int RandomInt() {
  // From state 7 the product is 364959, giving 1425.
  return int(AdvanceRandomState() >> 8);
}

float RandomFloat() {
  return float(AdvanceRandomState() >> 8) * (1.0f / 16777216.0f);
}

void BuildGammaTable() {
  for (int i = 0; i < 256; ++i) g_GammaTable[i] = float(std::pow(double(float(i) * 0.003921569f), 2.2));
}

void ColorToLinearRGB(float* out, uint32_t colour) {
  uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  out[0] = float(std::pow(double(r) / 255.0, 2.2));
  out[1] = float(std::pow(double(g) / 255.0, 2.2));
  out[2] = float(std::pow(double(b) / 255.0, 2.2));
}

void ColorToLinearRGBA(uint32_t colour, float* out) {
  out[0] = g_GammaTable[(colour >> 16) & 0xFF];
  out[1] = g_GammaTable[(colour >> 8) & 0xFF];
  out[2] = g_GammaTable[colour & 0xFF];
  out[3] = 0.5f;
}

uint32_t LinearToColorRGB(const float* in) {
  // The clamp in LinearToByte keeps channels from overlapping.
  return (LinearToByte(in[0]) << 16) | (LinearToByte(in[1]) << 8) | LinearToByte(in[2]);
}
