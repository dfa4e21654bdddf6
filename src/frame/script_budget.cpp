#include "frame/script_budget.h"

#include <lua.h>

#include <cinttypes>
#include <cstdio>

void SetScriptBudgetHook(lua_State* L, lua_HookFunction hook) {
  lua_sethook(L, hook, LUA_MASKCOUNT, kScriptHookInterval);
}

void StopScriptOverBudget(lua_State* L, lua_HookFunction hook, int64_t limit) {
  lua_sethook(L, hook, LUA_MASKCOUNT, 1);
  char text[128];
  std::snprintf(text, sizeof text,
                "the script ran more than %" PRId64 " instructions without returning and was stopped", limit);
  lua_pushstring(L, text);
  lua_error(L);
}
