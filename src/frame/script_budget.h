#pragma once

#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;
using lua_HookFunction = void (*)(lua_State*, lua_Debug*);

// The budget of the scripts the engine runs. While a budget runs (from
// StartScriptBudget to EndScriptBudget) the state's count hook takes the
// instructions off it, checks the time against ScriptTimeLimitMs, and stops the script with an error once
// either is spent. Work that library functions do in C is charged to the same budget: every byte a state
// allocates (1 instruction per kScriptBytesPerUnit), the steps of the string library's pattern matching, and
// the sorting, shifting and joining of the table library (see BoundScriptLibraries). A state that holds a
// block of kScriptLargeBlock bytes or more (a long string, whose conversions and comparisons take time in a
// single instruction) is checked at every instruction.
constexpr int kScriptHookInterval = 100;
constexpr int64_t kScriptBytesPerUnit = 16;
constexpr size_t kScriptLargeBlock = size_t(1) << 20;

// The longest a script may run without returning, in milliseconds, on the
// budget's clock: the time the calling thread really ran (its CPU time), so
// a process that waits for a loaded machine or runs under a slow tool does
// not spend it waiting, plus the time of the work the thread waited for in
// its stead (ChargeScriptWait); for tests the function given to
// SetScriptBudgetClock (nanoseconds; null restores the thread's clock) plus
// those waits. The game's own clock is not used: a test's manual clock
// jumps ahead while the game waits.
extern int64_t ScriptTimeLimitMs;
void SetScriptBudgetClock(int64_t (*nowNs)());
// The budget's clock of the calling thread now, in nanoseconds. The step
// allowances of the scripts' timers and triggers are measured on it. The
// thread's CPU time is a system call to read, so this gives a bound of it
// that costs a look at the steady clock: it may run ahead of the thread's
// time while the thread waits, by less than a millisecond, and never goes
// back. A budget's deadline is checked on the exact time.
int64_t ScriptClockNs();
// The same read exactly (a system call): for a thread that measures the
// work it does for another.
int64_t ScriptClockExactNs();
// How many times SetScriptBudgetClock has been called: a thread that
// measures spans from one reading to the next starts anew when it changes.
uint64_t ScriptBudgetClockSets();
// Counts `ns` that the calling thread waited for work it started and
// needed (a loader thread it joined: the time that thread ran) as its own
// time on the budget's clock. With a budget running for the state, the
// script is stopped (the error of a budget whose time is up; does not
// return then) once its time is spent, waits included.
void ChargeScriptWait(lua_State* L, int64_t ns);

// Starts a budget of `instructions` for the state's scripts and installs the
// count hook. Only states made by NewScriptState keep a budget.
void StartScriptBudget(lua_State* L, int64_t instructions);
// Ends the budget: scripts run later are not counted until the next start.
void EndScriptBudget(lua_State* L);
// Takes `units` instructions' worth of work off the running budget; once it
// is spent (or the time is up) raises the script error that stops the
// script (does not return then). Nothing happens while no budget runs.
void ChargeScriptWork(lua_State* L, int64_t units);
// True when the running budget is spent.
bool ScriptBudgetSpent(lua_State* L);

// Replaces the functions of the string and table libraries that do work in
// C without bound (pattern matching, rep, sort, insert, remove, concat,
// maxn) and collectgarbage with forms that charge their work to the budget.
// Pattern matching follows the rules of Lua 5.1's string library; a pattern
// that nests deeper than kMaxPatternDepth items is the error "pattern too
// complex". unpack refuses a range larger than the stack can take ("too
// many results to unpack") whatever its ends, and xpcall's message handler
// runs under the budget: once the budget is spent no handler runs, the
// error goes on as it is. Call it after the libraries are open (missing
// ones are skipped).
constexpr int kMaxPatternDepth = 200;
void BoundScriptLibraries(lua_State* L);

// Gives the engine's metatable at `index` the field "__metatable": scripts
// then get false from getmetatable and cannot change the table. A finaliser
// written in Lua runs with the count hook off, so no script may put one
// into a table of the engine's.
void ProtectScriptMetatable(lua_State* L, int index);

// ---- Compiling --------------------------------------------------------------

// Compiles Lua source as luaL_loadbuffer does (the same function on the
// stack, or the same message), handing it to the compiler kScriptLoadPiece
// bytes at a time and checking the budget's clock before each piece: some
// source takes the compiler far more time than its length says (a long
// chain of "and" grows with its square), and none of that time runs
// instructions the hook would count. Inside a running budget the load is
// charged to it (a spent budget is the error of the load); otherwise the
// load gets a budget of its own for ScriptTimeLimitMs, and a compile that
// runs past it is the error "compiling took longer than N ms and was
// stopped".
constexpr size_t kScriptLoadPiece = 1024;
int LoadScriptChunk(lua_State* L, const char* text, size_t size, const char* name);

// ---- Memory ----------------------------------------------------------------

// The memory the mission's scripts may make the game hold, all together:
// 64 MB (tests set a smaller limit). One account counts
// all of it: the mission state's allocations, the script sounds (records,
// file images, buffers), the texts scripts write into the data set, the
// HUD's texts from Engine.TextOut and the stunt-camera keys. Each holder
// charges what it takes and gives it back when the game frees it; a charge
// past the limit is refused (the state's allocation fails, which Lua raises
// as "not enough memory"; the other paths refuse the sound, the text or the
// keys), with one line in the debug log per holder until the account is
// back at half the limit or the state is closed. The state's growth is
// refused while scripts run: what the engine itself does with the state
// between the scripts' calls, where Lua could only end the process on the
// error, is charged whatever the limit (a few hundred bytes at a time).
constexpr size_t kDefaultScriptMemoryLimit = size_t(64) << 20;
extern size_t ScriptMemoryLimit;

enum ScriptHolding : int {
  kHeldByState,
  kHeldBySounds,
  kHeldByDataTexts,
  kHeldByHudTexts,
  kHeldByCameraKeys,
  kScriptHoldings
};
// Charges `bytes` to the account when the whole stays within the limit;
// false (nothing charged) otherwise. With `always` the bytes are charged
// whatever the limit (for what the game has already made after a check).
bool ChargeScriptMemory(ScriptHolding holder, size_t bytes, bool always = false);
void ReleaseScriptMemory(ScriptHolding holder, size_t bytes);
// What the account holds in all, what one holder holds, and the room left.
size_t ScriptMemoryHeld();
size_t ScriptMemoryHeldBy(ScriptHolding holder);
size_t ScriptMemoryRoom();
// The refusal's line: "<what> would take ..." with every holder's bytes.
void TellScriptMemoryRefused(ScriptHolding holder, const char* what);

// A new Lua state (no libraries open) whose allocations may grow to `limit`
// bytes in all: an allocation past it fails, which Lua raises as "not
// enough memory" (freeing and shrinking always work). Null when no state
// could be made. Close it with CloseScriptState.
lua_State* NewScriptState(size_t limit = ScriptMemoryLimit);
// The same with the state's allocations charged to the account instead
// (the mission state).
lua_State* NewAccountedScriptState();

// Closes a state made by NewScriptState (null is ignored).
void CloseScriptState(lua_State* L);

// The bytes a state made by NewScriptState holds now; 0 for any other.
size_t ScriptMemoryUsed(lua_State* L);
// The bytes such a state may still take before its cap (the account's room
// for an accounted one); SIZE_MAX for any other.
size_t ScriptMemoryLeft(lua_State* L);
