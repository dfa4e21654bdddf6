// What a hostile mission script can reach: files of the game folder only (by
// loadfile, dofile and the script sounds), regular files only, memory up to
// the cap of its state, and time up to its budget (also while compiling and
// while the engine's functions work for it).
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "frame/script_budget.h"
#include "frame/settings.h"
#include "race/stunt_camera.h"
#include "script/script_timers.h"
#include "script_fixture.h"
#include "support/cpu_time.h"
#include "support/watchdog.h"
#include "writers/trg_writer.h"

namespace {

using script_fixture::ScriptTest;

class ScriptSandboxTest : public ScriptTest {
 protected:
  void TearDown() override {
    ScriptTest::TearDown();
    ScriptMemoryLimit = kDefaultScriptMemoryLimit;
    ScriptTimeLimitMs = savedTimeLimit_;
  }
  // Seconds the thread has run since it had run `start`.
  static double RanSince(double start) { return testsupport::ThreadCpuSeconds() - start; }
  int64_t savedTimeLimit_ = ScriptTimeLimitMs;
  // A Lua string literal of `s`.
  static std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  }
};

// Every name that leaves the game folder is a script error raised before
// anything is opened: a script beside the game folder never runs and a file
// outside never shows its contents in a message.
TEST_F(ScriptSandboxTest, NamesOutsideTheGameFolderAreScriptErrors) {
  testsupport::TempDir outside;
  outside.Write("secret.lua", "Escaped = true\n");
  const std::string beside = "../" + outside.path().filename().string() + "/secret.lua";
  game_.Write("Missions/inside.lua", "Inside = 1\n");
  const std::string names[] = {
      outside.str() + "/secret.lua",  // absolute
      beside,                         // up and into the folder beside
      "Missions\\..\\..\\" + outside.path().filename().string() + "\\secret.lua",
      "/etc/passwd",
      "..",
      "C:\\Windows\\win.ini",   // a drive
      "Missions/inside.lua\n",  // a control character
  };
  const char* calls[] = {"loadfile(%s)", "dofile(%s)", "Engine.Sound.Load(%s)",
                         "Engine.Sound.PlaySpeaker(%s)"};
  for (const std::string& name : names) {
    for (const char* call : calls) {
      std::string code = call;
      code.replace(code.find("%s"), 2, Quoted(name));
      SCOPED_TRACE(code);
      const std::string error = ErrorOf(code);
      EXPECT_NE(error.find("is not a file of the game folder"), std::string::npos) << error;
      EXPECT_EQ(error.find("root"), std::string::npos) << error;
    }
  }
  EXPECT_EQ(Eval("Escaped"), "nil");
  EXPECT_FALSE(LogHas("Escaped"));
  // Names that climb inside the game folder stay valid.
  EXPECT_EQ(Eval("dofile('Missions/../Missions/./inside.lua') or Inside"), "1");
  EXPECT_EQ(Eval("type(loadfile('missions\\\\..\\\\MISSIONS\\\\inside.lua'))"), "function");
}

// A FIFO (or any file that is not a regular one) named by a script is refused
// at once: opening it for reading would block the game until a writer came.
TEST_F(ScriptSandboxTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo((game_.path() / "pipe.lua").c_str(), 0600), 0);
  EXPECT_EQ(Eval("select(2, loadfile('pipe.lua'))"), "cannot open pipe.lua");
  EXPECT_NE(ErrorOf("dofile('Pipe.lua')").find("cannot open"), std::string::npos);
  EXPECT_TRUE(LogHas("pipe.lua cannot be opened")) << log_;
  EXPECT_NE(ErrorOf("dofile('.')").find("cannot open"), std::string::npos);  // a folder
}

