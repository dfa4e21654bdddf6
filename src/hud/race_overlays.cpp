/*
 * Draws a race view's overlays (name tags, timers, status labels, the jump zone's text and marker)
 * and steps the finish sequence and the start lights. The work centres on the car watched by
 * CurrentView, or by view 0 while there is no current view. DrawStatusTexts leaves a label and a
 * timer in that car's HUD state; DrawStatusTextTimed counts the timer down, and RunFinishSequence
 * cuts it short. DrawLabel sets the shared StatusScaling that the gauge and the seconds below the
 * label rely on, so it has to run before them. ResetRaceDisplay puts the per-car timers and states
 * back to the values these steps start from.
 */
#include "hud/race_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/race_line.h"
#include "audio/race_sounds.h"
#include "frame/settings.h"
#include "hud/event_text.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "hud/race_hud.h"
#include "hud/view_overlays.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/models/model_draw.h"
#include "render/textures.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/mission_objective.h"
#include "state/race_info.h"
#include "state/race_marker_models.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/status_scaling.h"
#include "state/views.h"

uint8_t NameTagsShown = 0;

namespace {

constexpr uint32_t kCentred = kTextAlignCentre | kTextAlignMiddle;  // 9
constexpr int kFoxHunting = 8, kWaypointRace = 3, kTraining = 2, kTestDrive = 10;

// The screen rectangle the overlays lay out against (the view's safe
// rectangle in screen pixels) and the viewport's corner.
struct ViewFrame {
  int32_t x0, y0, x1, y1;
  int32_t cx;
  // Subtracted from screen positions before text and meshes are drawn, as those are placed
  // relative to the viewport.
  float vx, vy;
};

ViewFrame CurrentFrame() {
  const ViewRecord& v = CurrentView ? *CurrentView : Views[0];
  ViewFrame f;
  f.x0 = v.ClipRect[0], f.y0 = v.ClipRect[1], f.x1 = v.ClipRect[2], f.y1 = v.ClipRect[3];
  f.cx = (f.x0 + f.x1) / 2;
  f.vx = float(v.Viewport.X), f.vy = float(v.Viewport.Y);
  return f;
}

bool SingleView() {
  return ViewCount < 2;
}

// The label size: 30, smaller when the label is wider than the rectangle.
float LabelSize(const char* label, float width, float size) {
  // Takes the text width as proportional to the size: a label 600 wide at size 30 in a width of
  // 400 gets size 20. The test for w > 0 keeps the size of an empty label.
  const float w = GetFontTextWidth(label, EngineFonts[kVecFont_B], size);
  return w > width && w > 0.0f ? size * width / w : size;
}

// The objective timer's limit: the gates' hold time in the route races, the
// catch time of the others.
float ObjectiveTimeLimit() {
  return RaceType == 3 || RaceType == 4 ? RaceInfo.GateHoldTime : RaceInfo.CatchTime;
}

// The stop request's and the objective timer's label in the upper middle of
// the view, pushed down while the mirror slides in. Returns the layout
// values: the label size and the top A.
struct LabelPlace {
  float s, a;
};
LabelPlace DrawLabel(const ViewFrame& f, const char* label) {
  LabelPlace p;
  p.s = LabelSize(label, float(f.x1 - f.x0), 30.0f);
  SetStatusScaling(float(f.cx), float(f.y0));
  const float sy = StatusScaling.ScaleY;
  p.a = float(f.y0) + 8.0f;
  // p.a is in layout units, which the formula for y scales by sy around f.y0, while the mirror's
  // offset is in pixels. Dividing first makes it come out right: with sy 1.5 an offset of 90
  // pixels is 60 units here and 90 pixels again on screen.
  if (SingleView() && sy > 0.0f) p.a += MirrorSlideOffset / sy;
  if (*label) {
    Set2DPixelProjection();
    const float y = float(f.y0) + (p.a + 0.75f * p.s - float(f.y0)) * sy - f.vy;
    DrawShadowedFontText(EngineFonts[kVecFont_B], kTextAlignCentre, label, float(f.cx) - f.vx, y, sy * p.s,
                         0xFFFFFF00u, false);
  }
  return p;
}

// At most 67 characters of the text.
void CopyLabel(char* to, const char* text) {
  // A null text gives an empty label. The copy still gets a valid source pointer, which memcpy
  // requires even for zero bytes.
  const size_t n = text ? strnlen(text, kStatusLabelSize - 1) : 0;
  std::memcpy(to, text ? text : "", n);
  to[n] = 0;
}

// The start light's lamps: pair 0 (parts 0 and 1), 1 (2 and 3), 2 (4 and
// 5). A part is hidden while bit 15 of its flags is set.
MoxModel* StartLightModel() {
  MoxModel* m = ModelAt(StartGantryModels[kGantryLight]);
  // A model with fewer than six parts counts as absent, since ShowLampPair indexes parts 0 to 5
  // without a further check.
  return m && m->NodeCount >= 6 ? m : nullptr;
}
void ShowLampPair(int pair, bool shown) {
  MoxModel* m = StartLightModel();
  if (!m || pair < 0 || pair > 2) return;
  for (int i = 2 * pair; i < 2 * pair + 2; ++i) {
    if (shown)
      m->Nodes[i].Flags &= ~0x8000u;
    else
      m->Nodes[i].Flags |= 0x8000u;
  }
}
void ShowAllLamps(bool shown) {
  for (int pair = 0; pair < 3; ++pair) ShowLampPair(pair, shown);
}

AutoStruct* CarOf(int32_t index) {
  return index >= 0 && index < kCarSlots && index < CarCount ? &CarArray[index] : nullptr;
}

}  // namespace

