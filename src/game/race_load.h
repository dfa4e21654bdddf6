#pragma once

#include <cstdint>

#include "state/race_info.h"

// The race load and unload sequences: the loader thread's full load and
// quick restart, and the unload.

// Starts a loader thread (a quick restart when `quick` is not 0, else a full
// load) on RaceInfo. Waits while an earlier loader thread still runs. The
// thread clears LoaderBusy as its last action; the engine frame notices the
// end of the load.
void StartRaceLoader(uint8_t quick);

// The loader thread's bodies. A full load lasts at least MinFullLoadMs and a
// quick restart at least MinQuickLoadMs on the installed clock (the rest is
// slept); a failed full load ends at once.
void LoadRaceThread(RaceInfoRecord* info);
void RestartRaceThread(RaceInfoRecord* info);
extern uint32_t MinFullLoadMs;   // 4000
extern uint32_t MinQuickLoadMs;  // 1000

// Why the last load failed ("the level "X" did not load"); empty after a
// load that did not fail. Read it once LoaderFailed is seen set.
const char* RaceLoadFailure();

// The level step of a full load: physics world, scenario, traffic, walls,
// effects and the race's marker models. False when the scenario does not
// load (the world and the scenario are released again).
bool LoadRaceLevel(const RaceInfoRecord& info);

// The world boxes of the scenario's objects, no added objects, the named
// objects at their places with their bodies (with or without a mission
// state to publish them to); the full load's step after the race's
// resources.
void ResetRaceWorldObjects();

// Milliseconds the steps of the last full load took (on the installed
// clock's counter): the level, each car, the race-wide resources, the whole
// load before its padding.
struct RaceLoadTimesRecord {
  double Level = 0;
  double Cars[8] = {};
  double Resources = 0;
  double Total = 0;
};
extern RaceLoadTimesRecord RaceLoadTimes;

// Releases a loaded race after waiting for a running loader thread; does
// nothing when none is loaded. `keepScriptState` 1 keeps the mission's
// script state (the front end has already prepared the next one).
void UnloadRace(int keepScriptState);
// The last unload step: physics world, marker models, objective, obstacle
// tracker, scenario, traffic, trailers, trains and helicopters.
void UnloadRaceWorld(bool keepScriptState);

// The effects of a race at its load and at its restart, once the scenario,
// the cars, the traffic, the trains and the helicopters exist and before the
// first step: the pooled particles back to empty and the smoke emitters
// collected (the explosion templates are rebuilt before).
void ResetRaceEffects();

// Loads the race's scenario (race.ScenarioName, variant race.ScenarioVariant
// when it is 1..3, else 1) and the track `trackNumber`: the scenario's files
// (LoadScenarioFiles), then the road network, waypoints, rail paths and the
// track. True when the scenario, its road network and the track loaded;
// false when the start view, terrain or grid file is missing or damaged, a
// terrain buffer cannot be made, or the road network or track does not load
// (each with a line in the debug log). A failed load leaves partly filled
// records that UnloadScenario releases; ScenarioLoaded is set only by a load
// that succeeded.
bool LoadScenario(const RaceInfoRecord& race, int32_t trackNumber);

// The script steps of the full race load and of the restart in place, after
// traffic and props and before the HUD elements: show counts back to 1, the
// script world cleared keeping its state (the triggers of a previous load
// go, timers are dropped), the events "OnLoadingDone" and
// "InitDialogFunctions", then the scenario's trigger file
// "Scenarios\<name>\V<variant>\<name>.trg" with its script tables bound.
void LoadRaceScripts();

// Releases everything the scenario load and the race load built on the
// scenario; afterwards every scenario count is 0 and ScenarioName is "nix".
// `keepScriptState` keeps the mission's script state (its timers go in any
// case). Harmless when nothing is loaded.
void UnloadScenario(bool keepScriptState);
