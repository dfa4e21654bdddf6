// Script timers and the on-cancel handler.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "frame/script_budget.h"
#include "script/script_timers.h"
#include "script_fixture.h"
#include "support/cpu_time.h"
#include "support/watchdog.h"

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

// A step with time for every call calls the timers in array order, each as
// often as its intervals have passed before the next has its turn; one that
// a callback kills ends before its next call, whoever killed it.
TEST_F(TimerTest, AStepCallsEachTimerInArrayOrderAsOftenAsItIsDue) {
  const struct {
    const char* what;
    const char* timers;  // A, B (and C) in this order; Order notes the calls
    int steps;           // of 0.25 s
    const char* order;   // the calls, a space between steps
  } cases[] = {
      {"two of 0.125 s", "Engine.CreateTimer(Note, 0.125, 'A'); Engine.CreateTimer(Note, 0.125, 'B')", 2,
       "AABB AABB"},
      {"0.5, 0.125 and 0.25 s",
       "Engine.CreateTimer(Note, 0.5, 'A'); Engine.CreateTimer(Note, 0.125, 'B'); "
       "Engine.CreateTimer(Note, 0.25, 'C')",
       2, "BBC ABBC"},
      {"B kills A after A's calls",
       "IdA = Engine.CreateTimer(Note, 0.125, 'A')\n"
       "Engine.CreateTimer(function() Note('B') Engine.KillTimer(IdA) return true end, 0.125)",
       2, "AABB BB"},
      {"A kills B before B's calls",
       "Engine.CreateTimer(function() Note('A') Engine.KillTimer(IdB) return true end, 0.125)\n"
       "IdB = Engine.CreateTimer(Note, 0.125, 'B')",
       2, "AA AA"},
      {"A kills itself at its first call",
       "IdA = Engine.CreateTimer(function() Note('A') Engine.KillTimer(IdA) return true end, 0.125)\n"
       "Engine.CreateTimer(Note, 0.125, 'B')",
       2, "ABB BB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyScriptWorld();
    InitScriptWorld();
    ASSERT_EQ(Run(std::string("Order = ''\n"
                              "function Note(name) Order = Order .. name return true end\n") +
                  c.timers),
              "");
    FrameTime = 0.25f;
    std::string order;
    for (int step = 1; step <= c.steps; ++step) {
      ASSERT_EQ(Run("Order = ''"), "");
      UpdateTimers();
      order += (step > 1 ? " " : "") + Eval("Order");
    }
    EXPECT_EQ(order, c.order);
  }
}

// A timer that a callback makes is given the step's time in the pass it is
// made in, as the timers before it are: made at step 1 with 0.5 s at
// 0.25-s steps it runs at step 2, and in a chain each link runs at the step
// after the one that made it, not a step later at every link. One whose
// interval is a step or less first runs in the next step: a callback that
// makes its successor runs once a step and never loops within one.
TEST_F(TimerTest, ATimerMadeByACallbackCountsTheStepItWasMadeIn) {
  const struct {
    const char* what;
    const char* made;   // run by a 0.25-s timer's callback at step 1
    const char* calls;  // calls in steps 1 to 8
  } cases[] = {
      {"0.5 s, again and again", "Engine.CreateTimer(function() Calls = Calls + 1 return true end, 0.5)",
       "0 1 0 1 0 1 0 1"},
      {"a chain of 0.5 s", "Engine.CreateTimer(Link, 0.5)", "0 1 1 1 1 1 1 1"},
      {"a chain of 0.75 s", "Engine.CreateTimer(Slow, 0.75)", "0 0 1 0 1 0 1 0"},
      {"0.75 s once", "Engine.CreateTimer(function() Calls = Calls + 1 end, 0.75)", "0 0 1 0 0 0 0 0"},
      {"0.3 s once", "Engine.CreateTimer(function() Calls = Calls + 1 end, 0.3)", "0 1 0 0 0 0 0 0"},
      // Owed since step 1: the call it would have had there comes with
      // step 2's own.
      {"one step, again and again", "Engine.CreateTimer(function() Calls = Calls + 1 return true end, 0.25)",
       "0 2 1 1 1 1 1 1"},
      {"interval 0", "Engine.CreateTimer(function() Calls = Calls + 1 return true end, 0)",
       "0 1 0 0 0 0 0 0"},
      {"a chain of 0 s", "Engine.CreateTimer(Next, 0)", "0 1 1 1 1 1 1 1"},
      {"a chain of 0.1 s", "Engine.CreateTimer(Short, 0.1)", "0 1 1 1 1 1 1 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyScriptWorld();
    InitScriptWorld();
    ASSERT_EQ(Run(std::string("Calls = 0\n"
                              "function Link() Calls = Calls + 1 Engine.CreateTimer(Link, 0.5) end\n"
                              "function Next() Calls = Calls + 1 Engine.CreateTimer(Next, 0) end\n"
                              "function Short() Calls = Calls + 1 Engine.CreateTimer(Short, 0.1) end\n"
                              "function Slow() Calls = Calls + 1 Engine.CreateTimer(Slow, 0.75) end\n"
                              "Engine.CreateTimer(function() ") +
                  c.made + " end, 0.25)"),
              "");
    FrameTime = 0.25f;
    std::string calls;
    int before = 0;
    for (int step = 1; step <= 8; ++step) {
      UpdateTimers();
      const int now = std::stoi(Eval("Calls"));
      calls += (step > 1 ? " " : "") + std::to_string(now - before);
      before = now;
      ASSERT_LE(g_ScriptWorld.TimerCount, 1) << "step " << step;
    }
    EXPECT_EQ(calls, c.calls);
  }
}

// Beside 300 timers of a tiny interval, whose calls do a little work each
// (1000 calls of each would fill several steps' time), a timer of 0.5 s at
// 0.25-s steps is called at every second step, once, on the thread's own
// clock; no step takes the thread much more of its own time than the 100 ms
// the timers may take (the last call begun in time and what the step does
// after the calls come on top).
TEST_F(TimerTest, AWellBehavedTimerKeepsItsTimeBesideGreedyOnes) {
  ASSERT_EQ(Run("for i = 1, 300 do\n"
                "  Engine.CreateTimer(function() local s = 0 for k = 1, 300 do s = s + k end return true "
                "end, 1e-6)\n"
                "end\n"
                "Good = {}; Step = 0\n"
                "Engine.CreateTimer(function() Good[Step] = (Good[Step] or 0) + 1 return true end, 0.5)"),
            "");
  FrameTime = 0.25f;
  int64_t longestNs = 0;
  std::string calls;
  for (int step = 1; step <= 24; ++step) {
    ASSERT_EQ(Run("Step = " + std::to_string(step)), "");
    const int64_t before = testsupport::ThreadCpuNs();
    UpdateTimers();
    longestNs = std::max(longestNs, testsupport::ThreadCpuNs() - before);
    calls += (step > 1 ? " " : "") + Eval("Good[Step] or 0");
  }
  EXPECT_EQ(calls, "0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1");
  constexpr int64_t kAfterTheLastCallMs = 20;
  EXPECT_LE(longestNs, (kTimerStepTimeMs + kAfterTheLastCallMs) * 1000000)
      << "the longest step took the thread " << double(longestNs) * 1e-6 << " ms";
  std::printf(
      "[          ] the 0.5-s timer's calls in steps 1 to 24: %s; the longest step took the thread %.3f ms\n",
      calls.c_str(), double(longestNs) * 1e-6);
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
  const double start = testsupport::ThreadCpuSeconds();
  ASSERT_EQ(Run("Made = 0\n"
                "for i = 1, 100000 do\n"
                "  if Engine.CreateTimer(print, 1) then Made = Made + 1 end\n"
                "end\n"
                "Refused = Engine.CreateTimer(print, 1)"),
            "");
  EXPECT_LT(testsupport::ThreadCpuSeconds() - start, 10.0);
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

// The timers of one step share kTimerStepTimeMs on the budget's clock,
// here the test's: each callback spends time on it through Spend(ms), as a
// script doing real work would, while every single call stays far below
// the 2 s that one call may take. With `tickNs_` every look at the clock
// takes that long too, so that a quick callback costs time as well. The
// hostile cases must not hold the thread either: each takes it less than 2 s
// of its own time, and a watchdog ends one that never returns.
class TimerStepTimeTest : public TimerTest {
 protected:
  void SetUp() override {
    TimerTest::SetUp();
    nowNs_ = 0;
    tickNs_ = 0;
    SetScriptBudgetClock(Now);
    lua_register(L(), "Spend", Spend);
    ranBefore_ = testsupport::ThreadCpuSeconds();
    watchdog_.emplace(60.0, ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    EXPECT_LT(testsupport::ThreadCpuSeconds() - ranBefore_, 2.0);
    watchdog_.reset();
    SetScriptBudgetClock(nullptr);
    TimerTest::TearDown();
  }
  static int64_t Now() { return nowNs_ += tickNs_; }
  static int Spend(lua_State* s) {
    nowNs_ += int64_t(lua_tonumber(s, 1) * 1e6);
    return 0;
  }
  // One step of `dt` seconds: the clock's milliseconds it took.
  int64_t StepMs(float dt = 0.02f) {
    FrameTime = dt;
    const int64_t before = nowNs_;
    UpdateTimers();
    return (nowNs_ - before) / 1000000;
  }

  static int64_t nowNs_, tickNs_;
  double ranBefore_ = 0.0;
  std::optional<testsupport::Watchdog> watchdog_;
};
int64_t TimerStepTimeTest::nowNs_ = 0;
int64_t TimerStepTimeTest::tickNs_ = 0;

TEST_F(TimerStepTimeTest, ATimerOfManyShortCallsKeepsTheStepShort) {
  // 36 ms per call, called 1000 times a step without the bound: 36 s.
  // A quick timer made after it waits in the first step, whose time the
  // first timer spends; from the second on it has its turn in every step's
  // first round, and the second brings the call it was owed.
  ASSERT_EQ(
      Run("Calls = 0; Engine.CreateTimer(function() Calls = Calls + 1 Spend(36) return true end, 1e-6)\n"
          "Other = 0; Engine.CreateTimer(function() Other = Other + 1 return true end, 0.02)"),
      "");
  for (int step = 0; step < 5; ++step) EXPECT_LE(StepMs(), kTimerStepTimeMs + 36) << step;
  EXPECT_EQ(Eval("Calls"), "15");  // 3 calls a step: 0, 36 and 72 ms in
  EXPECT_EQ(Eval("Other"), "5");
  ASSERT_EQ(g_ScriptWorld.TimerCount, 2);  // both go on, the first owing calls
  EXPECT_LT(ElapsedOf(0), 2e-6f);          // but never more than one
  EXPECT_EQ(LogCount("Script timer 0: the step's time ran out while it owed"), 1u) << log_;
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

// Beside 300 timers of a tiny interval, each owing the 1000 calls a step
// allows, a timer of 0.5 s at 0.25-s steps is called at every second step,
// once: the first step's time runs out in array order, and from then on the
// due timers are called in rounds, one call each, so the greedy ones share
// the step's time among themselves after the others have had their turn.
// (Every look at the clock costs 10 µs here: some 5000 calls a step.)
TEST_F(TimerStepTimeTest, GreedyTimersShareTheStepInRoundsAfterTheOthersHadTheirs) {
  tickNs_ = 10000;
  ASSERT_EQ(Run("Greedy = {}\n"
                "for i = 1, 300 do\n"
                "  Engine.CreateTimer(function() Greedy[i] = (Greedy[i] or 0) + 1 return true end, 1e-6)\n"
                "end\n"
                "Good = {}; Step = 0\n"
                "Engine.CreateTimer(function() Good[#Good + 1] = Step return true end, 0.5)"),
            "");
  for (int step = 1; step <= 16; ++step) {
    ASSERT_EQ(Run("Step = " + std::to_string(step)), "");
    ASSERT_LE(StepMs(0.25f), kTimerStepTimeMs + 1) << step;
    // After the first step every greedy timer has its call in every
    // step's first round, and some more.
    EXPECT_GE(
        std::stoi(Eval("(function() local m = math.huge for i = 1, 300 do m = math.min(m, Greedy[i] or 0) "
                       "end return m end)()")),
        step - 1);
  }
  EXPECT_EQ(Eval("table.concat(Good, ' ')"), "2 4 6 8 10 12 14 16");
  EXPECT_EQ(g_ScriptWorld.TimerCount, 301);
}

// When the step's time runs out before every due timer has had a call, the
// next step begins with the first that had none; a timer kept waiting so
// for several steps comes back owing one call, not one for every interval
// it waited: 40 timers of 30 ms a call let 4 be called a step, and a quick
// timer among them is called once in each of its turns, which come every
// 11 steps at least. One of the step's interval would be due again at its
// turn whatever it kept; one of 1 s at 0.25-s steps is due at its turn only
// by the call it kept.
TEST_F(TimerStepTimeTest, ATimerKeptWaitingComesBackWithOneCallOwed) {
  const struct {
    float step;
    const char* interval;  // of the quick timer
  } cases[] = {{0.02f, "0.02"}, {0.25f, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    DestroyScriptWorld();
    InitScriptWorld();
    lua_register(L(), "Spend", Spend);
    log_.clear();
    const std::string step = std::to_string(c.step);
    ASSERT_EQ(
        Run("for i = 1, 40 do Engine.CreateTimer(function() Spend(30) return true end, " + step + ") end\n" +
            "Turns = {}; Step = 0\n"
            "Engine.CreateTimer(function() Turns[Step] = (Turns[Step] or 0) + 1 return true end, " +
            c.interval + ")"),
        "");
    std::vector<int> turns;
    for (int n = 1; n <= 60; ++n) {
      ASSERT_EQ(Run("Step = " + std::to_string(n)), "");
      ASSERT_LE(StepMs(c.step), kTimerStepTimeMs + 30) << n;
      const std::string calls = Eval("Turns[Step]");
      if (calls == "nil") continue;
      EXPECT_EQ(calls, "1") << "step " << n;
      turns.push_back(n);
    }
    ASSERT_GE(turns.size(), 5u);
    EXPECT_LE(turns[0], 11);
    for (size_t k = 1; k < turns.size(); ++k) EXPECT_LE(turns[k] - turns[k - 1], 11) << k;
    EXPECT_EQ(LogCount("Script timer 40: the step's time ran out while it owed"), 1u) << log_;
  }
}

// Once a step's rounds have called every due timer within its time, the
// next step goes in array order again: a greedy timer that ends at its
// fourth call spends the first step's time, the second step calls the
// others in rounds beside its last call, and the third has each in turn.
TEST_F(TimerStepTimeTest, ArrayOrderComesBackOnceTheStepHasTimeForAll) {
  ASSERT_EQ(Run("Order = ''; G = 0\n"
                "function Note(name) Order = Order .. name return true end\n"
                "Engine.CreateTimer(function() G = G + 1 Spend(36) Note('G') return G < 4 end, 1e-6)\n"
                "Engine.CreateTimer(Note, 0.125, 'A'); Engine.CreateTimer(Note, 0.125, 'B')"),
            "");
  std::string order;
  for (int step = 1; step <= 3; ++step) {
    ASSERT_EQ(Run("Order = ''"), "");
    EXPECT_LE(StepMs(0.25f), kTimerStepTimeMs + 36) << step;
    order += (step > 1 ? " " : "") + Eval("Order");
  }
  EXPECT_EQ(order, "GGG GABABAB AABB");
}

}  // namespace
