// Every race type on the demo circuit, through the real load and step with
// the scripted driver, to the end its rules give it: the finish, a
// knock-out, a time-out, a wreck, a lost lead, a landing, or a race that
// runs on; then the results the front end's results screen compiles, and
// the mission goals of a mission race.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ai/ki_driver.h"
#include "ai/race_line.h"
#include "cars/car_place.h"
#include "frame/winmain.h"
#include "game/demo_drive.h"
#include "game/frame_order.h"
#include "physics/rigid_body.h"
#include "race/car_resets.h"
#include "race/engine_notify.h"
#include "race/race_results.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/race_setup.h"
#include "state/views.h"
#include "world/named_objects.h"
#include "world/terrain_height.h"

namespace {

using race_load_fixture::DemoDrivingTest;

struct RaceCase;
void PrintTo(const RaceCase& c, std::ostream* os);

// How a race ends.
enum class End {
  kFinish,    // the player's car finishes; the race closes ("QuitRace")
  kRunsOn,    // a lap ends nothing: the race runs on
  kTimeOut,   // the player's time runs out: out, wrecked by kind 1
  kKnockOut,  // the player's car is last after a lap: out, wrecked by kind 2
  kBlownUp,   // the player's car blows up and is out (the mission flow closes the race)
  kByRule,    // the race type's rule finishes the player
};

struct RaceCase {
  const char* name;
  int32_t type;
  std::vector<int32_t> cars;  // catalogue ids, the player's first (grid position 1 on)
  int32_t track;              // the circuit (2), or the waypoint route (1) of the route races
  int32_t laps;
  End end;
  float speed;                   // the scripted driver's, m/s
  std::function<void()> setup;   // the race info beyond the demo race's
  std::function<void()> expect;  // what the end leaves beyond the common checks
};

// What happens once the race runs; a row's setup may name it.
void (*AfterStart)() = nullptr;

void PrintTo(const RaceCase& c, std::ostream* os) {
  *os << c.name;
}

// A mission-state function per event, each appending to the global Seen.
constexpr const char* kEventScript = R"lua(
Seen = ''
function OnLapDone(car, n) Seen = Seen .. 'L' .. n .. ' ' end
function OnRaceFinished(car) Seen = Seen .. 'F ' end
function OnWrecked() Seen = Seen .. 'W ' end
)lua";

