#pragma once

#include <cstdint>

// The replay's shared state: written by race control, read by every
// subsystem that records or plays back.

// 1 while a replay plays.
extern int32_t ReplayMode;
// Set while race frames are recorded.
extern uint8_t ReplayRecording;
// The time line of the replay histories: reset to 0 at race load, advanced by
// the frame time while not in replay and not paused.
extern float ReplayRecordClock;
// The replay playback position on the ReplayRecordClock time line.
extern float ReplayTime;
