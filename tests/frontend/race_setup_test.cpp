// The race setup of a menu race: the opponents' cars rated around the
// player's, the drivers, the grid, the race options, and the hand-over into
// RaceInfo for a single race, split screen and the converted race modes.
#include <algorithm>
#include <cstring>
#include <functional>

#include "frontend_fixture.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"

namespace {

using namespace fe_fixture;

// Cars 1..7 rated 80, 95, 100 (the player's), 110, 130, 160 and 105; car 7
// belongs to another group. Four drivers; colours 11..17 by model.
DsFile OpponentDataSet() {
  // Row 0 of each column is a filler, so a row's index is the number the tests use: car 3 reads
  // its rating 100 from row 3 of column 4. The cars table replaces the one in the base data set,
  // while the others are appended.
  DsFile f = TestDataSet();
  for (DsTable& t : f.tables)
    if (t.id == kCarsTable)
      t = Table(kCarsTable, {Ints(1, {0, 1, 1, 1, 1, 1, 1, 1}), Ints(2, {0, 1, 2, 3, 4, 5, 6, 7}),
                             Ints(4, {0, 80, 95, 100, 110, 130, 160, 105}), Ints(7, {0, 1, 1, 1, 1, 1, 1, 1}),
                             Ints(42, {0, 0, 0, 0, 0, 0, 0, 1})});
  // Column 3 is the driver's colour, always the driver's number plus 4, so driver 2 (Bob) has 6.
  f.tables.push_back(
      Table(kDriversTable, {Texts(2, {"", "Ann", "Bob", "Cid", "Dee"}), Ints(3, {0, 5, 6, 7, 8})}));
  // Row 1 supplies the track number 4 that the first test expects; its scenario name comes from
  // the table below.
  f.tables.push_back(Table(kTracksTable, {Ints(2, {0, 1, 1}), Ints(3, {0, 4, 2})}));
  f.tables.push_back(Table(15, {Texts(2, {"", "Harbour"})}));
  f.tables.push_back(Table(kColoursTable, {Ints(80, {0, 11, 12, 13, 14, 15, 16, 17})}));
  return f;
}

class RaceSetupTest : public FrontEndTest {
 protected:
  // The data set is written before Make() so that the front end can read it, and the options
  // follow because they go through fe_. Three opponents and the player make four cars.
  RaceSetupTest() {
    game_.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(OpponentDataSet()).str());
    Make();
    fe_->raceSetup.PlayerCar = 3;
    SetOption(kRaceOptionOpponents, 3);
    SetOption(kRaceOptionRatedOpponentCars, 1);
  }
  void SetOption(int n, int32_t v) { fe_->profile.SetRaceOption(n, v); }
  RaceSetup& Race() { return fe_->raceSetup; }
};

// From the player's 100 the picks go 95 (car 2), 110 (car 4), then 80 (car 1). Car 7 at 105 would
// be nearer than car 4, but its group rules it out.
TEST_F(RaceSetupTest, OpponentsDriveTheCarsRatedNearestThePlayersAlternatelyBelowAndAbove) {
  RaceSetup& s = Race();
  s.ChooseOpponents();
  EXPECT_EQ(s.Scenario, "Harbour");
  EXPECT_EQ(s.TrackNumber, 4);
  ASSERT_EQ(s.CarCount, 4);
  EXPECT_EQ(s.Cars[0].Car, 3);
  EXPECT_EQ(s.Cars[1].Car, 2);  // -5
  EXPECT_EQ(s.Cars[2].Car, 4);  // +10
  EXPECT_EQ(s.Cars[3].Car, 1);  // -20
  // The player starts last; the others fill the grid before.
  EXPECT_EQ(s.Cars[0].StartPos, 4);
  // Which opponent gets which place is left open, so the sorted places need only be 1, 2 and 3,
  // each used once.
  std::vector<int32_t> grid;
  for (int i = 1; i < 4; ++i) grid.push_back(s.Cars[i].StartPos);
  std::sort(grid.begin(), grid.end());
  EXPECT_EQ(grid, (std::vector<int32_t>{1, 2, 3}));
  // The player's name and colour; the drivers' from their table.
  EXPECT_EQ(s.Cars[0].Driver, 1);
  EXPECT_EQ(s.Cars[0].Name, "en25");
  EXPECT_EQ(s.Cars[0].Colour, 13);
  const std::vector<std::string> names = {"", "Ann", "Bob", "Cid", "Dee"};
  // Any driver may be drawn, so the checks only tie name and colour to the same driver. The range
  // is asserted first because the driver's number indexes names.
  for (int i = 1; i < 4; ++i) {
    const RaceSetupCarSlot& slot = s.Cars[i];
    ASSERT_GE(slot.Driver, 1);
    ASSERT_LE(slot.Driver, 4);
    EXPECT_EQ(slot.Name, names[size_t(slot.Driver)]);
    EXPECT_EQ(slot.Colour, slot.Driver + 4);
    EXPECT_EQ(slot.Model, 1);
    EXPECT_EQ(slot.Waypoint, -1);
  }
}

