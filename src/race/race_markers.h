#pragma once

#include <cstdint>

// The race's marker models (state/race_marker_models.h): the level step
// loads them from "stdstuff" in a fixed order; the unload frees them. The
// start-light gantry's four models go to the race line's StartGantryModels,
// where the gantry is drawn from.
#include "state/race_marker_models.h"

// Loads every marker model in the table's order (the gate choice made after
// the exchange marker) and switches the start light's lamps off.
void LoadRaceMarkerModels(int32_t waypointObjectSet);
// Frees them all; every slot and the choice back to -1.
void FreeRaceMarkerModels();
// The gate models of a waypoint-object set (0..5; 3 and other values keep
// the choice), then the route's checkpoints take their markers and gates:
// the stop marker (with a stop time) or the waypoint marker between the
// first and the last, the stop marker at the last; the gate model for a
// checkpoint between them that shows a gate, the start and finish gates at
// the ends when the set has them.
void SelectGateModels(int32_t set);
// The zone marker's colour (A8R8G8B8): its materials' diffuse takes the
// colour, their transparency the alpha (0 invisible, 255 opaque).
void SetZoneMarkerColour(uint32_t argb);
// The start light model's six lamps switched off (flag 0x8000 of its first
// six parts), when it has that many.
void SwitchStartLightsOff();
// The start light in a replay: its six lamps lit but for the pair
// floor(3 x time) mod 3, so the lit pairs run round three times a second;
// nothing without the model or with fewer than six parts.
void CycleStartLights(float time);
