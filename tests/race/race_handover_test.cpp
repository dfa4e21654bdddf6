// The race setup becomes RaceInfo: the mode conversions, the car entries and
// who drives them, the options and the volume rule, the mission parameters,
// and every value of a mission script's StartParams that indexes a table.
#include <cmath>
#include <cstring>
#include <string>

#include "race/race_handover.h"
#include "race_fixture.h"

namespace {

// Runs CopyRaceSetupToRaceInfo on a prepared race setup and checks what it leaves in global
// records such as RaceInfo, GameSwitches, RaceType and the music volume. SetUp builds a single
// race of three cars with the player in slot 1, and the tests change a few fields of it before the
// call. The profile's options and the engine link feed the result too, through globals that the
// base fixture points at its own members. The call can also write back into the setup it is given,
// so the looped tests set the changed field anew or work on a copy.
class RaceHandoverTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    setup_.Scenario = "DemoCity";
    setup_.TrackNumber = 2;
    setup_.CarCount = 3;
    setup_.PlayerSlot = 1;
    setup_.Laps = 4;
    setup_.OppStrength = 75;
    setup_.Arcade = 50;
    setup_.Traffic = 40;
    setup_.Nitro = 0.5f;
    setup_.FrontEndMode = kFrontEndSingle;
    // The values differ from slot to slot, and start positions run backwards, so that a mix-up of
    // slots shows. Mode is the same for all three, so the different DriveMode expected for the
    // player's car comes from the handover.
    for (int i = 0; i < 3; ++i) {
      setup_.Cars[i].Driver = i + 2;
      setup_.Cars[i].Car = i;
      setup_.Cars[i].Colour = 5;
      setup_.Cars[i].Model = 1;
      setup_.Cars[i].StartPos = 3 - i;
      setup_.Cars[i].Waypoint = i;
      setup_.Cars[i].Mode = 2;
    }
  }
};

TEST_F(RaceHandoverTest, FieldsEntriesAndGlobals) {
  CopyRaceSetupToRaceInfo(setup_);
  const RaceInfoRecord& r = RaceInfo;
  EXPECT_STREQ(r.ScenarioName, "DemoCity");
  EXPECT_EQ(r.ScenarioVariant, -1);
  EXPECT_EQ(r.TrackNumber, 2);
  EXPECT_EQ(r.StartColumn, 1);
  EXPECT_EQ(r.RaceMode, 1);
  EXPECT_EQ(r.CarCount, 3);
  EXPECT_EQ(r.PlayerCar, 1);
  EXPECT_EQ(r.TotalLaps, 4);
  // The setup carries a single strength, and all four fields receive it.
  EXPECT_EQ(r.OppStrength1, 75);
  EXPECT_EQ(r.OppStrength2, 75);
  EXPECT_EQ(r.OppStrength3, 75);
  EXPECT_EQ(r.OppStrength4, 75);
  EXPECT_EQ(r.ArcadeLevel, 50);
  EXPECT_EQ(r.TrafficDensity, 40);
  EXPECT_EQ(r.StartConstant, 2);
  EXPECT_EQ(r.PointToPoint, 1);
  EXPECT_EQ(r.BestLapCar, -1);
  EXPECT_EQ(r.NitroAllowed, 1);
  EXPECT_FLOAT_EQ(r.NitroAmount, 0.5f);
  EXPECT_EQ(r.StopAtFinish, 0);  // the setup's default flies through the finish
  EXPECT_EQ(r.WaypointObj, 5);
  EXPECT_FLOAT_EQ(r.ContactSize, 1.2f);
  EXPECT_FLOAT_EQ(r.RuleFactor, 1.0f);
  for (int32_t v : r.RuleValues) EXPECT_EQ(v, -1);
  EXPECT_FLOAT_EQ(r.Goal11Damage, 100.0f);
  EXPECT_FLOAT_EQ(r.Goal12Value, 0.0f);  // goal 12's stored value replaces the 80 of the copy
  EXPECT_EQ(PlayerCarIndex, 1);
  EXPECT_EQ(RaceType, 1);

  for (int i = 0; i < 3; ++i) {
    const RaceInfoEntry& e = r.Entries[i];
    EXPECT_EQ(e.Driver, i + 2);
    EXPECT_EQ(e.CarId, i == 0 ? 1 : i);  // car id 0 becomes 1
    EXPECT_EQ(e.PaintVariant, 5);
    EXPECT_EQ(e.DriverFigure, 1);
    EXPECT_STREQ(e.PlateText, "NX-RV7204");
    EXPECT_STREQ(e.VinylName, "none");
    EXPECT_STREQ(e.RimName, "none");
    EXPECT_EQ(e.StartPos, 3 - i);
    EXPECT_EQ(e.StartSlot, i - 1);                               // the setup's waypoint minus 1
    EXPECT_EQ(e.DriveMode, i == 1 ? kDriveNormal : kDriveIdle);  // the player's car drives normally
  }
  // No name is set in the setup, so one is made from the slot: slot 2 gives 3, while its Driver
  // value is 4.
  EXPECT_EQ(std::string(r.Entries[2].DriverName), "Driver #3");
  EXPECT_EQ(r.Entries[3].CarId, 0);  // unused entries stay zero
  // Corrected values are reported in the debug log, so an empty log means that every value here
  // was taken without a correction.
  EXPECT_EQ(log_, "");
}

