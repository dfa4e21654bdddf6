/*
 * Shows where to go next as a 3D arrow before the camera, with the distance as text. Update looks
 * the target up and turns its changes into two blends, one for the arrow that comes and one for
 * the arrow that leaves. PreDraw places, turns and fades the two models by these blends, and Draw
 * writes the distance with an opacity taken from them. Both show the state the last Update left;
 * only LeavingRotation is set while drawing.
 */
#include "hud/waypoint_arrow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/waypoints.h"
#include "frame/math3d.h"
#include "frame/settings.h"
#include "hud/hud_element.h"
#include "hud/race_hud.h"
#include "hud/race_overlays.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/models/model_draw.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/view_setup.h"
#include "state/car_record.h"
#include "state/mission_objective.h"
#include "state/missions_cases.h"
#include "state/race_info.h"
#include "state/race_marker_models.h"
#include "state/views.h"

namespace {

constexpr float kArrowScale = 0.005f;

void Copy3(float* to, const float* from) {
  to[0] = from[0], to[1] = from[1], to[2] = from[2];
}

// The first waypoint of the route of the career's selected map point.
bool CareerTarget(float* out) {
  const MissionsCasesData* career = CurrentCareer;
  if (!career) return false;
  const int32_t point = career->SelectedMapPoint;
  // Each index comes from the record before it, so each is checked before use; a failure lets the
  // search go on to the next source.
  if (point < 0 || size_t(point) >= career->MapPoints.size()) return false;
  const int32_t route = career->MapPoints[size_t(point)].Route;
  const WaypointTablesRecord& t = WaypointTables;
  if (!t.routes || route < 0 || route >= t.routeCount) return false;
  const int32_t first = t.routes[route].FirstWaypoint;
  if (!t.waypoints || first < 0 || first >= t.waypointCount) return false;
  Copy3(out, t.waypoints[first].Pos);
  return true;
}

// The next waypoint of a route race for the watched car.
bool RouteTarget(float* out) {
  if (RaceType != 3 && RaceType != 4) return false;
  const AutoStruct* c = CurrentWatchedCar();
  if (!c || (c->Flags & (CF_Finished | CF_StartHold))) return false;
  const int32_t next = c->Race.LastGate + 1;
  if (next < 0 || next >= ActiveRouteCount || !ActiveRoute || c->Race.CatchTimer > 0.0f) return false;
  Copy3(out, c->RaceLineOverride ? c->Track.LinePos : ActiveRoute[next].Pos);
  return true;
}

}  // namespace

bool FindWaypointTarget(float* target) {
  if (CareerTarget(target)) return true;
  if (CurrentObjective) {
    if (CurrentObjective->GetWaypointPos(target)) return true;
    int32_t kind = 0;
    if (CurrentObjective->GetTargetPos(target, &kind)) return true;
  }
  return RouteTarget(target);
}

void WaypointDistanceText(float metres, char* out, size_t size) {
  // The clamp keeps the value inside int32_t, since a float beyond that range has no defined
  // conversion. 12.5 becomes 13.
  const float whole = std::isfinite(metres) ? std::floor(std::clamp(metres, -1.0e9f, 1.0e9f) + 0.5f) : 0.0f;
  std::snprintf(out, size, "%i m", int32_t(whole));
}

void WaypointArrowRotation(const float* target, const float* carPos, const float* carForward,
                           const float* camUp, const float* camForward, float v, float ahead, float* out) {
  float D[3] = {target[0] - carPos[0], target[1] - carPos[1], target[2] - carPos[2]};
  const float L = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  if (L < 150.0f) D[1] *= L / 150.0f;  // the arrow flattens near the target
  // The 30 units of heading keep a usable direction when the target lies at the car, where the
  // difference alone would be zero.
  const float dir[3] = {D[0] + 30.0f * carForward[0], D[1] + 30.0f * carForward[1],
                        D[2] + 30.0f * carForward[2]};
  const float up[3] = {5.0f * v * camUp[0] + ahead * camForward[0],
                       5.0f * v * camUp[1] + ahead * camForward[1],
                       5.0f * v * camUp[2] + ahead * camForward[2]};
  MatrixFromDirUpScalars3(out, dir[0], dir[1], dir[2], up[0], up[1], up[2]);
}

HUDElement_Waypoint::HUDElement_Waypoint() = default;

void HUDElement_Waypoint::Start() {
  HUDElement::Start();
  for (int k = 0; k < 3; ++k) Target[k] = PreviousTarget[k] = 0.0f;
  Shown = Switching = 0;
  ShowBlend = SwitchBlend = 0.0f;
}

