/*
 * Advances the light-up state of the track-section gates and draws the markers around cars: an
 * arrow to a car behind, turning markers over opponents and zones beside other cars. Updating and
 * drawing are separate: the highlight update runs on frame time over TrackSections, while the
 * drawing functions read car, race and view state and leave it unchanged, apart from the arrow's
 * own record. Each of them picks its cars, opens a model-drawing pass once something is to be
 * drawn, sends the poses through the MarkerModelDraw pointer and closes the pass again.
 */
#include "cars/car_markers.h"

#include <algorithm>
#include <cmath>

#include "cars/car_hooks.h"
#include "frame/call_trace.h"
#include "frame/math3d.h"
#include "render/models/model_draw.h"
#include "render/models/mox_model.h"
#include "render/renderer.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_marker_models.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/track_sections.h"
#include "state/view_record.h"
#include "state/views.h"

namespace gfx = platform::gfx;

namespace {

void DrawMarkerModelReal(int32_t slot, const float* rotation, const float* position, float fade) {
  DrawModelSimple(slot, false, position, 1.0f, rotation, 0.0f, nullptr, 3, fade);
}

// Gate states, one nibble per car index.
constexpr uint32_t kLit = 1, kRestart = 2, kStart = 4, kRunning = 8;

// Null without a current view or when the view's car index is out of range, so callers must test
// it. The result points into CarArray, which lets the loops skip the watched car by comparing
// addresses.
AutoStruct* WatchedCar() {
  if (!CurrentView) return nullptr;
  const int32_t w = CurrentView->WatchedCar;
  return w >= 0 && w < CarCount ? &CarArray[w] : nullptr;
}

float Distance2(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// The four lowest bits of Flags are added up as 0 or 1 each, giving 0 to 4.
int WheelsDown(const AutoStruct& car) {
  return ((car.Flags >> 0) & 1) + ((car.Flags >> 1) & 1) + ((car.Flags >> 2) & 1) + ((car.Flags >> 3) & 1);
}

// The car's axes scaled per axis, drawn twice beside it on its side axis.
void DrawSideMarkers(int32_t slot, const AutoStruct& car, const float* position, const float* scale,
                     float offset, float fade) {
  // Scaling column c by scale[c] stretches the model along the car's own axes before the rotation
  // applies, so a tilted car keeps an undistorted zone. Column 0 of Rot (elements 0, 3, 6) is the
  // side axis used for the offset below.
  float rot[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rot[r * 3 + c] = car.Rot[r * 3 + c] * scale[c];
  for (const float side : {offset, -offset}) {
    const float at[3] = {position[0] + car.Rot[0] * side, position[1] + car.Rot[3] * side,
                         position[2] + car.Rot[6] * side};
    MarkerModelDraw(slot, rot, at, fade);
  }
}

// The relay's race-rules flags: the hand-over runs or has happened.
bool HandoverFlags() {
  return HandoverDone || HandoverTimer > 0.0f;
}

}  // namespace

MarkerModelDrawFn MarkerModelDraw = DrawMarkerModelReal;
OpponentArrowRecord OpponentArrow;

void UpdateSectionHighlights() {
  if (!TrackSections || TrackSectionCount <= 0) return;
  if (GameSwitches.SectionDisplayMode != 2 || !RaceStartSwitches.RaceMarkers) {
    for (int32_t i = 0; i < TrackSectionCount; ++i) {
      TrackSection& s = TrackSections[i];
      // 0x8 in each nibble is kRunning, so this skips sections in which no car's gate runs.
      if (!(s.HighlightBits & 0x88888888u)) continue;
      s.HighlightBits = 0;
      for (int c = 0; c < 8; ++c) {
        s.Timer[c] = 0.0f;
        s.Phase[c] = -1.0f;
        s.Level[c] = 0.0f;
      }
    }
    return;
  }
  const float dt = FrameTime;
  for (int32_t i = 0; i < TrackSectionCount; ++i) {
    TrackSection& s = TrackSections[i];
    // 0xC in each nibble is kStart or kRunning. A section passes if one car has either bit, and
    // then all eight nibbles are stepped.
    if (!(s.HighlightBits & 0xCCCCCCCCu)) continue;
    for (int c = 0; c < 8; ++c) {
      uint32_t n = (s.HighlightBits >> (4 * c)) & 0xF;
      // 1.
      if (n & kStart) {
        n |= kRunning;
        s.Phase[c] = -1.0f;
      }
      // 2.
      if (n & kRunning) {
        s.Timer[c] += dt;
        if (n & kStart) {
          // A start lives for one frame and leaves kRestart behind, so the next frame takes the
          // phase from the timer. The timer is not cleared by a start, which is why a restart
          // during a run continues from the elapsed time.
          n = (n & ~kStart) | kRestart;
        } else if (n & kRestart) {
          n &= ~kRestart;
          // Equals the fraction of (Timer + 0.01) minus 1, so the phase lands between -1 and 0. A
          // timer of 2.5 gives 2.5 - 0.99 - 2 = -0.49.
          s.Phase[c] = s.Timer[c] - 0.99f - std::floor(s.Timer[c] + 0.01f);
        } else {
          s.Phase[c] += dt;
        }
        if (s.Phase[c] >= 1.0f) {
          // kLit goes too, otherwise the step below would raise the level again in the frame that
          // ends the run.
          n &= ~(kLit | kRunning);
          s.Level[c] = 0.0f;
          s.Timer[c] = 0.0f;
          s.Phase[c] = -1.0f;
        }
      }
      // 3.
      if (n & kLit) {
        // The light request is used up each frame and must be set again to keep the gate rising.
        // Full brightness takes 0.5 of frame time, fading from full takes 2.
        n &= ~kLit;
        s.Level[c] = std::min(s.Level[c] + 2.0f * dt, 1.0f);
      } else {
        s.Level[c] = std::max(s.Level[c] - 0.5f * dt, 0.0f);
      }
      s.HighlightBits = (s.HighlightBits & ~(0xFu << (4 * c))) | (n << (4 * c));
    }
  }
}

void DrawOpponentIndicators() {
  // Cleared first, so every early return leaves Car at -1 for readers of the record.
  OpponentArrow = OpponentArrowRecord{};
  const AutoStruct* w = WatchedCar();
  if (!w) return;
  const ViewRecord& v = *CurrentView;
  const int32_t player = std::clamp(PlayerCarIndex, int32_t(0), int32_t(kRaceCarSlots - 1));
  // When the player starts behind position 1 in race type 8, the arrow considers just the entries
  // with a start position of at most 1.
  const bool foxHunt = RaceType == 8 && RaceInfo.Entries[player].StartPos > 1;
  float best = 500.0f;
  OpponentArrowRecord arrow;
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& c = CarArray[i];
    if (&c == w || !c.Present || (c.Models.IsDrone && !c.Models.DroneActive)) continue;
    if (c.Ai.KiState == 4 || c.Ai.KiState == 7) continue;
    if (foxHunt && RaceInfo.Entries[i].StartPos > 1) continue;
    // 2.
    const float d = std::sqrt(Distance2(c.Pos, w->Pos));
    if (!(d < 500.0f) || !(d < best)) continue;
    // 3. In view space, the height dropped.
    const float delta[3] = {c.Pos[0] - w->Pos[0], c.Pos[1] - w->Pos[1], c.Pos[2] - w->Pos[2]};
    float x = 0.0f, z = 0.0f;
    for (int r = 0; r < 3; ++r) {
      x += delta[r] * v.CamRot[r * 3];
      z += delta[r] * v.CamRot[r * 3 + 2];
    }
    const float len = std::sqrt(x * x + z * z);
    if (!(len > 0.000001f)) continue;
    x /= len, z /= len;
    const float f = z;
    if (!(f < -0.2f)) continue;
    // Set after the direction test, so a nearer car in front does not hide one that is behind.
    best = d;
    // Full up to 300 units, then linear to 0 at 500: a car at 400 gets 0.5. The next line also
    // fades it in with the angle, from 0 at f = -0.2 to full at -0.5.
    float a = d <= 300.0f ? 1.0f : (500.0f - d) * 0.005f;
    if (f > -0.5f) a *= (-0.2f - f) * (10.0f / 3.0f);
    // Both branches meet at 100 units with 0.05; the size shrinks to 0.01 at 500.
    const float s = d <= 100.0f ? 0.05f : (600.0f - d) * 0.0001f;
    float w1 = 1.0f, w2 = 0.0f;
    if (d > 100.0f) {
      // k runs from 1 at 100 units to 0 at 500. The second weight rises first, then the first one
      // falls: 1 and 0 at 100 units, 1 and 1 at 300, 0.5 and 1 at 400.
      const float k = (500.0f - d) * 0.0025f;
      if (k >= 0.5f) {
        w1 = 1.0f, w2 = 2.0f - 2.0f * k;
      } else {
        w1 = 2.0f * k, w2 = 1.0f;
      }
    }
    arrow = OpponentArrowRecord{i, a, s, w1, w2, {x, z}};
  }
  const int32_t slot = RaceMarkerModels[kMarkerGlowArrow];
  if (arrow.Car < 0) return;
  // Stored before the model slot is checked, so the record is filled even when there is no arrow
  // model to draw.
  OpponentArrow = arrow;
  RecordSubsystemCall("OpponentArrow");
  if (slot < 0) return;
  // 4. The arrow in view space with a projection of its own.
  const float dx = arrow.Dir[0], dz = arrow.Dir[1], s = arrow.Size;
  // The columns are the model's axes: the first stands upright, the third lies along the direction
  // to the car, and each has length Size.
  const float rot[9] = {0.0f, -dz * s, dx * s, s, 0.0f, 0.0f, 0.0f, dx * s, dz * s};
  // Dir[1] is below -0.2 here, so the depth stays between 1.35 and 1.95: in front of the camera
  // although the car is behind it.
  const float at[3] = {1.2f * dx, -1.0f, 2.1f + 0.75f * dz};
  const float fade = arrow.Alpha * v.ViewHud.Alpha;
  BeginModelDrawing();
  if (DeviceD3D) {
    const float ww = v.WindowW > 0.0f ? v.WindowW : 1.0f, wh = v.WindowH > 0.0f ? v.WindowH : 1.0f;
    // Depth reaches 0 at about z = 0.9, which keeps the arrow's centre beyond the near plane.
    // Dividing by the window fractions undoes the narrowing of a split view.
    const float projection[16] = {1.8f / ww, 0, 0,        0,          0, 1.8f / wh, 0, 0,
                                  0,         0, 1.00003f, -0.900025f, 0, 0,         1, 0};
    DeviceD3D->SetVertexShaderConstantF(16, projection, 4);
    const float origin[4] = {0, 0, 0, 1};
    DeviceD3D->SetVertexShaderConstantF(24, origin, 1);
    const float colour[4] = {arrow.Weight1, arrow.Weight2, 0.0f, fade};
    DeviceD3D->SetPixelShaderConstantF(30, colour, 1);
    // Adds the arrow onto the picture by its alpha, with no depth test or depth write, so the
    // scene cannot cover it.
    DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    DeviceD3D->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  }
  MarkerModelDraw(slot, rot, at, fade);
  if (DeviceD3D) {
    DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
    DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  }
  EndModelDrawing();
}

void DrawOpponentMarkers() {
  const AutoStruct* w = WatchedCar();
  // 1.
  if (!w || (RaceType == 16 && HandoverFlags()) || (w->Flags & CF_Finished) || w->Race.Lap < 1) return;
  const int32_t kills = RaceInfo.GoalValue[kGoalNumOppKills];
  const float clock = ReplayMode ? ReplayTime : RaceClock;
  bool begun = false;
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& c = CarArray[i];
    if (&c == w || !c.Racing) continue;
    // 2.
    if (kills > 0 && i > kills) break;
    const int32_t start = RaceInfo.Entries[i].StartPos;
    // This ends the loop instead of skipping one car, so it relies on the entries being in order
    // of start position.
    if (RaceType == 8 && start > RaceInfo.LeadPosition) break;
    if (RaceType == 14 && i > 1) break;
    // 3.
    if (!(Distance2(c.Pos, w->Pos) < 6250000.0f)) continue;
    // Start positions 1 and 2 have their own models; 3 and later share the third.
    const int32_t slot = RaceMarkerModels[kMarkerIdent0 + std::clamp(start - 1, int32_t(0), int32_t(2))];
    RecordSubsystemCall("OpponentMarker");
    if (slot < 0) continue;
    // The box top counts less as the car leans, because Rot[4] is the upright part of its up axis.
    // The floor of 20 keeps the marker clear of a car on its side or roof; at that floor it bobs
    // between 25 and 75 units above Pos.
    const float h = std::max(c.Handling.LocalBox[4] * c.Rot[4], 20.0f);
    const float at[3] = {c.Pos[0], c.Pos[1] + h + 30.0f + 25.0f * std::sin(4.0f * clock), c.Pos[2]};
    float rot[9];
    RotationY3(rot, 2.0f * clock);
    for (float& e : rot) e *= 5.0f;
    // The pass is opened by the first marker that is really drawn, and begun makes sure the end
    // call matches it.
    if (!begun) BeginModelDrawing();
    begun = true;
    MarkerModelDraw(slot, rot, at, 1.0f);
  }
  if (begun) EndModelDrawing();
}

