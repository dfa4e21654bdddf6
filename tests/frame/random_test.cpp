/*
 * Checks the shared random generator and the colour conversions, which go through a gamma table.
 * Each draw multiplies g_RandomState by 52137 modulo 2^32 and returns the upper 24 bits, as an
 * integer or as a fraction of 2^24. The state is global, so each test that draws or seeds first
 * pins it with ScopedRandomState.
 */
#include "frame/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "support/fake_clock.h"

namespace {

// Sets the generator state for one scope and puts the old one back, so tests do not affect each
// other. The old value is read in the initialiser, before the body overwrites it.
struct ScopedRandomState {
  explicit ScopedRandomState(uint32_t s) : saved(g_RandomState.load()) { g_RandomState = s; }
  ~ScopedRandomState() { g_RandomState = saved; }
  uint32_t saved;
};

}  // namespace

TEST(Random, SequenceFromTheStartState) {
  ScopedRandomState s(7);
  EXPECT_EQ(RandomInt(), 1425);  // 7 * 52137 = 364959, >> 8
  EXPECT_EQ(g_RandomState.load(), 364959u);
  // The next values follow state * 52137 modulo 2^32.
  uint32_t state = 364959u;
  for (int i = 0; i < 5; ++i) {
    state *= 52137u;
    EXPECT_EQ(RandomInt(), int(state >> 8));
  }
  state *= 52137u;
  EXPECT_EQ(RandomFloat(), float(state >> 8) / 16777216.0f);
}

TEST(Random, FloatNeverReachesOne) {
  // The largest state >> 8 maps to the largest float below 1.
  ScopedRandomState s(0);
  // A 24-bit value fits a float exactly, so 0xFFFF34 / 2^24 cannot round up to 1.
  g_RandomState = 0xFFFFFFFFu;  // * 52137 -> 0xFFFF3457, >> 8 = 0xFFFF34
  float f = RandomFloat();
  EXPECT_LT(f, 1.0f);
  for (int i = 0; i < 10000; ++i) ASSERT_LT(RandomFloat(), 1.0f);
}

TEST(Random, SeedAdvancesByTheClock) {
  testsupport::ScopedManualClock clock(64 * 5 + 4);  // n = 4: three advances
  ScopedRandomState s(7);
  SeedRandom();
  EXPECT_EQ(g_RandomState.load(), 7u * 52137u * 52137u * 52137u);

  clock.clock().SetMs(64 * 3 + 1);  // n = 1: none
  g_RandomState = 7;
  SeedRandom();
  EXPECT_EQ(g_RandomState.load(), 7u);
}

TEST(Random, EveryCallFromTwoThreadsAdvancesTheStateOnce) {
  ScopedRandomState s(7);
  constexpr int kPerThread = 20000;
  auto draw = [] {
    for (int i = 0; i < kPerThread; ++i) RandomInt();
  };
  std::thread a(draw), b(draw);
  a.join();
  b.join();
  // Multiplication gives the same product in any order, so only the number of draws matters; a
  // lost update would leave a factor out.
  uint32_t expect = 7;
  for (int i = 0; i < 2 * kPerThread; ++i) expect *= 52137u;
  EXPECT_EQ(g_RandomState.load(), expect);
}

TEST(Colour, Conversions) {
  float lin[3];
  ColorToLinearRGB(lin, 0xFFFFFF);
  EXPECT_EQ(lin[0], 1.0f);
  EXPECT_EQ(lin[1], 1.0f);
  EXPECT_EQ(lin[2], 1.0f);
  ColorToLinearRGB(lin, 0x000000);
  EXPECT_EQ(lin[0], 0.0f);
  ColorToLinearRGB(lin, 0x804020);
  EXPECT_NEAR(lin[0], std::pow(128 / 255.0, 2.2), 1e-6);
  EXPECT_NEAR(lin[1], std::pow(64 / 255.0, 2.2), 1e-6);
  EXPECT_NEAR(lin[2], std::pow(32 / 255.0, 2.2), 1e-6);

  float rgba[4];
  ColorToLinearRGBA(0x80FF00, rgba);
  EXPECT_EQ(rgba[0], g_GammaTable[0x80]);
  EXPECT_EQ(rgba[1], g_GammaTable[0xFF]);
  EXPECT_EQ(rgba[2], 0.0f);
  // The fourth component is 0.5 although the colour has no bits above the lower 24.
  EXPECT_EQ(rgba[3], 0.5f);

  // 0.5^(1 / 2.2) is about 0.73, and times 255 gives 186; the negative component clamps to 0.
  const float in[3] = {1.0f, 0.5f, -1.0f};
  EXPECT_EQ(LinearToColorRGB(in), (255u << 16) | (186u << 8) | 0u);
  // Values above 1 clamp to 255, and NaN becomes 0.
  const float big_nan[3] = {4.0f, NAN, 0.0f};
  EXPECT_EQ(LinearToColorRGB(big_nan), 255u << 16);
}

TEST(Colour, GammaTableIsBuiltBeforeMain) {
  // The table is read directly, with no call made here to fill it.
  EXPECT_EQ(g_GammaTable[0], 0.0f);
  EXPECT_NEAR(g_GammaTable[255], 1.0f, 1e-6);
  EXPECT_NEAR(g_GammaTable[128], std::pow(128 * 0.003921569, 2.2), 1e-6);
}
