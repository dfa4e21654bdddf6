#pragma once

// What race control asks of the game above it, installed at start-up.
struct RaceHooks {
  // Unloads the race (keep-script-state 0 or 1); the engine frame calls it
  // after a failed load.
  void (*unloadRace)(int keepScriptState) = nullptr;
};
extern RaceHooks g_RaceHooks;
