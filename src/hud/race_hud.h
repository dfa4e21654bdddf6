#pragma once

#include <cstdint>

// The HUD's steps of a race load and start.

// The factory of the HUD elements: empties the five view lists and the map
// screen's list (update counters 0, lists visible), then builds the elements
// of the race kind: a single view's gauges, panels, mirror, waypoint arrow,
// minimap and countdown in view 0's list; in split screen each player's
// panel, minimap and gauges in views 1 to n and the countdown over the whole
// screen in view 0's; the map screen's two panels. Runs at the end of a full
// load (on the loader thread, while the engine frame idles) and at a restart
// from the pause menu; the views are set up before.
void CreateHUDElements();

// The race-display state back to its start at every race start.
void ResetRaceDisplay();

// The mission script asks for the rear-view mirror (RaceInfo.ShowMirror);
// cleared at every race start.
extern uint8_t ScriptShowMirror;
