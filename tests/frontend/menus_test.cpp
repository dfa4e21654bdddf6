// The menus driven as a player drives them: button presses through the GUI
// controller and typed text, frame after frame of the front end's loop.
#include "frontend/dialogs/fe_credits.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend_fixture.h"
#include "render/engine_fonts.h"
#include "render/font_fixture.h"
#include "render/vec_font.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "support/temp_dir.h"
#include "writers/vtf_writer.h"

namespace {

using namespace fe_fixture;
using QorGui::ButtonID;
using QorGui::Elem_Text;
using QorGui::kButtonBack;
using QorGui::kButtonConfirm;
using QorGui::kButtonDown;
using QorGui::kButtonRight;
using QorGui::kButtonUp;

class MenuTest : public FrontEndTest {
 protected:
  // Frames of 20 ms on the game's clock.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      fe_->frameReference = platform::TimeGetTime();
      clock_.AdvanceMs(20);
      fe_->Frame();
    }
  }
  // A press and release on controller port `port` (1..4).
  void Press(ButtonID button, int port = 1) { PressButton(fe_->controller, button, port); }
  int32_t FocusedId() const {
    const QorGui::Element* f = fe_->controller->focus[0];
    return f ? f->id : -1;
  }
  // Moves the shared focus down to the item with `id` and confirms it.
  void Choose(int32_t id, ButtonID step = kButtonDown) {
    Frames(1);
    for (int i = 0; i < 10 && FocusedId() != id; ++i) Press(step);
    ASSERT_EQ(FocusedId(), id);
    Press(kButtonConfirm);
  }
  // The name entry's text (the test tree has no font to type with), then
  // Enter.
  void Type(const char* text) {
    Frames(4);  // the input ignores the first frames' keys
    auto entries = All<FE_EnterPlayerName>(fe_->root);
    ASSERT_EQ(entries.size(), 1u);
    entries[0]->field->SetText(text);
    fe_->controller->PushTypedChar('\r');
    Frames(1);
  }
  std::vector<std::string> Texts(QorGui::Element* under) {
    std::vector<std::string> out;
    for (Elem_Text* t : All<Elem_Text>(under))
      if (t->text && t->text[0]) out.push_back(t->text);
    return out;
  }
  void Save(const char* name) {
    Profile_New(*fe_, name);
    ASSERT_TRUE(Profile_Save(*fe_));
  }
};

TEST_F(MenuTest, FromANewProfileIntoARaceAndBackThroughThePauseMenu) {
  Make();
  FE_StartMenu::Create(fe_->root);
  // No profile yet: "new profile" has the focus, "load" is grey and skipped.
  EXPECT_EQ(FocusedId(), 2);
  Elem_Text* load = static_cast<Elem_Text*>(fe_->root->FindById(1, fe_->root));
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->colour, 0xFF606060u);
  Press(kButtonUp);
  EXPECT_EQ(FocusedId(), 2);

  Press(kButtonConfirm);
  Type("Demo");
  Frames(100);  // the saving notice shows its second and goes
  EXPECT_EQ(fe_->player.ProfileName, "Demo");
  EXPECT_EQ(Profile_CountFiles(), 1);
  Choose(1);  // career and cases: a new career asks first
  Choose(2);  // the career
  ASSERT_EQ(RaceLoads(), std::vector<uint8_t>{0});
  EXPECT_EQ(fe_->career->NewCareer, 0);
  EXPECT_EQ(fe_->menuArea, kMenuAreaCases);
  fe_->PostNotification("LoadReadyRace", 0);
  Frames(1);
  fe_->PostNotification("EngineMenu", 1);
  Frames(1);
  Choose(4);  // in the career: back to the case menu without asking
  Frames(1);
  Choose(3);              // single race
  Press(kButtonConfirm);  // on to the tracks
  Press(kButtonConfirm);  // the first track
  Press(kButtonConfirm);  // the first released car
  Frames(1);
  EXPECT_EQ(fe_->raceSetup.FrontEndMode, kFrontEndSingle);
  fe_->PostNotification("LoadReadyRace", 0);
  fe_->PostNotification("EngineMenu", 1);
  Frames(1);
  Choose(4);  // quit: asks
  Choose(1, QorGui::kButtonLeft);
  Frames(1);
  Choose(5);  // back
  Choose(7);  // to the start menu
  Frames(100);
  EXPECT_EQ(
      FE_OpenedScreens(),
      (std::vector<std::string>{
          "FE_StartMenu", "FE_EnterPlayerName", "FE_MainDialog", "FE_Saving1", "FE_Requester1", "FE_Loading1",
          "FE_EngineMenu1", "FE_CasesMain", "FE_RaceOptions", "FE_TrackSel1", "FE_CarSel1", "FE_Loading1",
          "FE_EngineMenu1", "FE_Requester1", "FE_CasesMain", "FE_MainDialog", "FE_StartMenu", "FE_Saving1"}));
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
  EXPECT_EQ(fe_->root->FindById(FE_Saving1::kId, fe_->root), nullptr);
  // The profile exists now: "load" has the focus and goes straight in.
  Choose(1, kButtonUp);
  EXPECT_EQ(All<FE_MainDialog>(fe_->root).size(), 1u);
}

