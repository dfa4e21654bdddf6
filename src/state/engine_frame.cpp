#include "state/engine_frame.h"

float FrameTime = 0.0f;
float RaceClock = 0.0f;
float ReplayTime = 0.0f;
float WorldAnimTime = 0.0f;
float ReplayRecordClock = 0.0f;

void ResetFrameClocks() {
  FrameTime = RaceClock = ReplayTime = WorldAnimTime = ReplayRecordClock = 0.0f;
}
