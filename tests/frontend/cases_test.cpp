// The screens around the career's cases, driven through the GUI controller:
// the case list's marks and the restart-or-continue question, the difficulty
// question, the case done screen with what it released and the final case,
// the mission select menu and the scripts' dialog text box.
#include <algorithm>
#include <thread>

#include "frontend/dialogs/fe_cases.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend_fixture.h"
#include "gui/gui_context.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_setup.h"

namespace {

using namespace fe_fixture;
using QorGui::ButtonID;
using QorGui::Elem_Text;
using QorGui::kButtonBack;
using QorGui::kButtonConfirm;
using QorGui::kButtonDown;
using QorGui::kButtonLeft;
using QorGui::kButtonRight;

// Builds a front end on a small test data set, writes career records directly into the state a
// test needs, opens a screen and operates it. What happened is read from the tree: a screen counts
// as open when a dialog of its type is found under the root. Mission starts are collected in a
// list instead of being run, and tests clear it when an earlier start could be counted. Data set
// changes must be written before Make(), and the frame and button helpers need the front end that
// Make() leaves in the fixture.
constexpr uint32_t kChoosable = 0xFFCEA42Fu;
// Also the colour of dimmed rows in the mission select.
constexpr uint32_t kLocked = 0xFF604020u;

class CasesTest : public FrontEndTest {
 protected:
  // Takes the time reference first and then advances the test clock, so a frame sees 20 ms have
  // passed. With the two swapped, that time would already lie before the reference and timed
  // dialogs would not age.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      fe_->frameReference = platform::TimeGetTime();
      clock_.AdvanceMs(20);
      fe_->Frame();
    }
  }
  void Press(ButtonID button) { PressButton(fe_->controller, button, 1); }
  // Gives -1 when nothing has the focus of controller 0, so a comparison with a button id fails
  // instead of reading through null.
  int32_t FocusedId() const {
    const QorGui::Element* f = fe_->controller->focus[0];
    return f ? f->id : -1;
  }
  // Null and empty texts are left out, so comparisons of whole lists are not disturbed by blank
  // fields.
  std::vector<std::string> Texts(QorGui::Element* under) {
    std::vector<std::string> out;
    for (Elem_Text* t : All<Elem_Text>(under))
      if (t->text && t->text[0]) out.push_back(t->text);
    return out;
  }
  // The id must be in the data set: FindCase returns an index that is negative for an unknown
  // case, and the cast would turn that into a huge one.
  CaseRecord& Case(int32_t id) { return fe_->career->Cases[size_t(fe_->career->FindCase(id))]; }
  template <class T>
  size_t Count() {
    return All<T>(fe_->root).size();
  }
  // The list rows of the case list (or the mission select).
  std::vector<Elem_Text*> Rows(QorGui::Elem_List1* list) {
    // Items of other types are skipped, so an index into the result counts text rows, not list
    // items.
    std::vector<Elem_Text*> rows;
    for (QorGui::Element* e : list->items)
      if (auto* t = dynamic_cast<Elem_Text*>(e)) rows.push_back(t);
    return rows;
  }
  // The front end on a data set whose cases table reaches the final case
  // 49: cases 1, 2 and 49 have one mission each.
  void WithFinalCase() {
    DsFile f = TestDataSet();
    // Columns are addressed by case id, so reaching case 49 takes 50 entries, with entry 0 unused.
    std::vector<int32_t> active(50, 0), released(50, 0);
    std::vector<std::string> names(50);
    for (int id : {1, 2, 49}) active[size_t(id)] = 1;
    released[1] = 1;
    names[49] = "Finale";
    for (auto& t : f.tables) {
      // Assigning rows replaces the whole table, so rows not named here are gone from the changed
      // data set.
      if (t.id == kCasesTable) t.rows = {Ints(1, active), Ints(4, released), fe_fixture::Texts(7, names)};
      // Columns 1 to 3 are the missions, and row 31 gives the case each belongs to: 1, 2 and 49.
      if (t.id == kMissionsTable) t.rows = {Ints(31, {0, 1, 2, 49}), Ints(32, {0, 1, 1, 1})};
    }
    game_.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(f).str());
  }
};