// Symbolic links in the game tree lead nowhere outside it: not through a
// link to a folder, not through a link to a file, for dofile, loadfile and
// the script sounds alike (a sound that cannot be opened makes no object).
TEST_F(ScriptSandboxTest, LinksOutOfTheGameFolderAreNotFollowed) {
  namespace fs = std::filesystem;
  const bool soundWas = SoundEnable;
  SoundEnable = true;  // the sound loader opens the file
  testsupport::TempDir outside;
  outside.Write("Mod/secret.lua", "Escaped = true\n");
  outside.Write("Mod/speech.wav", "RIFF");
  fs::create_directories(game_.path() / "Missions");
  fs::create_directory_symlink(outside.path() / "Mod", game_.path() / "Missions" / "Mod");
  fs::create_symlink(outside.path() / "Mod" / "secret.lua", game_.path() / "Missions" / "secret.lua");
  fs::create_symlink(outside.path() / "Mod" / "speech.wav", game_.path() / "speech.wav");
  const char* names[] = {"Missions/Mod/secret.lua", "MISSIONS/secret.lua"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string quoted = std::string("'") + name + "'";
    EXPECT_EQ(Eval("select(2, loadfile(" + quoted + "))"), std::string("cannot open ") + name);
    EXPECT_NE(ErrorOf("dofile(" + quoted + ")").find("cannot open"), std::string::npos);
  }
  EXPECT_EQ(Eval("Engine.Sound.Load('Missions/Mod/speech.wav')"), "nil");
  EXPECT_EQ(Eval("Engine.Sound.Load('speech.wav')"), "nil");
  EXPECT_EQ(Eval("Escaped"), "nil");
  EXPECT_TRUE(
      LogHas("Missions/Mod/secret.lua leads outside the game folder through the link \"Missions/Mod\""))
      << log_;
  EXPECT_TRUE(LogHas("speech.wav leads outside the game folder through the link \"speech.wav\"")) << log_;
  SoundEnable = soundWas;
}

// The state's allocations stop at the cap: the script gets "not enough
// memory" (the engine's call logs it), and the state stays usable after.
TEST_F(ScriptSandboxTest, MemoryIsCappedAndTheStateStaysUsable) {
  ScriptMemoryLimit = size_t(8) << 20;
  lua_State* s = L();
  const struct {
    const char* what;
    const char* code;
  } hogs[] = {
      {"one huge string", "local s = string.rep('x', 2^30)"},
      {"a string doubled without end", "local s = 'x' while true do s = s .. s end"},
      {"an endless table", "local t = {} while true do t[#t + 1] = {} end"},
      {"caught by pcall", "Caught = not pcall(string.rep, 'x', 2^28)"},
  };
  for (const auto& hog : hogs) {
    SCOPED_TRACE(hog.what);
    const std::string error = Run(hog.code);
    if (error.empty())
      EXPECT_EQ(Eval("Caught"), "true");
    else
      EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
    lua_gc(s, LUA_GCCOLLECT, 0);
    EXPECT_LE(ScriptMemoryUsed(s), ScriptMemoryLimit);
    EXPECT_EQ(Eval("#string.rep('ab', 1000)"), "2000");
  }

  // Through the engine's call, which logs the error and frees the garbage.
  game_.Write("Missions/hog.lc", "Kept = {}\nlocal t = {}\nwhile true do t[#t + 1] = {} end\n");
  EXPECT_FALSE(RunMissionScript("Missions\\hog.lua"));
  EXPECT_TRUE(LogHas("Script error in Missions\\hog.lua: not enough memory")) << log_;
  EXPECT_LT(ScriptMemoryUsed(s), ScriptMemoryLimit / 2);
  EXPECT_EQ(Eval("type(Kept)"), "table");
}

// A clock that moves on by a millisecond every time it is read: a script
// runs into its time limit after that many checks, whatever the machine's
// speed.
int64_t g_ClockReads = 0;
int64_t ReadCountingNs() {
  return ++g_ClockReads * 1000000;
}

struct ScopedBudgetClock {
  ScopedBudgetClock() {
    g_ClockReads = 0;
    SetScriptBudgetClock(ReadCountingNs);
  }
  ~ScopedBudgetClock() { SetScriptBudgetClock(nullptr); }
};

