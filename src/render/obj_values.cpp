#include "render/obj_values.h"

#include <lua.h>
#include <strings.h>

#include <cstring>
#include <map>
#include <string>

#include "frame/call_trace.h"
#include "frame/tuning_script.h"

namespace {

constexpr size_t kNameLength = 47;
constexpr const char* kScriptName = "stdstuff\\ObjValues.lua";

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

// Constructed before main() runs, destroyed at process exit.
std::map<std::string, int32_t, NoCaseLess> g_ObjValues;
bool g_ObjValuesLoaded = false;

std::string CutName(const char* text, size_t length) {
  size_t n = strnlen(text, length < kNameLength ? length : kNameLength);
  return std::string(text, n);
}

// The entries of the script's table (on the top of the stack).
void CollectEntries(lua_State* L) {
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    int keyType = lua_type(L, -2);
    if ((keyType == LUA_TSTRING || keyType == LUA_TNUMBER) && lua_isnumber(L, -1)) {
      // Truncated toward zero; a value beyond 32 bits counts as none.
      lua_Number value = lua_tonumber(L, -1);
      if (value >= 1.0 && value < 2147483648.0) {
        lua_pushvalue(L, -2);  // converting the key itself would confuse lua_next
        size_t length = 0;
        const char* key = lua_tolstring(L, -1, &length);
        g_ObjValues.emplace(CutName(key, length), int32_t(value));  // the first of equal names stays
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
}

// The load itself; GetObjValue may run it on the race loader thread, so it
// reports to no start-up recorder.
void FillObjValues() {
  g_ObjValuesLoaded = true;
  RunTuningScript(kScriptName, "ObjValues", CollectEntries);
}

}  // namespace

void LoadObjValues() {
  RecordSubsystemCall("LoadObjValues");
  FillObjValues();
}

void ClearObjValues() {
  RecordSubsystemCall("ClearObjValues");
  if (!g_ObjValuesLoaded) return;
  g_ObjValues.clear();
  g_ObjValuesLoaded = false;
}

bool ObjValuesLoaded() {
  return g_ObjValuesLoaded;
}

int32_t GetObjValue(const char* path) {
  if (!g_ObjValuesLoaded) FillObjValues();
  if (!path) return 0;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  size_t length = dot ? size_t(dot - name) : std::strlen(name);
  auto it = g_ObjValues.find(CutName(name, length));
  return it == g_ObjValues.end() ? 0 : it->second;
}
