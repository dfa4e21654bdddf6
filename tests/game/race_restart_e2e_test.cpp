// Restarts of the demo race through the engine frames, as a player makes
// them: from the pause menu before GO, during the race and while the
// player's car waits in its reset countdown; a new race of the same
// scenario started from the menus after the race was left in that
// countdown (the loader's quick restart, which ends in the restart in
// place); and the restart after the race's end. Each restarted race plays
// its start flight, counts down and runs on past 10 s after GO without
// ending, a put-back of the player's car on the way included; the race
// restarted after its end runs on to its own finish and shows the result
// there again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cars/car_place.h"
#include "frame/data/idataset.h"
#include "hud/event_text.h"
#include "hud/hud_startup.h"
#include "hud/race_overlays.h"
#include "race/engine_notify.h"
#include "race_load_fixture.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"

namespace {

using race_load_fixture::EngineFrameRaceTest;

constexpr uint32_t kFrameMs = 40;

enum class When { kBeforeGo, kDuringTheRace, kInAResetCountdown, kLeftInAReset, kAfterTheFinish };

struct RestartCase {
  const char* name;
  When when;
};

class RaceRestartTest : public EngineFrameRaceTest, public testing::WithParamInterface<RestartCase> {
 protected:
  // The demo race on the demo's second track, handed over as the front end
  // does.
  void SetDemoRace() {
    SetRace({1, 1, 1});
    RaceInfo.TrackNumber = 2;
  }
  // One engine frame with the scripted driver in the player's car.
  void DriveFrame() {
    testsupport::ScriptedDriverInput(CarArray[PlayerCarIndex], PlayerInput[0]);
    Frame(kFrameMs);
  }
  // Frames until `until()` holds, at most `seconds`; true when it held.
  template <class Until>
  bool DriveFramesUntil(float seconds, Until until) {
    for (int s = 0; s < int(seconds * 1000.0f) / int(kFrameMs); ++s) {
      DriveFrame();
      if (until()) return true;
    }
    return false;
  }
  static bool QuitPosted() {
    for (const FE_Notification& n : EngineLink.Notifications)
      if (n.Name == "QuitRace") return true;
    return false;
  }
  // The player's car drops out of the world: its reset countdown runs, its
  // race over until it is put back.
  bool DropOut(AutoStruct& p) {
    float rot[9];
    std::copy(p.Rot, p.Rot + 9, rot);
    PlaceCarAt(&p, p.Pos[0], TerrainMinY - 3000.0f, p.Pos[2], rot, p.Track.Point);
    return DriveFramesUntil(1.0f, [&] { return p.Controls.ResetTimer > 0.0f; }) && p.Race.Outcome == 1;
  }
  static bool AnyFinished() {
    for (int32_t i = 0; i < CarCount; ++i)
      if (CarArray[i].Flags & CF_Finished) return true;
    return false;
  }
};

TEST_P(RaceRestartTest, TheRestartedRaceRunsOnPastTenSecondsAfterGo) {
  const When when = GetParam().when;
  SetDemoRace();
  ASSERT_TRUE(LoadRace()) << log_;
  Frame(kFrameMs);  // the load noticed
  AutoStruct& p = CarArray[PlayerCarIndex];
  int firstFinishFrames = -1;  // frames from the first finish to the race's end

  if (when == When::kBeforeGo) {
    DriveFramesUntil(2.0f, [] { return false; });
    ASSERT_EQ(RaceState, 0) << "still counting down";
  } else {
    ASSERT_TRUE(DriveFramesUntil(10.0f, [] { return RaceState == 1; }));
    ASSERT_TRUE(DriveFramesUntil(20.0f, [&] { return p.Race.Reset.Present && p.State.Speed > 5.0f; }));
  }
  if (when == When::kInAResetCountdown || when == When::kLeftInAReset) {
    ASSERT_TRUE(DropOut(p));
  }
  if (when == When::kAfterTheFinish) {
    // The race runs to its end (the finish, the wait after it, "QuitRace");
    // the results of a mission offer its restart.
    ASSERT_TRUE(DriveFramesUntil(300.0f,
                                 [&] {
                                   if (firstFinishFrames >= 0 || (p.Flags & CF_Finished)) ++firstFinishFrames;
                                   return QuitPosted();
                                 }))
        << "lap " << p.Race.Lap;
    ASSERT_TRUE(p.Flags & CF_Finished);
    ASSERT_EQ(EngineLink.Paused, 1);
  }

  // The player pauses; the pause menu's answer restarts the race, or the
  // player leaves and starts the same race from the menus.
  if (when != When::kAfterTheFinish) {
    OpenEngineMenu(0);
    Frame(kFrameMs);
  }
  if (when == When::kLeftInAReset) {
    DriveFramesUntil(5.0f, [] { return false; });  // the menus over the paused race
    SetDemoRace();
    StartRaceLoader(1);
    WaitForLoader();
    ASSERT_EQ(EngineLink.EngineCommand, kEngineCommandRestart) << log_;
  } else {
    EngineLink.EngineCommand = kEngineCommandRestart;
  }
  Frame(kFrameMs);
  ASSERT_EQ(EngineLink.Paused, 0);
  ASSERT_TRUE(LogHas("RestartRace: the race starts again")) << log_;
  EngineLink.Notifications.clear();

  // The start flight (the demo's lasts about 31 s), the countdown, GO;
  // then 10.5 s of racing.
  ASSERT_TRUE(DriveFramesUntil(45.0f, [] { return RaceState != 0; })) << "no GO";
  ASSERT_EQ(RaceState, 1) << "the race ended at GO";
  const float go = RaceTotalTime;
  // A put-back during the new race ends nothing either.
  DriveFramesUntil(3.0f, [] { return RaceState != 1; });
  ASSERT_TRUE(DropOut(p));
  DriveFramesUntil(7.5f, [] { return RaceState != 1; });
  EXPECT_EQ(RaceState, 1) << "the race ended " << RaceTotalTime - go << " s after GO";
  EXPECT_FALSE(QuitPosted());
  EXPECT_FALSE(AnyFinished());
  EXPECT_EQ(p.Race.Outcome, 0);
  EXPECT_GT(p.Race.RaceTime, 10.0f);

  if (when == When::kAfterTheFinish) {
    // The restarted race runs to its own finish, which shows its result
    // again and ends the race as long after it as the first one did: the
    // restart has forgotten the finish sequence of the race before.
    // The HUD's texts from the demo tree's data set, as the front end
    // gives them to the game.
    static QorGui::IDataSet texts;
    ASSERT_TRUE(texts.LoadFile("FrontEnd2/FrontEnd.ds"));
    texts.SetLanguage(3);  // English
    struct TextHook {
      const char* (*saved)(int) = g_HudHooks.text;
      ~TextHook() { g_HudHooks.text = saved; }
    } hook;
    g_HudHooks.text = [](int n) -> const char* { return texts.GetText(n); };
    const std::string result = HudText(533);
    ASSERT_EQ(result, "Finished!");
    bool shown = false;
    int framesSinceTheFinish = -1;
    ASSERT_TRUE(DriveFramesUntil(300.0f,
                                 [&] {
                                   if (framesSinceTheFinish >= 0 || (p.Flags & CF_Finished))
                                     ++framesSinceTheFinish;
                                   for (const HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
                                     shown |= e->Kind == kHudKindEvent &&
                                              result == static_cast<const HUDElement_Event*>(e)->Text;
                                   return QuitPosted();
                                 }))
        << "lap " << p.Race.Lap;
    ASSERT_GE(framesSinceTheFinish, 0) << "the race ended with the player's car unfinished";
    EXPECT_TRUE(shown) << "no \"" << result << "\" at the restarted race's finish";
    EXPECT_EQ(framesSinceTheFinish, firstFinishFrames) << "the race ended sooner after its finish";
  }
}

const RestartCase kRestartCases[] = {{"BeforeGo", When::kBeforeGo},
                                     {"DuringTheRace", When::kDuringTheRace},
                                     {"InAResetCountdown", When::kInAResetCountdown},
                                     {"NewRaceAfterLeavingInAReset", When::kLeftInAReset},
                                     {"AfterTheFinish", When::kAfterTheFinish}};
INSTANTIATE_TEST_SUITE_P(Restarts, RaceRestartTest, testing::ValuesIn(kRestartCases),
                         [](const testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

}  // namespace
