// Replay playback on the demo circuit through the real load, step and
// recording: the player's car ploughs through the crates, a rewind starts
// and the world is posed from the ring. Posing is a pure function of the
// replay clock, forward play decodes one frame a step, a continue in mid
// replay hands back the saved race, and the teardown frees the whole race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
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
#include "render/draw2d.h"
#include "render/models/mox_model.h"
#include "state/engine_link.h"
#include "state/race_marker_models.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "traffic/helis.h"
#include "traffic/trains.h"
#include "world/effects/particles.h"
#include "world/props.h"

namespace {

class ReplayPlaybackTest : public circuit_fixture::CircuitCrashTest {
 protected:
  void TearDown() override {
    ReplayMode = ReplayFromRing = 0;
    CircuitCrashTest::TearDown();
  }
  // The race frame records after the step; the test keeps the swing of the
  // player's car's axle arms at each moment of the recording.
  void AfterStep() override {
    RecordReplayFrames();
    ArmSample a{ReplayRecordClock, {}};
    for (int i = 0; i < 4; ++i) a.angle[i] = ArmAngle(i);
    arms_.push_back(a);
  }
  static float ArmAngle(int i) {
    const AutoStruct& car = CarArray[0];
    const int16_t node = car.Models.AxleParts[i].NodeA;
    return node >= 0 ? car.Parts.NodeStates[node].Angles[2] : 0.0f;
  }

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

