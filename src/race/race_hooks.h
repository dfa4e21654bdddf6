#pragma once

// What race control asks of the game above it, installed at start-up.
struct RaceHooks {
  // Unloads the race (keep-script-state 0 or 1); the engine frame calls it
  // after a failed load.
  void (*unloadRace)(int keepScriptState) = nullptr;
  // The career's current selection to none; with `missionFinish` also its
  // location list reset (the race start).
  void (*resetCareerForRaceStart)(bool missionFinish) = nullptr;
  // One simulation step (the race frame runs it while the race is not
  // paused).
  void (*simulationStep)() = nullptr;
};
extern RaceHooks g_RaceHooks;