TEST_F(MenuTest, ANameThatLooksLikeAFormatShowsAsItIs) {
  Make();
  Save("%n%s");
  FE_StartMenu::Create(fe_->root);
  Choose(2);
  Type("%n%s");
  auto requesters = All<FE_Requester1>(fe_->root);
  ASSERT_EQ(requesters.size(), 1u);
  EXPECT_EQ(Texts(requesters[0])[0], "en831 %n%s?");
  // Declining keeps the start menu; the name entry is gone.
  Choose(2, kButtonRight);
  EXPECT_TRUE(All<FE_Requester1>(fe_->root).empty());
  EXPECT_TRUE(All<FE_EnterPlayerName>(fe_->root).empty());
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);

  EXPECT_EQ(FE_TextWithName("%s has 100%% and %s", "%d"), "%d has 100% and %s");
  EXPECT_EQ(FE_TextWithName(nullptr, "x"), "");
}

TEST_F(MenuTest, TheLoadingScreenClosesWhenTheLoaderReportsAndNotBefore) {
  Make();
  FE_Loading1* loading = FE_Loading1::Create(fe_->root);
  ASSERT_EQ(RaceLoads(), std::vector<uint8_t>{0});
  ASSERT_NE(loading->tip, nullptr);           // a full load shows a tip
  EXPECT_STREQ(loading->tip->text, "tip 3");  // the case tip after the profile's last
  Frames(200);
  EXPECT_NE(fe_->root->FindById(kLoadingScreenId, fe_->root), nullptr);
  fe_->PostNotification("LoadReadyRace", 0);
  Frames(1);
  EXPECT_EQ(fe_->root->FindById(kLoadingScreenId, fe_->root), nullptr);

  EXPECT_EQ(FE_Loading1::PulseColour(0.0f), 0xFFFFFFFFu);
  EXPECT_EQ(FE_Loading1::PulseColour(0.5f), 0xFFC08040u);
}