// Progress is looked at before completion: a completed case that is being replayed shows the pin
// again. A case can be chosen when it has progress, was completed or was opened from the mission
// select; being released is not enough.
TEST_F(CasesTest, TheCaseListMarksEachCaseByItsState) {
  struct Row {
    const char* what;
    bool released;
    int32_t progress, done;
    uint8_t opened;
    const char* text;
    bool selectable;
  };
  const Row rows[] = {
      {"locked", false, 0, -1, 0, "Harbour ${Schloss}", false},
      {"released, never started", true, 0, -1, 0, "Harbour ${FChen}", false},
      {"in progress", true, 1, -1, 0, "Harbour ${Pin}", true},
      {"completed", true, 0, 1, 0, "Harbour ${HChen}", true},
      {"completed and replayed", true, 1, 1, 0, "Harbour ${Pin}", true},
      {"opened from the mission select", false, 0, -1, 1, "Harbour ${FChen}", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FE_Interface& fe = Make();
    // Case 2 is released through case 1, by the career's own release rule.
    if (r.released) fe.career->ReleaseByCase(1);
    Case(2).Progress = r.progress;
    Case(2).DoneIndex = r.done;
    Case(2).Flag2 = r.opened;
    FE_CaseSel1* screen = FE_CaseSel1::Create(fe.root);
    ASSERT_NE(screen->list, nullptr);
    // Both active cases are listed, and case 3 (no missions) once released.
    EXPECT_EQ(screen->listed.size(), r.released ? 3u : 2u);
    std::vector<Elem_Text*> list = Rows(screen->list);
    ASSERT_GE(list.size(), 2u);
    // Row 0 is case 1; the records changed above belong to case 2 in row 1.
    EXPECT_STREQ(list[1]->text, r.text);
    EXPECT_EQ(list[1]->colour, r.selectable ? kChoosable : kLocked);
    EXPECT_EQ(FE_CaseSel1::Selectable(Case(2)), r.selectable);
  }
}

// 3 of 8 missions are 37.5 %, rounded up to 38. A completed case without new progress shows 100,
// but a replay shows its own progress, 2 of 8 = 25. A case without missions gives an empty text,
// since there is nothing to divide by.
TEST_F(CasesTest, ProgressIsRoundedAndFrenchPutsABlankBeforeThePercent) {
  struct Row {
    int32_t missions, progress, done, language;
    const char* text;
  };
  const Row rows[] = {{8, 3, -1, kLanguageEnglish, "38%"}, {8, 3, -1, kLanguageFrench, "38 %"},
                      {8, 0, 2, kLanguageEnglish, "100%"}, {8, 2, 2, kLanguageEnglish, "25%"},
                      {0, 0, -1, kLanguageEnglish, ""},    {3, 0, -1, kLanguageGerman, "0%"}};
  for (const Row& r : rows) {
    CaseRecord c;
    c.MissionCount = r.missions;
    c.Progress = r.progress;
    c.DoneIndex = r.done;
    EXPECT_EQ(FE_CaseSel1::ProgressText(c, r.language), r.text) << r.missions << " " << r.progress;
  }
}

// Answers 1, 2 and 3 are the requester's buttons: restart, continue and back to the list. Each
// runs on a fresh front end because the first two change the case or leave the list.
TEST_F(CasesTest, ACaseInProgressAsksToRestartOrContinue) {
  for (int answer : {1, 2, 3}) {
    SCOPED_TRACE(answer);
    FE_Interface& fe = Make();
    fe.career->ReleaseByCase(1);
    // One of the case's two missions, which is the 50% expected below.
    Case(2).Progress = 1;
    Case(2).Car = 3;
    // The list of starts outlives a round of the loop, and the round that continues adds to it.
    MissionLoads().clear();
    FE_CaseSel1* screen = FE_CaseSel1::Create(fe.root);
    Frames(1);
    Press(kButtonConfirm);  // case 1 was never started: nothing happens
    EXPECT_EQ(Count<FE_Requester1>(), 0u);
    EXPECT_EQ(Count<FE_CaseDiffi>(), 0u);
    Press(kButtonDown);
    EXPECT_EQ(screen->focusedCase, fe.career->FindCase(2));
    ASSERT_NE(screen->missionsValue, nullptr);
    EXPECT_STREQ(screen->missionsValue->text, "2");  // its missions
    EXPECT_STREQ(screen->progressValue->text, "50%");
    EXPECT_STREQ(screen->stateValue->text, "en17");
    Press(kButtonConfirm);
    ASSERT_EQ(Count<FE_Requester1>(), 1u);
    EXPECT_EQ(FocusedId(), 2);  // continue
    EXPECT_EQ(fe.career->CurrentCase, fe.career->FindCase(2));
    // The focus already stands on button 2, so continue needs no press and answer 3 needs one
    // down. Restart is reached with one press up instead.
    for (int i = 2; i < answer; ++i) Press(kButtonDown);
    if (answer == 1) Press(QorGui::kButtonUp);
    Press(kButtonConfirm);
    // The difficulty question uses a requester of its own, so the one counted after a restart is
    // the new one, not the old one left open.
    EXPECT_EQ(Count<FE_Requester1>(), answer == 1 ? 1u : 0u);  // restart asks for the difficulty
    EXPECT_EQ(Count<FE_CaseDiffi>(), answer == 1 ? 1u : 0u);
    EXPECT_EQ(Count<FE_Loading1>(), answer == 2 ? 1u : 0u);
    EXPECT_EQ(Count<FE_CaseSel1>(), answer == 3 ? 1u : 0u);
    EXPECT_EQ(MissionLoads().size(), answer == 2 ? 1u : 0u);
    // Restarting clears the progress and the chosen car, -1 meaning none, even before a difficulty
    // is picked. Continuing or going back leaves both alone.
    EXPECT_EQ(Case(2).Progress, answer == 1 ? 0 : 1);
    EXPECT_EQ(Case(2).Car, answer == 1 ? -1 : 3);
  }
}

TEST_F(CasesTest, TheDifficultyQuestionStartsInTheMiddleAndCancelReturnsToTheList) {
  struct Row {
    int downs;  // from the middle
    int32_t difficulty;
    bool loads;
  };
  // The first three buttons give difficulties 0 to 2 and the fourth cancels, which leaves the case
  // at -1. The focus starts on button 2, so no press at all means difficulty 1.
  for (const Row& r : {Row{-1, 0, true}, Row{0, 1, true}, Row{1, 2, true}, Row{2, -1, false}}) {
    SCOPED_TRACE(r.downs);
    FE_Interface& fe = Make();
    fe.career->CurrentCase = fe.career->FindCase(2);
    // Becomes the case's progress when the mission starts, so the case begins at its second
    // mission.
    fe.career->ChosenMission = 1;  // the mission select's choice
    Case(2).Car = 3;
    MissionLoads().clear();
    FE_CaseDiffi::Create(fe.root);
    ASSERT_EQ(Count<FE_Requester1>(), 1u);
    EXPECT_EQ(FocusedId(), 2);
    Press(kButtonBack);  // only the requester's buttons count
    EXPECT_EQ(Count<FE_Requester1>(), 1u);
    for (int i = 0; i < r.downs; ++i) Press(kButtonDown);
    if (r.downs < 0) Press(QorGui::kButtonUp);
    Press(kButtonConfirm);
    EXPECT_EQ(Count<FE_CaseDiffi>(), 0u);
    EXPECT_EQ(Case(2).Difficulty, r.difficulty);
    EXPECT_EQ(MissionLoads().size(), r.loads ? 1u : 0u);
    EXPECT_EQ(Count<FE_Loading1>(), r.loads ? 1u : 0u);
    EXPECT_EQ(Count<FE_CaseSel1>(), r.loads ? 0u : 1u);
    if (r.loads) {
      EXPECT_EQ(Case(2).Progress, 1);
      // The case's car is handed to both the race setup and the career; neither is set by the test
      // itself.
      EXPECT_EQ(fe.raceSetup.PlayerCar, 3);
      EXPECT_EQ(fe.career->StartCarIndex, 3);
    }
  }
}

TEST_F(CasesTest, CaseDoneListsWhatTheCaseReleasedAndSaves) {
  FE_Interface& fe = Make();
  fe.career->CurrentCase = fe.career->FindCase(1);
  // Opening the done screen turns the difficulty being played into the case's done index, hence
  // the 2 expected there.
  Case(1).Difficulty = 2;
  Case(1).Progress = 0;
  FE_CaseDone* done = FE_CaseDone::Create(fe.root);
  EXPECT_EQ(Case(1).DoneIndex, 2);
  std::vector<std::string> texts = Texts(done);
  // Cases 2 and 3 under their heading, then the car under its own.
  auto at = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) - texts.begin(); };
  EXPECT_LT(at("en637"), at("Harbour"));
  EXPECT_LT(at("Harbour"), at("Empty"));
  EXPECT_LT(at("Empty"), at("en635"));
  // A missing text yields the list's size as its position. The chain of comparisons together with
  // this bound therefore shows that the four texts are present as well as in order.
  EXPECT_LT(at("en635"), ptrdiff_t(texts.size()));
  Elem_Text* solved = nullptr;
  for (Elem_Text* t : All<Elem_Text>(done))
    if (t->text && std::string(t->text) == "en753") solved = t;
  ASSERT_NE(solved, nullptr);
  EXPECT_EQ(solved->y, 52.0f);
  EXPECT_EQ(Count<FE_Saving1>(), 1u);
  EXPECT_EQ(done->finalCase, 0);  // case 2 is not done yet

  // A case that releases nothing (new) shows its line lower.
  fe.career->CurrentCase = fe.career->FindCase(2);
  Case(2).Difficulty = 0;
  // Releases in advance what completing case 2 would release, so the second screen has nothing new
  // to list.
  fe.career->ReleaseByCase(2);
  // The first screen has to go before the second is built, or both would be in the tree when
  // dialogs are counted.
  done->Remove();
  done = FE_CaseDone::Create(fe.root);
  for (Elem_Text* t : All<Elem_Text>(done))
    if (t->text && std::string(t->text) == "en753") {
      EXPECT_EQ(t->y, 228.0f);
    }
  // Every active case is done now: the final case is offered, but this
  // career has none, so confirm returns to the case menu.
  EXPECT_EQ(fe.career->GetCompletionPercent(), 100);
  EXPECT_EQ(done->finalCase, 1);
  // Remembers in the profile that the final case has been offered; the next test relies on it to
  // get the offer once.
  EXPECT_EQ(fe.profile.RaceOption(14), 1);
  done->OnButtonDownEvent(kButtonConfirm, 0);
  EXPECT_EQ(Count<FE_CasesMain>(), 1u);
  EXPECT_TRUE(MissionLoads().empty());
}

