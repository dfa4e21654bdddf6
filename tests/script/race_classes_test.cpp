// The race as mission scripts see it: the race globals, the class RaceInfo
// with its methods, PlayerStats, and the classes Car, TrafficCar, Train and
// Heli.
#include <cmath>
#include <cstring>
#include <string>

#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "hud/race_hud.h"
#include "race/race_markers.h"
#include "script/objectives.h"
#include "script/race_info_class.h"
#include "script_fixture.h"
#include "state/car_record.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/traffic_car.h"
#include "traffic/helis.h"
#include "traffic/trains.h"

namespace {

using script_fixture::ScriptTest;

// An objective that notes how the script settled it.
class NotedObjective : public BaseMissObjective {
 public:
  // -1 is an index no goal has.
  int32_t GetGoalIndex() const override { return -1; }
  // Appends a word instead of changing the state, so the text shows both how often and in which
  // order the script settled the objective.
  void Fail() override { result += "fail "; }
  void Succeed() override { result += "succeed "; }
  std::string result;
};

// Sets up one of each thing a mission script can hold: three cars, two traffic cars, two
// helicopters and two trains, with a profile for PlayerStats. The tests run Lua calls against the
// registered globals and then look at the C++ records. The traffic array and the profile belong to
// the fixture and the globals merely point at them, so TearDown has to detach them.
class RaceClassesTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    InitCarArray();
    ResetRaceInfo();
    ResetRaceRules();
    CarCount = 3;
    PlayerCarIndex = 0;
    for (int32_t i = 0; i < CarCount; ++i) {
      AutoStruct& car = CarArray[i];
      car.SlotIndex = i;
      car.Present = 1;
      car.Flags = i == 0 ? 0u : uint32_t(CF_Computer);
      // Gives each entry its own name, bounded by the size of the field, so a test can tell
      // whether a car handle reads the right entry.
      std::snprintf(RaceInfo.Entries[i].DriverName, sizeof RaceInfo.Entries[i].DriverName, "Driver %d", i);
    }
    traffic_ = new TrafficCar[2];
    // The index each record carries is the one the script's handle is expected to return.
    for (int32_t i = 0; i < 2; ++i) traffic_[i].OwnIndex = i;
    TrafficCarArray = traffic_;
    TrafficCarCount = 2;
    HeliCount = 2;
    // Two trains: three coupled wagons, then one alone.
    TrainWagonCount = 4;
    for (int32_t i = 0; i < 4; ++i) {
      TrainBody& w = TrainWagonArray[i];
      const bool alone = i == 3;
      // Wagons 0 to 2 point at wagon 0, wagon 3 at itself. Two wagons are thus their own first
      // wagon, which gives the two trains that the script sees.
      w.FirstWagon = alone ? &w : &TrainWagonArray[0];
      w.PrevWagon = i > 0 && !alone ? &TrainWagonArray[i - 1] : nullptr;
      // Only wagons 0 and 1 have a follower. The chain ends at wagon 2, and wagon 3 has no
      // neighbour on either side.
      w.NextWagon = i < 2 ? &TrainWagonArray[i + 1] : nullptr;
      w.TargetSpeed = 10.0f;
      w.Accel = 5.0f;
    }
    CurrentProfile = &profile_;
    L();  // the mission state
    // Comes after the counts and records are filled, because the tables it publishes are expected
    // to match them: three cars, two traffic cars, two trains.
    RegisterRaceGlobals();
  }
  void TearDown() override {
    // One test points this at an object on its own stack, which is gone by now. It is set to null
    // and not closed, since closing would use the dead object.
    CurrentObjective = nullptr;
    CurrentProfile = nullptr;
    TrafficCarArray = nullptr;
    TrafficCarCount = 0;
    // The global pointer and its count are cleared first, so nothing global still names the array
    // when it is freed.
    delete[] traffic_;
    // Runs over HeliCount, so the count may be zeroed only after the loop.
    for (int32_t i = 0; i < HeliCount; ++i) {
      HeliArray[i].TargetSpeed = 0.0f;
      HeliArray[i].Accel = 5.0f;
      HeliArray[i].VisibilityCommand = 0;
    }
    HeliCount = 0;
    // Uses the fixed number 4 and not TrainWagonCount, because a test lowers that count to 3 and
    // the last wagon would then keep its links and speed.
    for (int32_t i = 0; i < 4; ++i) {
      TrainBody& w = TrainWagonArray[i];
      w.FirstWagon = w.PrevWagon = w.NextWagon = nullptr;
      w.TargetSpeed = 0.0f;
      w.Accel = 9.81f;
    }
    TrainWagonCount = 0;
    FreeActiveRoute();
    // Tests point these tables at local arrays that no longer exist here.
    WaypointTables = WaypointTablesRecord{};
    ResetRaceRules();
    ResetRaceInfo();
    ScriptShowMirror = 0;
    CarCount = 0;
    InitCarArray();
    ScriptTest::TearDown();
  }
  TrafficCar* traffic_ = nullptr;
  Profile profile_;
};

// Index and type of each handle are checked, and the first key past the end of the car, traffic
// and train tables must be nil, so the tables are neither short nor too long.
TEST_F(RaceClassesTest, TheGlobalsListTheRaceFromKeyZero) {
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"RaceInfos:Type()", "RaceInfo"},
      {"Cars[0]:Type()", "Car"},
      {"Cars[0]:Index()", "0"},
      {"Cars[2]:Index()", "2"},
      {"Cars[3]", "nil"},
      {"TrafficCars[1]:Type()", "TrafficCar"},
      {"TrafficCars[1]:Index()", "1"},
      {"TrafficCars[2]", "nil"},
      {"Helis[1]:Type()", "Heli"},
      {"Helis[1]:Index()", "1"},
      {"Trains[0]:Type()", "Train"},
      {"Trains[0]:Index()", "0"},
      {"Trains[1]:Index()", "1"},
      {"Trains[2]", "nil"},  // the three coupled wagons are one train
      {"Cars[0]:IsPlayer()", "true"},
      {"Cars[1]:IsPlayer()", "false"},
      {"Cars[1]:Name()", "Driver 1"},
      {"Cars[0].Unknown", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
  // A loop from key 1 misses the first car.
  EXPECT_EQ(Eval("#Cars"), "2");
}

