// The mission state: its libraries, its lifecycle, the array growth, chunk
// loading (source only), and what happens to scripts that fail or never
// return.

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "frame/debug_log.h"
#include "frame/script_budget.h"
#include "script/script_events.h"
#include "script/script_timers.h"
#include "script_fixture.h"

namespace {

using script_fixture::ScriptTest;

TEST_F(ScriptTest, AClosedStateReopensWithFreshLibrariesAndNoGlobals) {
  ASSERT_EQ(Run("Mine = 1"), "");
  AddBox("Gate", 0, 0);
  g_ScriptWorld.Clear(false, false);
  EXPECT_EQ(g_ScriptWorld.State, nullptr);
  EXPECT_EQ(g_ScriptWorld.RecordCapacity, 0);
  EXPECT_EQ(g_ScriptWorld.TreeRoot, -1);
  ASSERT_TRUE(g_ScriptWorld.Reserve(0, 0));
  EXPECT_EQ(Eval("Mine"), "nil");
  EXPECT_EQ(Eval("Gate"), "nil");
  for (const char* present : {"Engine", "Engine.StuntCamera", "Engine.Sound", "string", "table", "math",
                              "coroutine", "Engine.CreateTimer", "Engine.Sound.Load"})
    EXPECT_NE(Eval(std::string("type(") + present + ")"), "nil") << present;
  for (const char* absent : {"io", "os", "debug", "package", "require", "newproxy"})
    EXPECT_EQ(Eval(absent), "nil") << absent;
  luaL_getmetatable(L(), "LuaObject");
  EXPECT_TRUE(lua_istable(L(), -1));
  lua_pop(L(), 1);
}

TEST_F(ScriptTest, ReserveGrowsInStepsAndHandlesFollowTheirRecords) {
  ASSERT_TRUE(g_ScriptWorld.Reserve(300, 0));
  EXPECT_EQ(g_ScriptWorld.RecordCapacity, 384);
  ASSERT_TRUE(g_ScriptWorld.Reserve(0, 513));
  EXPECT_EQ(g_ScriptWorld.LinkCapacity, 1024);
  g_ScriptWorld.Clear(true, false);

  ASSERT_EQ(AddBox("T0", 0, 0), 0);
  const TriggerRecord* before = g_ScriptWorld.Records;
  for (int i = 1; i <= 128; ++i) ASSERT_EQ(AddBox(("T" + std::to_string(i)).c_str(), 0, 0), i);
  EXPECT_EQ(g_ScriptWorld.RecordCapacity, 256);
  EXPECT_NE(g_ScriptWorld.Records, before);  // the array moved
  ASSERT_EQ(Run("T0:Deactivate(); T128:Deactivate()"), "");
  EXPECT_EQ(g_ScriptWorld.Records[0].Flags & kTriggerActive, 0u);
  EXPECT_EQ(g_ScriptWorld.Records[128].Flags & kTriggerActive, 0u);
  EXPECT_NE(g_ScriptWorld.Records[1].Flags & kTriggerActive, 0u);
}

TEST_F(ScriptTest, AHandleKeptPastItsRecordsReachesNothing) {
  AddBox("Gate", 0, 0);
  ASSERT_EQ(Run("saved = Gate"), "");
  g_ScriptWorld.Clear(true, false);  // the race is loaded again: the records go
  EXPECT_EQ(Eval("Gate"), "nil");
  AddBox("Other", 0, 0);
  EXPECT_EQ(Run("saved:Activate(); saved:Deactivate(); saved:Explode()"), "");
  EXPECT_NE(g_ScriptWorld.Records[0].Flags & kTriggerActive, 0u);
}

TEST_F(ScriptTest, OnlySourceChunksAreLoaded) {
  game_.Write("Missions/m01.lc", "\x1bLuaQ\x00\x01\x04\x08\x04\x08\x00");
  game_.Write("Missions/src.lc", "Loaded = 'source'");
  game_.Write("Missions/bin.lua", "\x1bLuaQ");
  game_.Write("Missions/plain.lua", "#!shebang\nFromFile = 7\n");
  L();
  EXPECT_FALSE(LoadLuaChunk("Missions\\m01.lua", L()));
  EXPECT_TRUE(LogHas("Refused precompiled Lua chunk Missions\\m01.lc")) << log_;
  EXPECT_TRUE(RunMissionScript("MISSIONS\\Src.lua"));
  EXPECT_EQ(Eval("Loaded"), "source");

  // The scripts' own loaders refuse them too.
  EXPECT_EQ(Eval("select(2, loadstring(string.dump(function() return 1 end)))"),
            "precompiled chunks are not loaded");
  EXPECT_NE(Eval("select(2, load(function() if not Done then Done = true; return string.dump(function() end) "
                 "end end))")
                .find("precompiled chunks are not loaded"),
            std::string::npos);
  EXPECT_EQ(Eval("(loadstring('return 6'))()"), "6");
  EXPECT_EQ(Eval("select(2, loadfile('Missions\\\\bin.lua'))"), "precompiled chunks are not loaded");
  EXPECT_NE(ErrorOf("dofile('Missions/bin.lua')").find("precompiled chunks are not loaded"),
            std::string::npos);
  EXPECT_EQ(Eval("dofile('missions\\\\PLAIN.lua') or FromFile"), "7");
  EXPECT_EQ(Eval("select(2, loadfile())"), "cannot read the standard input");
}

TEST_F(ScriptTest, RunMissionScriptKeepsTheTableAssignedToATriggersName) {
  AddBox("Gate", 0, 0);
  game_.Write("Missions/m02.lc", "Gate = { Score = 3 }\nfunction Gate.OnEnter() end\n");
  ASSERT_TRUE(RunMissionScript("Missions\\m02.lua"));
  EXPECT_EQ(Eval("Gate:Type()"), "Trigger");
  EXPECT_EQ(Eval("Gate.Score"), "3");
  EXPECT_FALSE(RunMissionScript("Missions\\missing.lua"));
  EXPECT_EQ(Eval("Gate.Score"), "3");  // the state stays usable
  EXPECT_TRUE(RunMissionScript(nullptr));
}

TEST_F(ScriptTest, ErrorsAreLoggedWithTheChunkAndLineAndDropped) {
  game_.Write("Missions/m03.lc", "x = 1\n\nlocal y = nil + 1\n");
  EXPECT_FALSE(RunMissionScript("Missions\\m03.lua"));
  EXPECT_TRUE(
      LogHas("Script error in Missions\\m03.lua: [string \"Missions\\m03.lua\"]:3: attempt to perform "
             "arithmetic on a nil value"))
      << log_;
  // An error raised by an engine function gets the script's place too.
  ASSERT_EQ(Run("function OnLoadingDone()\n  Engine.CreateTimer(5, 1)\nend"), "");
  CallScriptEvent("OnLoadingDone");
  EXPECT_TRUE(
      LogHas("Script error in event OnLoadingDone: [string \"test\"]:2: bad argument #1 to 'CreateTimer' "
             "(function expected, got number)"))
      << log_;
  game_.Write("Missions/m04.lc", "x = = 1\n");
  EXPECT_FALSE(RunMissionScript("Missions\\m04.lua"));
  EXPECT_TRUE(LogHas("Script Missions\\m04.lua does not compile:")) << log_;
}

TEST_F(ScriptTest, AScriptThatNeverReturnsIsStopped) {
  ScriptInstructionLimit = 200000;
  ASSERT_EQ(Run("Engine.CreateTimer(function() while true do end end, 0.1)\n"
                "Engine.CreateTimer(function() while true do pcall(function() while true do end end) end "
                "end, 0.1)\n"
                "Engine.CreateTimer(function() Ticks = (Ticks or 0) + 1 return true end, 0.1)\n"),
            "");
  FrameTime = 0.1f;
  StepScriptWorld();
  EXPECT_EQ(LogCount("instructions without returning and was stopped"), 2u) << log_;
  EXPECT_EQ(g_ScriptWorld.TimerCount, 1);  // the two loops ended, the third timer runs on
  StepScriptWorld();
  EXPECT_EQ(Eval("Ticks"), "2");
}

TEST_F(ScriptTest, APendingCancelHandlerGoesWithItsState) {
  ASSERT_EQ(Run("Engine.SetOnCancel(function() Cancelled = true end, 0)"), "");
  EXPECT_EQ(g_ScriptWorld.CancelPending, 1);
  g_ScriptWorld.Clear(true, false);  // a kept state keeps it
  EXPECT_EQ(g_ScriptWorld.CancelPending, 1);
  g_ScriptWorld.Clear(false, false);
  ASSERT_TRUE(g_ScriptWorld.Reserve(0, 0));
  EXPECT_FALSE(FireOnCancel());
}

TEST_F(ScriptTest, PrintWritesToTheDebugLog) {
  ASSERT_EQ(Run("print('Gate', 1, nil)"), "");
  EXPECT_TRUE(LogHas("Script: Gate\t1\tnil\n")) << log_;
}

// Runs `code` as the engine calls into the scripts: under the budget.
bool CallUnderBudget(lua_State* L, const std::string& code) {
  if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0) return false;
  return ScriptPCall(L, 0, 0, "test");
}

