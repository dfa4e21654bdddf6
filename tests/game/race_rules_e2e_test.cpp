// A whole race on the demo track through the simulation step: the countdown,
// two laps of one car (moved along the race line by the test, no AI), the
// script's lap events, the finish, the wait after it and "QuitRace" with
// the lap times kept for the results.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <string>

#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "game/frame_order.h"
#include "race/race_rules.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/views.h"

namespace {

using race_load_fixture::DemoRaceTest;

class RaceEndToEndTest : public DemoRaceTest {
 protected:
  void TearDown() override {
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    FrameTime = 0.0f;
    DemoRaceTest::TearDown();
  }
  // The demo race of one car in race mode `mode` over `laps` laps, loaded,
  // with a mission-state function `event`(car, n) that appends each n to the
  // global text Seen.
  lua_State* LoadRace(int32_t mode, int32_t laps, const char* event) {
    SetRace({1});
    RaceInfo.RaceMode = StartRaceInfo.RaceMode = mode;
    RaceInfo.TotalLaps = StartRaceInfo.TotalLaps = laps;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load() || !g_ScriptWorld.Reserve(0, 0) || !g_ScriptWorld.State) return nullptr;
    testsupport::SkipStartFlight();
    const std::string script =
        std::string("Seen = ''\nfunction ") + event + "(car, n) Seen = Seen .. n .. ' ' end\n";
    if (luaL_dostring(g_ScriptWorld.State, script.c_str()) != 0) return nullptr;
    return g_ScriptWorld.State;
  }
  bool Posted(const char* name) const {
    for (const FE_Notification& n : EngineLink.Notifications)
      if (n.Name == name) return true;
    return false;
  }
  // One step with the car put on race-line point `p` (the body does not
  // move it).
  void StepAt(AutoStruct& car, int32_t p) {
    const RaceLinePoint& at = RaceLine[p % RaceLineCount];
    std::copy(at.Pos, at.Pos + 3, car.Pos);
    SimulationStep();
  }
};

TEST_F(RaceEndToEndTest, TwoLapsOfTheDemoRaceEndWithQuitRace) {
  lua_State* L = LoadRace(1, 2, "OnLapDone");
  ASSERT_NE(L, nullptr) << log_;
  ASSERT_GT(RaceLineCount, 8);
  ASSERT_TRUE(RaceLineClosed);
  AutoStruct& car = CarArray[0];
  car.State.Frozen = 1;
  const int32_t grid = car.Track.Point;
  FrameTime = 0.05f;

  // The countdown: 4 s on the grid.
  int steps = 0;
  while (RaceState == 0 && steps < 200) {
    StepAt(car, grid);
    ++steps;
  }
  EXPECT_EQ(RaceState, 1);
  EXPECT_NEAR(float(steps) * FrameTime, 4.0f, 0.06f);
  EXPECT_FALSE(car.Flags & CF_StartHold);
  EXPECT_TRUE(RaceRunning);

  // Two laps and the line: one race-line point per step.
  int32_t p = grid;
  for (int s = 0; s < 4 * RaceLineCount && !(car.Flags & CF_Finished); ++s) StepAt(car, ++p);
  ASSERT_TRUE(car.Flags & CF_Finished) << "lap " << car.Race.Lap;
  EXPECT_EQ(car.Race.Lap, 3);
  EXPECT_EQ(car.Race.Position, 1);
  lua_getglobal(L, "Seen");
  // The first lap begins at the line; the two completed laps follow.
  EXPECT_STREQ(lua_tostring(L, -1), "1 2 3 ");
  lua_pop(L, 1);
  const float lapTime = float(RaceLineCount) * FrameTime;
  EXPECT_NEAR(car.Rules.LastLapTime, lapTime, 0.11f);
  EXPECT_NEAR(car.Rules.BestLapTime, lapTime, 0.11f);
  EXPECT_NEAR(RaceInfo.BestLapTime, lapTime, 0.11f);
  EXPECT_EQ(RaceInfo.BestLapCar, 0);

  // The race is over: the wait after it, then "QuitRace" once.
  EXPECT_FALSE(Posted("QuitRace"));
  for (int s = 0; s < 300 && !Posted("QuitRace"); ++s) StepAt(car, p);
  EXPECT_EQ(RaceState, 2);
  EXPECT_TRUE(Posted("QuitRace"));
  EXPECT_STREQ(EngineLink.DataSet->GetCellAt(3, 2, 1).GetText(), "QuitRace");
  // The lap times stay for the results.
  EXPECT_NEAR(car.Rules.LastLapTime, lapTime, 0.11f);
}

// The demo's checkpoint race: the gates of the scenario's route, passed one
// after the other (gate 0 at the start), the last one finishing the race.
TEST_F(RaceEndToEndTest, TheDemoCheckpointRacePassesItsGatesAndEnds) {
  lua_State* L = LoadRace(4, 1, "OnWaypointDone");
  ASSERT_NE(L, nullptr) << log_;
  ASSERT_GE(ActiveRouteCount, 3);
  AutoStruct& car = CarArray[0];
  car.State.Frozen = 1;
  FrameTime = 0.05f;
  auto stepAt = [&](const float* pos) {
    std::copy(pos, pos + 3, car.Pos);
    SimulationStep();
  };
  const float start[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  for (int s = 0; s < 200 && RaceState == 0; ++s) stepAt(start);
  ASSERT_EQ(RaceState, 1);
  EXPECT_TRUE(RaceRunning);
  stepAt(start);
  EXPECT_EQ(car.Race.LastGate, 0) << "gate 0 counts at the start";
  // Through each gate along its forward axis.
  for (int32_t g = 1; g < ActiveRouteCount; ++g) {
    const RouteWaypoint& gate = ActiveRoute[g];
    EXPECT_TRUE(gate.Active) << g;
    for (float along : {-20.0f, -10.0f, 10.0f}) {
      const float at[3] = {gate.Pos[0] + gate.Axes[2] * along, gate.Pos[1] + gate.Axes[5] * along,
                           gate.Pos[2] + gate.Axes[8] * along};
      stepAt(at);
    }
    EXPECT_EQ(car.Race.LastGate, g);
    EXPECT_FALSE(ActiveRoute[g].Active);
    EXPECT_GE(ActiveRoute[g].PassTime, 0.0f);
  }
  EXPECT_TRUE(car.Flags & CF_Finished);
  lua_getglobal(L, "Seen");
  std::string want;
  for (int32_t g = 1; g < ActiveRouteCount; ++g) want += std::to_string(g) + " ";
  EXPECT_EQ(std::string(lua_tostring(L, -1)), want);
  lua_pop(L, 1);
  for (int s = 0; s < 300 && !Posted("QuitRace"); ++s) stepAt(car.Pos);
  EXPECT_TRUE(Posted("QuitRace"));
}

}  // namespace