TEST_F(MenuTest, PauseMenuPaths) {
  struct Case {
    const char* what;
    int32_t frontEndMode, menuArea;
    std::vector<ButtonID> presses;  // after the pause menu opened
    int32_t engineCommand;
    const char* screenAfter;  // null: none opened
  };
  const Case cases[] = {
      {"back resumes", kFrontEndSingle, kMenuAreaCases, {kButtonBack}, kEngineCommandResume, nullptr},
      {"resume", kFrontEndSingle, kMenuAreaCases, {kButtonConfirm}, kEngineCommandResume, nullptr},
      {"map screen",
       kFrontEndSingle,
       kMenuAreaCases,
       {kButtonDown, kButtonConfirm},
       kEngineCommandMapScreen,
       nullptr},
      {"restart, confirmed",
       kFrontEndSingle,
       kMenuAreaCases,
       {kButtonDown, kButtonDown, kButtonDown, kButtonDown, kButtonConfirm, QorGui::kButtonLeft,
        kButtonConfirm},
       kEngineCommandRestart,
       nullptr},
      {"restart, declined",
       kFrontEndSingle,
       kMenuAreaCases,
       {kButtonDown, kButtonDown, kButtonDown, kButtonDown, kButtonConfirm, kButtonConfirm},
       kEngineCommandNone,
       nullptr},
      {"quit to the case menu",
       kFrontEndSingle,
       kMenuAreaCases,
       {kButtonDown, kButtonDown, kButtonDown, kButtonConfirm, QorGui::kButtonLeft, kButtonConfirm},
       kEngineCommandNone,
       "FE_CasesMain"},
      {"quit to the main menu",
       kFrontEndCase,
       kMenuAreaMain,
       {kButtonDown, kButtonDown, kButtonDown, kButtonConfirm, QorGui::kButtonLeft, kButtonConfirm},
       kEngineCommandNone,
       "FE_MainDialog"},
      {"the career's quit asks nothing",
       kFrontEndCareer,
       kMenuAreaCases,
       {kButtonDown, kButtonDown, kButtonDown, kButtonConfirm},
       kEngineCommandNone,
       "FE_CasesMain"},
      {"the career has no restart",
       kFrontEndCareer,
       kMenuAreaCases,
       {kButtonDown, kButtonDown, kButtonDown, kButtonDown, kButtonConfirm},
       kEngineCommandNone,
       "FE_CasesMain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make();
    fe_->raceSetup.FrontEndMode = c.frontEndMode;
    fe_->menuArea = c.menuArea;
    EngineLink.EngineCommand = kEngineCommandNone;
    fe_->PostNotification("EngineMenu", 1);
    Frames(1);
    FE_OpenedScreens().clear();
    for (ButtonID b : c.presses) Press(b);
    EXPECT_EQ(EngineLink.EngineCommand, c.engineCommand);
    const bool paused = !All<FE_EngineMenu1>(fe_->root).empty();
    std::vector<std::string> opened;
    for (const std::string& s : FE_OpenedScreens())
      if (s != "FE_Requester1") opened.push_back(s);
    if (c.screenAfter != nullptr) {
      EXPECT_EQ(opened, std::vector<std::string>{c.screenAfter});
      EXPECT_FALSE(paused);
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(paused, c.engineCommand == kEngineCommandNone);
    }
  }
}

// The case menu acts on confirm only: the back button (Escape), on any of
// its items, leaves the menu as it is and opens nothing; its "back" item,
// confirmed, leads to the main menu.
TEST_F(MenuTest, TheCaseMenuIsLeftOnlyByItsBackItem) {
  Make();
  FE_CasesMain::Create(fe_->root);
  Frames(1);
  FE_OpenedScreens().clear();
  FE_CasesMain* menu = All<FE_CasesMain>(fe_->root).at(0);
  std::vector<int32_t> visited;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) Press(kButtonDown);
    if (!visited.empty() && visited.back() == FocusedId()) break;  // the last item
    visited.push_back(FocusedId());
    SCOPED_TRACE(FocusedId());
    Press(kButtonBack);
    Frames(1);
    EXPECT_TRUE(FE_OpenedScreens().empty());
    ASSERT_EQ(All<FE_CasesMain>(fe_->root), std::vector<FE_CasesMain*>{menu});
    EXPECT_EQ(FocusedId(), visited.back());
  }
  EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 3, 6, 4, 5}));
  Press(kButtonConfirm);  // "back", the last item
  EXPECT_EQ(FE_OpenedScreens(), std::vector<std::string>{"FE_MainDialog"});
}

