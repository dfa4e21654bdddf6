#pragma once

// The engine's one entry point per frame, called by the front end's main
// loop after its input and GUI update and before it draws the GUI. Does
// nothing while the loader thread is busy; after a failed load it unloads the
// race and posts "BadDisc" once; on the first frame after a load it warms up
// the textures, starts the sound buffer and reports "LoadReadyRace" (or
// "LoadReadyReplay" in the status cell for a replay). Otherwise it computes
// the time step (StepFrameTime) and runs exactly one of the overview frame
// (map screen), the race frame or the replay frame, then leaves the device
// as the GUI drawing expects it.
void EngineFrame();
