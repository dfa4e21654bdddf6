#include "script/script_timers.h"

#include <lauxlib.h>
#include <lua.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/script_budget.h"
#include "script/script_world.h"
#include "state/engine_frame.h"

namespace {

bool g_TimerCapLogged = false;  // the refusal at the cap was logged (once until a timer is made)
bool g_PassRunning = false;     // UpdateTimers is calling the timers
uint32_t g_TimerDrops = 0;      // counts DropScriptTimers: a callback that drops them ends the pass

// Packs the function (argument 1) with the arguments after the second into
// a registry reference: the function itself without arguments, else a table
// {func = f, [0] = first argument, ...}.
int32_t PackFunction(lua_State* L, int32_t* argCount) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const int n = lua_gettop(L) > 2 ? lua_gettop(L) - 2 : 0;
  if (n == 0) {
    lua_pushvalue(L, 1);
  } else {
    lua_createtable(L, n, 1);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "func");
    for (int k = 0; k < n; ++k) {
      lua_pushvalue(L, 3 + k);
      lua_rawseti(L, -2, k);
    }
  }
  *argCount = n;
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Pushes a packed function and its arguments; false (nothing pushed) when
// the stack cannot take them.
bool PushPacked(lua_State* L, int32_t ref, int32_t argCount) {
  if (argCount < 0 || !lua_checkstack(L, argCount + 4)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (argCount == 0) return true;
  const int table = lua_gettop(L);
  lua_pushliteral(L, "func");
  lua_rawget(L, table);
  for (int k = 0; k < argCount; ++k) lua_rawgeti(L, table, k);
  lua_remove(L, table);
  return true;
}

// Calls a packed function; true when it ran and returned a true value.
bool CallPacked(lua_State* L, int32_t ref, int32_t argCount, const char* what) {
  if (!PushPacked(L, ref, argCount)) return false;
  if (!ScriptPCall(L, argCount, 1, what)) return false;
  const bool keep = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return keep;
}

// Index of the first timer whose id is `id` or above; TimerCount when none.
int32_t FirstTimerFrom(int32_t id) {
  const ScriptWorld& w = g_ScriptWorld;
  int32_t lo = 0, hi = w.TimerCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (w.Timers[mid].Id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Drops the time a timer is owed beyond the current interval, so that it
// never owes more calls than one step makes. Logged once per timer.
void DropOwedTime(ScriptTimer& t, const char* why) {
  if (!t.CallsDropped)
    DebugLog("Script timer %d: %s (interval %g s); the rest of its time is dropped (not logged again)\n",
             t.Id, why, double(t.Interval));
  t.CallsDropped = 1;
  t.Elapsed = t.Interval > 0.0f ? std::fmod(t.Elapsed, t.Interval) : 0.0f;
}

// A timer the step's time left owing more than one call keeps one of them
// (and the part of an interval it had begun). Logged once per timer.
void KeepOneOwedCall(ScriptTimer& t) {
  if (!(t.Interval > 0.0f) || !(t.Elapsed >= 2.0f * t.Interval)) return;
  if (!t.CallsDropped)
    DebugLog(
        "Script timer %d: the step's time ran out while it owed %g calls (interval %g s); it keeps one "
        "(not logged again)\n",
        t.Id, std::floor(double(t.Elapsed) / double(t.Interval)), double(t.Interval));
  t.CallsDropped = 1;
  t.Elapsed = t.Interval + std::fmod(t.Elapsed, t.Interval);
}

}  // namespace

int32_t AddTimer(int32_t ref, int32_t argCount, float interval) {
  ScriptWorld& w = g_ScriptWorld;
  if (ref < 0 || w.NextTimerId == INT32_MAX) return -1;
  if (w.TimerCount >= kMaxScriptTimers) {
    if (!g_TimerCapLogged)
      DebugLog("Script timers: %d timers are alive; no more are made until some end\n", int(w.TimerCount));
    g_TimerCapLogged = true;
    return -1;
  }
  g_TimerCapLogged = false;
  if (w.TimerCount == w.TimerCapacity) {
    // Doubling keeps the copies linear in the number of timers made.
    int32_t capacity = w.TimerCapacity > 0 ? w.TimerCapacity * 2 : kScriptTimerStep;
    if (capacity > kMaxScriptTimers) capacity = kMaxScriptTimers;
    auto* grown = static_cast<ScriptTimer*>(std::malloc(size_t(capacity) * sizeof(ScriptTimer)));
    if (!grown) return -1;
    if (w.TimerCount > 0) std::memcpy(grown, w.Timers, size_t(w.TimerCount) * sizeof(ScriptTimer));
    std::free(w.Timers);
    w.Timers = grown;
    w.TimerCapacity = capacity;
  }
  const int32_t id = w.NextTimerId++;
  // Made during the pass, it counts this step's time as the ones before it.
  const float elapsed = g_PassRunning ? FrameTime : 0.0f;
  w.Timers[w.TimerCount++] = ScriptTimer{1, id, ref, argCount, interval, elapsed, 0};
  return id;
}

bool KillTimerById(int32_t id) {
  ScriptWorld& w = g_ScriptWorld;
  int32_t lo = 0, hi = w.TimerCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (w.Timers[mid].Id == id) {
      w.Timers[mid].Active = 0;
      return true;
    }
    if (w.Timers[mid].Id < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

namespace {

bool IsDue(const ScriptTimer& t) {
  return t.Active && t.Elapsed >= t.Interval;
}

enum class TimerCall {
  kNone,      // not due (or ended, or killed by its own callback)
  kCalled,    // called and goes on; it may be due again
  kTimeUp,    // due, but the step's time is spent
  kPassEnded  // a callback dropped the timers
};

// Calls timer `i` once when it is due and the step's time lasts. By index:
// a callback may create timers, and the array may move.
TimerCall CallIfDue(int32_t i, int64_t deadline, uint32_t drops) {
  ScriptWorld& w = g_ScriptWorld;
  // A callback that dropped the timers (a mission script run) ends the pass.
  if (g_TimerDrops != drops) return TimerCall::kPassEnded;
  ScriptTimer& t = w.Timers[i];
  if (!IsDue(t)) return TimerCall::kNone;  // killed by a callback, or its calls are done
  if (!w.State) {
    t.Active = 0;
    return TimerCall::kNone;
  }
  if (ScriptClockNs() >= deadline) return TimerCall::kTimeUp;
  char what[32];
  std::snprintf(what, sizeof what, "timer %d", t.Id);
  const int32_t ref = t.Ref, argCount = t.ArgCount;
  const bool keep = CallPacked(w.State, ref, argCount, what);
  if (g_TimerDrops != drops) return TimerCall::kPassEnded;
  ScriptTimer& after = w.Timers[i];
  if (!after.Active) return TimerCall::kNone;
  if (!keep || after.Interval <= 0.0f) {
    after.Active = 0;
    return TimerCall::kNone;
  }
  after.Elapsed -= after.Interval;
  return TimerCall::kCalled;
}

// A timer called as often as one step allows keeps none of the calls it
// still owes.
void DropCallsPastTheCap(int32_t i) {
  ScriptTimer& t = g_ScriptWorld.Timers[i];
  if (IsDue(t)) DropOwedTime(t, "called 1000 times in one step");
}

// True when the pass ends at timer `i`: a callback dropped the timers, or
// the step's time is spent (the rest waits, and the next step begins with
// this timer).
bool PassEndsAt(TimerCall result, int32_t i, bool* passEnded) {
  if (result == TimerCall::kPassEnded) {
    *passEnded = true;
    return true;
  }
  if (result != TimerCall::kTimeUp) return false;
  g_ScriptWorld.NextTimerOrder = TimerOrder::kRounds;
  g_ScriptWorld.TimerResumeId = g_ScriptWorld.Timers[i].Id;
  return true;
}

// The pass of a step with time for all: each timer in array order is called
// as often as its intervals have passed before the next one's turn. False
// when the step's time ran out (the next step then goes in rounds from the
// timer refused) or the pass ended.
bool CallInArrayOrder(int32_t count, int64_t deadline, uint32_t drops, bool* passEnded) {
  for (int32_t i = 0; i < count; ++i) {
    for (int calls = 0;; ++calls) {
      if (calls == kMaxTimerCallsPerStep) {
        DropCallsPastTheCap(i);
        break;
      }
      const TimerCall result = CallIfDue(i, deadline, drops);
      if (PassEndsAt(result, i, passEnded)) return false;
      if (result == TimerCall::kNone) break;
    }
  }
  return true;
}

// The pass of a step after one whose time ran out: the due timers are
// called in rounds from the one refused last, each getting its call number
// r + 1 in round r, so that the time left is shared and a timer of a tiny
// interval cannot keep the others waiting. False as CallInArrayOrder.
bool CallInRounds(int32_t count, int32_t first, int64_t deadline, uint32_t drops, bool* passEnded) {
  ScriptWorld& w = g_ScriptWorld;
  int32_t due[kMaxScriptTimers];
  int32_t dueCount = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = (first + k) % count;
    if (IsDue(w.Timers[i])) due[dueCount++] = i;
  }
  for (int round = 0; dueCount > 0; ++round) {
    int32_t kept = 0;
    for (int32_t k = 0; k < dueCount; ++k) {
      const int32_t i = due[k];
      if (round == kMaxTimerCallsPerStep) {
        DropCallsPastTheCap(i);
        continue;
      }
      const TimerCall result = CallIfDue(i, deadline, drops);
      if (PassEndsAt(result, i, passEnded)) return false;
      if (result == TimerCall::kCalled && IsDue(w.Timers[i])) due[kept++] = i;
    }
    dueCount = kept;
  }
  return true;
}

}  // namespace

void UpdateTimers() {
  ScriptWorld& w = g_ScriptWorld;
  // The pass calls the timers there are now; one that a callback makes is
  // appended past them and is given this step's time by AddTimer.
  const int32_t count = w.TimerCount;
  const uint32_t drops = g_TimerDrops;
  for (int32_t i = 0; i < count; ++i)
    if (w.Timers[i].Active) w.Timers[i].Elapsed += FrameTime;
  // After a step whose time ran out, the calls go round by round from the
  // timer that was refused; a step that runs out of time again says so
  // (PassEndsAt), else the next goes in array order.
  const bool inRounds = w.NextTimerOrder == TimerOrder::kRounds;
  int32_t first = inRounds ? FirstTimerFrom(w.TimerResumeId) : 0;
  if (first >= count) first = 0;
  w.NextTimerOrder = TimerOrder::kArrayOrder;
  const int64_t deadline = ScriptClockNs() + kTimerStepTimeMs * 1000000;
  g_PassRunning = true;
  bool passEnded = false;
  const bool allCalled = inRounds ? CallInRounds(count, first, deadline, drops, &passEnded)
                                  : CallInArrayOrder(count, deadline, drops, &passEnded);
  g_PassRunning = false;
  if (passEnded) return;
  if (!allCalled)
    for (int32_t i = 0; i < count; ++i)
      if (w.Timers[i].Active) KeepOneOwedCall(w.Timers[i]);
  int32_t kept = 0;
  for (int32_t i = 0; i < w.TimerCount; ++i) {
    if (w.Timers[i].Active)
      w.Timers[kept++] = w.Timers[i];
    else if (w.State)
      luaL_unref(w.State, LUA_REGISTRYINDEX, w.Timers[i].Ref);
  }
  w.TimerCount = kept;
}

bool FireOnCancel() {
  ScriptWorld& w = g_ScriptWorld;
  if (!w.CancelPending) return false;
  w.CancelPending = 0;
  lua_State* L = w.State;
  const int32_t ref = w.CancelHandler;
  w.CancelHandler = LUA_NOREF;
  if (!L) return true;
  const bool pushed = PushPacked(L, ref, w.CancelArgCount);
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  if (pushed && ScriptPCall(L, w.CancelArgCount, 1, "the on-cancel handler")) lua_pop(L, 1);
  return true;
}

void UpdateOnCancelTimeout() {
  ScriptWorld& w = g_ScriptWorld;
  if (!w.CancelPending || !(w.CancelTimeout > 0.0f)) return;
  w.CancelElapsed += FrameTime;
  if (w.CancelElapsed >= w.CancelTimeout) FireOnCancel();
}

void DropScriptTimers(bool releaseRefs) {
  ScriptWorld& w = g_ScriptWorld;
  ++g_TimerDrops;
  g_PassRunning = false;
  if (releaseRefs && w.State)
    for (int32_t i = 0; i < w.TimerCount; ++i) luaL_unref(w.State, LUA_REGISTRYINDEX, w.Timers[i].Ref);
  std::free(w.Timers);
  w.Timers = nullptr;
  w.TimerCount = w.TimerCapacity = w.NextTimerId = 0;
  w.NextTimerOrder = TimerOrder::kArrayOrder;
  w.TimerResumeId = 0;
}

int Engine_CreateTimer(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const float interval = float(luaL_checknumber(L, 2));
  int32_t argCount = 0;
  const int32_t ref = PackFunction(L, &argCount);
  const int32_t id = AddTimer(ref, argCount, interval);
  if (id < 0) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, id);
  }
  return 1;
}

int Engine_KillTimer(lua_State* L) {
  const lua_Integer id = luaL_checkinteger(L, 1);
  if (id >= INT32_MIN && id <= INT32_MAX) KillTimerById(int32_t(id));
  return 0;
}

int Engine_SetOnCancel(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const float timeout = float(luaL_checknumber(L, 2));
  int32_t argCount = 0;
  const int32_t ref = PackFunction(L, &argCount);
  FireOnCancel();
  ScriptWorld& w = g_ScriptWorld;
  // The old handler may have installed one of its own: it is replaced
  // unrun, as any handler still pending here would be.
  if (w.CancelPending) luaL_unref(L, LUA_REGISTRYINDEX, w.CancelHandler);
  w.CancelPending = 1;
  w.CancelHandler = ref;
  w.CancelArgCount = argCount;
  w.CancelTimeout = timeout;
  w.CancelElapsed = 0.0f;
  return 0;
}

int Engine_ClearOnCancel(lua_State*) {
  FireOnCancel();
  return 0;
}
