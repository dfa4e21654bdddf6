#include "script/engine_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/script_sound.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "frame/script_budget.h"
#include "gui/gui_context.h"
#include "hud/event_text.h"
#include "script/lua_binding.h"
#include "script/named_obj.h"
#include "script/script_timers.h"
#include "script/triggers.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/show_counts.h"
#include "world/dyn_objects.h"

namespace {

// The element id every dialog text box of the scripts carries.
constexpr int32_t kScriptDialogId = 1231611;

// A script number as an integer, truncated toward zero; NaN and numbers
// beyond the 32-bit range give `outside`.
int32_t TruncatedInt(lua_Number n, int32_t outside) {
  if (!(n > -2147483649.0 && n < 2147483648.0)) return outside;
  return int32_t(n);
}

// Engine.MsgOut(...): nothing.
int Engine_MsgOut(lua_State*) {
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

// Engine.Random([min,] [max]): a number from the shared generator, computed
// in single precision: u in [0, 1), max x u, or min + u x (max - min).
// Three or more arguments give nil and leave the generator alone.
int Engine_Random(lua_State* L) {
  const int args = lua_gettop(L);
  if (args >= 3) {
    lua_pushnil(L);
    return 1;
  }
  const uint32_t v = (RandomStep() >> 8) & 0xFFFFFFu;
  // One step above 2^-24, so a 24-bit value can reach 1.0 only just not.
  const float u = float(v) * std::bit_cast<float>(0x33800001u);
  float r = u;
  if (args == 1) {
    r = float(lua_tonumber(L, 1)) * u;
  } else if (args == 2) {
    const float low = float(lua_tonumber(L, 1)), high = float(lua_tonumber(L, 2));
    r = low + u * (high - low);
  }
  lua_pushnumber(L, r);
  return 1;
}

// Engine.AddTrigger(name) -> bool: the trigger file "<name>.trg" (or "<name>"
// with a dot) of the loaded scenario's variant folder; its volumes get
// handles and callbacks, their tables' groups, obstacles and markers are
// not read.
int Engine_AddTrigger(lua_State* L) {
  bool loaded = false;
  if (lua_gettop(L) == 1) {
    char path[kScriptPathSize];
    const char* name = lua_tostring(L, 1);
    loaded = ScenarioFileOfScript(path, "", name, "trg", "Engine.AddTrigger") && LoadTriggerFile(path, false);
  }
  lua_pushboolean(L, loaded);
  return 1;
}

// Engine.ShowGroup(group, on) and Engine.ShowMarker(index, on): raise (true)
// or lower (false) the show count of that index; counts are not clamped, so
// two hides need two shows.
int ChangeShowCount(lua_State* L, int32_t* counts) {
  int32_t index = -1;
  if (lua_gettop(L) == 2 && lua_type(L, 1) == LUA_TNUMBER && lua_type(L, 2) == LUA_TBOOLEAN)
    index = TruncatedInt(lua_tonumber(L, 1), -1);
  if (index < 0 || index >= kShowCountSlots)
    return luaL_error(L, "group index between 0 and %d and a bool expected!", kShowCountSlots - 1);
  int32_t& count = counts[index];
  if (lua_toboolean(L, 2)) {
    if (count < INT32_MAX) ++count;
  } else if (count > INT32_MIN) {
    --count;
  }
  return 0;
}

int Engine_ShowGroup(lua_State* L) {
  return ChangeShowCount(L, GroupShowCounts);
}

int Engine_ShowMarker(lua_State* L) {
  return ChangeShowCount(L, MarkerShowCounts);
}

// Engine.StartRecording() / Engine.StopRecording(): race control's movie
// capture (a fixed step and one picture per frame) on and off.
int Engine_StartRecording(lua_State*) {
  MovieCapture = 1;
  return 0;
}

int Engine_StopRecording(lua_State*) {
  MovieCapture = 0;
  return 0;
}

// The data-set cell that arguments 1 to 3 name (numbers only, numeric
// strings refused), or null when there is no data set, an argument is no
// number or the cell does not exist.
KTB::CF_NDCell* ScriptCell(lua_State* L) {
  if (!EngineLink.DataSet) return nullptr;
  for (int i = 1; i <= 3; ++i)
    if (lua_type(L, i) != LUA_TNUMBER) return nullptr;
  KTB::CF_NDCell& cell = EngineLink.DataSet->GetCellAt(TruncatedInt(lua_tonumber(L, 1), -1),
                                                       TruncatedInt(lua_tonumber(L, 2), -1),
                                                       TruncatedInt(lua_tonumber(L, 3), -1));
  return cell.IsNull() ? nullptr : &cell;
}

// Engine.GetCellData(table, row, column [, expand]): a number for a number
// cell, the text of a text cell (with its references expanded when
// `expand` is true), nil for anything else.
int Engine_GetCellData(lua_State* L) {
  const int args = lua_gettop(L);
  const KTB::CF_NDCell* cell = args == 3 || args == 4 ? ScriptCell(L) : nullptr;
  if (!cell) {
    lua_pushnil(L);
  } else if (cell->IsInt()) {
    lua_pushnumber(L, cell->ToInt());
  } else if (cell->IsFloat()) {
    lua_pushnumber(L, cell->ToFloat());
  } else if (cell->IsText()) {
    if (args == 4 && lua_toboolean(L, 4)) {
      const KTB::CF_NDRef ref{TruncatedInt(lua_tonumber(L, 1), -1), TruncatedInt(lua_tonumber(L, 2), -1),
                              TruncatedInt(lua_tonumber(L, 3), -1)};
      const std::string text = EngineLink.DataSet->GetText(ref);
      lua_pushlstring(L, text.data(), text.size());
    } else {
      lua_pushstring(L, cell->GetText());
    }
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// A script value as a cell text: strings and numbers as text, anything else
// empty.
const char* ValueText(lua_State* L, int index) {
  return lua_isstring(L, index) ? lua_tostring(L, index) : "";
}

// Writes `text` into a text cell of the engine's data set, its bytes
// charged to the scripts' memory account (the texts live outside the script
// state) for as long as the cell holds it; false (with the refusal's line)
// when that would take the account past its limit.
bool WriteScriptText(KTB::CF_NDCell& cell, const char* text) {
  if (cell.IsNull()) return false;
  if (cell.SetChargedString(text)) return true;
  char what[80];
  std::snprintf(what, sizeof what, "a text of %zu bytes for the data set", std::strlen(text));
  TellScriptMemoryRefused(kHeldByDataTexts, what);
  return false;
}

// Engine.SetCellData(table, row, column, value): the value converted to the
// cell's kind; a cell never changes its kind and a missing one is never
// made.
int Engine_SetCellData(lua_State* L) {
  KTB::CF_NDCell* cell = lua_gettop(L) == 4 ? ScriptCell(L) : nullptr;
  if (!cell) return 0;
  if (cell->IsInt()) {
    cell->SetInt(TruncatedInt(lua_tonumber(L, 4), 0));
  } else if (cell->IsFloat()) {
    cell->SetFloat(float(lua_tonumber(L, 4)));
  } else if (cell->IsText()) {
    WriteScriptText(*cell, ValueText(L, 4));
  }
  return 0;
}

// Engine.Muckt([text]): the front end's status cell (table 3, row 2,
// column 1) holds the text, or "Script" unless exactly one argument is given.
int Engine_Muckt(lua_State* L) {
  const char* text = lua_gettop(L) == 1 ? ValueText(L, 1) : "Script";
  if (!EngineLink.DataSet) return 0;
  KTB::CF_NDCell& cell = EngineLink.DataSet->GetCellAt(3, 2, 1);
  if (!cell.IsNull()) WriteScriptText(cell, text);
  return 0;
}

// Engine.CancelDialogs(): the fire-and-forget script sounds stop and every
// dialog text box of the scripts leaves the front end's element tree. The
// time the sounds' loaders spent on them (waited for here when a load still
// ran) is the script's, and may end its call once all is closed.
int Engine_CancelDialogs(lua_State* L) {
  const int64_t loaders = DeleteSpeakerSounds();
  if (QorGui::GuiContext* context = EngineLink.GuiContext) {
    while (QorGui::Element* first = context->firstRoot) {
      QorGui::Element* dialog = first->FindById(kScriptDialogId, first);
      if (!dialog) break;
      dialog->Remove();
    }
  }
  ChargeScriptWait(L, loaders);
  return 0;
}

}  // namespace

void OpenEngineLibrary(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"MsgOut", Engine_MsgOut},
      {"TextOut", Engine_TextOut},
      {"Random", Engine_Random},
      {"ClearObjects", Engine_ClearObjects},
      {"AddObjects", Engine_AddObjects},
      {"AddTrigger", Engine_AddTrigger},
      {"ShowGroup", Engine_ShowGroup},
      {"ShowMarker", Engine_ShowMarker},
      {"CreateTimer", Engine_CreateTimer},
      {"KillTimer", Engine_KillTimer},
      {"StartRecording", Engine_StartRecording},
      {"StopRecording", Engine_StopRecording},
      {"GetCellData", Engine_GetCellData},
      {"SetCellData", Engine_SetCellData},
      {"Muckt", Engine_Muckt},
      {"SetOnCancel", Engine_SetOnCancel},
      {"ClearOnCancel", Engine_ClearOnCancel},
      {"CancelDialogs", Engine_CancelDialogs},
      {nullptr, nullptr},
  };
  luaL_register(L, "Engine", functions);
  lua_pop(L, 1);
}
