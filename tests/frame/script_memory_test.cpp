// The scripts' memory account: one limit for the mission state and every
// other holder of what scripts make the game hold; each charge fits the
// whole or is refused, releases give the room back, and a refusal is told
// once per holder until the account is back at half its limit.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdint>
#include <string>

#include "frame/debug_log.h"
#include "frame/script_budget.h"

namespace {

class ScriptMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    ScriptMemoryLimit = kDefaultScriptMemoryLimit;
  }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  }
  static size_t SumOfHolders() {
    size_t sum = 0;
    for (int h = 0; h < kScriptHoldings; ++h) sum += ScriptMemoryHeldBy(ScriptHolding(h));
    return sum;
  }
  std::string log_;
};

constexpr ScriptHolding kHolders[] = {kHeldByState, kHeldBySounds, kHeldByDataTexts, kHeldByHudTexts,
                                      kHeldByCameraKeys};

// Every holder draws on the same room: what one holds leaves that much less
// to each other one, at both ends of the range.
TEST_F(ScriptMemoryTest, EveryHolderChargesTheOneLimit) {
  const size_t base = ScriptMemoryHeld();
  ScriptMemoryLimit = base + 1000;
  for (ScriptHolding first : kHolders) {
    for (ScriptHolding other : kHolders) {
      SCOPED_TRACE(testing::Message() << "holder " << first << " then " << other);
      struct Case {
        size_t bytes;
        bool fits;
      };
      // In order; what fits stays charged: up to the limit exactly, then
      // nothing more, however much.
      const Case cases[] = {{0, true}, {999, true}, {2, false}, {1, true}, {1, false}, {SIZE_MAX, false}};
      ASSERT_TRUE(ChargeScriptMemory(first, 400));
      EXPECT_EQ(ScriptMemoryRoom(), 600u);
      EXPECT_FALSE(ChargeScriptMemory(other, 601));
      EXPECT_TRUE(ChargeScriptMemory(other, 600));
      EXPECT_EQ(ScriptMemoryRoom(), 0u);
      EXPECT_FALSE(ChargeScriptMemory(other, 1));
      EXPECT_EQ(ScriptMemoryHeld(), base + 1000);
      EXPECT_EQ(SumOfHolders(), ScriptMemoryHeld());
      ReleaseScriptMemory(first, 400);
      ReleaseScriptMemory(other, 600);
      EXPECT_EQ(ScriptMemoryHeld(), base);
      for (const Case& c : cases) EXPECT_EQ(ChargeScriptMemory(other, c.bytes), c.fits) << c.bytes;
      EXPECT_EQ(ScriptMemoryHeldBy(other), 1000u);
      ReleaseScriptMemory(other, 1000);
      EXPECT_EQ(ScriptMemoryHeld(), base);
    }
  }
  // What the game has already made is charged past the limit, and counted.
  ASSERT_TRUE(ChargeScriptMemory(kHeldBySounds, 1500, true));
  EXPECT_EQ(ScriptMemoryRoom(), 0u);
  EXPECT_FALSE(ChargeScriptMemory(kHeldByHudTexts, 1));
  ReleaseScriptMemory(kHeldBySounds, 1500);
  EXPECT_EQ(ScriptMemoryHeld(), base);
}

