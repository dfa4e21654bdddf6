#pragma once

// Frame timing of the engine frame.

// Time step of this frame in seconds (0 while paused); every per-frame update
// uses it.
extern float FrameTime;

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

// Every clock above back to 0 (its program-start value).
void ResetFrameClocks();