void DrawTargetMarker() {
  // 1.
  if (RaceType == 20) {
    DrawObjectiveTargetMarker();
    return;
  }
  if (RaceType != 16) return;
  // 2.
  const AutoStruct* w = WatchedCar();
  if (!w || HandoverFlags() || (w->Flags & CF_Finished) || w->Race.Lap < 1) return;
  const int32_t slot = GateModels.Gate;
  const MoxModel* m = ModelAt(slot);
  if (!m || !(m->BoxMax[0] > 0.0f) || !(m->BoxMax[1] > 0.0f) || !(m->BoxMax[2] > 0.0f)) return;
  // 3.
  const float* box = w->Handling.LocalBox;
  // The zone takes the watched car's box times ContactSize. With a box side of 9, a model side of
  // 3 and a size of 1.5 the side scale is 4.5, so the zone reaches 13.5 from its centre.
  const float size = RaceInfo.ContactSize;
  const float scale[3] = {box[3] / m->BoxMax[0] * size, box[4] / m->BoxMax[1] * size,
                          (box[5] - box[2]) / m->BoxMax[2] * 0.5f * size};
  bool begun = false;
  // 4.
  for (int32_t i = 1; i < CarCount; ++i) {
    const AutoStruct& c = CarArray[i];
    if (&c == w || !c.Racing || (c.Flags & CF_Out) || WheelsDown(c) < 3) continue;
    if (!(Distance2(c.Pos, w->Pos) < 2000.0f * 2000.0f)) continue;
    if (!begun) BeginModelDrawing();
    begun = true;
    RecordSubsystemCall("ContactMarker");
    // Half the zone plus half the other car plus 3, which leaves a gap of 3 units between the
    // car's side and the zone.
    DrawSideMarkers(slot, c, c.Pos, scale, m->BoxMax[0] * scale[0] + c.Handling.LocalBox[3] + 3.0f, 1.0f);
  }
  if (begun) EndModelDrawing();
}

