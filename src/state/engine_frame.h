#pragma once

#include <cstdint>

// Frame timing of the engine frame.

// Time step of this frame in seconds (0 while paused); every per-frame update
// uses it.
extern float FrameTime;
// FrameTime of the frame before (read by the replay frame).
extern float PrevFrameTime;
// Millisecond timer at the previous engine frame, and the duration of the
// frame before in milliseconds; the loaders set them to now and 20.
extern uint32_t LastFrameTick;
extern uint32_t PrevFrameDuration;
// Factor for the next time step, set for one frame by the chase camera or the
// replay frame; back to 1 after every use.
extern float FrameTimeScale;
// Frames run since the last load was noticed.
extern int32_t FramesSinceLoad;
// The race frame checks for lost controllers only while this is below 0;
// 0.5 s when a load is noticed.
extern float ControllerCheckDelay;
// The frame before was a replay frame.
extern uint8_t LastFrameWasReplay;
// Movie frames are captured: every step is 0.04 s times the time scale.
extern uint8_t MovieCapture;

// The race clock (node swing animation and marker glow phases outside
// replays), the replay playback position on the recording's time line (used
// in its place while ReplayMode is set) and the world animation clock
// (banner scroll, world animations); seconds.
extern float RaceClock;
extern float ReplayTime;
extern float WorldAnimTime;
// The time line of the replay histories: reset to 0 at race load, advanced by
// the frame time while not in replay and not paused.
extern float ReplayRecordClock;

// Every value above back to its program-start value.
void ResetFrameClocks();
