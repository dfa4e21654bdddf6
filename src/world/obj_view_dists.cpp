/*
 * Fills a case-insensitive map from a tuning script and copies its distances into the object
 * types. CollectEntries turns each usable table of the script into a pair of distances. g_Loaded
 * records that the script was tried, not that it gave entries, so a failed script is not run again
 * by AssignObjViewDists until ClearObjViewDists resets the flag. Split-screen scaling happens only
 * on assignment; the map and FindObjViewDist keep the unscaled values.
 */
#include "world/obj_view_dists.h"

#include <lua.h>
#include <strings.h>

#include <cstring>
#include <map>
#include <string>

#include "frame/call_trace.h"
#include "frame/tuning_script.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace {

constexpr size_t kNameLength = 48;
constexpr const char* kScriptName = "stdstuff\\ObjViewDists.lua";

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

struct Distances {
  float view;
  float second;
};

// Constructed before main() runs, destroyed at process exit.
std::map<std::string, Distances, NoCaseLess> g_Table;
bool g_Loaded = false;

std::string CutName(const char* text, size_t length) {
  // The text needs no terminator within `length`. Keys and lookups are cut alike, so overlong
  // names still meet.
  return std::string(text, strnlen(text, length < kNameLength ? length : kNameLength));
}

// value[index] of the table on the top of the stack, times 10; 0 for
// anything but a number.
float TableDistance(lua_State* L, int index) {
  // Pushing the index moves the table from -1 to -2. The pop below restores the stack that
  // lua_next relies on.
  lua_pushinteger(L, index);
  lua_gettable(L, -2);
  const float d = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) * 10.0f : 0.0f;
  lua_pop(L, 1);
  return d;
}

// The entries of the script's table (on the top of the stack).
void CollectEntries(lua_State* L) {
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    const int keyType = lua_type(L, -2);
    if ((keyType == LUA_TSTRING || keyType == LUA_TNUMBER) && lua_istable(L, -1)) {
      const float first = TableDistance(L, 1), second = TableDistance(L, 2);
      if (first != 0.0f || second != 0.0f) {
        Distances d;
        d.view = first != 0.0f ? first : kUnlimitedViewDistance;
        // { 300, 400 } gives 3000 for both, as 4000 exceeds the view distance; { 0, 150 } gives an
        // unlimited view and 1500.
        d.second = second != 0.0f && second <= d.view ? second : d.view;
        lua_pushvalue(L, -2);  // converting the key itself would confuse lua_next
        size_t length = 0;
        const char* key = lua_tolstring(L, -1, &length);
        // CutName copies the text before the pop, after which Lua may collect it. An existing key
        // is left alone by emplace.
        g_Table.emplace(CutName(key, length), d);
        lua_pop(L, 1);
      }
    }
    // Drops the value but leaves the key, from which lua_next continues.
    lua_pop(L, 1);
  }
}

}  // namespace

void LoadObjViewDists() {
  g_Loaded = true;
  RunTuningScript(kScriptName, "ObjViewDists", CollectEntries);
}

void AssignObjViewDists() {
  if (!g_Loaded) LoadObjViewDists();
  float factor = 1.0f;
  if (RaceInfo.SplitScreen) factor = ViewCount <= 2 ? 0.75f : 0.5f;
  for (int32_t i = 0; i < ObjectTypeCount; ++i) {
    ObjectType& t = ObjectTypes[i];
    // Set before the lookup so that a type without an entry does not keep distances from an
    // earlier scenario.
    t.viewDistance = t.secondDistance = kUnlimitedViewDistance;
    auto it = g_Table.find(CutName(t.name, sizeof(t.name)));
    if (it == g_Table.end()) continue;
    t.viewDistance = it->second.view * factor;
    t.secondDistance = it->second.second * factor;
  }
}

void ApplyObjViewDists() {
  RecordSubsystemCall("ApplyObjViewDists");
  AssignObjViewDists();
}

void ClearObjViewDists() {
  RecordSubsystemCall("ClearObjViewDists");
  if (!g_Loaded) return;
  g_Table.clear();
  g_Loaded = false;
}

bool ObjViewDistsLoaded() {
  return g_Loaded;
}

bool FindObjViewDist(const char* name, float* viewDistance, float* secondDistance) {
  auto it = g_Table.find(CutName(name, kNameLength));
  if (it == g_Table.end()) return false;
  if (viewDistance) *viewDistance = it->second.view;
  if (secondDistance) *secondDistance = it->second.second;
  return true;
}

int32_t ObjViewDistCount() {
  return int32_t(g_Table.size());
}
