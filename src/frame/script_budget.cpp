#include "frame/script_budget.h"

#include <lua.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame/debug_log.h"

size_t ScriptMemoryLimit = kDefaultScriptMemoryLimit;
int64_t ScriptTimeLimitMs = 2000;

namespace {

// What the engine keeps of a state made by NewScriptState (the allocator's
// user data, so every thread of the state finds it).
struct ScriptStateRecord {
  size_t used = 0;
  size_t limit = 0;
  // Growth is charged to the scripts' account; `limit` then only sizes the
  // allocations a spent budget still allows.
  bool accounted = false;
  int32_t largeBlocks = 0;  // blocks of kScriptLargeBlock bytes or more now held
  // The running budget.
  bool running = false;
  bool spent = false;
  bool overTime = false;     // spent because the time was up
  int64_t left = 0;          // instructions
  int64_t instructions = 0;  // the budget it started with
  int64_t deadline = 0;      // on the budget's clock, nanoseconds
  int64_t wallCheck = 0;     // on the steady clock: the thread's clock cannot reach the deadline before it
  int64_t allocated = 0;     // bytes not yet charged (charged in whole units)
  // The state's main thread, once made.
  lua_State* state = nullptr;
};

// A spent budget is raised by the hook at the next instruction. Until then
// the library call that spent it may finish (at most the memory cap's worth
// of allocations past the budget); past that, growth beyond a few bytes is
// refused, so a script that the hook does not reach soon (a coroutine is
// checked at its own count) cannot go on copying long strings.
constexpr size_t kSpentGrowthLimit = 4096;

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The time the calling thread has run, read exactly. Reading it is a system
// call, some fifty times dearer than the steady clock.
int64_t ThreadNowNs() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return SteadyNowNs();
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// What a thread knows of its own time between readings. A thread runs at
// most as fast as time passes, so its time now is at most the last reading
// plus the steady time since: the budget's clock gives that bound, at the
// cost of one look at the steady clock, and reads the thread's time again
// only once kThreadClockRefreshNs has passed since the last reading, or when
// a budget's deadline may have come (PastDeadline). The bound runs ahead of
// the thread's time only while the thread waits, by less than
// kThreadClockRefreshNs, and never goes back. Waits counted as the thread's
// own work (ChargeScriptWait) are added to both.
constexpr int64_t kThreadClockRefreshNs = 1000000;
struct ThreadClock {
  int64_t cpu = -1;    // the thread's time at the last reading (-1: none yet)
  int64_t wall = 0;    // the steady clock then (read first: the bound errs high)
  int64_t given = 0;   // the latest time given out
  int64_t waited = 0;  // waits counted as the thread's own
};
thread_local ThreadClock t_Clock;

// Reads the thread's time now; the exact time, with the waits.
int64_t ReadThreadClock(ThreadClock& c, int64_t wall) {
  c.wall = wall;
  c.cpu = ThreadNowNs();
  return c.cpu + c.waited;
}

int64_t ThreadBoundNs() {
  ThreadClock& c = t_Clock;
  const int64_t wall = SteadyNowNs();
  if (c.cpu < 0 || wall - c.wall >= kThreadClockRefreshNs) ReadThreadClock(c, wall);
  const int64_t bound = c.cpu + c.waited + (wall - c.wall);
  if (bound > c.given) c.given = bound;
  return c.given;
}

// The steady time before which the thread's clock cannot pass `deadline`
// (0 before the first reading).
int64_t EarliestWallAt(int64_t deadline) {
  const ThreadClock& c = t_Clock;
  return c.cpu < 0 ? 0 : c.wall + (deadline - c.cpu - c.waited);
}

// The test's clock, or null for the thread's.
std::atomic<int64_t (*)()> g_TestNowNs{nullptr};
std::atomic<uint64_t> g_ClockSets{0};

int64_t Now() {
  const auto test = g_TestNowNs.load(std::memory_order_relaxed);
  return test ? test() + t_Clock.waited : ThreadBoundNs();
}

// The deadline has passed on the budget's clock. The thread's time is read
// only once the steady clock says it could have reached the deadline.
bool PastDeadline(ScriptStateRecord* r) {
  if (const auto test = g_TestNowNs.load(std::memory_order_relaxed))
    return test() + t_Clock.waited > r->deadline;
  const int64_t wall = SteadyNowNs();
  if (wall < r->wallCheck) return false;
  if (ReadThreadClock(t_Clock, wall) > r->deadline) return true;
  r->wallCheck = EarliestWallAt(r->deadline);
  return false;
}

void NoteSpent(ScriptStateRecord* r) {
  if (r->left < 0) r->spent = true;
}

// No script runs on the state: nothing is under way there, or only one C
// function called on its own (the engine's finaliser of an object). The
// engine is then working on the state between the scripts' calls, outside
// any protected call, where Lua could only end the process on "not enough
// memory".
bool EngineWorkOnly(const ScriptStateRecord* r) {
  if (!r->state || r->running) return false;
  lua_Debug ar;
  if (!lua_getstack(r->state, 0, &ar)) return true;
  lua_Debug caller;
  if (lua_getstack(r->state, 1, &caller)) return false;
  return lua_getinfo(r->state, "S", &ar) && std::strcmp(ar.what, "C") == 0;
}

// Lua's allocator with a cap on growth: `osize` is the block's old size (0
// for a new block), `nsize` the size wanted (0 frees it). Lua takes every
// failed allocation for "not enough memory", also where it frees or shrinks
// (inside the collector), so only growth is ever refused: a block that
// cannot be made smaller stays as it is, counted at its new size as Lua
// counts it. An accounted state's growth is refused at the limit while
// scripts run; what the engine does with the state between the scripts'
// calls (it pushes each call's message handler, steps the collector, keeps
// and drops its references) is charged whatever the limit, and the
// scripts' next growth is refused until the account is back under it.
void* CappedAlloc(void* ud, void* block, size_t osize, size_t nsize) {
  auto* r = static_cast<ScriptStateRecord*>(ud);
  if (block && osize >= kScriptLargeBlock) --r->largeBlocks;
  if (nsize == 0) {
    std::free(block);
    r->used -= osize;
    if (r->accounted) ReleaseScriptMemory(kHeldByState, osize);
    return nullptr;
  }
  const bool grows = nsize > osize;
  bool refuse = grows && !r->accounted && nsize - osize > r->limit - r->used;
  if (grows && r->running) {
    if (r->spent && r->left < -int64_t(r->limit / kScriptBytesPerUnit) && nsize - osize > kSpentGrowthLimit)
      refuse = true;
    r->allocated += int64_t(nsize - osize);
    r->left -= r->allocated / kScriptBytesPerUnit;
    r->allocated %= kScriptBytesPerUnit;
    NoteSpent(r);
  }
  const bool charged = grows && !refuse && r->accounted;
  if (charged && !ChargeScriptMemory(kHeldByState, nsize - osize, EngineWorkOnly(r))) {
    refuse = true;
    char what[80];
    std::snprintf(what, sizeof what, "%zu more bytes for the script state", nsize - osize);
    TellScriptMemoryRefused(kHeldByState, what);
  }
  void* grown = refuse ? nullptr : std::realloc(block, nsize);
  if (!grown && !grows) grown = block;
  if (!grown) {
    if (block && osize >= kScriptLargeBlock) ++r->largeBlocks;  // the old block stays
    if (charged && !refuse) ReleaseScriptMemory(kHeldByState, nsize - osize);
    return nullptr;
  }
  if (nsize >= kScriptLargeBlock) ++r->largeBlocks;
  if (r->accounted && !grows) ReleaseScriptMemory(kHeldByState, osize - nsize);
  r->used = r->used - osize + nsize;
  return grown;
}

ScriptStateRecord* RecordOf(lua_State* L) {
  void* ud = nullptr;
  if (!L || lua_getallocf(L, &ud) != CappedAlloc) return nullptr;
  return static_cast<ScriptStateRecord*>(ud);
}

// As the auxiliary library's states do: an error outside every protected
// call is reported and the process ends with a failure. It ends here, at
// once: Lua's own exit would run the destructors of the program's statics
// (the log's last line, the playlist, the folder listings) while the music
// and the sounds' loader threads still use them. The log is written through
// line by line.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  if (!message) message = "(no message)";
  DebugLog("Lua: an error outside any protected call: %s\n", message);
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

void BudgetHook(lua_State* L, lua_Debug*);

// Raises the error that stops the script. From now on the hook runs at
// every instruction, so a script that catches the error with pcall is
// stopped all the same.
[[noreturn]] void Stop(lua_State* L, ScriptStateRecord* r) {
  r->spent = true;
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
  char text[128];
  if (r->overTime)
    std::snprintf(text, sizeof text,
                  "the script ran longer than %" PRId64 " ms without returning and was stopped",
                  ScriptTimeLimitMs);
  else
    std::snprintf(text, sizeof text,
                  "the script ran more than %" PRId64 " instructions without returning and was stopped",
                  r->instructions);
  lua_pushstring(L, text);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// Stops the script when the budget or the time is spent.
void Check(lua_State* L, ScriptStateRecord* r) {
  if (!r->spent && PastDeadline(r)) {
    r->spent = true;
    r->overTime = true;
  }
  if (r->spent) Stop(L, r);
}

void BudgetHook(lua_State* L, lua_Debug*) {
  ScriptStateRecord* r = RecordOf(L);
  const int interval = lua_gethookcount(L);
  if (!r || !r->running) {
    if (interval != kScriptHookInterval) lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kScriptHookInterval);
    return;
  }
  r->left -= interval;
  NoteSpent(r);
  Check(L, r);
  // A long string makes single instructions slow: then every one is checked.
  const int wanted = r->largeBlocks > 0 ? 1 : kScriptHookInterval;
  if (wanted != interval) lua_sethook(L, BudgetHook, LUA_MASKCOUNT, wanted);
}

}  // namespace

