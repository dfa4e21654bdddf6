#pragma once

#include <cstdint>

// The race's own input besides the car controls: the race keys and the
// players' pause, skip and mirror buttons while the race runs, the pause
// menu's answer while it is paused, and the map screen's keys and camera
// controls.

// Seconds spent in the pause menu; past 5 the demo camera starts.
extern float PauseMenuTimer;
constexpr float kPauseDemoDelay = 5.0f;

// While paused: the engine command (1 resume, 2 restart in place, 3 map
// screen) is applied; a race that resumes takes the options again (game
// options, sample volumes, fog, every car's handling) and forgets the
// presses made in the menu. Still paused, the demo camera starts after 5 s
// in the menu (never over the map screen).
void HandlePauseMenu();
// The race keys: F4 name tags, F5 (not in split screen) the first player's
// next input port, F11 a screenshot; shows the HUD. Always true.
bool HandleRaceKeys();
// While the race runs: the race keys, then per controlling player the
// mirror button, and the pause button (the start flight's skip while it can
// be skipped; in a mission the script's cancel handler first).
void ReadRaceInput();
// The map screen: the pause menu again, the legend and information keys,
// the fly-to the player's car, and the overview camera's pan and height at
// a speed proportional to its height above the watched car.
void ReadOverviewInput();
