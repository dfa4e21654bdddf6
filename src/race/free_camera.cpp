/*
 * Moves two cameras: the free one steered by the mouse, and the overview one looking straight down
 * at the terrain. The free camera keeps an unrolled base rotation between frames, applies the
 * mouse action to it and adds the roll only when writing the view, so the roll never disturbs the
 * steering. Attached to a car, it either keeps its pose in a smoothed car frame or is shifted by
 * the car's movement. The overview camera is held within limits that depend on its height and
 * window, and can glide to a car.
 */
#include "race/free_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cars/car_record.h"
#include "frame/input.h"
#include "frame/math3d.h"
#include "frame/settings.h"
#include "hud/map/map_screen.h"
#include "platform/window.h"
#include "race/rewind.h"
#include "state/engine_frame.h"
#include "state/missions_cases.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"

// The point the camera orbits, in world coordinates; it moves along with the camera when panning
// or dollying.
float FreeCamCentre[3];
float FreeCamLocalCentre[3];
// In attach mode 1 the camera's place in the car's damped frame, in mode 2 the point fixed to the
// car whose movement carries the camera.
float FreeCamLocalPos[3];
float FreeCamLocalRot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float FreeCamDistance = 20.0f;
// In radians, kept apart from the base rotation.
float FreeCamRoll;
float FreeCamAltHold;

// Seconds left for the glide to OverviewFlyCar; 0 means no glide is running.
float OverviewFlyTime;
int32_t OverviewFlyCar;