// ---- Shared pieces -------------------------------------------------------------------

void SetStatusScaling(float centreX, float centreY) {
  const ViewRecord& v = CurrentView ? *CurrentView : Views[0];
  // The layout is 800 x 600 units, and a view without a size yet is taken to be just that, so the
  // scale is never zero.
  const float height = v.ScreenH > 0.0f ? v.ScreenH : 600.0f;
  StatusScaling.ScaleY = height / 600.0f;
  if (AspectFromView) {
    StatusScaling.ScaleX = StatusScaling.ScaleY;
  } else {
    const float width = v.ScreenW > 0.0f ? v.ScreenW : 800.0f;
    // The 0.75 brings a wide window's horizontal scale back in line with the vertical one: 1600 x
    // 900 gives 2 x 0.75 = 1.5 across and 900 / 600 = 1.5 down.
    StatusScaling.ScaleX = width / 800.0f * (WideWindow ? 0.75f : 1.0f);
  }
  StatusScaling.Active = 1;
  StatusScaling.CentreX = centreX;
  StatusScaling.CentreY = centreY;
}

void ResetStatusScaling() {
  StatusScaling.Active = 0;
  StatusScaling.ScaleX = StatusScaling.ScaleY = 1.0f;
}

AutoStruct* CurrentWatchedCar() {
  const ViewRecord* v = CurrentView ? CurrentView : &Views[0];
  return CarOf(v->WatchedCar);
}

const char* HudText(int number) {
  const char* t = g_HudHooks.text ? g_HudHooks.text(number) : nullptr;
  return t ? t : "";
}

void FormatRaceTime(float seconds, char* out, size_t size) {
  // Beyond a million hours the hundredths no longer fit an int: the time
  // shows that many hours' worth.
  const double s = std::isfinite(seconds) && seconds > 0.0f ? std::min(double(seconds), 3.6e9) : 0.0;
  // Hundredths are cut off, not rounded: 83.456 s becomes 8345, shown as 1:23.45. Negative and
  // non-finite times show as 0:00.00.
  const int64_t h = int64_t(std::floor(100.0 * s));
  std::snprintf(out, size, "%lli:%02lli.%02lli", static_cast<long long>(h / 6000),
                static_cast<long long>((h / 100) % 60), static_cast<long long>(h % 100));
}

// ---- Name tags ---------------------------------------------------------------------------

