#pragma once

// The race's own input besides the car controls: the race keys while the
// race runs, the pause menu's answer while it is paused, and the map
// screen's keys. So far only the pause menu's resume is read.
void ReadRaceInput();
void HandlePauseMenu();
void ReadOverviewInput();