namespace {

constexpr float kOverviewRise = 3000.0f;
constexpr float kFarPlane = 16384.0f;
constexpr float kRollPerCount = 0.0062831854f;  // a full turn per 1000 counts
constexpr float kAltTap = 0.25f;
constexpr float kOrbitRate = 0.0025f;
constexpr float kTurnRate = 0.002f;

// The rotation the free camera wrote last frame (rolled) and the one it
// works on (unrolled); another camera that moved the view in between
// hands its rotation over.
float g_WrittenRot[9];
float g_BaseRot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Attach mode 2: the carried point's world position last frame.
float g_CarriedPrev[3];
// False until one frame has stored a position, so attaching causes no jump from an old one.
bool g_CarriedValid = false;

// Matrices are stored row by row, and their columns are the right, up and forward axes.
void Column(const float* m, int c, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = m[k * 3 + c];
}

// Works in a local array, so the output may be one of the inputs.
void MulMat(float* out, const float* a, const float* b) {
  float r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::memcpy(out, r, sizeof r);
}

void MulVec(float* out, const float* m, const float* v) {
  float r[3];
  for (int k = 0; k < 3; ++k) r[k] = m[k * 3] * v[0] + m[k * 3 + 1] * v[1] + m[k * 3 + 2] * v[2];
  std::memcpy(out, r, sizeof r);
}

// Looks from `pos` at `centre` and puts the camera exactly `distance` away.
void LookAtCentre(float* pos, float* rot, const float* centre, float distance) {
  float d[3] = {centre[0] - pos[0], centre[1] - pos[1], centre[2] - pos[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // With the camera on the centre there is no direction to normalise, and the division is skipped.
  if (len > 1e-6f)
    for (float& c : d) c /= len;
  MatrixLookDir3(rot, d);
  // Placing the camera back along the new forward axis restores the exact distance, which the
  // sideways step of an orbit would otherwise increase each time.
  for (int k = 0; k < 3; ++k) pos[k] = centre[k] - rot[k * 3 + 2] * distance;
}

// Rotates v about the unit axis by angle.
void RotateAbout(float* v, const float* axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float dot = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
  const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                          axis[0] * v[1] - axis[1] * v[0]};
  // Rodrigues' rotation formula; the axis must have unit length.
  for (int k = 0; k < 3; ++k) v[k] = v[k] * c + cross[k] * s + axis[k] * dot * (1.0f - c);
}

// The mouse action on one pose (world or the car's damped frame).
void MouseAction(float* pos, float* rot, float* centre, uint32_t buttons, float dx, float dy, float step) {
  float right[3], up[3], fwd[3];
  Column(rot, 0, right);
  Column(rot, 1, up);
  Column(rot, 2, fwd);
  const float dist = FreeCamDistance;
  switch (buttons) {
    case 0:  // orbit
      // The step grows with the distance, so the same mouse movement turns by about the same angle
      // at any range: 100 counts at distance 20 move 5 units, roughly a quarter of a radian.
      for (int k = 0; k < 3; ++k) pos[k] += (right[k] * dx - up[k] * dy) * dist * kOrbitRate;
      LookAtCentre(pos, rot, centre, dist);
      break;
    case 1:  // zoom
      // Zoom is proportional: 40 counts at distance 20 give 20 * 1.1 = 22, then the limits apply.
      FreeCamDistance = std::clamp(dist * (1.0f + dy * kOrbitRate), kFreeCamMinDistance, kFreeCamMaxDistance);
      LookAtCentre(pos, rot, centre, FreeCamDistance);
      break;
    case 2:  // pan
      for (int k = 0; k < 3; ++k) {
        // Camera and centre get the same shift, so direction and distance stay; with a step of
        // 0.125, 40 counts move 5 units.
        const float shift = (right[k] * dx - up[k] * dy) * step;
        pos[k] += shift;
        centre[k] += shift;
      }
      break;
    case 3: {  // turn in place
      const float worldUp[3] = {0, 1, 0};
      RotateAbout(fwd, worldUp, dx * kTurnRate);
      // The right axis is turned along with the forward axis, so the pitch below is about the new
      // heading's side axis.
      RotateAbout(right, worldUp, dx * kTurnRate);
      RotateAbout(fwd, right, dy * kTurnRate);
      MatrixLookDir3(rot, fwd);
      // The centre is moved in front of the camera at the old distance, so a following orbit
      // starts without a jump.
      for (int k = 0; k < 3; ++k) centre[k] = pos[k] + rot[k * 3 + 2] * dist;
      break;
    }
    case 4:  // dolly
      for (int k = 0; k < 3; ++k) {
        const float shift = -fwd[k] * dy * step;
        pos[k] += shift;
        centre[k] += shift;
      }
      break;
    default:
      break;
  }
}

void ClampOverviewHeight(ViewRecord& o) {
  // The lower limit keeps the projection plane above the highest ground, the upper one keeps the
  // lowest ground within the far plane.
  const float low = TerrainMaxY + o.ProjDist + 1.0f, high = TerrainMinY + kFarPlane - 1.0f;
  // Written with min and max because std::clamp requires low <= high; on terrain too tall for both
  // limits the upper one wins.
  o.CamPos[1] = std::min(std::max(o.CamPos[1], low), high);
}

// The x and z limits of the overview camera over the terrain grid; a grid
// smaller than the visible area sets no limit (infinity) on that axis.
void OverviewLimits(const ViewRecord& o, float* limitX, float* limitZ) {
  // Half the ground seen per unit of window size, at the lowest terrain: a height of 4096 and a
  // distance of 2 give 1024, so a window 2 wide sees 2048 to each side.
  const float e = o.ProjDist > 0.0f ? (o.CamPos[1] - TerrainMinY) / o.ProjDist * 0.5f : 0.0f;
  const float x = float(QuadGrid.width - 2) * 512.0f - e * o.WindowW;
  const float z = float(QuadGrid.height - 2) * 512.0f - e * o.WindowH;
  *limitX = x > 0.0f ? x : std::numeric_limits<float>::infinity();
  *limitZ = z > 0.0f ? z : std::numeric_limits<float>::infinity();
}

}  // namespace

void ResetFreeCamera() {
  std::fill(FreeCamCentre, FreeCamCentre + 3, 0.0f);
  std::fill(FreeCamLocalCentre, FreeCamLocalCentre + 3, 0.0f);
  std::fill(FreeCamLocalPos, FreeCamLocalPos + 3, 0.0f);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, FreeCamLocalRot);
  std::copy(identity, identity + 9, g_BaseRot);
  // All zeros match no real rotation, so the next update takes its base from the view.
  std::fill(g_WrittenRot, g_WrittenRot + 9, 0.0f);
  FreeCamDistance = 20.0f;
  FreeCamRoll = FreeCamAltHold = 0.0f;
  g_CarriedValid = false;
  OverviewFlyTime = 0.0f;
  OverviewFlyCar = 0;
}

