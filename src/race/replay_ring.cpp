#include "race/replay_ring.h"

#include "state/engine_frame.h"
#include "state/race_state.h"
#include "traffic/traffic_damage.h"

void InitReplayRecording() {
  ReplayRecordClock = 0.0f;
  TrafficHitNoteTime = -60.0f;
}

void FreeReplayRing() {
  ReplayRecording = 0;
}

void RecordReplayFrames() {}
