// Script timers and the on-cancel handler.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "script/script_timers.h"
#include "script_fixture.h"

namespace {

using script_fixture::ScriptTest;

class TimerTest : public ScriptTest {
 protected:
  // Steps of `dt` seconds; the steps (1-based) at which `Calls` grew.
  std::vector<int> StepsWithCalls(float dt, int steps) {
    std::vector<int> hits;
    FrameTime = dt;
    for (int i = 1; i <= steps; ++i) {
      const std::string before = Eval("Calls");
      UpdateTimers();
      if (Eval("Calls") != before) hits.push_back(i);
    }
    return hits;
  }
  float ElapsedOf(int32_t index) const { return g_ScriptWorld.Timers[index].Elapsed; }
  // One pass of `dt` seconds; `Calls` afterwards.
  std::string CallsAfterStep(float dt) {
    FrameTime = dt;
    UpdateTimers();
    return Eval("Calls");
  }
  // Runs `code` with `Calls` at 0, then one pass of `dt`: `Calls` afterwards.
  std::string CallsAfterStep(const std::string& code, float dt) {
    EXPECT_EQ(Run("Calls = 0\n" + code), "");
    return CallsAfterStep(dt);
  }
};

TEST_F(TimerTest, CadenceFollowsRaceTime) {
  ASSERT_EQ(Run("Calls = 0; Engine.CreateTimer(function() Calls = Calls + 1 return true end, 0.5)"), "");
  EXPECT_EQ(StepsWithCalls(0.25f, 6), (std::vector<int>{2, 4, 6}));

  // A step longer than the interval calls as often as intervals have passed
  // and keeps the rest.
  ASSERT_EQ(
      Run("Calls = 0; Engine.KillTimer(0); Engine.CreateTimer(function() Calls = Calls + 1 return true end, "
          "0.25)"),
      "");
  EXPECT_EQ(CallsAfterStep(0.625f), "2");
  ASSERT_EQ(g_ScriptWorld.TimerCount, 1);
  EXPECT_FLOAT_EQ(ElapsedOf(0), 0.125f);
}

TEST_F(TimerTest, TheResultDecidesWhetherATimerGoesOn) {
  ASSERT_EQ(
      Run("Calls = 0\n"
          "Engine.CreateTimer(function() Calls = Calls + 1 end, 0.1)\n"                   // nothing: once
          "Engine.CreateTimer(function() Calls = Calls + 10 return 0 end, 0.1)\n"         // 0 is true
          "Engine.CreateTimer(function() Calls = Calls + 100 return true end, 0)\n"       // interval 0: once
          "Engine.CreateTimer(function() Calls = Calls + 1000 error('boom') end, 0.1)\n"  // an error ends it
          "Engine.CreateTimer(function(a, b, c) Args = tostring(a)..tostring(b)..tostring(c) end, 0.1, 7, "
          "nil, 9)"),
      "");
  EXPECT_EQ(CallsAfterStep(0.1f), "1111");
  EXPECT_EQ(Eval("Args"), "7nil9");
  EXPECT_TRUE(LogHas("Script error in timer 3:")) << log_;
  EXPECT_EQ(CallsAfterStep(0.1f), "1121");
  EXPECT_EQ(g_ScriptWorld.TimerCount, 1);
}

TEST_F(TimerTest, KilledTimersEndBeforeTheirNextCall) {
  EXPECT_EQ(
      CallsAfterStep("local id = Engine.CreateTimer(function() Calls = Calls + 1 return true end, 0.1)\n"
                     "Engine.KillTimer(id)\n"
                     "Engine.CreateTimer(function() Engine.KillTimer(2) return true end, 0.1)\n"
                     "Engine.CreateTimer(function() Calls = Calls + 100 return true end, 0.1)\n"
                     "Engine.KillTimer(99)",
                     0.1f),
      "0");
  EXPECT_EQ(g_ScriptWorld.TimerCount, 1);
  EXPECT_NE(ErrorOf("Engine.KillTimer('x')").find("number expected"), std::string::npos);
  EXPECT_NE(ErrorOf("Engine.CreateTimer(print)")
                .find("bad argument #2 to 'CreateTimer' (number expected, got no value)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("Engine.CreateTimer()")
                .find("bad argument #1 to 'CreateTimer' (function expected, got no value)"),
            std::string::npos);
}

TEST_F(TimerTest, TimersCreatedDuringThePassRunInTheNextStep) {
  // 200 new timers move the array three times under the running pass.
  EXPECT_EQ(
      CallsAfterStep("Engine.CreateTimer(function()\n"
                     "  for i = 1, 200 do Engine.CreateTimer(function() Calls = Calls + 1 end, 0.05) end\n"
                     "end, 0.1)",
                     0.1f),
      "0");
  EXPECT_EQ(g_ScriptWorld.TimerCount, 200);
  EXPECT_EQ(CallsAfterStep(0.05f), "200");
  EXPECT_EQ(g_ScriptWorld.TimerCount, 0);
  EXPECT_EQ(g_ScriptWorld.NextTimerId, 201);
}

TEST_F(TimerTest, ATinyIntervalCannotHoldTheStep) {
  EXPECT_EQ(CallsAfterStep("Engine.CreateTimer(function() Calls = Calls + 1 return true end, 1e-30)", 0.04f),
            std::to_string(kMaxTimerCallsPerStep));
  EXPECT_TRUE(LogHas("Script timer 0: called 1000 times in one step")) << log_;
  ASSERT_EQ(g_ScriptWorld.TimerCount, 1);
  EXPECT_LT(ElapsedOf(0), 1e-29f);
  // Said once, not once a step.
  CallsAfterStep(0.04f);
  EXPECT_EQ(LogCount("Script timer 0: called 1000 times"), 1u) << log_;
}

TEST_F(TimerTest, TheArrayDoublesAndTheLiveTimersAreCapped) {
  // A script that makes timers without end: the array doubles (no copy per
  // 64 timers) and stops at the cap with one line; past it the script gets nil.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run("Made = 0\n"
                "for i = 1, 100000 do\n"
                "  if Engine.CreateTimer(print, 1) then Made = Made + 1 end\n"
                "end\n"
                "Refused = Engine.CreateTimer(print, 1)"),
            "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Eval("Made"), std::to_string(kMaxScriptTimers));
  EXPECT_EQ(Eval("Refused"), "nil");
  EXPECT_EQ(g_ScriptWorld.TimerCount, kMaxScriptTimers);
  EXPECT_EQ(g_ScriptWorld.TimerCapacity, kMaxScriptTimers);
  EXPECT_EQ(LogCount("timers are alive; no more are made"), 1u) << log_;
  // Ending timers makes room again.
  ASSERT_EQ(Run("for i = 0, 9 do Engine.KillTimer(i) end"), "");
  FrameTime = 0.0f;
  UpdateTimers();
  EXPECT_EQ(g_ScriptWorld.TimerCount, kMaxScriptTimers - 10);
  EXPECT_NE(Eval("Engine.CreateTimer(print, 1)"), "nil");
}

TEST_F(TimerTest, TheTimerArrayGrowsByDoubling) {
  const int32_t counts[] = {1, 64, 65, 129, 300};
  const int32_t capacities[] = {64, 64, 128, 256, 512};
  for (size_t i = 0; i < std::size(counts); ++i) {
    DestroyScriptWorld();
    InitScriptWorld();
    ASSERT_EQ(Run("for i = 1, " + std::to_string(counts[i]) + " do Engine.CreateTimer(print, 1) end"), "");
    EXPECT_EQ(g_ScriptWorld.TimerCapacity, capacities[i]) << counts[i];
  }
}

TEST_F(TimerTest, IdsStartAgainWhenTheTimersAreDropped) {
  ASSERT_EQ(Run("a = Engine.CreateTimer(print, 1); b = Engine.CreateTimer(print, 1)"), "");
  EXPECT_EQ(Eval("b"), "1");
  g_ScriptWorld.Clear(true, true);  // kept
  EXPECT_EQ(g_ScriptWorld.TimerCount, 2);
  g_ScriptWorld.Clear(true, false);
  EXPECT_EQ(g_ScriptWorld.TimerCount, 0);
  EXPECT_EQ(Eval("Engine.CreateTimer(print, 1)"), "0");
}

TEST_F(TimerTest, TheCancelHandlerRunsOnce) {
  ASSERT_EQ(Run("Log = ''\n"
                "Engine.SetOnCancel(function(x) Log = Log .. 'A' .. x end, 0, 1)\n"
                "Engine.SetOnCancel(function() Log = Log .. 'B' end, 0)"),  // runs A first
            "");
  EXPECT_EQ(Eval("Log"), "A1");
  FrameTime = 100.0f;
  UpdateOnCancelTimeout();  // no timeout: only the key, a clear or a replacement
  EXPECT_EQ(Eval("Log"), "A1");
  EXPECT_TRUE(FireOnCancel());
  EXPECT_FALSE(FireOnCancel());
  EXPECT_EQ(Eval("Log"), "A1B");
  ASSERT_EQ(Run("Engine.SetOnCancel(function() Log = Log .. 'C' end, 0.5); Engine.ClearOnCancel()"), "");
  EXPECT_EQ(Eval("Log"), "A1BC");

  ASSERT_EQ(Run("Engine.SetOnCancel(function() Log = Log .. 'D' end, 0.5)"), "");
  FrameTime = 0.25f;
  UpdateOnCancelTimeout();
  EXPECT_EQ(Eval("Log"), "A1BC");
  UpdateOnCancelTimeout();
  EXPECT_EQ(Eval("Log"), "A1BCD");
  EXPECT_EQ(g_ScriptWorld.CancelPending, 0);
  EXPECT_NE(ErrorOf("Engine.SetOnCancel(1, 2)").find("function expected, got number"), std::string::npos);
}

// The timers of one step share kTimerStepTimeMs. Each callback here spends
// time on the installed (manual) clock through Spend(ms), as a script doing
// real work would, while every single call stays far below the 2 s that
// one call may take.
class TimerStepTimeTest : public TimerTest {
 protected:
  void SetUp() override {
    TimerTest::SetUp();
    platform::SetClock(&clock_);
    lua_register(L(), "Spend", Spend);
    wallStart_ = std::chrono::steady_clock::now();
  }
  void TearDown() override {
    // The hostile cases must not hold the test either.
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart_, std::chrono::seconds(2));
    platform::SetClock(nullptr);
    TimerTest::TearDown();
  }
  static int Spend(lua_State* s) {
    clock_.AdvanceUs(int64_t(lua_tonumber(s, 1) * 1000.0));
    return 0;
  }
  // One step of `dt` seconds: the clock's milliseconds it took.
  int64_t StepMs(float dt = 0.02f) {
    FrameTime = dt;
    const int64_t before = clock_.PerfCounter();
    UpdateTimers();
    return (clock_.PerfCounter() - before) / 1000;
  }

