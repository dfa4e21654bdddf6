// The end of the race the command line started, headless: the results are
// confirmed, the front end goes back to its menus and saves, and the game
// ends by itself; a save that fails ends it with status 1 instead of leaving
// its requester waiting for an answer.
#include <filesystem>
#include <string>

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/frontend_fixture.h"
#include "frontend/profile_files.h"
#include "game/launch_race_end.h"
#include "game/winmain.h"
#include "gui/gui_context.h"
#include "state/engine_link.h"

namespace {

class LaunchRaceEndTest : public fe_fixture::FrontEndTest {
 protected:
  LaunchRaceEndTest() {
    std::snprintf(LaunchRaceScenario, sizeof LaunchRaceScenario, "Demo");
    g_ExitStatus = 0;
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  ~LaunchRaceEndTest() override {
    DebugLogSetCapture(nullptr);
    LaunchRaceScenario[0] = '\0';
    g_ExitStatus = 0;
  }

  // The single race of the command line has ended: the engine tells the
  // front end, which opens the results. Then frames of 100 ms run until the
  // game is told to quit (at most `seconds` of them).
  FE_Interface& RaceEndsAndFramesRun(float seconds) {
    FE_Interface& fe = Make();
    fe.menuArea = kMenuAreaMain;
    fe.raceSetup.FrontEndMode = kFrontEndSingle;
    fe.player.ProfileName = "Demo";
    AddLaunchRaceEnd(fe.root->context);
    fe.PostNotification("QuitRace", 0);
    for (float t = 0; t < seconds && !g_QuitGame; t += 0.1f) {
      fe.frameReference = platform::TimeGetTime();
      clock_.AdvanceMs(100);
      fe.Frame();
    }
    return fe;
  }

  std::string log_;
};

TEST_F(LaunchRaceEndTest, TheConfirmedResultsLeadBackToTheMenusAndTheGameEnds) {
  FE_Interface& fe = RaceEndsAndFramesRun(60.0f);
  EXPECT_TRUE(g_QuitGame);
  EXPECT_EQ(g_ExitStatus.load(), 0);
  EXPECT_EQ(FE_OpenedScreens(), (std::vector<std::string>{"FE_RaceResults", "FE_MainDialog", "FE_Saving1"}));
  EXPECT_EQ(QorGui::FindInTree<FE_RaceResults>(fe.root), nullptr);
  EXPECT_NE(log_.find("RunGame: the results of the race \"Demo\" are confirmed"), std::string::npos) << log_;
  EXPECT_NE(log_.find("FE_Saving1: profile \"Demo\" saved"), std::string::npos) << log_;
  EXPECT_NE(
      log_.find("RunGame: the race \"Demo\" is over; back in the menus at FE_MainDialog, the game ends"),
      std::string::npos)
      << log_;
  EXPECT_TRUE(std::filesystem::exists(Profile_MakeFileName("Demo")));
}

// A folder where the profile goes: the save fails and the game's requester
// asks. Headless nobody answers it: the game says why and ends with status 1
// within a few frames, not at the limit.
TEST_F(LaunchRaceEndTest, AFailedSaveEndsTheGameWithStatusOne) {
  std::filesystem::create_directories(Profile_MakeFileName("Demo"));
  FE_Interface& fe = RaceEndsAndFramesRun(kLaunchRaceEndLimit + 10.0f);
  EXPECT_TRUE(g_QuitGame);
  EXPECT_EQ(g_ExitStatus.load(), 1);
  EXPECT_NE(QorGui::FindInTree<FE_Requester1>(fe.root), nullptr);
  const size_t reason = log_.find("ChunkFile: \"");
  const size_t end = log_.find(
      "RunGame: the race \"Demo\" is over, but the profile could not be saved on the way back to the menus; "
      "the "
      "game ends with status 1");
  ASSERT_NE(reason, std::string::npos) << log_;
  ASSERT_NE(end, std::string::npos) << log_;
  EXPECT_LT(reason, end);
  EXPECT_EQ(log_.find("back in the menus at"), std::string::npos) << log_;
  EXPECT_LT(platform::TimeGetTime(), 1000u + 5000u);
}

// Without a results screen (the race still runs) nothing ends.
TEST_F(LaunchRaceEndTest, NothingEndsBeforeTheResultsOpen) {
  FE_Interface& fe = Make();
  fe.player.ProfileName = "Demo";
  AddLaunchRaceEnd(fe.root->context);
  for (int i = 0; i < 400; ++i) {
    fe.frameReference = platform::TimeGetTime();
    clock_.AdvanceMs(100);
    fe.Frame();
  }
  EXPECT_FALSE(g_QuitGame);
  EXPECT_EQ(g_ExitStatus.load(), 0);
}

}  // namespace
