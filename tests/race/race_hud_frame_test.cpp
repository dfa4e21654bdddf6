// The race frame's HUD passes and the start countdown they show: the
// rendered views' lists pre-drawn, updated and drawn in order, hidden again
// after a replay frame; the countdown from the race start to "GO!" and away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../hud/hud_fixture.h"
#include "hud/countdown.h"
#include "race/race_frame.h"
#include "race/race_hooks.h"
#include "race/race_rules.h"
#include "race/race_rules_start.h"
#include "race_fixture.h"
#include "state/race_rules.h"

namespace {

using hud_fixture::Probe;

// Drives RaceFrame and OverviewFrame by hand and checks which HUD lists they pre-draw, update and
// draw, in what order and with what Alpha. The simulation step is swapped for the race state
// machine alone, so a frame advances the countdown without moving cars. Probes put into the lists
// write their calls to calls_, which Calls() turns into one string. Lists, hooks and view flags
// are global, so SetUp and TearDown both clear the lists, and TearDown restores the hook and
// flags.
class RaceHudFrameTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetRaceRules();
    // The race frame's simulation step: here only the race state machine.
    savedStep_ = g_RaceHooks.simulationStep;
    g_RaceHooks.simulationStep = [] { RaceStateStep(); };
    ClearLists();
    ViewCount = 1;
    CurrentView = &Views[0];
    HUDShown = 1;
  }
  void TearDown() override {
    g_RaceHooks.simulationStep = savedStep_;
    ClearLists();
    OverviewView.AlwaysShowHUD = 0;
    LastFrameWasReplay = 0;
    ResetRaceRules();
    RaceTest::TearDown();
  }
  static void ClearLists() {
    for (ViewRecord& v : Views) v.ViewHud = HUDList{};
    MapScreenHUD = HUDList{};
  }
  Probe* Add(HUDList& list, const char* name) {
    auto* p = new Probe(&calls_, name);
    EXPECT_TRUE(list.Insert(p, nullptr));
    return p;
  }
  // Empties the record as it reads it, so each check sees just the calls since the one before.
  // Called with its result unused, it discards what has gathered so far.
  std::string Calls() {
    std::string out;
    for (const std::string& c : calls_) out += c + ", ";
    calls_.clear();
    return out;
  }
  std::vector<std::string> calls_;
  void (*savedStep_)() = nullptr;
};

TEST_F(RaceHudFrameTest, TheRaceStartCountsDownToGoAndTheCountdownGoesASecondLater) {
  CarCount = 1;
  AutoStruct& car = CarArray[0];
  car.Racing = 1;
  car.Flags |= CF_StartHold;
  RaceType = 1;  // the grid countdown
  RaceState = 0;
  ResetStartCountdowns();
  ASSERT_EQ(car.Race.StartCountdown, kStartCountdownSeconds);
  Views[0].WatchedCar = 0;
  HUDList& list = Views[0].ViewHud;
  list.Visible = 1;
  ASSERT_TRUE(list.Insert(new HUDElement_Countdown(&car), nullptr));

  // An eighth of a second is exact in binary, so the sums stay exact and the floats can be
  // compared with EXPECT_EQ. The 4 s countdown ends on frame 32.
  FrameTime = 0.125f;
  // Paused, the countdown waits.
  EngineLink.Paused = 1;
  RaceFrame();
  EXPECT_EQ(car.Race.StartCountdown, kStartCountdownSeconds);
  EngineLink.Paused = 0;

  for (int frame = 1; frame <= 40; ++frame) {
    RaceFrame();
    const float left = kStartCountdownSeconds - frame * 0.125f;
    if (frame == 7) {
      EXPECT_EQ(list.CountdownHold, 1) << "held until 3 s are left";
    }
    if (frame == 8) {
      EXPECT_EQ(list.CountdownHold, 0);
      EXPECT_EQ(list.Alpha, 0.0f) << "the HUD shows from the next update on";
    }
    // At 0.125 a frame, 0.875 is seven steps, so one of the eight frames since the hold ended
    // added nothing to Alpha.
    if (frame == 16) {
      EXPECT_EQ(list.Alpha, 0.875f) << "and fades in over a second";
    }
    if (frame == 31) {
      EXPECT_EQ(RaceState, 0);
    }
    if (frame == 32) {
      EXPECT_EQ(car.Race.StartCountdown, 0.0f);
      EXPECT_EQ(RaceState, 1) << "the race runs";
      EXPECT_EQ(car.Flags & CF_StartHold, 0u) << "and the car is let go";
    }
    if (left > 0) {
      EXPECT_EQ(car.Race.StartCountdown, left) << frame;
    }
    // Frame 39 is 0.875 s after the countdown's end. Frame 40 completes the second, and the
    // element is gone after the loop.
    if (frame == 39) {
      EXPECT_NE(FindHudElement(list, kHudKindCountdown), nullptr) << "\"GO!\" for a second";
    }
  }
  EXPECT_EQ(FindHudElement(list, kHudKindCountdown), nullptr);
}

TEST_F(RaceHudFrameTest, SplitScreenViewsFirstTheWholeScreenLast) {
  RaceInfo.SplitScreen = 1;
  ViewCount = 2;
  // View 3 gets a probe as well, although it is not part of the split screen; its name must not
  // turn up in the calls.
  for (int v : {0, 1, 2, 3}) {
    Views[v].ViewHud.Visible = 1;
    Add(Views[v].ViewHud, std::to_string(v).c_str());
  }
  Calls();
  RaceFrame();
  // Both halves are pre-drawn before either is updated. View 0, the whole screen, comes last and
  // has no pre-draw pass.
  EXPECT_EQ(Calls(), "pre 1, pre 2, update 1, draw 1, update 2, draw 2, update 0, draw 0, ");
  EXPECT_EQ(CurrentView, &Views[0]);

  // With the HUD switched off the lists are still updated, never drawn.
  HUDShown = 0;
  RaceFrame();
  EXPECT_EQ(Calls(), "update 1, update 2, update 0, ");
}

TEST_F(RaceHudFrameTest, AfterAReplayFrameTheHudFadesInAnew) {
  HUDList& list = Views[0].ViewHud;
  list.Visible = 1;
  list.Alpha = 1;
  Add(list, "a");
  FrameTime = 0.25f;
  RaceFrame();
  // Alpha was already 1 and stays there; a further 0.25 does not take it past full.
  EXPECT_EQ(list.Alpha, 1.0f);
  LastFrameWasReplay = 1;
  RaceFrame();
  // The frame after a replay starts the list again from 0 but leaves it visible, so the next frame
  // brings the first step of 0.25.
  EXPECT_EQ(list.Alpha, 0.0f);
  EXPECT_EQ(list.Visible, 1);
  LastFrameWasReplay = 0;
  RaceFrame();
  EXPECT_EQ(list.Alpha, 0.25f);
}

TEST_F(RaceHudFrameTest, TheMapScreenShowsItsListWhileTheRaceIsPaused) {
  OverviewView.AlwaysShowHUD = 1;
  EngineLink.Paused = 1;
  EngineLink.MapScreen = 1;
  MapScreenHUD.Visible = 1;
  Add(MapScreenHUD, "m");
  Add(Views[0].ViewHud, "0");
  Calls();
  FrameTime = 0.5f;
  OverviewFrame();
  // View 0's probe stays silent: the map screen's list is the one shown.
  EXPECT_EQ(Calls(), "pre m, update m, draw m, ");
  // One frame of 0.5 s gives 0.5, so the fade runs on although the race is paused.
  EXPECT_EQ(MapScreenHUD.Alpha, 0.5f);
}

}  // namespace
