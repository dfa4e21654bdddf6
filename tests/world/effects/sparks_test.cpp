// Spark records: the frame's list and the history with their limits, the
// trim to the replay window and the rebuild for a replay time.
#include <gtest/gtest.h>

#include "state/engine_frame.h"
#include "world/effects/sparks.h"

namespace {

class SparksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSparks();
    ReplayRecordClock = ReplayTime = 0.0f;
  }
  void TearDown() override {
    ResetSparks();
    ReplayRecordClock = ReplayTime = 0.0f;
  }
  static void Add(float x) {
    const float pos[3] = {x, 0, 0}, vel[3] = {0, 10, 0};
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    AddSpark(0.5f, pos, vel, axes, 0);
  }
};

TEST_F(SparksTest, ListsDropWhatIsBeyondTheirLimits) {
  for (int i = 0; i < 300; ++i) {
    ReplayRecordClock = 0.01f * float(i);
    Add(float(i));
  }
  EXPECT_EQ(SparkLists.FrameCount, kFrameSparkSlots);
  EXPECT_EQ(SparkLists.History[kSparkHistorySlots - 1].Record.Position[0], 255.0f);
  EXPECT_EQ(SparkLists.HistoryCount, kSparkHistorySlots);
  // The frame's records age out after 3 s and make room again.
  UpdateSparks(1.0f);
  EXPECT_EQ(SparkLists.FrameCount, kFrameSparkSlots);
  EXPECT_FLOAT_EQ(SparkLists.Frame[0].Position[1], 10.0f) << "they move with their velocity";
  UpdateSparks(2.0f);
  EXPECT_EQ(SparkLists.FrameCount, 0);
  Add(1.0f);
  EXPECT_EQ(SparkLists.FrameCount, 1);
}

TEST_F(SparksTest, TrimAndRebuildFollowTheReplayWindow) {
  for (float t : {1.0f, 4.0f, 6.0f, 8.0f}) {
    ReplayRecordClock = t;
    Add(t);
  }
  TrimEffectHistory(8.0f);  // keeps 5 s and later, in order
  ASSERT_EQ(SparkLists.HistoryCount, 2);
  EXPECT_EQ(SparkLists.History[0].Time, 6.0f);
  EXPECT_EQ(SparkLists.History[1].Time, 8.0f);
  // At replay time 8.5 both are younger than 3 s; at 9 the one of 6 s is
  // exactly 3 s old and stays out; before 6 neither has happened.
  struct Case {
    float replayTime;
    int frame;
    float firstAge;
  };
  for (const Case& c : {Case{8.5f, 2, 2.5f}, Case{9.0f, 1, 1.0f}, Case{5.5f, 0, 0.0f}}) {
    ReplayTime = c.replayTime;
    RebuildEffectsFromHistory();
    ASSERT_EQ(SparkLists.FrameCount, c.frame) << c.replayTime;
    if (c.frame > 0) {
      EXPECT_FLOAT_EQ(SparkLists.Frame[0].Age, c.firstAge);
    }
  }
}

}  // namespace
