#pragma once

// Frame timing of the engine frame.

// Time step of this frame in seconds (0 while paused); every per-frame update
// uses it.
extern float FrameTime;
