// The class NamedObj and the Engine functions that add and clear objects.

#include "script/named_obj.h"

#include <lauxlib.h>
#include <lua.h>

#include "script/lua_binding.h"
#include "script/script_world.h"
#include "world/dyn_objects.h"
#include "world/named_objects.h"

namespace {

// The named object a method's handle (argument 1) shows, or -1.
int32_t NamedObjectOf(lua_State* L) {
  const LuaObject* handle = CheckBoundRecord(L, 1, NamedObjClass);
  const auto* m = static_cast<const MovedObject*>(handle->Record);
  if (!MovedObjects || m < MovedObjects || m >= MovedObjects + MovedObjectCount) return -1;
  return int32_t(m - MovedObjects);
}

using Motion = bool (*)(int32_t, float, float, float, float, float);

// The common checks of the three motions, then the motion with arguments 2
// to 6: the object must not be kickable and every argument a number.
int Move(lua_State* L, const char* usage, Motion motion) {
  const int32_t index = NamedObjectOf(L);
  if (index < 0) return 0;
  if (IsNamedObjectKickable(index)) return luaL_error(L, "Objects moved by Script must not be kickable!");
  float v[5];
  for (int i = 0; i < 5; ++i) {
    if (!lua_isnumber(L, i + 2)) return luaL_error(L, "%s", usage);
    v[i] = float(lua_tonumber(L, i + 2));
  }
  motion(index, v[0], v[1], v[2], v[3], v[4]);
  return 0;
}

int NamedObj_MoveToPos(lua_State* L) {
  return Move(L, "Required Parameters are: x, y, z, maxspeed, maxaccel", NamedObjMoveToPos);
}

int NamedObj_MoveToOrient(lua_State* L) {
  return Move(L, "Required Parameters are: xa, ya, za, maxangspeed, maxangaccel", NamedObjMoveToOrient);
}

int NamedObj_Rotate(lua_State* L) {
  return Move(L, "Required Parameters are: x, y, z, maxangspeed, maxangaccel", NamedObjRotate);
}

// NamedObj.Explode(object [, delay [, big]]): the small template when `big`
// is given and false or nil.
int NamedObj_Explode(lua_State* L) {
  const int32_t index = NamedObjectOf(L);
  const float delay = lua_gettop(L) >= 2 ? float(luaL_checknumber(L, 2)) : 0.0f;
  const bool small = lua_gettop(L) >= 3 && !lua_toboolean(L, 3);
  if (index >= 0) NamedObjExplode(index, delay, small);
  return 0;
}

}  // namespace

BindingRecord NamedObjClass[] = {
    {"NamedObj", int32_t(sizeof(MovedObject)), kBindHeader, nullptr, nullptr, 0, 0},
    {"MoveToPos", 0, kBindMethod, NamedObj_MoveToPos, nullptr, 0, 0},
    {"MoveToOrient", 0, kBindMethod, NamedObj_MoveToOrient, nullptr, 0, 0},
    {"Rotate", 0, kBindMethod, NamedObj_Rotate, nullptr, 0, 0},
    {"Explode", 0, kBindMethod, NamedObj_Explode, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

void BindNamedObject(int32_t index) {
  lua_State* L = g_ScriptWorld.State;
  if (!L || index < 0 || index >= MovedObjectCount) return;
  ResetNamedObject(index);
  const char* name = NamedObjectName(index);
  if (!*name || !PushLuaObject(L, NamedObjClass, &MovedObjects[index], true)) return;
  LuaObject* handle = ToLuaObject(L, -1);
  RawGetGlobal(L, name);
  // The handle of an earlier load (a restart keeps the state) hands over the
  // script's table it carries.
  if (const LuaObject* earlier = ToLuaObject(L, -1); earlier && earlier->Class == NamedObjClass) {
    PushLuaObjectExtension(L, -1);
    lua_remove(L, -2);
  }
  if (lua_istable(L, -1)) {
    handle->Extension = luaL_ref(L, LUA_REGISTRYINDEX);
  } else {
    lua_pop(L, 1);
    handle->Extension = kExtensionAllowed;
  }
  RawSetGlobal(L, name);
}

int Engine_AddObjects(lua_State* L) {
  const char* name = lua_gettop(L) == 1 ? lua_tostring(L, 1) : nullptr;
  lua_pushboolean(L, name && AddDynObjectsNamed(name));
  return 1;
}

int Engine_ClearObjects(lua_State*) {
  FreeDynamicProps();
  return 0;
}
