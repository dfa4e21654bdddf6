#include "race/free_camera.h"

#include <cstring>

#include "state/views.h"

void UpdateFreeCamera() {}

void UpdateOverviewCamera() {
  std::memcpy(OverviewView.CamPos, Views[0].CamPos, sizeof OverviewView.CamPos);
  std::memcpy(OverviewView.CamRot, Views[0].CamRot, sizeof OverviewView.CamRot);
  if (!(OverviewView.ProjDist > 0.0f)) OverviewView.ProjDist = 1.0f;
  if (!(OverviewView.WindowParam > 0.0f)) OverviewView.WindowParam = 2.0f;
}
