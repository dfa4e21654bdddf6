#pragma once

#include "state/replay_state.h"

// Frame timing of the engine frame.

// Time step of this frame in seconds (0 while paused); every per-frame update
// uses it.
extern float FrameTime;

// The race clock (node swing animation and marker glow phases outside
// replays), the replay playback position on the recording's time line (used
// in its place while ReplayMode is set) and the world animation clock
// (banner scroll, world animations); seconds.
extern float RaceClock;
extern float WorldAnimTime;
