// Trigger callbacks in the demo race that take long or never return: the
// race's Gate (and the Crates' volume) grown by a volume over the start
// grid, so that all four cars stand inside it. The time they take is read
// on the budget's clock, here the test's: every look at it moves it on by a
// fixed tick, and Spend(ms) moves it on as a script doing real work would.
// A callback stopped for running past its bound is let go, and the frames
// after it are as short as any; one that raises an error of its own is
// called again. The callbacks of one step share one time allowance, and the
// events that wait for the next step keep every car's order.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "frame/script_budget.h"
#include "game/demo_drive.h"
#include "game/frame_order.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/car_record.h"
#include "state/engine_frame.h"

namespace {

std::atomic<int64_t> g_NowNs{0};
std::atomic<int64_t> g_TickNs{0};

int64_t TestNow() {
  return g_NowNs.fetch_add(g_TickNs.load()) + g_TickNs.load();
}

int Spend(lua_State* L) {
  g_NowNs.fetch_add(int64_t(lua_tonumber(L, 1) * 1e6));
  return 0;
}

class TriggerTimeE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    SetScriptBudgetClock(nullptr);
    ScriptTimeLimitMs = savedLimit_;
    DemoDriveSeconds = 0.0f;
    DisarmLaunchRace();
    DemoDrivingTest::TearDown();
  }
  // The budget's clock from now on: the test's, `tickNs` a look; a
  // callback may run `limitMs` on it.
  void UseTestClock(int64_t tickNs, int64_t limitMs) {
    g_NowNs = 0;
    g_TickNs = tickNs;
    SetScriptBudgetClock(TestNow);
    ScriptTimeLimitMs = limitMs;
    lua_register(g_ScriptWorld.State, "Spend", Spend);
  }
  // The script's value of `expression` as text.
  std::string Eval(const std::string& expression) {
    lua_State* L = g_ScriptWorld.State;
    const std::string code = "return tostring(" + expression + ")";
    if (luaL_dostring(L, code.c_str()) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + error;
    }
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
  }
  std::string Run(const std::string& code) {
    lua_State* L = g_ScriptWorld.State;
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }
  // Adds a volume of trigger `name` over the whole grid, with room round it.
  void GrowRoundAllCars(const char* name) {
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
        g_ScriptWorld.AddTrigger(centre, axes, kTriggerActive | kTriggerPlayerCar | kTriggerOtherCar, name),
        0);
  }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  }
  // Every script error in the log names one of `triggers` and has `what`
  // in it; they are taken out of the log (the fixture's tear-down looks for
  // script errors).
  void ExpectOnlyErrorsOf(const std::vector<std::string>& triggers, const std::string& what) {
    std::istringstream lines(log_);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("Script error") == std::string::npos) continue;
      bool named = false;
      for (const std::string& t : triggers)
        named = named || line.find("of trigger \"" + t + "\"") != std::string::npos;
      EXPECT_TRUE(named) << line;
      EXPECT_NE(line.find(what), std::string::npos) << line;
    }
    log_.clear();
  }

  int64_t savedLimit_ = ScriptTimeLimitMs;
};

// Every callback of the Gate and the Crates loops without end, both grown
// round the grid: each is stopped once, at its first call, and let go; the
// frames after are as short as any frame, and the command line's scripted
// drive runs to its end.
TEST_F(TriggerTimeE2ETest, ALoopingCallbackIsStoppedOnceAndTheRaceDrivesOn) {
  SetRace({1, 2, 1, 2});
  DemoDriveSeconds = 8.0f;
  ArmLaunchRaceStart();
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_EQ(CarCount, 4);
  ASSERT_NE(g_ScriptWorld.State, nullptr);
  GrowRoundAllCars("Gate");
  GrowRoundAllCars("Crates");
  ASSERT_EQ(Run("local function Loop() return function() while true do end end end\n"
                "for _, t in ipairs({ Gate, Crates }) do\n"
                "  t.OnEnter = Loop(); t.OnHold = Loop(); t.OnLeave = Loop()\n"
                "end"),
            "");
  UseTestClock(10000, 100);

  std::vector<int64_t> frames;  // on the budget's clock, ns
  for (int s = 0; s < int(60.0f / 0.04f) && !DemoDrive.Reported; ++s) {
    LaunchRaceBeforeStep();
    const int64_t start = g_NowNs.load();
    SimulationStep();
    frames.push_back(g_NowNs.load() - start);
    LaunchRaceAfterStep();
  }
  EXPECT_TRUE(DemoDrive.Reported) << "the scripted drive did not end";
  for (const char* trigger : {"Gate", "Crates"})
    for (const char* kind : {"OnEnter", "OnHold", "OnLeave"}) {
      const std::string name = std::string(kind) + " of trigger \"" + trigger + "\"";
      EXPECT_EQ(LogCount("Script error in " + name), 1u) << name;
      EXPECT_EQ(LogCount("Trigger \"" + std::string(trigger) + "\": " + kind +
                         " was stopped for running past its bound; it is not called again"),
                1u)
          << name;
    }
  // A stopped call takes the 100 ms it may run; the frames with none take
  // a few looks at the clock.
  const int64_t limitNs = ScriptTimeLimitMs * 1000000;
  std::vector<int64_t> others;
  for (int64_t ns : frames)
    if (ns < limitNs) others.push_back(ns);
  const size_t stopped = frames.size() - others.size();
  EXPECT_LE(stopped, 6u);
  ASSERT_FALSE(others.empty());
  std::sort(others.begin(), others.end());
  EXPECT_LT(others.back(), limitNs / 10) << "the longest frame without a stop";
  std::printf(
      "[          ] looping Gate and Crates callbacks: %zu frames, %zu with a stopped call; the others took "
      "a median of %.3f ms and at most %.3f ms on the budget's clock\n",
      frames.size(), stopped, double(others[others.size() / 2]) * 1e-6, double(others.back()) * 1e-6);
  ExpectOnlyErrorsOf({"Gate", "Crates"}, "without returning and was stopped");
}

