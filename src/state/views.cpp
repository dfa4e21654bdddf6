/*
 * Defines the camera views and race-wide camera switches with their start values;
 * ResetCameraSwitches leaves the views and the per-player modes alone.
 */
#include "state/views.h"

ViewRecord Views[kViewSlots];
ViewRecord OverviewView = [] {
  ViewRecord v;
  v.AlwaysShowHUD = 1;
  return v;
}();
// An alias of the list inside OverviewView, not a second list.
HUDList& MapScreenHUD = OverviewView.ViewHud;
ViewRecord* CurrentView = &Views[0];
int32_t ViewCount = 1;
int32_t SafeRect[4] = {0, 0, 0, 0};
int32_t CameraViewMode[kPlayerSlots] = {1, 1, 1, 1, 1};
int32_t PrevCameraMode[kPlayerSlots] = {-1, -1, -1, -1, -1};
uint8_t DemoCamera = 0;
float DemoTimer = 0;
uint8_t ReplayOrbitCamera = 0;
float CockpitPitch = 0;

void ResetCameraSwitches() {
  DemoCamera = ReplayOrbitCamera = 0;
  DemoTimer = CockpitPitch = 0.0f;
}