void SetScriptBudgetClock(int64_t (*nowNs)()) {
  g_TestNowNs.store(nowNs, std::memory_order_relaxed);
  g_ClockSets.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ScriptBudgetClockSets() {
  return g_ClockSets.load(std::memory_order_relaxed);
}

int64_t ScriptClockNs() {
  return Now();
}

int64_t ScriptClockExactNs() {
  if (const auto test = g_TestNowNs.load(std::memory_order_relaxed)) return test() + t_Clock.waited;
  return ReadThreadClock(t_Clock, SteadyNowNs());
}

void ChargeScriptWait(lua_State* L, int64_t ns) {
  if (ns <= 0) return;
  t_Clock.waited += ns;
  ScriptStateRecord* r = RecordOf(L);
  if (!r || !r->running) return;
  r->wallCheck = EarliestWallAt(r->deadline);
  Check(L, r);
}

void StartScriptBudget(lua_State* L, int64_t instructions) {
  if (ScriptStateRecord* r = RecordOf(L)) {
    r->running = true;
    r->spent = r->overTime = false;
    r->left = r->instructions = instructions;
    r->allocated = 0;
    const int64_t limit = (ScriptTimeLimitMs > 0 ? ScriptTimeLimitMs : 0) * 1000000;
    r->deadline = Now() + limit;
    r->wallCheck = EarliestWallAt(r->deadline);
  }
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kScriptHookInterval);
}