TEST_F(MenuTest, ResultsShowTheTimesTheRacePosted) {
  Make();
  RaceSetup& s = fe_->raceSetup;
  s.FrontEndMode = kFrontEndSingle;
  s.CarCount = 3;
  s.PlayerSlot = 0;
  s.Cars[0].Name = "Me";
  s.Cars[1].Name = "Ann";
  s.Cars[2].Name = "Bob";
  RaceInfo = RaceInfoRecord{};
  RaceInfo.CarCount = 3;
  const int32_t savedCount = CarCount;
  CarCount = 3;
  const uint16_t positions[3] = {1, 3, 2};
  const float times[3] = {83.5f, 0.0f, 84.75f};
  const int32_t laps[3] = {3, 1, 3};
  const float bests[3] = {27.25f, 0.0f, 26.5f};
  for (int i = 0; i < 3; ++i) {
    RaceInfo.Entries[i].RacePosition = positions[i];
    CarArray[i].Race.RaceTime = times[i];
    CarArray[i].Race.Lap = laps[i];
    CarArray[i].Rules.BestLapTime = bests[i];
    CarArray[i].Wrecked = 0;
  }
  fe_->menuArea = kMenuAreaCases;
  const int32_t won = fe_->profile.RaceOption(kRaceOptionRacesWon);
  FE_RaceResults* results = FE_RaceResults::Create(fe_->root);
  const std::vector<std::string> texts = Texts(results);
  auto has = [&](const char* t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has(">1.")) << "the player's place";
  EXPECT_TRUE(has("2.") && has("3."));
  EXPECT_TRUE(has("1:23.50"));   // the winner's time
  EXPECT_TRUE(has("0:01.25+"));  // the gap on the same lap
  EXPECT_TRUE(has("2 en81+"));   // two laps behind
  EXPECT_TRUE(has("0:27.25") && has("0:26.50") && has("-:--.--"));
  EXPECT_EQ(s.BestLapCar, 2);
  for (Elem_Text* t : All<Elem_Text>(results)) {
    if (t->text && std::string(t->text) == "0:26.50") {
      EXPECT_EQ(t->colour, 0xFF40FF40u);
    }
  }
  EXPECT_EQ(fe_->profile.RaceOption(kRaceOptionRacesWon), won + 1);
  // A single race from the case menu returns there and saves.
  FE_OpenedScreens().clear();
  Press(kButtonConfirm);
  EXPECT_EQ(FE_OpenedScreens(), (std::vector<std::string>{"FE_CasesMain", "FE_Saving1"}));
  CarCount = savedCount;
}

