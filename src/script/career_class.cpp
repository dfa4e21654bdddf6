/*
 * Exposes the front end's career to mission scripts as a table of fields read by offset and
 * methods that act on CurrentCareer. Methods check their arguments on the Lua stack, where index 1
 * is the object, then either change the career's selection and pending case or pass the request to
 * a hook in g_CareerScriptHooks. A requester's Lua function outlives the call that supplied it, so
 * it is kept as a registry reference inside a ScriptRequestCallback. Those callbacks share one
 * guarded list, through which InvalidateScriptRequestCallbacks must cut them off before their
 * state closes.
 */
#include "script/career_class.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/debug_log.h"
#include "script/lua_binding.h"
#include "script/script_world.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"

// offsetof is only guaranteed for standard-layout types, so a virtual function or members of mixed
// access in MissionsCasesData would stop the build here.
static_assert(std::is_standard_layout_v<MissionsCasesData>,
              "the binding reads the career's fields by offset");

CareerScriptHooks g_CareerScriptHooks;

// ---- Requester callbacks --------------------------------------------------------------

namespace {

// The callbacks that still hold a reference. A mission script may open a
// requester while the race loader runs it, and the loader may close the
// state, so the list is guarded.
std::mutex g_LiveMutex;
// Callers must hold g_LiveMutex while they use the returned list.
std::vector<ScriptRequestCallback*>& LiveCallbacks() {
  static std::vector<ScriptRequestCallback*> live;
  return live;
}

}  // namespace

// Takes over `ref`: the caller must not unreference it afterwards.
ScriptRequestCallback::ScriptRequestCallback(lua_State* L, int ref) : state_(L), ref_(ref) {
  std::lock_guard<std::mutex> lock(g_LiveMutex);
  LiveCallbacks().push_back(this);
}