class RaceMatrixTest : public DemoDrivingTest, public testing::WithParamInterface<RaceCase> {
 protected:
  void TearDown() override {
    CurrentRaceSetup = nullptr;
    AfterStart = nullptr;
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
  bool Posted(const char* name) const {
    for (const FE_Notification& n : EngineLink.Notifications)
      if (n.Name == name) return true;
    return false;
  }
  std::string Seen() {
    lua_State* L = g_ScriptWorld.State;
    if (!L) return "";
    lua_getglobal(L, "Seen");
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
  }
};

AutoStruct& Player() {
  return CarArray[PlayerCarIndex];
}

TEST_P(RaceMatrixTest, RunsToItsEnd) {
  const RaceCase& c = GetParam();
  SetRace(c.cars);
  RaceInfo.TrackNumber = c.track;
  RaceInfo.RaceMode = c.type;
  RaceInfo.TotalLaps = c.laps;
  if (c.setup) c.setup();
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(g_ScriptWorld.Reserve(0, 0));
  ASSERT_NE(g_ScriptWorld.State, nullptr);
  ASSERT_EQ(luaL_dostring(g_ScriptWorld.State, kEventScript), 0);

  ASSERT_TRUE(RunToStart()) << "the countdown never ended";
  EXPECT_TRUE(RaceRunning);
  EXPECT_FALSE(Player().Flags & CF_StartHold);
  if (AfterStart) AfterStart();
  AutoStruct& p = Player();
  switch (c.end) {
    case End::kFinish:
    case End::kByRule: {
      ASSERT_TRUE(DriveUntil(
          240.0f, [&] { return (p.Flags & CF_Finished) != 0; }, 0.04f, c.speed))
          << "lap " << p.Race.Lap << ", state " << RaceState;
      EXPECT_EQ(WonByRule, c.end == End::kByRule);
      EXPECT_TRUE(DriveUntil(30.0f, [&] { return Posted("QuitRace"); })) << "the race never closed";
      EXPECT_EQ(RaceState, 2);
      break;
    }
    case End::kRunsOn:
      // A lap (where the race type counts them) or half a minute ends
      // nothing; five more seconds neither.
      if (RaceType != 6 && RaceLineLoaded()) {
        ASSERT_TRUE(DriveUntil(
            240.0f, [&] { return p.Race.Lap > c.laps; }, 0.04f, c.speed));
      } else {
        DriveUntil(
            30.0f, [] { return false; }, 0.04f, c.speed);
      }
      DriveUntil(
          5.0f, [] { return false; }, 0.04f, c.speed);
      EXPECT_FALSE(p.Flags & (CF_Finished | CF_Out));
      EXPECT_FALSE(Posted("QuitRace"));
      if (RaceType != 6 && RaceLineLoaded()) {
        EXPECT_GT(p.Rules.BestLapTime, 0.0f) << "the lap is timed all the same";
      }
      break;
    case End::kTimeOut:
    case End::kKnockOut: {
      const int kind = c.end == End::kTimeOut ? 1 : 2;
      ASSERT_TRUE(DriveUntil(
          240.0f, [&] { return p.Wrecked != 0; }, 0.04f, c.speed))
          << "lap " << p.Race.Lap << ", position " << p.Race.Position;
      EXPECT_EQ(p.Race.WreckKind, kind);
      EXPECT_TRUE(p.Flags & CF_Out);
      EXPECT_FALSE(p.Racing);
      EXPECT_TRUE(AllPlayersOut);
      EXPECT_TRUE(DriveUntil(240.0f, [&] { return Posted("QuitRace"); })) << "the race never closed";
      break;
    }
    case End::kBlownUp:
      ASSERT_TRUE(DriveUntil(
          60.0f, [&] { return p.StateWord == kCarStateExploded; }, 0.04f, c.speed))
          << "lap " << p.Race.Lap << ", position " << p.Race.Position;
      EXPECT_TRUE(p.Flags & CF_Out);
      EXPECT_FALSE(p.Flags & CF_Finished);
      break;
  }
  if (c.expect) c.expect();

  // The results screen.
  RaceSetup setup;
  CurrentRaceSetup = &setup;
  CompileRaceResults();
  if (c.type == 6) return;
  const RaceSetupCarSlot& row = setup.Cars[PlayerCarIndex];
  EXPECT_EQ(row.OrderValue, RaceInfo.Entries[PlayerCarIndex].RacePosition);
  EXPECT_EQ(row.Points, p.Rules.CarPoints);
  if (p.Rules.BestLapTime > 0.0f) {
    char best[32];
    FormatResultTime(p.Rules.BestLapTime, best, sizeof best);
    EXPECT_EQ(row.ResultBestLap, best) << "the results show the lap time the rules kept";
  }
  if (c.end == End::kFinish) {
    EXPECT_NE(row.ResultBestLap, "-:--.--");
    EXPECT_NE(Seen().find("F "), std::string::npos) << Seen();
  }
}

// One step of the scripted driver at `speed` m/s.
void DriveStep(float speed) {
  FrameTime = 0.04f;
  testsupport::ScriptedDriverInput(Player(), PlayerInput[0], speed);
  SimulationStep();
}

// The opponents blow up once the race runs (as the script's Car.Explode
// has them do).
void OpponentsBlowUp() {
  for (int32_t i = 0; i < CarCount; ++i)
    if (i != PlayerCarIndex) StartCarExplosion(&CarArray[i], 0.0f);
}

// The opponent stops after it has begun its lap, and the player's car
// comes to stand 40 units behind it: the player holds it.
void PlayerHoldsTheStoppedOpponent() {
  RaceInfo.CatchTime = 1.0f;
  AutoStruct& o = CarArray[1];
  for (int s = 0; s < 1500 && o.Race.Lap == 0; ++s) DriveStep(15.0f);
  ASSERT_GT(o.Race.Lap, 0) << "the opponent never began its lap";
  SetKiModule(&o, "Idle", KiModuleArgs{});
  for (int s = 0; s < 500 && o.State.Speed >= 0.5f; ++s) DriveStep(0.0f);
  ASSERT_LT(o.State.Speed, 1.0f) << "the opponent never stopped";
  const float* f = &o.Rot[0];
  const float at[3] = {o.Pos[0] - 40.0f * f[2], o.Pos[1], o.Pos[2] - 40.0f * f[8]};
  PlaceCarAt(&Player(), at[0], at[1], at[2], o.Rot, o.Track.Point);
}

// Every opponent caught: the player is finished by the rule, once, before
// a lap is driven; the race-line distance is the car's own again after it.
void WonByCatching() {
  const AutoStruct& p = Player();
  EXPECT_EQ(p.Race.Outcome, 1);
  EXPECT_EQ(p.Race.Position, 1);
  EXPECT_EQ(p.Race.Lap, RaceInfo.TotalLaps + 1);
  EXPECT_EQ(p.Rules.LastLapTime, 0.0f) << "no lap was driven";
  for (int32_t i = 0; i < CarCount; ++i) {
    if (i == PlayerCarIndex) continue;
    EXPECT_TRUE(CarArray[i].Wrecked) << "car " << i;
  }
  EXPECT_NE(p.Track.Dist, RaceLine[RaceLineCount - 1].Dist) << "the win rewrote the distance after it";
}

// The checkpoint races' gate time: gate 0 gives 3 s.
void ThreeSecondsAtGateZero() {
  RaceInfo.Checkpoints[0].Time = 3.0f;
}

const RaceCase kRaces[] = {
    {"SingleRace", 1, {1}, 2, 1, End::kFinish, 15, nullptr, [] { EXPECT_EQ(CarArray[0].Race.Lap, 2); }},
    {"Training",
     2,
     {1},
     2,
     1,
     End::kRunsOn,
     15,
     nullptr,
     [] {
       // Quitting from the pause menu hands back the laps driven.
       EndRaceAndQuit();
       EXPECT_EQ(EngineLink.DataSet->GetCellAt(3, 4, 1).ToInt(), CarArray[0].Race.LapCounter - 1);
     }},
    {"Waypoint", 3, {1}, 1, 1, End::kTimeOut, 15, [] { RaceInfo.Goal3Limit = 30; }, nullptr},
    {"Checkpoint", 4, {1}, 1, 1, End::kTimeOut, 15, ThreeSecondsAtGateZero, nullptr},
    {"TrackCheckpoint",
     5,
     {1},
     2,
     1,
     End::kFinish,
     15,
     [] { RaceInfo.Checkpoints[0].Time = 600.0f; },
     nullptr},
    {"FreeRide", 6, {1}, 2, 1, End::kRunsOn, 15, nullptr, [] { EXPECT_EQ(RaceState, -1); }},
    {"KORace", 7, {1, 1, 1}, 2, 2, End::kKnockOut, 8, nullptr, nullptr},
    {"FoxHunting",
     8,
     {1, 1},
     2,
     1,
     End::kByRule,
     8,
     [] { RaceInfo.CatchTime = 1.0f; },
     [] {
       EXPECT_TRUE(LeadLost);
       EXPECT_TRUE(CarArray[1].Flags & CF_Finished) << "a lost lead ends the race for every car";
     }},
    {"Rallye", 9, {1}, 2, 1, End::kFinish, 15, nullptr, nullptr},
    {"TestDrive", 10, {1}, 2, 1, End::kFinish, 15, nullptr, nullptr},
    {"MarginTime", 11, {1}, 2, 1, End::kRunsOn, 15, nullptr, nullptr},
    {"MarginSpace", 12, {1}, 2, 1, End::kRunsOn, 15, nullptr, nullptr},
    {"Destroy", 13, {1, 1}, 2, 1, End::kFinish, 15, nullptr, nullptr},
    {"HitCount", 14, {1, 1}, 2, 1, End::kFinish, 15, nullptr, nullptr},
    {"Stop", 15, {1, 1}, 2, 1, End::kFinish, 15, nullptr, nullptr},
    {"Contact", 16, {1, 1}, 2, 1, End::kFinish, 15, nullptr, nullptr},
    {"SpeedTooSlow", 17, {1}, 2, 1, End::kBlownUp, 15, [] { RaceInfo.Goal6SpeedLimit = 80; }, nullptr},
    {"SpeedLanding",
     17,
     {1},
     2,
     1,
     End::kByRule,
     15,
     [] {
       RaceInfo.JumpZonePos = 6;
       RaceInfo.JumpZoneScale = 3.0f;
     },
     [] {
       EXPECT_TRUE(CarArray[0].Rules.JumpLanded);
       EXPECT_TRUE(CarArray[0].Rules.InJumpZone);
     }},
    {"BrakeFail", 18, {1, 1}, 2, 1, End::kFinish, 15, nullptr, nullptr},
    {"DestroyByRule",
     13,
     {1, 1},
     2,
     1,
     End::kByRule,
     15,
     [] { AfterStart = OpponentsBlowUp; },
     WonByCatching},
    {"StopByRule",
     15,
     {1, 1},
     2,
     1,
     End::kByRule,
     0,
     [] { AfterStart = PlayerHoldsTheStoppedOpponent; },
     WonByCatching},
    {"BrakeFailByRule",
     18,
     {1, 1},
     2,
     1,
     End::kByRule,
     15,
     [] { AfterStart = OpponentsBlowUp; },
     WonByCatching},
    {"FreeMode", 20, {1}, 1, 1, End::kRunsOn, 15, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(RaceTypes, RaceMatrixTest, testing::ValuesIn(kRaces),
                         [](const testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

// A mission race of one lap: the results weigh the player's goals. Winning
// within 2 minutes passes; a time goal of 10 s fails the mission with its
// flag and the driving time it took.
class MissionRaceTest : public DemoDrivingTest {
 protected:
  void TearDown() override {
    CurrentRaceSetup = nullptr;
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
};

TEST_F(MissionRaceTest, TheResultsWeighTheGoals) {
  struct Case {
    int32_t timeGoal;  // tenths
    bool success;
  };
  for (const Case& c : {Case{1200, true}, Case{100, false}}) {
    SCOPED_TRACE(testing::Message() << "time goal " << c.timeGoal);
    SetRace({1});
    RaceInfo.TrackNumber = 2;
    RaceInfo.Mission = 1;
    RaceInfo.GoalEnabled[kGoalMinPlacement] = 1;
    RaceInfo.GoalValue[kGoalMinPlacement] = 1;
    RaceInfo.GoalEnabled[kGoalRaceTimeTotal] = 1;
    RaceInfo.GoalValue[kGoalRaceTimeTotal] = c.timeGoal;
    ASSERT_TRUE(LoadRace()) << log_;
    ASSERT_TRUE(RunToStart());
    AutoStruct& p = CarArray[0];
    ASSERT_TRUE(DriveUntil(240.0f, [&] { return (p.Flags & CF_Finished) != 0; }));
    RaceSetup setup;
    CurrentRaceSetup = &setup;
    CompileRaceResults();
    EXPECT_EQ(setup.MissionPassed, c.success);
    EXPECT_EQ(RaceInfo.MissionSuccess, c.success);
    EXPECT_EQ(setup.GoalMet[kGoalMinPlacement], 1);
    EXPECT_EQ(setup.GoalResults[kGoalMinPlacement], 1);
    EXPECT_EQ(setup.GoalMet[kGoalRaceTimeTotal], c.success);
    EXPECT_EQ(setup.GoalResults[kGoalRaceTimeTotal], int32_t(std::ceil(p.Race.DrivingTime * 10.0f)));
    EXPECT_EQ(setup.GoalResults[1], -1) << "a goal not set shows nothing";
    EXPECT_EQ(setup.GoalMet[1], 1) << "and passes";
    CurrentRaceSetup = nullptr;
    UnloadRace(0);
    testsupport::ResetRaceRecords();
    EngineLink.Notifications.clear();
  }
}

// A single race of three cars on the demo circuit run until every car has
// finished (the computer cars too): every car is classified once, in the
// order of its race time, the leader with its time, the others with their
// gap behind it, each with its best lap and its points.
TEST_F(MissionRaceTest, EveryCarOfAFinishedRaceIsClassified) {
  SetRace({1, 1, 1});
  RaceInfo.TrackNumber = 2;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  const auto allFinished = [] {
    for (int32_t i = 0; i < CarCount; ++i)
      if (!(CarArray[i].Flags & CF_Finished)) return false;
    return true;
  };
  ASSERT_TRUE(DriveUntil(300.0f, allFinished)) << "not every car finished";
  RaceSetup setup;
  CurrentRaceSetup = &setup;
  CompileRaceResults();
  int32_t byPosition[4] = {-1, -1, -1, -1};
  for (int32_t i = 0; i < CarCount; ++i) {
    const int32_t position = setup.Cars[i].OrderValue;
    ASSERT_GE(position, 1);
    ASSERT_LE(position, 3);
    EXPECT_EQ(byPosition[position], -1) << "position " << position << " twice";
    byPosition[position] = i;
    EXPECT_EQ(setup.Cars[i].Points, CarArray[i].Rules.CarPoints);
    char best[32];
    FormatResultTime(CarArray[i].Rules.BestLapTime, best, sizeof best);
    EXPECT_EQ(setup.Cars[i].ResultBestLap, best);
  }
  const AutoStruct& leader = CarArray[byPosition[1]];
  char text[32];
  FormatResultTime(leader.Race.RaceTime, text, sizeof text);
  EXPECT_EQ(setup.Cars[byPosition[1]].ResultTime, text);
  for (int32_t k = 2; k <= 3; ++k) {
    const AutoStruct& car = CarArray[byPosition[k]];
    EXPECT_GE(car.Race.RaceTime, CarArray[byPosition[k - 1]].Race.RaceTime) << "classified by time";
    FormatResultTime(car.Race.RaceTime - leader.Race.RaceTime, text, sizeof text);
    EXPECT_EQ(setup.Cars[byPosition[k]].ResultTime, std::string(text) + "+");
  }
  EXPECT_GE(setup.BestLapCar, 0);
  CurrentRaceSetup = nullptr;
}

// The command line's demo race ("--race --drive"): once the timed drive is
// over, the scripted driver takes the player's car on along the line to the
// finish, so the race can end with every car classified.
TEST_F(MissionRaceTest, TheScriptedDriveTakesThePlayersCarToTheFinish) {
  SetRace({1, 2, 1, 2});
  RaceInfo.TrackNumber = 2;
  DemoDriveSeconds = 8.0f;
  ArmLaunchRaceStart();
  ASSERT_TRUE(LoadRace()) << log_;
  const AutoStruct& player = CarArray[PlayerCarIndex];
  bool finished = false;
  int16_t topGear[kCarSlots] = {};
  bool hunting[kCarSlots] = {};
  float toTheFinish = 0, beyond = 0;
  for (int s = 0; s < int(240.0f / 0.04f) && !finished; ++s) {
    LaunchRaceBeforeStep();
    SimulationStep();
    LaunchRaceAfterStep();
    finished = (player.Flags & CF_Finished) != 0;
    // Once the timed drive's pace is braked off, the drive to the finish
    // takes the bends on the road.
    if (DemoDrive.Reported) toTheFinish += FrameTime;
    const TrackPos& t = player.Track;
    if (toTheFinish > 5.0f && !finished)
      beyond = std::max({beyond, t.Lateral - t.RightLimit, t.LeftLimit - t.Lateral});
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
      topGear[i] = std::max(topGear[i], CarArray[i].Drive.Gear);
      hunting[i] = hunting[i] || CarArray[i].Ai.KiMode == kKiModeHunt;
    }
  }
  DemoDriveSeconds = 0.0f;
  DisarmLaunchRace();
  ASSERT_TRUE(finished) << "at point " << player.Track.Point << " of lap " << player.Race.Lap;
  EXPECT_TRUE(DemoDrive.Reported);
  EXPECT_NE(log_.find("DemoDrive: the player's car finished in place"), std::string::npos);
  EXPECT_LT(beyond, 50.0f) << "units beyond the road's edge on the way to the finish";
  // The gears: in its eight seconds flat out the timed drive changes up
  // into third as a driver would; every computer car that races changes up
  // too, the coupes into third and beyond (the haulers tow their tankers).
  // The car that hunts the player's car through the town's roads is left out.
  EXPECT_GE(DemoDrive.GearChanges, 2) << "the drive's gear changes";
  EXPECT_GE(DemoDrive.TopGear, 3);
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    if (i == PlayerCarIndex || hunting[i]) continue;
    EXPECT_GE(topGear[i], CarArray[i].Identity.TrailerIndex >= 0 ? 2 : 3) << "computer car " << i;
  }
  RaceSetup setup;
  CurrentRaceSetup = &setup;
  CompileRaceResults();
  CurrentRaceSetup = nullptr;
  for (int32_t i = 0; i < CarCount; ++i) EXPECT_GE(setup.Cars[i].OrderValue, 1) << "car " << i;
}

// The scripted drive to the finish finds its way out as a player does: a
// car that lies on its roof gets the reset key; one that makes no headway
// backs off in reverse, and when two tries do not help, gets the reset key.
// Either way it reaches the finish.
struct WayOutCase {
  const char* name;
  const char* logged;               // what the drive logs on its way out
  void (*mishap)(AutoStruct& car);  // what befalls the car on its drive to the finish
};

void OnItsRoof(AutoStruct& car) {
  float rot[9];
  for (int k = 0; k < 9; ++k) rot[k] = k % 3 == 2 ? car.Rot[k] : -car.Rot[k];
  PlaceCarAt(&car, car.Pos[0], car.Pos[1] + 15.0f, car.Pos[2], rot, car.Track.Point);
}

// Held where it stands (as at the start, when the brakes hold the car and
// its keys do nothing) for 14 s: the drive makes no headway, backs off in
// reverse twice, then presses the reset key.
void HeldWhereItStands(AutoStruct& car) {
  car.Flags |= CF_StartHold;
}

class WayOutTest : public MissionRaceTest, public testing::WithParamInterface<WayOutCase> {};

TEST_P(WayOutTest, TheScriptedDriveToTheFinishFindsItsWayOut) {
  const WayOutCase& c = GetParam();
  SetRace({1, 2});
  RaceInfo.TrackNumber = 2;
  DemoDriveSeconds = 1.0f;
  ArmLaunchRaceStart();
  ASSERT_TRUE(LoadRace()) << log_;
  AutoStruct& player = CarArray[PlayerCarIndex];
  bool finished = false, befell = false;
  float toTheFinish = 0;
  constexpr float kWhen = 3.0f, kHeld = 14.0f;
  for (int s = 0; s < int(300.0f / 0.04f) && !finished; ++s) {
    LaunchRaceBeforeStep();
    SimulationStep();
    LaunchRaceAfterStep();
    if (DemoDrive.Reported) toTheFinish += FrameTime;
    if (!befell && toTheFinish >= kWhen) {
      befell = true;
      c.mishap(player);
      if (HasFatalFailure()) break;
    }
    if (toTheFinish >= kWhen + kHeld) player.Flags &= ~uint32_t(CF_StartHold);
    finished = (player.Flags & CF_Finished) != 0;
  }
  DemoDriveSeconds = 0.0f;
  DisarmLaunchRace();
  ASSERT_TRUE(befell);
  for (size_t at = log_.find("DemoDrive: "); at != std::string::npos; at = log_.find("DemoDrive: ", at + 1)) {
    const std::string line = log_.substr(at, log_.find('\n', at) - at);
    if (line.find("reset key") != std::string::npos || line.find("reverse") != std::string::npos ||
        line.find("finished") != std::string::npos)
      std::printf("[          ] %s\n", line.c_str());
  }
  EXPECT_NE(log_.find(c.logged), std::string::npos) << log_;
  EXPECT_TRUE(finished) << "at point " << player.Track.Point << " of lap " << player.Race.Lap << ", up "
                        << player.Rot[4];
}

const WayOutCase kWayOutCases[] = {
    {"OnItsRoof", "DemoDrive: the car lies on its roof", OnItsRoof},
    {"HeldWhereItStands", "after 2 tries in reverse: the reset key", HeldWhereItStands},
};
INSTANTIATE_TEST_SUITE_P(Mishaps, WayOutTest, testing::ValuesIn(kWayOutCases),
                         [](const testing::TestParamInfo<WayOutCase>& info) { return info.param.name; });

// A drive to the finish that never gets there (the car held where it stands
// for good, whatever the way out tries) ends the game with status 1 once its
// limit of race time is spent, and not a step before.
TEST_F(MissionRaceTest, ADriveThatNeverReachesTheFinishEndsTheGameAtItsLimit) {
  SetRace({1, 2});
  RaceInfo.TrackNumber = 2;
  DemoDriveSeconds = 1.0f;
  DemoDriveFinishLimit = 6.0f;
  ArmLaunchRaceStart();
  ASSERT_TRUE(LoadRace()) << log_;
  AutoStruct& player = CarArray[PlayerCarIndex];
  float toTheFinish = 0, quitAt = -1;
  for (int s = 0; s < int(60.0f / 0.04f) && quitAt < 0; ++s) {
    if (DemoDrive.Reported) player.Flags |= CF_StartHold;
    LaunchRaceBeforeStep();
    SimulationStep();
    LaunchRaceAfterStep();
    if (DemoDrive.Reported) toTheFinish += FrameTime;
    if (g_QuitGame.load()) quitAt = toTheFinish;
  }
  const int status = g_ExitStatus.load();
  g_QuitGame = false;
  g_ExitStatus = 0;
  DemoDriveSeconds = 0.0f;
  DemoDriveFinishLimit = 600.0f;
  DisarmLaunchRace();
  EXPECT_FALSE(player.Flags & CF_Finished);
  // The step that spends the limit ends the game (this count runs one step
  // ahead: it counts the step that ended the timed drive too).
  EXPECT_GE(quitAt, 6.0f);
  EXPECT_LE(quitAt, 6.0f + 2 * 0.04f);
  EXPECT_EQ(status, 1);
  EXPECT_NE(
      log_.find("DemoDrive: the player's car is not at the finish 6 s after the timed drive; the game ends "
                "with status 1"),
      std::string::npos)
      << log_;
}

}  // namespace
