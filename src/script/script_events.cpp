/*
 * Turns engine happenings into calls of global Lua functions. Each event function builds tagged
 * arguments in a local array and hands them to Raise, which sends a pointer to them through a
 * protected call to RunEvent. There the global is looked up, the arguments are pushed in order and
 * the call is made. Script results are discarded; Raise reports just whether the global was a
 * function.
 */
#include "script/script_events.h"

#include <lua.h>

#include <cstdio>

#include "script/script_world.h"
#include "state/car_record.h"
#include "state/profile.h"

namespace {

// `number` serves cars, numbers and booleans; `text` is borrowed and must stay valid until Raise
// returns.
struct EventArg {
  enum Kind { kCar, kNumber, kText, kBool } kind;
  double number;
  const char* text;
};

// Holds just the index; RunEvent fetches the element, so an error in that look-up is caught too.
EventArg Car(int32_t index) {
  return EventArg{EventArg::kCar, double(index), nullptr};
}
EventArg Number(int32_t value) {
  return EventArg{EventArg::kNumber, double(value), nullptr};
}

struct EventCall {
  const char* name;
  const EventArg* args;
  int count;
  bool found;  // the global is a function
};

// The look-ups run inside the protected call: the globals may have
// metatables of the script's.
int RunEvent(lua_State* L) {
  auto* call = static_cast<EventCall*>(lua_touserdata(L, 1));
  lua_getfield(L, LUA_GLOBALSINDEX, call->name);
  if (!lua_isfunction(L, -1)) return 0;
  // Set before the arguments are pushed, so an error there or in the function still counts as
  // found.
  call->found = true;
  for (int i = 0; i < call->count; ++i) {
    const EventArg& a = call->args[i];
    if (a.kind == EventArg::kCar) {
      lua_getfield(L, LUA_GLOBALSINDEX, "Cars");
      if (lua_istable(L, -1)) {
        lua_pushnumber(L, a.number);
        lua_gettable(L, -2);
        // Every branch must leave exactly one value, since lua_call takes `count` of them; here
        // the table under the element goes.
        lua_remove(L, -2);
      } else {
        lua_pop(L, 1);
        lua_pushnil(L);
      }
    } else if (a.kind == EventArg::kNumber) {
      lua_pushnumber(L, a.number);
    } else if (a.kind == EventArg::kBool) {
      lua_pushboolean(L, a.number != 0.0);
    } else {
      lua_pushstring(L, a.text);
    }
  }
  lua_call(L, call->count, 0);
  return 0;
}

bool Raise(const char* name, const EventArg* args, int count) {
  lua_State* L = g_ScriptWorld.State;
  if (!L) return false;
  EventCall call{name, args, count, false};
  // A long name is cut in this log label only; the look-up uses the full one.
  char what[96];
  std::snprintf(what, sizeof what, "event %s", name);
  lua_pushcfunction(L, RunEvent);
  lua_pushlightuserdata(L, &call);
  ScriptPCall(L, 1, 0, what);
  return call.found;
}

}  // namespace

void CallScriptEvent(const char* name) {
  Raise(name, nullptr, 0);
}

bool FireOnFailure(const char* goalName) {
  const EventArg args[] = {{EventArg::kText, 0.0, goalName}};
  return Raise("OnFailure", args, 1);
}

void FireOnStateChanged(int32_t state, int32_t code) {
  const EventArg args[] = {Number(state), Number(code)};
  Raise("OnStateChanged", args, 2);
}

void FireOnRaceFinished(int32_t car) {
  const EventArg args[] = {Car(car)};
  Raise("OnRaceFinished", args, 1);
}

void FireOnSirenChanged(AutoStruct* car) {
  if (!car) return;
  // The two flags are independent: mode 0 with the lamps on gives (car, false, true).
  const EventArg args[] = {Car(car->SlotIndex),
                           {EventArg::kBool, car->Controls.SirenMode == 1 ? 1.0 : 0.0, nullptr},
                           {EventArg::kBool, car->Controls.SirenOn ? 1.0 : 0.0, nullptr}};
  Raise("OnSirenChanged", args, 3);
}

void FireOnDroneAction(int32_t car) {
  const EventArg args[] = {Car(car)};
  Raise("OnDroneAction", args, 1);
}

void FireOnWaypointDone(int32_t car, int32_t waypoint) {
  const EventArg args[] = {Car(car), Number(waypoint)};
  Raise("OnWaypointDone", args, 2);
}

void FireOnLapDone(int32_t car, int32_t lap) {
  const EventArg args[] = {Car(car), Number(lap)};
  Raise("OnLapDone", args, 2);
}

void FireOnLocation(int32_t car, int32_t location) {
  const EventArg args[] = {Car(car), Number(location)};
  Raise("OnLocation", args, 2);
}

void FireOnChangePoint(int32_t car, int32_t location) {
  const EventArg args[] = {Car(car), Number(location)};
  Raise("OnChangePoint", args, 2);
}

// `found` arrives as a number, and 0 counts as true in Lua, so a script has to compare it.
void FireOnCollectable(int32_t car, int32_t collectable, int32_t found) {
  const EventArg args[] = {Car(car), Number(collectable), Number(found)};
  Raise("OnCollectable", args, 3);
}

void FireOnHitCountCollision(int32_t playerCar, int32_t targetCar, int32_t hits) {
  const EventArg args[] = {Car(playerCar), Car(targetCar), Number(hits)};
  Raise("OnHitCountCollision", args, 3);
}

// Adds the slots' values instead of counting nonzero slots: one holding 2 adds 2.
int32_t CountFoundCollectables(const Profile& profile) {
  int32_t found = 0;
  for (int i = 0; i < kCollectableCount; ++i) found += profile.slots[kProfileCollectablesSlot + i];
  return found;
}