  static platform::ManualClock clock_;
  std::chrono::steady_clock::time_point wallStart_;
};
platform::ManualClock TimerStepTimeTest::clock_;

TEST_F(TimerStepTimeTest, ATimerOfManyShortCallsKeepsTheStepShort) {
  // 36 ms per call, called 1000 times a step without the bound: 36 s.
  // A quick timer made after it has its turn every step but the first and
  // keeps the time it waited: no call is lost.
  ASSERT_EQ(
      Run("Calls = 0; Engine.CreateTimer(function() Calls = Calls + 1 Spend(36) return true end, 1e-6)\n"
          "Other = 0; Engine.CreateTimer(function() Other = Other + 1 return true end, 0.02)"),
      "");
  for (int step = 0; step < 5; ++step) EXPECT_LE(StepMs(), kTimerStepTimeMs + 36) << step;
  EXPECT_EQ(Eval("Calls"), "15");  // 3 calls a step: 0, 36 and 72 ms in
  EXPECT_EQ(Eval("Other"), "5");
  ASSERT_EQ(g_ScriptWorld.TimerCount, 2);  // both go on, the first owing calls
  EXPECT_LE(ElapsedOf(0), 1000 * 1e-6f);   // but never more than one step's worth
  EXPECT_EQ(LogCount("Script timer 0: owes more than 1000 calls"), 1u) << log_;
}

