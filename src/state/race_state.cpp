#include "state/race_state.h"

bool RaceUnloaded = true;
bool FreeCameraActive = false;
bool MouseCursorMode = false;
int32_t ReplayMode = 0;
uint8_t ReplayRecording = 0;
uint8_t RaceUsesEnvMap = 0;
int32_t RaceLineMarkerPoints[2] = {-1, -1};

void ResetRaceState() {
  RaceUnloaded = true;
  FreeCameraActive = false;
  MouseCursorMode = false;
  ReplayMode = 0;
  ReplayRecording = 0;
  RaceUsesEnvMap = 0;
  RaceLineMarkerPoints[0] = RaceLineMarkerPoints[1] = -1;
}
