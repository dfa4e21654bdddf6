#pragma once

// The HUD's steps of a race load and start.

// Builds the HUD elements of every view and of the map screen for the race:
// first every element of every list goes. The element kinds (gauges,
// minimap, panels, countdown) follow with the HUD; until then the lists stay
// empty.
void CreateHUDElements();

// The race-display state back to its start at every race start.
void ResetRaceDisplay();