// Scripts whose work happens in the library's C code, not in instructions:
// each is stopped by the budget, the game's call returns, and the log names
// the script and the line that ran out. The bound on the thread's own time
// catches a script that is not stopped in time (these ran for minutes
// before), and a watchdog one that is never stopped. Joining a long
// string to itself again and again makes the same string each time, which
// Lua finds among its strings without allocating it anew: that work shows in
// no count and is stopped by the time limit. Which limit stops a script must
// not hang on the machine's speed: the scripts the count must stop get a
// time limit they never reach, and the one the clock must stop runs on the
// clock that moves on as it is read.
TEST_F(ScriptSandboxTest, LibraryWorkIsChargedToTheBudget) {
  ScriptInstructionLimit = 5000000;
  const char* stoppedByCount =
      "the script ran more than 5000000 instructions without returning and was stopped";
  const char* stoppedByTime = "the script ran longer than 1000 ms without returning and was stopped";
  const struct {
    const char* what;
    const char* line;
    bool byTime = false;
  } hogs[] = {
      {"backtracking find", "string.find(string.rep('a', 26), string.rep('a*', 26) .. 'b')"},
      {"backtracking match", "string.match(string.rep('a', 26), string.rep('a*', 26) .. 'b')"},
      {"backtracking gmatch",
       "for w in string.gmatch(string.rep('a', 26), string.rep('a-', 26) .. 'b') do end"},
      {"backtracking gsub", "string.gsub(string.rep('a', 26), string.rep('a?', 26) .. 'b', '')"},
      {"as a method, caught by pcall",
       "while true do pcall(('a'):rep(26).find, ('a'):rep(26), ('a*'):rep(26) .. 'b') end"},
      {"in a coroutine",
       "coroutine.wrap(function() string.find(('a'):rep(26), ('a*'):rep(26) .. 'b') end)()"},
      {"a plain search", "string.find(string.rep('a', 4e6), string.rep('a', 1e5) .. 'b', 1, true)"},
      {"rep in a loop", "while true do local s = string.rep('x', 1e6) end"},
      {"one huge rep", "local s = string.rep('', 1e12)"},
      {"concatenation", "local a = string.rep('x', 1e5) while true do local b = a .. a end", true},
      {"concatenation of new strings",
       "local a = string.rep('x', 1e5) local n = 0 while true do n = n + 1 local b = a .. n end"},
      {"table.concat",
       "local t = {} for i = 1, 1e4 do t[i] = 'xxxxxxxx' end while true do table.concat(t) end"},
      {"table.insert", "local t = {} for i = 1, 1e5 do t[i] = i end while true do table.insert(t, 1, 0) end"},
      {"table.sort", "local t = {} for i = 1, 1e5 do t[i] = -i end while true do table.sort(t) end"},
      {"table.maxn", "local t = {} for i = 1, 1e5 do t[i] = i end while true do table.maxn(t) end"},
      {"collectgarbage", "local t = {} for i = 1, 1e5 do t[i] = {} end while true do collectgarbage() end"},
  };
  int n = 0;
  for (const auto& hog : hogs) {
    SCOPED_TRACE(hog.what);
    const std::string name = "Missions/hog" + std::to_string(n) + ".lc";
    const std::string path = "Missions\\hog" + std::to_string(n++) + ".lua";
    game_.Write(name, std::string("Before = true\n") + hog.line + "\nAfter = true\n");
    log_.clear();
    std::optional<ScopedBudgetClock> clock;
    if (hog.byTime) clock.emplace();
    ScriptTimeLimitMs = hog.byTime ? 1000 : 3600 * 1000;
    testsupport::Watchdog watchdog(60.0, hog.what);
    const double start = testsupport::ThreadCpuSeconds();
    EXPECT_FALSE(RunMissionScript(path.c_str()));
    EXPECT_LT(RanSince(start), 20.0);
    EXPECT_TRUE(LogHas("Script error in " + path + ": [string \"" + path +
                       "\"]:2: " + (hog.byTime ? stoppedByTime : stoppedByCount)))
        << log_;
    EXPECT_EQ(Eval("After"), "nil");
    ASSERT_EQ(Run("Before = nil"), "");
  }
  // The state goes on: a timer made after all this runs.
  ASSERT_EQ(Run("Engine.CreateTimer(function() Ticked = string.find('gate 12', '(%d+)') return true end, 0)"),
            "");
  FrameTime = 0.1f;
  StepScriptWorld();
  EXPECT_EQ(Eval("Ticked"), "6");
}

