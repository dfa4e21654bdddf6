// Rewind requests and the rewind start on a recording of a race without
// cars, and the automatic rewind's detection: delays, the replay's frame
// range and camera, crashes by speed and by traffic hits, the crash camera
// flight, the prop series and the player's rewind key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "frame/user_data_folder.h"
#include "platform/ini.h"
#include "race/race_frame.h"
#include "race/race_hooks.h"
#include "race/replay_ring.h"
#include "race/rewind.h"
#include "race/stunt_camera.h"
#include "race_fixture.h"
#include "state/race_rules.h"

namespace {

class RewindTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    config_ = UserDataFolderPath() + "/Config.ini";
    platform::WritePrivateProfileString("Replay", "Rewind", "10", config_.c_str());
    platform::WritePrivateProfileString("Replay", "RewMax", "20", config_.c_str());
    savedHooks_ = g_RaceHooks;
    RewindCamera = 0;
    RewindFromTime = 0.0f;
    RewindByPlayer = RewindOrbitRequest = 0;
    ResetRaceRules();
  }
  void TearDown() override {
    platform::WritePrivateProfileString("Replay", nullptr, nullptr, config_.c_str());
    g_RaceHooks = savedHooks_;
    FreeReplayRing();
    ReplayFrameCount = 0;
    ReplayMode = 0;
    StuntCamActive = 0;
    FreeStuntCameraKeys();
    GameSwitches = GameSwitchesRecord{};
    RaceTest::TearDown();
  }

  // A recording of `cars` cars (the player's first) with `frames` frames.
  void Record(int32_t cars, int32_t frames) {
    CarCount = cars;
    PlayerCarIndex = ViewedCarIndex = 0;
    InitReplayRecording();
    ASSERT_TRUE(ReplayRecording);
    FrameTime = kReplayFrameStep;
    while (ReplayFrameCount < frames) RecordReplayFrames();
    ASSERT_EQ(ReplayFrameCount, frames);
  }

  // One step of the detection, then the recording, as the race frame
  // runs them.
  void Step(float dt = kReplayFrameStep) {
    FrameTime = dt;
    DetectCrashForRewind();
    RecordReplayFrames();
  }

  std::string config_;
  RaceHooks savedHooks_;
};

TEST_F(RewindTest, RequestsHonourTheirDelaysAndWhatIsPending) {
  // Within 3 s of the last rewind a delayed request is refused, one at once is taken.
  TimeSinceRewind = 1.0f;
  EXPECT_FALSE(RequestRewind(2, 2.0f, 5.0f));
  EXPECT_EQ(RewindDelay, 0.0f);
  EXPECT_TRUE(RequestRewind(3, 0.0f, 5.0f));
  EXPECT_EQ(RewindNow, 1);
  EXPECT_EQ(RewindCamera, 3);
  EXPECT_EQ(RewindFromTime, 5.0f);
  ClearRewindRequest();
  EXPECT_EQ(RewindNow, 0);
  EXPECT_EQ(TimeSinceRewind, 0.0f);
  // While a delayed request is pending any other is refused.
  TimeSinceRewind = 3.0f;
  EXPECT_TRUE(RequestRewind(2, 1.0f, 7.0f));
  EXPECT_FALSE(RequestRewind(5, 3.0f, 9.0f));
  EXPECT_FALSE(RequestRewind(5, 0.0f, 9.0f));
  EXPECT_EQ(RewindDelay, 1.0f);
  EXPECT_EQ(RewindCamera, 2);
  ClearRewindRequest();
  // And nothing while a script's on-cancel handler is pending.
  g_RaceHooks.onCancelPending = [] { return true; };
  EXPECT_FALSE(RequestRewind(2, 0.0f, 1.0f));
  EXPECT_EQ(RewindNow, 0);
}

