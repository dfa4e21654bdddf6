#pragma once

#include <atomic>
#include <cstdint>

// Race lifecycle state that the start-up code, the window procedure and the
// engine frame read.

// True while no race is loaded. Main thread only.
extern bool RaceUnloaded;

// The loader hand-shake. The loader thread writes these flags and the main
// thread polls them, so they are atomic: the thread clears LoaderBusy as its
// last write on failure and before it sets RaceLoaded on success, and the
// engine frame reads LoaderBusy, then LoaderFailed, then RaceLoaded.
//   LoaderBusy    a loader thread runs (set on the main thread before the
//                 thread starts)
//   LoaderFailed  the last load failed
//   RaceLoaded    a fully loaded race exists; the frame clears the back buffer
//                 only while it is clear
extern std::atomic<uint8_t> LoaderBusy;
extern std::atomic<uint8_t> LoaderFailed;
extern std::atomic<uint8_t> RaceLoaded;
// The end of the race has been handled (cleared by every full load and by
// the restart in place). Main thread only.
extern uint8_t RaceEnded;

// The race's free camera is on / its mouse-cursor mode is on (the cursor is
// shown). Read by the window procedure.
extern bool FreeCameraActive;
extern bool MouseCursorMode;

// 1 while a replay plays.
extern int32_t ReplayMode;
// Set while race frames are recorded for the replay.
extern uint8_t ReplayRecording;
// Set while the race is being rewound: the skid marks show only what was
// laid before the replay time.
extern uint8_t RewindFlag;
// The world's gravity in world units per second squared (a line of the
// debug tuning list): fire rises and splashes fall by it.
constexpr float kGravityDefault = 12.0f;
extern float Gravity;
// The physics world's extra gravity for bodies in the air (a line of the
// debug tuning list); the simulation step hands both to the world.
constexpr float kGravMulDefault = 1.635f;
extern float GravMul;
// The race draws the dynamic environment cube ("EnvMode" above 0 and no
// split screen); model drawing then binds it for views that are not cube faces.
extern uint8_t RaceUsesEnvMap;

// The start flight's path along the race line exists (race/start_flight.h)
// / a stunt-camera flight runs (race/stunt_camera.h); the HUD is held back
// meanwhile.
extern uint8_t StartFlightActive;
extern uint8_t StuntCamActive;

// Race-line points where the race starts and (open lines) ends, -1 none:
// set by the track loader and rewritten by the start-grid placement. The
// start-light gantry stands at both (the start banner, in a scenario without
// a start-line object, at the first of them that is set).
extern int32_t RaceStartPoint;
extern int32_t RaceFinishPoint;

// Every flag above back to its program-start value (no race loaded).
void ResetRaceState();