// Reads a few fields through the handles, then tries to write both kinds. A refused write must
// raise the right one of two errors: "not writable" for a field that can be read, "not available"
// for a key the class does not have.
TEST_F(RaceClassesTest, ScriptsWriteOnlyTheWritableFields) {
  AutoStruct& car = CarArray[1];
  car.Race.Lap = 2;
  car.Race.Position = 3;
  car.Race.Damage = 12.5f;
  RaceInfo.TotalLaps = 4;
  // The script's MaxDamage is this goal value, not a field of its own.
  RaceInfo.GoalValue[kGoalMaxCarDamage] = 60;
  EXPECT_EQ(Eval("Cars[1].Lap .. ' ' .. Cars[1].Position .. ' ' .. Cars[1].Damage"), "2 3 12.5");
  EXPECT_EQ(Eval("RaceInfos.TotalLaps .. ' ' .. RaceInfos.MaxDamage"), "4 60");

  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"Cars[1].NoWaterCheck = true", ""},
      {"Cars[1].HallEffect = 1", ""},  // any value but nil and false is true
      {"Cars[1].NitroAllowed = false", ""},
      {"RaceInfos.TankBooms = 5", ""},
      {"RaceInfos.RampsDone = '7'", ""},
      {"Cars[1].Lap = 9", "Key 'Lap' is not writable!"},
      {"Cars[1].Position = 1", "Key 'Position' is not writable!"},
      {"Cars[1].Damage = 0", "Key 'Damage' is not writable!"},
      {"Cars[1].Repair = 0", "Key 'Repair' is not writable!"},
      {"RaceInfos.TotalLaps = 1", "Key 'TotalLaps' is not writable!"},
      {"RaceInfos.LeadPos = 1", "Key 'LeadPos' is not writable!"},
      {"RaceInfos.Mission = true", "Key 'Mission' is not writable!"},
      {"Cars[1].Extra = 1", "Key 'Extra' is not available!"},
      {"TrafficCars[0].Extra = 1", "Key 'Extra' is not available!"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.code), c.error) << c.code;
  EXPECT_EQ(car.Script.NoWaterCheck, 1);
  // The flag is stored as 1 for a true value of any kind.
  EXPECT_EQ(car.Script.HallEffect, 1);
  // The refused writes came with other values, 9 for the lap and 0 for the damage, so the old
  // numbers show that nothing was stored before the error.
  EXPECT_EQ(car.Race.Lap, 2);
  EXPECT_EQ(car.Race.Damage, 12.5f);
  EXPECT_EQ(RaceInfo.TotalLaps, 4);
  EXPECT_EQ(RaceInfo.TankBooms, 5);
  // The string '7' was converted to the number.
  EXPECT_EQ(RaceInfo.RampsDone, 7);
}

// A standing start sets the timer to 4 minus the argument, and a call without a usable number
// gives 0, the same as 4 would. Outside race state 0 the call does nothing.
TEST_F(RaceClassesTest, SetCountdownOnlyDuringTheCountdown) {
  struct Case {
    int32_t state;
    bool flying;
    const char* call;
    float timer;
  };
  // The rolling row worked out: 70 x 27.8 is 1946, less 120 is 1826, divided by 27.8 is about
  // 65.68, times 0.1 is about 6.57. With 4 added and 6 and 3 taken off, the timer is about 1.57.
  const Case cases[] = {
      {0, false, "RaceInfos:SetCountdown()", 0.0f},
      {0, false, "RaceInfos:SetCountdown(1)", 3.0f},
      {0, false, "RaceInfos:SetCountdown(0)", 4.0f},
      {0, false, "RaceInfos:SetCountdown('1')", 0.0f},  // a numeric string counts as none
      {0, false, "RaceInfos:SetCountdown(1, 2)", 0.0f},
      // A rolling start of 27.8 m/s over 70 x 27.8 units counts its roll too.
      {0, true, "RaceInfos:SetCountdown(3)", 4.0f + (70.0f * 27.8f - 120.0f) / 27.8f * 0.1f - 6.0f - 3.0f},
      {1, false, "RaceInfos:SetCountdown(1)", -5.0f},
      {2, false, "RaceInfos:SetCountdown(1)", -5.0f},
  };
  for (const Case& c : cases) {
    RaceState = c.state;
    // -5 is a value none of the accepted rows produces, so finding it afterwards proves the timer
    // was left alone.
    RaceStateTimer = -5.0f;
    CountdownStarted = 0;
    RaceInfo.FlyingStart = c.flying;
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_NEAR(RaceStateTimer, c.timer, 1e-4f) << c.call;
    EXPECT_EQ(CountdownStarted, c.state == 0) << c.call;
  }
}