TEST_F(RewindTest, TheWearsRewindNeedsThreeSecondsOfFrames) {
  Record(1, 74);
  TimeSinceRewind = 3.0f;
  RequestAutoRewind(3.0f, 3.0f);
  EXPECT_EQ(RewindDelay, -1.0f) << "under 3 s recorded";
  FrameTime = kReplayFrameStep;
  RecordReplayFrames();
  RequestAutoRewind(3.0f, 3.0f);
  EXPECT_EQ(RewindDelay, 3.0f);
  EXPECT_EQ(RewindCamera, 2);
  EXPECT_FLOAT_EQ(RewindFromTime, ReplayRecordClock - 3.0f);
}

TEST_F(RewindTest, TheReplayRangeIsCutToTheRingAndStartsAtTheConfiguredLength) {
  struct Case {
    int32_t frames;
    float start, end;
  };
  for (const Case& c : {Case{1000, 30.0f, 39.92f}, Case{100, 0.0f, 3.92f}}) {
    Record(0, c.frames);
    ASSERT_EQ(ReplayRingFrames, 500);
    RewindCamera = 2;
    RewindFromTime = 0.0f;
    StartRewind();
    EXPECT_EQ(ReplayMode, 1) << c.frames;
    EXPECT_EQ(ReplayFromRing, 1);
    EXPECT_FLOAT_EQ(ReplayTime, c.start) << c.frames;
    EXPECT_FLOAT_EQ(ReplayStartTime, c.start);
    EXPECT_FLOAT_EQ(ReplayEndTime, c.end);
    EXPECT_EQ(RewindDelay, -1.0f);
    EXPECT_EQ(RewindCamera, 2);
    EXPECT_EQ(ReplayPlayback.SelectedButton, -1);
    // The replay frame hands back; the race records on.
    RunReplayFrame();
    EXPECT_EQ(ReplayMode, 0);
    const int32_t before = ReplayFrameCount;
    RecordReplayFrames();
    EXPECT_GT(ReplayFrameCount, before);
  }
}

TEST_F(RewindTest, AFromTimeRewindsThatFarAndTheCameraKindIsClamped) {
  Record(1, 600);
  struct Case {
    int32_t camera, want;
    uint8_t farOff;
  };
  for (const Case& c : {Case{20, 14, 0}, Case{0, 1, 0}, Case{5, 7, 1}, Case{9, 9, 1}}) {
    CarArray[0].Rules.FarOffCourse = c.farOff;
    RewindCamera = c.camera;
    RewindFromTime = ReplayRecordClock - 4.0f;
    StartRewind();
    EXPECT_EQ(RewindCamera, c.want) << c.camera;
    EXPECT_NEAR(ReplayTime, float(ReplayFrameCount - 100) * kReplayFrameStep, 0.05f);
    EXPECT_EQ(RewindFromTime, 0.0f);
    ReplayMode = 0;
  }
  CarArray[0].Rules.FarOffCourse = 0;
}

TEST_F(RewindTest, ARewindIsRefusedButConsumedWhereItCannotRun) {
  struct Case {
    const char* what;
    int32_t frames;
    uint8_t split;
    bool cancel;
  };
  for (const Case& c : {Case{"9 frames", 9, 0, false}, Case{"split screen", 50, 1, false},
                        Case{"on-cancel pending", 50, 0, true}}) {
    Record(1, c.frames);
    RaceInfo.SplitScreen = c.split;
    g_RaceHooks.onCancelPending = c.cancel ? +[] { return true; } : nullptr;
    RewindDelay = 0.0f;
    RewindNow = 1;
    StartRewind();
    EXPECT_EQ(ReplayMode, 0) << c.what;
    EXPECT_EQ(RewindDelay, -1.0f) << c.what;
    RaceInfo.SplitScreen = 0;
    g_RaceHooks.onCancelPending = nullptr;
  }
}

