/*
 * Finds which trigger volumes a moving object touches and calls the scripts' OnEnter, OnHold and
 * OnLeave for them. A query walks the grid cells around the movement, tests the boxes in them and
 * compares the result with the object's previous list, so the caller must keep that list from step
 * to step. The resulting events go to the callbacks directly while the step's time lasts, and
 * otherwise through a ring that keeps their order; BeginTriggerStep has to open each step to renew
 * the time. The last part keeps the scripts' trigger handles in line with the record array when it
 * moves or goes.
 */
#include "script/triggers.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/script_budget.h"
#include "script/script_world.h"
#include "state/car_record.h"

namespace {

float Dot3(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// floor(v / 1024): the cell of a coordinate before the grid's half size is
// added. Values far outside any grid (and NaN) stay far outside.
int64_t CellOf(float v) {
  // Rounds down rather than toward zero, so the cells on both sides of the origin stay apart: 1500
  // gives 1, 100 gives 0 and -100 gives -1.
  const double c = std::floor(double(v) * (1.0 / 1024.0));
  if (!(c > -1e12)) return int64_t(-1e12);
  if (c > 1e12) return int64_t(1e12);
  return int64_t(c);
}

int32_t ClampCell(int64_t c, int32_t size) {
  return c < 0 ? 0 : c > size - 1 ? size - 1 : int32_t(c);
}

// Indexed by an event's kind, which is the State of a trigger entry.
const char* const kCallbackNames[3] = {"OnEnter", "OnHold", "OnLeave"};

// Passed to the protected functions as a light userdata, so it must outlive the call. The name is
// a copy, because a script that adds volumes can move the record it came from.
struct TriggerCall {
  int32_t trigger;
  int32_t kind;
  const char* tableName;
  int32_t objectIndex;
  float direction;
  char name[kTriggerNameSize];
  int32_t ref;  // the callback (the look-up writes it)
};

// Looks the callback up in the trigger's table (inside a protected call:
// the table may have metatables of the script's).
int LookUpCallback(lua_State* L) {
  auto* call = static_cast<TriggerCall*>(lua_touserdata(L, 1));
  lua_getfield(L, LUA_GLOBALSINDEX, call->name);
  if (ToLuaObject(L, -1)) {
    PushLuaObjectExtension(L, -1);
    lua_remove(L, -2);
  }
  if (!lua_istable(L, -1)) return 0;
  lua_getfield(L, -1, kCallbackNames[call->kind]);
  // luaL_ref keeps the function alive in the registry and pops it. Without a function, ref stays
  // at the LUA_REFNIL the caller put there.
  if (lua_isfunction(L, -1)) call->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

// The callback gets three arguments: the global that bears the trigger's name, the object's entry
// in its table, and the direction. The globals are read at call time, so a script that replaced
// them sees the new values.
int CallCallback(lua_State* L) {
  auto* call = static_cast<TriggerCall*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, call->ref);
  lua_getfield(L, LUA_GLOBALSINDEX, call->name);
  if (call->tableName) {
    lua_getfield(L, LUA_GLOBALSINDEX, call->tableName);
    // When the global is no table, its value itself stays as the second argument, so the count of
    // three still holds for lua_call.
    if (lua_istable(L, -1)) {
      lua_pushnumber(L, call->objectIndex);
      lua_gettable(L, -2);
      lua_remove(L, -2);
    }
  } else {
    lua_pushnil(L);
  }
  lua_pushnumber(L, call->direction);
  lua_call(L, 3, 0);
  return 0;
}

// Both steps run through ScriptPCall, so an error in a script or its metatables comes back as
// false instead of unwinding through the engine.
bool RunTriggerCall(lua_State* L, lua_CFunction fn, TriggerCall* call) {
  char what[kTriggerNameSize + 32];
  std::snprintf(what, sizeof what, "%s of trigger \"%s\"", kCallbackNames[call->kind], call->name);
  lua_pushcfunction(L, fn);
  lua_pushlightuserdata(L, call);
  return ScriptPCall(L, 1, 0, what);
}

}  // namespace

// ---- Geometry ----------------------------------------------------------------------

bool TriggerContainsPoint(const TriggerRecord& record, const float* point) {
  return PointInOrientedBox(record.Centre, record.HalfAxes, point);
}

// Clips the segment against the box's three pairs of faces: t0 to t1 is the part of the movement,
// from 0 to 1, that lies between the pairs seen so far. The box is hit when something remains
// after the third.
bool SegmentHitsTrigger(const float* from, const float* to, const TriggerRecord& record) {
  const float delta[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  // A movement shorter than 0.01 units is tested as a point at its middle, which avoids dividing
  // by tiny steps; an object standing still inside a volume is still found.
  if (Dot3(delta, delta) < 0.0001f) {
    const float mid[3] = {from[0] + delta[0] * 0.5f, from[1] + delta[1] * 0.5f, from[2] + delta[2] * 0.5f};
    return TriggerContainsPoint(record, mid);
  }
  const float d[3] = {from[0] - record.Centre[0], from[1] - record.Centre[1], from[2] - record.Centre[2]};
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float* a = record.HalfAxes + 3 * k;
    const float aa = Dot3(a, a);
    if (!(aa > 0.0f)) return false;  // a flat box holds no point either
    // Dividing by the squared length measures in half-axes, so the faces lie at -1 and 1: with a
    // half-axis of (2, 0, 0), a point 4 units off the centre has p = 2.
    const float s = 1.0f / aa;
    const float p = Dot3(d, a) * s;
    const float q = Dot3(delta, a) * s;
    if (q == 0.0f) {  // moving along the slab: all of it or nothing
      if (!(p >= -1.0f && p <= 1.0f)) return false;
      continue;
    }
    // The fractions at which the movement crosses the two faces. Starting at p = -3 with q = 4, it
    // enters at 0.5 and leaves at 1. A negative q meets the faces in the other order, hence the
    // swap.
    float lo = (-1.0f - p) / q, hi = (1.0f - p) / q;
    if (q < 0.0f) std::swap(lo, hi);
    if (!(lo <= hi)) return false;  // NaN positions touch nothing
    if (lo > t0) t0 = lo;
    if (hi < t1) t1 = hi;
    if (t0 > t1) return false;
  }
  return true;
}

TriggerCellRange GetTriggerCellRange(const float* halfAxes, const float* centre, int32_t gridWidth,
                                     int32_t gridHeight) {
  TriggerCellRange range{0, 0, -1, -1, 0};
  if (gridWidth <= 0 || gridHeight <= 0) return range;
  const float* a = halfAxes;
  // The extent along a world axis is the sum of the three half-axes' absolute components on it,
  // which encloses the turned box. Height plays no part, as the grid is flat.
  const float ex = std::fabs(a[0]) + std::fabs(a[3]) + std::fabs(a[6]);
  const float ez = std::fabs(a[2]) + std::fabs(a[5]) + std::fabs(a[8]);
  // In a grid 8 cells wide, a centre at 500 with an extent of 600 reaches from -100 to 1100, cells
  // -1 and 1, so columns 3 to 5. Clamping puts a volume outside the grid into its border cells.
  range.FirstColumn = ClampCell(CellOf(centre[0] - ex) + gridWidth / 2, gridWidth);
  range.LastColumn = ClampCell(CellOf(centre[0] + ex) + gridWidth / 2, gridWidth);
  range.FirstRow = ClampCell(CellOf(centre[2] - ez) + gridHeight / 2, gridHeight);
  range.LastRow = ClampCell(CellOf(centre[2] + ez) + gridHeight / 2, gridHeight);
  // NaN extents end up as an inverted pair of clamped cells.
  if (range.FirstColumn > range.LastColumn) std::swap(range.FirstColumn, range.LastColumn);
  if (range.FirstRow > range.LastRow) std::swap(range.FirstRow, range.LastRow);
  // AddTrigger reserves this many links before it takes one per cell of the range, so the count
  // must match the corrected bounds exactly.
  range.CellCount = (range.LastColumn - range.FirstColumn + 1) * (range.LastRow - range.FirstRow + 1);
  return range;
}

// ---- Queries -----------------------------------------------------------------------

void InsertSortedUnique(int32_t* set, int32_t* count, int32_t capacity, int32_t value) {
  int32_t i = *count;
  while (i > 0 && set[i - 1] > value) --i;
  // The search from the end stops at the last value not above the new one, so a duplicate can only
  // be here. It is tested before the capacity; a new value for a full set is dropped.
  if (i > 0 && set[i - 1] == value) return;
  if (*count >= capacity) return;
  std::memmove(set + i + 1, set + i, size_t(*count - i) * sizeof(int32_t));
  set[i] = value;
  ++*count;
}

// Merges two lists sorted by trigger index within one array. With touched {1, 5}, previous entries
// 2 and 5 and a capacity of 4, the old ones move to slots 2 and 3, and the result is 1 entered, 2
// left, 5 inside. The order of both inputs is a precondition, and the result keeps it for the next
// step.
int32_t DiffTriggerSets(const int32_t* touched, int32_t touchedCount, TriggerEntry* entries,
                        int32_t previousCount, int32_t capacity) {
  if (capacity <= 0) return 0;
  if (previousCount < 0) previousCount = 0;
  if (previousCount > capacity) previousCount = capacity;
  // The entries still inside or entered last step go to the end of the
  // array, in order; the ones left last step are dropped.
  int32_t read = capacity;
  // Copying from the back is what makes the move safe in place: the target slot is never below the
  // one being read.
  for (int32_t i = previousCount - 1; i >= 0; --i)
    if (entries[i].State != kTriggerLeft) entries[--read] = entries[i];
  int32_t write = 0, s = 0;
  for (; read < capacity; ++read) {
    // Copied out first, because the write position may have caught up with this slot.
    const TriggerEntry kept = entries[read];
    // Triggers entered in front of it, while there is room before it.
    while (s < touchedCount && touched[s] < kept.Trigger && write < read)
      entries[write++] = TriggerEntry{touched[s++], kTriggerEntered};
    while (s < touchedCount && touched[s] < kept.Trigger) ++s;  // no room: next step
    const bool inside = s < touchedCount && touched[s] == kept.Trigger;
    if (inside) ++s;
    entries[write++] = TriggerEntry{kept.Trigger, inside ? kTriggerInside : kTriggerLeft};
  }
  while (s < touchedCount && write < capacity) entries[write++] = TriggerEntry{touched[s++], kTriggerEntered};
  // Touched triggers that found no room are missing from the list, so they can still count as
  // entered on a later step.
  return write;
}

int32_t QueryTriggers(const float* from, const float* to, uint32_t category, TriggerEntry* entries,
                      int32_t previousCount, int32_t capacity) {
  int32_t touched[kMaxTriggersPerQuery];
  int32_t count = 0;
  const ScriptWorld& w = g_ScriptWorld;
  if (w.CellHeads && w.Records && w.GridWidth > 0 && w.GridHeight > 0) {
    // The cells visited are the whole rectangle spanned by the two end points, not just those on
    // the line; the box test sorts out the rest.
    int64_t c0 = CellOf(from[0]) + w.GridWidth / 2, c1 = CellOf(to[0]) + w.GridWidth / 2;
    int64_t r0 = CellOf(from[2]) + w.GridHeight / 2, r1 = CellOf(to[2]) + w.GridHeight / 2;
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    // The range is cut, not clamped into the grid: in a grid 8 wide, columns 9 to 9 become 9 to 7
    // and the loop does not run.
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 > w.GridWidth - 1) c1 = w.GridWidth - 1;
    if (r1 > w.GridHeight - 1) r1 = w.GridHeight - 1;
    constexpr uint32_t kLive = kTriggerInUse | kTriggerActive;
    for (int64_t r = r0; r <= r1; ++r) {
      for (int64_t c = c0; c <= c1; ++c) {
        for (int32_t link = w.CellHeads[r * w.GridWidth + c]; link >= 0; link = w.Links[link].Next) {
          const TriggerRecord& t = w.Records[w.Links[link].Record];
          // The index of the name's first volume is recorded, so passing from one volume of a name
          // into another, or meeting a volume in several cells, counts as one trigger.
          if ((t.Flags & kLive) == kLive && (t.Flags & category) && SegmentHitsTrigger(from, to, t))
            InsertSortedUnique(touched, &count, kMaxTriggersPerQuery, t.First);
        }
      }
    }
  }
  // Runs even when there is no grid or nothing was touched, since triggers the object was in must
  // then be reported as left.
  return DiffTriggerSets(touched, count, entries, previousCount, capacity);
}