// The final case needs 100 % completion. Case 1 and case 49 are marked done by hand, and opening
// the done screen completes case 2.
TEST_F(CasesTest, TheFinalCaseIsOfferedOnce) {
  WithFinalCase();
  FE_Interface& fe = Make();
  ASSERT_GE(fe.career->FindCase(49), 0);
  Case(1).DoneIndex = 1;
  fe.career->CurrentCase = fe.career->FindCase(2);
  Case(2).Difficulty = 0;
  Case(49).DoneIndex = 0;  // counted as done too: 100 %
  FE_CaseDone* done = FE_CaseDone::Create(fe.root);
  ASSERT_EQ(done->finalCase, 1);
  done->OnButtonDownEvent(kButtonConfirm, 0);
  ASSERT_EQ(MissionLoads().size(), 1u);
  EXPECT_EQ(MissionLoads()[0].caseId, 49);
  EXPECT_EQ(fe.raceSetup.FrontEndMode, kFrontEndFinal);
  EXPECT_EQ(Case(49).Car, 2);
  // Starting the final case takes back its done mark, which also lowers the completion below 100
  // %.
  EXPECT_EQ(Case(49).DoneIndex, -1);
  EXPECT_EQ(Count<FE_Loading1>(), 1u);

  // A second time at 100 %: the flag stays set, the case menu follows.
  MissionLoads().clear();
  // Puts the done mark back. Otherwise the missing offer could be explained by the completion and
  // would say nothing about the flag.
  Case(49).DoneIndex = 0;
  done = FE_CaseDone::Create(fe.root);
  EXPECT_EQ(done->finalCase, 0);
  done->OnButtonDownEvent(kButtonConfirm, 0);
  EXPECT_TRUE(MissionLoads().empty());
  EXPECT_EQ(Count<FE_CasesMain>(), 1u);
}