TEST_F(RaceSetupTest, RaceOptionsAndTheirRanges) {
  struct Case {
    // Strengths 0, 1, 2 give 65, 75, 95 and traffic 0 to 3 gives 0, 40, 70, 100. The car count
    // includes the player: 7 opponents fill all 8 slots, 12 are cut to the same 8, and -3 leaves
    // the player alone.
    int32_t rated, strength, traffic, opponents;
    int32_t wantStrength, wantTraffic, wantCars;
  };
  // A profile file may hold any value: out-of-range options take the nearest
  // end, and never more cars than the race has slots.
  const Case cases[] = {
      {0, 0, 0, 3, 65, 0, 4},    {1, 1, 1, 3, 75, 40, 4},   {1, 2, 3, 3, 95, 100, 4},
      {1, 5, -1, 3, 95, 0, 4},   {1, -2, 9, 7, 65, 100, 8}, {0, 1, 2, 12, 75, 70, 8},
      {1, 1, 2, 200, 75, 70, 8}, {1, 1, 2, -3, 75, 70, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opponents " << c.opponents << " strength " << c.strength);
    SetOption(kRaceOptionRatedOpponentCars, c.rated);
    SetOption(kRaceOptionOpponentStrength, c.strength);
    SetOption(kRaceOptionTraffic, c.traffic);
    SetOption(kRaceOptionOpponents, c.opponents);
    SetOption(kRaceOptionLaps, 3);
    SetOption(kRaceOptionNitro, 0);
    RaceSetup& s = Race();
    s.ChooseOpponents();
    EXPECT_EQ(s.OppStrength, c.wantStrength);
    EXPECT_EQ(s.Traffic, c.wantTraffic);
    EXPECT_EQ(s.CarCount, c.wantCars);
    EXPECT_EQ(s.Laps, 3);
    EXPECT_EQ(s.Nitro, 0.0f);
    EXPECT_EQ(s.Arcade, 50);
    EXPECT_EQ(s.RaceMode, 1);
    // With rating off, the opponents simply take the player's car.
    if (!c.rated) {
      for (int i = 0; i < s.CarCount; ++i) EXPECT_EQ(s.Cars[i].Car, 3) << i;
    }
    fe_->StartRace();
    EXPECT_EQ(RaceInfo.CarCount, c.wantCars);
    EXPECT_EQ(RaceInfo.Entries[0].DriveMode, kDriveNormal);
  }
}

TEST_F(RaceSetupTest, WithoutDriversEveryComputerCarHasDriverOne) {
  // This setup is separate from the fixture's, so the player's car has to be set here too.
  RaceSetup s(nullptr);
  EXPECT_EQ(s.DriverCount, 0);
  s.PlayerCar = 2;
  s.ChooseOpponents();
  ASSERT_EQ(s.CarCount, 4);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(s.Cars[i].Driver, 1);
  // Without a data set every opponent drives the player's car.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Cars[i].Car, 2);
}

TEST_F(RaceSetupTest, HandOverToRaceInfo) {
  struct Case {
    const char* what;
    std::function<void(RaceSetup&)> fill;
    // raceMode is what RaceInfo receives; setupModeAfter is what the setup itself holds once
    // StartRace has run.
    int32_t carCount, playerCar, raceMode, setupModeAfter;
    uint8_t split, freeWaypoint;
    std::vector<int32_t> control;  // first cars' controlling players
  };
  // Each pair is a port and a car. The controlling player is the port plus one, so ports 0, 2, 1
  // become players 1, 3, 2 in the order given.
  const RaceSetup::SplitEntry ports[] = {{0, 3}, {2, 4}, {1, 5}};
  const Case cases[] = {
      {"single race", [](RaceSetup& s) { s.ChooseOpponents(); }, 4, 0, 1, 1, 0, 0, {0, -1, -1, -1, -1}},
      {"split screen, three ports",
       [&](RaceSetup& s) { s.ChooseSplitOpponents(ports, 3); },
       3,
       0,
       1,
       1,
       1,
       0,
       {1, 3, 2, -1}},
      {"free waypoint race",
       [](RaceSetup& s) {
         // The mode is set last because ChooseOpponents leaves it at 1. StartRace turns 19 into
         // mode 3 with the free waypoint flag, and the setup keeps the 3.
         s.ChooseOpponents();
         s.RaceMode = 19;
       },
       4,
       0,
       3,
       3,
       0,
       1,
       {0, -1, -1, -1}},
  };
  // The cases share one setup and one RaceInfo, so the order matters: the third also shows that
  // the split flag of the second is cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaceSetup& s = Race();
    c.fill(s);
    fe_->StartRace();
    const RaceInfoRecord& r = RaceInfo;
    EXPECT_EQ(r.CarCount, c.carCount);
    EXPECT_EQ(r.PlayerCar, c.playerCar);
    EXPECT_EQ(r.RaceMode, c.raceMode);
    EXPECT_EQ(s.RaceMode, c.setupModeAfter);
    EXPECT_EQ(r.SplitScreen, c.split);
    EXPECT_EQ(r.FreeWaypoint, c.freeWaypoint);
    EXPECT_STREQ(r.ScenarioName, "Harbour");
    for (size_t i = 0; i < c.control.size(); ++i) EXPECT_EQ(r.ControlPlayer[i], c.control[i]) << i;
    for (int i = 0; i < r.CarCount; ++i) EXPECT_STREQ(r.Entries[i].DriverName, s.Cars[i].Name.c_str());
    // In split screen each car's colour is its model's.
    if (c.split) {
      // Car 4 came second in ports, and row 4 of the colours table holds 14.
      EXPECT_EQ(s.Cars[1].Colour, 14);
    }
  }
}

