/*
 * Defines the replay's shared mode, recording flag and clocks, all starting at zero.
 */
#include "state/replay_state.h"

int32_t ReplayMode = 0;
uint8_t ReplayRecording = 0;
float ReplayRecordClock = 0.0f;
float ReplayTime = 0.0f;
