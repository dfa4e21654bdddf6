#pragma once

#include <cstddef>
#include <cstdint>

#include "state/trigger_records.h"

struct lua_State;

// The mission's script world: the one Lua state of the running mission with
// its trigger volumes (records, the cell grid over the ground plane and the
// tree of their names), its timers and the pending on-cancel handler.
//
// The front end makes a fresh state before every race; the race loader fills
// it with the race's records, raises the start events and loads the
// scenario's trigger file; the simulation step runs the timers and one
// garbage-collection step; unloading the race closes the state unless the
// next race is being started from the front end.
//
// The scripts get the base library (with its coroutines), table, string and
// math, and the engine's libraries "Engine", "Engine.StuntCamera" and
// "Engine.Sound": no io, os, package or debug. Only Lua source is loaded, by
// the engine and by the scripts' own load functions alike.

// One cell link of the trigger grid: a volume touching the cell.
struct TriggerCellLink {
  int32_t Record;
  int32_t Next;  // next link of the cell or of the free list, -1 ends it
};

// How a step calls the timers that are due.
enum class TimerOrder : uint8_t {
  // The last step called every timer that was due: each timer in array
  // order, as often as its intervals have passed, before the next one's turn.
  kArrayOrder,
  // The last step's time ran out: every due timer gets one call before any
  // gets a second, beginning at the timer that was refused.
  kRounds,
};

// One script timer (Engine.CreateTimer).
struct ScriptTimer {
  uint32_t Active;  // cleared when the timer ends; the entry goes after the pass
  int32_t Id;
  int32_t Ref;  // the function, or a table {func = f, [0..n-1] = arguments}
  int32_t ArgCount;
  float Interval;         // seconds
  float Elapsed;          // seconds since the last call
  uint32_t CallsDropped;  // the step's call limit dropped some of its calls (logged once)
};

// Growth steps of the arrays.
constexpr int32_t kTriggerRecordStep = 128;
constexpr int32_t kTriggerLinkStep = 512;
constexpr int32_t kScriptTimerStep = 64;  // the first timer array; it doubles from there
// Most timers alive at once: Engine.CreateTimer gives nil (with a log line)
// while the array holds this many.
constexpr int32_t kMaxScriptTimers = 1024;
// Limits of what a trigger file may ask for: grid cells and cell links in all.
constexpr int64_t kMaxTriggerGridCells = int64_t(1) << 20;
constexpr int32_t kMaxTriggerLinks = 1 << 22;
constexpr int32_t kMaxTriggerRecords = 1 << 20;

struct ScriptWorld {
  int32_t GridWidth, GridHeight;  // trigger grid in cells of 1024 world units
  TriggerRecord* Records;
  int32_t RecordsUsed, RecordCapacity;
  int32_t FreeRecord;  // head of the free record list, -1 none
  int32_t* CellHeads;  // GridWidth x GridHeight link heads, then as many tails
  int32_t* CellTails;
  TriggerCellLink* Links;
  int32_t LinksUsed, LinkCapacity, FreeLink;
  int32_t TreeRoot;  // name tree, -1 empty
  ScriptTimer* Timers;
  int32_t TimerCount, TimerCapacity, NextTimerId;
  // How the next step calls the due timers (see UpdateTimers).
  TimerOrder NextTimerOrder;
  // With TimerOrder::kRounds: the id of the timer the last step refused for
  // want of time; the rounds begin with the first timer of this id or above.
  int32_t TimerResumeId;
  uint8_t CancelPending;  // an on-cancel handler is installed
  int32_t CancelHandler;  // packed like a timer's reference
  int32_t CancelArgCount;
  float CancelTimeout, CancelElapsed;  // seconds
  lua_State* State;                    // the mission state; null when closed

  // Everything empty and no state.
  void Init();
  // Drops the triggers and (unless `keepTimers`) the timers. With
  // `keepState` the state stays and only the engine's references into it go
  // (trigger globals turn back into their scripts' tables); otherwise the
  // state is closed, and a pending on-cancel handler goes with it.
  void Clear(bool keepState, bool keepTimers);
  // Creates the state and the trigger grid when missing and grows the
  // record and link arrays to hold the numbers wanted. False when the grid
  // has no size or memory runs out (the old arrays stay).
  bool Reserve(int32_t recordsWanted, int32_t linksWanted);
  // Adds one volume to the trigger store (script/trigger_file.cpp):
  // its record index, or -1.
  int32_t AddTrigger(const float* centre, const float* halfAxes, uint32_t flags, const char* name);
};
extern ScriptWorld g_ScriptWorld;

// Program start and exit.
void InitScriptWorld();
void DestroyScriptWorld();

// The fresh mission state the front end makes before every race: the old
// state and everything in it go, and a new one is made with the engine's
// libraries, so that the race load can publish the race into it.
void MakeFreshMissionState();

// Reads the ".lc" file of a script path and compiles it (chunk name = the
// path), leaving the function on the stack. False, with a line in the debug
// log, when the file is missing, holds a precompiled chunk or does not
// compile.
bool LoadLuaChunk(const char* path, lua_State* L);

// Runs a mission script in the mission state (made when missing) after
// taking the engine's references out of it; without a path only prepares
// the state. False when the script is missing, does not compile or fails.
bool RunMissionScript(const char* path);

// Calls the function below the `argCount` arguments on the stack in
// protected mode. An error is logged with `what`, the script's chunk name
// and line, and dropped (false); so is a script that runs longer than
// ScriptInstructionLimit instructions without returning.
bool ScriptPCall(lua_State* L, int argCount, int resultCount, const char* what);
// True when the last ScriptPCall failed because its script ran past its
// bound (instructions or time) and was stopped, not by an error of its own.
bool LastScriptCallStopped();

// Instructions a call from the engine into the scripts may run before it is
// stopped.
extern int64_t ScriptInstructionLimit;

// The most of its arguments' text that the scripts' print writes into its
// debug-log line; what is left out is counted at the line's end.
constexpr size_t kScriptPrintLimit = 4000;

// Once per simulation step after the physics step: the timers, the
// on-cancel timeout and one incremental garbage-collection step; then the
// trigger callbacks' time of the step begins (BeginTriggerStep).
void StepScriptWorld();

// One incremental garbage-collection step of the mission state.
void ScriptGcStep();
