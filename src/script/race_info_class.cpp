// The class RaceInfo, the library PlayerStats and the race globals of the
// mission scripts.

#include "script/race_info_class.h"

#include <lauxlib.h>
#include <lua.h>
#include <strings.h>

#include <cstddef>

#include "ai/waypoints.h"
#include "frame/settings.h"
#include "hud/race_hud.h"
#include "race/race_markers.h"
#include "script/car_classes.h"
#include "script/lua_binding.h"
#include "script/objectives.h"
#include "script/script_world.h"
#include "state/car_record.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/traffic_car.h"
#include "traffic/helis.h"
#include "traffic/trains.h"

namespace {

// The player statistic that holds the red-herring flag.
constexpr int kPlayerStatRedHerring = 1;

// The record of a method's object (argument 1), which must be the race info.
RaceInfoRecord* RaceInfoOf(lua_State* L) {
  return static_cast<RaceInfoRecord*>(CheckBoundRecord(L, 1, RaceInfoClass)->Record);
}

// Exactly one argument after the object, and of type number (numeric
// strings refused) or convertible to one.
bool OneNumber(lua_State* L) {
  return lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TNUMBER;
}
bool OneConvertible(lua_State* L) {
  return lua_gettop(L) == 2 && lua_isnumber(L, 2);
}
bool OneBoolean(lua_State* L) {
  return lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TBOOLEAN;
}

// SetCountdown([seconds]): during the start countdown, `seconds` (4 by
// default) are left of it.
int RaceInfo_SetCountdown(lua_State* L) {
  const RaceInfoRecord* race = RaceInfoOf(L);
  const float seconds = OneNumber(L) ? float(lua_tonumber(L, 2)) : 4.0f;
  if (RaceState != 0) return 0;
  float base = 4.0f;
  // A rolling start counts down the roll as well.
  if (race->FlyingStart && StartSpeed > 0.0f) base += (StartRollDistance - 120.0f) / StartSpeed * 0.1f - 6.0f;
  RaceStateTimer = base - seconds;
  CountdownStarted = 1;
  return 0;
}

// SetEngineExit(seconds): the race screen closes that long after the race
// (counted from now when the race is over already).
int RaceInfo_SetEngineExit(lua_State* L) {
  RaceInfoOf(L);
  if (!OneNumber(L)) return 0;
  AfterRaceWait = float(lua_tonumber(L, 2)) + (RaceState == 2 ? RaceStateTimer : 0.0f);
  return 0;
}

int RaceInfo_SetObjective(lua_State* L) {
  return SetObjectiveImpl(L, true);
}

int RaceInfo_SetObjectiveTemp(lua_State* L) {
  return SetObjectiveImpl(L, false);
}

// SetObjectiveResult(text): "Failure" fails and "Success" achieves the
// current objective (any letter case). The object is not checked.
int RaceInfo_SetObjectiveResult(lua_State* L) {
  if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TSTRING || !CurrentObjective) return 0;
  const char* text = lua_tostring(L, 2);
  if (strcasecmp(text, "Failure") == 0) CurrentObjective->Fail();
  // The objective may have gone with the failure.
  if (strcasecmp(text, "Success") == 0 && CurrentObjective) CurrentObjective->Succeed();
  return 0;
}

// SetOppMaxSpeed(kmh): the opponents' speed cap.
int RaceInfo_SetOppMaxSpeed(lua_State* L) {
  RaceInfoRecord* race = RaceInfoOf(L);
  if (OneConvertible(L)) race->OpponentTopSpeed = float(lua_tonumber(L, 2)) * kKmhToMs;
  return 0;
}

// FinishRace(): the player's car finishes (unless the race is over).
int RaceInfo_FinishRace(lua_State* L) {
  RaceInfoOf(L);
  if (RaceState == 2 || PlayerCarIndex < 0 || PlayerCarIndex >= kCarSlots) return 0;
  AutoStruct& car = CarArray[PlayerCarIndex];
  car.Flags |= CF_Finished;
  car.Camera.ChaseState = 1;
  return 0;
}

