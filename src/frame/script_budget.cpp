#include "frame/script_budget.h"

#include <lua.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "frame/debug_log.h"

size_t ScriptMemoryLimit = kDefaultScriptMemoryLimit;

namespace {

struct ScriptMemory {
  size_t used = 0;
  size_t limit = 0;
};

// Lua's allocator with a cap on growth: `osize` is the block's old size (0
// for a new block), `nsize` the size wanted (0 frees it).
void* CappedAlloc(void* ud, void* block, size_t osize, size_t nsize) {
  auto* memory = static_cast<ScriptMemory*>(ud);
  if (nsize == 0) {
    std::free(block);
    memory->used -= osize;
    return nullptr;
  }
  if (nsize > osize && nsize - osize > memory->limit - memory->used) return nullptr;
  void* grown = std::realloc(block, nsize);
  if (!grown) return nullptr;
  memory->used = memory->used - osize + nsize;
  return grown;
}

// As the auxiliary library's states do: an error outside every protected
// call is reported, and Lua then ends the process.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  if (!message) message = "(no message)";
  DebugLog("Lua: an error outside any protected call: %s\n", message);
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
  return 0;
}

}  // namespace

lua_State* NewScriptState(size_t limit) {
  auto* memory = new ScriptMemory;
  memory->limit = limit;
  lua_State* L = lua_newstate(CappedAlloc, memory);
  if (!L) {
    delete memory;
    return nullptr;
  }
  lua_atpanic(L, Panic);
  return L;
}

void CloseScriptState(lua_State* L) {
  if (!L) return;
  void* ud = nullptr;
  const lua_Alloc alloc = lua_getallocf(L, &ud);
  lua_close(L);
  if (alloc == CappedAlloc) delete static_cast<ScriptMemory*>(ud);
}

size_t ScriptMemoryUsed(lua_State* L) {
  void* ud = nullptr;
  if (!L || lua_getallocf(L, &ud) != CappedAlloc) return 0;
  return static_cast<ScriptMemory*>(ud)->used;
}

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