void DrawNameTags() {
  if (!NameTagsShown) return;
  Set2DPixelProjection();
  const ViewRecord& v = CurrentView ? *CurrentView : Views[0];
  const float* m = v.CamRot;
  // The columns of the camera matrix are its right, up and forward axes; dot products with them
  // turn a world offset into camera coordinates.
  const float R[3] = {m[0], m[3], m[6]}, U[3] = {m[1], m[4], m[7]}, F[3] = {m[2], m[5], m[8]};
  const float W = float(v.Viewport.Width), H = float(v.Viewport.Height);
  const float n = v.ProjDist;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    if (i == v.WatchedCar) continue;
    const AutoStruct& car = CarArray[i];
    if (!car.Present) continue;
    // LocalBox[1] is the lowest y of the car's box, so subtracting a negative value raises the
    // tag's point above the car's position by that much.
    const float P[3] = {car.Pos[0], car.Pos[1] - car.Handling.LocalBox[1], car.Pos[2]};
    const float D[3] = {P[0] - v.CamPos[0], P[1] - v.CamPos[1], P[2] - v.CamPos[2]};
    // Compares squared lengths, so cars further than 1000 units away get no tag.
    if (D[0] * D[0] + D[1] * D[1] + D[2] * D[2] > 1000000.0f) continue;
    const float depth = F[0] * D[0] + F[1] * D[1] + F[2] * D[2];
    // Keeps the division below away from zero and drops cars behind the camera, which would
    // otherwise project mirrored into the view. Written as a negation, it drops a NaN depth too.
    if (!(depth > 1.0f)) continue;
    const float k = n / depth;
    const float x = (R[0] * D[0] + R[1] * D[1] + R[2] * D[2]) * k * v.PixelsPerUnitX + (W * 0.5f - 0.5f);
    // Screen y grows downwards, so the up component is subtracted. A point straight ahead lands at
    // half the viewport size less half a pixel.
    const float y = (H * 0.5f - 0.5f) - (U[0] * D[0] + U[1] * D[1] + U[2] * D[2]) * k * v.PixelsPerUnitY;
    if (!(x > 0.0f && x < W && y > 0.0f && y < H)) continue;
    const char* name = RaceInfo.Entries[i].DriverName;
    char text[sizeof RaceInfo.Entries[i].DriverName];
    std::snprintf(text, sizeof text, "%s", name);  // the entry's name may fill its field
    const int half = EngineFontTextWidth(text) / 2;
    DrawEngineTextShadowed(int(y + 6.0f), int(x - float(half)), text);
  }
}

// ---- The segment gauge -------------------------------------------------------------------

int32_t SegmentGaugeSegments(float fraction) {
  // A clamp would pass NaN on to the integer conversion, so non-finite fractions end here with no
  // segments. Otherwise the result is what remains of 36, rounded: a fraction of 0.25 gives 27, 0
  // gives 36 and 1 gives 0.
  if (!std::isfinite(fraction)) return 0;
  const float n = std::floor((1.0f - std::clamp(fraction, 0.0f, 1.0f)) * 36.0f + 0.5f);
  return int32_t(n);
}