ScriptRequestCallback::~ScriptRequestCallback() {
  // Release locks g_LiveMutex itself and the mutex is not recursive, so this has to come before
  // the lock below.
  Release();
  std::lock_guard<std::mutex> lock(g_LiveMutex);
  auto& live = LiveCallbacks();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Swaps the state and reference out under the lock, so a second call finds nothing and the
// reference is freed at most once.
void ScriptRequestCallback::Release() {
  lua_State* L = nullptr;
  int ref = LUA_NOREF;
  {
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    std::swap(L, state_);
    std::swap(ref, ref_);
  }
  if (L && ref != LUA_NOREF && ref != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

bool ScriptRequestCallback::Live() const {
  std::lock_guard<std::mutex> lock(g_LiveMutex);
  return state_ != nullptr;
}

void ScriptRequestCallback::Call(int button) {
  lua_State* L = nullptr;
  int ref = LUA_NOREF;
  {
    // The lock covers only the copy. The script function may open another requester, whose
    // constructor takes the same mutex and would deadlock if it were still held.
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    L = state_;
    ref = ref_;
  }
  if (!L) {
    DebugLog("MissionData.Requester: the answer %d comes after the mission state closed\n", button);
    return;
  }
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushnumber(L, lua_Number(button));
  ScriptPCall(L, 1, 0, "the requester's answer");
  // Restores the stack height whatever the protected call left behind, such as an error value.
  lua_settop(L, top);
  // From here state_ is null, so a second answer only reaches the log line above.
  Release();
}

// Callbacks stay in the list, since their owners may still hold them; each destructor removes its
// own entry. With state_ null, a later Release does not touch the closed state.
void InvalidateScriptRequestCallbacks(lua_State* L) {
  if (!L) return;
  std::lock_guard<std::mutex> lock(g_LiveMutex);
  for (ScriptRequestCallback* c : LiveCallbacks())
    if (c->state_ == L) {
      // The state closes with every reference in it.
      c->state_ = nullptr;
      c->ref_ = LUA_NOREF;
    }
}

// ---- Methods ------------------------------------------------------------------------------

namespace {

MissionsCasesData* Career() {
  return CurrentCareer;
}

bool CareerMode() {
  return CurrentRaceSetup && CurrentRaceSetup->FrontEndMode == kFrontEndCareer;
}

// A number truncated toward zero, clamped to the range of an int.
int32_t Truncated(lua_State* L, int index) {
  // For example, -2.7 gives -2 and 3e9 gives 2147483647. NaN fails the self-comparison below and
  // gives 0, because converting it to an integer is undefined.
  const double v = std::trunc(double(lua_tonumber(L, index)));
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Requester(texts, n, callback): a requester with the texts (at most six,
// while they are strings or numbers); the answer calls the function with
// the chosen button.
int Career_Requester(lua_State* L) {
  // Four stack slots: the object, the table of texts, the number and the function.
  if (lua_gettop(L) != 4 || !lua_istable(L, 2) || !lua_isnumber(L, 3) || !lua_isfunction(L, 4)) return 0;
  std::string texts[kScriptRequesterTexts];
  int n = 0;
  for (; n < kScriptRequesterTexts; ++n) {
    lua_rawgeti(L, 2, n + 1);
    const int type = lua_type(L, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
      lua_pop(L, 1);
      break;
    }
    // lua_tolstring turns a number into a string in place, but only in the pushed copy, so the
    // script's table is unchanged. The bytes are copied because Lua may collect the string once it
    // is popped.
    size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    texts[n].assign(s, length);
    lua_pop(L, 1);
  }
  const int32_t option = Truncated(L, 3);
  lua_pushvalue(L, 4);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // The callback now owns the reference, so the return below, without a hook, frees it through the
  // destructor.
  auto callback = std::make_shared<ScriptRequestCallback>(L, ref);
  if (!g_CareerScriptHooks.openRequester) return 0;
  const char* pointers[kScriptRequesterTexts] = {};
  for (int i = 0; i < n; ++i) pointers[i] = texts[i].c_str();
  // The first text is the message and is not counted as a button: {"Quit?", "Yes", "No"} gives n =
  // 3 and a count of 2. With no usable text the count is 0 and pointers[0] is null. The pointers
  // refer to local strings, so they hold only during this call.
  g_CareerScriptHooks.openRequester(pointers, std::max(n - 1, 0), option, std::move(callback));
  return 0;
}

// DialogText(text, box, seconds): the dialog text box, when the text is not
// empty and the player wants dialog texts (game option 14).
int Career_DialogText(lua_State* L) {
  if (lua_gettop(L) != 4) return 0;
  const int type = lua_type(L, 2);
  if ((type != LUA_TSTRING && type != LUA_TNUMBER) || !lua_isnumber(L, 3) || !lua_isnumber(L, 4)) return 0;
  const char* text = lua_tostring(L, 2);
  if (!text || !text[0]) return 0;
  if (!CurrentProfile || CurrentProfile->GameOption(kGameOptionDialogTexts) == 0) return 0;
  // Scripts count boxes from 1, the hook from 0: script box 1 becomes 0, the top left one.
  const int32_t box = Truncated(L, 3) - 1;
  const float seconds = float(lua_tonumber(L, 4));
  if (g_CareerScriptHooks.showDialogText) g_CareerScriptHooks.showDialogText(text, box, seconds);
  return 0;
}

// SelectLocation(location): in the career, the map point of that location
// becomes the selected one.
int Career_SelectLocation(lua_State* L) {
  MissionsCasesData* career = Career();
  if (!career) return 0;
  // Cleared before the arguments are checked, so a refused call or an unknown location also leaves
  // nothing selected.
  career->SelectedMapPoint = -1;
  if (lua_gettop(L) != 2 || !lua_isnumber(L, 2) || !CareerMode()) return 0;
  const int32_t location = Truncated(L, 2);
  for (size_t i = 0; i < career->MapPoints.size(); ++i) {
    if (career->MapPoints[i].Location != location) continue;
    career->SelectedMapPoint = int32_t(i);
    // Only the first point with a matching location is marked, and marks set by earlier calls
    // stay.
    career->MapPoints[i].Marked = 1;
    break;
  }
  return 0;
}

// StartCase(case, difficulty, flag): in the career, asks the front end to
// start that case when the race ends. An unknown case is refused.
int Career_StartCase(lua_State* L) {
  MissionsCasesData* career = Career();
  if (!career) return 0;
  career->SelectedMapPoint = -1;
  if (lua_gettop(L) != 4 || !lua_isnumber(L, 2) || !lua_isnumber(L, 3) || lua_type(L, 4) != LUA_TBOOLEAN ||
      !CareerMode())
    return 0;
  const int32_t id = Truncated(L, 2);
  // FindCase turns the case number into an index into Cases, negative when there is none. An
  // unknown case returns before any pending value changes, so an earlier request stays in place.
  const int32_t index = career->FindCase(id);
  if (index < 0) {
    DebugLog("MissionData.StartCase: there is no case %d\n", id);
    return 0;
  }
  CaseRecord& r = career->Cases[size_t(index)];
  // Every case but kCareerCaseId starts afresh; that one keeps its progress.
  if (r.Id != kCareerCaseId) r.ResetProgress();
  // Script difficulties 1 to 3 are stored as 0 to 2; a 5 becomes 4 and is clamped to 2.
  career->PendingDifficulty = std::clamp(Truncated(L, 3) - 1, 0, 2);
  // Holds the index into Cases, not the case number the script passed.
  career->PendingCase = index;
  career->PendingFlag = lua_toboolean(L, 4) ? 1 : 0;
  if (CurrentRaceSetup) CurrentRaceSetup->TakeOverPlayerCar();
  return 0;
}

// The case number of a one-number call, or 0.
int32_t CaseArgument(lua_State* L) {
  // Returning 0 for a wrong call works as a refusal because both callers accept only numbers from
  // 1 up, and so answer false.
  if (lua_gettop(L) != 2 || !lua_isnumber(L, 2)) return 0;
  return Truncated(L, 2);
}

int Career_IsCaseOpen(lua_State* L) {
  const MissionsCasesData* career = Career();
  const int32_t c = CaseArgument(L);
  // The tests run left to right, so IsCaseAvailable is asked only with a career present and a
  // number from 1 to the size of Cases.
  lua_pushboolean(L, career && c > 0 && c <= int32_t(career->Cases.size()) && career->IsCaseAvailable(c));
  return 1;
}

int Career_IsCaseDone(lua_State* L) {
  const MissionsCasesData* career = Career();
  const int32_t c = CaseArgument(L);
  bool done = false;
  if (career && c >= 1 && c <= int32_t(career->Cases.size())) {
    const int32_t index = career->FindCase(c);
    // A case counts as done once its DoneIndex is no longer negative.
    done = index >= 0 && career->Cases[size_t(index)].DoneIndex >= 0;
  }
  lua_pushboolean(L, done);
  return 1;
}

}  // namespace

#define FIELD(name, field, type, count) \
  { name, int32_t(offsetof(MissionsCasesData, field)), type, nullptr, nullptr, count, 0 }
#define METHOD(name, function) \
  { name, 0, kBindMethod, function, nullptr, 0, 0 }

// The header record carries the object's size and the record with a null name ends the table, so
// new entries belong between them. For kBindChars the count is the text's length in the record, 64
// for ScenarioName.
BindingRecord MissionsCasesDataClass[] = {
    {"MissionsCasesData", int32_t(sizeof(MissionsCasesData)), kBindHeader, nullptr, nullptr, 0, 0},
    FIELD("Case", Case, kBindInt32, 0),
    FIELD("Mission", Mission, kBindInt32, 0),
    FIELD("Difficulty", Difficulty, kBindInt32, 0),
    FIELD("ScenarioName", ScenarioName, kBindChars, 64),
    FIELD("StartLocation", StartLocation, kBindInt32, 0),
    FIELD("StartCarIndex", StartCarIndex, kBindInt32, 0),
    METHOD("Requester", Career_Requester),
    METHOD("DialogText", Career_DialogText),
    METHOD("SelectLocation", Career_SelectLocation),
    METHOD("StartCase", Career_StartCase),
    METHOD("IsCaseOpen", Career_IsCaseOpen),
    METHOD("IsCaseDone", Career_IsCaseDone),
    FIELD("Language", Language, kBindInt32, 0),
    FIELD("NumCollectables", NumCollectables, kBindInt32, 0),
    FIELD("MadCopFlag", MadCopFlag, kBindBool, 0),
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};
#undef FIELD
#undef METHOD
