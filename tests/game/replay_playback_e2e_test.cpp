// Replay playback on the demo circuit through the real load, step and
// recording: the player's car ploughs through the crates, a rewind starts
// and the world is posed from the ring. Posing is a pure function of the
// replay clock, forward play decodes one frame a step, a continue in mid
// replay hands back the saved race, and the teardown frees the whole race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/race_line.h"
#include "cars/trailers.h"
#include "circuit_fixture.h"
#include "physics/world.h"
#include "race/replay_frame.h"
#include "race/replay_playback.h"
#include "race/replay_ring.h"
#include "race/replay_run.h"
#include "race/rewind.h"
#include "state/race_state.h"
#include "world/effects/particles.h"
#include "world/props.h"

namespace {

class ReplayPlaybackTest : public circuit_fixture::CircuitCrashTest {
 protected:
  void TearDown() override {
    ReplayMode = ReplayFromRing = 0;
    CircuitCrashTest::TearDown();
  }
  void AfterStep() override { RecordReplayFrames(); }

  // The circuit loaded and the player's car driven through the crates for
  // about six seconds; then the rewind starts.
  void RecordCratesRun() {
    ASSERT_TRUE(LoadCircuit({1, 2})) << log_;
    const RaceLinePoint& p = RaceLine[4];
    const float right[2] = {p.Axes[0], p.Axes[6]}, fwd[2] = {p.Axes[2], p.Axes[8]};
    Launch(p.Pos[0] + right[0] * 95.0f - fwd[0] * 150.0f, p.Pos[2] + right[1] * 95.0f - fwd[1] * 150.0f,
           fwd[0], fwd[1], 80.0f);
    Drive(300, [] { return false; });
    ASSERT_GT(ReplayFrameCount, 100);
    for (int32_t c = 0; c < CarCount; ++c) {
      std::copy(CarArray[c].Pos, CarArray[c].Pos + 3, savedPos_[c]);
      std::copy(CarArray[c].Rot, CarArray[c].Rot + 9, savedRot_[c]);
    }
    RewindCamera = 2;
    RewindFromTime = 0.0f;
    StartRewind();
    ASSERT_EQ(ReplayMode, 1);
    ASSERT_EQ(ReplayFromRing, 1);
  }

  // A hash of what playback writes: the cars, the props and the particles.
  static uint64_t WorldHash() {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (int32_t c = 0; c < CarCount; ++c) {
      const AutoStruct& car = CarArray[c];
      add(car.Pos, sizeof car.Pos);
      add(car.Rot, sizeof car.Rot);
      add(&car.Flags, sizeof car.Flags);
      add(car.State.WheelPos, sizeof car.State.WheelPos);
      add(&car.Controls.SteerAngleL, sizeof(float));
    }
    for (const SinglePylon& p : PropPool.records) {
      add(&p.inUse, sizeof p.inUse);
      if (p.inUse) add(&p.position, sizeof p.position);
    }
    for (int32_t i = 0; i < ParticleTable.liveCount; ++i) add(ParticleTable.slots[i].position, 12);
    return h;
  }

