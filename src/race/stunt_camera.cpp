#include "race/stunt_camera.h"

#include "state/views.h"

StuntCameraFlightRecord StuntCameraFlight;

bool EvaluateStuntCameraPose(float, StuntCameraPose*) {
  return false;
}

void EndStuntCameraFlight(bool) {
  StuntCameraFlight.Running = 0;
  StuntCameraFlight.EndTimer = -1;
  StuntCamActive = 0;
}

bool StuntCameraHasSuccessor() {
  return false;
}