int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The most the process has ever held resident, in bytes.
size_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return size_t(usage.ru_maxrss) * 1024;
}

// print writes one line of some kilobytes whatever it is given: the first
// kScriptPrintLimit bytes of its arguments' text, and the size of the rest
// at the end. However long the texts and however many, the call takes
// little of its thread's time and makes the process hold nothing more
// than the line: its peak resident size stays where it was.
TEST_F(ScriptTest, PrintWritesOneLineOfBoundedLengthWhateverItIsGiven) {
  const std::string fill(kScriptPrintLimit, 'p');
  struct Case {
    const char* name;
    std::string args;  // made before the call
    const char* call;
    std::string line;  // the whole line written
  };
  const Case cases[] = {
      {"50 texts of 10 MB", "S = string.rep('p', 10 * 2^20) Args = {} for i = 1, 50 do Args[i] = S end",
       "print(unpack(Args))",
       "Script: " + fill + " [... " + std::to_string(50 * (10 << 20) + 49 - kScriptPrintLimit) +
           " more characters]\n"},
      {"7000 texts of 1 MB", "S = string.rep('p', 2^20) Args = {} for i = 1, 7000 do Args[i] = S end",
       "print(unpack(Args))",
       "Script: " + fill + " [... " + std::to_string(uint64_t(7000) * (1 << 20) + 6999 - kScriptPrintLimit) +
           " more characters]\n"},
      {"a text that just fits", "S = string.rep('p', " + std::to_string(kScriptPrintLimit - 2) + ")",
       "print(S, 7)", "Script: " + fill.substr(0, kScriptPrintLimit - 2) + "\t7\n"},
      {"one character more", "S = string.rep('p', " + std::to_string(kScriptPrintLimit - 1) + ")",
       "print(S, 7)", "Script: " + fill.substr(0, kScriptPrintLimit - 1) + "\t [... 1 more characters]\n"},
      {"no arguments", "", "print()", "Script: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(std::string("Args, S = nil, nil collectgarbage() ") + c.args), "");
    log_.clear();
    const size_t peak = PeakResidentBytes();
    const int64_t start = ThreadCpuNs();
    EXPECT_TRUE(CallUnderBudget(L(), c.call)) << log_;
    const int64_t ran = ThreadCpuNs() - start;
    EXPECT_LT(ran, ScriptTimeLimitMs * 1000000 / 20) << "of the bound's " << ScriptTimeLimitMs << " ms";
    EXPECT_LT(PeakResidentBytes() - peak, size_t(8) << 20);
    EXPECT_EQ(log_, c.line);
    EXPECT_LE(log_.size(), kDebugLogLineLimit) << "the log file cuts nothing more of it";
  }
}

// Each argument print converts is charged to the budget like the work of a
// call: a loop of prints of thousands of short texts is stopped by the
// budget's count as any loop is, long before it ends.
TEST_F(ScriptTest, PrintsArgumentsAreChargedToTheBudget) {
  ScriptInstructionLimit = 1000000;
  ASSERT_EQ(Run("Args = {} for i = 1, 7000 do Args[i] = 'x' end Prints = 0"), "");
  EXPECT_FALSE(CallUnderBudget(L(), "for i = 1, 1000 do print(unpack(Args)) Prints = Prints + 1 end"));
  EXPECT_TRUE(LastScriptCallStopped());
  EXPECT_TRUE(LogHas("instructions without returning and was stopped"));
  const int prints = std::stoi(Eval("Prints"));
  EXPECT_GT(prints, 0);
  EXPECT_LT(prints, 20) << "7000 arguments cost no more than a few hundred instructions";
}

TEST_F(ScriptTest, TheGarbageCollectorStepsOncePerStep) {
  ASSERT_EQ(Run("for i = 1, 20000 do local t = { i } end"), "");
  const int before = lua_gc(L(), LUA_GCCOUNT, 0);
  for (int i = 0; i < 200; ++i) StepScriptWorld();
  EXPECT_LT(lua_gc(L(), LUA_GCCOUNT, 0), before);
}

}  // namespace
