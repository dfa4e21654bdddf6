// The classes Car, TrafficCar, Train and Heli of the mission scripts.

#include "script/car_classes.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/ki_driver.h"
#include "cars/car_damage.h"
#include "cars/car_draw.h"
#include "frame/settings.h"
#include "script/lua_binding.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "traffic/helis.h"
#include "traffic/trains.h"

namespace {

constexpr float kKmhToMph = 0.6214268f;

// The record of a method's object (argument `index`) when it is an object of
// `header`'s class naming one of the `count` records from `first`; anything
// else raises the argument error. A handle whose array has since been freed
// or moved names no record.
template <class Record>
Record* BoundElement(lua_State* L, int index, const BindingRecord* header, Record* first, int32_t count) {
  const LuaObject* o = CheckBoundRecord(L, index, header);
  auto* r = static_cast<Record*>(o->Record);
  if (!first || count <= 0 || r < first || r >= first + count) luaL_typerror(L, index, kLuaObjectMetatable);
  return r;
}

AutoStruct* CarOf(lua_State* L, int index = 1) {
  return BoundElement(L, index, CarClass, &CarArray[0], kCarSlots);
}

// The number of arguments after the object.
int ArgCount(lua_State* L) {
  return lua_gettop(L) - 1;
}

// ---- Car ----------------------------------------------------------------------------

// Index(): the car's participant index.
int AutoStruct_Index(lua_State* L) {
  lua_pushnumber(L, CarOf(L)->SlotIndex);
  return 1;
}

// IsPlayer(): no computer drives the car.
int AutoStruct_IsPlayer(lua_State* L) {
  lua_pushboolean(L, (CarOf(L)->Flags & CF_Computer) == 0);
  return 1;
}

// Name(): the driver name of the car's entry in the race info.
int AutoStruct_Name(lua_State* L) {
  const AutoStruct* car = CarOf(L);
  const int32_t slot = car->SlotIndex >= 0 && car->SlotIndex < kRaceCarSlots ? car->SlotIndex : 0;
  const char* name = RaceInfo.Entries[slot].DriverName;
  lua_pushlstring(L, name, strnlen(name, sizeof RaceInfo.Entries[slot].DriverName));
  return 1;
}

// SetBack([seconds]): a set-back after that time (2 s by default, at least
// 0.001 s) with the car's camera sequence.
int AutoStruct_SetBack(lua_State* L) {
  AutoStruct* car = CarOf(L);
  float seconds = 2.0f;
  if (ArgCount(L) == 1 && lua_isnumber(L, 2)) {
    seconds = float(lua_tonumber(L, 2));
    if (!(seconds >= 0.001f)) seconds = 0.001f;
  }
  car->Race.SetBackTimer = seconds;
  car->Camera.ChaseState = 1;
  return 0;
}

// SetKiModule(mode [, a [, b]]): hands the keyword and its arguments to the
// AI driver; a mode that is neither a string nor a number does nothing.
int AutoStruct_SetKiModule(lua_State* L) {
  AutoStruct* car = CarOf(L);
  car->Ai.KiWasCruising = 0;
  const int args = ArgCount(L);
  if (args < 1 || !lua_isstring(L, 2)) return 0;
  lua_pushvalue(L, 2);  // converting a copy leaves the argument alone
  const char* mode = lua_tostring(L, -1);
  KiModuleArgs a;
  a.HasArg3 = args >= 2;
  if (a.HasArg3) {
    a.Arg3 = float(lua_tonumber(L, 3));
    a.Truth3 = lua_toboolean(L, 3) != 0;
  }
  a.HasArg4 = args >= 3;
  if (a.HasArg4) a.Arg4 = float(lua_tonumber(L, 4));
  SetKiModule(car, mode, a);
  return 0;
}

// SetSpeedMarker(x): a boolean shows or hides the marker; a number (km/h)
// becomes its speed in the HUD's unit and shows it.
int AutoStruct_SetSpeedMarker(lua_State* L) {
  AutoStruct* car = CarOf(L);
  if (ArgCount(L) != 1) return 0;
  if (lua_type(L, 2) == LUA_TBOOLEAN) {
    car->Script.SpeedMarkerShown = lua_toboolean(L, 2) ? 1 : 0;
  } else if (lua_isnumber(L, 2)) {
    const float kmh = float(lua_tonumber(L, 2));
    car->Script.SpeedMarkerValue = GameSwitches.SpeedUnitMph ? kmh * kKmhToMph : kmh;
    car->Script.SpeedMarkerShown = 1;
  }
  return 0;
}

// SetSiren(a, b) -> bool: mode 1 for a, else 2 for b, else off, on a car
// whose siren works; false and nothing changed on any other car.
int AutoStruct_SetSiren(lua_State* L) {
  AutoStruct* car = CarOf(L);
  if (ArgCount(L) != 2 || lua_type(L, 2) != LUA_TBOOLEAN || lua_type(L, 3) != LUA_TBOOLEAN)
    return luaL_error(L, "2 booleans expected as parameters!");
  const bool a = lua_toboolean(L, 2), b = lua_toboolean(L, 3);
  const bool works = car->Models.HasSirenLamps && car->Models.SirenPhase > 0.0f;
  if (works) {
    car->Controls.SirenMode = a ? 1 : b ? 2 : 0;
    car->Controls.SirenOn = a || b;
  }
  lua_pushboolean(L, works);
  return 1;
}

// Explode([delay]): the car's explosion sequence, once.
int AutoStruct_Explode(lua_State* L) {
  AutoStruct* car = CarOf(L);
  float delay = ArgCount(L) >= 1 ? float(lua_tonumber(L, 2)) : 0.0f;
  if (!std::isfinite(delay)) delay = 0.0f;
  if (car->Effects.ExplosionStep != kExplosionNone) return 0;
  car->Effects.ExplosionStep = kExplosionStarted;
  car->Effects.ExplosionTimer = -delay;
  if (car->Camera.ChaseState == 0) car->Camera.ChaseState = 1;
  return 0;
}

// BelowIndex() -> index or nil: the first other present car whose underside
// lies just above this car (within its box grown by 3 units sideways and
// lengthwise, from 10 below to 3 above its floor).
int AutoStruct_BelowIndex(lua_State* L) {
  const AutoStruct* car = CarOf(L);
  for (int32_t j = 0; j < CarCount && j < kCarSlots; ++j) {
    const AutoStruct& other = CarArray[j];
    if (j == car->SlotIndex || !other.Present) continue;
    const Vec3 d = (car->Body.position - other.Body.position) * 10.0f;
    float p[3];
    for (int k = 0; k < 3; ++k) p[k] = d.x * other.Rot[k] + d.y * other.Rot[3 + k] + d.z * other.Rot[6 + k];
    const float* box = other.Handling.LocalBox;
    if (p[0] >= box[0] - 3.0f && p[0] <= box[3] + 3.0f && p[2] >= box[2] - 3.0f && p[2] <= box[5] + 3.0f &&
        p[1] >= box[1] - 10.0f && p[1] <= box[1] + 3.0f) {
      lua_pushnumber(L, j);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

// SetDirt(b): the car gets dirty (true) or clean (false).
int AutoStruct_SetDirt(lua_State* L) {
  AutoStruct* car = CarOf(L);
  if (ArgCount(L) != 1 || lua_type(L, 2) != LUA_TBOOLEAN)
    return luaL_error(L, "AutoStruct_SetDirt(): 1 boolean expected as parameters!");
  SetCarDirt(car, lua_toboolean(L, 2) != 0);
  return 0;
}

// Repair(): the car as good as new.
int AutoStruct_Repair(lua_State* L) {
  RepairCar(CarOf(L));
  return 0;
}

// GetDistanceTo(other) -> the distance between the two cars' bodies in body
// units (metres).
int AutoStruct_GetDistanceTo(lua_State* L) {
  const AutoStruct* car = CarOf(L);
  const AutoStruct* other = CarOf(L, 2);
  lua_pushnumber(L, Length(car->Body.position - other->Body.position));
  return 1;
}

// ---- TrafficCar ------------------------------------------------------------------------

TrafficCar* TrafficCarOf(lua_State* L) {
  return BoundElement(L, 1, TrafficCarClass, TrafficCarArray, TrafficCarCount);
}

// Index(): the traffic car's own index.
int TrafficCar_Index(lua_State* L) {
  lua_pushnumber(L, TrafficCarOf(L)->OwnIndex);
  return 1;
}

// Explode([delay]): lights the fuse (at least 0.001 s).
int TrafficCar_Explode(lua_State* L) {
  TrafficCar* car = TrafficCarOf(L);
  const float delay = ArgCount(L) >= 1 ? float(lua_tonumber(L, 2)) : 0.0f;
  car->FuseTime = delay > 0.001f && std::isfinite(delay) ? delay : 0.001f;
  return 0;
}

// ---- Train ---------------------------------------------------------------------------

TrainBody* TrainOf(lua_State* L) {
  return BoundElement(L, 1, TrainClass, TrainWagonArray,
                      TrainWagonCount < kTrainWagonSlots ? TrainWagonCount : kTrainWagonSlots);
}

// Index(): the number of trains whose last wagon lies before this wagon in
// the wagon array, which is the train's key in Trains since each train's
// wagons lie one after the other.
int TrainBody_Index(lua_State* L) {
  const TrainBody* wagon = TrainOf(L);
  int32_t n = 0;
  for (const TrainBody* w = TrainWagonArray; w < wagon; ++w)
    if (!w->NextWagon) ++n;
  lua_pushnumber(L, n);
  return 1;
}

// The speeds and accelerations a script may give a train or a helicopter:
// beyond them (or not finite) its pose and speed would run away.
constexpr double kMaxScriptRailSpeedKmh = 1000.0;
constexpr double kMaxScriptRailAccel = 100.0;  // m/s^2

// SetSpeed(kmh, accel) of a rail vehicle: exactly two numbers (numeric
// strings are not) give the speed it runs toward and the acceleration that
// takes it there; anything else changes nothing. A speed or acceleration
// out of range is an error and nothing is stored.
template <class Vehicle>
int SetRailSpeed(lua_State* L, Vehicle* v) {
  if (ArgCount(L) != 2 || lua_type(L, 2) != LUA_TNUMBER || lua_type(L, 3) != LUA_TNUMBER) return 0;
  const double kmh = lua_tonumber(L, 2), accel = lua_tonumber(L, 3);
  if (!(std::fabs(kmh) <= kMaxScriptRailSpeedKmh))
    return luaL_argerror(L, 2, "speed between -1000 and 1000 km/h expected");
  if (!(accel >= 0.0 && accel <= kMaxScriptRailAccel))
    return luaL_argerror(L, 3, "acceleration between 0 and 100 m/s^2 expected");
  v->TargetSpeed = float(kmh) * kKmhToMs;
  v->Accel = float(accel);
  return 0;
}

// SetSpeed(kmh, accel): the train's (its first wagon leads the others).
int TrainBody_SetSpeed(lua_State* L) {
  return SetRailSpeed(L, TrainOf(L));
}

// ---- Heli ------------------------------------------------------------------------------

AniXBody* HeliOf(lua_State* L) {
  return BoundElement(L, 1, HeliClass, HeliArray, HeliCount < kHeliSlots ? HeliCount : kHeliSlots);
}

// Index(): the helicopter's place in the helicopter array.
int AniXBody_Index(lua_State* L) {
  lua_pushnumber(L, double(HeliOf(L) - HeliArray));
  return 1;
}

// SetSpeed(kmh, accel): the helicopter's.
int AniXBody_SetSpeed(lua_State* L) {
  return SetRailSpeed(L, HeliOf(L));
}

// SetVisible(b): the helicopter shows (true) or hides (false) at its next
// step.
int AniXBody_SetVisible(lua_State* L) {
  AniXBody* heli = HeliOf(L);
  if (ArgCount(L) == 1 && lua_type(L, 2) == LUA_TBOOLEAN)
    heli->VisibilityCommand = lua_toboolean(L, 2) ? 1 : -1;
  return 0;
}

}  // namespace

// The car record is no standard-layout type (its obstacle interface comes
// first), but its fields lie at fixed offsets all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define CAR_FIELD(name, field, type, writable) \
  { name, int32_t(offsetof(AutoStruct, field)), type, nullptr, nullptr, 0, writable }
#define METHOD(name, function) \
  { name, 0, kBindMethod, function, nullptr, 0, 0 }

BindingRecord CarClass[] = {
    {"Car", int32_t(sizeof(AutoStruct)), kBindHeader, nullptr, nullptr, 0, 0},
    CAR_FIELD("RespawnAltMode", Script.RespawnAltMode, kBindBool, 1),
    CAR_FIELD("NoRespawnHere", Script.NoRespawnHere, kBindBool, 1),
    CAR_FIELD("IgnoreBlocking", Script.IgnoreBlocking, kBindBool, 1),
    CAR_FIELD("NoChase2Camera", Script.NoChase2Camera, kBindBool, 1),
    CAR_FIELD("NoChaseForTrucks", Script.NoChaseForTrucks, kBindBool, 1),
    CAR_FIELD("NoWaterCheck", Script.NoWaterCheck, kBindBool, 1),
    CAR_FIELD("NoWheelDetach", Script.NoWheelDetach, kBindBool, 1),
    CAR_FIELD("IsInCarPark", Script.IsInCarPark, kBindBool, 1),
    CAR_FIELD("HallEffect", Script.HallEffect, kBindBool, 1),
    CAR_FIELD("NitroAllowed", NitroAllowed, kBindBool, 1),
    CAR_FIELD("Position", Race.Position, kBindInt32, 0),
    CAR_FIELD("Lap", Race.Lap, kBindInt32, 0),
    CAR_FIELD("Damage", Race.Damage, kBindFloat, 0),
    METHOD("Index", AutoStruct_Index),
    METHOD("IsPlayer", AutoStruct_IsPlayer),
    METHOD("Name", AutoStruct_Name),
    METHOD("SetBack", AutoStruct_SetBack),
    METHOD("SetKiModule", AutoStruct_SetKiModule),
    METHOD("SetSpeedMarker", AutoStruct_SetSpeedMarker),
    METHOD("SetSiren", AutoStruct_SetSiren),
    METHOD("Explode", AutoStruct_Explode),
    METHOD("BelowIndex", AutoStruct_BelowIndex),
    METHOD("SetDirt", AutoStruct_SetDirt),
    METHOD("Repair", AutoStruct_Repair),
    METHOD("GetDistanceTo", AutoStruct_GetDistanceTo),
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};
#undef CAR_FIELD
#pragma GCC diagnostic pop

BindingRecord TrafficCarClass[] = {
    {"TrafficCar", int32_t(sizeof(TrafficCar)), kBindHeader, nullptr, nullptr, 0, 0},
    METHOD("Index", TrafficCar_Index),
    METHOD("Explode", TrafficCar_Explode),
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

BindingRecord TrainClass[] = {
    {"Train", int32_t(sizeof(TrainBody)), kBindHeader, nullptr, nullptr, 0, 0},
    METHOD("Index", TrainBody_Index),
    METHOD("SetSpeed", TrainBody_SetSpeed),
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

BindingRecord HeliClass[] = {
    {"Heli", int32_t(sizeof(AniXBody)), kBindHeader, nullptr, nullptr, 0, 0},
    METHOD("Index", AniXBody_Index),
    METHOD("SetSpeed", AniXBody_SetSpeed),
    METHOD("SetVisible", AniXBody_SetVisible),
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};
#undef METHOD