TEST_F(RaceHandoverTest, RaceModeConversions) {
  struct Case {
    int32_t mode;
    int32_t raceMode, setupMode;
    uint8_t split, freeWaypoint, flyingStart, flyingStartWaypoints;
  };
  // Modes 19 and 3 both end up as race mode 3, yet their flying start lands in different fields.
  // The field therefore can't be chosen from the converted mode alone.
  const Case cases[] = {
      {21, 1, 1, 1, 0, 1, 0},  // split race
      {19, 3, 3, 0, 1, 1, 0},  // waypoints in free order: the flying start goes to the first field
      {3, 3, 3, 0, 0, 0, 1},  {20, 20, 20, 0, 0, 0, 1}, {9, 9, 9, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // The call rewrites the setup's own mode (21 comes back as 1, 19 as 3), so the mode has to be
    // set again on each pass.
    setup_.RaceMode = c.mode;
    setup_.FlyingStart = 1;
    CopyRaceSetupToRaceInfo(setup_);
    EXPECT_EQ(RaceInfo.RaceMode, c.raceMode) << c.mode;
    EXPECT_EQ(setup_.RaceMode, c.setupMode) << c.mode;
    EXPECT_EQ(RaceType, c.raceMode) << c.mode;
    EXPECT_EQ(RaceInfo.SplitScreen, c.split) << c.mode;
    EXPECT_EQ(RaceInfo.FreeWaypoint, c.freeWaypoint) << c.mode;
    EXPECT_EQ(RaceInfo.FlyingStart, c.flyingStart) << c.mode;
    EXPECT_EQ(RaceInfo.FlyingStartWaypoints, c.flyingStartWaypoints) << c.mode;
  }
}

TEST_F(RaceHandoverTest, WhoDrivesWhichCar) {
  // One player: the player's car is record 0's, every other car the
  // program's, whatever the slots' drivers say.
  CopyRaceSetupToRaceInfo(setup_);
  // Slots 0 and 2 have drivers 2 and 4, but these are ignored here. The empty slots 3 to 7 get the
  // same -1 as the program's cars.
  const int32_t single[8] = {-1, 0, -1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RaceInfo.ControlPlayer[i], single[i]) << i;

  // Split screen: each car's driver is its input record (port + 1).
  setup_.RaceMode = 21;
  CopyRaceSetupToRaceInfo(setup_);
  // The drivers 2, 3 and 4 from SetUp are taken over unchanged, and the slots beyond the car count
  // stay at -1.
  const int32_t split[8] = {2, 3, 4, -1, -1, -1, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RaceInfo.ControlPlayer[i], split[i]) << i;
}

TEST_F(RaceHandoverTest, ACarCountOf0Stays0) {
  setup_.CarCount = 0;
  setup_.PlayerSlot = 0;
  CopyRaceSetupToRaceInfo(setup_);
  EXPECT_EQ(RaceInfo.CarCount, 0);
  EXPECT_EQ(RaceInfo.PlayerCar, 0);
  // Slot 0 holds car 0, which becomes 1 when its entry is filled, so a 0 here shows that the entry
  // was left alone.
  EXPECT_EQ(RaceInfo.Entries[0].CarId, 0);
  EXPECT_EQ(RaceInfo.ControlPlayer[0], 0);  // the one car the loader builds
}

TEST_F(RaceHandoverTest, StartParamsThatIndexTablesAreChecked) {
  // One bad value per case: damage puts it into a setup, holds checks the global result, and what
  // is both the failure label and the text that must appear in the debug log.
  struct Case {
    const char* what;
    void (*damage)(RaceSetup&);
    bool (*holds)();
  };
  // A car count goes to the nearer end of its range, 12 to 8 and -3 to 0. The other values fall
  // back to a fixed one: player slot 3 is just past the last of three cars and becomes 0, modes 0
  // and 99 become 1, and both bad waypoints become -1.
  const Case cases[] = {
      {"car count", [](RaceSetup& s) { s.CarCount = 12; }, [] { return RaceInfo.CarCount == 8; }},
      {"car count", [](RaceSetup& s) { s.CarCount = -3; }, [] { return RaceInfo.CarCount == 0; }},
      {"player slot", [](RaceSetup& s) { s.PlayerSlot = 3; },
       [] { return RaceInfo.PlayerCar == 0 && PlayerCarIndex == 0; }},
      {"player slot", [](RaceSetup& s) { s.PlayerSlot = -1; }, [] { return RaceInfo.PlayerCar == 0; }},
      {"race mode", [](RaceSetup& s) { s.RaceMode = 0; },
       [] { return RaceInfo.RaceMode == 1 && RaceType == 1; }},
      {"race mode", [](RaceSetup& s) { s.RaceMode = 99; }, [] { return RaceInfo.RaceMode == 1; }},
      {"controlling player",
       [](RaceSetup& s) {
         // Drivers count as controlling players in split screen, so this case needs mode 21 as
         // well. Slot 0 must keep its driver 2: one bad slot does not spoil its neighbours.
         s.RaceMode = 21;
         s.Cars[1].Driver = 7;
       },
       [] { return RaceInfo.ControlPlayer[1] == -1 && RaceInfo.ControlPlayer[0] == 2; }},
      {"driving mode", [](RaceSetup& s) { s.Cars[2].Mode = 9; },
       [] { return RaceInfo.Entries[2].DriveMode == 0; }},
      {"waypoint", [](RaceSetup& s) { s.Cars[2].Waypoint = 70000; },
       [] { return RaceInfo.Entries[2].StartSlot == -1; }},
      {"waypoint", [](RaceSetup& s) { s.Cars[2].Waypoint = -5; },
       [] { return RaceInfo.Entries[2].StartSlot == -1; }},
      {"start position", [](RaceSetup& s) { s.Cars[0].StartPos = -2; },
       [] { return RaceInfo.Entries[0].StartPos == 0; }},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps one case's bad value, and anything the call writes back, out of the next
    // case.
    RaceSetup setup = setup_;
    c.damage(setup);
    // Several cases look for the same text, so a line left over from the case before would let the
    // next one pass wrongly.
    log_.clear();
    CopyRaceSetupToRaceInfo(setup);
    EXPECT_TRUE(c.holds()) << c.what;
    EXPECT_NE(log_.find(c.what), std::string::npos) << c.what << ": " << log_;
  }
  // A long scenario name and driver name are cut to their fields.
  setup_.Scenario = std::string(100, 's');
  setup_.Cars[0].Name = std::string(100, 'n');
  CopyRaceSetupToRaceInfo(setup_);
  // Of 100 characters 63 remain, followed by the terminating zero.
  EXPECT_EQ(std::strlen(RaceInfo.ScenarioName), 63u);
  EXPECT_EQ(std::strlen(RaceInfo.Entries[0].DriverName), 63u);
}

TEST_F(RaceHandoverTest, OptionsBecomeRaceSwitches) {
  // The race options start at slot 8 of the profile, so option n is at slot 8 + n.
  profile_.slots[8 + 9] = 1;  // race option 9: side by side
  profile_.slots[8 + 1] = 0;  // race option 1: no damage
  // Entry i is the value of game option i. Option 7 is the speed unit, 1 for mph, which
  // MissionParameters switches as well.
  const int32_t game[10] = {0, 2, 1, 3, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 10; ++i) profile_.SetGameOption(i, game[i]);
  EngineLink.ControllerPort = 2;
  CopyRaceSetupToRaceInfo(setup_);
  const GameSwitchesRecord& s = GameSwitches;
  // This value goes the other way, from the engine link's ControllerPort into the profile.
  EXPECT_EQ(profile_.slots[8 + 8], 2);  // the first player's port
  EXPECT_EQ(s.SplitSideBySide, 1);
  EXPECT_EQ(CameraViewMode[0], 3);
  EXPECT_EQ(s.MirrorOn, 1);
  EXPECT_EQ(s.MinimapOn, 1);
  EXPECT_EQ(s.SpeedUnitMph, 1);
  EXPECT_EQ(s.SpeedAssist, 2);
  EXPECT_EQ(s.DrivetrainSwitch, 1);
  EXPECT_EQ(s.DisplaySwitch, 1);
  EXPECT_EQ(s.SectionDisplayMode, 2);
  EXPECT_EQ(s.DrivetrainSwitch2, 1);
  EXPECT_EQ(s.OpponentIndicator, 1);
  EXPECT_EQ(s.AutoRewind, 1);
  EXPECT_EQ(s.DamageOn, 0);  // a single race: the player's choice

  // Damage is always on in the career's races.
  for (int32_t mode : {kFrontEndCase, kFrontEndCareer}) {
    setup_.FrontEndMode = mode;
    CopyRaceSetupToRaceInfo(setup_);
    // Race option 1 still says no damage, so the 1 must come from the front end mode.
    // CareerMission is narrower: kFrontEndCase turns damage on but leaves it 0.
    EXPECT_EQ(GameSwitches.DamageOn, 1) << mode;
    EXPECT_EQ(RaceInfo.CareerMission, mode == kFrontEndCareer);
  }
}

TEST_F(RaceHandoverTest, VolumesOnlyWithoutALoadedRace) {
  profile_.SetGameOption(11, 30);  // music percent
  // Unlike the profile's 30 percent, so the value tells whether the handover has written the
  // volume. With a race loaded it must survive.
  MusicVolume = 0.9f;
  RaceLoaded = 1;
  CopyRaceSetupToRaceInfo(setup_);
  EXPECT_FLOAT_EQ(MusicVolume.load(), 0.9f);
  RaceLoaded = 0;
  CopyRaceSetupToRaceInfo(setup_);
  EXPECT_FLOAT_EQ(MusicVolume.load(), 0.3f);
}

TEST_F(RaceHandoverTest, MissionParameters) {
  struct Case {
    bool mph;
    int goal;
    int32_t value;
    int32_t laps;
    // A pointer to member lets each case name the one field of RaceInfo it checks.
    int32_t RaceInfoRecord::*field;
    int32_t expected;
  };
  // Speed limits are given in km/h and stored in the player's unit: 100 km/h is 62.1 mph and 80
  // km/h is 49.7, so 62 and 50 are the nearest whole numbers. Goal 4 depends on the laps too: the
  // same value 1 gives a delay of 300 with two laps and 0 with one.
  const Case cases[] = {
      {false, 6, 100, 1, &RaceInfoRecord::Goal6SpeedLimit, 100},
      {true, 6, 100, 1, &RaceInfoRecord::Goal6SpeedLimit, 62},
      {true, 5, 80, 1, &RaceInfoRecord::Goal5Limit, 50},
      {false, 3, 1200, 1, &RaceInfoRecord::Goal3Limit, 1200},
      {false, 7, 9, 1, &RaceInfoRecord::Goal7Limit, 9},
      {false, 4, 1, 2, &RaceInfoRecord::StartDelay, 300},
      {false, 4, 1, 1, &RaceInfoRecord::StartDelay, 0},
      {false, 13, 5, 1, &RaceInfoRecord::NumRamps, 5},
      {false, 14, 2, 1, &RaceInfoRecord::TankBoomTarget, 2},
      {false, 15, 40, 1, &RaceInfoRecord::DamageCausedLimit, 40},
  };
  for (const Case& c : cases) {
    // Goals set in one case must not stay enabled in the next, hence the copy. The unit lives in
    // the shared profile instead, so it is written on every pass.
    RaceSetup setup = setup_;
    profile_.SetGameOption(7, c.mph);
    setup.Laps = c.laps;
    setup.GoalSet[c.goal] = 1;
    setup.GoalValues[c.goal] = c.value;
    CopyRaceSetupToRaceInfo(setup);
    EXPECT_EQ(RaceInfo.*c.field, c.expected) << c.goal << " " << c.mph;
  }
  // Goal 11 has to be enabled for its value to count; without it FieldsEntriesAndGlobals finds
  // 100.
  setup_.GoalSet[11] = 1;
  setup_.GoalValues[11] = 70;
  setup_.GoalValues[12] = 55;  // not enabled: its value is taken all the same
  CopyRaceSetupToRaceInfo(setup_);
  EXPECT_FLOAT_EQ(RaceInfo.Goal11Damage, 70.0f);
  EXPECT_FLOAT_EQ(RaceInfo.Goal12Value, 55.0f);
}

}  // namespace
