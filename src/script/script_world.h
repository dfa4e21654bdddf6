#pragma once

// The mission script's world: the Lua state of the running mission with its
// trigger volumes, timers and callback references. Scenario unload clears it.
class ScriptWorld {
 public:
  // Drops the timers (unless `keepTimers`) and the triggers; with
  // `keepState` false the script state goes too, else only the engine's
  // references into it.
  void Clear(bool keepState, bool keepTimers);
  // Times Clear ran (tests of the unload order).
  int clearCount() const { return clearCount_; }

 private:
  int clearCount_ = 0;
};
extern ScriptWorld g_ScriptWorld;