// The time limit stops what the instruction count would let run: checked
// with a clock that moves on as it is read, so no test waits on real time.
TEST_F(ScriptSandboxTest, AScriptIsStoppedWhenItsTimeIsUp) {
  ScopedBudgetClock clock;
  ScriptInstructionLimit = int64_t(1) << 50;
  ScriptTimeLimitMs = 200;
  const char* loops[] = {
      "while true do end",
      "local a = string.rep('1', 2^20) while true do local x = a + 0 end",  // checked at every instruction
      "while true do pcall(function() while true do end end) end",
  };
  int n = 0;
  for (const char* loop : loops) {
    SCOPED_TRACE(loop);
    const std::string path = "Missions\\slow" + std::to_string(n) + ".lua";
    game_.Write("Missions/slow" + std::to_string(n++) + ".lc", std::string("\n") + loop + "\n");
    log_.clear();
    g_ClockReads = 0;
    testsupport::Watchdog watchdog(60.0, loop);
    const double start = testsupport::ThreadCpuSeconds();
    EXPECT_FALSE(RunMissionScript(path.c_str()));
    EXPECT_LT(RanSince(start), 20.0);
    EXPECT_TRUE(LogHas("Script error in " + path + ": [string \"" + path +
                       "\"]:2: the script ran longer than 200 ms without returning and was stopped"))
        << log_;
    EXPECT_LT(g_ClockReads, 1000);
  }
  // A timer that returns in time runs on, and a fresh call gets a fresh limit.
  ASSERT_EQ(Run("Engine.CreateTimer(function() Calls = (Calls or 0) + 1 return true end, 0.1)"), "");
  FrameTime = 0.1f;
  for (int i = 0; i < 300; ++i) StepScriptWorld();
  EXPECT_EQ(Eval("Calls"), "300");
}

// Source whose compiling takes long (a chain of "and" grows with its
// square) is stopped by the clock wherever it is compiled: the engine's own
// loads of mission and trigger scripts before any script runs, and
// loadstring, load and loadfile inside a script's call. Checked on the
// clock that moves on as it is read.
TEST_F(ScriptSandboxTest, CompilingIsStoppedWhenItsTimeIsUp) {
  ScopedBudgetClock clock;
  ScriptTimeLimitMs = 50;
  testsupport::Watchdog watchdog(30.0, "compiling 30000-term chains");
  std::string chain = "return a";
  for (int i = 0; i < 30000; ++i) chain += " and a";
  game_.Write("Missions/chain.lc", chain);
  const char* tooLong = "compiling took longer than 50 ms and was stopped";

  EXPECT_FALSE(RunMissionScript("Missions\\chain.lua"));
  EXPECT_TRUE(LogHas(std::string("Script Missions\\chain.lua does not compile: ") + tooLong)) << log_;
  EXPECT_LT(g_ClockReads, 200);

  testsupport::TrgFile trg;
  trg.volumes = {testsupport::MakeBoxVolume("Gate", 0, 0, 0, 20, 20, 2)};
  trg.chunk = chain;
  game_.Write("Scenarios/Demo/V1/Demo.trg", testsupport::BuildTrg(trg));
  g_ClockReads = 0;
  EXPECT_FALSE(LoadTriggerFile("Scenarios\\Demo\\V1\\Demo.trg", true));
  EXPECT_TRUE(LogHas(std::string("its script does not compile: ") + tooLong)) << log_;
  EXPECT_LT(g_ClockReads, 200);

  const char* loads[] = {
      "local f = loadstring(Chain)",
      "local f = load(function() local s = Chain Chain = nil return s end)",
      "local f = loadfile('Missions/chain.lc')",
  };
  int n = 0;
  for (const char* load : loads) {
    SCOPED_TRACE(load);
    ASSERT_EQ(Run("After = nil Chain = string.rep(' and a', 30000)"), "");
    const std::string path = "Missions\\load" + std::to_string(n) + ".lua";
    game_.Write("Missions/load" + std::to_string(n++) + ".lc",
                std::string("Chain = 'return a' .. Chain\n") + load + "\nAfter = true\n");
    log_.clear();
    g_ClockReads = 0;
    EXPECT_FALSE(RunMissionScript(path.c_str()));
    EXPECT_TRUE(LogHas("the script ran longer than 50 ms without returning and was stopped")) << log_;
    EXPECT_EQ(Eval("After"), "nil");
    EXPECT_LT(g_ClockReads, 200);
  }
}