void DrawSegmentGauge(float x, float y, float fraction) {
  const int32_t n = SegmentGaugeSegments(fraction);
  if (n < 1) return;
  float sx = 1.0f, sy = 1.0f;
  if (StatusScaling.Active) {
    // Callers pass layout units while scaling is active; the centre is moved by the same rule as
    // SetStatusScaling's other users, before the viewport's corner is taken off.
    sx = StatusScaling.ScaleX, sy = StatusScaling.ScaleY;
    x = (x - StatusScaling.CentreX) * sx + StatusScaling.CentreX;
    y = (y - StatusScaling.CentreY) * sy + StatusScaling.CentreY;
  }
  const ViewFrame f = CurrentFrame();
  x -= f.vx, y -= f.vy;
  const float rx = 26.4f * sx, ry = 26.4f * sy;
  constexpr uint32_t kSolid = 0xFFAA0000u, kClear = 0x00AA0000u;
  // One centre vertex plus two for each of the 37 angles from 0 to 360 degrees; the last angle
  // repeats the first, so that segment 36 needs no wrap-around.
  Vertex2D v[2 * 36 + 3];
  uint16_t idx[9 * 36];
  v[0] = {x, y, 0, kSolid, 0, 0, 0, 0};
  for (int j = 0; j <= 36; ++j) {
    const float a = float(j) * 10.0f * 0.017453292f;
    const float s = std::sin(a), c = std::cos(a);
    // Angle 0 is at the top and the angles run to the left, so as the fraction grows the gap opens
    // clockwise from the top.
    const float px = x - s * rx, py = y - c * ry;
    v[2 * j + 1] = {px, py, 0, kSolid, 0, 0, 0.5f * s, 0.5f * c};
    v[2 * j + 2] = {px, py, 0, kClear, 0, 0, -0.5f * s, -0.5f * c};
  }
  uint32_t k = 0;
  for (int s = 0; s < n; ++s) {
    const uint16_t a = uint16_t(2 * s + 1), b = uint16_t(2 * s + 2), c = uint16_t(2 * s + 3),
                   d = uint16_t(2 * s + 4);
    // The first triangle is the solid wedge from the centre; the other two join the solid and the
    // clear vertices of the rim, whose last two values point half a unit inwards and outwards.
    const uint16_t tri[9] = {0, c, a, c, b, a, c, d, b};
    for (uint16_t t : tri) idx[k++] = t;
  }
  Set2DPixelProjection();
  DrawMesh2D(v, nullptr, idx, uint32_t(2 * n + 3), k, false);
}

// ---- Status texts ----------------------------------------------------------------------

void DrawJumpZoneText() {
  const AutoStruct* c = CurrentWatchedCar();
  const AutoStruct* player = CarOf(PlayerCarIndex);
  // The zone test is the player's car, whichever car is watched; the explosion and finish tests
  // below are on the watched car.
  if (!c || !player || !player->Rules.InJumpZone) return;
  if (c->Effects.ExplosionStep != 0 || (c->Flags & CF_Finished)) return;
  const ViewFrame f = CurrentFrame();
  Set2DPixelProjection();
  DrawShadowedFontText(EngineFonts[kVecFont_B], kCentred, HudText(586), float(f.cx) - f.vx,
                       float((f.y0 + f.y1) / 3 + 15) - f.vy, 50.0f, 0xFFFFFFFFu, false);
}

void DrawCarStatusText() {
  const AutoStruct* c = CurrentWatchedCar();
  if (!c || !c->Rules.MustStop) return;
  char label[kStatusLabelSize * 4];
  std::snprintf(label, sizeof label, "%s", HudText(582));
  DrawLabel(CurrentFrame(), label);
}

