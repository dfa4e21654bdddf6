#pragma once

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
