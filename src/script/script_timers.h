#pragma once

#include <cstdint>

struct lua_State;

// Script timers and the on-cancel handler. A timer calls its function with
// the arguments stored with it every interval seconds of race time for as
// long as the function returns a true value. The on-cancel handler runs
// once: on the player's cancel key in a mission race, when its timeout runs
// out, on Engine.ClearOnCancel, or when another handler replaces it. Both
// advance with the simulation step, so they stop while the race is paused.

// Most calls of one timer in one step; the rest of its time is dropped, so
// a tiny interval cannot hold the step.
constexpr int kMaxTimerCallsPerStep = 1000;
// The time the timers of one step may take together, on the budget's clock
// (the thread's CPU time, see ScriptClockNs). While it lasts, the timers are
// called in array order, each as often as its intervals have passed before
// the next one's turn. Once it is spent no further timer is called in this
// step: the timers left over keep their time, and the next step calls the
// due timers in rounds, beginning with the timer that was refused: every
// timer that is due gets one call, in array order, before any gets a second,
// so a timer of a tiny interval cannot keep the others waiting. A step whose
// rounds call every due timer in time lets the next go in array order again.
// A timer left owing more than one call keeps one of them, so a timer kept
// waiting comes back with at most one call more than its step gives, never
// a burst.
constexpr int64_t kTimerStepTimeMs = 100;

// Appends an active timer for the packed function `ref` (see
// Engine.CreateTimer); its id, or -1 (no reference, the ids ran out, no
// memory).
int32_t AddTimer(int32_t ref, int32_t argCount, float interval);
// Ends the timer of that id; false when there is none.
bool KillTimerById(int32_t id);
// Once per step: adds FrameTime to every timer and calls each whose interval
// has passed, as often as it has passed, within kTimerStepTimeMs; ended
// timers go after the pass. A timer made during the pass counts the step's
// time from then on (so one made with 0.5 s at 0.25-s steps runs at the next
// step) but is first called in the next step: a callback that makes its
// successor cannot loop within one step.
void UpdateTimers();
// Runs a pending on-cancel handler once and forgets it; false when none was
// pending.
bool FireOnCancel();
// Once per step after the timers: a pending handler with a timeout counts
// FrameTime up and runs when the timeout is reached.
void UpdateOnCancelTimeout();
// Drops every timer (their references too, with `releaseRefs`); ids start
// at 0 again.
void DropScriptTimers(bool releaseRefs);

// The script functions Engine.CreateTimer(func, interval, ...) -> id or nil,
// Engine.KillTimer(id), Engine.SetOnCancel(func, timeout, ...) and
// Engine.ClearOnCancel().
int Engine_CreateTimer(lua_State* L);
int Engine_KillTimer(lua_State* L);
int Engine_SetOnCancel(lua_State* L);
int Engine_ClearOnCancel(lua_State* L);
