#include "race/stunt_camera.h"

#include <new>

#include "state/race_state.h"
#include "state/views.h"

StuntCameraFlightRecord StuntFlight;
StuntCameraTrack StuntCamTrack;

bool ReserveStuntCameraKeys(StuntCameraTrack* track, int32_t n) {
  if (n <= track->Capacity) return true;
  delete[] track->Keys;
  const int32_t capacity = (n + 31) / 32 * 32;
  track->Keys = new (std::nothrow) StuntCameraKey[size_t(capacity)];
  track->Count = 0;
  track->Capacity = track->Keys ? capacity : 0;
  return track->Keys != nullptr;
}

void FreeStuntCameraKeys() {
  delete[] StuntCamTrack.Keys;
  StuntCamTrack = StuntCameraTrack{};
}

void BuildStuntCameraTrack(StuntCameraTrack* track) {
  int32_t kept = 0;
  for (int32_t i = 0; i < track->Count; ++i)
    if (track->Keys[i].Flags != 0) track->Keys[kept++] = track->Keys[i];
  track->Count = kept;
  track->FirstTime = kept > 0 ? track->Keys[0].Time : 0.0f;
  track->EndTime = kept > 0 ? track->Keys[kept - 1].Time : 0.0f;
}

bool EvaluateStuntCameraPose(float, StuntCameraPose*) {
  return false;
}

void EndStuntCameraFlight(bool) {
  StuntFlight.Running = 0;
  StuntFlight.EndTimer = -1;
  StuntCameraFlight = 0;
}

bool StuntCameraHasSuccessor() {
  return false;
}