void EndScriptBudget(lua_State* L) {
  if (ScriptStateRecord* r = RecordOf(L)) r->running = r->spent = r->overTime = false;
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kScriptHookInterval);
}

void ChargeScriptWork(lua_State* L, int64_t units) {
  ScriptStateRecord* r = RecordOf(L);
  if (!r || !r->running) return;
  r->left -= units;
  NoteSpent(r);
  Check(L, r);
}

bool ScriptBudgetSpent(lua_State* L) {
  const ScriptStateRecord* r = RecordOf(L);
  return r && r->running && r->spent;
}

namespace {

lua_State* NewState(size_t limit, bool accounted) {
  auto* memory = new ScriptStateRecord;
  memory->limit = limit;
  memory->accounted = accounted;
  lua_State* L = lua_newstate(CappedAlloc, memory);
  if (!L) {
    delete memory;
    return nullptr;
  }
  memory->state = L;
  lua_atpanic(L, Panic);
  return L;
}

// The account: the whole (checked against the limit) and each holder's share.
std::atomic<size_t> g_Held{0};
std::atomic<size_t> g_HeldBy[kScriptHoldings];
std::atomic<bool> g_RefusalTold[kScriptHoldings];

void ForgetRefusals() {
  for (std::atomic<bool>& told : g_RefusalTold)
    if (told.load(std::memory_order_relaxed)) told.store(false, std::memory_order_relaxed);
}

}  // namespace

lua_State* NewScriptState(size_t limit) {
  return NewState(limit, false);
}

lua_State* NewAccountedScriptState() {
  return NewState(ScriptMemoryLimit, true);
}

