#pragma once

#include <thread>

// The three frame kinds of the engine frame and the loader thread's handle.
// So far each frame kind begins the scene (the frames draw the 3D pass
// themselves); the race, the map screen and the replay fill them in.

// The map screen over the paused race.
void OverviewFrame();
// One frame of the running race.
void RaceFrame();
// One frame of the replay.
void RunReplayFrame();
// The teardown the engine frame uses instead of the unload when a load fails
// while a replay plays: afterwards no replay plays and no race is loaded.
void TearDownReplay();

// The last race loader thread; the engine frame closes it (joins it) when it
// notices the end of the load.
extern std::thread LoaderThread;
