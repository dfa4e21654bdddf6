// The career: release rules, completion, the case queries and the script
// methods of MissionData, the requester's answer included when the mission
// state closed before it.
#include <memory>
#include <string>
#include <vector>

#include "frame/data/data_set.h"
#include "script/career_class.h"
#include "script/lua_binding.h"
#include "script_fixture.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"
#include "writers/dataset_writer.h"

namespace {

using script_fixture::ScriptTest;
using testsupport::DsIntRow;
using testsupport::DsTableOf;

// Five cases, one mission each (mission 6 names a case that does not
// exist). Released by: case 1 at the start (0), case 2 never (999, released
// in the data), case 3 by case 1, case 4 by case 3, case 5 never (999, not
// released). Cars: 1 at the start, 2 by case 3, 3 by the collectables (777).
// Track 1 by case 3. Location 1 at the start, 2 never (999, released).
testsupport::DsFile CareerData() {
  // Each row holds one property, with the entity's id as the column; column 0 is filler. In the
  // cases table row 14 is the releasing case and row 4 the released flag, so case 2 reads 999 and
  // 1 while case 5 reads 999 and 0. Row 31 of the missions gives the case each belongs to, with 9
  // for mission 6.
  testsupport::DsFile f;
  f.tables.push_back(DsTableOf(
      kCasesTable,
      {DsIntRow(1, {0, 1, 1, 1, 1, 1}), DsIntRow(3, {0, 1, 2, 3, 4, 5}), DsIntRow(4, {0, 0, 1, 0, 0, 0}),
       DsIntRow(14, {0, 0, 999, 1, 3, 999}), DsIntRow(15, {0, 1, 1, 1, 1, 1})}));
  f.tables.push_back(
      DsTableOf(kMissionsTable, {DsIntRow(31, {0, 1, 2, 3, 4, 5, 9}), DsIntRow(32, {0, 1, 1, 1, 1, 1, 1})}));
  f.tables.push_back(DsTableOf(
      kCarsTable, {DsIntRow(1, {0, 1, 1, 1}), DsIntRow(5, {0, 0, 0, 0}), DsIntRow(6, {0, 0, 3, 777})}));
  f.tables.push_back(DsTableOf(kTracksTable, {DsIntRow(6, {0, 0}), DsIntRow(14, {0, 3})}));
  f.tables.push_back(DsTableOf(kLocationsTable, {DsIntRow(2, {0, 1, 1}), DsIntRow(3, {0, 1, 2}),
                                                 DsIntRow(6, {0, 0, 1}), DsIntRow(14, {0, 0, 999})}));
  return f;
}

// Runs the career on a small data set loaded from a file. The hooks for requesters and dialog
// texts are replaced by ones that only record their calls, so tests can read what a script asked
// for and give the answer themselves.
class CareerTest : public ScriptTest {
 protected:
  // The order matters: the data set is loaded before the career is built on it, and the career
  // exists before its handle is published as MissionData.
  void SetUp() override {
    ScriptTest::SetUp();
    game_.Write("Career.ds", testsupport::WriteDataSet(CareerData()).str());
    ASSERT_TRUE(data_.LoadFile((game_.path() / "Career.ds").c_str()));
    career_ = std::make_unique<MissionsCasesData>(&data_);
    CurrentCareer = career_.get();
    CurrentProfile = &profile_;
    profile_.Reset();
    CurrentRaceSetup = &setup_;
    // StartCase takes a case only in this mode, so it is the default here; the StartCase test
    // switches it.
    setup_.FrontEndMode = kFrontEndCareer;
    savedHooks_ = g_CareerScriptHooks;
    g_CareerScriptHooks.openRequester = [](const char* const* texts, int count, int32_t option,
                                           std::shared_ptr<ScriptRequestCallback> callback) {
      Opened o;
      // The count covers the answers only. The question comes first, so there are count + 1 texts:
      // "Stop?", "Yes", "No" for a count of 2.
      for (int i = 0; i <= count; ++i) o.texts.push_back(texts[i]);
      o.option = option;
      o.callback = std::move(callback);
      Requesters().push_back(std::move(o));
    };
    g_CareerScriptHooks.showDialogText = [](const char* text, int32_t box, float seconds) {
      Boxes().push_back(std::string(text) + " " + std::to_string(box) + " " + std::to_string(int(seconds)));
    };
    // The lists are static and outlive each fixture, so what an earlier test recorded has to go.
    Requesters().clear();
    Boxes().clear();
    ASSERT_TRUE(PushLuaObject(L(), MissionsCasesDataClass, career_.get(), false));
    RawSetGlobal(L(), "MissionData");
  }
  void TearDown() override {
    // Recorded callbacks are let go first, before the base class tears down the script side they
    // refer to.
    Requesters().clear();
    g_CareerScriptHooks = savedHooks_;
    CurrentCareer = nullptr;
    CurrentProfile = nullptr;
    CurrentRaceSetup = nullptr;
    // The career goes after the global pointer to it is cleared and while its data set still
    // exists.
    career_.reset();
    ScriptTest::TearDown();
  }

