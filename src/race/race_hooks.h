#pragma once

// What race control asks of the game above it, installed at start-up.
struct RaceHooks {
  // Unloads the race (keep-script-state 0 or 1); the engine frame calls it
  // after a failed load.
  void (*unloadRace)(int keepScriptState) = nullptr;
  // The career's current selection to none; with `missionFinish` also its
  // location list reset (the race start).
  void (*resetCareerForRaceStart)(bool missionFinish) = nullptr;
  // The race frame and the map screen's overview frame, whose order
  // sequences the subsystems above race control.
  void (*raceFrame)() = nullptr;
  void (*overviewFrame)() = nullptr;
  // One simulation step (the race frame runs it while the race is not
  // paused).
  void (*simulationStep)() = nullptr;
  // A mission script's on-cancel handler is pending (no rewind then).
  bool (*onCancelPending)() = nullptr;
  // Settles the current mission objective, when there is one (the results).
  void (*finishCurrentObjective)() = nullptr;
  // Puts the loaded race back to its start without loading anything (the
  // pause menu's restart and the end of a quick restart).
  void (*restartRace)() = nullptr;
  // A mission's pause action: runs the script's cancel handler; true when
  // the handler took the action (no menu opens then).
  bool (*fireOnCancel)() = nullptr;
};
extern RaceHooks g_RaceHooks;
