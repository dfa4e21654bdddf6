// The mission loader: the current case's mission script runs in a fresh
// mission state and its StartParams become the front end's race setup.
#include <filesystem>
#include <string>

#include "frame/data/data_set.h"
#include "script/mission_loader.h"
#include "script_fixture.h"
#include "state/missions_cases.h"
#include "state/race_info.h"
#include "state/race_setup.h"
#include "writers/dataset_writer.h"

namespace {

using script_fixture::ScriptTest;
using testsupport::DsCell;
using testsupport::DsRow;
using testsupport::DsTable;

DsRow Ints(int id, std::vector<int32_t> values) {
  DsRow r;
  r.id = id;
  for (int32_t v : values) r.cells.push_back(DsCell::Int(v));
  return r;
}

DsTable Table(int id, std::vector<DsRow> rows) {
  DsTable t;
  t.id = id;
  t.name = "T" + std::to_string(id);
  t.rows = std::move(rows);
  return t;
}

class MissionLoaderTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // One case with missions 1 ("m01" by name), 2 (no name: numbered) and 3
    // (a name that leaves the folder); car 2 paints in colour column 3,
    // whose colour is 7.
    testsupport::DsFile f;
    f.tables.push_back(Table(kCasesTable, {Ints(1, {0, 1}), Ints(3, {0, 1}), Ints(4, {0, 1})}));
    f.tables.push_back(Table(kMissionsTable, {Ints(31, {0, 1, 1, 1}), Ints(32, {0, 1, 2, 3}),
                                              testsupport::DsTextRow(82, {"", "m01", "", "..\\Evil"})}));
    f.tables.push_back(Table(kCarsTable, {Ints(1, {0, 1, 1}), Ints(2, {0, 1, 3})}));
    f.tables.push_back(Table(kColoursTable, {Ints(80, {0, 0, 0, 7})}));
    game_.Write("Data.ds", testsupport::WriteDataSet(f).str());
    ASSERT_TRUE(data_.LoadFile((game_.path() / "Data.ds").c_str()));
    career_ = std::make_unique<MissionsCasesData>(&data_);
    career_->LoadCases();
    ASSERT_FALSE(career_->Cases.empty());
    career_->CurrentCase = 0;
    CurrentRaceSetup = &setup_;
    setup_.DriverCount = 0;
  }
  void TearDown() override {
    CurrentRaceSetup = nullptr;
    career_.reset();
    ScriptTest::TearDown();
  }
  // Runs the case's mission `progress` (0-based) with `script` as the file
  // of mission 1 and 2.
  void Load(const std::string& script, int32_t progress = 0) {
    game_.Write("Missions/m01.lc", script);
    game_.Write("Missions/m02.lc", script);
    game_.Write("Missions/m03.lc", script);
    career_->Cases[0].Progress = progress;
    LoadMissionScript(*career_, false);
  }

  KTB::CF_NDDataSet data_;
  std::unique_ptr<MissionsCasesData> career_;
  RaceSetup setup_;
};