TEST_F(CasesTest, TheMissionSelectStepsOverCasesWithoutMissionsAndWraps) {
  FE_Interface& fe = Make();
  FE_MissCheat* menu = FE_MissCheat::Create(fe.root);
  // The menu keeps an index into the career's cases, not a case id, so the ids are translated
  // before comparing.
  const int32_t first = fe.career->FindCase(1), second = fe.career->FindCase(2);
  EXPECT_EQ(menu->shownCase, first);
  EXPECT_EQ(Rows(menu->list).size(), 1u);
  EXPECT_STREQ(Rows(menu->list)[0]->text, "Patrol (01)");
  Press(kButtonRight);
  EXPECT_EQ(menu->shownCase, second);
  // Case 2's missions in their order: column 3 first, then column 2, and
  // dimmed while the case is not released.
  std::vector<Elem_Text*> rows = Rows(menu->list);
  ASSERT_EQ(rows.size(), 2u);
  // The number in brackets is the mission's column in the table with two digits, not its position
  // in the case.
  EXPECT_STREQ(rows[0]->text, "Night Run (03)");
  EXPECT_EQ(rows[0]->colour, kLocked);
  Press(kButtonRight);  // case 3 has no missions: round to case 1
  EXPECT_EQ(menu->shownCase, first);
  Press(kButtonLeft);
  EXPECT_EQ(menu->shownCase, second);

  Press(kButtonDown);
  // Counts from 0 within the shown case, so 1 is the second row. The same number is passed on as
  // the chosen mission.
  EXPECT_EQ(menu->focusedMission, 1);
  Press(kButtonConfirm);
  EXPECT_EQ(fe.career->CurrentCase, second);
  EXPECT_EQ(fe.career->ChosenMission, 1);
  // This mark is what makes the case selectable in the case list although it was never released or
  // started.
  EXPECT_EQ(Case(2).Flag2, 1);
  EXPECT_EQ(Count<FE_MissCheat>(), 0u);
  EXPECT_EQ(Count<FE_CaseDiffi>(), 1u);
  // The case opened here is selectable in the case list.
  EXPECT_TRUE(FE_CaseSel1::Selectable(Case(2)));
}