  float savedPos_[8][3] = {};
  float savedRot_[8][9] = {};
};

TEST_F(ReplayPlaybackTest, TheSameTimePosesTheSameWorldAndForwardPlayDecodesOneFrameAStep) {
  RecordCratesRun();
  const float start = ReplayStartTime, end = ReplayEndTime;
  ASSERT_GT(end - start, 3.0f);

  // Forward in steps of a frame: the first pose decodes two frames, every
  // later one a single new frame; the hash of each time is kept.
  ReplayCounts = ReplayCountsRecord{};
  auto timeOf = [&](int i) { return start + 0.5f + float(i) * 0.04f + 0.013f; };
  std::vector<uint64_t> hashes;
  const int steps = 60;
  for (int i = 0; i < steps; ++i) {
    const int64_t before = ReplayCounts.Decoded;
    ReplayTime = timeOf(i);
    UpdateReplayPlayback();
    EXPECT_LE(ReplayCounts.Decoded - before, i == 0 ? 2 : 1) << "step " << i;
    hashes.push_back(WorldHash());
  }
  EXPECT_EQ(ReplayCounts.Shown, steps);
  // Back by one frame: a swap and one decode, not two.
  {
    const int64_t before = ReplayCounts.Decoded;
    ReplayTime = timeOf(steps - 2);
    UpdateReplayPlayback();
    EXPECT_LE(ReplayCounts.Decoded - before, 1);
    EXPECT_EQ(WorldHash(), hashes[steps - 2]);
  }
  // Jumps elsewhere and back give the same worlds, at most two decodes each.
  for (int i : {0, 31, 17, 59, 3}) {
    ReplayTime = end - 0.3f;
    UpdateReplayPlayback();
    const int64_t before = ReplayCounts.Decoded;
    ReplayTime = timeOf(i);
    UpdateReplayPlayback();
    EXPECT_LE(ReplayCounts.Decoded - before, 2);
    EXPECT_EQ(WorldHash(), hashes[i]) << "time step " << i;
  }
  // The car moved over the run.
  ReplayTime = start + 0.5f;
  UpdateReplayPlayback();
  const float x0 = CarArray[0].Pos[0], z0 = CarArray[0].Pos[2];
  ReplayTime = start + 2.5f;
  UpdateReplayPlayback();
  EXPECT_GT(std::hypot(CarArray[0].Pos[0] - x0, CarArray[0].Pos[2] - z0), 10.0f);
}

TEST_F(ReplayPlaybackTest, AFrameStartShowsThatFrameAndTheEndIsNotPassed) {
  RecordCratesRun();
  const int32_t n = ReplayPlayback.StartFrame + 40;
  ReplayTime = (float(n) + 1e-4f) * kReplayFrameStep;
  UpdateReplayPlayback();
  ASSERT_EQ(ReplayFrameNumber, n);
  ReplaySnapshot frame;
  frame.FrameNumber = -1;
  ASSERT_EQ(DecodeReplayFrame(n, &frame), n);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(CarArray[0].Pos[k], frame.Cars[0].Pos[k], 0.05f) << k;
  EXPECT_EQ(CarArray[0].Flags, uint32_t(frame.Cars[0].Flags & 0xF));

  ReplayTime = ReplayEndTime + 5.0f;
  UpdateReplayPlayback();
  EXPECT_EQ(ReplayTime, ReplayEndTime);
  EXPECT_EQ(ReplayFrameNumber, int32_t(std::floor(ReplayEndTime * 25.0f)));
}

TEST_F(ReplayPlaybackTest, AFrameTheRingNoLongerHoldsIsNotDecoded) {
  RecordCratesRun();
  ReplaySnapshot s;
  s.FrameNumber = -1;
  const int32_t n = ReplayFrameCount - 5;
  ASSERT_EQ(DecodeReplayFrame(n, &s), n);
  const float x = s.Cars[0].Pos[0];
  // The slot of frame n now holds a later frame (as after the ring wrapped):
  // the snapshot keeps frame n and its number.
  int32_t slot = ReplayRingWrite - 5;
  if (slot < 0) slot += ReplayRingFrames;
  uint8_t* at = ReplayRing + size_t(slot) * size_t(ReplayFrameSize);
  const uint8_t saved[2] = {at[0], at[1]};
  PutLE16(at, uint16_t(n + ReplayRingFrames));
  s.FrameNumber = -1;
  EXPECT_NE(DecodeReplayFrame(n, &s), n);
  EXPECT_EQ(s.FrameNumber, -1);
  EXPECT_EQ(s.Cars[0].Pos[0], x);
  at[0] = saved[0], at[1] = saved[1];
}

TEST_F(ReplayPlaybackTest, AContinueInMidReplayHandsBackTheSavedRaceNotTheReplayedOne) {
  RecordCratesRun();
  ViewedCarIndex = 1;
  FrameTime = 0.04f;
  for (int i = 0; i < 20; ++i) RunReplayFrame();
  ASSERT_EQ(ReplayMode, 1);
  EXPECT_GT(std::fabs(CarArray[0].Pos[0] - savedPos_[0][0]) + std::fabs(CarArray[0].Pos[2] - savedPos_[0][2]),
            1.0f)
      << "the replay shows the car elsewhere";
  for (PlayerInputRecord& r : PlayerInput) r.actions2 = 1u << 4, r.actions2Previous = 0;
  RunReplayFrame();
  for (PlayerInputRecord& r : PlayerInput) r.actions2 = 0;
  EXPECT_EQ(ReplayMode, 0);
  EXPECT_EQ(ReplayFromRing, 0);
  EXPECT_EQ(ViewedCarIndex, PlayerCarIndex);
  for (int32_t c = 0; c < CarCount; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(CarArray[c].Pos[k], savedPos_[c][k]) << "car " << c;
  // The race goes on from there and records on.
  const int32_t frames = ReplayFrameCount;
  Drive(10, [] { return false; });
  EXPECT_GT(ReplayFrameCount, frames);
}

TEST_F(ReplayPlaybackTest, AnUntouchedReplayRunsOutAndHandsBack) {
  RecordCratesRun();
  FrameTime = 0.04f;
  int frames = 0;
  while (ReplayMode && frames < 1000) {
    RunReplayFrame();
    ++frames;
  }
  EXPECT_EQ(ReplayMode, 0);
  const float span = ReplayEndTime - ReplayStartTime;
  EXPECT_NEAR(float(frames) * 0.04f, span + 0.75f, 0.2f);
  EXPECT_TRUE(LogHas("frames shown")) << log_;
}

TEST_F(ReplayPlaybackTest, TheTeardownOfAReplayFreesTheWholeRaceAndTheNextLoadsAfresh) {
  RecordCratesRun();
  FrameTime = 0.04f;
  RunReplayFrame();
  TearDownReplay();
  EXPECT_EQ(ReplayMode, 0);
  EXPECT_FALSE(RaceLoaded.load());
  EXPECT_TRUE(RaceUnloaded);
  EXPECT_EQ(CurrentPhysicsWorld, nullptr);
  for (const Haenger& t : TrailerArray) EXPECT_TRUE(t.Free);
  ASSERT_TRUE(LoadCircuit({1})) << log_;
  EXPECT_TRUE(ReplayRecording);
}

}  // namespace
