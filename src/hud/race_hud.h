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

// The race-display state back to its start at every race start
// (race_overlays.h).
void ResetRaceDisplay();

// What the rear-view mirror, the distance bar, the waypoint arrow and the
// view overlays share in the race frame:
// The mission script asks for the mirror (RaceInfo.ShowMirror); cleared at
// every race start.
extern uint8_t ScriptShowMirror;
// How far the sliding-in mirror pushes what lies below it, in pixels
// (written by the mirror every update).
extern float MirrorSlideOffset;
// An objective's target is close behind the watched car: set by the
// distance bar's update; every race frame moves it to the previous frame's
// flag and clears it before the HUD updates.
extern uint8_t MirrorTargetBehind;
extern uint8_t MirrorTargetBehindPrev;
