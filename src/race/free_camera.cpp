#include "race/free_camera.h"

#include <algorithm>

#include "cars/car_record.h"
#include "frame/settings.h"
#include "hud/map/map_screen.h"
#include "state/missions_cases.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace {

constexpr float kOverviewRise = 3000.0f;
constexpr float kFarPlane = 16384.0f;

void ClampOverviewHeight(ViewRecord& o) {
  const float low = TerrainMaxY + o.ProjDist + 1.0f, high = TerrainMinY + kFarPlane - 1.0f;
  o.CamPos[1] = std::min(std::max(o.CamPos[1], low), high);
}

}  // namespace

void UpdateFreeCamera() {}

void EnterOverview() {
  ViewRecord& o = OverviewView;
  const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  std::copy(down, down + 9, o.CamRot);
  const AutoStruct* car =
      PlayerCarIndex >= 0 && PlayerCarIndex < kCarSlots ? &CarArray[PlayerCarIndex] : nullptr;
  if (car) std::copy(car->Pos, car->Pos + 3, o.CamPos);
  o.CamPos[1] += kOverviewRise;
  ClampOverviewHeight(o);
  std::copy(o.CamPos, o.CamPos + 3, o.CamPrevPos);
  std::copy(o.CamPos, o.CamPos + 3, o.CamAltPos);
  if (auto* infos = static_cast<HUDElement_MapInfos*>(FindHudElement(MapScreenHUD, kHudKindMapInfos))) {
    const MissionsCasesData* career = CurrentCareer;
    infos->CareerComplete = career && career->GetCompletionPercent() >= 100;
  }
}

void UpdateOverviewCamera() {
  ViewRecord& o = OverviewView;
  ClampOverviewHeight(o);
  o.ProjDist = Projection.StartProj > 0.0f ? Projection.StartProj : 1.0f;
  o.WindowParam = 2.0f;
  std::copy(o.CamPos, o.CamPos + 3, o.CamPrevPos);
}
