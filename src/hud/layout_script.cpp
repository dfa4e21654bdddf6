/*
 * Runs a Lua layout script in a new state, then lets a caller's function copy settings out of its
 * globals. RunLayoutScript loads the bytes, opens the libraries, runs the chunk and calls the
 * reader under protection. A key that is absent or of the wrong type leaves the caller's variable
 * alone, so defaults must be set beforehand. LayoutReader keeps the current group's table on top
 * of the Lua stack, so each getter pops what it pushes and each EnterGroup needs a matching
 * LeaveGroup.
 */
#include "hud/layout_script.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/script_budget.h"

// Granted twice per script: once for running it and again for reading its values.
int64_t LayoutScriptInstructionLimit = 100000000;

namespace {

// A fresh budget for the next stretch of the script's work.
void StartBudget(lua_State* L) {
  StartScriptBudget(L, LayoutScriptInstructionLimit);
}

// Clamps before converting, because casting an out-of-range double to int is undefined. Fractions
// are cut off, so 254.9 gives 254.
int ComponentOf(double v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 255) return 255;
  return int(v);
}

void LogAndPop(lua_State* L, const char* path, const char* what) {
  const char* message = lua_tostring(L, -1);
  DebugLog("Layout script %s: %s: %s\n", path, what, message ? message : "(no message)");
  lua_pop(L, 1);
}

// Called through lua_cpcall, so an error while opening a library comes back as a status instead of
// a panic.
int OpenLibraries(lua_State* L) {
  const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
  for (lua_CFunction open : libraries) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
  BoundScriptLibraries(L);
  return 0;
}

struct ReadCall {
  void (*read)(LayoutReader& reader);
  const char* path;
};

int ReadProtected(lua_State* L) {
  const ReadCall* call = static_cast<const ReadCall*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  LayoutReader reader(L, call->path);
  call->read(reader);
  return 0;
}

}  // namespace

// Takes r, g, b, a but packs alpha on top: (255, 128, 0, 255) becomes 0xFFFF8000.
uint32_t LayoutColour(double r, double g, double b, double a) {
  return uint32_t(ComponentOf(a)) << 24 | uint32_t(ComponentOf(r)) << 16 | uint32_t(ComponentOf(g)) << 8 |
         uint32_t(ComponentOf(b));
}

// ---- Reading -----------------------------------------------------------------------

void LayoutReader::Push(const char* key) {
  // Pushes exactly one value in either case. Inside a missing group it is nil, which fails the
  // getters' type tests.
  if (missingDepth_ > 0)
    lua_pushnil(L);
  else
    lua_getfield(L, depth_ > 0 ? -1 : LUA_GLOBALSINDEX, key);
}

// Missing levels are only counted and leave nothing on the stack. Entering absent A and then B
// makes missingDepth_ 2, and two LeaveGroup calls bring it back to 0 without a pop.
void LayoutReader::EnterGroup(const char* key) {
  if (missingDepth_ > 0) {
    ++missingDepth_;
    return;
  }
  Push(key);
  if (lua_istable(L, -1)) {
    ++depth_;
  } else {
    lua_pop(L, 1);
    ++missingDepth_;
  }
}

void LayoutReader::LeaveGroup() {
  if (missingDepth_ > 0) {
    --missingDepth_;
  } else if (depth_ > 0) {
    lua_pop(L, 1);
    --depth_;
  }
}

// Tested as a double, before the value is narrowed to float.
bool LayoutReader::Usable(const char* key, double value) const {
  if (std::isfinite(value) && std::fabs(value) <= kLayoutNumberLimit) return true;
  DebugLog("Layout script %s: %s holds %g, outside -%g..%g; the default stays\n", path_, key, value,
           kLayoutNumberLimit, kLayoutNumberLimit);
  return false;
}