// WaypointsNum(car) -> the number of waypoints of that car's route, 0 when
// it has none (or for a wrong argument).
int RaceInfo_WaypointsNum(lua_State* L) {
  RaceInfoOf(L);
  int32_t count = 0;
  if (OneNumber(L)) {
    const lua_Number n = lua_tonumber(L, 2);
    if (n > -1.0 && n < double(CarCount) && CarCount <= kCarSlots) {
      const int32_t route = CarArray[int32_t(n)].Ai.KiRoute;
      if (route >= 0 && route < WaypointTables.routeCount && WaypointTables.routes)
        count = WaypointTables.routes[route].WaypointCount;
    }
  }
  lua_pushnumber(L, count);
  return 1;
}

// StartTraffic(seconds): the traffic starts that long from now.
int RaceInfo_StartTraffic(lua_State* L) {
  RaceInfoOf(L);
  if (OneNumber(L)) RaceStartSwitches.TrafficStartTime = RaceTotalTime + float(lua_tonumber(L, 2));
  return 0;
}

// SetStopTime(seconds): the stop time of the waypoints; the inner waypoints
// of a route of three or more show the stop marker while it is above 0,
// else the plain one.
int RaceInfo_SetStopTime(lua_State* L) {
  RaceInfoRecord* race = RaceInfoOf(L);
  if (!OneConvertible(L)) return 0;
  race->StopTime = float(lua_tonumber(L, 2));
  if (!ActiveRoute || ActiveRouteCount < 3) return 0;
  const int32_t marker = RaceMarkerModels[race->StopTime > 0.0f ? kMarkerStop : kMarkerWaypoint];
  for (int32_t i = 1; i + 1 < ActiveRouteCount; ++i) ActiveRoute[i].Marker = int16_t(marker);
  return 0;
}

int RaceInfo_SetPlayerControlEnabled(lua_State* L) {
  RaceInfoRecord* race = RaceInfoOf(L);
  if (OneBoolean(L)) race->PlayerControlEnabled = lua_toboolean(L, 2) ? 1 : 0;
  return 0;
}

int RaceInfo_SetDestroyDamageFactor(lua_State* L) {
  RaceInfoRecord* race = RaceInfoOf(L);
  if (OneConvertible(L)) race->DestroyDamageFactor = float(lua_tonumber(L, 2));
  return 0;
}

// ShowMirror(b): the rear-view mirror shows while the script asks for it.
int RaceInfo_ShowMirror(lua_State* L) {
  RaceInfoOf(L);
  if (OneBoolean(L)) ScriptShowMirror = lua_toboolean(L, 2) ? 1 : 0;
  return 0;
}

// PlayerStats.SetRedHerringFlag(b): anything but one boolean clears it.
int PlayerStats_SetRedHerringFlag(lua_State* L) {
  const bool on = lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TBOOLEAN && lua_toboolean(L, 1);
  if (CurrentProfile) CurrentProfile->SetPlayerStat(kPlayerStatRedHerring, on ? 1 : 0);
  return 0;
}

int PlayerStats_GetRedHerringFlag(lua_State* L) {
  lua_pushboolean(L, CurrentProfile && CurrentProfile->PlayerStat(kPlayerStatRedHerring) != 0);
  return 1;
}

// A table of writable objects of `header`'s class on `count` records from
// `first`, keyed from 0, stored as the global `name`.
template <class Record>
void PublishTable(lua_State* L, const char* name, BindingRecord* header, Record* first, int32_t count) {
  lua_newtable(L);
  for (int32_t i = 0; i < count && first; ++i) {
    if (PushLuaObject(L, header, &first[i], true)) lua_rawseti(L, -2, i);
  }
  RawSetGlobal(L, name);
}

}  // namespace