// A callback that raises an error of its own is called again at the next
// event: the Gate's OnHold with four cars inside, ten steps.
TEST_F(TriggerTimeE2ETest, ACallbackThatRaisesAnErrorIsCalledAgain) {
  SetRace({1, 2, 1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_EQ(CarCount, 4);
  GrowRoundAllCars("Gate");
  ASSERT_EQ(Run("Holds = 0\n"
                "Gate.OnEnter = nil; Gate.OnLeave = nil\n"
                "Gate.OnHold = function() Holds = Holds + 1 error('no such door') end"),
            "");
  FrameTime = 0.04f;
  for (int step = 1; step <= 10; ++step) SimulationStep();
  EXPECT_EQ(Eval("Holds"), "36");  // the cars enter at step 1 and stand inside
  EXPECT_EQ(LogCount("Script error in OnHold of trigger \"Gate\""), 36u);
  EXPECT_EQ(LogCount("is not called again"), 0u) << log_;
  ExpectOnlyErrorsOf({"Gate"}, "no such door");
}

// Callbacks of 100 ms each on the budget's clock, so that one a step is
// called and the others wait: the Gate is switched off for one step while
// the four cars stand inside (each leaves it), on again for two (each
// enters it anew), then off for good. Every car gets its callbacks in the
// order it raised them, enter, hold, leave, enter, hold, leave, though some
// of them wait several steps: a car's hold that waits behind its own leave
// and enter is not merged with the one it raised before them.
TEST_F(TriggerTimeE2ETest, ACarThatLeavesAndEntersAgainWhileItsEventsWaitKeepsItsOrder) {
  SetRace({1, 2, 1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_EQ(CarCount, 4);
  GrowRoundAllCars("Gate");
  UseTestClock(0, 1000);
  ASSERT_EQ(Run("Seen = {}\n"
                "local function Note(kind)\n"
                "  return function(gate, car)\n"
                "    local i = car:Index()\n"
                "    Seen[i] = (Seen[i] or '') .. kind\n"
                "    Spend(100)\n"
                "  end\n"
                "end\n"
                "Gate.OnEnter = Note('E'); Gate.OnHold = Note('H'); Gate.OnLeave = Note('L')"),
            "");
  FrameTime = 0.04f;
  // Steps 1-4 on, 5 off, 6-7 on, then off until no event waits.
  int waitedMost = 0;
  for (int step = 1; step <= 60; ++step) {
    if (step == 5 || step == 8) {
      ASSERT_EQ(Run("Gate:Deactivate()"), "");
    }
    if (step == 6) {
      ASSERT_EQ(Run("Gate:Activate()"), "");
    }
    SimulationStep();
    waitedMost = std::max(waitedMost, int(PendingTriggerEventCount()));
    if (step > 8 && PendingTriggerEventCount() == 0) break;
  }
  EXPECT_EQ(PendingTriggerEventCount(), 0);
  EXPECT_GE(waitedMost, 12) << "the events did not wait";
  for (int32_t car = 0; car < 4; ++car)
    EXPECT_EQ(Eval("Seen[" + std::to_string(car) + "]"), "EHLEHL") << "car " << car;
}

}  // namespace
