#include "state/race_state.h"

bool RaceUnloaded = true;
bool FreeCameraActive = false;
bool MouseCursorMode = false;
int32_t ReplayMode = 0;
uint8_t RaceUsesEnvMap = 0;

void ResetRaceState() {
  RaceUnloaded = true;
  FreeCameraActive = false;
  MouseCursorMode = false;
  ReplayMode = 0;
  RaceUsesEnvMap = 0;
}
