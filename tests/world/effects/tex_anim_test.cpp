// Texture animations: the phase with and without ticking, and the matrices
// of each mode.
#include <gtest/gtest.h>

#include <cmath>

#include "state/engine_frame.h"
#include "world/effects/tex_anim.h"

namespace {

TexAnim Anim(int mode, int targets, int period = 5000, int tick = 0, int steps = 8) {
  TexAnim a;
  a.mode = mode;
  a.targets = targets;
  a.period = period;
  a.tick = tick;
  a.steps = steps;
  return a;
}

// (u, v) through the two rows of a matrix.
void Apply(const float* m, float u, float v, float* out) {
  out[0] = m[0] * u + m[1] * v + m[2];
  out[1] = m[4] * u + m[5] * v + m[6];
}

TEST(TexAnimTest, ThePhaseRunsAtItsPeriodAndWraps) {
  TexAnim a = Anim(0, 1);
  UpdateTexAnim(&a, 0.05f);
  EXPECT_NEAR(a.phase, 0.01f, 1e-6f);
  EXPECT_NEAR(a.matrix1[2], 0.01f, 1e-6f);
  for (int i = 1; i < 100; ++i) UpdateTexAnim(&a, 0.05f);
  EXPECT_NEAR(std::fmod(a.phase + 0.5f, 1.0f), 0.5f, 1e-4f);  // round to 0 (or a hair below 1)
  a.period = 0;                                               // the phase stands
  const float phase = a.phase;
  UpdateTexAnim(&a, 0.5f);
  EXPECT_EQ(a.phase, phase);
}

TEST(TexAnimTest, TickingMovesOneStepAtTheNormalSpeedAndRestsInBetween) {
  TexAnim a = Anim(1, 2, 1000, 500, 8);  // a full turn per second would be 1/8 in 125 ms
  std::vector<float> phases;
  for (int i = 0; i < 20; ++i) {
    UpdateTexAnim(&a, 0.05f);
    phases.push_back(a.phase);
  }
  // Tick 1 (at once): from 0 toward 1/8 at 0.05 per frame, resting at 1/8.
  EXPECT_NEAR(phases[0], 0.05f, 1e-5f);
  EXPECT_NEAR(phases[1], 0.1f, 1e-5f);
  EXPECT_NEAR(phases[2], 0.125f, 1e-5f);
  EXPECT_NEAR(phases[8], 0.125f, 1e-5f);
  // Tick 2, 500 ms later: on toward 2/8.
  EXPECT_NEAR(phases[10], 0.175f, 1e-5f);
  EXPECT_NEAR(phases[12], 0.25f, 1e-5f);
  EXPECT_NEAR(phases[19], 0.25f, 1e-5f);
  EXPECT_NEAR(a.matrix2[6], 0.25f, 1e-5f);
  EXPECT_EQ(a.matrix1[2], 0.0f);  // not a target
}

TEST(TexAnimTest, EachModeWritesItsMatrices) {
  float p[2];
  // Turning a quarter about the centre: the centre stays, (1, 0.5) goes to (0.5, 0).
  TexAnim turn = Anim(2, 3, 1000);
  UpdateTexAnim(&turn, 0.25f);
  Apply(turn.matrix1, 0.5f, 0.5f, p);
  EXPECT_NEAR(p[0], 0.5f, 1e-5f);
  EXPECT_NEAR(p[1], 0.5f, 1e-5f);
  Apply(turn.matrix2, 1.0f, 0.5f, p);
  EXPECT_NEAR(p[0], 0.5f, 1e-5f);
  EXPECT_NEAR(p[1], 0.0f, 1e-5f);

  // The flip-book at phase 0.3 of a 4 x 4 grid shows cell 4: column 0, row 1.
  TexAnim book = Anim(3, 1, 1000);
  book.matrix1[3] = 7.0f;
  UpdateTexAnim(&book, 0.3f);
  EXPECT_NEAR(book.matrix1[2], 0.0f, 1e-6f);
  EXPECT_NEAR(book.matrix1[6], 0.25f, 1e-6f);
  EXPECT_EQ(book.matrix1[3], 7.0f);  // the fourth entry keeps its value
  book.columns = 0;                  // no grid: the matrices stay
  UpdateTexAnim(&book, 0.4f);
  EXPECT_NEAR(book.matrix1[6], 0.25f, 1e-6f);
  // A grid far too large for 32-bit arithmetic still gives a cell.
  book.columns = 1 << 30;
  book.rows = 1 << 30;
  UpdateTexAnim(&book, 0.1f);
  EXPECT_GE(book.matrix1[2], 0.0f);
  EXPECT_LT(book.matrix1[6], 1.0f);

  TexAnim odd = Anim(9, 3);  // an unknown mode writes nothing
  UpdateTexAnim(&odd, 0.5f);
  EXPECT_EQ(odd.matrix1[2], 0.0f);
  EXPECT_EQ(odd.matrix2[0], 1.0f);
}

TEST(TexAnimTest, TheFirstRecordNeverAnimates) {
  for (TexAnim& a : TexAnims) a = Anim(0, 3, 1000);
  FrameTime = 0.25f;
  UpdateTexAnims();
  FrameTime = 0.0f;
  EXPECT_EQ(TexAnims[0].phase, 0.0f);
  EXPECT_EQ(TexAnims[0].matrix1[2], 0.0f);
  EXPECT_NEAR(TexAnims[15].matrix1[2], 0.25f, 1e-6f);
  for (TexAnim& a : TexAnims) InitTexAnim(&a);
}

}  // namespace
