// Trigger callbacks that never return, in the demo race: the race's Gate
// grown by a volume over the start grid, so that all four cars stand inside
// it, and its OnEnter, OnHold and OnLeave looping until their budget stops
// them. The callbacks of one step share one time allowance: each step calls
// one of them, the others wait in the order their events came, every car's
// turn comes round, and the steps stay within a wall-clock bound.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "frame/script_budget.h"
#include "game/frame_order.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/car_record.h"
#include "state/engine_frame.h"

namespace {

class TriggerTimeE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    ScriptTimeLimitMs = savedLimit_;
    DemoDrivingTest::TearDown();
  }
  // The script's value of `expression` as text.
  std::string Eval(const char* expression) {
    lua_State* L = g_ScriptWorld.State;
    const std::string code = std::string("return tostring(") + expression + ")";
    if (luaL_dostring(L, code.c_str()) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + error;
    }
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
  }
  // Every script error in the log is a Gate callback stopped by its
  // budget; they are taken out of the log (the fixture's tear-down looks
  // for script errors).
  void ExpectOnlyStoppedGateCallbacks() {
    std::istringstream lines(log_);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("Script error") == std::string::npos) continue;
      EXPECT_NE(line.find("of trigger \"Gate\""), std::string::npos) << line;
      EXPECT_NE(line.find("without returning and was stopped"), std::string::npos) << line;
    }
    log_.clear();
  }

  int64_t savedLimit_ = ScriptTimeLimitMs;
};

TEST_F(TriggerTimeE2ETest, LoopingCallbacksOfFourCarsInTheGateShareOneStepsTime) {
  SetRace({1, 2, 1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_EQ(CarCount, 4);
  lua_State* L = g_ScriptWorld.State;
  ASSERT_NE(L, nullptr);

  // The Gate grows by a volume over the whole grid.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int32_t i = 0; i < CarCount; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], CarArray[i].Pos[k]);
      hi[k] = std::max(hi[k], CarArray[i].Pos[k]);
    }
  float centre[3], axes[9] = {};
  for (int k = 0; k < 3; ++k) {
    centre[k] = (lo[k] + hi[k]) * 0.5f;
    axes[4 * k] = (hi[k] - lo[k]) * 0.5f + 200.0f;
  }
  ASSERT_GE(
      g_ScriptWorld.AddTrigger(centre, axes, kTriggerActive | kTriggerPlayerCar | kTriggerOtherCar, "Gate"),
      0);
  // Callbacks that note their call and then never return.
  ASSERT_EQ(
      luaL_dostring(L,
                    "Ran = {}\n"
                    "local function Loop(kind)\n"
                    "  return function(gate, car) Ran[#Ran + 1] = kind .. car:Index() while true do end end\n"
                    "end\n"
                    "Gate.OnEnter = Loop('E'); Gate.OnHold = Loop('H'); Gate.OnLeave = Loop('L')"),
      0)
      << lua_tostring(L, -1);
  ASSERT_EQ(Eval("#Ran"), "0");

  // A callback may run 100 ms of the thread's time, and so may one step's
  // callbacks together.
  ScriptTimeLimitMs = 100;
  FrameTime = 0.02f;
  std::vector<std::string> ran;
  std::vector<double> seconds;
  for (int step = 0; step < 8; ++step) {
    ASSERT_EQ(luaL_dostring(L, "Ran = {}"), 0);
    const auto start = std::chrono::steady_clock::now();
    SimulationStep();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ran.push_back(Eval("table.concat(Ran, ' ')"));
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"E0", "E1", "E2", "E3", "H0", "H1", "H2", "H3"}));
  EXPECT_EQ(PendingTriggerEventCount(), 4) << "every car's hold waits for its turn";
  std::sort(seconds.begin(), seconds.end());
  // One callback's 100 ms of the thread's time a step, and the step itself:
  // far below a second even on a loaded machine.
  EXPECT_LT(seconds.back(), 2.0) << "the longest step took " << seconds.back() << " s";
  std::printf(
      "[          ] looping Gate callbacks of four cars: steps took a median of %.3f s, at most %.3f s\n",
      seconds[seconds.size() / 2], seconds.back());
  ExpectOnlyStoppedGateCallbacks();
}

}  // namespace