TEST_F(RaceSetupTest, TheSameScenarioStillLoadedRestartsQuicklyAnotherUnloadsFirst) {
  Race().ChooseOpponents();
  // These globals outlive the test, so their values are put back at the end.
  const bool savedUnloaded = RaceUnloaded;
  char savedName[64];
  std::memcpy(savedName, ScenarioName, sizeof savedName);
  RaceUnloaded = false;
  ScenarioLoaded = true;
  // The capitals differ from the setup's "Harbour" on purpose: the comparison must ignore case for
  // the quick restart.
  std::snprintf(ScenarioName, sizeof ScenarioName, "HARBOUR");
  EXPECT_TRUE(fe_->StartRace());
  std::snprintf(ScenarioName, sizeof ScenarioName, "Docks");
  EXPECT_FALSE(fe_->StartRace());
  // The first start asks for a quick load (1), the second for a full one (0), with a single unload
  // between the two scenarios.
  EXPECT_EQ(RaceLoads(), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(Unloads(), std::vector<int>{1});
  RaceUnloaded = savedUnloaded;
  ScenarioLoaded = false;
  std::memcpy(ScenarioName, savedName, sizeof savedName);
}

TEST(RaceSetupRecord, SortPairsByKeyKeepsTheOrderOfEqualKeys) {
  // The second number is the pair's original index, so equal keys reveal their order: key 1 must
  // stay 1 then 4, and key 3 must stay 0 then 2.
  int32_t pairs[][2] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}};
  SortPairsByKey(5, pairs);
  const int32_t want[][2] = {{1, 1}, {1, 4}, {2, 3}, {3, 0}, {3, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pairs[i][0], want[i][0]);
    EXPECT_EQ(pairs[i][1], want[i][1]);
  }
}

TEST(RaceSetupRecord, RaceModesByNumberOrNameInAnyCase) {
  EXPECT_EQ(RaceModeFromText("FoxHunting"), 8);
  EXPECT_EQ(RaceModeFromText("foxHUNTING"), 8);
  EXPECT_EQ(RaceModeFromText("21"), 21);
  EXPECT_EQ(RaceModeFromText("SplitRace"), 21);
  // A number past the last mode and a mere part of a name both fall back to 0.
  EXPECT_EQ(RaceModeFromText("22"), 0);
  EXPECT_EQ(RaceModeFromText("Hunting"), 0);
}

}  // namespace