TEST_F(CasesTest, ButtonSevenFinishesTheShownCase) {
  FE_Interface& fe = Make();
  FE_MissCheat* menu = FE_MissCheat::Create(fe.root);
  // Moves away from case 1 first, so the result shows that the case on display is finished and not
  // simply the first one.
  Press(kButtonRight);
  menu->OnButtonDownEvent(QorGui::kButtonExtra1, 0);
  EXPECT_EQ(Case(2).DoneIndex, 0);
  EXPECT_EQ(Count<FE_CaseDone>(), 1u);
  EXPECT_EQ(Count<FE_MissCheat>(), 0u);
}

TEST_F(CasesTest, TheMissionSelectStopsWhenNoCaseHasMissions) {
  // The one mission left belongs to case 7, so the cases the menu can step through have none.
  DsFile f = TestDataSet();
  for (auto& t : f.tables)
    if (t.id == kMissionsTable) t.rows = {Ints(31, {0, 7})};
  game_.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(f).str());
  FE_Interface& fe = Make();
  FE_MissCheat* menu = FE_MissCheat::Create(fe.root);
  const int32_t shown = menu->shownCase;
  // A search in either direction has to give up after going round once; with nothing to stop at,
  // it would otherwise never end.
  EXPECT_FALSE(menu->StepCase(1));
  EXPECT_FALSE(menu->StepCase(-1));
  Press(kButtonRight);
  EXPECT_EQ(menu->shownCase, shown);
  EXPECT_EQ(Count<FE_MissCheat>(), 1u);
}

