#include "state/views.h"

ViewRecord Views[kViewSlots];
ViewRecord OverviewView = [] {
  ViewRecord v;
  v.AlwaysShowHUD = 1;
  return v;
}();
HUDList& MapScreenHUD = OverviewView.ViewHud;
ViewRecord* CurrentView = &Views[0];
int32_t ViewCount = 1;
int32_t SafeRect[4] = {0, 0, 0, 0};
int32_t CameraViewMode[kPlayerSlots] = {};
int32_t PrevCameraMode[kPlayerSlots] = {-1, -1, -1, -1, -1};