#define FIELD(name, field, type, writable) \
  { name, int32_t(offsetof(RaceInfoRecord, field)), type, nullptr, nullptr, 0, writable }
#define METHOD(name, function) \
  { name, 0, kBindMethod, function, nullptr, 0, 0 }

BindingRecord RaceInfoClass[] = {
    {"RaceInfo", int32_t(sizeof(RaceInfoRecord)), kBindHeader, nullptr, nullptr, 0, 0},
    FIELD("Mission", Mission, kBindBool, 0),
    FIELD("MissionID", MissionID, kBindInt32, 0),
    FIELD("TotalLaps", TotalLaps, kBindInt32, 0),
    FIELD("LeadPos", GoalValue[kGoalMinPlacement], kBindInt32, 0),
    FIELD("MaxDamage", GoalValue[kGoalMaxCarDamage], kBindInt32, 0),
    FIELD("MaxDamageCaused", GoalValue[kGoalMaxDamageCaused], kBindInt32, 0),
    FIELD("NumRamps", NumRamps, kBindInt32, 0),
    FIELD("TankBooms", TankBooms, kBindInt32, 1),
    FIELD("RampsDone", RampsDone, kBindInt32, 1),
    METHOD("SetCountdown", RaceInfo_SetCountdown),
    METHOD("SetEngineExit", RaceInfo_SetEngineExit),
    METHOD("SetObjective", RaceInfo_SetObjective),
    METHOD("SetObjectiveTemp", RaceInfo_SetObjectiveTemp),
    METHOD("SetObjectiveResult", RaceInfo_SetObjectiveResult),
    METHOD("SetOppMaxSpeed", RaceInfo_SetOppMaxSpeed),
    METHOD("FinishRace", RaceInfo_FinishRace),
    METHOD("WaypointsNum", RaceInfo_WaypointsNum),
    METHOD("StartTraffic", RaceInfo_StartTraffic),
    METHOD("SetStopTime", RaceInfo_SetStopTime),
    METHOD("SetPlayerControlEnabled", RaceInfo_SetPlayerControlEnabled),
    METHOD("SetDestroyDamageFactor", RaceInfo_SetDestroyDamageFactor),
    METHOD("ShowMirror", RaceInfo_ShowMirror),
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};
#undef FIELD
#undef METHOD

void RegisterRaceGlobals() {
  lua_State* L = g_ScriptWorld.State;
  if (!L) return;
  if (PushLuaObject(L, RaceInfoClass, &RaceInfo, true)) RawSetGlobal(L, "RaceInfos");
  PublishTable(L, "Cars", CarClass, &CarArray[0], CarCount < kCarSlots ? CarCount : kCarSlots);
  PublishTable(L, "TrafficCars", TrafficCarClass, TrafficCarArray, TrafficCarCount);
  // Trains: the first wagon of each (the one no wagon is coupled in front
  // of), in the wagon array's order.
  lua_newtable(L);
  for (int32_t i = 0, key = 0; i < TrainWagonCount && i < kTrainWagonSlots; ++i) {
    TrainBody& w = TrainWagonArray[i];
    if (w.PrevWagon) continue;
    if (PushLuaObject(L, TrainClass, &w, true)) lua_rawseti(L, -2, key);
    ++key;
  }
  RawSetGlobal(L, "Trains");
  PublishTable(L, "Helis", HeliClass, HeliArray, HeliCount < kHeliSlots ? HeliCount : kHeliSlots);
  // A plain table of functions, made afresh: whatever a script left under
  // the name is replaced (the load runs outside any protected call).
  lua_newtable(L);
  lua_pushcfunction(L, PlayerStats_SetRedHerringFlag);
  lua_setfield(L, -2, "SetRedHerringFlag");
  lua_pushcfunction(L, PlayerStats_GetRedHerringFlag);
  lua_setfield(L, -2, "GetRedHerringFlag");
  RawSetGlobal(L, "PlayerStats");
}
