#include "race/stunt_camera.h"

#include "state/race_state.h"
#include "state/views.h"

StuntCameraFlightRecord StuntFlight;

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
