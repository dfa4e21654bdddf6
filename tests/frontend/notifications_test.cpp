// The engine's notifications: the screen each one opens, every way out of a
// race, the lost-controller notice and its answer, the pause for a script's
// requester.
#include <functional>

#include "audio/volumes.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend_fixture.h"
#include "gui/gui_fixture.h"
#include "state/race_info.h"
#include "state/views.h"

namespace {

using namespace fe_fixture;
using QorGui::ButtonID;
using QorGui::kButtonBack;
using QorGui::kButtonConfirm;

// Each test follows one pattern: build a front end with Make, send it a notification through
// Handle, answer with Press where a screen waits for one, then check the element tree, the engine
// link and the fixture's records of opened screens and loads.
class NotificationTest : public FrontEndTest {
 protected:
  // The tests check the outcome as soon as this returns, so whatever the notification causes has
  // to happen within this single frame.
  void Handle(const char* name, int32_t value) {
    fe_->PostNotification(name, value);
    fe_->frameReference = platform::TimeGetTime();
    fe_->Frame();
  }
  // A press and release of `button` on controller `port` (1..4), as the
  // input poll and the controller deliver it.
  void Press(ButtonID button, int port) {
    // The port indexes the array directly: port 1 is element 1, and element 0 is not touched here.
    fe_->controller->currentButtons[port] = QorGui::ButtonBit(button);
    fe_->controller->Update(0.01f);
    // The second update delivers the release, so a later press of the same button starts from a
    // released state.
    fe_->controller->currentButtons[port] = 0;
    fe_->controller->Update(0.01f);
  }
  FE_Requester1* Requester() {
    auto all = All<FE_Requester1>(fe_->root);
    // Null stands for no requester and also for more than one, so a non-null result proves that
    // exactly one is open.
    return all.size() == 1 ? all[0] : nullptr;
  }
};

// The value sent with the notification is the port: 3 becomes the notice's pad and selects
// Player3.tga.
TEST_F(NotificationTest, LostPortShowsThePortsSymbolAndListensOnlyToIt) {
  gui_fixture::NullDeviceScope device;
  FE_Interface& fe = Make();
  Handle("LostPort", 3);
  FE_Requester1* notice = Requester();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->pad, 3);
  std::vector<std::string> pictures;
  for (QorGui::Elem_Image* image : All<QorGui::Elem_Image>(notice)) pictures.push_back(ImageFile(image));
  EXPECT_EQ(pictures, (std::vector<std::string>{"Fleck.tga", "Player3.tga"}));
  auto texts = All<QorGui::Elem_Text>(notice);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0]->text, "en79");

  // Both buttons are tried from other ports first. Confirm then works from port 3, so it is the
  // port and not the button that decides.
  Press(kButtonConfirm, 1);
  Press(kButtonBack, 2);
  EXPECT_NE(Requester(), nullptr);
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandNone);
  Press(kButtonConfirm, 3);
  EXPECT_EQ(Requester(), nullptr);
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandResume);
  (void)fe;
  // The front end belongs to the fixture and would outlive the local device, so it is dropped
  // while the device still exists.
  Drop();
}

// Pad 0 means no particular port: the notice has no player symbol, and back from port 2 answers it
// just as confirm from the lost port does above.
TEST_F(NotificationTest, LostDefaultPortTakesAnAnswerFromAnyPort) {
  Make();
  Handle("LostDefaultPort", 0);
  FE_Requester1* notice = Requester();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->pad, 0);
  EXPECT_TRUE(All<QorGui::Elem_Image>(notice).size() == 1u);  // the background, no symbol
  Press(kButtonBack, 2);
  EXPECT_EQ(Requester(), nullptr);
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandResume);
}