void DrawObjectiveTargetMarker() {
  // 1.
  int32_t t = -1;
  // A missing hook, a refusal or an index outside the cars all mean that there is no target.
  if (!g_CarHooks.objectiveTargetCar || !g_CarHooks.objectiveTargetCar(&t) || t < 0 || t >= CarCount) return;
  if (PlayerCarIndex < 0 || PlayerCarIndex >= CarCount || t == PlayerCarIndex) return;
  const int32_t slot = GateModels.FinishGate >= 0 ? GateModels.FinishGate : GateModels.Gate;
  const MoxModel* m = ModelAt(slot);
  if (!m || !(m->BoxMax[0] > 0.0f) || !(m->BoxMax[1] > 0.0f) || !(m->BoxMax[2] > 0.0f)) return;
  const AutoStruct& target = CarArray[t];
  const AutoStruct& player = CarArray[PlayerCarIndex];
  // 2. In body units.
  const Vec3 a = target.Body.position, b = player.Body.position;
  const float d =
      std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  if (!(d < 55.0f)) return;
  // Full up to 50, then down to 0 at 55: a distance of 52.5 gives 0.5, so the zones do not pop in
  // at the limit.
  const float fade = std::min((55.0f - d) * 0.2f, 1.0f);
  // 3.
  const int wheels = std::clamp(target.Models.WheelCount, int32_t(0), int32_t(kCarWheelSlots));
  // More than half of the wheels must touch the ground: three of four pass, two of four do not.
  // With no wheels the test fails as well.
  int down = 0;
  for (int k = 0; k < wheels; ++k) down += target.Wheels[k].onGround ? 1 : 0;
  if (!(down * 2 > wheels)) return;
  // 4.
  const float* box = player.Handling.LocalBox;
  const float scale[3] = {box[3] / m->BoxMax[0], box[4] / m->BoxMax[1], box[5] / m->BoxMax[2]};
  BeginModelDrawing();
  RecordSubsystemCall("ObjectiveMarker");
  DrawSideMarkers(slot, target, target.Pos, scale,
                  m->BoxMax[0] * scale[0] + target.Handling.LocalBox[3] + 3.0f, fade);
  EndModelDrawing();
}
