#pragma once

#include <cstdint>

#include "state/race_info.h"

// The race load and unload sequences.

// The effects of a race at its load and at its restart, once the scenario,
// the cars, the traffic, the trains and the helicopters exist and before the
// first step: the pooled particles back to empty and the smoke emitters
// collected (the explosion templates are rebuilt between the two).
void ResetRaceEffects();

// Releases a loaded race; does nothing when none is loaded.
void UnloadRace(int flags);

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

// Releases everything the scenario load and the race load built on the
// scenario; afterwards every scenario count is 0 and ScenarioName is "nix".
// `keepScriptState` keeps the mission's script state (its timers go in any
// case). Harmless when nothing is loaded.
void UnloadScenario(bool keepScriptState);