  struct ArmSample {
    float clock;
    float angle[4];
  };
  std::vector<ArmSample> arms_;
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

TEST_F(ReplayPlaybackTest, AFrameTheRingNoLongerHoldsIsNotDecodedAndTheFoundNumberIsKept) {
  RecordCratesRun();
  ReplaySnapshot s;
  s.FrameNumber = -1;
  const int32_t n = ReplayFrameCount - 5;
  ASSERT_EQ(DecodeReplayFrame(n, &s), n);
  const float x = s.Cars[0].Pos[0];
  // The slot of frame n now holds a later frame (as after the ring wrapped):
  // the snapshot keeps what it held and takes the number found.
  int32_t slot = ReplayRingWrite - 5;
  if (slot < 0) slot += ReplayRingFrames;
  uint8_t* at = ReplayRing + size_t(slot) * size_t(ReplayFrameSize);
  const uint8_t saved[2] = {at[0], at[1]};
  const int32_t later = n + ReplayRingFrames;
  PutLE16(at, uint16_t(later));
  s.FrameNumber = -1;
  EXPECT_EQ(DecodeReplayFrame(n, &s), later);
  EXPECT_EQ(s.FrameNumber, later);
  EXPECT_EQ(s.Cars[0].Pos[0], x);
  at[0] = saved[0], at[1] = saved[1];
}

// The replay frame swings the axle arms of the player's car with its
// replayed wheels: at each replayed moment they stand as the race had them
// then, not as the last live step left them.
TEST_F(ReplayPlaybackTest, TheAxleArmsFollowTheReplayedWheels) {
  RecordCratesRun();
  ASSERT_GE(CarArray[0].Models.AxleParts[0].NodeA, 0) << "the demo coupe has axle arms";
  float last[4], swing = 0.0f;
  for (int i = 0; i < 4; ++i) last[i] = ArmAngle(i);
  for (const ArmSample& a : arms_)
    if (a.clock >= ReplayStartTime && a.clock <= ReplayEndTime)
      for (int i = 0; i < 4; ++i) swing = std::max(swing, std::fabs(a.angle[i] - last[i]));
  ASSERT_GT(swing, 0.1f) << "the crates shake the arms";
  FrameTime = 0.04f;
  int compared = 0;
  while (ReplayMode && !ReplayEnding) {
    const float t = ReplayTime;
    RunReplayFrame();
    const auto live = std::find_if(arms_.begin(), arms_.end(),
                                   [&](const ArmSample& a) { return std::fabs(a.clock - t) < 0.005f; });
    if (live == arms_.end()) continue;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ArmAngle(i), live->angle[i], 0.03f) << "arm " << i << " at " << t;
    ++compared;
  }
  EXPECT_GT(compared, 100);
}

// The engine's 2D overlays in a replay: fully shown while it plays; while
// it plays its last 0.75 s again they fade to nothing (the overlay colour
// black with the fading alpha); the frame leaves them at 0 when it returns.
TEST_F(ReplayPlaybackTest, TheOverlaysFadeOverTheReplaysLastThreeQuarterSecond) {
  RecordCratesRun();
  FrameTime = 0.04f;
  FadeReplayOverlays();
  EXPECT_EQ(OverlayAlpha, 0xFF000000u);
  EXPECT_EQ(ModulateOverlayAlpha(0x80FFFFFFu), 0x80FFFFFFu) << "full alpha leaves colours as they are";
  for (int i = 0; i < 2000 && ReplayMode && !ReplayEnding; ++i) RunReplayFrame();
  ASSERT_TRUE(ReplayEnding);
  EXPECT_EQ(OverlayAlpha, 0u);
  EXPECT_EQ(OverlayFade, 0.0f);
  uint32_t previous = 256;
  int frames = 0;
  for (; ReplayMode && frames < 100; ++frames) {
    FadeReplayOverlays();
    const float fade = std::clamp((ReplayEndTime - ReplayTime) * 1.3333334f, 0.0f, 1.0f);
    const uint32_t alpha = uint32_t(fade * 255.0f + 0.5f);
    EXPECT_EQ(OverlayAlpha, alpha << 24) << "black with the fade's alpha, at " << ReplayTime;
    EXPECT_LE(alpha, previous);
    if (alpha >= 2) {
      EXPECT_GT(ModulateOverlayAlpha(0xFFFFFFFFu) >> 24, 0u) << "text still shows";
    }
    previous = alpha;
    RunReplayFrame();
  }
  EXPECT_EQ(ReplayMode, 0) << "handed back at the end";
  EXPECT_GE(frames, 18) << "0.75 s of frames";
  EXPECT_LE(previous, 14u) << "the last frame within a frame's step of the end";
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

// The demo race's train and helicopter through the real load, step and
// recording: the replay puts them where they were at that time, and the
// hand-back puts them where the race had them.
class ReplayRailTest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    ReplayMode = ReplayFromRing = 0;
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
  struct Sample {
    float Clock;
    Vec3 Wagons[2];
    Vec3 Heli;
  };
};

TEST_F(ReplayRailTest, AReplayedTrainAndHelicopterAreWhereTheyWereAndTheHandBackRestoresThem) {
  SetRace({1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart()) << log_;
  ASSERT_EQ(TrainWagonCount, 2);
  ASSERT_EQ(HeliCount, 1);
  std::vector<Sample> samples;
  for (int s = 0; s < 150; ++s) {
    DriveStep(0.04f);
    RecordReplayFrames();
    samples.push_back({ReplayRecordClock,
                       {TrainWagonArray[0].position, TrainWagonArray[1].position},
                       HeliArray[0].position});
  }
  ASSERT_TRUE(HeliArray[0].enabled) << "the race's script shows the helicopter";
  const float liveParams[2][2] = {{TrainWagonArray[0].FrontParam, TrainWagonArray[0].RearParam},
                                  {TrainWagonArray[1].FrontParam, TrainWagonArray[1].RearParam}};
  const Vec3 liveWagon = TrainWagonArray[0].position;
  const AniXBody& h = HeliArray[0];
  const float liveHeli[4] = {h.Param, h.Speed, h.SmoothedAccel, h.Bank};
  const Vec3 liveHeliAt = h.position;
  const Quat liveHeliTurn = h.orientation;

  RewindCamera = 2;
  RewindFromTime = 0.0f;
  StartRewind();
  ASSERT_EQ(ReplayMode, 1);
  ASSERT_EQ(ReplayLayout.Wagons, 2);
  ASSERT_EQ(ReplayLayout.Helis, 1);
  // Times across the replay, some off the frame grid.
  int checked = 0, moved = 0;
  for (const Sample& at : samples) {
    if (at.Clock < ReplayStartTime + 0.1f || at.Clock > ReplayEndTime - 0.1f) continue;
    ReplayTime = at.Clock;
    UpdateReplayPlayback();
    for (int w = 0; w < 2; ++w)
      EXPECT_LT(Length(TrainWagonArray[w].position - at.Wagons[w]), 0.05f)
          << "wagon " << w << " at " << at.Clock;
    EXPECT_LT(Length(HeliArray[0].position - at.Heli), 0.05f) << "helicopter at " << at.Clock;
    if (Length(TrainWagonArray[0].position - liveWagon) > 1.0f && Length(h.position - liveHeliAt) > 1.0f)
      ++moved;
    ++checked;
  }
  ASSERT_GT(checked, 20);
  EXPECT_GT(moved, 5) << "the replay shows them elsewhere than the race has them now";

  // The replay frame runs the start light's lamp pairs round on the replay
  // clock: pair floor(3 T) mod 3 dark, the others lit.
  const MoxModel* light = ModelAt(StartGantryModels[kGantryLight]);
  ASSERT_NE(light, nullptr);
  ASSERT_GE(light->NodeCount, 6);
  EngineLink.Paused = 1;
  FrameTime = 0.04f;
  const float third = std::ceil(ReplayStartTime * 3.0f) / 3.0f + 0.1f;
  for (int k : {0, 1, 2}) {
    ReplayTime = third + float(k) / 3.0f;
    ASSERT_LT(ReplayTime, ReplayEndTime);
    RunReplayFrame();
    const int dark = int(std::floor(ReplayTime * 3.0f)) % 3;
    std::string lamps;
    for (int i = 0; i < 6; ++i) lamps += (light->Nodes[i].Flags & 0x8000u) ? '0' : '1';
    std::string want = "111111";
    want[2 * dark] = want[2 * dark + 1] = '0';
    EXPECT_EQ(lamps, want) << ReplayTime;
  }
  EngineLink.Paused = 0;

  // Leaving mid replay: the race's own values, not the replayed ones.
  ReplayTime = ReplayStartTime + 0.5f;
  UpdateReplayPlayback();
  HandBackReplay();
  EXPECT_EQ(ReplayMode, 0);
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(TrainWagonArray[w].FrontParam, liveParams[w][0]) << w;
    EXPECT_EQ(TrainWagonArray[w].RearParam, liveParams[w][1]) << w;
  }
  EXPECT_LT(Length(TrainWagonArray[0].position - liveWagon), 1e-4f);
  EXPECT_EQ(h.Param, liveHeli[0]);
  EXPECT_EQ(h.Speed, liveHeli[1]);
  EXPECT_EQ(h.SmoothedAccel, liveHeli[2]);
  EXPECT_EQ(h.Bank, liveHeli[3]);
  EXPECT_LT(Length(h.position - liveHeliAt), 1e-4f);
  const float turn[4] = {h.orientation.x - liveHeliTurn.x, h.orientation.y - liveHeliTurn.y,
                         h.orientation.z - liveHeliTurn.z, h.orientation.w - liveHeliTurn.w};
  for (float d : turn) EXPECT_NEAR(d, 0.0f, 1e-5f);
}

TEST_F(ReplayRailTest, AReplayedTrafficCarHasItsRevsBlinkPhaseAndWheelContacts) {
  SetRace({1, 2});
  RaceInfo.TrafficDensity = 100;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart()) << log_;
  ASSERT_NE(TrafficCarArray, nullptr);
  struct Traffic {
    float Clock, Rpm, Blink;
    uint32_t Ground;
  };
  int32_t car = -1;
  std::vector<Traffic> samples;
  for (int s = 0; s < 150; ++s) {
    DriveStep(0.04f);
    RecordReplayFrames();
    if (car < 0)
      for (int32_t i = 0; i < TrafficCarCount && car < 0; ++i)
        if (TrafficCarArray[i].InUse && TrafficCarArray[i].TypeIndex >= 0) car = i;
    if (car < 0) continue;
    const TrafficCar& t = TrafficCarArray[car];
    uint32_t ground = 0;
    for (int32_t w = 0; w < t.wheelCount && w < kTrafficWheelSlots; ++w)
      ground |= uint32_t(t.WheelOnGround[w] != 0) << w;
    samples.push_back({ReplayRecordClock, t.EngineRpm, t.BlinkPhase, ground});
  }
  ASSERT_GE(car, 0) << "the demo race drives traffic";
  RewindCamera = 2;
  RewindFromTime = 0.0f;
  StartRewind();
  ASSERT_EQ(ReplayMode, 1);
  int checked = 0;
  for (const Traffic& at : samples) {
    if (at.Clock < ReplayStartTime + 0.1f || at.Clock > ReplayEndTime - 0.1f) continue;
    // Scribbled over first: playback must write them.
    TrafficCar& t = TrafficCarArray[car];
    t.EngineRpm = -1.0f;
    t.BlinkPhase = -1.0f;
    for (uint8_t& g : t.WheelOnGround) g = 7;
    ReplayTime = at.Clock;
    UpdateReplayPlayback();
    EXPECT_NEAR(t.EngineRpm, at.Rpm, std::max(1.0f, at.Rpm * 0.01f)) << at.Clock;
    const float blink = std::fabs(t.BlinkPhase - at.Blink);
    EXPECT_LT(std::min(blink, 1.0f - blink), 0.01f) << at.Clock;
    uint32_t ground = 0;
    for (int32_t w = 0; w < t.wheelCount && w < kTrafficWheelSlots; ++w)
      ground |= uint32_t(t.WheelOnGround[w] == 1) << w;
    EXPECT_EQ(ground, at.Ground) << at.Clock;
    ++checked;
  }
  EXPECT_GT(checked, 20);
  HandBackReplay();
}

}  // namespace