void DrawStatusTexts() {
  AutoStruct* c = CurrentWatchedCar();
  if (!c) return;
  // t is the time used up and limit the time allowed. They come from the race's own timer first,
  // then from a running reset or the current objective, and number stays 0 until a source names
  // its text.
  float t, limit = ObjectiveTimeLimit();
  if (RaceType == kFoxHunting) {
    t = 0.0f;
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
      if (RaceInfo.Entries[i].StartPos != 1) continue;
      // The car that started first carries the timer. Its first second is taken off, so nothing
      // shows until it has passed 1.
      t = CarArray[i].Rules.LeadLossTimer - 1.0f;
      break;
    }
  } else {
    t = c->Race.CatchTimer;
  }
  int32_t number = 0;
  if (t <= 0.0f && c->Controls.ResetTimer > 0.0f) {
    // ResetTimer counts down from 2, so it is turned into time used up: 1.5 left gives t 0.5. It
    // steps in only while the race's own timer is idle, and then the objective is not asked.
    t = 2.0f - c->Controls.ResetTimer;
    limit = 2.0f;
    number = 585;
  } else if (CurrentObjective) {
    float et = 0.0f, el = 0.0f;
    int32_t text = 0;
    if (CurrentObjective->GetTimerInfo(&et, &el, &text)) {
      t = et, limit = el;
      number = text;
    }
  }
  if (!(t > 0.0f)) return;
  const float left = limit - t;
  // Also reached when the objective supplied times but no text number, so the race type picks the
  // label.
  if (number == 0) {
    if (RaceType == kFoxHunting) {
      bool hunted = false;
      for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
        if (RaceInfo.Entries[i].StartPos == 1) {
          hunted = &CarArray[i] == c;
          break;
        }
      number = hunted ? 580 : 581;
    } else if (RaceType == kWaypointRace) {
      number = left > 0.0f ? 582 : 583;
    } else {
      number = 584;
    }
  }
  char label[kStatusLabelSize * 4];
  std::snprintf(label, sizeof label, "%s", HudText(number));
  if (left > 0.0f) {
    const ViewFrame f = CurrentFrame();
    const LabelPlace p = DrawLabel(f, label);
    DrawTexturedRect(0xFFFFFFFFu, float(f.cx - 34), p.a + p.s, 68.0f, 88.0f, 428.0f, 401.0f, 511.0f, 510.0f,
                     false, GlobalTextures[kTexElemente]);
    // The gauge starts full and empties as t nears the limit. It takes layout units and scales
    // them itself, while the seconds text below needs the scaling written out.
    DrawSegmentGauge(float(f.cx), p.a + p.s + 56.0f, limit > 0.0f ? t / limit : 1.0f);
    char seconds[32];
    // The cap keeps the printed number well within the 32 bytes, even for an infinite limit.
    std::snprintf(seconds, sizeof seconds, "%.1f", double(std::min(left, 1.0e9f)));
    const float sy = StatusScaling.ScaleY;
    Set2DPixelProjection();
    DrawShadowedFontText(EngineFonts[kHUDFont_B], kCentred, seconds, float(f.cx) - f.vx,
                         float(f.y0) + (p.a + p.s + 56.0f - float(f.y0)) * sy - f.vy, sy * p.s, 0xFFFFFFFFu,
                         false);
  } else if (RaceType == kWaypointRace && !(c->Flags & CF_Finished)) {
    CopyLabel(c->Hud.StatusLabel, label);
    // Starting at 2.75 enters StatusLabelLook halfway through its growth, where alpha is 127 and
    // the size 24.
    c->Hud.StatusLabelTimer = 2.75f;
  }
}

// T runs down from 3: until 2.5 the label grows to size 48 and full alpha, until 2 it holds, then
// it shrinks and fades to nothing. At T = 1 alpha is 127 and the size 24. Above 3 the size is
// negative, which the caller has to skip.
void StatusLabelLook(float T, int32_t* alpha, float* size) {
  if (T > 2.5f) {
    const float u = 3.0f - T;
    *alpha = int32_t(510.0f * u);
    *size = 96.0f * u;
  } else if (T >= 2.0f) {
    *alpha = 255;
    *size = 48.0f;
  } else {
    *alpha = int32_t(127.5f * T);
    *size = 24.0f * T;
  }
  *alpha = std::clamp(*alpha, int32_t(0), int32_t(255));
}

void DrawStatusTextTimed() {
  DrawJumpZoneText();
  AutoStruct* c = CurrentWatchedCar();
  if (!c) return;
  CarHudState& h = c->Hud;
  if (h.StatusLabelTimer > 0.0f) {
    h.StatusLabelTimer = std::max(h.StatusLabelTimer - FrameTime, 0.0f);
    int32_t alpha = 0;
    float size = 0.0f;
    StatusLabelLook(h.StatusLabelTimer, &alpha, &size);
    // This label is laid out in pixels, so any scaling left active by DrawLabel is switched off
    // first.
    ResetStatusScaling();
    const ViewFrame f = CurrentFrame();
    size = LabelSize(h.StatusLabel, float(f.x1 - f.x0), size);
    // In split screen the third is measured from the view's own top: a lower view from 300 to 600
    // gives 400, where the single-view formula would give 300, its very edge.
    const int32_t y = SingleView() ? (f.y0 + f.y1) / 3 : (2 * f.y0 + f.y1) / 3;
    if (h.StatusLabel[0] && size > 0.0f) {
      Set2DPixelProjection();
      DrawShadowedFontText(EngineFonts[kVecFont_B], kCentred, h.StatusLabel, float(f.cx) - f.vx,
                           float(y) - f.vy, size, uint32_t(alpha) << 24 | 0xFFFFFFu, false);
    }
  }
  // Outside the block above, so the text is also cleared when RunFinishSequence has set the timer
  // to 0.
  if (h.StatusLabelTimer <= 0.0f) h.StatusLabel[0] = 0;
}