// One line per holder while it stays refused; once the account is back at
// half its limit a new refusal is told again. The line names every share.
TEST_F(ScriptMemoryTest, ARefusalIsToldOncePerHolderUntilHalfTheLimitIsFree) {
  const size_t base = ScriptMemoryHeld();
  ASSERT_EQ(base, 0u) << "half the limit is measured from nothing held";
  ScriptMemoryLimit = base + 1000;
  ASSERT_TRUE(ChargeScriptMemory(kHeldBySounds, 900));
  ASSERT_TRUE(ChargeScriptMemory(kHeldByDataTexts, 100));
  for (int i = 0; i < 3; ++i) {
    TellScriptMemoryRefused(kHeldBySounds, "the sound \"a.wav\" (10 bytes)");
    TellScriptMemoryRefused(kHeldByHudTexts, "the HUD text \"x\"");
  }
  EXPECT_EQ(
      LogCount("Scripts' memory: the sound \"a.wav\" (10 bytes) would take what the scripts hold past the "
               "limit of "),
      1u)
      << log_;
  EXPECT_EQ(LogCount("Scripts' memory: the HUD text \"x\" would take"), 1u) << log_;
  EXPECT_EQ(LogCount("sounds 900, data-set texts 100, HUD texts 0, camera keys 0); refused"), 2u) << log_;
  ReleaseScriptMemory(kHeldBySounds, 400);  // 600 of 1000 held: still above half
  TellScriptMemoryRefused(kHeldBySounds, "the sound \"a.wav\" (10 bytes)");
  EXPECT_EQ(LogCount("Scripts' memory: the sound"), 1u) << log_;
  ReleaseScriptMemory(kHeldBySounds, 100);  // half
  TellScriptMemoryRefused(kHeldBySounds, "the sound \"a.wav\" (10 bytes)");
  EXPECT_EQ(LogCount("Scripts' memory: the sound"), 2u) << log_;
  ReleaseScriptMemory(kHeldBySounds, 400);
  ReleaseScriptMemory(kHeldByDataTexts, 100);
  EXPECT_EQ(ScriptMemoryHeld(), base);
}

int OpenBase(lua_State* L) {
  lua_pushcfunction(L, luaopen_base);
  lua_call(L, 0, 0);
  lua_pushcfunction(L, luaopen_string);
  lua_call(L, 0, 0);
  return 0;
}

// Runs `code`; "" when it ran, else its error.
std::string RunIn(lua_State* L, const char* code) {
  if (luaL_dostring(L, code) == 0) return "";
  std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 1);
  return e;
}

// The mission state's allocations are the account's state share: what the
// other holders take is room the state no longer gets ("not enough
// memory", told once), and closing the state gives its share back. A state
// of its own (a layout script's) keeps its own cap and charges nothing.
TEST_F(ScriptMemoryTest, TheAccountedStateSharesTheLimitWithTheOtherHolders) {
  const size_t base = ScriptMemoryHeld();
  ScriptMemoryLimit = base + (size_t(8) << 20);
  lua_State* own = NewScriptState(size_t(4) << 20);
  ASSERT_EQ(lua_cpcall(own, OpenBase, nullptr), 0);
  EXPECT_EQ(ScriptMemoryHeld(), base) << "a state with a cap of its own is not on the account";

  lua_State* L = NewAccountedScriptState();
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(lua_cpcall(L, OpenBase, nullptr), 0);
  const size_t state = ScriptMemoryUsed(L);
  EXPECT_GT(state, 0u);
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByState), state);
  EXPECT_EQ(ScriptMemoryHeld(), base + state);
  EXPECT_EQ(ScriptMemoryLeft(L), ScriptMemoryRoom());

  // 2 MB fit the state while nothing else is held, not after 6 MB of sounds.
  EXPECT_EQ(RunIn(L, "local s = string.rep('x', 2 * 2^20)"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  ASSERT_TRUE(ChargeScriptMemory(kHeldBySounds, size_t(6) << 20));
  EXPECT_NE(RunIn(L, "local s = string.rep('x', 2 * 2^20)").find("not enough memory"), std::string::npos);
  EXPECT_NE(RunIn(L, "local s = string.rep('y', 2 * 2^20)").find("not enough memory"), std::string::npos);
  EXPECT_EQ(LogCount("more bytes for the script state would take what the scripts hold past the limit"), 1u)
      << log_;
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(RunIn(L, "local s = string.rep('x', 2^18)"), "") << "what is left is still there";
  EXPECT_NE(RunIn(L, "local s = string.rep('z', 2 * 2^20)").find("not enough memory"), std::string::npos);
  EXPECT_EQ(LogCount("for the script state"), 1u);
  // The state of its own is not on the account.
  EXPECT_EQ(RunIn(own, "local s = string.rep('x', 2^20)"), "");

  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByState), ScriptMemoryUsed(L));
  CloseScriptState(L);
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByState), 0u);
  // The state closed, the account starts anew: a refusal is told again.
  TellScriptMemoryRefused(kHeldByState, "1 more bytes for the script state");
  EXPECT_EQ(LogCount("for the script state"), 2u);
  ReleaseScriptMemory(kHeldBySounds, size_t(6) << 20);
  EXPECT_EQ(ScriptMemoryHeld(), base);
  CloseScriptState(own);
}

}  // namespace