// A won mission that is not its case's last: going on plays the case's next
// mission (saved first), going back to the case menu keeps the case there.
TEST_F(MenuTest, AWonMissionLeadsOnToTheCasesNextMission) {
  struct Case {
    int32_t button;
    std::vector<std::string> screens;
  };
  const Case cases[] = {{1, {"FE_WaitSave", "FE_Saving1"}}, {2, {"FE_CasesMain", "FE_Saving1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Make();
    MissionsCasesData& career = *fe_->career;
    career.CurrentCase = career.FindCase(2);  // two missions
    CaseRecord* current = career.Current();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->MissionCount, 2);
    current->Progress = 0;
    fe_->menuArea = kMenuAreaCases;
    fe_->raceSetup.FrontEndMode = kFrontEndCase;
    fe_->raceSetup.Mission = 1;
    RaceInfo = RaceInfoRecord{};
    RaceInfo.Mission = 1;  // no goal enabled, the player's car not out: passed
    RaceInfo.CarCount = 1;
    const int32_t savedCount = CarCount;
    CarCount = 1;
    CarArray[0].Flags = 0;
    FE_RaceResults* results = FE_RaceResults::Create(fe_->root);
    CarCount = savedCount;
    ASSERT_TRUE(fe_->raceSetup.MissionPassed);
    EXPECT_TRUE(results->nextMission);
    EXPECT_FALSE(results->failed);
    MissionLoads().clear();
    FE_OpenedScreens().clear();
    Frames(1);
    if (c.button == 2) Press(kButtonDown);
    ASSERT_EQ(FocusedId(), c.button);
    Press(kButtonConfirm);
    EXPECT_EQ(current->Progress, 1) << "the case moved on to its second mission";
    EXPECT_EQ(FE_OpenedScreens(), c.screens);
    if (c.button == 1) {
      ASSERT_EQ(MissionLoads().size(), 1u);
      EXPECT_EQ(MissionLoads()[0].caseId, 2);
      EXPECT_EQ(MissionLoads()[0].mode, 0);
    } else {
      EXPECT_TRUE(MissionLoads().empty());
    }
  }
}

TEST_F(MenuTest, TheLanguageSwitchRewritesEveryVisibleText) {
  Make();
  FE_StartMenu::Create(fe_->root);
  for (const std::string& t : Texts(fe_->root)) {
    if (t.find("Ember") == std::string::npos) {
      EXPECT_EQ(t.substr(0, 2), "en") << t;
    }
  }
  Choose(4);  // language
  Choose(3);  // French
  EXPECT_EQ(fe_->language, kLanguageFrench);
  EXPECT_EQ(g_GlobalOptions[0], kLanguageFrench);
  ASSERT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
  int seen = 0;
  for (const std::string& t : Texts(fe_->root)) {
    if (t.find("Ember") != std::string::npos) continue;
    EXPECT_EQ(t.substr(0, 2), "fr") << t;
    ++seen;
  }
  EXPECT_GE(seen, 7);
  // Back keeps the language and writes it too.
  Choose(4);
  Press(kButtonBack);
  EXPECT_EQ(fe_->language, kLanguageFrench);
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
}

TEST_F(MenuTest, TheInitialScreenTakesStartFromAnyPort) {
  Make();
  fe_->player.DefaultPad = 3;
  fe_->controller->exclusiveSlot = 2;
  FE_InitialScreen* screen = FE_InitialScreen::Create(fe_->root);
  EXPECT_EQ(fe_->player.DefaultPad, 0);
  EXPECT_EQ(fe_->controller->exclusiveSlot, 0);
  for (ButtonID b : {kButtonBack, kButtonDown, kButtonRight}) Press(b, 3);
  EXPECT_TRUE(All<FE_StartMenu>(fe_->root).empty());
  // Idle: the attract video after 90 s, then every 60 s.
  screen->OnUpdate(89.0f);
  EXPECT_EQ(screen->idleLimit, 90.0f);
  screen->OnUpdate(1.0f);
  EXPECT_EQ(screen->idleLimit, 60.0f);
  EXPECT_EQ(screen->idleTime, 0.0f);
  // A pad's confirm button starts: that port becomes the default pad.
  Press(kButtonConfirm, 3);
  EXPECT_EQ(fe_->player.DefaultPad, 2);
  EXPECT_EQ(fe_->controller->exclusiveSlot, 3);
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
  EXPECT_TRUE(All<FE_InitialScreen>(fe_->root).empty());
}

TEST_F(MenuTest, ProfilesAreRenamedAndDeleted) {
  Make();
  Save("Ann");
  Save("Bob");  // the current profile
  FE_ProfileSel* sel = FE_ProfileSel::Create(fe_->root, FE_ProfileSel::kManage);
  ASSERT_EQ(sel->names.size(), 2u);
  Frames(100);  // the current profile is saved first
  const std::vector<std::string> rows = Texts(sel->list);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Bob ${FChen}"), 1);
  // Rename "Ann" to "Cy": a second file, the old one stays.
  const int32_t annRow = sel->names[0] == "Ann" ? 1 : 2;
  Choose(annRow);
  Choose(2);
  Type("Cy");
  EXPECT_EQ(fe_->player.ProfileName, "Cy");
  Frames(100);
  EXPECT_EQ(Profile_CountFiles(), 3);
  // Deleting the current profile leads to the start menu.
  FE_ProfileSel::Create(fe_->root, FE_ProfileSel::kManage);
  Frames(100);
  std::vector<std::string> names;
  Profile_ListNames(&names);
  const int32_t cyRow = int32_t(std::find(names.begin(), names.end(), "Cy") - names.begin()) + 1;
  for (auto* m : All<FE_MainDialog>(fe_->root)) m->Remove();
  Choose(cyRow);
  Choose(3);
  Choose(1, QorGui::kButtonLeft);
  EXPECT_EQ(Profile_CountFiles(), 2);
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
}

// Credits layout with fixed metrics: every character 10 units wide per 20
// of size, ascent 0.8 and descent 0.2 of the size.
CreditsMetrics FixedMetrics() {
  return CreditsMetrics{
      [](const char* text, uint32_t, float size) { return float(std::strlen(text)) * size * 0.5f; },
      [](uint32_t) { return 0.8f; }, [](uint32_t) { return 0.2f; }};
}

TEST(CreditsTest, MarkupAndLines) {
  float height = 0;
  const auto runs = LayoutCredits("[size=40]Big[size=20]small\n[size]d[color=FF0000][b]r[color=]w\r\n", 1000,
                                  FixedMetrics(), &height);
  ASSERT_EQ(runs.size(), 5u);
  // One line of two sizes: its height from the larger, centred as a whole.
  EXPECT_EQ(runs[0].baseline, 32.0f);
  EXPECT_EQ(runs[1].baseline, 32.0f);
  EXPECT_EQ(runs[0].x, (1000 - (60 + 50)) * 0.5f);
  EXPECT_EQ(runs[1].x, runs[0].x + 60);
  // A size tag without digits is 20; a colour tag without a value is white.
  EXPECT_EQ(runs[2].size, 20.0f);
  EXPECT_EQ(runs[3].colour, 0xFFFF0000u);
  EXPECT_EQ(runs[3].style, kCreditsBold);
  EXPECT_EQ(runs[4].colour, 0xFFFFFFFFu);
  EXPECT_EQ(runs[4].text, "w");
  EXPECT_EQ(height, 40.0f + 20.0f);
}

// With the engine's own fonts a line stands on its font's top offset (the
// ascent, 0.8 of the size in the test font, whose whole height is 1.0) and
// the next one below its descent.
TEST(CreditsTest, LinesStandOnTheEngineFontsAscent) {
  testsupport::TempDir dir;
  dir.Write("VecFont.vtf", testsupport::BuildVtf(font_fixture::TestFont()));
  VecFont& font = EngineFonts[kVecFont];
  ASSERT_TRUE(font.Load((dir / "VecFont.vtf").string().c_str()));
  float height = 0;
  const auto runs = LayoutCredits("[size=40]E\n[size=20]E\n", 1000, EngineCreditsMetrics(), &height);
  font.Free();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FLOAT_EQ(runs[0].baseline, 0.8f * 40);
  EXPECT_FLOAT_EQ(runs[1].baseline, 40 + 0.8f * 20);
  EXPECT_FLOAT_EQ(height, 40 + 20);
}

TEST(CreditsTest, TheScrollTakesTheMeanOfTwoFramesAtMostAFifth) {
  CreditsScroll scroll(720, 100);
  EXPECT_EQ(scroll.offset, -720.0f);
  ASSERT_TRUE(scroll.Advance(1000, 1000));
  EXPECT_FLOAT_EQ(scroll.offset, -720.0f + 11.0f);
  ASSERT_TRUE(scroll.Advance(20, 40));
  EXPECT_FLOAT_EQ(scroll.offset, -720.0f + 11.0f + 0.03f * 55.0f);
  int frames = 0;
  while (scroll.Advance(200, 200)) ++frames;
  EXPECT_NEAR(scroll.elapsed, 820.0f / 55.0f, 0.25f);
}

TEST_F(MenuTest, MissingCreditsReturnAtOnce) {
  Make();
  EXPECT_FALSE(FE_ShowCredits());
}

}  // namespace