namespace {

// An event raised once the step's callback time was spent, waiting for the
// next step.
struct PendingTriggerEvent {
  int32_t trigger;
  int32_t kind;
  // Kept as a pointer, so the caller's string has to outlive the wait; a string literal does.
  const char* tableName;
  int32_t objectIndex;
  float direction[3];
};

struct PendingTriggerEvents {
  PendingTriggerEvent events[kMaxPendingTriggerEvents];
  int32_t head = 0, count = 0;  // a ring
  int64_t stepUsedNs = 0;       // the step's callbacks so far, on the budget's clock
  bool serving = false;
  bool waitLogged = false, dropLogged = false;  // once until none waits
};
PendingTriggerEvents g_Pending;

bool StepTimeLeft() {
  // Checked between callbacks, not during one, so the last callback of a step may overrun the
  // limit.
  return g_Pending.stepUsedNs < kTriggerStepTimeMs * 1000000;
}

bool SameObject(const PendingTriggerEvent& e, int32_t trigger, const char* tableName, int32_t objectIndex) {
  if (e.trigger != trigger || e.objectIndex != objectIndex) return false;
  // Without a name on one side, they match only if both have none; strcmp must not see a null.
  if (!e.tableName || !tableName) return e.tableName == tableName;
  return std::strcmp(e.tableName, tableName) == 0;
}

// A callback would be called for this index and kind now.
bool IsTriggerEvent(int32_t trigger, int32_t kind) {
  const ScriptWorld& w = g_ScriptWorld;
  if (!w.State || trigger < 0 || trigger >= w.RecordCapacity || kind < 0 || kind > 2) return false;
  const TriggerRecord& r = w.Records[trigger];
  // Events belong to a name's first volume, which alone carries the callbacks in use.
  return (r.Flags & kTriggerInUse) && r.First == trigger;
}

// A callback stopped for running past its bound would be stopped again at
// every call (a hold every step for as long as a car stays inside): it is
// let go as a callback the trigger's table does not have. One that raised
// an error of its own stays.
void DropStoppedCallback(const TriggerCall& call) {
  ScriptWorld& w = g_ScriptWorld;
  if (!w.State || call.trigger >= w.RecordCapacity) return;
  int32_t& ref = w.Records[call.trigger].Callbacks[call.kind];
  if (ref != call.ref) return;  // the callbacks were looked up anew meanwhile
  luaL_unref(w.State, LUA_REGISTRYINDEX, ref);
  ref = LUA_REFNIL;
  DebugLog("Trigger \"%s\": %s was stopped for running past its bound; it is not called again\n", call.name,
           kCallbackNames[call.kind]);
}

// The call itself; its time is charged to the step.
void CallTriggerEvent(int32_t trigger, int32_t kind, const char* tableName, int32_t objectIndex,
                      const float* direction) {
  // Asked again here because an event may have waited, and its trigger may have gone since.
  if (!IsTriggerEvent(trigger, kind)) return;
  ScriptWorld& w = g_ScriptWorld;
  lua_State* L = w.State;
  TriggerRecord& r = w.Records[trigger];
  TriggerCall call{trigger, kind, tableName, objectIndex, 0.0f, {}, LUA_REFNIL};
  std::memcpy(call.name, r.Name, sizeof call.name);
  call.name[kTriggerNameSize - 1] = '\0';
  // -1 means the clock has not been read: an event whose callback is known to be missing costs no
  // clock reading and no time.
  int64_t start = -1;
  if (r.Callbacks[kind] == LUA_NOREF) {
    start = ScriptClockNs();
    // LUA_NOREF stands for "not looked up yet", LUA_REFNIL for "has none". Marking it before the
    // look-up means a failed look-up is not repeated at each event.
    r.Callbacks[kind] = LUA_REFNIL;
    RunTriggerCall(L, LookUpCallback, &call);
    // The script may have added volumes meanwhile: the array may have moved.
    if (trigger < w.RecordCapacity) w.Records[trigger].Callbacks[kind] = call.ref;
  }
  if (trigger < w.RecordCapacity && w.Records[trigger].Callbacks[kind] >= 0) {
    // The record is fetched anew, as the look-up may have moved the array and left `r` dangling.
    const TriggerRecord& now = w.Records[trigger];
    call.ref = now.Callbacks[kind];
    const float* a2 = now.HalfAxes + 6;
    const float length = std::sqrt(Dot3(a2, a2));
    // The cosine between the movement and the third half-axis: moving along (0, 0, 1) through a
    // volume whose axis is (0, 0, -4) gives -1, and crossing at right angles gives 0.
    call.direction = length > 0.0f ? Dot3(direction, a2) / length : 0.0f;
    if (start < 0) start = ScriptClockNs();
    if (!RunTriggerCall(L, CallCallback, &call) && LastScriptCallStopped()) DropStoppedCallback(call);
  }
  if (start >= 0) g_Pending.stepUsedNs += ScriptClockNs() - start;
}

void QueueTriggerEvent(int32_t trigger, int32_t kind, const char* tableName, int32_t objectIndex,
                       const float* direction) {
  PendingTriggerEvents& p = g_Pending;
  // The object's last waiting event of this trigger: a hold that still
  // waits is brought up to date.
  for (int32_t k = p.count - 1; k >= 0; --k) {
    PendingTriggerEvent& e = p.events[(p.head + k) % kMaxPendingTriggerEvents];
    // Walking from the newest event back, the first match decides. If it is not a hold, the new
    // event must queue behind it, or the object's enter, hold and leave would change order.
    if (!SameObject(e, trigger, tableName, objectIndex)) continue;
    if (e.kind == kTriggerInside && kind == kTriggerInside) {
      if (direction) std::copy(direction, direction + 3, e.direction);
      return;
    }
    break;
  }
  if (p.count == kMaxPendingTriggerEvents) {
    if (!p.dropLogged)
      DebugLog("Trigger events: %d events wait for their callbacks; further ones are dropped\n",
               int(kMaxPendingTriggerEvents));
    p.dropLogged = true;
    return;
  }
  if (!p.waitLogged)
    DebugLog(
        "Trigger events: the step's %d ms of callbacks are spent; the events after them wait for the "
        "next step\n",
        int(kTriggerStepTimeMs));
  p.waitLogged = true;
  // The slot wraps around: in a ring of 8 with head 5 and 4 waiting, the new event goes to slot 1.
  PendingTriggerEvent& e = p.events[(p.head + p.count++) % kMaxPendingTriggerEvents];
  e = PendingTriggerEvent{trigger, kind, tableName, objectIndex, {0.0f, 0.0f, 0.0f}};
  if (direction) std::copy(direction, direction + 3, e.direction);
}

// Calls the waiting events in order while the step's time lasts.
void ServePendingTriggerEvents() {
  PendingTriggerEvents& p = g_Pending;
  if (p.serving) return;  // a callback's own events join the line
  p.serving = true;
  while (p.count > 0 && StepTimeLeft()) {
    // Copied and taken off the ring before the call, because the callback may queue events that
    // reuse the slot.
    const PendingTriggerEvent e = p.events[p.head];
    p.head = (p.head + 1) % kMaxPendingTriggerEvents;
    --p.count;
    CallTriggerEvent(e.trigger, e.kind, e.tableName, e.objectIndex, e.direction);
  }
  if (p.count == 0) p.waitLogged = p.dropLogged = false;
  p.serving = false;
}

}  // namespace

