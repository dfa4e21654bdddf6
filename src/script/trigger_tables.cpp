/*
 * Gives triggers their script methods and their roles. The methods find the record behind a handle
 * by its address. BindTriggerTables walks the record array, makes a script's table the extension
 * of its trigger's handle and reads the role fields into a settings array indexed like the
 * records; from that it fills the obstacle and marker lists and, last, tags the props. Both lists
 * end at the first entry with a null Record, a rule that clearing, repointing and binding share.
 */
#include "script/trigger_tables.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <vector>

#include "frame/math3d.h"
#include "script/lua_binding.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/dyn_props.h"
#include "state/scenario_records.h"
#include "world/effects/explosions.h"

namespace {

// The trigger of a handle's record (its first volume), or -1 when the handle
// names no live record.
int32_t HandleTrigger(lua_State* L) {
  const LuaObject* handle = CheckBoundRecord(L, 1, TriggerClass);
  const int32_t i = TriggerIndexOf(handle->Record);
  return i < 0 ? -1 : g_ScriptWorld.Records[i].First;
}

// Trigger.Activate(trigger [, on]): on is true when not given.
int Trigger_Activate(lua_State* L) {
  const int32_t first = HandleTrigger(L);
  // The argument count tells a missing `on` from a nil one: Activate(t) switches on, Activate(t,
  // nil) switches off.
  const bool on = lua_gettop(L) < 2 || lua_toboolean(L, 2);
  if (first >= 0) SetTriggerActive(first, on);
  return 0;
}

int Trigger_Deactivate(lua_State* L) {
  const int32_t first = HandleTrigger(L);
  if (first >= 0) SetTriggerActive(first, false);
  return 0;
}

// Trigger.Explode(trigger [, delay [, big]]): an explosion at the trigger's
// centre, turned like the volume; the small template when `big` is given
// and false or nil.
int Trigger_Explode(lua_State* L) {
  const LuaObject* handle = CheckBoundRecord(L, 1, TriggerClass);
  const float delay = lua_gettop(L) >= 2 ? float(luaL_checknumber(L, 2)) : 0.0f;
  const bool small = lua_gettop(L) >= 3 && !lua_toboolean(L, 3);
  const int32_t i = TriggerIndexOf(handle->Record);
  if (i < 0) return 0;
  const TriggerRecord& r = g_ScriptWorld.Records[i];
  float rows[9], orientation[9];
  // The half-axes are copied because the orthonormalizing works in place and the record must keep
  // its lengths.
  for (int k = 0; k < 9; ++k) rows[k] = r.HalfAxes[k];
  OrthonormalizeRows3(rows);
  TransposeMatrix3(rows, orientation);
  AddExplosion(small ? ExplosionTemplateSmall : ExplosionTemplateMedium, r.Centre, orientation, 5.0f, delay);
  return 0;
}

// The defaults mean "no role": a field that is missing or of the wrong type leaves its default
// standing.
struct TriggerSettings {
  int32_t group = -1;  // 0..255
  bool obstacle = false;
  int32_t marker = -1;  // 0..5
};

// A field of the table on the top of the stack, read without its metatable:
// binding runs outside any protected call.
void RawField(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, -2);
}

// The role fields of a trigger's table (on the top of the stack).
void ReadSettings(lua_State* L, TriggerSettings* s) {
  RawField(L, "Group");
  if (lua_type(L, -1) == LUA_TNUMBER) {
    // Truncated before the range check, so 255.9 gives group 255 while 256 is ignored. NaN fails
    // both comparisons and leaves the group unset.
    const double g = std::trunc(lua_tonumber(L, -1));
    if (g >= 0.0 && g <= 255.0) s->group = int32_t(g);
  }
  lua_pop(L, 1);
  RawField(L, "Obstacle");
  if (lua_type(L, -1) == LUA_TBOOLEAN) s->obstacle = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  RawField(L, "Marker");
  if (lua_type(L, -1) == LUA_TNUMBER) {
    const double m = lua_tonumber(L, -1);
    // Unlike Group, a number out of range is clamped, not ignored: 7 gives 5, 2.9 gives 2, and -3
    // or NaN gives 0.
    s->marker = m > 5.0 ? 5 : m >= 0.0 ? int32_t(m) : 0;
  }
  lua_pop(L, 1);
}

// The local box is symmetric about the centre, with each half-axis's length as its extent: a
// half-axis of (3, 0, 4) gives -5 to 5 on that axis. The direction goes into Orientation
// separately.
void FillObstacle(TriggerObstacle* o, TriggerRecord* r) {
  o->Record = r;
  for (int k = 0; k < 3; ++k) {
    const float* a = r->HalfAxes + 3 * k;
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    o->LocalBox[k] = -length;
    o->LocalBox[3 + k] = length;
  }
  OrthonormalizeRows3To(r->HalfAxes, o->Orientation.m);
  o->RaceLineIndex = -1;
}

