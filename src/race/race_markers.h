#pragma once

#include <cstdint>

// The race's marker models (state/race_marker_models.h): the level step
// loads them from "stdstuff" in a fixed order; the unload frees them. The
// start-light gantry's four models go to the race line's StartGantryModels,
// where the gantry is drawn from.
#include "state/race_marker_models.h"

// The gate models the checkpoints use (-1 none): gate, start gate, finish
// gate, and the box-object choice.
struct GateModelChoice {
  int32_t Gate = -1;
  int32_t StartGate = -1;
  int32_t FinishGate = -1;
  int32_t BoxObject = -1;
};
extern GateModelChoice GateModels;

// Loads every marker model in the table's order (the gate choice made after
// the exchange marker) and switches the start light's lamps off.
void LoadRaceMarkerModels(int32_t waypointObjectSet);
// Frees them all; every slot and the choice back to -1.
void FreeRaceMarkerModels();
// The gate models of a waypoint-object set (0..5; 3 and other values keep
// the choice).
void SelectGateModels(int32_t set);
// The start light model's six lamps switched off (flag 0x8000 of its first
// six parts), when it has that many.
void SwitchStartLightsOff();
