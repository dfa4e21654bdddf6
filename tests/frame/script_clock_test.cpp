// The budget's clock of a thread: its CPU time, read cheaply between exact
// readings. It is never behind the thread's time, never goes back, and runs
// ahead by less than a millisecond however long the thread waits off the
// processor; a wait counted as the thread's own moves it on. A budget on
// that clock stops a script at its bound in the time the thread really ran.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <cstdint>
#include <string>
#include <thread>

#include "frame/script_budget.h"
#include "support/cpu_time.h"
#include "support/watchdog.h"

namespace {

using testsupport::ThreadCpuNs;

void Spin(int64_t ns) {
  const int64_t until = ThreadCpuNs() + ns;
  volatile uint64_t sum = 0;
  while (ThreadCpuNs() < until) sum = sum + 1;
}

TEST(ScriptClockTest, FollowsTheThreadsTimeWithinAMillisecond) {
  constexpr int64_t kAhead = 1000000;
  // The steady clock and the thread's clock may differ in rate by a little.
  constexpr int64_t kSlack = 50000;
  // Waits counted on this thread by earlier tests: the exact reading less
  // the thread's time, which is read just before and just after it. On a
  // busy machine the two readings of the thread's time may lie a fraction of
  // a millisecond apart, so the lower bound of the waits serves the checks
  // that the clock is not behind, the upper one those that it is not too
  // far ahead.
  const int64_t cpuBefore = ThreadCpuNs();
  const int64_t exact = ScriptClockExactNs();
  const int64_t cpuAfter = ThreadCpuNs();
  const int64_t waitedLow = exact - cpuAfter;
  const int64_t waitedHigh = exact - cpuBefore;
  int64_t last = ScriptClockNs();
  for (int i = 0; i < 2000; ++i) {
    SCOPED_TRACE(i);
    if (i % 100 == 50) {
      // Off the processor while another thread runs for 2 ms.
      std::thread worker(Spin, 2000000);
      worker.join();
    } else if (i % 10 == 0) {
      Spin(100000);
    }
    const int64_t before = ThreadCpuNs();
    const int64_t now = ScriptClockNs();
    const int64_t after = ThreadCpuNs();
    ASSERT_GE(now, last);
    ASSERT_GE(now - waitedLow, before - kSlack);
    ASSERT_LT(now - waitedHigh, after + kAhead + kSlack);
    last = now;
  }
  // A wait for work the thread needed counts as its own time, on both
  // readings; no budget runs, so nothing is stopped.
  const int64_t before = ThreadCpuNs();
  ChargeScriptWait(nullptr, 5000000);
  EXPECT_GE(ScriptClockNs() - waitedLow, before + 5000000 - kSlack);
  EXPECT_GE(ScriptClockExactNs() - waitedLow, before + 5000000 - kSlack);
  EXPECT_LT(ScriptClockExactNs() - waitedHigh, ThreadCpuNs() + 5000000 + kSlack);
}

// A plain loop under a bound of 200 ms, on the thread's own clock (no test
// clock): stopped for its time once it has run the 200 ms, and not much
// later. Both sides are measured in the time the thread ran, so a loaded
// machine that keeps it waiting changes neither.
TEST(ScriptClockTest, APlainLoopIsStoppedAtItsBoundInTheThreadsTime) {
  SetScriptBudgetClock(nullptr);
  const int64_t savedLimit = ScriptTimeLimitMs;
  ScriptTimeLimitMs = 200;
  lua_State* L = NewScriptState();
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(luaL_loadstring(L, "local n = 0 while true do n = n + 1 end"), 0);
  testsupport::Watchdog watchdog(120.0, "a plain loop under a 200 ms bound");
  // The count is one the loop never reaches: only the time stops it.
  StartScriptBudget(L, INT64_MAX / 2);
  const int64_t start = ThreadCpuNs();
  const int status = lua_pcall(L, 0, 0, 0);
  const int64_t ran = ThreadCpuNs() - start;
  EndScriptBudget(L);
  ASSERT_NE(status, 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("ran longer than 200 ms without returning and was stopped"),
            std::string::npos)
      << lua_tostring(L, -1);
  CloseScriptState(L);
  ScriptTimeLimitMs = savedLimit;
  EXPECT_GE(ran, 195000000) << "stopped before its bound";
  EXPECT_LE(ran, 300000000) << "ran " << ran / 1000000 << " ms of its thread's time under a 200 ms bound";
}

}  // namespace