// Engine.StuntCamera.Create walks the table's length under the budget and
// grows its key array with the keys it finds, at most as many as the
// object could hold in the script's memory (more is memory running out:
// nil); a large array does not stay after the call; a Create called again
// while one fills the track gives nil. A table of a few entries far apart
// has a length of millions.
TEST_F(ScriptSandboxTest, StuntCameraKeysAreBoundedByTheBudgetAndTheCap) {
  testsupport::Watchdog watchdog(30.0, "Engine.StuntCamera.Create");
  ScriptInstructionLimit = 5000000;
  ASSERT_EQ(
      Run("function Far(top) local t = {} local i = top while i >= 1 do t[i] = i i = i / 2 end return t end"),
      "");
  EXPECT_EQ(Eval("#Far(2^23) == 2^23 and #Far(2^29) == 2^29 and Engine.StuntCamera.Create(Far(2^23)) == nil"),
            "true");
  EXPECT_LE(StuntCamBuildTrack.Capacity, 256);

  game_.Write("Missions/far.lc", "local t = Far(2^29)\nlocal c = Engine.StuntCamera.Create(t)\n");
  EXPECT_FALSE(RunMissionScript("Missions\\far.lua"));
  EXPECT_TRUE(LogHas("far.lua\"]:2: the script ran more than 5000000 instructions without returning"))
      << log_;
  EXPECT_LE(StuntCamBuildTrack.Capacity, 256);

  // Keys that survive but would not fit the cap as an object: nil, not an error.
  ScriptMemoryLimit = size_t(16) << 20;
  ScriptInstructionLimit = 100000000;
  MakeFreshMissionState();  // a state with the cap
  log_.clear();
  game_.Write("Missions/many.lc",
              "local t = {} for i = 1, 60000 do t[i] = {time = i, zoom = 1} end\n"
              "Many = Engine.StuntCamera.Create(t)\nAfter = true\n");
  EXPECT_TRUE(RunMissionScript("Missions\\many.lua")) << log_;
  EXPECT_EQ(Eval("After and Many"), "nil");
  EXPECT_LE(StuntCamBuildTrack.Capacity, 256);

  // A key whose metatable calls Create again while the first call fills the
  // build track: the inner call gives nil, the outer one goes on with its keys.
  game_.Write("Missions/nested.lc",
              "local inner = {} for i = 1, 300 do inner[i] = {time = i, zoom = 1} end\n"
              "local outer = {} for i = 1, 100 do outer[i] = {time = i, zoom = 1} end\n"
              "outer[101] = setmetatable({time = 200}, {__index = function(t, k)\n"
              "  Inner = Inner or Engine.StuntCamera.Create(inner) or false return nil end})\n"
              "outer[102] = {time = 300, zoom = 1}\n"
              "Outer = Engine.StuntCamera.Create(outer)\n");
  EXPECT_TRUE(RunMissionScript("Missions\\nested.lua")) << log_;
  EXPECT_EQ(Eval("Inner"), "false");
  EXPECT_EQ(Eval("Outer:Type()"), "StuntCamera");
  EXPECT_EQ(Eval("Engine.StuntCamera.Create({{time = 1, zoom = 1}}):Type()"), "StuntCamera");

  // A long flight whose keys mostly leave a value to the builder: the gaps
  // are filled in one walk.
  ScriptMemoryLimit = kDefaultScriptMemoryLimit;
  MakeFreshMissionState();
  game_.Write("Missions/long.lc",
              "local t = {{time = 0, pos = {x = 1}, zoom = 2}}\n"
              "for i = 2, 100000 do t[i] = {time = i, tfactor = 1} end\n"
              "Long = Engine.StuntCamera.Create(t)\n");
  EXPECT_TRUE(RunMissionScript("Missions\\long.lua")) << log_;
  EXPECT_EQ(Eval("Long:Type()"), "StuntCamera");
  EXPECT_LE(StuntCamBuildTrack.Capacity, 256);
}

// A finaliser written in Lua would run with the count hook off: the engine's
// metatables are out of the scripts' reach, so no such finaliser ever runs.
TEST_F(ScriptSandboxTest, NoScriptFinaliserRunsOutsideTheBudget) {
  AddBox("Gate", 0.0f, 0.0f);
  game_.Write("Missions/gc.lc",
              "Meta = getmetatable(Gate)\n"
              "Changed = pcall(setmetatable, Gate, {})\n"
              "Proxy = newproxy\n"
              "getmetatable(Gate).__gc = function() while true do end end\n");
  testsupport::Watchdog watchdog(60.0, "a finaliser that never returns");
  const double start = testsupport::ThreadCpuSeconds();
  EXPECT_FALSE(RunMissionScript("Missions\\gc.lua"));
  EXPECT_TRUE(LogHas("gc.lua\"]:4: attempt to index a boolean value")) << log_;
  EXPECT_EQ(Eval("Meta"), "false");
  EXPECT_EQ(Eval("Changed"), "false");
  EXPECT_EQ(Eval("Proxy"), "nil");
  ASSERT_EQ(Run("Gate = nil"), "");
  lua_gc(L(), LUA_GCCOLLECT, 0);
  g_ScriptWorld.Clear(false, false);
  EXPECT_LT(RanSince(start), 20.0);
}

}  // namespace