void HUDElement_Waypoint::Update(float seconds) {
  HUDElement::Update(seconds);
  if (Closing && Alpha <= 0.0f) {
    // The element frees itself once it is closed and faded out: it must come from new, and neither
    // this function nor its caller may touch it afterwards.
    delete this;
    return;
  }
  float found[3];
  const bool hasTarget = FindWaypointTarget(found);
  if (Shown) ShowBlend = std::min(ShowBlend + 2.0f * seconds, 1.0f);
  if (Switching) {
    SwitchBlend += 2.0f * seconds;
    if (SwitchBlend > 1.0f) {
      SwitchBlend = 0.0f;
      Switching = 0;
    }
  }
  if (Shown && hasTarget) {
    const float dx = found[0] - Target[0], dy = found[1] - Target[1], dz = found[2] - Target[2];
    // Compares squares: a target that moves over 100 units in one update counts as a new one and
    // gets a change of arrows, while a smaller move is just followed.
    if (dx * dx + dy * dy + dz * dz > 10000.0f) {
      Copy3(PreviousTarget, Target);
      Switching = 1;
      SwitchBlend = ShowBlend = 0.0f;
    }
    Copy3(Target, found);
  } else if (Shown) {
    // Without a target only the leaving arrow remains, and Distance keeps its last value for the
    // text that fades with it.
    Copy3(PreviousTarget, Target);
    Switching = 1;
    SwitchBlend = 0.0f;
    Shown = 0;
  } else if (hasTarget) {
    Copy3(Target, found);
    ShowBlend = 0.0f;
    Shown = 1;
  }
  if (Shown) {
    if (const AutoStruct* c = CurrentWatchedCar()) {
      const Vec3& p = c->Body.position;
      // Target is in world units and the body position in metres, ten units to the metre.
      const float d[3] = {0.1f * Target[0] - p.x, 0.1f * Target[1] - p.y, 0.1f * Target[2] - p.z};
      Distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
  }
}

void HUDElement_Waypoint::PreDraw() {
  if (!Shown && !Switching) return;
  ViewRecord* previous = CurrentView ? CurrentView : &Views[0];
  // A copy of the view with the near plane of the start projection, for
  // this call only: its list gets no elements.
  ViewRecord view;
  CopyCurrentView(&view);
  view.ProjDist = Projection.StartProj;
  // CurrentView points at a local from here on, so every way out must put the previous view back
  // first.
  CurrentView = &view;
  BuildViewProjection(&view, ProjectionMatrix, false);
  SetupCameraPass(&view);
  BeginModelDrawing();
  const bool shadows = ShadowsFlag;
  ShadowsFlag = false;
  SendShadowsFlag();

  const float* P = view.CamPos;
  const float U[3] = {view.CamRot[1], view.CamRot[4], view.CamRot[7]};
  const float F[3] = {view.CamRot[2], view.CamRot[5], view.CamRot[8]};
  const float h = view.ViewportRect[3];
  // The mirror pushes the arrow down: in a view 600 high an offset of 96 gives 0.8 - 0.4 = 0.4.
  const float v = h > 0.0f ? 0.8f - 2.5f * MirrorSlideOffset / h : 0.8f;
  const float d0 = Projection.StartProj * 1.4285715f;
  const int32_t slot = RaceMarkerModels[kMarkerArrow1];
  const AutoStruct* car = ViewedCarIndex >= 0 && ViewedCarIndex < CarCount && ViewedCarIndex < kCarSlots
                              ? &CarArray[ViewedCarIndex]
                              : nullptr;
  const float carForward[3] = {car ? car->Rot[2] : 0.0f, car ? car->Rot[5] : 0.0f, car ? car->Rot[8] : 1.0f};
  const float carPos[3] = {car ? car->Pos[0] : P[0], car ? car->Pos[1] : P[1], car ? car->Pos[2] : P[2]};
  auto placed = [&](float d, float* at) {
    for (int k = 0; k < 3; ++k) at[k] = P[k] + v * U[k] + d * F[k];
  };
  if (Shown) {
    // The new arrow starts 0.6 further away and invisible; at ShowBlend 0.5 it is 0.3 off its
    // place and at half of Alpha.
    const float d = d0 + 0.6f * (1.0f - ShowBlend);
    float at[3], rotation[9];
    placed(d, at);
    WaypointArrowRotation(Target, carPos, carForward, U, F, v, d, rotation);
    DrawModel(slot, rotation, at[0], at[1], at[2], kArrowScale, 0.0f, nullptr, nullptr, -1, -1, false,
              Alpha * ShowBlend, false, false);
  }
  if (Switching) {
    const float d = d0 - 0.6f * SwitchBlend;
    float at[3];
    placed(d, at);
    // SwitchBlend is exactly 0 only until Update first advances it. The rotation is taken then and
    // reused, so the leaving arrow does not turn to follow the car or camera.
    if (SwitchBlend == 0.0f)
      WaypointArrowRotation(PreviousTarget, carPos, carForward, U, F, v, d, LeavingRotation);
    DrawModel(slot, LeavingRotation, at[0], at[1], at[2], kArrowScale, 0.0f, nullptr, nullptr, -1, -1, false,
              (1.0f - SwitchBlend) * Alpha, false, false);
  }

  ShadowsFlag = shadows;
  SendShadowsFlag();
  EndModelDrawing();
  CurrentView = previous;
  // The projection and camera were set up for the copy, so they are set up again for the view
  // itself.
  BuildViewProjection(previous, ProjectionMatrix, false);
  SetupCameraPass(previous);
  DeleteViewHudElements(&view);
}

void HUDElement_Waypoint::Draw() {
  float f;
  // The text starts at half strength when an arrow appears, so it stays visible while targets
  // change, and fades to nothing only when the target is lost.
  if (Shown)
    f = (ShowBlend + 1.0f) * Alpha * 0.5f;
  else if (Switching)
    f = (1.0f - SwitchBlend) * Alpha;
  else
    return;
  if (!(f > 0.0f)) return;
  char text[32];
  WaypointDistanceText(Distance, text, sizeof text);
  const uint32_t a = uint32_t(std::clamp(std::floor(255.0f * f + 0.5f), 0.0f, 255.0f));
  DrawShadowedFontText(EngineFonts[kVecFont_BI], kTextAlignCentre | kTextAlignMiddle, text, (X0 + X1) * 0.5f,
                       (Y0 + Y1) * 0.5f, 20.0f, a << 24 | 0xFFCC00u, false);
}