// Every dynamic prop standing in a grouped volume joins its group. The
// trigger grid and the level grid share their layout; only cells of both
// are visited.
void TagGroupedProps(const std::vector<TriggerSettings>& settings) {
  const ScriptWorld& w = g_ScriptWorld;
  if (!w.CellHeads || !QuadGrid.cells || !DynProps) return;
  const int64_t cells = std::min<int64_t>(int64_t(w.GridWidth) * w.GridHeight, QuadGrid.cellCount);
  for (int64_t c = 0; c < cells; ++c) {
    for (int32_t link = w.CellHeads[c]; link >= 0; link = w.Links[link].Next) {
      const int32_t v = w.Links[link].Record;
      const int32_t group = settings[size_t(v)].group;
      if (group < 0) continue;
      // The step count bounds the walk, so a prop chain that runs in a circle cannot hang the
      // binding.
      int32_t steps = 0;
      for (int32_t p = QuadGrid.cells[c].dynHead; p >= 0 && p < DynPropCapacity && steps < DynPropCapacity;
           p = DynProps[p].next, ++steps) {
        const float position[3] = {DynProps[p].position.x, DynProps[p].position.y, DynProps[p].position.z};
        // The test against the volume itself is needed since a cell is larger than the part a
        // volume may cover. Where grouped volumes overlap, the one visited last sets the group.
        if (TriggerContainsPoint(w.Records[v], position)) DynProps[p].group = group;
      }
    }
  }
}

}  // namespace

BindingRecord TriggerClass[] = {
    {"Trigger", int32_t(sizeof(TriggerRecord)), kBindHeader, nullptr, nullptr, 0, 0},
    {"Activate", 0, kBindMethod, Trigger_Activate, nullptr, 0, 0},
    {"Deactivate", 0, kBindMethod, Trigger_Deactivate, nullptr, 0, 0},
    {"Explode", 0, kBindMethod, Trigger_Explode, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

void InitTriggerObstacles() {
  for (TriggerObstacle& o : TriggerObstacles) o = TriggerObstacle{};
  ClearTriggerObstaclesAndMarkers();
}

// Nulling the first Record is enough, because the walks over these lists stop there; the later
// slots keep stale data.
void ClearTriggerObstaclesAndMarkers() {
  TriggerObstacles[0].Record = nullptr;
  TriggerMarkers[0].Record = nullptr;
}

void RepointTriggerObstaclesAndMarkers(const TriggerRecord* oldRecords, TriggerRecord* newRecords,
                                       int32_t count) {
  // Addresses are compared as integers, and the old array is not read. The offset divided by the
  // record size is the index, which stays the same in the new array; a pointer outside the old
  // array is left alone.
  auto follow = [&](TriggerRecord*& record) {
    const auto p = reinterpret_cast<uintptr_t>(record), base = reinterpret_cast<uintptr_t>(oldRecords);
    if (p >= base && p < base + uintptr_t(count) * sizeof(TriggerRecord))
      record = newRecords + (p - base) / sizeof(TriggerRecord);
  };
  for (TriggerObstacle& o : TriggerObstacles) {
    if (!o.Record) break;
    follow(o.Record);
  }
  for (TriggerMarker& m : TriggerMarkers) {
    if (!m.Record) break;
    follow(m.Record);
  }
}

// Can run again after further scripts: both lists are refilled from slot 0. With no state or no
// records it returns early and leaves the lists as they are.
void BindTriggerTables() {
  ScriptWorld& w = g_ScriptWorld;
  lua_State* L = w.State;
  if (!L || w.RecordsUsed == 0) return;
  std::vector<TriggerSettings> settings(size_t(w.RecordCapacity));
  int32_t obstacles = 0, markers = 0;
  for (int32_t i = 0; i < w.RecordCapacity; ++i) {
    TriggerRecord& r = w.Records[i];
    if (!(r.Flags & kTriggerInUse)) continue;
    TriggerSettings& s = settings[size_t(i)];
    // A further volume of a name takes over the settings read for the first one, which works
    // because the lower index has already been visited in this loop.
    if (r.First < i && r.First >= 0) {
      s = settings[size_t(r.First)];
    } else if (r.First == i) {
      RawGetGlobal(L, r.Name);
      const LuaObject* handle = ToLuaObject(L, -1);
      if (handle && handle->Class == TriggerClass) {
        PushLuaObjectExtension(L, -1);
        lua_remove(L, -2);
      } else if (lua_istable(L, -1) && IsScriptIdentifier(r.Name)) {
        // The script put its table where the handle was: bind it again.
        if (PushLuaObject(L, TriggerClass, &r, true)) {
          // The new handle lies on top of the script's table. The table is copied into the
          // registry as the extension, then the handle becomes the global, which leaves the table
          // on top for ReadSettings.
          auto* bound = static_cast<LuaObject*>(lua_touserdata(L, -1));
          RegisterTriggerHandle(L);
          lua_pushvalue(L, -2);
          bound->Extension = luaL_ref(L, LUA_REGISTRYINDEX);
          RawSetGlobal(L, r.Name);
          // The callbacks looked up so far may belong to an earlier table; releasing them makes
          // the next event look them up in this one.
          ReleaseTriggerCallbacks(i);
        }
      }
      if (lua_istable(L, -1)) ReadSettings(L, &s);
      lua_pop(L, 1);
    }
    if (s.obstacle && obstacles < kTriggerObstacleSlots) FillObstacle(&TriggerObstacles[obstacles++], &r);
    if (s.marker >= 0 && markers < kTriggerMarkerSlots)
      TriggerMarkers[markers++] = TriggerMarker{&r, s.marker, 0.0f};
  }
  // Ends the list behind the last entry written. A full list has no terminator, so readers must
  // also stop at the slot count.
  if (obstacles < kTriggerObstacleSlots) TriggerObstacles[obstacles].Record = nullptr;
  if (markers < kTriggerMarkerSlots) TriggerMarkers[markers].Record = nullptr;
  TagGroupedProps(settings);
}
