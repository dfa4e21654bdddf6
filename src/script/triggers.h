#pragma once

#include <cstdint>

#include "script/lua_binding.h"
#include "state/trigger_records.h"

// Trigger volumes: the records of the script world, the cell grid over the
// ground plane that lists the volumes touching each cell, the tree of their
// names, the per-step queries of moving objects and the events they raise
// in the scripts (OnEnter, OnHold, OnLeave of the script table that bears
// the trigger's name).

// The script class of trigger handles (methods Activate, Deactivate,
// Explode).
extern BindingRecord TriggerClass[];

// ---- Geometry ----------------------------------------------------------------------

bool TriggerContainsPoint(const TriggerRecord& record, const float* point);
// The segment from `from` to `to` touches the volume (boundaries count); a
// segment shorter than 0.01 is tested by its midpoint.
bool SegmentHitsTrigger(const float* from, const float* to, const TriggerRecord& record);

// The rectangle of grid cells that holds the horizontal extent of a volume,
// clamped to the grid.
struct TriggerCellRange {
  int32_t FirstColumn, FirstRow, LastColumn, LastRow;
  int32_t CellCount;
};
TriggerCellRange GetTriggerCellRange(const float* halfAxes, const float* centre, int32_t gridWidth,
                                     int32_t gridHeight);

// ---- Queries -----------------------------------------------------------------------

// Most distinct triggers one query collects.
constexpr int kMaxTriggersPerQuery = 256;

// Updates a moving object's entry list for its movement this step: every
// active volume of a matching category that the segment touches enters the
// list (kTriggerEntered) or stays in it (kTriggerInside); entries no longer
// touched become kTriggerLeft; the ones left last step go. The list stays in
// ascending trigger order and holds at most `capacity` entries; a trigger
// without room waits for the next step. Returns the new count.
int32_t QueryTriggers(const float* from, const float* to, uint32_t category, TriggerEntry* entries,
                      int32_t previousCount, int32_t capacity);

// Inserts `value` into the ascending set of `*count` values unless present
// or the set holds `capacity` values.
void InsertSortedUnique(int32_t* set, int32_t* count, int32_t capacity, int32_t value);
// Merges the triggers touched this step (ascending, distinct) into an
// entry list as QueryTriggers describes; returns the new count.
int32_t DiffTriggerSets(const int32_t* touched, int32_t touchedCount, TriggerEntry* entries,
                        int32_t previousCount, int32_t capacity);

// Calls the trigger's OnEnter, OnHold or OnLeave (kind = the entry's state)
// with the trigger's handle, the object (element `objectIndex` of the global
// table `tableName`, a name that lives as long as the program, nil without
// one) and the movement direction projected on the trigger's third axis.
// Does nothing without a mission state, for an index that is not the first
// in-use volume of its name, or when the trigger's table has no such
// function. An error in the callback is logged and dropped; a callback
// stopped for running past its bound (ScriptInstructionLimit or
// ScriptTimeLimitMs) is let go as well, with a line in the debug log, and
// is not called again until the trigger's callbacks are looked up anew.
//
// The callbacks of one step share kTriggerStepTimeMs on the budget's clock
// (the thread's CPU time, see ScriptClockNs), as the timers share theirs:
// once it is spent, no further callback starts in this step. The events
// raised meanwhile wait in the order they came and are called first in the
// next step (BeginTriggerStep), before any raised after them, so none is
// lost or starved; an OnHold raised while the same object's OnHold of the
// same trigger still waits only updates that one. At most
// kMaxPendingTriggerEvents wait; a further one is dropped with a line in
// the debug log.
constexpr int64_t kTriggerStepTimeMs = 100;
constexpr int32_t kMaxPendingTriggerEvents = 1024;
void FireTriggerEvent(int32_t trigger, int32_t kind, const char* tableName, int32_t objectIndex,
                      const float* direction);
// Once per step (StepScriptWorld): the trigger callbacks get the next
// step's time, and the events that waited for it are called.
void BeginTriggerStep();
// The events still waiting for their callbacks.
int32_t PendingTriggerEventCount();
// Forgets the waiting events and the time spent (the trigger records go).
void DropPendingTriggerEvents();

// Queries and reports one moving object: QueryTriggers, then FireTriggerEvent
// for every entry in list order with the normalised movement direction.
void TestObjectTriggers(const float* from, const float* to, uint32_t category, TriggerEntry* entries,
                        int32_t* count, int32_t capacity, const char* tableName, int32_t objectIndex);

// Sets or clears the active bit of every in-use volume whose first volume is
// `first`; the previous bit of the last volume changed (false when none).
bool SetTriggerActive(int32_t first, bool active);

// The record index a trigger handle's record pointer names in the current
// record array, or -1 (a handle kept from records that were since moved or
// freed names none).
int32_t TriggerIndexOf(const void* record);

// ---- The trigger store ---------------------------------------------------------------

// Loads a ".trg" file into the script world: the grid size, the volumes, and
// the file's Lua chunk, run in the mission state; with `bindTables` the
// triggers' script tables are bound afterwards. False for a missing file, a
// wrong magic or version, a short read, or a chunk that does not compile or
// fails (the volumes read until then stay).
bool LoadTriggerFile(const char* path, bool bindTables);

// The name can be a Lua global: a letter or '_', then letters, digits or
// '_', 1 to 75 characters.
bool IsScriptIdentifier(const char* name);

// Files the record's name in the name tree (an AVL tree keyed by the name,
// compared byte by byte), or points its `First` at the volume already filed
// under that name. The two single rotations keep it balanced.
void TriggerTreeInsert(int32_t record);
void TriggerTreeRotateLeft(int32_t node);
void TriggerTreeRotateRight(int32_t node);

// ---- Script handles of triggers ---------------------------------------------------------

// Publishes a Trigger handle of the record as the global of its name; the
// global's value so far becomes the handle's extension table.
void PublishTriggerHandle(int32_t record);
// Turns the global of the record's name back into its extension table when
// it holds this trigger's handle, and drops the handle's extension.
void UnbindTriggerGlobal(int32_t record);
// Releases the record's three callback references (back to "not looked up").
void ReleaseTriggerCallbacks(int32_t record);
// Notes the trigger handle on the top of the stack, so that it follows its
// record when the record array moves and lets go of it when it goes.
void RegisterTriggerHandle(lua_State* L);
// Points every trigger handle into `oldRecords` at the same record in
// `newRecords` (the record array moved), wherever scripts keep it.
void RepointTriggerHandles(TriggerRecord* oldRecords, TriggerRecord* newRecords, int32_t count);
// Every trigger handle names no record any more (the records go).
void DetachTriggerHandles();

// ---- Cars ------------------------------------------------------------------------------

struct AutoStruct;
// Per simulation step and car: its movement of the step (from State.PrevPos,
// where the step's read-back left the position before it, to Pos) against the
// volumes (category player car, or other car while the computer drives it),
// its trigger list kept in the car record, events with table name "Cars".
void TestCarTriggers(AutoStruct& car);
