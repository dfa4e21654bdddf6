// The engine frame on the manual clock: the time-step rule, the end of a load
// and of a failed load, the notifications to the front end and the status
// cells, and the hand-over of a race setup pumped frame by frame.
#include <latch>
#include <thread>

#include "race/engine_frame.h"
#include "race/engine_notify.h"
#include "race/race_frame.h"
#include "race/race_handover.h"
#include "race/race_hooks.h"
#include "race_fixture.h"
#include "support/fake_clock.h"
#include "traffic/obstacle_tracker.h"

namespace {

class EngineFrameTest : public race_fixture::RaceTest {
 protected:
  void TearDown() override {
    if (LoaderThread.joinable()) LoaderThread.join();
    RaceTest::TearDown();
  }
  testsupport::ScopedManualClock clock_{100000};
};

TEST_F(EngineFrameTest, TimeStepRule) {
  struct Case {
    const char* what;
    int32_t framesSinceLoad;
    uint32_t prevDuration;  // ms
    uint32_t frame;         // ms since the last engine frame
    float scale;
    uint8_t capture;
    float step;
    uint32_t nextPrevDuration;
  };
  const Case cases[] = {
      {"40 then 60 ms", 2, 40, 60, 1, 0, 0.05f, 60},
      {"a 1 s frame", 2, 20, 1000, 1, 0, 0.2f, 1000},
      {"slow motion at 40 ms", 2, 40, 40, 0.125f, 0, 0.005f, 40},
      {"first frame after a 500 ms load", 0, 20, 500, 1, 0, 0.03f, 30},
      {"second frame after the load", 1, 30, 40, 1, 0, 0.03f, 30},
      {"capturing movie frames", 2, 20, 300, 0.5f, 1, 0.02f, 300},
  };
  for (const Case& c : cases) {
    FramesSinceLoad = c.framesSinceLoad;
    PrevFrameDuration = c.prevDuration;
    FrameTimeScale = c.scale;
    MovieCapture = c.capture;
    LastFrameTick = platform::TimeGetTime();
    clock_.AdvanceMs(c.frame);
    StepFrameTime();
    EXPECT_NEAR(FrameTime, c.step, 1e-6f) << c.what;
    EXPECT_EQ(PrevFrameDuration, c.nextPrevDuration) << c.what;
    EXPECT_FLOAT_EQ(FrameTimeScale, 1.0f) << c.what;  // used once
    if (c.capture) {
      EXPECT_NEAR(PrevFrameTime, c.step, 1e-6f) << c.what;
    }
  }
}

TEST_F(EngineFrameTest, ASetupIsHandedOverAndTheRaceFramesRun) {
  setup_.Scenario = "DemoCity";
  setup_.CarCount = 2;
  CopyRaceSetupToRaceInfo(setup_);
  ASSERT_EQ(RaceInfo.CarCount, 2);

  // The loader: it works until the test lets it finish, then notes the time
  // and reports the race loaded, as the loader thread does.
  std::latch go(1), done(1);
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoaderThread = std::thread([&] {
    go.wait();
    LastFrameTick = platform::TimeGetTime();
    PrevFrameDuration = 20;
    LoaderBusy = 0;
    RaceLoaded = 1;
    done.count_down();
  });
  EngineFrame();  // busy: nothing happens
  EXPECT_TRUE(LoaderThread.joinable());
  EXPECT_EQ(Posted(), "");
  go.count_down();
  done.wait();

  // The first frame after a 500 ms wait: the race is reported and the step
  // is held to 0.03 s.
  clock_.AdvanceMs(500);
  EngineFrame();
  EXPECT_FALSE(LoaderThread.joinable());
  EXPECT_EQ(Posted(), "LoadReadyRace 0\n");
  EXPECT_STREQ(StatusWord(), "LoadReadyRace");
  // The controller check waits 0.5 s; the race frame counted the first step off.
  EXPECT_NEAR(ControllerCheckDelay, 0.5f - 0.03f, 1e-6f);
  EXPECT_NEAR(FrameTime, 0.03f, 1e-6f);
  EXPECT_EQ(CurrentView, &Views[0]);

  const float steps[] = {0.03f, 0.045f, 0.04f};  // frames of 40, 60 and 20 ms
  const uint32_t frames[] = {40, 60, 20};
  for (int i = 0; i < 3; ++i) {
    clock_.AdvanceMs(frames[i]);
    EngineFrame();
    EXPECT_NEAR(FrameTime, steps[i], 1e-6f) << i;
    EXPECT_EQ(LastFrameWasReplay, 0);
  }
  EXPECT_EQ(Posted(), "LoadReadyRace 0\n");  // reported once
}

TEST_F(EngineFrameTest, AFailedLoadReportsBadDiscOnce) {
  static int unloads = 0;
  unloads = 0;
  const RaceHooks saved = g_RaceHooks;
  g_RaceHooks.unloadRace = [](int keep) {
    EXPECT_EQ(keep, 0);
    ++unloads;
  };
  LoaderFailed = 1;
  LoaderThread = std::thread([] {});
  for (int i = 0; i < 3; ++i) EngineFrame();
  g_RaceHooks = saved;
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(Posted(), "BadDisc 0\n");
  EXPECT_EQ(EngineLink.Paused, 0);  // the read error does not pause
  EXPECT_EQ(EffectsMuted, 1);
  EXPECT_EQ(MusicMuted, 0);
}

TEST_F(EngineFrameTest, NothingRunsWithoutALoadedRace) {
  FrameTime = 0.25f;
  LoaderBusy = 1;
  EngineFrame();
  LoaderBusy = 0;
  EngineFrame();  // nothing loaded
  EXPECT_FLOAT_EQ(FrameTime, 0.25f);
  EXPECT_EQ(Posted(), "");
}

TEST_F(EngineFrameTest, FrameKinds) {
  RaceLoaded = 1;
  LastFrameTick = platform::TimeGetTime();
  ReplayMode = 1;
  EngineFrame();
  EXPECT_EQ(LastFrameWasReplay, 1);
  EngineLink.MapScreen = 1;  // the map screen is not a replay frame, nor a race frame
  EngineFrame();
  EXPECT_EQ(LastFrameWasReplay, 1);
  EngineLink.MapScreen = 0;
  ReplayMode = 0;
  EngineFrame();
  EXPECT_EQ(LastFrameWasReplay, 0);
}

// A race frame that turns the race into a replay (the rewind starts): the
// engine frame reports every obstacle of the race gone, once.
TEST_F(EngineFrameTest, TheSwitchIntoAReplayReportsTheObstaclesGone) {
  struct Counting final : IObstacleReporter {
    int gone = 0;
    void ObstacleAppeared(IObstacleBase*) override {}
    void ObstacleDisappeared(IObstacleBase*, int32_t) override { ++gone; }
  } reporter;
  IObstacleReporter* saved = ActiveObstacleReporter;
  ActiveObstacleReporter = &reporter;
  const RaceHooks hooks = g_RaceHooks;
  g_RaceHooks.raceFrame = [] { ReplayMode = 1; };
  g_RaceHooks.overviewFrame = nullptr;
  CreateObstacleGrid(8);
  AddObstacleItem(0x10000, &CarArray[0]);
  AddObstacleItem(0x10001, &CarArray[1]);
  RaceLoaded = 1;
  LastFrameTick = platform::TimeGetTime();
  LastFrameWasReplay = 0;
  ReplayMode = 0;
  EngineFrame();
  EXPECT_EQ(reporter.gone, 2);
  ReplayMode = 0;
  g_RaceHooks = hooks;
  ActiveObstacleReporter = saved;
  FreeObstacleGrid();
}

TEST_F(EngineFrameTest, TheEndOfTheRaceIsHandledOnce) {
  RaceType = 2;
  PlayerCarIndex = 1;
  CarArray[1].Race.Lap = 4;
  CameraViewMode[0] = 3;
  GameSwitches.MirrorOn = 1;
  GameSwitches.MinimapOn = 0;
  profile_.SetGameOption(6, 1);
  EngineLink.EngineCommand = kEngineCommandResume;
  EndRaceAndQuit();
  EXPECT_EQ(EngineLink.Paused, 1);
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandNone);
  EXPECT_EQ(RaceEnded, 1);
  EXPECT_STREQ(StatusWord(), "QuitRace");
  EXPECT_EQ(data_.GetCellAt(3, 4, 1).ToInt(), 3);  // laps completed
  EXPECT_EQ(profile_.GameOption(3), 3);
  EXPECT_EQ(profile_.GameOption(8), 1);
  EXPECT_EQ(profile_.GameOption(6), 0);
  EXPECT_EQ(EffectsMuted, 1);
  EXPECT_EQ(MusicMuted, 0);  // the music plays on into the results

