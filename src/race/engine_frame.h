#pragma once

// Frame timing of the engine frame.

// Time step of this frame in seconds (0 while paused); every per-frame update
// uses it.
extern float FrameTime;

// The time line of the replay histories: reset to 0 at race load, advanced by
// the frame time while not in replay and not paused.
extern float ReplayRecordClock;
