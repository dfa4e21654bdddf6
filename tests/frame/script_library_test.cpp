// The script states' own pattern matching gives what Lua 5.1's string
// library gives, for every result and every error, and a backtracking
// pattern or a deep one is stopped rather than left to run.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <string>

#include "frame/script_budget.h"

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

}  // namespace
