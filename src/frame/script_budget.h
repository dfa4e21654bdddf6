#pragma once

#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;
using lua_HookFunction = void (*)(lua_State*, lua_Debug*);

// The instruction budget of the scripts the engine runs: a count hook is
// called every kScriptHookInterval instructions and takes them off the
// budget of the script now running.
constexpr int kScriptHookInterval = 1000;

// Installs `hook` as the state's count hook, called every
// kScriptHookInterval instructions.
void SetScriptBudgetHook(lua_State* L, lua_HookFunction hook);

// For a count hook whose budget has run out: from now on `hook` is called at
// every instruction, so a script that catches the error with pcall is
// stopped all the same, and the error "the script ran more than `limit`
// instructions without returning and was stopped" is raised (does not
// return).
void StopScriptOverBudget(lua_State* L, lua_HookFunction hook, int64_t limit);

// ---- Memory ----------------------------------------------------------------

// The memory a script state may take: Config.ini [Scripts] MemoryLimitMB,
// 64 MB by default. A script that asks for more gets Lua's "not enough
// memory" error instead of the machine's memory.
constexpr size_t kDefaultScriptMemoryLimit = size_t(64) << 20;
extern size_t ScriptMemoryLimit;

// A new Lua state (no libraries open) whose allocations may grow to `limit`
// bytes in all: an allocation past it fails, which Lua raises as "not
// enough memory" (freeing and shrinking always work). Null when no state
// could be made. Close it with CloseScriptState.
lua_State* NewScriptState(size_t limit = ScriptMemoryLimit);

// Closes a state made by NewScriptState (null is ignored).
void CloseScriptState(lua_State* L);

// The bytes a state made by NewScriptState holds now; 0 for any other.
size_t ScriptMemoryUsed(lua_State* L);
