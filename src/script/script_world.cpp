#include "script/script_world.h"

#include "script/career_class.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/script_sound.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/script_budget.h"
#include "race/stunt_camera.h"
#include "script/engine_library.h"
#include "script/lua_binding.h"
#include "script/script_timers.h"
#include "script/stunt_camera_library.h"
#include "script/trigger_tables.h"
#include "script/triggers.h"
#include "state/scenario_records.h"

ScriptWorld g_ScriptWorld;
int64_t ScriptInstructionLimit = 100000000;

namespace {

// ---- Calls into the scripts --------------------------------------------------

int g_CallDepth = 0;             // engine calls into the scripts now running; the outermost one has a budget
bool g_LastCallStopped = false;  // the last call was stopped by its budget

// Message handler of the engine's calls: puts the chunk name and line of
// the innermost script function in front of a message that lacks them
// (errors raised by engine functions and by the instruction budget).
int ErrorPlace(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) continue;
    char place[LUA_IDSIZE + 16];
    std::snprintf(place, sizeof place, "%s:%d:", ar.short_src, ar.currentline);
    if (std::strncmp(message, place, std::strlen(place)) == 0) break;
    lua_pushfstring(L, "%s %s", place, message);
    return 1;
  }
  lua_pushstring(L, message);
  return 1;
}

int GcStep(lua_State* L) {
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}

// ---- Chunk loaders of the scripts ----------------------------------------------

// Lua does not verify precompiled chunks, so the scripts' own load
// functions take source only, like the engine's loaders.

int LoadResult(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int RefusedChunk(lua_State* L) {
  lua_pushnil(L);
  lua_pushliteral(L, "precompiled chunks are not loaded");
  return 2;
}

int SafeLoadString(lua_State* L) {
  size_t size;
  const char* s = luaL_checklstring(L, 1, &size);
  const char* name = luaL_optstring(L, 2, s);
  if (!AcceptLuaChunk(name, s, size)) return RefusedChunk(L);
  return LoadResult(L, LoadScriptChunk(L, s, size, name));
}

struct PieceReader {
  const char* name;
  bool first;
  const char* rest;  // of the current piece, not yet handed on
  size_t left;
};

// The base library's reader of load(): the pieces come from the function
// in slot 1, the current one is kept in slot 3. A long piece goes to the
// compiler kScriptLoadPiece bytes at a time, with a look at the budget's
// clock before each (see LoadScriptChunk).
const char* ReadPiece(lua_State* L, void* data, size_t* size) {
  auto* reader = static_cast<PieceReader*>(data);
  ChargeScriptWork(L, 0);
  if (reader->left == 0) {
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      *size = 0;
      return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    reader->rest = lua_tolstring(L, 3, &reader->left);
    if (reader->first && reader->left > 0) {
      reader->first = false;
      if (!AcceptLuaChunk(reader->name, reader->rest, reader->left))
        luaL_error(L, "precompiled chunks are not loaded");
    }
  }
  *size = reader->left < kScriptLoadPiece ? reader->left : kScriptLoadPiece;
  const char* piece = reader->rest;
  reader->rest += *size;
  reader->left -= *size;
  return piece;
}

int SafeLoad(lua_State* L) {
  const char* name = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 3);
  PieceReader reader{name, true, nullptr, 0};
  return LoadResult(L, lua_load(L, ReadPiece, &reader, name));
}

// loadfile and dofile read through the game's file layer (game paths in any
// case, '\' or '/'); a first line starting with '#' is skipped. They read
// files of the game folder only: any other name is a script error raised
// before anything is opened, so nothing of another file reaches the script.
int LoadFileChunk(lua_State* L, const char* path) {
  if (!path) {
    lua_pushliteral(L, "cannot read the standard input");
    return 1;
  }
  if (!IsGameTreeName("", path)) luaL_error(L, "\"%s\" is not a file of the game folder", path);
  GameFile* f = OpenGameFile(path);
  if (!f) {
    lua_pushfstring(L, "cannot open %s", path);
    return 1;
  }
  std::string text(f->size, '\0');
  const uint32_t got = f->size ? ReadGameFile(f, text.data(), f->size) : 0;
  CloseGameFile(f);
  if (got != text.size()) {
    lua_pushfstring(L, "cannot read %s", path);
    return 1;
  }
  size_t start = 0;
  if (!text.empty() && text[0] == '#') {
    start = text.find('\n');
    start = start == std::string::npos ? text.size() : start;  // keep the newline: lines stay numbered
  }
  if (!AcceptLuaChunk(path, text.data() + start, text.size() - start)) {
    lua_pushliteral(L, "precompiled chunks are not loaded");
    return 1;
  }
  lua_pushfstring(L, "@%s", path);
  const int status = LoadScriptChunk(L, text.data() + start, text.size() - start, lua_tostring(L, -1));
  lua_remove(L, -2);
  return status;
}

