#pragma once

// Race lifecycle state that the start-up code and the window procedure read.

// True while no race is loaded.
extern bool RaceUnloaded;
// The race's free camera is on / its mouse-cursor mode is on (the cursor is
// shown). Read by the window procedure.
extern bool FreeCameraActive;
extern bool MouseCursorMode;

// Releases a loaded race; does nothing when none is loaded.
void UnloadRace(int flags);