// One call per method, then the same methods with arguments of the wrong kind, then FinishRace
// before and after the race has ended. RaceState decides how some of the values are counted.
TEST_F(RaceClassesTest, RaceInfoMethodsWriteTheRaceRecords) {
  RaceState = 2;
  RaceStateTimer = 1.5f;
  RaceTotalTime = 10.0f;
  ASSERT_EQ(Run("RaceInfos:SetEngineExit(3) RaceInfos:StartTraffic(5) RaceInfos:SetOppMaxSpeed('36')"
                "RaceInfos:SetPlayerControlEnabled(true) RaceInfos:SetDestroyDamageFactor('2.5')"
                "RaceInfos:ShowMirror(true)"),
            "");
  // The race is over and its timer stands at 1.5, so a wait of 3 s ends at 1.5 + 3 = 4.5.
  EXPECT_EQ(AfterRaceWait, 4.5f) << "counted from now after the race";
  // Counted from the race time: 10 + 5.
  EXPECT_EQ(RaceStartSwitches.TrafficStartTime, 15.0f);
  // The script speaks km/h and the record holds m/s: 36 / 3.6 = 10. This method takes a numeric
  // string, while SetEngineExit below refuses one.
  EXPECT_NEAR(RaceInfo.OpponentTopSpeed, 10.0f, 1e-5f);
  EXPECT_EQ(RaceInfo.PlayerControlEnabled, 1);
  EXPECT_EQ(RaceInfo.DestroyDamageFactor, 2.5f);
  EXPECT_EQ(ScriptShowMirror, 1);
  // Wrong kinds change nothing.
  ASSERT_EQ(Run("RaceInfos:SetEngineExit('3') RaceInfos:StartTraffic() RaceInfos:SetOppMaxSpeed({})"
                "RaceInfos:SetPlayerControlEnabled(0) RaceInfos:ShowMirror(nil)"),
            "");
  // Had the string '3' been taken, the result would be 4.5 as well; the traffic start time is the
  // clearer witness that a bad call leaves the record alone.
  EXPECT_EQ(AfterRaceWait, 4.5f);
  EXPECT_EQ(RaceStartSwitches.TrafficStartTime, 15.0f);
  EXPECT_EQ(RaceInfo.PlayerControlEnabled, 1);
  EXPECT_EQ(ScriptShowMirror, 1);

  // FinishRace finishes the player's car, but not after the race.
  ASSERT_EQ(Run("RaceInfos:FinishRace()"), "");
  EXPECT_EQ(CarArray[0].Flags & CF_Finished, 0u);
  // In state 1 the same call finishes the car and also sets its chase camera state.
  RaceState = 1;
  ASSERT_EQ(Run("RaceInfos:FinishRace()"), "");
  EXPECT_EQ(CarArray[0].Flags & CF_Finished, CF_Finished);
  EXPECT_EQ(CarArray[0].Camera.ChaseState, 1);
  RaceState = 0;
  ASSERT_EQ(Run("RaceInfos:SetEngineExit(3)"), "");
  // In state 0 the timer, still at 1.5, is not added: the wait is the plain 3.
  EXPECT_EQ(AfterRaceWait, 3.0f);
}

// The text is matched without regard to case; numbers and other words are ignored without an
// error.
TEST_F(RaceClassesTest, ObjectiveResultsByTextOnly) {
  NotedObjective objective;
  EXPECT_EQ(Run("RaceInfos:SetObjectiveResult('Success')"), "") << "no objective: nothing";
  // The global borrows a stack object for the length of the test, and TearDown lets go of it
  // without deleting it.
  CurrentObjective = &objective;
  for (const char* call : {"RaceInfos:SetObjectiveResult('failure')", "RaceInfos:SetObjectiveResult(1)",
                           "RaceInfos:SetObjectiveResult('SUCCESS')", "RaceInfos:SetObjectiveResult('Done')",
                           "RaceInfos.SetObjectiveResult(nil, 'Success')"})
    ASSERT_EQ(Run(call), "") << call;
  // Three of the five calls count: 'failure', 'SUCCESS' and the last one. That one passes nil in
  // place of the handle, so this method works without it.
  EXPECT_EQ(objective.result, "fail succeed succeed ");
}