  EngineLink.Paused = 0;
  EndRaceAndQuit();
  EXPECT_EQ(EngineLink.Paused, 1);
  EXPECT_EQ(Posted(), "QuitRace 0\n");
}

TEST_F(EngineFrameTest, MenusAndLostControllers) {
  struct Case {
    void (*open)();
    const char* posted;
  };
  const Case cases[] = {
      {[] { OpenEngineMenu(2); }, "EngineMenu 2\n"},
      {[] { OpenLostPort(3); }, "LostPort 3\n"},
      {[] { OpenLostDefaultPort(); }, "LostDefaultPort 0\n"},
  };
  for (const Case& c : cases) {
    EngineLink = EngineLinkRecord{};
    EngineLink.DataSet = &data_;
    EngineLink.MapScreen = 1;
    EngineLink.EngineCommand = kEngineCommandMapScreen;
    ResetVolumesToProgramStart();
    c.open();
    EXPECT_EQ(Posted(), c.posted);
    EXPECT_EQ(EngineLink.Paused, 1);
    EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandNone);
    EXPECT_EQ(MusicMuted, 1) << c.posted;
    EXPECT_EQ(EffectsMuted, 1) << c.posted;
  }
  EXPECT_EQ(EngineLink.MapScreen, 1);  // only the pause menu leaves the map screen
  OpenEngineMenu(0);
  EXPECT_EQ(EngineLink.MapScreen, 0);
}

}  // namespace
