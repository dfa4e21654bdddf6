#pragma once

#include <cstdint>

// What race control keeps for the scenario drawing besides the race's
// marker models (state/race_marker_models.h), the active route
// (state/active_route.h), the game switches (state/race_info.h), the race
// start's switches (state/race_rules.h: no ideal-line markers in the test
// centre) and the car the frame draws for (ViewedCarIndex,
// state/car_record.h). Race control writes them; the object list reads them.

// The ideal-line option (0 off).
extern uint8_t IdealLineOption;

// Everything above back to its program-start value.
void ResetRaceDrawing();
