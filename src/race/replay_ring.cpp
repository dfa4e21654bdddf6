#include "race/replay_ring.h"

#include "state/engine_frame.h"
#include "state/race_state.h"

void InitReplayRecording() {
  ReplayRecordClock = 0.0f;
}

void FreeReplayRing() {
  ReplayRecording = 0;
}