void FireTriggerEvent(int32_t trigger, int32_t kind, const char* tableName, int32_t objectIndex,
                      const float* direction) {
  if (!IsTriggerEvent(trigger, kind)) return;
  // The direct way is open only when nothing waits; otherwise a new event would overtake older
  // ones.
  if (g_Pending.count == 0 && !g_Pending.serving && StepTimeLeft()) {
    CallTriggerEvent(trigger, kind, tableName, objectIndex, direction);
    return;
  }
  QueueTriggerEvent(trigger, kind, tableName, objectIndex, direction);
  // When called from within a served callback this returns at once, and the loop already running
  // picks the event up.
  ServePendingTriggerEvents();
}

void BeginTriggerStep() {
  // The time is renewed before the waiting events are served, so they come ahead of the new step's
  // and use up its time first.
  g_Pending.stepUsedNs = 0;
  ServePendingTriggerEvents();
}

int32_t PendingTriggerEventCount() {
  return g_Pending.count;
}

void DropPendingTriggerEvents() {
  // `serving` is left alone: if a callback gets here, the loop that called it sees an empty ring,
  // ends and clears the flag itself.
  g_Pending.head = g_Pending.count = 0;
  g_Pending.stepUsedNs = 0;
  g_Pending.waitLogged = g_Pending.dropLogged = false;
}