// Every way out of a race after "QuitRace".
TEST_F(NotificationTest, QuitRaceLeadsWhereTheRaceCameFrom) {
  // `before` prepares a fresh front end; the fields after it are what must hold after one
  // QuitRace. Rows that leave out `loads` expect no race load.
  struct Case {
    const char* what;
    std::function<void(FE_Interface&)> before;
    std::vector<std::string> screens;
    int32_t frontEndMode;
    std::vector<int32_t> loadedCases;  // missions loaded, by case id
    bool loads = false;                // a race load starts (and lifts the mute)
  };
  auto pending = [](int32_t caseId) {
    // The id is captured by value because the inner function runs long after `pending` has
    // returned.
    return [caseId](FE_Interface& fe) {
      // PendingCase holds an index into Cases, not a case id, hence the lookup.
      fe.career->PendingCase = fe.career->FindCase(caseId);
      fe.career->PendingDifficulty = 2;
      fe.career->PendingFlag = 1;
      fe.raceSetup.FrontEndMode = kFrontEndCareer;
    };
  };
  auto mode = [](int32_t m) { return [m](FE_Interface& fe) { fe.raceSetup.FrontEndMode = m; }; };
  // Loading a mission and starting a race load are separate things. The row for case 1 loads its
  // mission but ends at the saving screens, so `loads` is false and the effects stay muted; case 2
  // goes on to FE_Loading1 and does both.
  const Case cases[] = {
      {"case 1 started by a script", pending(1), {"FE_WaitSave", "FE_Saving1"}, kFrontEndCareer, {1}},
      {"case 2 started by a script", pending(2), {"FE_Loading1"}, kFrontEndCase, {2}, true},
      // The case menu makes the next race a case mission.
      {"a case without missions", pending(3), {"FE_CasesMain"}, kFrontEndCase, {}},
      {"a case index beyond the career's cases",
       [](FE_Interface& fe) {
         // The size is the first index past the end. It must lead to the case menu without loading
         // a mission.
         fe.career->PendingCase = int32_t(fe.career->Cases.size());
         fe.raceSetup.FrontEndMode = kFrontEndCareer;
       },
       {"FE_CasesMain"},
       kFrontEndCase,
       {}},
      {"a change point of the free-roam map",
       [](FE_Interface& fe) {
         fe.career->NextLocation = 1;
         fe.raceSetup.FrontEndMode = kFrontEndCareer;
       },
       {"FE_Loading1"},
       kFrontEndCareer,
       {1},
       true},
      {"the free-roam career", mode(kFrontEndCareer), {"FE_CasesMain"}, kFrontEndCase, {}},
      {"the final case", mode(kFrontEndFinal), {"FE_SpielZiel"}, kFrontEndFinal, {}},
      {"a single race", mode(kFrontEndSingle), {"FE_RaceResults"}, kFrontEndSingle, {}},
      {"a case mission", mode(kFrontEndCase), {"FE_RaceResults"}, kFrontEndCase, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FE_Interface& fe = Make();
    c.before(fe);
    // These records outlive the front end, so they are emptied after the preparation; what they
    // hold later comes from QuitRace alone.
    FE_OpenedScreens().clear();
    MissionLoads().clear();
    // The mute flags are global too. Without the reset, a mute left by the row before could pass
    // for this row's.
    ResetVolumesToProgramStart();
    Handle("QuitRace", 0);
    EXPECT_EQ(FE_OpenedScreens(), c.screens);
    EXPECT_EQ(fe.raceSetup.FrontEndMode, c.frontEndMode);
    std::vector<int32_t> loaded;
    for (const auto& load : MissionLoads()) loaded.push_back(load.caseId);
    EXPECT_EQ(loaded, c.loadedCases);
    // -1 means that no case is pending. The request is used up on every path, even when its index
    // was out of range.
    EXPECT_EQ(fe.career->PendingCase, -1);
    // Everything but the music is silent, until a new race starts loading.
    EXPECT_EQ(EffectsMuted, c.loads ? 0 : 1);
    EXPECT_EQ(MusicMuted, 0);
    EXPECT_EQ(RaceLoads().size(), c.loads ? 1u : 0u);
    // Emptied for the next row; the first row relies on the list being empty when the test begins.
    RaceLoads().clear();
  }
}

TEST_F(NotificationTest, ACaseStartedByAScriptLoadsWithItsDifficultyAndFlag) {
  FE_Interface& fe = Make();
  fe.career->PendingCase = fe.career->FindCase(2);
  fe.career->PendingDifficulty = 2;
  fe.career->PendingFlag = 1;
  // Progress starts at 1 so that the 0 expected below proves that starting the case resets it.
  fe.career->Cases[size_t(fe.career->FindCase(2))].Progress = 1;
  Handle("QuitRace", 0);
  const CaseRecord& c = *fe.career->Current();
  EXPECT_EQ(c.Id, 2);
  EXPECT_EQ(c.Difficulty, 2);
  EXPECT_EQ(c.Progress, 0);
  ASSERT_EQ(MissionLoads().size(), 1u);
  EXPECT_EQ(MissionLoads()[0].mode, 1);
  EXPECT_EQ(MissionLoads()[0].madCop, 1);  // set while the mission loads
  EXPECT_EQ(fe.career->MadCopFlag, 0);
}

TEST_F(NotificationTest, AChangePointRestartsTheCareerThereAndCountsIt) {
  FE_Interface& fe = Make();
  fe.career->CurrentLocation = 1;
  fe.career->NextLocation = 2;
  // Starting from 4 shows that the change adds one to the stored count: 5 after the first
  // QuitRace, and still 5 after the second.
  fe.profile.SetPlayerStat(kPlayerStatLocationChanges, 4);
  Handle("QuitRace", 0);
  // The career goes on at location 2, from its route (3); the change is
  // taken once: the next race's end goes back to the case menu.
  EXPECT_EQ(fe.career->CurrentLocation, 2);
  EXPECT_EQ(fe.career->StartLocation, 3);
  EXPECT_EQ(fe.career->NextLocation, -1);
  EXPECT_EQ(fe.menuArea, kMenuAreaCases);
  EXPECT_EQ(fe.profile.PlayerStat(kPlayerStatLocationChanges), 5);
  EXPECT_EQ(fe.career->Current()->Id, kCareerCaseId);
  ASSERT_EQ(MissionLoads().size(), 1u);
  // The career loads with mode 0, where the case started by a script loads with mode 1.
  EXPECT_EQ(MissionLoads()[0].mode, 0);
  FE_OpenedScreens().clear();
  Handle("QuitRace", 0);
  EXPECT_EQ(FE_OpenedScreens(), std::vector<std::string>{"FE_CasesMain"});
  EXPECT_EQ(fe.profile.PlayerStat(kPlayerStatLocationChanges), 5);
}

TEST_F(NotificationTest, LoadReadyRaceClosesTheLoadingScreenWhenThereIsOne) {
  FE_Interface& fe = Make();
  Handle("LoadReadyRace", 0);  // none open: nothing happens
  FE_Loading1::Create(fe.root);
  // Finding the screen first gives the null result below its meaning: the notification closed it.
  ASSERT_NE(fe.root->FindById(kLoadingScreenId, fe.root), nullptr);
  Handle("LoadReadyRace", 0);
  EXPECT_EQ(fe.root->FindById(kLoadingScreenId, fe.root), nullptr);
}

TEST_F(NotificationTest, BadDiscReplacesTheLoadingScreenAndLeadsToTheMainMenu) {
  FE_Interface& fe = Make();
  FE_Loading1::Create(fe.root);
  Handle("BadDisc", 0);
  EXPECT_EQ(fe.root->FindById(kLoadingScreenId, fe.root), nullptr);
  ASSERT_EQ(All<FE_BadDisc>(fe.root).size(), 1u);
  FE_OpenedScreens().clear();
  Press(kButtonBack, 1);  // only confirm leaves
  EXPECT_EQ(All<FE_BadDisc>(fe.root).size(), 1u);
  Press(kButtonConfirm, 1);
  EXPECT_TRUE(All<FE_BadDisc>(fe.root).empty());
  EXPECT_EQ(FE_OpenedScreens(), std::vector<std::string>{"FE_MainDialog"});
}

TEST_F(NotificationTest, SignOutClearsTheScreensAndItsAnswerLeavesForTheInitialScreen) {
  FE_Interface& fe = Make();
  fe.menuArea = kMenuAreaMain;
  FE_MainDialog::Create(fe.root);
  // The command and the map screen are set beforehand so that their clearing by the sign-out can
  // be seen.
  EngineLink.EngineCommand = kEngineCommandRestart;
  EngineLink.MapScreen = 1;
  Handle("SignOut", 0);
  EXPECT_EQ(EngineLink.Paused, 1);
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandNone);
  EXPECT_EQ(EngineLink.MapScreen, 0);
  EXPECT_TRUE(All<FE_MainDialog>(fe.root).empty());
  EXPECT_EQ(All<QorGui::Elem_Cache1>(fe.root).size(), 1u);
  ASSERT_EQ(All<FE_SignedOut>(fe.root).size(), 1u);
  FE_Requester1* notice = Requester();
  ASSERT_NE(notice, nullptr);
  // The notice hangs below FE_SignedOut, not directly below the root.
  EXPECT_EQ(notice->parent, All<FE_SignedOut>(fe.root)[0]);
  auto texts = All<QorGui::Elem_Text>(notice);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0]->text, "en710\n\nen715");

  Press(kButtonConfirm, 1);
  // The answer causes exactly one recorded unload, with the value 0, before the initial screen is
  // checked.
  EXPECT_EQ(Unloads(), std::vector<int>{0});
  EXPECT_TRUE(All<FE_SignedOut>(fe.root).empty());
  EXPECT_EQ(All<FE_InitialScreen>(fe.root).size(), 1u);
}

TEST_F(NotificationTest, PauseForAScriptRequesterSilencesAllButTheMusic) {
  FE_Interface& fe = Make();
  EngineLink.EngineCommand = kEngineCommandMapScreen;
  CameraViewMode[0] = 2;
  GameSwitches.MirrorOn = 1;
  GameSwitches.MinimapOn = 0;
  // Called directly, with no notification and no frame, so all the effects below come from the
  // call itself.
  fe.PauseForScriptRequester();
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandNone);
  EXPECT_EQ(EngineLink.Paused, 1);
  // The live camera, mirror and minimap switches are copied into the profile's options; 2, 1 and 0
  // are the values set above.
  EXPECT_EQ(fe.profile.GameOption(kGameOptionCameraMode), 2);
  EXPECT_EQ(fe.profile.GameOption(kGameOptionMirror), 1);
  EXPECT_EQ(fe.profile.GameOption(kGameOptionMinimap), 0);
  EXPECT_EQ(EffectsMuted, 1);
  EXPECT_EQ(ScriptSoundAttenuation, -10000);
  EXPECT_EQ(MusicMuted, 0);
}

}  // namespace
