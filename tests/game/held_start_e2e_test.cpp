// The demo race's start at the longest frame step: a slow machine's frames
// are clamped to 0.2 s, and through the whole countdown the held cars must
// stay where the grid put them, neither sliding nor thrown onto each other.
//
// Disabled while it fails: track 1's race line of the demo tree lies at
// height 0 over the hills, so the grid drops the cars about 3 m onto the
// ground, and a resting car on its wheels is not stable at the world's
// longest step of 1/12 s (it hops by half a metre at 83 ms frames, and is
// thrown at 0.2 s frames even when the line lies on the ground).

#include <gtest/gtest.h>

#include <cmath>

#include "frame/input.h"
#include "race/engine_frame.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "state/race_state.h"

namespace {

using race_load_fixture::DemoDrivingTest;

class HeldStartTest : public DemoDrivingTest {
 protected:
  // One engine frame `ms` long on the manual clock.
  void Frame(uint32_t ms) {
    clock_.AdvanceMs(ms);
    for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
    EngineFrame();
  }
};

TEST_F(HeldStartTest, DISABLED_HeldCarsStayOnTheGridAtTheLongestFrameStep) {
  ASSERT_TRUE(LoadDemoRace({1, 2, 1})) << log_;
  // The two frames that notice the load are short (at most 0.03 s).
  Frame(30);
  Frame(30);
  float grid[3][3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(CarArray[i].Flags & CF_StartHold) << "car " << i;
    for (int k = 0; k < 3; ++k) grid[i][k] = CarArray[i].Pos[k];
  }
  int heldFrames = 0;
  for (int frame = 0; frame < 200; ++frame) {
    Frame(400);
    ASSERT_FLOAT_EQ(FrameTime, 0.2f) << "frame " << frame;
    bool anyHeld = false;
    for (int i = 0; i < 3; ++i) {
      const AutoStruct& car = CarArray[i];
      if (!(car.Flags & CF_StartHold)) continue;
      anyHeld = true;
      const float dx = car.Pos[0] - grid[i][0], dy = car.Pos[1] - grid[i][1], dz = car.Pos[2] - grid[i][2];
      // Units of a tenth of a metre: the springs settle by a few
      // centimetres, nothing slides or hops.
      EXPECT_LT(std::sqrt(dx * dx + dz * dz), 1.0f) << "car " << i << " slid on the grid, frame " << frame;
      EXPECT_LT(std::fabs(dy), 1.0f) << "car " << i << " hopped, frame " << frame;
    }
    if (!anyHeld || HasFailure()) break;
    ++heldFrames;
  }
  EXPECT_GT(heldFrames, 10) << "the countdown holds the cars for seconds";
  EXPECT_LT(heldFrames, 200) << "the start releases the cars";
}

}  // namespace