TEST_F(RewindTest, ADelayedRequestStartsAfterItsDelayWithAFrameWritten) {
  Record(1, 20);
  GameSwitches.AutoRewind = 1;
  TimeSinceRewind = 3.0f;
  ASSERT_TRUE(RequestRewind(2, 1.0f, 0.0f));
  int steps = 0;
  while (ReplayMode == 0 && steps < 100) {
    Step();
    ++steps;
  }
  // 25 steps count the second down; the next one starts the rewind.
  EXPECT_NEAR(steps, 26, 1);
  EXPECT_EQ(ReplayMode, 1);
  EXPECT_EQ(RewindNow, 0);
  EXPECT_EQ(RewindCamera, 2);
}

TEST_F(RewindTest, WithoutTheAutomaticSwitchOnlyThePlayersKeyStartsARewind) {
  Record(1, 20);
  ASSERT_TRUE(RequestRewind(2, 0.0f, 0.0f));
  Step();
  EXPECT_EQ(ReplayMode, 0);
  EXPECT_EQ(RewindNow, 0) << "consumed";
  RequestRewindByControls(0, 0.0f, true);
  EXPECT_EQ(RewindByPlayer, 1);
  Step();
  EXPECT_EQ(ReplayMode, 1);
  EXPECT_EQ(RewindCamera, 1);
  EXPECT_EQ(RewindByPlayer, 0);
}

TEST_F(RewindTest, AStuntCameraFlightClearsPendingRequests) {
  Record(1, 20);
  TimeSinceRewind = 3.0f;
  RequestRewind(2, 1.0f, 0.0f);
  StuntCamActive = 1;
  Step();
  EXPECT_EQ(RewindDelay, 0.0f);
  EXPECT_EQ(RewindNow, 0);
  EXPECT_EQ(TimeSinceRewind, 0.0f);
}

TEST_F(RewindTest, ASuddenSpeedChangeBeginsACrash) {
  Record(1, 20);
  AutoStruct& car = CarArray[0];
  struct Case {
    float a, b;
    bool crash;
  };
  for (const Case& c : {Case{100, 15, true}, Case{15, 100, true}, Case{90, 15, false}, Case{20, 0, false},
                        Case{19.9f, 99.95f, true}, Case{20, 20, false}}) {
    car.Contacts.TrafficHit = CarTrafficHit{};
    car.Contacts.TrafficHit.Timer = -1.0f;
    car.State.PrevSpeed = c.a / 3.6f;
    car.State.Speed = c.b / 3.6f;
    Step();
    EXPECT_EQ(car.Contacts.TrafficHit.Timer >= 0.0f, c.crash) << c.a << " " << c.b;
    if (c.crash) {
      EXPECT_EQ(car.Contacts.TrafficHit.TrafficCar, nullptr);
    }
  }
  // Not while the car blinks after being put back.
  car.Contacts.TrafficHit.Timer = -1.0f;
  car.Race.ResetBlinkTime = 1.0f;
  car.State.PrevSpeed = 100.0f / 3.6f, car.State.Speed = 0.0f;
  Step();
  EXPECT_LT(car.Contacts.TrafficHit.Timer, 0.0f);
}

TEST_F(RewindTest, ATrafficHitBelowTheCrashPointsIsDroppedInItsStep) {
  Record(1, 20);
  AutoStruct& car = CarArray[0];
  int dummy = 0;
  car.State.PrevSpeed = car.State.Speed = 50.0f / 3.6f;
  for (const int32_t sum : {159, 160}) {
    // As the contact handling begins one.
    CarTrafficHit& hit = car.Contacts.TrafficHit;
    hit = CarTrafficHit{1, sum, &dummy, {0, 0, 0}, ReplayRecordClock, 0.0f};
    Step();
    EXPECT_EQ(hit.Timer >= 0.0f, sum >= 160) << sum;
  }
}