TEST_F(CasesTest, DialogTextBoxesPlaceThemselvesAndGoAfterTheirTime) {
  FE_Interface& fe = Make();
  // The parameters are the text, the place and the time in seconds. Place 0 is the upper left, 1
  // the lower right.
  DialogTextParams now{"Gone at once", 0, 0.0f};
  DialogTextParams left{"Top left", 0, 0.05f};
  DialogTextParams right{"Bottom right", 1, 1.0f};
  FE_DialogText* a = CreateDialogText(fe.root, now);
  FE_DialogText* b = CreateDialogText(fe.root, left);
  FE_DialogText* c = CreateDialogText(fe.root, right);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->id, FE_DialogText::kId);
  auto frame = [](FE_DialogText* box) { return All<QorGui::Elem_Image>(box).at(0); };
  // The box's first image is its frame, and its x tells the two places apart: 140 on the left, 640
  // on the right.
  EXPECT_EQ(frame(b)->x, 140.0f);
  EXPECT_EQ(frame(c)->x, 640.0f);
  EXPECT_EQ(All<Elem_Text>(c).at(0)->layoutFlags, 818u);
  EXPECT_EQ(All<Elem_Text>(b).at(0)->layoutFlags, 784u);
  EXPECT_STREQ(All<Elem_Text>(c).at(0)->text, "Bottom right");
  EXPECT_EQ(Count<FE_DialogText>(), 3u);
  // A box with no time is still created and counted; it disappears when a frame is run.
  Frames(1);  // 20 ms: the box of no time goes
  EXPECT_EQ(Count<FE_DialogText>(), 2u);
  // 60 ms in total, past the 0.05 s of the second box but far from the 1 s of the third.
  Frames(2);
  EXPECT_EQ(Count<FE_DialogText>(), 1u);
  // 53 frames make 1.06 s, just enough to outlast the last box.
  Frames(50);
  EXPECT_EQ(Count<FE_DialogText>(), 0u);
}

// A mission script runs on the race loader's thread while the race loads:
// its text box waits for the front end's next frame, on the GUI's thread.
TEST_F(CasesTest, ATextBoxAskedForOffTheGuiThreadOpensAtTheNextFrame) {
  Make();
  Frames(1);
  FE_ShowScriptDialogText("on the GUI's thread", 0, 5.0f);
  EXPECT_EQ(Count<FE_DialogText>(), 1u);
  std::thread loader([] { FE_ShowScriptDialogText("from the loader", 1, 5.0f); });
  // Joining first makes sure the request has been made. The count still being 1 then shows that it
  // is waiting, not that the thread was late.
  loader.join();
  EXPECT_EQ(Count<FE_DialogText>(), 1u);
  Frames(1);
  ASSERT_EQ(Count<FE_DialogText>(), 2u);
  // The later box comes second under the root, so index 1 is the one the loader asked for.
  EXPECT_STREQ(All<Elem_Text>(All<FE_DialogText>(fe_->root)[1]).at(0)->text, "from the loader");
}

// A script's requester pauses the race and its answer resumes it.
TEST_F(CasesTest, AScriptRequesterPausesTheRaceUntilItsAnswer) {
  Make();
  Frames(1);
  const char* texts[] = {"Stop here?", "Yes", "No"};
  // Three strings for two buttons: the first is the question. The focus begins on the second
  // answer, so confirming at once picks "No".
  FE_OpenScriptRequester(texts, 2, 2, nullptr);
  ASSERT_EQ(Count<FE_Requester1>(), 1u);
  EXPECT_EQ(EngineLink.Paused, 1);
  EXPECT_EQ(FocusedId(), 2);
  EXPECT_EQ(Texts(fe_->root), (std::vector<std::string>{"Stop here?", "Yes", "No"}));
  Press(kButtonConfirm);
  EXPECT_EQ(Count<FE_Requester1>(), 0u);
  // The resume is a command left for the engine, so the test checks that command and not the
  // paused flag.
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandResume);
}

}  // namespace
