#pragma once

#include <cstdint>

// Race lifecycle state that the start-up code and the window procedure read.

// True while no race is loaded.
extern bool RaceUnloaded;
// The race's free camera is on / its mouse-cursor mode is on (the cursor is
// shown). Read by the window procedure.
extern bool FreeCameraActive;
extern bool MouseCursorMode;

// 1 while a replay plays.
extern int32_t ReplayMode;
// The race draws the dynamic environment cube ("EnvMode" above 0 and no
// split screen); model drawing then binds it for views that are not cube faces.
extern uint8_t RaceUsesEnvMap;

// Every flag above back to its program-start value (no race loaded).
void ResetRaceState();
