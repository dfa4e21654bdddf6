// The scripts' time is the time their thread really ran: a process kept
// waiting (a loaded machine, a slow tool) does not spend it, so the game's
// own scripts load and run however long the thread waits, while a script
// that really runs too long is still stopped.

#include <lauxlib.h>
#include <lua.h>

#include <thread>

#include "frame/script_budget.h"
#include "script/script_timers.h"
#include "script_fixture.h"
#include "support/cpu_time.h"
#include "support/watchdog.h"

namespace {

using script_fixture::ScriptTest;
using testsupport::ThreadCpuNs;

// Wait(ms): the calling thread waits, off the processor, while another
// thread works for that many milliseconds of its own time.
int Wait(lua_State* L) {
  const int64_t ns = int64_t(luaL_checknumber(L, 1) * 1e6);
  std::thread worker([ns] {
    const int64_t until = ThreadCpuNs() + ns;
    volatile uint64_t sum = 0;
    while (ThreadCpuNs() < until) sum = sum + 1;
  });
  worker.join();
  return 0;
}

class StarvedScriptsTest : public ScriptTest {
 protected:
  void TearDown() override {
    ScriptTest::TearDown();
    ScriptTimeLimitMs = savedTimeLimit_;
  }
  int64_t savedTimeLimit_ = ScriptTimeLimitMs;
};

TEST_F(StarvedScriptsTest, AThreadKeptWaitingDoesNotSpendItsScriptsTime) {
  ScriptTimeLimitMs = 20;
  lua_register(L(), "Wait", Wait);
  testsupport::Watchdog watchdog(60.0, "scripts kept waiting");
  // The wait falls inside the mission script's run and inside a compile of
  // its own: three times the limit, each.
  game_.Write("Missions/m05.lc",
              "Wait(60)\n"
              "local chunk = load(function()\n"
              "  if Read then return nil end\n"
              "  Read = true\n"
              "  Wait(60)\n"
              "  return 'Loaded = true'\n"
              "end)\n"
              "chunk()\n"
              "Ran = true\n");
  EXPECT_TRUE(RunMissionScript("Missions\\m05.lua")) << log_;
  EXPECT_EQ(Eval("Loaded"), "true");
  EXPECT_EQ(Eval("Ran"), "true");
  EXPECT_FALSE(LogHas("Script error")) << log_;
  // A timer kept waiting in its call goes on too.
  ASSERT_EQ(Run("Ticks = 0\n"
                "Engine.CreateTimer(function() Wait(60) Ticks = Ticks + 1 return true end, 0.1)"),
            "");
  FrameTime = 0.1f;
  UpdateTimers();
  EXPECT_EQ(Eval("Ticks"), "1");

  // A script that runs is stopped once it has run its 20 ms.
  game_.Write("Missions/m06.lc", "while true do end\n");
  const double start = testsupport::ThreadCpuSeconds();
  EXPECT_FALSE(RunMissionScript("Missions\\m06.lua"));
  EXPECT_LT(testsupport::ThreadCpuSeconds() - start, 20.0);
  EXPECT_TRUE(
      LogHas("Script error in Missions\\m06.lua: [string \"Missions\\m06.lua\"]:1: the script ran longer "
             "than 20 ms without returning and was stopped"))
      << log_;
}

}  // namespace