TEST_F(MissionLoaderTest, StartParamsBecomeTheRaceSetup) {
  struct Case {
    const char* params;  // the table's body
    std::function<void(const RaceSetup&)> check;
  };
  const Case cases[] = {
      {"RaceMode = 'freemode', Scenario = 'Demo', Track = '2'",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.RaceMode, 20);
         EXPECT_EQ(s.Scenario, "Demo");
         EXPECT_EQ(s.TrackNumber, 2);
       }},
      {"RaceMode = 'Racing', Laps = 0, Traffic = 250, Arcade = -3, OppStrength = 40.9",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.RaceMode, 1);
         EXPECT_EQ(s.Laps, 1);
         EXPECT_EQ(s.Traffic, 100);
         EXPECT_EQ(s.Arcade, 0);
         EXPECT_EQ(s.OppStrength, 40);
       }},
      // A list from key 1 has no car at key 0: refused, the default car stays.
      {"Cars = { { Car = 2 }, { Car = 2 } }, PlayerSlot = 1",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.CarCount, 1);
         EXPECT_EQ(s.PlayerSlot, 0);
         EXPECT_EQ(s.Cars[0].Car, 1);
       }},
      {"Cars = { [0] = { Car = 2, StartPos = 2 }, [1] = { Car = 1, StartPos = 2, Color = 4, Mode = 'IDLE' } "
       "}",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.CarCount, 2);
         EXPECT_EQ(s.Cars[0].StartPos, 1);
         EXPECT_EQ(s.Cars[1].StartPos, 2);
         EXPECT_EQ(s.Cars[0].Colour, 7) << "the car's colour from the data set";
         EXPECT_EQ(s.Cars[1].Colour, 4);
         EXPECT_EQ(s.Cars[1].Mode, 2);
       }},
      {"Cars = { [0] = { Car = 1 }, [1] = { Car = 1, StartPos = 1 }, [2] = { Car = 1 } }",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.Cars[0].StartPos, 2);
         EXPECT_EQ(s.Cars[1].StartPos, 1);
         EXPECT_EQ(s.Cars[2].StartPos, 3);
       }},
      {"Nitro = false", [](const RaceSetup& s) { EXPECT_EQ(s.Nitro, 0.0f); }},
      {"Nitro = 50", [](const RaceSetup& s) { EXPECT_FLOAT_EQ(s.Nitro, 0.5f); }},
      {"Nitro = 250, ContactSize = 150",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.Nitro, 1.0f);
         EXPECT_FLOAT_EQ(s.ContactSize, 1.5f);
       }},
      // Goal values are whole numbers: a fraction is cut off.
      {"Goals = { RaceTimeTotal = 1200, MaxCarDamage = 60.7, Unknown = 3, MinPlacement = 'x' }",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.GoalSet[kGoalRaceTimeTotal], 1);
         EXPECT_EQ(s.GoalValues[kGoalRaceTimeTotal], 1200);
         EXPECT_EQ(s.GoalSet[kGoalMaxCarDamage], 1);
         EXPECT_EQ(s.GoalValues[kGoalMaxCarDamage], 60);
         int set = 0;
         for (uint8_t g : s.GoalSet) set += g;
         EXPECT_EQ(set, 2);
         EXPECT_FLOAT_EQ(s.ContactSize, 1.2f);
       }},
      {"Goals = { ObjectiveWaypoint = 2 }",
       [](const RaceSetup& s) {
         EXPECT_EQ(s.GoalSet[kGoalObjectiveWayPoint], 1);
         EXPECT_EQ(s.GoalValues[kGoalObjectiveWayPoint], 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    setup_.Reset();
    Load(std::string("StartParams = { ") + c.params + " }");
    EXPECT_EQ(setup_.Mission, 1);
    EXPECT_EQ(setup_.MissionId, 1);
    c.check(setup_);
  }
  EXPECT_TRUE(LogHas("has no entry at key 0")) << log_;
}

TEST_F(MissionLoaderTest, TheScriptFileComesFromTheMissionsTable) {
  // Mission 2 has no name: the numbered file; mission 3's name leaves the
  // folder: refused, the numbered file runs instead.
  game_.Write("Missions/m02.lc", "StartParams = { Track = 2 }");
  game_.Write("Missions/m03.lc", "StartParams = { Track = 3 }");
  career_->Cases[0].Progress = 1;
  LoadMissionScript(*career_, false);
  EXPECT_EQ(setup_.TrackNumber, 2);
  EXPECT_EQ(career_->Mission, 2);
  career_->Cases[0].Progress = 2;
  LoadMissionScript(*career_, false);
  EXPECT_EQ(setup_.TrackNumber, 3);
  EXPECT_TRUE(LogHas("is refused")) << log_;
  // The line names the script file that is read by the path it has in the
  // game folder (pasted into a shell there, it is the file).
  EXPECT_TRUE(LogHas("LoadMission: case 1, mission 3: Missions/m03.lc\n")) << log_;
  EXPECT_TRUE(std::filesystem::is_regular_file(game_.path() / "Missions/m03.lc"));

  // No script at all: the defaults, no mission number.
  career_->Cases[0].Progress = 0;
  setup_.Reset();
  LoadMissionScript(*career_, false);
  EXPECT_EQ(setup_.Mission, 1);
  EXPECT_EQ(setup_.MissionId, 0);
  EXPECT_EQ(setup_.RaceMode, 1);
  EXPECT_EQ(setup_.WaypointObj, 5);
  EXPECT_EQ(career_->Cases[0].Car, 1) << "the case takes the player's car";
}

}  // namespace
