// The script states' own pattern matching gives what Lua 5.1's string
// library gives, for every result and every error, and a backtracking
// pattern or a deep one is stopped rather than left to run. The other
// library functions the states replace give the library's results too,
// charge the work they really do, and never run script code outside the
// budget; source that takes the compiler long is stopped by the clock.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frame/debug_log.h"
#include "frame/script_budget.h"
#include "frame/tuning_script.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

// Runs every case through find (also plain), match, gmatch and gsub (with a
// string, a function and a table as replacement) and writes down what came
// back, errors included.
const char* const kCases = R"lua(
local cases = {
  {'hello world', 'o'}, {'hello world', 'l+'}, {'hello world', 'l*'}, {'hello world', 'l-o'},
  {'hello world', '^h'}, {'hello world', '^w'}, {'hello world', 'd$'}, {'hello world', 'o$'},
  {'hello world', '(h)(e)'}, {'hello world', '()ll()'}, {'hello world', '(l)%1'}, {'hello world', '%w+'},
  {'hello world', '[%a]+'}, {'hello world', '[^%s]+'}, {'hello world', '[a-f]'}, {'a]b', '[]]'},
  {'a]b', '[^]]+'}, {'a-b', '[a%-]+'}, {'x = 12, y = -3.5', '(%w+)%s*=%s*(%-?[%d%.]+)'},
  {'THE (quick) fox', '%((%a+)%)'}, {'f(a(b)c)d', '%b()'}, {'THE (quick) fox', '%f[%a]%a+'},
  {'hello', ''}, {'', ''}, {'', 'a*'}, {'abc', '.-'}, {'abc', 'a?b?c?d?'}, {'aaa', 'a-b'},
  {'hello', 'l', -2}, {'hello', 'l', 10}, {'hello', 'l', -100}, {'hello', '', 6}, {'hello', '', 7},
  {'a.b', '.'}, {'a+b', '+'}, {'x%y', '%'}, {'x', '[a'}, {'x', '%f'}, {'x', '%fa'}, {'x', '%b'},
  {'x', '(x'}, {'x', 'x)'}, {'abc', '%1'}, {'abc', '(a)%2'}, {'A1 b2', '%u%d'}, {'A1 b2', '%U%D'},
  {'a\0b', '%z'}, {'a\0b', '[%z]'}, {'\t x', '%c'}, {'hello', 'h.-o'}, {'one two  three', '%s*'},
  {'abc', '^'}, {'abc', '$'}, {'key=val', '(%w+)=(%w+)'}, {'a,b,,c', '([^,]*)'}, {'x^y', 'x^y'},
  {'aaa', '^a'}, {'aaa', '^a-'}, {'[x]', '[[]'}, {'a-z', '[%a-]+'}, {'Ab9_', '[%w_]+'}, {'3.14', '%d+%.%d+'},
  {'(foo)', '%(()%w+()%)'}, {'abcabc', '(a)(b)(c)%3'}, {'aaab', 'a+b'}, {'aaab', 'a-b'}, {'b', 'a*b'},
  {'xyz', '[x-z]+'}, {'xyz', '[z-x]+'}, {'tab\there', '%s'}, {'PUNCT!?', '%p+'}, {'\255\1', '[\1-\255]+'},
  {'hello', '[^]'}, {'hello', '%'}, {'a.b.c', '%.'}, {'word word', '(w%a+) %1'}, {'ab', '%f[%z]'},
  {'abc', '()%1'}, {'a(b)c(d)', '%b()%b()'}, {'x\0y', 'x.y'}, {'aXb', '%u'},
}
local out = {}
local function ser(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    t[#t + 1] = type(v) .. ':' .. tostring(v)
  end
  return table.concat(t, ',')
end
for _, c in ipairs(cases) do
  local s, p, init = c[1], c[2], c[3]
  out[#out + 1] = ser(pcall(string.find, s, p, init))
  out[#out + 1] = ser(pcall(string.find, s, p, init, true))
  out[#out + 1] = ser(pcall(string.match, s, p, init))
  local got = {}
  local ok, e = pcall(function()
    for a, b in string.gmatch(s, p) do
      got[#got + 1] = tostring(a) .. '|' .. tostring(b)
      if #got > 20 then break end
    end
  end)
  out[#out + 1] = tostring(ok) .. tostring(e) .. table.concat(got, ';')
  out[#out + 1] = ser(pcall(string.gsub, s, p, '<%0>'))
  out[#out + 1] = ser(pcall(string.gsub, s, p, '%1%%', 2))
  out[#out + 1] = ser(pcall(string.gsub, s, p, function(a, b) if b then return nil end return a and a:upper() end))
  out[#out + 1] = ser(pcall(string.gsub, s, p, {l = 'L', hello = 1, a = false}))
  out[#out + 1] = ser(pcall(string.gsub, s, p, {o = true}))
  out[#out + 1] = ser(pcall(s.find, s, p))
end
return table.concat(out, '\n')
)lua";

std::string Results(lua_State* L) {
  EXPECT_EQ(luaL_loadstring(L, kCases), 0);
  if (lua_pcall(L, 0, 1, 0) != 0) return std::string("error: ") + lua_tostring(L, -1);
  size_t length = 0;
  const char* bytes = lua_tolstring(L, -1, &length);
  std::string text(bytes, length);
  lua_pop(L, 1);
  return text;
}

int OpenLibraries(lua_State* L) {
  luaL_openlibs(L);
  BoundScriptLibraries(L);
  return 0;
}

TEST(ScriptLibraryTest, PatternsMatchAsLuasOwnLibraryDoes) {
  lua_State* stock = luaL_newstate();
  luaL_openlibs(stock);
  lua_State* bounded = NewScriptState();
  ASSERT_EQ(lua_cpcall(bounded, OpenLibraries, nullptr), 0);
  const std::string expected = Results(stock);
  const std::string got = Results(bounded);
  ASSERT_GT(expected.size(), 1000u);
  // Line by line, so a difference names its case.
  size_t a = 0, b = 0;
  int line = 1;
  while (a < expected.size() || b < got.size()) {
    size_t ea = expected.find('\n', a), eb = got.find('\n', b);
    if (ea == std::string::npos) ea = expected.size();
    if (eb == std::string::npos) eb = got.size();
    EXPECT_EQ(got.substr(b, eb - b), expected.substr(a, ea - a)) << "result line " << line;
    a = ea + 1;
    b = eb + 1;
    ++line;
  }
  lua_close(stock);
  CloseScriptState(bounded);
}

// A pattern nested deeper than the limit is an error, not a crash of the
// machine stack; one within it matches.
TEST(ScriptLibraryTest, DeepPatternsAreRefused) {
  lua_State* L = NewScriptState();
  ASSERT_EQ(lua_cpcall(L, OpenLibraries, nullptr), 0);
  ASSERT_EQ(
      luaL_dostring(L,
                    "Deep = select(2, pcall(string.find, string.rep('a', 1e5), string.rep('a?', 1e5)))\n"
                    "Fine = string.find(string.rep('a', 100), string.rep('a?', 100) .. '$')"),
      0)
      << lua_tostring(L, -1);
  lua_getglobal(L, "Deep");
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("pattern too complex"), std::string::npos);
  lua_getglobal(L, "Fine");
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  CloseScriptState(L);
}

// The budget counts the steps of a match: a backtracking pattern is stopped
// with the budget's error, also in a layout-like state of its own.
TEST(ScriptLibraryTest, BacktrackingIsStoppedByTheBudget) {
  lua_State* L = NewScriptState();
  ASSERT_EQ(lua_cpcall(L, OpenLibraries, nullptr), 0);
  ASSERT_EQ(luaL_loadstring(L, "return string.find(string.rep('a', 30), string.rep('a*', 30) .. 'b')"), 0);
  StartScriptBudget(L, 1000000);
  ASSERT_NE(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("instructions without returning and was stopped"),
            std::string::npos);
  EXPECT_TRUE(ScriptBudgetSpent(L));
  EndScriptBudget(L);
  EXPECT_FALSE(ScriptBudgetSpent(L));
  CloseScriptState(L);
}

// ---- Ranges, xpcall and the charges of the other library functions ---------

// The count alone stops the scripts of these tests, whatever the machine's
// speed: the time limit is one they never reach.
struct NoTimeLimit {
  NoTimeLimit() { ScriptTimeLimitMs = 3600 * 1000; }
  ~NoTimeLimit() { ScriptTimeLimitMs = saved; }
  int64_t saved = ScriptTimeLimitMs;
};

// A bounded state (libraries open, BoundScriptLibraries applied).
lua_State* BoundedState() {
  lua_State* L = NewScriptState();
  EXPECT_EQ(lua_cpcall(L, OpenLibraries, nullptr), 0);
  return L;
}

// Runs `code` (which returns a string) in L; the string, or "error: ...".
std::string Returned(lua_State* L, const std::string& code) {
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string message = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_pop(L, 1);
    return message;
  }
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no string)";
  lua_pop(L, 1);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Each case is a function whose results (or error) are written down as one
// line.
const char* const kRangeCases = R"lua(
local cases = {
  function() return unpack({1, 2, 3}) end,
  function() return unpack({1, 2, 3}, 2) end,
  function() return unpack({1, 2, 3}, -1, 1) end,
  function() return unpack({1, 2, 3}, 3, 2) end,
  function() return unpack({1, 2, 3}, nil, 2) end,
  function() return unpack({}, 2^31 - 1, 2^31 - 1) end,
  function() return unpack({}, -2^31, -2^31) end,
  function() return unpack({}, 2^31 - 1, -2^31) end,
  function() return unpack({}, 1, 1e5) end,
  function() return select('#', unpack({}, 1, 7000)) end,
  function() return unpack({}, 2^32 + 1, 2^32 + 2) end,
  function() return unpack(5) end,
  function() return string.byte('abc', -2^31, 2^31 - 1) end,
  function() return string.byte('abc', 2^31 - 1, -2^31) end,
  function() return string.byte('abc', -2^63, 2^63) end,
  function() return string.char(unpack({65, 66, 67}, 1, 3)) end,
  function() return select(-2^31, 1, 2) end,
  function() return select(2^31 - 1, 1, 2) end,
  function() return select(-1, 1, 2) end,
  function() return table.concat({'a', 'b'}, ',', -2^63) end,
  function() return table.concat({'a', 'b'}, ',', -2^63, -2^63) end,
  function() return table.concat({'a', 'b'}, ',', 2^31 - 1, -2^31) end,
  function() return table.concat({'a', 'b'}, ',', 1, 2^31 - 1) end,
  function() return table.concat({'a', 'b'}, ',', 2^32 + 1, 2^32 + 2) end,
  function() local t = {1, 2, 3} table.insert(t, -1, 'x') return unpack(t, -1, 4) end,
  function() local t = {1, 2, 3} table.insert(t, 2^31 - 1, 'x') return t[2^31 - 1], t[3] end,
  function() local t = {1, 2, 3} table.insert(t, 'x') return unpack(t) end,
  function() local t = {1, 2, 3} return table.insert(t, 1, 2, 3) end,
  function() local t = {1, 2, 3} return table.remove(t, -2^31), table.remove(t, 2^31 - 1), table.remove(t, 1), unpack(t) end,
  function() return table.remove({}) end,
  function() return xpcall(error, function(e) return 'handled ' .. tostring(e) end) end,
  function() return xpcall(function() error('x', 0) end, function(e, more) return e .. '!', 'more' end) end,
  function() return xpcall(function() return 1, 2 end, tostring) end,
  function() return xpcall(error, 1) end,
  function() return xpcall(function() error('x') end, function(e) error('y') end) end,
  function() return xpcall(function() local t = nil return t.x end, function(e) return (string.gsub(e, '^.-:%d+: ', '')) end) end,
  function() return pcall(xpcall, tostring) end,
  function() return xpcall(xpcall, tostring, error, tostring) end,
}
local out = {}
for i, f in ipairs(cases) do
  local t = {}
  local r = {pcall(f)}
  for k = 1, table.maxn(r) do t[#t + 1] = type(r[k]) .. ':' .. tostring(r[k]) end
  out[#out + 1] = i .. ' ' .. table.concat(t, ',')
end
return table.concat(out, '\n')
)lua";

// unpack, select, string.byte, table.concat, insert and remove with ranges
// at the ends of the ints, and xpcall's handlers, give what the library
// gives (under a running budget, so that the charges are made).
TEST(ScriptLibraryTest, RangesAndHandlersGiveWhatLuasOwnLibraryGives) {
  lua_State* stock = luaL_newstate();
  luaL_openlibs(stock);
  lua_State* bounded = BoundedState();
  NoTimeLimit noTimeLimit;
  StartScriptBudget(bounded, 1000000000);
  const std::string expected = Returned(stock, kRangeCases);
  const std::string got = Returned(bounded, kRangeCases);
  ASSERT_EQ(expected.find("error:"), std::string::npos) << expected;
  const std::vector<std::string> want = Lines(expected), have = Lines(got);
  for (size_t i = 0; i < want.size() || i < have.size(); ++i)
    EXPECT_EQ(i < have.size() ? have[i] : "(none)", i < want.size() ? want[i] : "(none)");
  EXPECT_FALSE(ScriptBudgetSpent(bounded));
  lua_close(stock);
  CloseScriptState(bounded);
}

// A range of unpack from near one end of the ints to the other is refused
// with the error of any range too large, not pushed past the stack.
TEST(ScriptLibraryTest, HugeUnpackRangesAreRefused) {
  lua_State* L = BoundedState();
  const char* ranges[] = {"0, 2^31 - 1", "-2^31, 2^31 - 1", "-2, 2^31 - 1", "1, 2^31 - 1",
                          "-2^31, 0",    "-2^31, -1",       "-2^31 + 1, 1"};
  for (const char* range : ranges) {
    SCOPED_TRACE(range);
    EXPECT_EQ(Returned(L, std::string("return select(2, pcall(unpack, {}, ") + range + "))"),
              "too many results to unpack");
  }
  CloseScriptState(L);
}

// Runs `code` under a budget of `instructions` in a fresh bounded state,
// bounded on the wall clock by a watchdog (the code may hang the engine that
// fails to stop it); "" when it returned, else its error.
std::string RunBounded(const std::string& code, int64_t instructions, lua_State** keep = nullptr) {
  NoTimeLimit noTimeLimit;
  lua_State* L = BoundedState();
  testsupport::Watchdog watchdog(20.0, code);
  std::string error;
  EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0);
  StartScriptBudget(L, instructions);
  if (lua_pcall(L, 0, 0, 0) != 0) error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  EndScriptBudget(L);
  if (keep)
    *keep = L;
  else
    CloseScriptState(L);
  return error;
}

// Once the budget stops a script, no message handler of xpcall runs (Lua
// would call it from inside the count hook, where nothing counts): not one
// that loops, not one that raises its error again (which Lua calls some 200
// times over). A handler before that runs counted like any script.
TEST(ScriptLibraryTest, XpcallHandlersRunUnderTheBudget) {
  const char* stopped = "instructions without returning and was stopped";
  const struct {
    const char* what;
    const char* code;
  } cases[] = {
      {"a looping handler", "xpcall(function() while true do end end, function() while true do end end)"},
      {"a handler raising again",
       "xpcall(function() while true do end end, function(e) Runs = Runs + 1 for i = 1, 1e4 do end error(e) "
       "end)"},
      {"a handler in a coroutine",
       "coroutine.wrap(function() xpcall(function() while true do end end, function(e) Runs = Runs + 1 while "
       "true do end end) end)()"},
      {"a handler that loops on an error of its own",
       "xpcall(function() error('x') end, function() Runs = Runs - 1 while true do end end)"},
      {"handlers in handlers",
       "xpcall(function() xpcall(function() while true do end end, function(e) Runs = Runs + 1 return e end) "
       "end, function(e) Runs = Runs + 1 while true do end end)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lua_State* L = nullptr;
    const std::string error = RunBounded(std::string("Runs = 0\n") + c.code, 1000000, &L);
    EXPECT_NE(error.find(stopped), std::string::npos) << error;
    lua_getglobal(L, "Runs");
    EXPECT_LE(lua_tonumber(L, -1), 0.0);
    CloseScriptState(L);
  }
}

// The library's work in C is charged as it is really done: a position far
// below a table's end is that many moves for table.insert; a character set
// (also in %f) is walked at every character tested and to find its end, and
// a replacement's captures are pushed at every match. Appending and popping at the end move nothing and are
// not charged by the table's length.
TEST(ScriptLibraryTest, LibraryWorkIsChargedAsItIsDone) {
  const struct {
    const char* what;
    const char* code;
    bool stopped;
  } cases[] = {
      {"insert far below the end", "local t = {1, 2, 3} table.insert(t, -2^31, 0)", true},
      {"insert below the end, as an int", "local t = {1, 2, 3} table.insert(t, 2^32 + 2^31, 0)", true},
      {"a long set", "string.find(string.rep('b', 1000), '[' .. string.rep('a', 1e6) .. ']')", true},
      {"a long set in %f", "string.find(string.rep('b', 1000), '%f[' .. string.rep('a', 1e6) .. ']')", true},
      {"a long negated set along the subject",
       "string.find(string.rep('b', 1000), '[^' .. string.rep('a', 1e6) .. ']*$')", true},
      {"a long set that matches at its first byte",
       "string.gsub(string.rep('b', 1000), '[b' .. string.rep('a', 1e6) .. ']', '')", true},
      {"a long replacement", "string.gsub(string.rep('a', 200), '(b*)a', string.rep('%1', 1e5))", true},
      {"a stack built and emptied",
       "local t = {} for i = 1, 3e4 do table.insert(t, i) end for i = 1, 3e4 do table.remove(t) end", false},
      {"a queue",
       "local t = {} for i = 1, 1000 do table.insert(t, i) end for i = 1, 1000 do table.remove(t, 1) end",
       false},
      {"short sets", "for i = 1, 1000 do string.find(string.rep('b', 100), '[%a_][%d%a_]*$') end", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = RunBounded(c.code, 5000000);
    if (c.stopped)
      EXPECT_NE(error.find("the script ran more than 5000000 instructions"), std::string::npos) << error;
    else
      EXPECT_EQ(error, "");
  }
}

// ---- Compiling ------------------------------------------------------------------

// A clock that moves on by a millisecond every time it is read.
int64_t g_ClockReads = 0;
int64_t ReadCountingNs() {
  return ++g_ClockReads * 1000000;
}

struct CompileLimits {
  CompileLimits() {
    g_ClockReads = 0;
    SetScriptBudgetClock(ReadCountingNs);
    ScriptTimeLimitMs = 50;
  }
  ~CompileLimits() {
    SetScriptBudgetClock(nullptr);
    ScriptTimeLimitMs = savedLimit;
  }
  int64_t savedLimit = ScriptTimeLimitMs;
};

// "return a and a and ... a": the compiler's work grows with the square of
// the terms.
std::string AndChain(int terms) {
  std::string s = "return a";
  for (int i = 0; i < terms; ++i) s += " and a";
  return s;
}

// The compiler sees the source a piece at a time with the clock read in
// between: a chunk whose compiling takes too long is stopped, with the load's
// own budget or inside a running one, and what compiles in time gives what
// luaL_loadbuffer gives.
TEST(ScriptLibraryTest, CompilingIsStoppedWhenItsTimeIsUp) {
  CompileLimits limits;
  testsupport::Watchdog watchdog(20.0, "compiling a 30000-term chain");
  lua_State* L = BoundedState();
  const std::string chain = AndChain(30000);
  ASSERT_NE(LoadScriptChunk(L, chain.data(), chain.size(), "=chain"), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "compiling took longer than 50 ms and was stopped");
  lua_pop(L, 1);
  EXPECT_LT(g_ClockReads, 200);
  EXPECT_FALSE(ScriptBudgetSpent(L));

  // Inside a budget: the budget's error, and the budget is spent.
  g_ClockReads = 0;
  StartScriptBudget(L, 1000000000);
  ASSERT_NE(LoadScriptChunk(L, chain.data(), chain.size(), "=chain"), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("ran longer than 50 ms"), std::string::npos);
  lua_pop(L, 1);
  EXPECT_TRUE(ScriptBudgetSpent(L));
  EndScriptBudget(L);

  // In time: the same function and the same messages as luaL_loadbuffer.
  const std::string small = AndChain(2000) + "\n";
  const char* broken = "x = 1\ny = = 2";
  for (const std::string& source : {small, std::string(broken)}) {
    g_ClockReads = 0;
    const int status = LoadScriptChunk(L, source.data(), source.size(), "=probe");
    const std::string message = status == 0 ? "" : lua_tostring(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(status, luaL_loadbuffer(L, source.data(), source.size(), "=probe"));
    EXPECT_EQ(message, status == 0 ? "" : lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  CloseScriptState(L);

  // The engine's tuning scripts are compiled that way.
  testsupport::TempDir game;
  testsupport::ScopedCurrentDir inGame(game.path());
  game.Write("stdstuff/Tuning.lc", "A = 1\nB = " + chain.substr(7) + "\n");
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  g_ClockReads = 0;
  RunTuningScript("stdstuff\\Tuning.lua", "Tuning", [](lua_State*) {});
  DebugLogSetCapture(nullptr);
  EXPECT_NE(log.find("Tuning: the script does not compile: compiling took longer than 50 ms and was stopped"),
            std::string::npos)
      << log;
  EXPECT_LT(g_ClockReads, 200);
}

// A script error outside every protected call ends the process at once, as
// Lua would, but without the work of a normal exit: the destructors of the
// program's statics (the log's last line, the playlist, the folder listings)
// would otherwise free what the music and the sounds' loader threads still
// use while they run on. An exit handler stands in for them here.
TEST(ScriptPanicTest, EndsTheProcessWithoutTheExitWorkThatThreadsStillRunningWouldMeet) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("the exit work ran\n", stderr); });
        lua_State* L = NewScriptState();
        lua_pushstring(L, "out of the blue");
        lua_error(L);
      },
      testing::ExitedWithCode(1), "PANIC: unprotected error in call to Lua API \\(out of the blue\\)\n$");
}

}  // namespace