void TestObjectTriggers(const float* from, const float* to, uint32_t category, TriggerEntry* entries,
                        int32_t* count, int32_t capacity, const char* tableName, int32_t objectIndex) {
  *count = QueryTriggers(from, to, category, entries, *count, capacity);
  if (*count <= 0) return;
  float direction[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float length = std::sqrt(Dot3(direction, direction));
  // A standing object keeps its near-zero direction rather than being divided by zero.
  if (length > 1e-6f)
    for (float& v : direction) v /= length;
  // The list may not change under the callbacks: they get a copy.
  TriggerEntry list[kMaxTriggersPerQuery];
  const int32_t n = *count < kMaxTriggersPerQuery ? *count : kMaxTriggersPerQuery;
  std::memcpy(list, entries, size_t(n) * sizeof(TriggerEntry));
  for (int32_t i = 0; i < n; ++i)
    FireTriggerEvent(list[i].Trigger, list[i].State, tableName, objectIndex, direction);
}

// Switches each volume that shares the first one's name, so a trigger of several boxes acts as
// one. The result is the former state of the last volume found, or false when there is none.
bool SetTriggerActive(int32_t first, bool active) {
  ScriptWorld& w = g_ScriptWorld;
  bool old = false;
  for (int32_t i = 0; i < w.RecordCapacity; ++i) {
    TriggerRecord& r = w.Records[i];
    if (!(r.Flags & kTriggerInUse) || r.First != first) continue;
    old = (r.Flags & kTriggerActive) != 0;
    if (active)
      r.Flags |= kTriggerActive;
    else
      r.Flags &= ~kTriggerActive;
  }
  return old;
}

// Turns an address from a handle into an index without reading through it: it must lie in the
// array, fall on a record's start and belong to a record in use. A null or stale pointer outside
// the array gives -1.
int32_t TriggerIndexOf(const void* record) {
  const ScriptWorld& w = g_ScriptWorld;
  const auto p = reinterpret_cast<uintptr_t>(record);
  const auto base = reinterpret_cast<uintptr_t>(w.Records);
  if (!w.Records || p < base) return -1;
  const uintptr_t offset = p - base;
  if (offset % sizeof(TriggerRecord) != 0 || offset / sizeof(TriggerRecord) >= uintptr_t(w.RecordCapacity))
    return -1;
  const auto i = int32_t(offset / sizeof(TriggerRecord));
  return (w.Records[i].Flags & kTriggerInUse) ? i : -1;
}

// ---- Script handles of triggers ---------------------------------------------------------

namespace {

// Every trigger handle made in the state, as the keys of a weak table in the
// registry: when the records move or go, the handles scripts kept anywhere
// follow them or let go of them.
constexpr const char* kTriggerHandles = "TriggerHandles";

template <typename F>
void ForEachTriggerHandle(lua_State* L, F f) {
  lua_getfield(L, LUA_REGISTRYINDEX, kTriggerHandles);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // Drops the value and keeps the key, which is the handle and which lua_next needs to go on.
    // `f` must not add keys to the table during the walk.
    lua_pop(L, 1);
    if (LuaObject* handle = ToLuaObject(L, -1)) f(handle);
  }
  lua_pop(L, 1);
}

}  // namespace