void UpdateFreeCamera() {
  ViewRecord* view = CurrentView;
  if (!view) return;
  ViewRecord& v = *view;
  const AutoStruct* car =
      ViewedCarIndex >= 0 && ViewedCarIndex < kCarSlots ? &CarArray[ViewedCarIndex] : nullptr;
  const float dx = MouseState.x, dy = MouseState.y;
  const uint32_t buttons = MouseState.buttons & 7u;
  // Without a viewed car the mode is 0, so the attach branches below can use the car without a
  // check.
  const int32_t mode = car ? ReplayPlayback.OrbitMode : 0;

  // 1. Roll while Alt is held; a short tap levels the camera again.
  const bool alt = platform::AltKeyHeld();
  if (alt) {
    FreeCamRoll += dx * kRollPerCount;
    FreeCamAltHold += FrameTime;
  } else {
    // Runs in the first frame after release, while the hold time is still set; roll gathered
    // during a short tap is dropped too.
    if (FreeCamAltHold > 0.0f && FreeCamAltHold <= kAltTap) FreeCamRoll = 0.0f;
    FreeCamAltHold = 0.0f;
  }

  // The unrolled rotation the actions work on.
  if (std::memcmp(v.CamRot, g_WrittenRot, sizeof g_WrittenRot) != 0)
    std::copy(v.CamRot, v.CamRot + 9, g_BaseRot);

  // 2. Attach mode 2 carries the camera along with the car.
  if (mode == 2) {
    float world[3];
    // The point turns with the car, so the camera is also shifted when the car rotates on the
    // spot.
    MulVec(world, car->Rot, FreeCamLocalPos);
    for (int k = 0; k < 3; ++k) world[k] += car->Pos[k];
    if (g_CarriedValid)
      for (int k = 0; k < 3; ++k) {
        // Only the change since the last frame is added, so the mouse can still move the camera
        // freely.
        v.CamPos[k] += world[k] - g_CarriedPrev[k];
        FreeCamCentre[k] += world[k] - g_CarriedPrev[k];
      }
    std::copy(world, world + 3, g_CarriedPrev);
    g_CarriedValid = true;
  } else {
    g_CarriedValid = false;
  }

  // 3. The mouse action.
  const bool act = !MouseCursorMode && !alt;
  if (mode == 1) {
    if (act) MouseAction(FreeCamLocalPos, FreeCamLocalRot, FreeCamLocalCentre, buttons, dx, dy, 0.05f);
    // 4. The car's damped frame: its forward axis with half the climb.
    float fwd[3] = {car->Rot[2], car->Rot[5] * 0.5f, car->Rot[8]};
    const float len = std::sqrt(fwd[0] * fwd[0] + fwd[1] * fwd[1] + fwd[2] * fwd[2]);
    if (len > 1e-6f)
      for (float& c : fwd) c /= len;
    float m[9];
    MatrixLookDir3(m, fwd);
    // Done even without a mouse action, since the car moves under the camera.
    MulVec(v.CamPos, m, FreeCamLocalPos);
    for (int k = 0; k < 3; ++k) v.CamPos[k] += car->Pos[k];
    MulMat(g_BaseRot, m, FreeCamLocalRot);
  } else if (act) {
    MouseAction(v.CamPos, g_BaseRot, FreeCamCentre, buttons, dx, dy, 0.125f);
  }

  // 5. The roll about the forward axis.
  float right[3], up[3];
  Column(g_BaseRot, 0, right);
  Column(g_BaseRot, 1, up);
  const float c = std::cos(FreeCamRoll), s = std::sin(FreeCamRoll);
  // The copy supplies the forward column, which a roll leaves unchanged; the loop replaces only
  // right and up.
  std::copy(g_BaseRot, g_BaseRot + 9, v.CamRot);
  for (int k = 0; k < 3; ++k) {
    v.CamRot[k * 3] = right[k] * c + up[k] * s;
    v.CamRot[k * 3 + 1] = up[k] * c - right[k] * s;
  }
  // Remembered for the next frame's comparison: if the view's rotation differs then, another
  // camera has changed it.
  std::copy(v.CamRot, v.CamRot + 9, g_WrittenRot);
}