// ---- The finish sequence -------------------------------------------------------------

namespace {

int32_t ResultText(int32_t kind) {
  switch (kind) {
    case 1:
      return 541;
    case 2:
      return 539;
    case 3:
      return 537;
    case 4:
      return 569;
    case 5:
      return 579;
    case 6:
      return 578;
    default:
      return 533;
  }
}

void EndRaceDisplay() {
  RaceState = 2;
  RaceStateTimer = 0.0f;
}

// The car's race is over: its outcome is set, and not by a reset whose
// countdown is to put it back on the road (that countdown sets the outcome
// too, while the car races on once it is placed).
bool RaceOver(const AutoStruct& c) {
  if (!c.Race.Outcome) return false;
  // A wrecked, exploding, finished or retired car is not being put back, so its outcome counts at
  // once even while ResetTimer runs.
  const bool puttingBack = c.Controls.ResetTimer > 0.0f && !(c.Flags & (CF_Finished | CF_Out)) &&
                           !c.Wrecked && c.Effects.ExplosionStep == kExplosionNone;
  return !puttingBack;
}

}  // namespace

void RunFinishSequence() {
  AutoStruct* c = CurrentWatchedCar();
  if (!c || !RaceOver(*c) || c->Rules.JumpLanded) return;
  CarHudState& h = c->Hud;
  // A timer of exactly 0 means the sequence has not begun, which is why ResetRaceDisplay has to
  // clear it. The result text is queued on this first step only.
  const bool first = h.FinishTimer == 0.0f;
  h.StatusLabelTimer = 0.0f;
  ClearTicker(c);
  // Keeps counting past the limit, because the split-screen test below waits for 8 seconds.
  h.FinishTimer += FrameTime;
  const float limit = c->Race.WreckKind == 3 ? 5.0f : 4.0f;
  if (h.FinishTimer < limit) {
    if (first && CurrentView) {
      auto* event = new HUDElement_Event;
      event->SetText(HudText(ResultText(c->Race.WreckKind)));
      QueueEvent(&CurrentView->ViewHud, event);
    }
    return;
  }
  if (RaceStateTimer > 0.0f) return;
  if (SingleView()) {
    EndRaceDisplay();
    return;
  }
  if (RacingCarCount != 0) return;
  // In split screen the race ends for all views together: each car must have finished or have
  // shown its result for 8 seconds.
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    const AutoStruct& car = CarArray[i];
    if (!(car.Flags & CF_Finished) && car.Hud.FinishTimer < 8.0f) return;
  }
  EndRaceDisplay();
}

// ---- Start lights ------------------------------------------------------------------------