  struct Opened {
    std::vector<std::string> texts;
    int32_t option = 0;
    // Shared ownership lets a test answer long after the script's call has returned, even after
    // the list is cleared.
    std::shared_ptr<ScriptRequestCallback> callback;
  };
  static std::vector<Opened>& Requesters() {
    static std::vector<Opened> opened;
    return opened;
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  bool Released(int table, int row, int column) { return data_.GetCellAt(table, row, column).ToInt() > 0; }
  // The id must exist: FindCase returns -1 for an unknown one, which is no index into Cases. The
  // reference lets tests set a case's progress directly.
  CaseRecord& Case(int32_t id) { return career_->Cases[size_t(career_->FindCase(id))]; }

  testsupport::TempDir game_;
  KTB::CF_NDDataSet data_;
  std::unique_ptr<MissionsCasesData> career_;
  Profile profile_;
  RaceSetup setup_;
  CareerScriptHooks savedHooks_;
};

TEST_F(CareerTest, ANewCareerReleasesWhatNoCaseHoldsBackAndKeeps999AsItWas) {
  // Released through its rule 0, although its released flag in the data is 0.
  EXPECT_TRUE(career_->IsCaseReleased(1));
  EXPECT_TRUE(career_->IsCaseReleased(2));   // 999: released in the data
  EXPECT_FALSE(career_->IsCaseReleased(5));  // 999: not released in the data
  EXPECT_FALSE(career_->IsCaseReleased(3));
  EXPECT_FALSE(career_->IsCarReleased(2));
  EXPECT_TRUE(career_->IsLocationReleased(2));
  // A mission naming a case that does not exist belongs to none and is
  // reported.
  EXPECT_NE(log_.find("mission 6 names case 9, which does not exist"), std::string::npos);
  EXPECT_EQ(career_->ActiveCaseCount, 5);
  // Mission 6 adds to no count, so each of the five cases keeps just its one mission.
  for (const CaseRecord& c : career_->Cases) EXPECT_EQ(c.MissionCount, 1) << c.Id;
}

TEST_F(CareerTest, ReleaseRulesListEachNewEntityOnceAndLeave999Alone) {
  career_->ReleaseByCase(3);
  // An entry packs the kind above the low 16 bits and the id into them, as id + kind * 65536. Case
  // 3 releases case 4, car 2 and track 1, listed in that order.
  EXPECT_EQ(career_->NewlyReleased, (std::vector<int32_t>{4 + kReleasedCase * 65536, 2 + kReleasedCar * 65536,
                                                          1 + kReleasedTrack * 65536}));
  // The list is made anew by each call, so it holds only what that call changed.
  career_->ReleaseByCase(3);  // nothing new the second time
  EXPECT_TRUE(career_->NewlyReleased.empty());
  EXPECT_TRUE(career_->IsCaseReleased(4));

  // Case 1 is taken back too, although its rule is 0. Entries with 999 keep the state from the
  // data: case 2 and location 2 stay released, case 5 stays closed.
  career_->ReleaseByCase(-1);  // everything a rule may change goes back
  EXPECT_FALSE(career_->IsCaseReleased(4));
  EXPECT_FALSE(career_->IsCaseReleased(1));
  EXPECT_TRUE(career_->IsCaseReleased(2));
  EXPECT_FALSE(career_->IsCaseReleased(5));
  EXPECT_TRUE(career_->IsLocationReleased(2));

  // As an argument 999 releases what has any other rule, car 3 with its 777 included, but still
  // passes over entries whose own rule is 999.
  career_->ReleaseByCase(999);  // everything else, listed as nothing
  EXPECT_TRUE(career_->NewlyReleased.empty());
  for (int id : {1, 3, 4}) EXPECT_TRUE(career_->IsCaseReleased(id)) << id;
  EXPECT_FALSE(career_->IsCaseReleased(5));
  EXPECT_TRUE(career_->IsCarReleased(2) && career_->IsCarReleased(3) && career_->IsTrackReleased(1));

  // Back to the starting state, so that car 3 counts as newly released again in the next call.
  career_->ResetProgress();
  career_->ReleaseByCase(kReleaseByCollectables);
  EXPECT_EQ(career_->NewlyReleased, (std::vector<int32_t>{3 + kReleasedCar * 65536}));
}

TEST_F(CareerTest, CompletionCountsDoneActiveCasesRounded) {
  struct Row {
    int active, done, percent;
  };
  // 2 of 5 is 40 and 1 of 3 is 33.3, given as 33. With no active case the result is 0 and nothing
  // is divided by zero.
  for (const Row& r :
       {Row{5, 2, 40}, Row{5, 3, 60}, Row{3, 1, 33}, Row{2, 1, 50}, Row{0, 0, 0}, Row{5, 5, 100}}) {
    // The first r.active records are active and the first r.done are done; a DoneIndex of -1 means
    // not done. No row has more done than active cases.
    for (size_t i = 0; i < career_->Cases.size(); ++i) {
      career_->Cases[i].CaseActive = int32_t(i) < r.active;
      career_->Cases[i].DoneIndex = int32_t(i) < r.done ? 1 : -1;
    }
    EXPECT_EQ(career_->GetCompletionPercent(), r.percent) << r.active << " active, " << r.done << " done";
  }
}

TEST_F(CareerTest, AnUnknownCaseIsFoundNowhereAndTheScriptsCannotActOnIt) {
  EXPECT_EQ(career_->FindCase(9), -1);
  EXPECT_EQ(career_->CaseById(9), nullptr);
  EXPECT_FALSE(career_->IsCaseAvailable(9));
  Case(1).Progress = 0;
  Case(1).DoneIndex = 1;  // the first record must not stand in for case 9
  // The script gets no error, only a line in the log, and runs on.
  EXPECT_EQ(Run("MissionData:StartCase(9, 2, false)"), "");
  EXPECT_EQ(career_->PendingCase, -1);
  // A case that is really started has its DoneIndex set back to -1, so the 1 shows that case 1 was
  // left alone.
  EXPECT_EQ(Case(1).DoneIndex, 1);
  EXPECT_NE(log_.find("there is no case 9"), std::string::npos);
}

TEST_F(CareerTest, CaseQueriesOfTheScripts) {
  // Any DoneIndex from 0 up is meant to differ from the -1 of an unfinished case; case 3 below
  // gets progress but no DoneIndex, and so is not done.
  Case(4).DoneIndex = 2;
  Case(3).Progress = 0;
  career_->ReleaseByCase(1);  // case 3 released
  struct Row {
    const char* call;
    const char* result;
  };
  // Numbers are cut, so 3.7 asks for case 3. Ids without a case, a non-number and a surplus
  // argument all answer false, the last even though case 1 itself is open.
  const Row rows[] = {
      {"MissionData:IsCaseOpen(0)", "false"},    {"MissionData:IsCaseOpen(1)", "true"},
      {"MissionData:IsCaseOpen(3.7)", "true"},   {"MissionData:IsCaseOpen(5)", "false"},  // not released
      {"MissionData:IsCaseOpen(6)", "false"},    {"MissionData:IsCaseOpen('x')", "false"},
      {"MissionData:IsCaseOpen(1, 2)", "false"}, {"MissionData:IsCaseDone(4)", "true"},
      {"MissionData:IsCaseDone(3)", "false"},    {"MissionData:IsCaseDone(6)", "false"},
      {"MissionData:IsCaseDone(0)", "false"},    {"MissionData.Case", "0"},
  };
  for (const Row& r : rows) EXPECT_EQ(Eval(r.call), r.result) << r.call;
}

TEST_F(CareerTest, StartCaseAsksForTheCaseInTheCareerOnly) {
  career_->SelectedMapPoint = 3;
  // Outside the career the call still clears the selected map point but requests no case.
  setup_.FrontEndMode = kFrontEndCase;
  EXPECT_EQ(Run("MissionData:StartCase(4, 3, true)"), "");
  EXPECT_EQ(career_->SelectedMapPoint, -1);
  EXPECT_EQ(career_->PendingCase, -1);

  setup_.FrontEndMode = kFrontEndCareer;
  Case(4).Progress = 0;
  Case(4).DoneIndex = 1;
  EXPECT_EQ(Run("MissionData:StartCase(4, 7, true)"), "");
  // The request holds the index into Cases, not the id the script passed.
  EXPECT_EQ(career_->PendingCase, career_->FindCase(4));
  EXPECT_EQ(career_->PendingDifficulty, 2);  // clamped
  EXPECT_EQ(career_->PendingFlag, 1);
  EXPECT_EQ(Case(4).DoneIndex, -1);  // its progress starts anew
}

TEST_F(CareerTest, RequesterOpensWithItsTextsAndAnswersIntoTheScript) {
  // The text list ends at the first entry that is no text, so the empty table keeps 'never' out.
  // The option 2.9 is cut to 2.
  ASSERT_EQ(
      Run("MissionData:Requester({'Stop?', 'Yes', 'No', {}, 'never'}, 2.9, function(b) Answer = b end)"), "");
  ASSERT_EQ(Requesters().size(), 1u);
  EXPECT_EQ(Requesters()[0].texts, (std::vector<std::string>{"Stop?", "Yes", "No"}));
  EXPECT_EQ(Requesters()[0].option, 2);
  Requesters()[0].callback->Call(2);
  EXPECT_EQ(Eval("Answer"), "2");
  // The first answer uses the callback up.
  EXPECT_FALSE(Requesters()[0].callback->Live());
  Requesters()[0].callback->Call(1);  // once only
  EXPECT_EQ(Eval("Answer"), "2");

  // Wrong arguments open nothing.
  for (const char* call :
       {"MissionData:Requester({'a'}, 1)", "MissionData:Requester('a', 1, print)",
        "MissionData:Requester({'a'}, 'x', print)", "MissionData:Requester({'a'}, 1, print, 4)"})
    EXPECT_EQ(Run(call), "") << call;
  // Still the one requester from the start of the test.
  EXPECT_EQ(Requesters().size(), 1u);
}

TEST_F(CareerTest, RequesterAnsweredAfterTheMissionStateClosedCallsNothing) {
  ASSERT_EQ(Run("MissionData:Requester({'Go?', 'Yes'}, 1, function(b) Answer = b end)"), "");
  ASSERT_EQ(Requesters().size(), 1u);
  // Takes a share before the list is cleared, so the callback outlives both the list and the
  // script state.
  std::shared_ptr<ScriptRequestCallback> callback = Requesters()[0].callback;
  Requesters().clear();
  g_ScriptWorld.Clear(false, false);  // the race unloads: the state closes
  // Closing the state ends the callback although it was never answered; the call below must then
  // only log.
  EXPECT_FALSE(callback->Live());
  callback->Call(1);
  EXPECT_NE(log_.find("after the mission state closed"), std::string::npos);
  callback.reset();  // the answer's object goes without touching the state
}

TEST_F(CareerTest, DialogTextNeedsATextAndTheGameOption) {
  // Boxes count from 1 in scripts and from 0 in the hook, so box 2 arrives as 1. In the third call
  // 1.9 is cut to 1 and arrives as 0, and the number 42 is taken as text.
  EXPECT_EQ(Run("MissionData:DialogText('Radio', 2, 3)"), "");
  EXPECT_EQ(Run("MissionData:DialogText('', 1, 3)"), "");
  EXPECT_EQ(Run("MissionData:DialogText(42, 1.9, 5)"), "");
  EXPECT_EQ(Run("MissionData:DialogText('Radio', 1)"), "");
  profile_.SetGameOption(kGameOptionDialogTexts, 0);
  EXPECT_EQ(Run("MissionData:DialogText('Off', 1, 3)"), "");
  // Of the five calls two arrive: the empty text, the missing duration and the switched-off option
  // each show nothing.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Radio 1 3", "42 0 5"}));
}

}  // namespace
