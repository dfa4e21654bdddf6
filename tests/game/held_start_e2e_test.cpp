// The demo race's start at the longest frame step: a slow machine's frames
// are clamped to 0.2 s, and through the whole countdown the held cars must
// stay where the grid put them, neither sliding nor thrown onto each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "frame/input.h"
#include "race/engine_frame.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "state/race_state.h"

namespace {

using race_load_fixture::DemoDrivingTest;

struct Pose {
  float pos[3][3];
};

class HeldStartTest : public DemoDrivingTest {
 protected:
  // One engine frame `ms` long on the manual clock.
  void Frame(uint32_t ms) {
    clock_.AdvanceMs(ms);
    for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
    EngineFrame();
  }

  // Loads the demo race with three cars and runs the two short frames that
  // notice the load (at most 0.03 s each); returns where the grid put them.
  Pose Load() {
    Pose grid{};
    EXPECT_TRUE(LoadDemoRace({1, 2, 1})) << log_;
    testsupport::SkipStartFlight();
    Frame(30);
    Frame(30);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(CarArray[i].Flags & CF_StartHold) << "car " << i;
      for (int k = 0; k < 3; ++k) grid.pos[i][k] = CarArray[i].Pos[k];
    }
    return grid;
  }
};

// Positions are in tenths of a metre. The grid sets a car with its wheels
// hanging just on the ground; its springs then take its weight, so it sinks
// by up to half a metre, and never rises above the grid.
constexpr float kSlide = 1.0f, kRise = 0.5f, kSink = 5.0f;

// The frame's length in ms on the clock (the step, at most 0.2 s): the
// countdown at a fast machine's step, at one the world takes in two parts
// and at the longest one.
class HeldStartStepTest : public HeldStartTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HeldStartStepTest, HeldCarsStayOnTheGrid) {
  const uint32_t ms = GetParam();
  const Pose grid = Load();
  ASSERT_FALSE(HasFailure());
  int heldFrames = 0;
  float heldTime = 0.0f;
  const int frames = int(60000 / ms);
  for (int frame = 0; frame < frames; ++frame) {
    Frame(ms);
    if (frame > 0) {
      ASSERT_FLOAT_EQ(FrameTime, std::min(float(ms) * 0.001f, 0.2f)) << "frame " << frame;
    }
    bool anyHeld = false;
    for (int i = 0; i < 3; ++i) {
      const AutoStruct& car = CarArray[i];
      if (!(car.Flags & CF_StartHold)) continue;
      anyHeld = true;
      const float* g = grid.pos[i];
      const float dx = car.Pos[0] - g[0], dy = car.Pos[1] - g[1], dz = car.Pos[2] - g[2];
      EXPECT_LT(std::sqrt(dx * dx + dz * dz), kSlide) << "car " << i << " slid on the grid, frame " << frame;
      EXPECT_LT(dy, kRise) << "car " << i << " hopped, frame " << frame;
      EXPECT_GT(dy, -kSink) << "car " << i << " sank, frame " << frame;
    }
    if (!anyHeld || HasFailure()) break;
    ++heldFrames;
    heldTime += FrameTime;
  }
  EXPECT_GT(heldTime, 2.0f) << "the countdown holds the cars for seconds";
  EXPECT_LT(heldFrames, frames) << "the start releases the cars";
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, HeldStartStepTest, ::testing::Values(30u, 60u, 400u));

}  // namespace