void EnterOverview() {
  ViewRecord& o = OverviewView;
  // Right is world x, the screen's up is world z and forward is straight down.
  const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  std::copy(down, down + 9, o.CamRot);
  const AutoStruct* car =
      PlayerCarIndex >= 0 && PlayerCarIndex < kCarSlots ? &CarArray[PlayerCarIndex] : nullptr;
  if (car) std::copy(car->Pos, car->Pos + 3, o.CamPos);
  o.CamPos[1] += kOverviewRise;
  ClampOverviewHeight(o);
  // The previous positions start equal to the current one, so no movement is seen in the first
  // frame.
  std::copy(o.CamPos, o.CamPos + 3, o.CamPrevPos);
  std::copy(o.CamPos, o.CamPos + 3, o.CamAltPos);
  OverviewFlyTime = 0.0f;
  OverviewFlyCar = 0;
  if (auto* infos = static_cast<HUDElement_MapInfos*>(FindHudElement(MapScreenHUD, kHudKindMapInfos))) {
    const MissionsCasesData* career = CurrentCareer;
    infos->CareerComplete = career && career->GetCompletionPercent() >= 100;
  }
}

void UpdateOverviewCamera() {
  ViewRecord& o = OverviewView;
  // 1. and 2.
  ClampOverviewHeight(o);
  o.ProjDist = Projection.StartProj > 0.0f ? Projection.StartProj : 1.0f;
  o.WindowParam = 2.0f;
  o.WindowH = 1.5f;
  const float w = o.ViewportRect[2], h = o.ViewportRect[3];
  // The width follows the viewport's shape: 1920 by 1080 gives 2.667, and both axes get 720 pixels
  // per unit. An empty viewport falls back to 2.0.
  o.WindowW = h > 0.0f ? 1.5f * w / h : 2.0f;
  o.PixelsPerUnitX = w / o.WindowW;
  o.PixelsPerUnitY = h / o.WindowH;

  // 3. Over the terrain grid.
  float limitX, limitZ;
  // Comes after the height and window size are set, as both decide how much ground is visible.
  OverviewLimits(o, &limitX, &limitZ);
  o.CamPos[0] = std::clamp(o.CamPos[0], -limitX, limitX);
  o.CamPos[2] = std::clamp(o.CamPos[2], -limitZ, limitZ);

  // 4. The fly-to.
  if (OverviewFlyTime > 0.0f) {
    OverviewFlyTime = std::max(0.0f, OverviewFlyTime - FrameTime);
    const int32_t index = std::clamp(OverviewFlyCar, 0, kCarSlots - 1);
    const AutoStruct& target = CarArray[index];
    // The target gets the same limits as the camera; otherwise a car near the edge could never be
    // reached.
    const float tx = std::clamp(target.Pos[0], -limitX, limitX);
    const float tz = std::clamp(target.Pos[2], -limitZ, limitZ);
    const float ex = o.CamPos[0] - tx, ez = o.CamPos[2] - tz;
    const float length = std::sqrt(ex * ex + ez * ez);
    // One hundredth of the way remains after a second, whatever the frame rate: 1000 units shrink
    // to 100 after half a second.
    const float left = length * std::pow(0.01f, FrameTime);
    // Snapping to the target ends the glide, and also catches a length of 0 before the division
    // below.
    if (left <= 0.1f) {
      o.CamPos[0] = tx;
      o.CamPos[2] = tz;
      OverviewFlyTime = 0.0f;
      OverviewFlyCar = 0;
    } else {
      o.CamPos[0] = tx + ex / length * left;
      o.CamPos[2] = tz + ez / length * left;
    }
  }

  // 5.
  std::copy(o.CamPos, o.CamPos + 3, o.CamPrevPos);
}