TEST_F(RewindTest, ACrashIsShownAfterTwoAndAHalfSecondsWithAFlightFromASecondBefore) {
  Record(1, 100);
  AutoStruct& car = CarArray[0];
  GameSwitches.AutoRewind = 1;
  // The car's trail: a straight run along x, 20 units per 0.2 s, around now.
  const float crashAt = ReplayRecordClock;
  for (int n = 0; n < kTrailSamples; ++n)
    car.Trail.Samples[n] = TrailSample{float(n) * 20.0f, 0.0f, 0.0f, crashAt - 6.0f + 0.2f * float(n)};
  car.Trail.Count = kTrailSamples;
  car.State.PrevSpeed = 110.0f / 3.6f, car.State.Speed = 10.0f / 3.6f;
  car.Contacts.TrafficHit.Timer = -1.0f;
  int steps = 0;
  while (RewindNow == 0 && steps < 200) {
    Step();
    car.State.PrevSpeed = car.State.Speed;
    ++steps;
  }
  ASSERT_EQ(RewindNow, 1);
  EXPECT_NEAR(float(steps) * kReplayFrameStep, 2.5f, 0.06f);
  EXPECT_EQ(RewindCamera, 14);
  EXPECT_NEAR(RewindFromTime, crashAt - 1.0f, 1e-3f);
  EXPECT_EQ(StuntCamStart, RewindFromTime);
  // About eight keys 0.5 s apart, up to now.
  const StuntCameraTrack& track = StuntCamTrack;
  ASSERT_GE(track.Count, 7);
  ASSERT_LE(track.Count, 8);
  EXPECT_EQ(track.FirstTime, 0.0f);
  EXPECT_EQ(track.EndTime, 0.5f * float(track.Count - 1));
  EXPECT_EQ(track.Keys[0].Flags, 3u | 0x20u);
  EXPECT_EQ(track.Keys[0].RelBlend, 0.0f);
  for (int32_t i = 0; i < track.Count; ++i) {
    const StuntCameraKey& k = track.Keys[i];
    EXPECT_EQ(k.Time, 0.5f * float(i));
    if (i > 0) {
      EXPECT_EQ(k.Flags, 3u);
    }
    const float* q = k.Orientation;
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-4f);
    // Off to the side of the run, at least 100 from it.
    EXPECT_GE(std::fabs(k.Position[2]), 90.0f) << i;
  }
  // The next step starts the replay of the flight.
  Step();
  EXPECT_EQ(ReplayMode, 1);
  EXPECT_EQ(RewindCamera, 14);
  EXPECT_NEAR(ReplayTime, crashAt - 1.0f, 0.05f);
}

TEST_F(RewindTest, ALongPropSeriesAsksForARewindWhenItEnds) {
  Record(1, 20);
  AutoStruct& car = CarArray[0];
  car.Hits = CarHitSeries{};
  car.Hits.Hold = -1.0f;
  // 25 props in the first second, the detection last fired 6 s ago.
  for (int i = 0; i < 5; ++i) {
    GrowPropHitSeries(&car, 5);
    Step(0.2f);
  }
  const float first = car.Hits.StartTime;
  EXPECT_EQ(car.Hits.Armed, 1);
  car.Hits.Value = 6.0f;
  TimeSinceRewind = 3.0f;
  int steps = 0;
  while (car.Hits.Armed && steps < 100) {
    Step();
    ++steps;
  }
  EXPECT_EQ(car.Hits.Count, 0);
  EXPECT_EQ(RewindDelay, 1.0f);
  EXPECT_EQ(RewindCamera, 5);
  EXPECT_FLOAT_EQ(RewindFromTime, first - 3.0f);
  EXPECT_EQ(car.Hits.Value, 0.0f);
  // The same series 2 s after the last firing asks for nothing.
  ClearRewindRequest();
  TimeSinceRewind = 3.0f;
  GrowPropHitSeries(&car, 25);
  Step();
  car.Hits.Value = 2.0f;
  while (car.Hits.Armed) Step();
  EXPECT_EQ(RewindDelay, 0.0f);
}

}  // namespace
