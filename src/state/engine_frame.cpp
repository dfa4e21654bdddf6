/*
 * Holds the frame clocks and sets them back together, to the same values as the initialisers here.
 */
#include "state/engine_frame.h"

float FrameTime = 0.0f;
float PrevFrameTime = 0.0f;
uint32_t LastFrameTick = 0;
uint32_t PrevFrameDuration = 20;
float FrameTimeScale = 1.0f;
int32_t FramesSinceLoad = 0;
float ControllerCheckDelay = 0.0f;
uint8_t LastFrameWasReplay = 0;
uint8_t MovieCapture = 0;
float RaceClock = 0.0f;
float ReplayTime = 0.0f;
float WorldAnimTime = 0.0f;
float ReplayRecordClock = 0.0f;

void ResetFrameClocks() {
  FrameTime = PrevFrameTime = 0.0f;
  LastFrameTick = 0;
  // In milliseconds: a plausible frame length, so that the first frame does not read a duration of
  // 0.
  PrevFrameDuration = 20;
  FrameTimeScale = 1.0f;
  FramesSinceLoad = 0;
  ControllerCheckDelay = 0.0f;
  LastFrameWasReplay = 0;
  MovieCapture = 0;
  RaceClock = ReplayTime = WorldAnimTime = ReplayRecordClock = 0.0f;
}