TEST_F(TimerStepTimeTest, GreedyTimersTakeTurnsAndNoneEnds) {
  // 1024 timers of 25 ms each (25.6 s in one step without the bound) and a
  // quick one made last, each owing one call: every step stays short, every
  // timer is called in its turn, none is ended, and the quick one is not
  // starved.
  ASSERT_EQ(
      Run("Count = {}\n"
          "for i = 1, 1023 do\n"
          "  Engine.CreateTimer(function() Count[i] = (Count[i] or 0) + 1 Spend(25) return true end, 1)\n"
          "end\n"
          "Quick = 0; Engine.CreateTimer(function() Quick = Quick + 1 return true end, 1)"),
      "");
  // 4 calls a step (0, 25, 50 and 75 ms in): 256 steps call them all.
  for (int step = 0; step < 256; ++step)
    ASSERT_LE(StepMs(step == 0 ? 1.0f : 0.0f), kTimerStepTimeMs + 25) << step;
  EXPECT_EQ(g_ScriptWorld.TimerCount, 1024);
  EXPECT_EQ(Eval("#Count"), "1023");
  std::string least = Eval(
      "(function() local m = math.huge for i = 1, 1023 do m = math.min(m, Count[i] or 0) end "
      "return m end)()");
  EXPECT_EQ(least, "1");
  EXPECT_EQ(Eval("Quick"), "1");
}

TEST_F(TimerStepTimeTest, ATimerThatMakesItsSuccessorRunsOncePerStep) {
  ASSERT_EQ(Run("Calls = 0\n"
                "function Next() Calls = Calls + 1 Spend(1) Engine.CreateTimer(Next, 0) end\n"
                "Engine.CreateTimer(Next, 0)"),
            "");
  for (int step = 1; step <= 3; ++step) {
    EXPECT_LE(StepMs(), 1);
    EXPECT_EQ(Eval("Calls"), std::to_string(step));
    EXPECT_EQ(g_ScriptWorld.TimerCount, 1);
  }
}

}  // namespace
