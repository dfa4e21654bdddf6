#pragma once

// The race's own input besides the car controls: the race keys while the
// race runs, the pause menu's answer while it is paused, and the map
// screen's keys: the pause menu from the map screen, its legend and
// information keys. Panning the overview camera follows with it.
void ReadRaceInput();
void HandlePauseMenu();
void ReadOverviewInput();