int SafeLoadFile(lua_State* L) {
  return LoadResult(L, LoadFileChunk(L, luaL_optstring(L, 1, nullptr)));
}

int SafeDoFile(lua_State* L) {
  const char* path = luaL_optstring(L, 1, nullptr);
  const int n = lua_gettop(L);
  if (LoadFileChunk(L, path) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// print writes one line to the debug log (the game has no console): the
// arguments' texts joined by tabs, at most kScriptPrintLimit bytes of them,
// the rest left out and its size told at the end, so the line is whole in
// the log file. Each argument's conversion is charged to the running budget
// as a call's worth of work, and what is copied by its bytes: a print of
// any number of arguments of any size costs what it is charged, and holds
// no more than its line outside the scripts' memory.
constexpr int64_t kPrintArgumentUnits = 20;

int ScriptPrint(lua_State* L) {
  const int n = lua_gettop(L);
  char line[kScriptPrintLimit + 1];
  size_t kept = 0;
  uint64_t leftOut = 0;
  const auto add = [&](const char* s, size_t size) {
    const size_t taken = std::min(size, kScriptPrintLimit - kept);
    std::memcpy(line + kept, s, taken);
    kept += taken;
    leftOut += size - taken;
    ChargeScriptWork(L, int64_t(taken) / kScriptBytesPerUnit);
  };
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    ChargeScriptWork(L, kPrintArgumentUnits);
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t size = 0;
    const char* s = lua_tolstring(L, -1, &size);
    if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) add("\t", 1);
    add(s, size);
    lua_pop(L, 1);
  }
  line[kept] = '\0';
  if (leftOut > 0)
    DebugLog("Script: %s [... %llu more characters]\n", line, static_cast<unsigned long long>(leftOut));
  else
    DebugLog("Script: %s\n", line);
  return 0;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

void SetGlobalFunction(lua_State* L, const char* name, lua_CFunction fn) {
  lua_pushstring(L, name);
  if (fn)
    lua_pushcfunction(L, fn);
  else
    lua_pushnil(L);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

lua_State* CreateMissionState() {
  lua_State* L = NewAccountedScriptState();
  if (!L) {
    DebugLog("Script: no Lua state could be made\n");
    return nullptr;
  }
  OpenLibrary(L, luaopen_base, "");
  OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
  OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
  OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  SetGlobalFunction(L, "print", ScriptPrint);
  SetGlobalFunction(L, "load", SafeLoad);
  SetGlobalFunction(L, "loadstring", SafeLoadString);
  SetGlobalFunction(L, "loadfile", SafeLoadFile);
  SetGlobalFunction(L, "dofile", SafeDoFile);
  // Finalizers written in Lua run with the instruction hook off, so a
  // script could never be stopped inside one: userdata with a script
  // metatable are not given to scripts.
  SetGlobalFunction(L, "newproxy", nullptr);
  OpenEngineLibrary(L);
  OpenStuntCameraLibrary(L);
  OpenEngineSoundLibrary(L);
  RegisterLuaObjectMetatable(L);
  BoundScriptLibraries(L);
  EndScriptBudget(L);
  return L;
}

// Grows an array of `T` to at least `wanted` entries in steps of `step`;
// the new array, or null when it cannot (the old one stays).
template <typename T>
T* Grow(T* old, int32_t capacity, int32_t wanted, int32_t step, int32_t limit, int32_t* newCapacity) {
  if (wanted > limit) return nullptr;
  int64_t n = int64_t(capacity) + step;
  while (n < wanted) n += step;
  if (n > limit) n = limit;
  T* grown = static_cast<T*>(std::malloc(size_t(n) * sizeof(T)));
  if (!grown) return nullptr;
  if (capacity > 0) std::memcpy(grown, old, size_t(capacity) * sizeof(T));
  *newCapacity = int32_t(n);
  return grown;
}

// Chains the entries from..capacity-1 through their `next` field and
// appends them at the end of the free list that starts at `*head`.
template <typename T>
void AppendToFreeList(T* entries, int32_t T::*next, int32_t* head, int32_t from, int32_t capacity) {
  for (int32_t i = from; i < capacity; ++i) entries[i].*next = i + 1 < capacity ? i + 1 : -1;
  if (*head < 0) {
    *head = from;
    return;
  }
  int32_t last = *head;
  while (entries[last].*next >= 0) last = entries[last].*next;
  entries[last].*next = from;
}

// The engine's references into the state go: every trigger global turns
// back into its script's table and the callbacks are looked up anew.
void UnbindTriggerGlobals(ScriptWorld& w) {
  for (int32_t i = 0; i < w.RecordCapacity; ++i) {
    const TriggerRecord& r = w.Records[i];
    if ((r.Flags & kTriggerInUse) && r.First == i && IsScriptIdentifier(r.Name)) {
      UnbindTriggerGlobal(i);
      ReleaseTriggerCallbacks(i);
    }
  }
}

}  // namespace

// ---- The world -------------------------------------------------------------------

void ScriptWorld::Init() {
  *this = ScriptWorld{};
  FreeRecord = FreeLink = TreeRoot = -1;
  NextTimerOrder = TimerOrder::kArrayOrder;
  TimerResumeId = 0;
  CancelHandler = LUA_NOREF;
}

bool ScriptWorld::Reserve(int32_t recordsWanted, int32_t linksWanted) {
  if (!State) {
    State = CreateMissionState();
    if (!State) return false;
  }
  if (!CellHeads) {
    if (int64_t(GridWidth) * GridHeight == 0) {
      GridWidth = QuadGrid.width;
      GridHeight = QuadGrid.height;
    }
    const int64_t cells = int64_t(GridWidth) * GridHeight;
    if (GridWidth <= 0 || GridHeight <= 0 || cells > kMaxTriggerGridCells) return false;
    CellHeads = static_cast<int32_t*>(std::malloc(size_t(cells) * 2 * sizeof(int32_t)));
    if (!CellHeads) return false;
    CellTails = CellHeads + cells;
    std::memset(CellHeads, 0xFF, size_t(cells) * 2 * sizeof(int32_t));  // every cell empty (-1)
  }
  if (recordsWanted > RecordCapacity) {
    int32_t capacity = 0;
    TriggerRecord* grown =
        Grow(Records, RecordCapacity, recordsWanted, kTriggerRecordStep, kMaxTriggerRecords, &capacity);
    if (!grown) return false;
    RepointTriggerHandles(Records, grown, RecordCapacity);
    RepointTriggerObstaclesAndMarkers(Records, grown, RecordCapacity);
    std::free(Records);
    Records = grown;
    for (int32_t i = RecordCapacity; i < capacity; ++i) Records[i] = TriggerRecord{};
    AppendToFreeList(Records, &TriggerRecord::First, &FreeRecord, RecordCapacity, capacity);
    RecordCapacity = capacity;
  }
  if (linksWanted > LinkCapacity) {
    int32_t capacity = 0;
    TriggerCellLink* grown =
        Grow(Links, LinkCapacity, linksWanted, kTriggerLinkStep, kMaxTriggerLinks, &capacity);
    if (!grown) return false;
    std::free(Links);
    Links = grown;
    for (int32_t i = LinkCapacity; i < capacity; ++i) Links[i].Record = -1;
    AppendToFreeList(Links, &TriggerCellLink::Next, &FreeLink, LinkCapacity, capacity);
    LinkCapacity = capacity;
  }
  return true;
}

void ScriptWorld::Clear(bool keepState, bool keepTimers) {
  if (keepState && State) {
    UnbindTriggerGlobals(*this);
    DetachTriggerHandles();
    if (!keepTimers) DropScriptTimers(true);
  } else {
    // A requester still open holds a callback into the state.
    InvalidateScriptRequestCallbacks(State);
    CloseScriptState(State);
    State = nullptr;
    DropScriptTimers(false);
    // A pending handler named a function of the closed state.
    CancelPending = 0;
    CancelHandler = LUA_NOREF;
    CancelArgCount = 0;
    CancelTimeout = CancelElapsed = 0.0f;
    // A running flight's object went with the state.
    StuntCamRef = kNoStuntCamRef;
    ReleaseScriptCameraKeys();
  }
  std::free(Links);
  std::free(Records);
  std::free(CellHeads);
  Links = nullptr;
  Records = nullptr;
  CellHeads = CellTails = nullptr;
  GridWidth = GridHeight = 0;
  RecordsUsed = RecordCapacity = LinksUsed = LinkCapacity = 0;
  FreeRecord = FreeLink = TreeRoot = -1;
  ClearTriggerObstaclesAndMarkers();
  DropPendingTriggerEvents();
}

void InitScriptWorld() {
  g_ScriptWorld.Init();
  DropPendingTriggerEvents();
  InitTriggerObstacles();
}

void DestroyScriptWorld() {
  g_ScriptWorld.Clear(false, false);
  g_ScriptWorld.Init();
}

void MakeFreshMissionState() {
  g_ScriptWorld.Clear(false, false);
  // Without a level grid yet only the state is made.
  g_ScriptWorld.Reserve(0, 0);
}

// ---- Scripts ---------------------------------------------------------------------

bool ScriptPCall(lua_State* L, int argCount, int resultCount, const char* what) {
  const int base = lua_gettop(L) - argCount;
  lua_pushcfunction(L, ErrorPlace);
  lua_insert(L, base);
  if (g_CallDepth++ == 0) StartScriptBudget(L, ScriptInstructionLimit);
  const int status = lua_pcall(L, argCount, resultCount, base);
  // Asked before the budget ends, which forgets it was spent.
  g_LastCallStopped = status != 0 && ScriptBudgetSpent(L);
  if (--g_CallDepth == 0) EndScriptBudget(L);
  lua_remove(L, base);
  if (status == 0) return true;
  const char* message = lua_tostring(L, -1);
  DebugLog("Script error in %s: %s\n", what, message ? message : "(no message)");
  lua_pop(L, 1);
  // A script that ran into the memory cap may have left its garbage: a full
  // collection gives the room back before the next call.
  if (status == LUA_ERRMEM) lua_gc(L, LUA_GCCOLLECT, 0);
  return false;
}

bool LastScriptCallStopped() {
  return g_LastCallStopped;
}

bool LoadLuaChunk(const char* path, lua_State* L) {
  std::string chunk;
  if (!path || !ReadLcChunk(path, &chunk)) return false;  // missing, unreadable or refused (logged)
  if (LoadScriptChunk(L, chunk.data(), chunk.size(), path) == 0) return true;
  const char* message = lua_tostring(L, -1);
  DebugLog("Script %s does not compile: %s\n", path, message ? message : "(no message)");
  lua_pop(L, 1);
  return false;
}

bool RunMissionScript(const char* path) {
  ScriptWorld& w = g_ScriptWorld;
  if (w.State) UnbindTriggerGlobals(w);
  DropScriptTimers(w.State != nullptr);
  if (!w.Reserve(0, 0) && !w.State) return false;
  for (int32_t i = 0; i < w.RecordCapacity; ++i) {
    const TriggerRecord& r = w.Records[i];
    if ((r.Flags & kTriggerInUse) && r.First == i && IsScriptIdentifier(r.Name)) PublishTriggerHandle(i);
  }
  if (!path) return true;
  lua_State* L = w.State;
  if (!LoadLuaChunk(path, L)) return false;
  if (!ScriptPCall(L, 0, 0, path)) return false;
  BindTriggerTables();
  return true;
}

void ScriptGcStep() {
  if (!g_ScriptWorld.State) return;
  lua_pushcfunction(g_ScriptWorld.State, GcStep);
  ScriptPCall(g_ScriptWorld.State, 0, 0, "garbage collection");
}

void StepScriptWorld() {
  UpdateTimers();
  UpdateOnCancelTimeout();
  ScriptGcStep();
  // The trigger callbacks' time of the step begins; the events that waited
  // for it come first.
  BeginTriggerStep();
}
