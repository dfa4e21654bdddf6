#pragma once

#include <cstdint>
#include <memory>

struct BindingRecord;
struct lua_State;

// The career as the mission scripts see it: the global MissionData, a
// read-only object of class MissionsCasesData on the front end's career
// with the fields Case, Mission, Difficulty, ScenarioName, StartLocation,
// StartCarIndex, Language, NumCollectables and MadCopFlag, and the methods
// Requester, DialogText, SelectLocation, StartCase, IsCaseOpen and
// IsCaseDone. The methods act on the front end's career (CurrentCareer),
// whatever object they are called on, and ignore wrong arguments.
extern BindingRecord MissionsCasesDataClass[];

// The script function a requester opened by MissionData:Requester calls
// when the player answers. It holds a registry reference into the mission
// state; when that state closes first, the callback is invalidated and the
// answer calls nothing.
class ScriptRequestCallback {
 public:
  ScriptRequestCallback(lua_State* L, int ref);
  ~ScriptRequestCallback();
  ScriptRequestCallback(const ScriptRequestCallback&) = delete;
  ScriptRequestCallback& operator=(const ScriptRequestCallback&) = delete;

  // Calls the function once in protected mode with the chosen button
  // (errors are logged and dropped) and releases the reference.
  void Call(int button);
  // The state still lives and the function was not called yet.
  bool Live() const;

 private:
  friend void InvalidateScriptRequestCallbacks(lua_State* L);
  void Release();
  lua_State* state_;
  int ref_;
};
// The state `L` is about to close: every callback into it goes dead.
void InvalidateScriptRequestCallbacks(lua_State* L);

// What the career's script methods ask of the front end, installed at
// start-up. A null hook does nothing.
struct CareerScriptHooks {
  // Pauses the race and opens a requester with texts[0] as its message and
  // texts[1..count] as its buttons, `option` the button that takes the
  // focus; the answer resumes the race and calls `callback`.
  void (*openRequester)(const char* const* texts, int count, int32_t option,
                        std::shared_ptr<ScriptRequestCallback> callback) = nullptr;
  // A dialog text box under the GUI root: `box` even top left, odd bottom
  // right, removed after `seconds`.
  void (*showDialogText)(const char* text, int32_t box, float seconds) = nullptr;
};
extern CareerScriptHooks g_CareerScriptHooks;

// Most texts (message and buttons) a script requester takes.
constexpr int kScriptRequesterTexts = 6;
