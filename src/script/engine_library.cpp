#include "script/engine_library.h"

#include <lauxlib.h>
#include <lua.h>

#include "hud/event_text.h"
#include "script/lua_binding.h"
#include "script/named_obj.h"
#include "script/script_timers.h"

namespace {

// Engine.StuntCamera.Create(keys) -> camera or nil.
int StuntCamera_Create(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

// Engine.StuntCamera.Stop([seconds]).
int StuntCamera_Stop(lua_State*) {
  return 0;
}

// StuntCamera.Play(camera).
int StuntCamera_Play(lua_State*);

BindingRecord StuntCameraClass[] = {
    {"StuntCamera", 0, kBindHeader, nullptr, nullptr, 0, 0},
    {"Play", 0, kBindMethod, StuntCamera_Play, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

int StuntCamera_Play(lua_State* L) {
  CheckBoundRecord(L, 1, StuntCameraClass);
  return 0;
}

// Engine.TextOut(text [, seconds]): an event text in the whole screen's HUD,
// queued behind the events (or the countdown) already there; with seconds,
// it starts no earlier than that. Any other number of arguments, or a text
// that is neither a string nor a number, shows nothing.
int Engine_TextOut(lua_State* L) {
  const int args = lua_gettop(L);
  if (args < 1 || args > 2) return 0;
  const char* text = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (!text) return 0;
  const float delay = args == 2 ? float(lua_tonumber(L, 2)) : 0.0f;
  PostScriptEventText(text, delay);
  return 0;
}

}  // namespace

void OpenEngineLibrary(lua_State* L) {
  static const luaL_Reg functions[] = {
      // clang-format off
      {"CreateTimer", Engine_CreateTimer},
      {"KillTimer", Engine_KillTimer},
      {"SetOnCancel", Engine_SetOnCancel},
      {"ClearOnCancel", Engine_ClearOnCancel},
      {"AddObjects", Engine_AddObjects},
      {"ClearObjects", Engine_ClearObjects},
      {"TextOut", Engine_TextOut},
      {nullptr, nullptr},
      // clang-format on
  };
  luaL_register(L, "Engine", functions);
  lua_pop(L, 1);
}

void OpenStuntCameraLibrary(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"Create", StuntCamera_Create},
      {"Stop", StuntCamera_Stop},
      {nullptr, nullptr},
  };
  PrepareBindingClass(StuntCameraClass);
  luaL_register(L, "Engine.StuntCamera", functions);
  lua_pop(L, 1);
}
