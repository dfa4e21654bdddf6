#pragma once

#include <cstdint>

#include "state/race_info.h"

// The race load and unload sequences.

// The effects of a race at its load and at its restart, once the scenario,
// the cars, the traffic, the trains and the helicopters exist and before the
// first step: the pooled particles back to empty and the smoke emitters
// collected (the explosion templates are rebuilt between the two).
void ResetRaceEffects();

// The world of a race on the loaded scenario: the physics world with the
// level body and the boundary walls on the grid's edges, the world boxes of
// the scenario's objects, no added objects and no props, the named objects
// at their places with their bodies, the effects reset (explosion templates
// included), the debris model and the props' and explosions' samples. False
// (logged) when the physics world cannot be made.
bool LoadRaceWorld();
// Its release before the scenario goes: the props back to their objects,
// the debris model, the samples and the physics world.
void UnloadRaceWorldObjects();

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