void UpdateStartLights() {
  AutoStruct* c = CurrentWatchedCar();
  if (!c) return;
  // Positive values are the last count shown; -1 waits, -2 runs the lamps in turn, -3 blinks them
  // on the last lap, -4 turns them off and -5 is done. The state belongs to the car, while the
  // lamps are one shared model.
  int32_t& state = c->Hud.StartLightState;
  const float k = c->Race.StartCountdown;
  const bool counting =
      k > 0.0f && ((RaceInfo.StartInterval > 0.0f && k < 9.0f) || k < 3.0f) && !StartFlightActive;
  if (counting) {
    // A countdown of 2.4 gives 3. Comparing with the stored count makes each sound and lamp change
    // happen once per number, not once per frame.
    const int32_t m = int32_t(std::ceil(k));
    if (m != state) {
      state = m;
      if (m < 4) {
        PlayStartLightSound(m, c);
        // Counts 3, 2 and 1 light pairs 0, 1 and 2. Higher counts, which occur only with a start
        // interval, are stored but show nothing.
        if (m >= 1) ShowLampPair(3 - m, true);
      }
    }
    return;
  }
  // The count has just ended: the sound for 0 plays once, since the state drops to -1 here.
  if (state > -1) {
    PlayStartLightSound(0, c);
    state = -1;
    ShowAllLamps(false);
    return;
  }
  if (state == -1 && (RaceType == kTraining || RaceType == kTestDrive || c->Race.RaceTime >= 5.0f))
    state = -2;
  if (RaceType != kTraining) {
    // These steps run in order, so a car can pass from -2 through -3 to -4 in one call. The
    // half-way test keeps the blinking to the second half of the last lap.
    if (state == -2 && c->Race.Lap == RaceInfo.TotalLaps && c->Track.Point >= RaceLineCount / 2) state = -3;
    if (state == -3 && (c->Flags & CF_Finished)) state = -4;
  }
  switch (state) {
    case -2: {
      ShowAllLamps(true);
      // One dark pair moves on three times a second: a clock of 1.4 gives floor(4.2) = 4 and so
      // pair 1. A negative clock leaves a negative remainder, which the next line lifts by 3.
      const int32_t pair = int32_t(std::fmod(std::floor(double(RaceClock) * 3.0), 3.0));
      ShowLampPair(pair < 0 ? pair + 3 : pair, false);
      break;
    }
    case -3:
      ShowAllLamps(std::fmod(std::floor(double(RaceClock) * 2.0), 2.0) == 0.0);
      break;
    case -4:
      ShowAllLamps(false);
      state = -5;
      break;
    default:
      break;
  }
}

// ---- Race start ------------------------------------------------------------------------

void ResetRaceDisplay() {
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    car.Hud.StatusLabelTimer = 0.0f;
    car.Hud.FinishTimer = 0.0f;
    car.Camera.StuntCamFadeTimer = 1.0f;
    // -1 is the state UpdateStartLights counts down from; a leftover count of 0 or more would play
    // the start sound at once.
    car.Hud.StartLightState = -1;
  }
  KeepFlightOnFade = 1;
  ScriptShowMirror = 0;
  MirrorTargetBehind = MirrorTargetBehindPrev = 0;
  HUDShown = 1;
}

// ---- The jump zone's marker ------------------------------------------------------------

void DrawJumpZoneMarker() {
  const AutoStruct* c = CurrentWatchedCar();
  if (!c || c->Rules.JumpLanded || RaceOver(*c)) return;
  const int32_t index = RaceInfo.JumpZonePos;
  if (!RaceLineLoaded() || index < 0 || index >= RaceLineCount) return;
  const RaceLinePoint& p = RaceLine[index];
  const float o = p.KiOffset;
  // The point is shifted sideways along the first column of Axes by the line's offset, then raised
  // by 2 units.
  const float at[3] = {p.Pos[0] + o * p.Axes[0], p.Pos[1] + o * p.Axes[3] + 2.0f, p.Pos[2] + o * p.Axes[6]};
  const int32_t slot = ZoneMarkerModel();
  const MoxModel* model = ModelAt(slot);
  BeginModelDrawing();
  if (model) {
    const float f = RaceInfo.JumpZoneScale;
    const float* box = c->Handling.LocalBox;  // min x, y, z, max x, y, z
    // A model without extent on an axis gives scale 0 instead of an infinite or NaN matrix.
    auto ratio = [](float a, float b) { return b != 0.0f && std::isfinite(a / b) ? a / b : 0.0f; };
    // Sizes the marker to the watched car's box. The z axis uses half the box's length, as the box
    // need not be centred: from -2 to 2.5 gives 2.25, whatever its middle.
    const float scale[3] = {ratio(box[3], model->BoxMax[0]) * f, ratio(box[4], model->BoxMax[1]) * f,
                            ratio((box[5] - box[2]) * 0.5f, model->BoxMax[2]) * f};
    float m[9];
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) m[r * 3 + col] = p.Axes[r * 3 + col] * scale[col];
    DrawModel(slot, m, at[0], at[1], at[2], 1.0f, 0.0f, nullptr, nullptr, -1, -1, false, 1.0f, false, false);
  }
  EndModelDrawing();
}
