/*
 * Runs a Lua chunk whose globals are redirected into a fresh table, then hands that table to a
 * callback. RunTuningScript reads the chunk, makes a state for this one call and opens the math
 * library; RunChunk compiles, switches the environment and makes the protected call. The table is
 * fetched again by its global name, so a script that stops early still delivers its entries.
 */
#include "frame/tuning_script.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdio>
#include <string>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/script_budget.h"

int64_t TuningScriptInstructionLimit = 100000000;

namespace {

void LogLuaError(lua_State* L, const char* tableName, const char* what) {
  const char* message = lua_tostring(L, -1);
  DebugLog("%s: %s: %s\n", tableName, what, message ? message : "(no message)");
  lua_pop(L, 1);
}

void RunChunk(lua_State* L, const std::string& chunk, const char* scriptName, const char* tableName) {
  if (LoadScriptChunk(L, chunk.data(), chunk.size(), scriptName) != 0) {
    LogLuaError(L, tableName, "the script does not compile");
    return;
  }
  lua_createtable(L, 0, 0);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_GLOBALSINDEX, tableName);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "_G");
  lua_getfield(L, LUA_GLOBALSINDEX, "math");
  lua_setfield(L, -2, "math");
  // Pops the table and makes it the chunk's environment, which leaves the chunk on top of the
  // stack for lua_pcall.
  lua_setfenv(L, -2);
  StartScriptBudget(L, TuningScriptInstructionLimit);
  if (lua_pcall(L, 0, 0, 0) != 0) LogLuaError(L, tableName, "the script failed");
}

}  // namespace

bool RunTuningScript(const char* scriptName, const char* tableName,
                     const std::function<void(lua_State*)>& collect) {
  // Lua's messages name the file that was read ("@" makes the chunk name a
  // file name in them).
  char chunkName[262] = "@";
  std::snprintf(chunkName + 1, sizeof chunkName - 1, "%s", scriptName);
  ReplaceExtension("lc", chunkName + 1, sizeof chunkName - 1);
  std::string chunk;
  if (!ReadLcChunk(scriptName, &chunk)) {  // a damaged or refused file is logged by the reader
    DebugLog("%s: %s not read; the table stays empty\n", tableName, chunkName + 1);
    return false;
  }
  if (chunk.empty()) {
    DebugLog("%s: %s is empty; the table stays empty\n", tableName, chunkName + 1);
    return false;
  }
  lua_State* L = NewScriptState();
  if (!L) {
    DebugLog("%s: no Lua state\n", tableName);
    return false;
  }
  lua_pushcfunction(L, luaopen_math);
  lua_pushstring(L, LUA_MATHLIBNAME);
  lua_call(L, 1, 0);
  RunChunk(L, chunk, chunkName, tableName);
  lua_getfield(L, LUA_GLOBALSINDEX, tableName);
  // After a compile error the global was not set, so collect is skipped, yet the result is still
  // true.
  if (lua_istable(L, -1)) collect(L);
  CloseScriptState(L);
  return true;
}