void CloseScriptState(lua_State* L) {
  if (!L) return;
  void* ud = nullptr;
  const lua_Alloc alloc = lua_getallocf(L, &ud);
  lua_close(L);
  if (alloc != CappedAlloc) return;
  auto* r = static_cast<ScriptStateRecord*>(ud);
  // Closed, the state gives back all it held and the account starts anew.
  if (r->accounted) {
    ReleaseScriptMemory(kHeldByState, r->used);
    ForgetRefusals();
  }
  delete r;
}

bool ChargeScriptMemory(ScriptHolding holder, size_t bytes, bool always) {
  if (bytes == 0) return true;
  size_t now = g_Held.load(std::memory_order_relaxed);
  do {
    const size_t limit = ScriptMemoryLimit;
    if (!always && (bytes > limit || now > limit - bytes)) return false;
  } while (!g_Held.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  g_HeldBy[holder].fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

void ReleaseScriptMemory(ScriptHolding holder, size_t bytes) {
  if (bytes == 0) return;
  g_HeldBy[holder].fetch_sub(bytes, std::memory_order_relaxed);
  if (g_Held.fetch_sub(bytes, std::memory_order_relaxed) - bytes <= ScriptMemoryLimit / 2) ForgetRefusals();
}

size_t ScriptMemoryHeld() {
  return g_Held.load(std::memory_order_relaxed);
}

size_t ScriptMemoryHeldBy(ScriptHolding holder) {
  return g_HeldBy[holder].load(std::memory_order_relaxed);
}

size_t ScriptMemoryRoom() {
  const size_t held = ScriptMemoryHeld(), limit = ScriptMemoryLimit;
  return held < limit ? limit - held : 0;
}

void TellScriptMemoryRefused(ScriptHolding holder, const char* what) {
  if (g_RefusalTold[holder].exchange(true)) return;
  DebugLog(
      "Scripts' memory: %s would take what the scripts hold past the limit of %zu bytes (state %zu, sounds "
      "%zu, "
      "data-set texts %zu, HUD texts %zu, camera keys %zu); refused\n",
      what, ScriptMemoryLimit, ScriptMemoryHeldBy(kHeldByState), ScriptMemoryHeldBy(kHeldBySounds),
      ScriptMemoryHeldBy(kHeldByDataTexts), ScriptMemoryHeldBy(kHeldByHudTexts),
      ScriptMemoryHeldBy(kHeldByCameraKeys));
}

size_t ScriptMemoryUsed(lua_State* L) {
  const ScriptStateRecord* r = RecordOf(L);
  return r ? r->used : 0;
}

size_t ScriptMemoryLeft(lua_State* L) {
  const ScriptStateRecord* r = RecordOf(L);
  if (!r) return SIZE_MAX;
  if (r->accounted) return ScriptMemoryRoom();
  return r->used < r->limit ? r->limit - r->used : 0;
}

namespace {

struct ChunkPieces {
  const char* text;
  size_t left;
};

// The reader of LoadScriptChunk: the next piece of the source, after a
// look at the clock (which raises the budget's error once the time is up).
const char* NextChunkPiece(lua_State* L, void* data, size_t* size) {
  auto* pieces = static_cast<ChunkPieces*>(data);
  ChargeScriptWork(L, 0);
  *size = std::min(pieces->left, kScriptLoadPiece);
  const char* piece = pieces->text;
  pieces->text += *size;
  pieces->left -= *size;
  return *size > 0 ? piece : nullptr;
}

}  // namespace

int LoadScriptChunk(lua_State* L, const char* text, size_t size, const char* name) {
  ScriptStateRecord* r = RecordOf(L);
  const bool ownBudget = r && !r->running;
  // Only the clock bounds a compile of its own: the count is never reached.
  if (ownBudget) StartScriptBudget(L, INT64_MAX / 2);
  ChunkPieces pieces{text, size};
  const int status = lua_load(L, NextChunkPiece, &pieces, name);
  if (!ownBudget) return status;
  const bool overTime = r->spent;
  EndScriptBudget(L);
  if (status != 0 && overTime) {
    lua_pop(L, 1);
    char message[96];
    std::snprintf(message, sizeof message, "compiling took longer than %" PRId64 " ms and was stopped",
                  ScriptTimeLimitMs);
    lua_pushstring(L, message);
  }
  return status;
}

void ProtectScriptMetatable(lua_State* L, int index) {
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  lua_pushboolean(L, 0);
  lua_setfield(L, index, "__metatable");
}
