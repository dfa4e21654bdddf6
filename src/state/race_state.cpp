/*
 * Defines the race lifecycle flags, the gravity values and the race-line end points, together with
 * the reset that returns them to their program-start values.
 */
#include "state/race_state.h"

bool RaceUnloaded = true;
std::atomic<uint8_t> LoaderBusy{0};
std::atomic<uint8_t> LoaderFailed{0};
std::atomic<uint8_t> RaceLoaded{0};
uint8_t RaceEnded = 0;
bool FreeCameraActive = false;
bool MouseCursorMode = false;
int32_t ReplayMode = 0;
uint8_t ReplayRecording = 0;
uint8_t RewindFlag = 0;
float Gravity = kGravityDefault;
float GravMul = kGravMulDefault;
uint8_t RaceUsesEnvMap = 0;
uint8_t StartFlightActive = 0;
uint8_t StuntCamActive = 0;
int32_t RaceStartPoint = -1;
int32_t RaceFinishPoint = -1;

// Each atomic is stored separately, so the reset as a whole is not one atomic step for a loader
// thread running meanwhile.
void ResetRaceState() {
  RaceUnloaded = true;
  LoaderBusy = 0;
  LoaderFailed = 0;
  RaceLoaded = 0;
  RaceEnded = 0;
  FreeCameraActive = false;
  MouseCursorMode = false;
  ReplayMode = 0;
  ReplayRecording = 0;
  RewindFlag = 0;
  Gravity = kGravityDefault;
  GravMul = kGravMulDefault;
  RaceUsesEnvMap = 0;
  StartFlightActive = 0;
  StuntCamActive = 0;
  RaceStartPoint = RaceFinishPoint = -1;
}