// WaypointsNum looks a car up, takes its route and returns that route's length. The second half
// checks how the stop time changes the markers of the active route.
TEST_F(RaceClassesTest, WaypointsAndTheStopTime) {
  // Route A covers waypoints 0 to 3, route B waypoints 4 and 5.
  WaypointRoute routes[2] = {{"A", 0, 4}, {"B", 4, 2}};
  Waypoint points[6] = {};
  WaypointTables.routes = routes;
  WaypointTables.routeCount = 2;
  WaypointTables.waypoints = points;
  WaypointTables.waypointCount = 6;
  // The car's route is a zero-based index into the tables, so 1 is route B with its two waypoints.
  CarArray[1].Ai.KiRoute = 1;
  CarArray[2].Ai.KiRoute = 7;  // a route the tables do not hold
  struct Case {
    const char* expression;
    const char* value;
  };
  // 1.5 is cut to car 1. Car 2 has a route outside the tables, 3 and -1 are no cars, and the
  // string '1' is not taken as a number; these give 0 instead of an error.
  const Case cases[] = {
      {"RaceInfos:WaypointsNum(1)", "2"},   {"RaceInfos:WaypointsNum(1.5)", "2"},
      {"RaceInfos:WaypointsNum(0)", "0"},   {"RaceInfos:WaypointsNum(2)", "0"},
      {"RaceInfos:WaypointsNum('1')", "0"}, {"RaceInfos:WaypointsNum(3)", "0"},
      {"RaceInfos:WaypointsNum(-1)", "0"},  {"RaceInfos:WaypointsNum()", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;

  RaceMarkerModels[kMarkerStop] = 31;
  RaceMarkerModels[kMarkerWaypoint] = 17;
  ASSERT_TRUE(BuildWaypointRoute(1, 0));
  ASSERT_EQ(Run("RaceInfos:SetStopTime('3')"), "");
  EXPECT_EQ(RaceInfo.StopTime, 3.0f);
  EXPECT_EQ(ActiveRoute[0].Marker, -1) << "a route of two keeps its markers";
  // Route A has four waypoints, so there are two between the ends. With a stop time these two get
  // the stop marker, 31, and with a stop time of 0 they go back to the waypoint marker, 17. The
  // first and last keep -1.
  ASSERT_TRUE(BuildWaypointRoute(0, 0));
  ASSERT_EQ(Run("RaceInfos:SetStopTime(2)"), "");
  const int16_t timed[4] = {-1, 31, 31, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ActiveRoute[i].Marker, timed[i]) << i;
  ASSERT_EQ(Run("RaceInfos:SetStopTime(0)"), "");
  const int16_t plain[4] = {-1, 17, 17, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ActiveRoute[i].Marker, plain[i]) << i;
  // TearDown does not reset the marker models, so the test puts them back itself.
  RaceMarkerModels[kMarkerStop] = RaceMarkerModels[kMarkerWaypoint] = -1;
  FreeActiveRoute();
}

// The flag lives in the player's profile and not in the race records, and the getter must agree
// with the stored slot after each call.
TEST_F(RaceClassesTest, PlayerStatsKeepTheRedHerringFlag) {
  // Whatever the mission script left under the name, the race load
  // publishes the library again.
  ASSERT_EQ(Run("PlayerStats = 5 Cars = 'none'"), "");
  RegisterRaceGlobals();
  struct Case {
    const char* call;
    int32_t slot;
  };
  // The flag is set by exactly one argument that is the boolean true. The rows with false and with
  // 1 each follow a row that set the flag, so they show that these calls clear it and don't just
  // leave it.
  const Case cases[] = {
      {"PlayerStats.SetRedHerringFlag(true)", 1},       {"PlayerStats.SetRedHerringFlag(false)", 0},
      {"PlayerStats.SetRedHerringFlag(true)", 1},       {"PlayerStats.SetRedHerringFlag(1)", 0},
      {"PlayerStats.SetRedHerringFlag(true, true)", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(profile_.slots[40], c.slot) << c.call;
    EXPECT_EQ(Eval("PlayerStats.GetRedHerringFlag()"), c.slot ? "true" : "false") << c.call;
  }
}

// Runs each keyword of SetKiModule from the same starting values, so a field that differs
// afterwards was changed by the call. Keywords are matched without regard to case, and an unknown
// one or a table is ignored.
TEST_F(RaceClassesTest, SetKiModuleKeywords) {
  AutoStruct& car = CarArray[1];
  WaypointRoute routes[1] = {{"A", 0, 3}};
  Waypoint points[3] = {};
  WaypointTables.routes = routes;
  WaypointTables.routeCount = 1;
  WaypointTables.waypoints = points;
  WaypointTables.waypointCount = 3;
  // The expected values come from these rules. A top speed of 100 km/h is stored as 27.78 m/s;
  // none, a negative one or 4000 gives 1000. GegPerf 20 gives 0.4 and 150 gives 1.0. Hunt cuts 0.9
  // to car 0 and uses distance 10 when none is given; its own index or a missing car makes it
  // idle. Waypoint needs a route and otherwise goes idle as well.
  struct Case {
    const char* args;
    int32_t route;  // the car's route before
    int32_t mode;   // KiMode before
    // after:
    int32_t state, kiMode, target;
    float maxSpeed, gegPerf, huntDistance, stopTime;
    uint8_t present;
  };
  // The starting values every case gets.
  const Case cases[] = {
      {"'maxspeed'", -1, 0, 5, 0, -1, 1000.0f, 0.5f, 0, 4, 1},
      {"'MaxSpeed', 100", -1, 0, 5, 0, -1, 27.777779f, 0.5f, 0, 4, 1},
      {"'MaxSpeed', 4000", -1, 0, 5, 0, -1, 1000.0f, 0.5f, 0, 4, 1},
      {"'MaxSpeed', -3", -1, 0, 5, 0, -1, 1000.0f, 0.5f, 0, 4, 1},
      {"'GegPerf', 20", -1, 0, 5, 0, -1, 50.0f, 0.4f, 0, 4, 1},
      {"'gegperf', 150", -1, 0, 5, 0, -1, 50.0f, 1.0f, 0, 4, 1},
      {"'GegPerf'", -1, 0, 5, 0, -1, 50.0f, 0.5f, 0, 4, 1},
      {"'Idle'", -1, 0, 7, 0, -1, 50.0f, 0.5f, 0, 4, 1},
      {"'Hunt'", -1, 0, 7, 0, -1, 50.0f, 0.5f, 0, 4, 1},
      {"'Hunt', 1", -1, 0, 7, 0, -1, 50.0f, 0.5f, 0, 4, 1},  // its own index
      {"'Hunt', 3", -1, 0, 7, 0, -1, 50.0f, 0.5f, 0, 4, 1},  // no such car
      {"'HUNT', 0.9", -1, 0, 0, 2, 0, 50.0f, 0.5f, 10, 4, 1},
      {"'Hunt', '2', 25", -1, 0, 0, 2, 2, 50.0f, 0.5f, 25, 4, 1},
      {"'Cruising'", -1, 3, 0, 1, -1, 50.0f, 0.5f, 0, 4, 1},
      {"'Waypoint', 3", -1, 0, 7, 0, -1, 50.0f, 0.5f, 0, 4, 1},  // no route: idle
      {"'Waypoint', 3", 0, 0, 0, 3, 1, 50.0f, 0.5f, 0, 3, 1},
      {"'WaypointCruise'", 0, 1, 0, 3, 1, 50.0f, 0.5f, 0, 0, 1},
      {"'WaypointStopTime', 5", 0, 1, 5, 1, -1, 50.0f, 0.5f, 0, 4, 1},  // cruising: nothing
      {"'Visibility', false", -1, 0, 5, 0, -1, 50.0f, 0.5f, 0, 4, 0},
      {"'Visibility', 0", -1, 0, 5, 0, -1, 50.0f, 0.5f, 0, 4, 1},  // 0 is true to a script
      {"'Visibility'", -1, 0, 5, 0, -1, 50.0f, 0.5f, 0, 4, 1},
      {"'Fly'", -1, 0, 5, 0, -1, 50.0f, 0.5f, 0, 4, 1},
      {"{}", -1, 0, 5, 0, -1, 50.0f, 0.5f, 0, 4, 1},
  };
  for (const Case& c : cases) {
    CarAi& ai = car.Ai;
    ai.KiRoute = c.route;
    // Starting at waypoint 1 makes it visible that the waypoint rows aim at the position the car
    // had reached: their target is 1, not 0.
    ai.KiRoutePos = 1;
    ai.KiMode = c.mode;
    ai.KiScripted = c.mode != 0;
    // 5 marks an untouched state. In the table, 7 goes with idling and 0 with a hunt, cruise or
    // waypoint drive that has started.
    ai.KiState = 5;
    ai.KiTarget = -1;
    ai.MaxSpeed = 50.0f;
    ai.GegPerf = 0.5f;
    ai.HuntDistance = 0;
    ai.WaypointStopTime = 4;
    // Set before each call, because the check at the end of the loop is about whether the call
    // clears it.
    ai.KiWasCruising = 1;
    car.Present = 1;
    const std::string code = "Cars[1]:SetKiModule(" + std::string(c.args) + ")";
    ASSERT_EQ(Run(code), "") << code;
    EXPECT_EQ(ai.KiState, c.state) << code;
    EXPECT_EQ(ai.KiMode, c.kiMode) << code;
    EXPECT_EQ(ai.KiTarget, c.target) << code;
    EXPECT_NEAR(ai.MaxSpeed, c.maxSpeed, 1e-5f) << code;
    EXPECT_NEAR(ai.GegPerf, c.gegPerf, 1e-6f) << code;
    EXPECT_EQ(ai.HuntDistance, c.huntDistance) << code;
    EXPECT_EQ(ai.WaypointStopTime, c.stopTime) << code;
    EXPECT_EQ(car.Present, c.present) << code;
    // Every call forgets the cruising before, unless it starts waypoints from it.
    EXPECT_EQ(ai.KiWasCruising, std::strcmp(c.args, "'WaypointCruise'") == 0) << code;
  }
  // "Cruising" empties the recent roads.
  EXPECT_EQ(Run("Cars[1]:SetKiModule('Cruising')"), "");
  // -1 stands for no road, in each entry of the list.
  for (int16_t s : car.Ai.KiRecentSegments) EXPECT_EQ(s, -1);
  EXPECT_EQ(car.Ai.KiScripted, 1);
}

// Goes through the methods that write to a car's record one after another. The steps build on each
// other: the explosion started here is the one Repair has to undo at the end.
TEST_F(RaceClassesTest, CarMethodsWriteTheCarRecord) {
  AutoStruct& car = CarArray[1];
  // Car 1 gets siren lamps and car 2 does not, so SetSiren returns true for the one and false for
  // the other.
  car.Models.HasSirenLamps = 1;
  car.Models.SirenPhase = 0.9f;
  struct Siren {
    const char* call;
    const char* result;
    int32_t mode;
    uint8_t on;
  };
  // The first boolean gives mode 1 whatever the second one is; the second alone gives mode 2, and
  // neither gives 0. SirenOn is 1 in both modes.
  const Siren sirens[] = {
      {"Cars[1]:SetSiren(true, true)", "true", 1, 1},   {"Cars[1]:SetSiren(false, true)", "true", 2, 1},
      {"Cars[1]:SetSiren(false, false)", "true", 0, 0}, {"Cars[1]:SetSiren(true, false)", "true", 1, 1},
      {"Cars[2]:SetSiren(true, true)", "false", 0, 0},  // no siren
  };
  for (const Siren& s : sirens) {
    EXPECT_EQ(Eval(s.call), s.result) << s.call;
    // Each row names its car inside the call text, so the record to check is chosen from the first
    // seven characters.
    const AutoStruct& c = std::strncmp(s.call, "Cars[2]", 7) == 0 ? CarArray[2] : car;
    EXPECT_EQ(c.Controls.SirenMode, s.mode) << s.call;
    EXPECT_EQ(c.Controls.SirenOn, s.on) << s.call;
  }
  for (const char* call : {"Cars[1]:SetSiren(true)", "Cars[1]:SetSiren(true, 1)", "Cars[1]:SetSiren()"})
    EXPECT_EQ(ErrorOf(call), "2 booleans expected as parameters!") << call;
  // Still the mode of the last accepted call on car 1: the three refused calls changed nothing.
  EXPECT_EQ(car.Controls.SirenMode, 1);

  // SetBack: 2 s by default, at least 0.001 s.
  struct SetBack {
    const char* call;
    float timer;
  };
  // A numeric string is converted, and a table counts as no argument. 0 is raised to the minimum
  // and does not fall back to the default.
  for (const SetBack& s : {SetBack{"Cars[1]:SetBack()", 2.0f}, SetBack{"Cars[1]:SetBack(0)", 0.001f},
                           SetBack{"Cars[1]:SetBack('3')", 3.0f}, SetBack{"Cars[1]:SetBack({})", 2.0f}}) {
    // Cleared before each call, so a 1 afterwards comes from that call and not from the one
    // before.
    car.Camera.ChaseState = 0;
    ASSERT_EQ(Run(s.call), "") << s.call;
    EXPECT_EQ(car.Race.SetBackTimer, s.timer) << s.call;
    EXPECT_EQ(car.Camera.ChaseState, 1) << s.call;
  }

  // Explode starts one explosion.
  car.Camera.ChaseState = 0;
  ASSERT_EQ(Run("Cars[1]:Explode(1.5) Cars[1]:Explode(4)"), "");
  EXPECT_EQ(car.Effects.ExplosionStep, kExplosionStarted);
  // The delay is stored as a negative time. The second call, with 4, came while the explosion was
  // already under way and did not replace the 1.5.
  EXPECT_EQ(car.Effects.ExplosionTimer, -1.5f);
  EXPECT_EQ(car.Camera.ChaseState, 1);
  ASSERT_EQ(Run("Cars[2]:Explode('soon')"), "");
  EXPECT_EQ(CarArray[2].Effects.ExplosionTimer, 0.0f);

  // The speed marker in the HUD's unit.
  ASSERT_EQ(Run("Cars[1]:SetSpeedMarker(100)"), "");
  EXPECT_EQ(car.Script.SpeedMarkerShown, 1);
  EXPECT_EQ(car.Script.SpeedMarkerValue, 100.0f);
  ASSERT_EQ(Run("Cars[1]:SetSpeedMarker(false) Cars[1]:SetSpeedMarker(1, 2)"), "");
  // false hides the marker but keeps its value. The call with two arguments neither shows it again
  // nor stores the 1.
  EXPECT_EQ(car.Script.SpeedMarkerShown, 0);
  EXPECT_EQ(car.Script.SpeedMarkerValue, 100.0f);
  GameSwitches.SpeedUnitMph = 1;
  ASSERT_EQ(Run("Cars[1]:SetSpeedMarker('100')"), "");
  // Switched back at once and not at the end, because TearDown does not restore this setting.
  GameSwitches.SpeedUnitMph = 0;
  EXPECT_EQ(car.Script.SpeedMarkerShown, 1);
  // The script's value is in km/h; with the mph switch on, 100 is stored as about 62.14.
  EXPECT_NEAR(car.Script.SpeedMarkerValue, 62.14268f, 1e-4f);

  // Dirt, and its error text.
  ASSERT_EQ(Run("Cars[1]:SetDirt(true)"), "");
  // The field holds a direction of change: 1 for dirtier, -1 for cleaner.
  EXPECT_EQ(car.Draw.DirtChange, 1);
  ASSERT_EQ(Run("Cars[1]:SetDirt(false)"), "");
  EXPECT_EQ(car.Draw.DirtChange, -1);
  EXPECT_EQ(ErrorOf("Cars[1]:SetDirt(1)"), "AutoStruct_SetDirt(): 1 boolean expected as parameters!");

  // Repair undoes the explosion and the wreck.
  car.Wrecked = 1;
  ASSERT_EQ(Run("Cars[1]:Repair()"), "");
  EXPECT_EQ(car.Wrecked, 0);
  EXPECT_EQ(car.Effects.ExplosionStep, kExplosionNone);
}

// GetDistanceTo works between body positions, while BelowIndex uses the cars' boxes, which are
// given in units a tenth as large. A body height of 0.9 is therefore 9 box units.
TEST_F(RaceClassesTest, DistancesAndTheCarAbove) {
  // Car 0 at the origin; car 1 4 m up on it, turned a quarter about y; car 2
  // far away.
  for (int32_t i = 0; i < 3; ++i) {
    AutoStruct& car = CarArray[i];
    // The minimum corner followed by the maximum corner: 20 wide, 15 high and 40 long, with the
    // floor at height 0.
    const float box[6] = {-10, 0, -20, 10, 15, 20};
    std::memcpy(car.Handling.LocalBox, box, sizeof box);
    // Indices 0, 4 and 8 are the diagonal, so this is the identity matrix: the cars start
    // unturned.
    for (int k = 0; k < 9; ++k) car.Rot[k] = k % 4 == 0 ? 1.0f : 0.0f;
  }
  const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  std::memcpy(CarArray[1].Rot, turned, sizeof turned);
  CarArray[1].Body.position = Vec3{0.5f, 1.6f, 0};
  // 30 and 40 along two axes make a distance of 50, and the text compared below stays a whole
  // number.
  CarArray[2].Body.position = Vec3{30, 0, 40};
  EXPECT_EQ(Eval("Cars[0]:GetDistanceTo(Cars[2])"), "50");
  EXPECT_EQ(Eval("Cars[2]:GetDistanceTo(Cars[2])"), "0");
  // Car 0 lies just below car 1's floor (16 units below), within 10.
  EXPECT_EQ(Eval("Cars[0]:BelowIndex()"), "nil");
  // 9 units is inside the reach of 10, where the 16 before was outside, so the same question now
  // finds car 1.
  CarArray[1].Body.position.y = 0.9f;
  EXPECT_EQ(Eval("Cars[0]:BelowIndex()"), "1");
  EXPECT_EQ(Eval("Cars[1]:BelowIndex()"), "nil") << "the car above is not below car 0";
  // Position and box are unchanged, so the presence flag alone decides this answer.
  CarArray[1].Present = 0;
  EXPECT_EQ(Eval("Cars[0]:BelowIndex()"), "nil") << "a car that is not present";
  CarArray[1].Present = 1;
  CarArray[1].Body.position.z = 2.4f;  // 24 units along car 1's x axis, whose box reaches 13
  EXPECT_EQ(Eval("Cars[0]:BelowIndex()"), "nil");
}

// The fuse is given in seconds. With no argument, a string that is no number, or NaN, which 0/0
// yields in Lua, it falls back to 0.001, so a NaN is not stored.
TEST_F(RaceClassesTest, TrafficCarsLightTheirFuse) {
  struct Case {
    const char* call;
    float fuse;
  };
  const Case cases[] = {
      {"TrafficCars[0]:Explode()", 0.001f},
      {"TrafficCars[0]:Explode(2)", 2.0f},
      {"TrafficCars[0]:Explode('x')", 0.001f},
      {"TrafficCars[0]:Explode(0/0)", 0.001f},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(traffic_[0].FuseTime, c.fuse) << c.call;
  }
  // The calls went to car 0, so the other record must still be at zero.
  EXPECT_EQ(traffic_[1].FuseTime, 0.0f);
}

// The speed comes in km/h and is stored in m/s: 180 / 3.6 = 50. Both numbers must be given and
// nothing more; otherwise neither speed nor acceleration changes. The visibility command is 1 to
// show, -1 to hide and 0 when nothing is pending, and it takes a real boolean, so the number 1 is
// ignored.
TEST_F(RaceClassesTest, HelicoptersTakeASpeedAndAShowOrHide) {
  struct Case {
    const char* call;
    float targetSpeed;
    float accel;
    int32_t command;
  };
  // Each case starts from a helicopter at 36 km/h with 5 m/s^2, nothing
  // pending.
  const Case cases[] = {
      {"Helis[1]:SetSpeed(180, 2.5)", 50.0f, 2.5f, 0},
      {"Helis[1]:SetSpeed('180', 2.5)", 10.0f, 5.0f, 0},  // a numeric string is no number here
      {"Helis[1]:SetSpeed(180)", 10.0f, 5.0f, 0},
      {"Helis[1]:SetSpeed(180, 2.5, 1)", 10.0f, 5.0f, 0},
      {"Helis[1]:SetVisible(true)", 10.0f, 5.0f, 1},
      {"Helis[1]:SetVisible(false)", 10.0f, 5.0f, -1},
      {"Helis[1]:SetVisible(1)", 10.0f, 5.0f, 0},
      {"Helis[1]:SetVisible()", 10.0f, 5.0f, 0},
  };
  for (const Case& c : cases) {
    AniXBody& heli = HeliArray[1];
    // Put back before each case, so a refused call is recognised by the old 10 and 5.
    heli.TargetSpeed = 10.0f;
    heli.Accel = 5.0f;
    heli.VisibilityCommand = 0;
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_NEAR(heli.TargetSpeed, c.targetSpeed, 1e-4f) << c.call;
    EXPECT_EQ(heli.Accel, c.accel) << c.call;
    EXPECT_EQ(heli.VisibilityCommand, c.command) << c.call;
  }
  EXPECT_EQ(HeliArray[0].VisibilityCommand, 0) << "only the object's own helicopter";
}

// A train takes the same two numbers as a helicopter, and a negative speed is allowed: -36 km/h
// becomes -10 m/s. The value is written to the train's first wagon alone.
TEST_F(RaceClassesTest, TrainsTakeASpeedOnTheirFirstWagon) {
  struct Case {
    const char* call;
    float targetSpeed;
    float accel;
  };
  // Each case starts from the second train at 36 km/h with 5 m/s^2.
  const Case cases[] = {
      {"Trains[1]:SetSpeed(90, 1.5)", 25.0f, 1.5f},   {"Trains[1]:SetSpeed(-36, 2)", -10.0f, 2.0f},
      {"Trains[1]:SetSpeed('90', 1.5)", 10.0f, 5.0f},  // a numeric string is no number here
      {"Trains[1]:SetSpeed(90)", 10.0f, 5.0f},        {"Trains[1]:SetSpeed(90, 1.5, 1)", 10.0f, 5.0f},
      {"Trains[1]:SetSpeed(90, true)", 10.0f, 5.0f},
  };
  for (const Case& c : cases) {
    // Wagon 3 is the whole second train and so its first wagon.
    TrainBody& wagon = TrainWagonArray[3];
    wagon.TargetSpeed = 10.0f;
    wagon.Accel = 5.0f;
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_NEAR(wagon.TargetSpeed, c.targetSpeed, 1e-4f) << c.call;
    EXPECT_EQ(wagon.Accel, c.accel) << c.call;
  }
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(TrainWagonArray[i].TargetSpeed, 10.0f) << "only the object's own train";
  // 72 km/h is 20 m/s. The two wagons coupled behind keep their 10, as the values are not copied
  // along the chain.
  ASSERT_EQ(Run("Trains[0]:SetSpeed(72, 3)"), "");
  EXPECT_NEAR(TrainWagonArray[0].TargetSpeed, 20.0f, 1e-4f);
  EXPECT_EQ(TrainWagonArray[1].TargetSpeed, 10.0f) << "the wagons behind follow the first";
}

// A speed or acceleration that is not finite or beyond any train's or
// helicopter's (1e39 is infinite as a float) is the script's error: the
// vehicle keeps what it had, so no NaN reaches its pose or speed.
TEST_F(RaceClassesTest, ARailSpeedOutOfRangeIsRefusedAndNothingStored) {
  const char* const speedError = "bad argument #1 to 'SetSpeed' (speed between -1000 and 1000 km/h expected)";
  const char* const accelError =
      "bad argument #2 to 'SetSpeed' (acceleration between 0 and 100 m/s^2 expected)";
  struct Case {
    const char* args;
    const char* error;
  };
  // The speed is checked before the acceleration: with both out of range, the first row reports
  // the speed. The limits themselves are allowed, which the last two rows show with -1000 and 0,
  // then 1000 and 100. A null error marks an accepted call.
  const Case cases[] = {
      {"(-1e39, 1e39)", speedError}, {"(1/0, 5)", speedError},  {"(-1/0, 5)", speedError},
      {"(0/0, 5)", speedError},      {"(1001, 5)", speedError}, {"(90, 1e39)", accelError},
      {"(90, 1/0)", accelError},     {"(90, 0/0)", accelError}, {"(90, -1)", accelError},
      {"(90, 101)", accelError},     {"(-1000, 0)", nullptr},   {"(1000, 100)", nullptr},
  };
  for (const char* vehicle : {"Helis[1]", "Trains[1]"}) {
    for (const Case& c : cases) {
      AniXBody& heli = HeliArray[1];
      TrainBody& wagon = TrainWagonArray[3];
      // Both vehicles are reset although a row uses one of them, so the checks below need no case
      // for the other.
      heli.TargetSpeed = wagon.TargetSpeed = 10.0f;
      heli.Accel = wagon.Accel = 5.0f;
      const std::string call = std::string(vehicle) + ":SetSpeed" + c.args;
      const bool isHeli = vehicle[0] == 'H';
      // References, not copies: they are bound before the call and must show what the call stored.
      const float& speed = isHeli ? heli.TargetSpeed : wagon.TargetSpeed;
      const float& accel = isHeli ? heli.Accel : wagon.Accel;
      if (c.error) {
        EXPECT_EQ(ErrorOf(call.c_str()), c.error) << call;
        EXPECT_EQ(speed, 10.0f) << call;
        EXPECT_EQ(accel, 5.0f) << call;
      } else {
        ASSERT_EQ(Run(call.c_str()), "") << call;
        // 1000 km/h is about 277.8 m/s, so a magnitude above 200 shows the limit value was
        // converted and stored, for either sign.
        EXPECT_TRUE(std::isfinite(speed) && std::fabs(speed) > 200.0f) << call;
        EXPECT_TRUE(accel == 0.0f || accel == 100.0f) << call;
      }
    }
  }
}

// Calls methods with a dot so that the handle is passed by hand and can belong to the wrong class.
// The method must raise an error before it uses the record, because reading one class's record as
// another's would touch unrelated memory.
TEST_F(RaceClassesTest, AHandleOfAnotherClassIsRefusedNotRead) {
  struct Case {
    const char* code;
    int argument;
    const char* method;
    const char* got;
  };
  // The handle counts as argument 1, so the other car in GetDistanceTo is argument 2. The last
  // word of the message is Lua's type name; a missing argument is "no value".
  const Case cases[] = {
      {"Cars[0].GetDistanceTo(Cars[0], RaceInfos)", 2, "GetDistanceTo", "userdata"},
      {"Cars[0].GetDistanceTo(Cars[0], TrafficCars[0])", 2, "GetDistanceTo", "userdata"},
      {"Cars[0].GetDistanceTo(Cars[0], Helis[1])", 2, "GetDistanceTo", "userdata"},
      {"Cars[0].GetDistanceTo(Cars[0], 5)", 2, "GetDistanceTo", "number"},
      {"Cars[0].GetDistanceTo(Cars[0])", 2, "GetDistanceTo", "no value"},
      {"Cars[0].Index(RaceInfos)", 1, "Index", "userdata"},
      {"Cars[0].SetSiren(TrafficCars[0], true, true)", 1, "SetSiren", "userdata"},
      {"Cars[0].Explode(Helis[0])", 1, "Explode", "userdata"},
      {"Cars[0].SetKiModule(TrafficCars[1], 'Idle')", 1, "SetKiModule", "userdata"},
      {"Cars[0].Repair(RaceInfos)", 1, "Repair", "userdata"},
      {"Cars[0].BelowIndex(Helis[0])", 1, "BelowIndex", "userdata"},
      {"RaceInfos.FinishRace(Cars[0])", 1, "FinishRace", "userdata"},
      {"RaceInfos.SetCountdown(Cars[0], 1)", 1, "SetCountdown", "userdata"},
      {"RaceInfos.WaypointsNum(TrafficCars[0], 0)", 1, "WaypointsNum", "userdata"},
      {"TrafficCars[0].Explode(Cars[0])", 1, "Explode", "userdata"},
      {"TrafficCars[0].Index(Helis[0])", 1, "Index", "userdata"},
      {"Helis[0].Index(TrafficCars[0])", 1, "Index", "userdata"},
      {"Helis[0].Index(Cars[0])", 1, "Index", "userdata"},
      {"Helis[0].SetSpeed(Cars[0], 100, 5)", 1, "SetSpeed", "userdata"},
      {"Helis[0].SetVisible(TrafficCars[0], true)", 1, "SetVisible", "userdata"},
      {"Helis[0].SetSpeed(Trains[0], 100, 5)", 1, "SetSpeed", "userdata"},
      {"Cars[0].GetDistanceTo(Cars[0], Trains[1])", 2, "GetDistanceTo", "userdata"},
      {"Cars[0].SetSiren(Trains[0], true, true)", 1, "SetSiren", "userdata"},
      {"TrafficCars[0].Explode(Trains[0])", 1, "Explode", "userdata"},
      {"Trains[0].Index(Cars[0])", 1, "Index", "userdata"},
      {"Trains[0].Index(Helis[1])", 1, "Index", "userdata"},
      {"Trains[0].SetSpeed(Helis[0], 100, 5)", 1, "SetSpeed", "userdata"},
      {"Trains[0].SetSpeed(TrafficCars[1], 100, 5)", 1, "SetSpeed", "userdata"},
      {"Trains[0].SetSpeed(RaceInfos, 100, 5)", 1, "SetSpeed", "userdata"},
      {"Trains[0].SetSpeed(7, 100, 5)", 1, "SetSpeed", "number"},
  };
  for (const Case& c : cases) {
    const std::string expected = "bad argument #" + std::to_string(c.argument) + " to '" + c.method +
                                 "' (LuaObject expected, got " + c.got + ")";
    EXPECT_EQ(ErrorOf(c.code), expected) << c.code;
  }
  // The refused calls would have finished, exploded or moved something. These fields still hold
  // their starting values, so none of them got as far as writing.
  EXPECT_EQ(CarArray[0].Flags & CF_Finished, 0u);
  EXPECT_EQ(CarArray[0].Effects.ExplosionStep, kExplosionNone);
  EXPECT_EQ(traffic_[0].FuseTime, 0.0f);
  EXPECT_EQ(HeliArray[0].VisibilityCommand, 0);
  EXPECT_EQ(TrainWagonArray[0].TargetSpeed, 10.0f);

  // A handle kept past its traffic array names no record any more.
  ASSERT_EQ(Run("Kept = TrafficCars[1]"), "");
  // Lowering the count puts index 1 out of range while the memory is still there. The handle is
  // checked against the count at the time of the call, and the record can still be read below to
  // show it was not written.
  TrafficCarCount = 1;
  EXPECT_EQ(ErrorOf("Kept.Explode(Kept)"), "bad argument #1 to 'Explode' (LuaObject expected, got userdata)");
  EXPECT_EQ(traffic_[1].FuseTime, 0.0f);
  // So does one kept past the race's trains.
  ASSERT_EQ(Run("KeptTrain = Trains[1]"), "");
  // Three wagons leave only the first train, so the kept handle's wagon 3 is past the end.
  TrainWagonCount = 3;
  EXPECT_EQ(ErrorOf("KeptTrain.SetSpeed(KeptTrain, 100, 5)"),
            "bad argument #1 to 'SetSpeed' (LuaObject expected, got userdata)");
  EXPECT_EQ(TrainWagonArray[3].TargetSpeed, 10.0f);
}

}  // namespace