// Expects the handle on top of the stack and leaves it there. The table is made at the first
// handle.
void RegisterTriggerHandle(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kTriggerHandles);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    // Weak keys let the collector take a handle that no script holds any more; a plain table would
    // keep each one alive.
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kTriggerHandles);
  }
  lua_pushvalue(L, -2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void DetachTriggerHandles() {
  if (lua_State* L = g_ScriptWorld.State) ForEachTriggerHandle(L, [](LuaObject* h) { h->Record = nullptr; });
}

void PublishTriggerHandle(int32_t record) {
  ScriptWorld& w = g_ScriptWorld;
  lua_State* L = w.State;
  if (!L) return;
  TriggerRecord& r = w.Records[record];
  if (!PushLuaObject(L, TriggerClass, &r, true)) return;
  RegisterTriggerHandle(L);
  auto* handle = static_cast<LuaObject*>(lua_touserdata(L, -1));
  // Whatever the scripts had under this name becomes the handle's extension before the handle
  // takes its place, so a table defined before the volume was loaded is not lost.
  RawGetGlobal(L, r.Name);
  handle->Extension = luaL_ref(L, LUA_REGISTRYINDEX);  // nil gives kExtensionAllowed
  RawSetGlobal(L, r.Name);
}

void UnbindTriggerGlobal(int32_t record) {
  ScriptWorld& w = g_ScriptWorld;
  lua_State* L = w.State;
  if (!L) return;
  const TriggerRecord& r = w.Records[record];
  RawGetGlobal(L, r.Name);
  LuaObject* handle = ToLuaObject(L, -1);
  // The global is given back only if it is still this very record's handle; a value the script has
  // put there since stays.
  if (handle && handle->Class == TriggerClass && handle->Record == &r) {
    // The extension is pushed and stored as the global before its reference is released, so it is
    // held throughout.
    PushLuaObjectExtension(L, -1);
    RawSetGlobal(L, r.Name);
    if (handle->Extension >= 0) luaL_unref(L, LUA_REGISTRYINDEX, handle->Extension);
    handle->Extension = kNoExtension;
  }
  lua_pop(L, 1);
}

void ReleaseTriggerCallbacks(int32_t record) {
  ScriptWorld& w = g_ScriptWorld;
  for (int32_t& ref : w.Records[record].Callbacks) {
    if (ref >= 0 && w.State) luaL_unref(w.State, LUA_REGISTRYINDEX, ref);
    // Back to "not looked up", so the next event searches the trigger's table again.
    ref = LUA_NOREF;
  }
}

void RepointTriggerHandles(TriggerRecord* oldRecords, TriggerRecord* newRecords, int32_t count) {
  lua_State* L = g_ScriptWorld.State;
  if (!L) return;
  const auto base = reinterpret_cast<uintptr_t>(oldRecords);
  const uintptr_t end = base + uintptr_t(count) * sizeof(TriggerRecord);
  ForEachTriggerHandle(L, [&](LuaObject* h) {
    const auto p = reinterpret_cast<uintptr_t>(h->Record);
    // Handles already detached hold null, fall outside the old array and stay detached.
    if (p >= base && p < end) h->Record = newRecords + (p - base) / sizeof(TriggerRecord);
  });
}

void TestCarTriggers(AutoStruct& car) {
  // A car queries under exactly one category, so a trigger meant for both kinds needs both bits in
  // its flags.
  const uint32_t category = (car.Flags & CF_Computer) ? kTriggerOtherCar : kTriggerPlayerCar;
  TestObjectTriggers(car.State.PrevPos, car.Pos, category, car.Race.Triggers, &car.Race.TriggerCount,
                     kCarTriggerEntries, "Cars", car.SlotIndex);
}
