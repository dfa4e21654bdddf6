#include "script/stunt_camera_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/mixer.h"
#include "frame/script_budget.h"
#include "race/stunt_camera.h"
#include "script/lua_binding.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

int StuntCamera_Play(lua_State* L);

BindingRecord StuntCameraClass[] = {
    {"StuntCamera", 0, kBindHeader, nullptr, nullptr, 0, 0},
    {"Play", 0, kBindMethod, StuntCamera_Play, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

// The done event is ready on the mission state's stack.
bool g_DonePrepared = false;

// Member `name` of the table at `index` as a number; 0 when it is none.
float Member(lua_State* L, int index, const char* name) {
  lua_getfield(L, index, name);
  const float v = float(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return v;
}

// Field `name` of the key table at `key`: when present (not nil) its members
// `names` go into `out` (0 for members that are no numbers, all 0 when the
// field is no table) and true comes back.
bool ReadMembers(lua_State* L, int key, const char* name, const char* const* names, int count, float* out) {
  lua_getfield(L, key, name);
  const int field = lua_gettop(L);
  const bool present = !lua_isnil(L, field);
  if (present)
    for (int k = 0; k < count; ++k) out[k] = lua_istable(L, field) ? Member(L, field, names[k]) : 0.0f;
  lua_pop(L, 1);
  return present;
}

// Field `name` as a number when present.
bool ReadNumber(lua_State* L, int key, const char* name, float* out) {
  lua_getfield(L, key, name);
  const bool present = !lua_isnil(L, -1);
  if (present) *out = float(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return present;
}

// Field `name` as a car index when present; a number that is no 32-bit
// integer gives -1, which counts as no car of the race.
bool ReadCar(lua_State* L, int key, const char* name, int32_t* out) {
  lua_getfield(L, key, name);
  const bool present = !lua_isnil(L, -1);
  if (present) {
    const lua_Number n = lua_tonumber(L, -1);
    *out = n > -2147483649.0 && n < 2147483648.0 ? int32_t(n) : -1;
  }
  lua_pop(L, 1);
  return present;
}

// The key table at `index` into `key`, field by field in the order of the
// key's flags.
void ReadKey(lua_State* L, int index, StuntCameraKey* key) {
  static const char* const kXyz[] = {"x", "y", "z"};
  static const char* const kXyzw[] = {"x", "y", "z", "w"};
  key->Time = Member(L, index, "time");
  if (ReadMembers(L, index, "pos", kXyz, 3, key->Position)) key->Flags |= kKeyPosition;
  if (ReadMembers(L, index, "orient", kXyzw, 4, key->Orientation)) key->Flags |= kKeyOrientation;
  lua_getfield(L, index, "stop");
  if (lua_toboolean(L, -1)) key->Flags |= kKeyStop;
  lua_pop(L, 1);
  if (ReadMembers(L, index, "pos_rel", kXyz, 3, key->RelPosition)) key->Flags |= kKeyRelPosition;
  if (ReadMembers(L, index, "orient_rel", kXyzw, 4, key->RelOrientation)) key->Flags |= kKeyRelOrientation;
  if (ReadNumber(L, index, "blend_rel", &key->RelBlend)) key->Flags |= kKeyRelBlend;
  if (ReadCar(L, index, "rel_index", &key->RelCar)) key->Flags |= kKeyRelCar;
  if (ReadNumber(L, index, "blend_orient", &key->LookBlend)) key->Flags |= kKeyLookBlend;
  if (ReadCar(L, index, "orient_car", &key->LookCar)) key->Flags |= kKeyLookCar;
  if (ReadNumber(L, index, "zoom", &key->Zoom)) key->Flags |= kKeyZoom;
  if (ReadNumber(L, index, "tfactor", &key->TimeFactor)) key->Flags |= kKeyTimeFactor;
}

void EmptyBuildTrack() {
  StuntCamBuildTrack.Count = 0;
  StuntCamBuildTrack.FirstTime = StuntCamBuildTrack.EndTime = 0.0f;
}

// The work of Create charged to the script budget: each element of the
// table looked at, each key table read (a dozen fields and their members),
// and each key sorted and built.
constexpr int64_t kElementWork = 1;
constexpr int64_t kKeyReadWork = 32;
constexpr int64_t kKeyBuildWork = 64;
constexpr int64_t kWorkPerCharge = 4096;
// Room kept for the object's header and the values a key's reading pushes.
constexpr size_t kObjectSlack = 4096;
// The build track keeps an array of up to this many keys from one Create to
// the next; a larger one goes when the call ends.
constexpr int32_t kKeptBuildKeys = 256;

// What the scripts' keys make the game hold outside their state, charged to
// the scripts' account: the build track's array, and the running track's
// array when Play had to grow it. An array the game has since freed or
// replaced gives its charge back (Settle).
struct ChargedKeys {
  const StuntCameraKey* keys = nullptr;
  size_t bytes = 0;
};
ChargedKeys g_BuildCharge, g_PlayCharge;

void Settle(ChargedKeys& charge, const StuntCameraTrack& track) {
  if (charge.bytes == 0 || charge.keys == track.Keys) return;
  ReleaseScriptMemory(kHeldByCameraKeys, charge.bytes);
  charge = ChargedKeys{};
}

// Charges a new array of `keys` keys (the capacity ReserveStuntCameraKeys
// makes); false (with the refusal's line) past
// the scripts' memory limit.
bool ChargeKeys(int64_t keys, size_t* bytes) {
  *bytes = size_t(keys) * sizeof(StuntCameraKey);
  if (ChargeScriptMemory(kHeldByCameraKeys, *bytes)) return true;
  char what[96];
  std::snprintf(what, sizeof what, "%zu bytes of stunt-camera keys", *bytes);
  TellScriptMemoryRefused(kHeldByCameraKeys, what);
  return false;
}

// A Create is filling the build track. Reading a key may run the script (a
// metatable of the key table), which may call Create again: that call
// finds the track in use and gives nil.
bool g_Building = false;

// Holds the build track for one Create and leaves it empty when the call
// ends, however it ends.
struct BuildTrackScope {
  BuildTrackScope() { g_Building = true; }
  BuildTrackScope(const BuildTrackScope&) = delete;
  BuildTrackScope& operator=(const BuildTrackScope&) = delete;
  ~BuildTrackScope() {
    if (StuntCamBuildTrack.Capacity > kKeptBuildKeys)
      FreeStuntCameraBuildKeys();
    else
      EmptyBuildTrack();
    Settle(g_BuildCharge, StuntCamBuildTrack);
    g_Building = false;
  }
};

// Grows the build track's array to at least `wanted` keys (and at most
// `most`), keeping its first `count` keys; false when memory runs out.
bool GrowBuildKeys(int32_t wanted, int32_t most, int32_t count) {
  StuntCameraTrack& build = StuntCamBuildTrack;
  if (wanted <= build.Capacity) return true;
  Settle(g_BuildCharge, build);
  StuntCameraTrack grown;
  const int64_t doubled = std::max<int64_t>(int64_t(build.Capacity) * 2, 32);
  const int32_t n = int32_t(std::max<int64_t>(wanted, std::min<int64_t>(doubled, most)));
  size_t bytes = 0;
  if (!ChargeKeys(StuntCameraKeyCapacity(n), &bytes)) return false;
  if (!ReserveStuntCameraKeys(&grown, n)) {
    ReleaseScriptMemory(kHeldByCameraKeys, bytes);
    return false;
  }
  std::copy(build.Keys, build.Keys + count, grown.Keys);
  std::swap(build.Keys, grown.Keys);
  std::swap(build.Capacity, grown.Capacity);
  delete[] grown.Keys;
  ReleaseScriptMemory(kHeldByCameraKeys, g_BuildCharge.bytes);
  g_BuildCharge = ChargedKeys{build.Keys, bytes};
  return true;
}

// Makes room for Play's `n` keys in the running track; a new array is
// charged to the scripts' account. False when it is refused or cannot be
// made.
bool ReservePlayKeys(int32_t n) {
  StuntCameraTrack& track = StuntCamTrack;
  Settle(g_PlayCharge, track);
  if (n <= track.Capacity) return true;
  size_t bytes = 0;
  if (!ChargeKeys(StuntCameraKeyCapacity(n), &bytes)) return false;
  const bool made = ReserveStuntCameraKeys(&track, n);  // the old array goes
  ReleaseScriptMemory(kHeldByCameraKeys, g_PlayCharge.bytes);
  g_PlayCharge = ChargedKeys{};
  if (!made) {
    ReleaseScriptMemory(kHeldByCameraKeys, bytes);
    return false;
  }
  g_PlayCharge = ChargedKeys{track.Keys, bytes};
  return true;
}

int PushNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

// Engine.StuntCamera.Create(keys) -> camera or nil.
int StuntCamera_Create(lua_State* L) {
  // 1.
  if (lua_gettop(L) != 1 || !lua_istable(L, 1)) return PushNil(L);
  const size_t n = lua_objlen(L, 1);
  if (n == 0 || g_Building) return PushNil(L);
  // 2. The array grows as keys come: a table's length says nothing of the
  // keys in it (a few entries far apart make a length of millions). The
  // object holds the keys and one more in the script's memory, so more keys
  // than that room leave no object to make: memory runs out.
  StuntCameraTrack& build = StuntCamBuildTrack;
  BuildTrackScope scope;
  EmptyBuildTrack();
  // The build track's array is charged to the scripts' account as well: the
  // keys must fit twice (a little left for the object's header).
  Settle(g_BuildCharge, build);
  const size_t left = ScriptMemoryLeft(L) + g_BuildCharge.bytes;
  const size_t room = (left > kObjectSlack ? left - kObjectSlack : 0) / (2 * sizeof(StuntCameraKey));
  const int32_t most = int32_t(std::min<size_t>(room, size_t(INT32_MAX - 32))) - 1;
  // 3. Keys that give nothing go at once.
  int32_t count = 0;
  int64_t work = 0;
  for (size_t i = 1; i <= n; ++i) {
    work += kElementWork;
    if (work >= kWorkPerCharge) {
      ChargeScriptWork(L, work);
      work = 0;
    }
    lua_rawgeti(L, 1, int(i));
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    StuntCameraKey key;
    ReadKey(L, lua_gettop(L), &key);
    lua_pop(L, 1);
    work += kKeyReadWork;
    if (key.Flags == 0) continue;
    if (count >= most) {
      char what[96];
      std::snprintf(what, sizeof what, "a stunt camera of %d or more keys", int(count) + 1);
      TellScriptMemoryRefused(kHeldByCameraKeys, what);
      return PushNil(L);
    }
    if (!GrowBuildKeys(count + 1, most, count)) return PushNil(L);
    build.Keys[count++] = key;
  }
  ChargeScriptWork(L, work + int64_t(count) * kKeyBuildWork);
  // The keys in time order; two at one time would make a segment of no
  // length.
  StuntCameraKey* keys = build.Keys;
  for (int32_t i = 0; i < count; ++i)
    if (!std::isfinite(keys[i].Time))
      return luaL_error(L, "Engine.StuntCamera.Create: key %d has no finite time", int(i + 1));
  std::stable_sort(keys, keys + count,
                   [](const StuntCameraKey& a, const StuntCameraKey& b) { return a.Time < b.Time; });
  for (int32_t i = 1; i < count; ++i)
    if (keys[i].Time == keys[i - 1].Time)
      return luaL_error(L, "Engine.StuntCamera.Create: two keys at %f s", double(keys[i].Time));
  build.Count = count;
  // 4.
  BuildStuntCameraTrack(&build);
  const int32_t c = build.Count;
  void* storage = nullptr;
  const int64_t bytes = (int64_t(c) + 1) * int64_t(sizeof(StuntCameraKey));
  if (c <= 0 || bytes > INT32_MAX || !PushLuaObjectInline(L, StuntCameraClass, &storage, int32_t(bytes)))
    return PushNil(L);
  // The storage is zeroed: the key after the last ends the list.
  std::memcpy(storage, build.Keys, size_t(c) * sizeof(StuntCameraKey));
  return 1;
}

// camera:Play().
int StuntCamera_Play(lua_State* L) {
  // 1. Only Create makes objects of this class: their keys end with a key
  // that gives nothing.
  const LuaObject* o = CheckBoundRecord(L, 1, StuntCameraClass);
  const auto* keys = static_cast<const StuntCameraKey*>(o->Record);
  int32_t n = 0;
  while (keys[n].Flags != 0) ++n;
  // 2. and 3.
  StuntCameraTrack& track = StuntCamTrack;
  if (!ReservePlayKeys(n)) {
    track.Count = 0;
    track.FirstTime = track.EndTime = 0.0f;
    return 0;
  }
  std::copy(keys, keys + n, track.Keys);
  track.Count = n;
  track.FirstTime = n > 0 ? keys[0].Time : 0.0f;
  track.EndTime = n > 0 ? keys[n - 1].Time : 0.0f;
  // 4. A cut-off that Stop asked for stays.
  const float countdown = StuntCamCountdown;
  EndStuntCameraFlight(false);
  StuntCamCountdown = countdown;
  // 5.
  StuntCamStart = ReplayRecordClock;
  lua_pushvalue(L, 1);
  StuntCamRef = luaL_ref(L, LUA_REGISTRYINDEX);
  StuntCamActive = 1;
  StuntCamNoSuccessor = 1;
  if (CurrentView) CurrentView->CameraCut = 1;
  // 6.
  if (StuntCamRef >= 0) {
    RawGetGlobal(L, "StuntCamHasSuccessor");
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      if (ScriptPCall(L, 1, 1, "event StuntCamHasSuccessor")) {
        StuntCamNoSuccessor = !lua_toboolean(L, -1);
        lua_pop(L, 1);
      }
    } else {
      lua_pop(L, 1);
    }
  }
  // 7.
  ReplayOrbitCamera = 0;
  SoundResyncFlag = 1;
  return 0;
}

// Engine.StuntCamera.Stop([seconds]).
int StuntCamera_Stop(lua_State* L) {
  if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TNUMBER && lua_tonumber(L, 1) > 0)
    StuntCamCountdown = float(lua_tonumber(L, 1));
  else
    EndStuntCameraFlight(false);
  return 0;
}

}  // namespace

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

void ReleaseStuntCameraFlight(int32_t ref) {
  lua_State* L = g_ScriptWorld.State;
  if (L && ref >= 0) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

bool PrepareStuntCameraDone(int32_t ref) {
  lua_State* L = g_ScriptWorld.State;
  if (!L || ref < 0) return false;
  if (g_DonePrepared) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return false;
  }
  RawGetGlobal(L, "OnStuntCameraDone");
  if (lua_isfunction(L, -1)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    g_DonePrepared = true;
  } else {
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  return g_DonePrepared;
}

void CallStuntCameraDone() {
  lua_State* L = g_ScriptWorld.State;
  if (!g_DonePrepared || !L) return;
  g_DonePrepared = false;
  ScriptPCall(L, 1, 0, "event OnStuntCameraDone");
}

void ReleaseScriptCameraKeys() {
  Settle(g_BuildCharge, StuntCamBuildTrack);
  Settle(g_PlayCharge, StuntCamTrack);
  if (g_BuildCharge.bytes && !g_Building) {
    FreeStuntCameraBuildKeys();
    Settle(g_BuildCharge, StuntCamBuildTrack);
  }
  // A flight on those keys cannot go on without the state that made them.
  if (g_PlayCharge.bytes) {
    if (StuntCamActive) EndStuntCameraFlight(false);
    FreeStuntCameraKeys();
    Settle(g_PlayCharge, StuntCamTrack);
  }
}