bool LayoutReader::Number(const char* key, float* value) {
  Push(key);
  // lua_isnumber also accepts numeric strings such as "20".
  const bool taken = lua_isnumber(L, -1) != 0 && Usable(key, lua_tonumber(L, -1));
  if (taken) *value = float(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return taken;
}

// True means the table was found, not that it was complete: {5, "x", 7} with a count of 4 sets
// values[0] and values[2] only.
bool LayoutReader::List(const char* key, float* values, int count) {
  Push(key);
  const bool taken = lua_istable(L, -1);
  if (taken) {
    for (int i = 0; i < count; ++i) {
      lua_pushinteger(L, i + 1);
      lua_gettable(L, -2);
      if (lua_isnumber(L, -1) && Usable(key, lua_tonumber(L, -1))) values[i] = float(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return taken;
}

bool LayoutReader::Colour(const char* key, uint32_t* argb) {
  Push(key);
  const bool taken = lua_istable(L, -1);
  if (taken) {
    // Absent components become 255 rather than keeping the default, so {255, 0, 0} is opaque red.
    double c[4] = {255, 255, 255, 255};
    for (int i = 0; i < 4; ++i) {
      lua_pushinteger(L, i + 1);
      lua_gettable(L, -2);
      if (lua_isnumber(L, -1)) c[i] = lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    *argb = LayoutColour(c[0], c[1], c[2], c[3]);
  }
  lua_pop(L, 1);
  return taken;
}

bool LayoutReader::Alignment(const char* key, int32_t* align) {
  Push(key);
  bool taken = false;
  if (lua_isstring(L, -1)) {
    const char* text = lua_tostring(L, -1);
    const char* names[] = {"left", "center", "right"};
    for (int32_t i = 0; i < 3 && !taken; ++i) {
      if (strcasecmp(text, names[i]) == 0) {
        *align = i;
        taken = true;
      }
    }
  }
  lua_pop(L, 1);
  return taken;
}

bool LayoutReader::Switch(const char* key, uint8_t* value) {
  Push(key);
  const bool taken = lua_isboolean(L, -1);
  if (taken) *value = lua_toboolean(L, -1) ? 1 : 0;
  lua_pop(L, 1);
  return taken;
}

bool LayoutReader::FileName(const char* key, char* name, size_t size) {
  Push(key);
  const bool taken = size > 0 && lua_isstring(L, -1);
  if (taken) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Cut to leave room for the terminator; the size > 0 test above keeps size - 1 from wrapping.
    if (length > size - 1) length = size - 1;
    std::memcpy(name, text, length);
    name[length] = 0;
  }
  lua_pop(L, 1);
  return taken;
}

// A single given dimension sets the other by the rectangle's aspect: a 200 by 100 rectangle with
// width 0.5 gets height 0.25. With neither given, height follows the default width.
void ReadLayoutSpace(LayoutReader& r, float* rect, float* width, float* height) {
  r.List("ReferenceRect", rect, 4);
  const bool gotWidth = r.Number("ElementWidth", width);
  const bool gotHeight = r.Number("ElementHeight", height);
  const float w = rect[2] - rect[0], h = rect[3] - rect[1];
  if (!gotHeight && w != 0)
    *height = h * *width / w;
  else if (gotHeight && !gotWidth && h != 0)
    *width = w * *height / h;
}

// ---- The frame ---------------------------------------------------------------------

bool RunLayoutScript(const char* path, void (*read)(LayoutReader& reader)) {
  // False means only that the file did not open; later failures still return true.
  GameFile* f = OpenLcFile(path);
  if (!f) return false;
  std::string chunk(f->size, '\0');
  const uint32_t got = f->size ? ReadGameFile(f, chunk.data(), f->size) : 0;
  CloseGameFile(f);
  bool run = false;
  if (chunk.empty())
    DebugLog("Layout script %s: the file is empty; the defaults stay\n", path);
  else if (got != chunk.size())
    DebugLog("Layout script %s: only %u of its %u bytes could be read; the defaults stay\n", path, got,
             uint32_t(chunk.size()));
  else
    run = AcceptLuaChunk(path, chunk.data(), chunk.size());

  lua_State* L = NewScriptState();
  if (!L) {
    DebugLog("Layout script %s: no Lua state\n", path);
    return true;
  }
  if (lua_cpcall(L, OpenLibraries, nullptr) != 0) {
    LogAndPop(L, path, "the libraries did not open");
    run = false;
  }
  // Even when the chunk is skipped or fails, the reader is called below, and globals set before a
  // failure are still picked up.
  if (run) {
    if (LoadScriptChunk(L, chunk.data(), chunk.size(), path) != 0) {
      LogAndPop(L, path, "the script does not compile");
    } else {
      StartBudget(L);
      const int status = lua_pcall(L, 0, 0, 0);
      if (status != 0) LogAndPop(L, path, "the script failed");
      // After the memory cap the values are read with the garbage gone.
      if (status == LUA_ERRMEM) lua_gc(L, LUA_GCCOLLECT, 0);
    }
  }
  // The globals are read under protection too: a script's metatables could
  // raise errors, or run without end, while its values are looked up.
  ReadCall call{read, path};
  // Restarted because the run may have used up its budget.
  StartBudget(L);
  // An error partway through leaves the values already copied in place.
  if (read && lua_cpcall(L, ReadProtected, &call) != 0) LogAndPop(L, path, "reading its values failed");
  CloseScriptState(L);
  return true;
}
