/*
 * Draws what lies over a view's HUD list and keeps the text of each car's ticker and camera label.
 * DrawViewOverlays draws the race overlays in a fixed order, then in split screen the three fades,
 * which cover what was drawn before. Each fade turns a countdown stored in the watched car into
 * one colour and hands it to FillViewOverlay. The ticker and label functions only store or copy
 * text in the car's Hud record; nothing here draws it.
 */
#include "hud/view_overlays.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "ai/race_line.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "hud/race_hud.h"
#include "hud/race_overlays.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/textures.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/status_scaling.h"
#include "state/views.h"

uint8_t KeepFlightOnFade = 1;

namespace {

bool Paused() {
  return EngineLink.Paused != 0;
}

float Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Column `k` of a row-major 3 x 3 matrix.
void Column(const float* m, int k, float* out) {
  out[0] = m[k], out[1] = m[3 + k], out[2] = m[6 + k];
}

uint32_t AlphaOf(float a) {
  return uint32_t(std::clamp(int32_t(a), int32_t(0), int32_t(255))) << 24;
}

// Along the race line from point a to point b, wrapped to the line's length.
float LineDistance(int32_t a, int32_t b) {
  float d = RaceLine[b].Dist - RaceLine[a].Dist;
  if (d < 0.0f) d += RaceLineLength;
  return d;
}

// Lights the track sections near point marker m for the car.
void HighlightSections(int32_t m, int32_t car) {
  if (car < 0 || car >= kCarSlots || !TrackSections) return;
  // Each car owns four bits of the mask and sets its lowest here: car 2 sets bit 8.
  const uint32_t bit = 1u << (4 * car);
  for (int32_t i = 0; i < TrackSectionCount; ++i) {
    TrackSection& s = TrackSections[i];
    const int32_t lo = s.FirstPoint, hi = s.EndPoint;
    // A section whose first point is above its end point runs across the start of the line, so
    // meeting one bound is enough. For m 100 a section from 90 to 96 counts, because 96 >= 95.
    const bool near = lo <= hi ? (lo <= m + 5 && hi >= m - 5) : (lo <= m + 5 || hi >= m - 5);
    if (near) s.HighlightBits |= bit;
  }
}

// The direction arrow: red while the car goes the wrong way, otherwise it
// takes up the race line's coming turn (lighting the sections there) or
// fades. Only the kind 4 is drawn.
void DirectionArrow(AutoStruct& c) {
  if (!RaceStartSwitches.RaceMarkers || !RaceLineLoaded() || c.RaceLineOverride ||
      (c.Flags & (CF_Finished | CF_StartHold)))
    return;
  CarHudState& h = c.Hud;
  const float dt = FrameTime;
  int32_t kind = 0;
  uint32_t colour = 0xFFFF00u;
  bool fade = true;
  if (DrivesWrongWay(c)) {
    kind = 4;
    colour = 0xFF0000u;
    h.DirectionArrowFade = std::min(h.DirectionArrowFade + 2.0f * dt, 1.0f);
    fade = false;
  } else {
    const int32_t b = std::clamp(c.Track.Point, int32_t(0), RaceLineCount - 1);
    const RaceLinePoint& p = RaceLine[b];
    const int32_t code = p.CornerClass;
    if (code != 0) {
      const int32_t turn = std::clamp(int32_t(p.CornerAhead), int32_t(0), RaceLineCount - 1);
      const int32_t look = c.Ai.KiLookedPoints > 0 ? c.Ai.KiLookedPoints % RaceLineCount : 0;
      const float dTurn = LineDistance(b, turn);
      const float dAhead = LineDistance(b, (b + look) % RaceLineCount);
      const float reach = std::max(10.0f * c.State.Speed + dAhead, 1000.0f);
      // The arrow's own fade widens the limit: with a reach of 1000 a fully shown arrow stays
      // until the turn is over 1300 away, so it does not flicker at the edge.
      if (!(dTurn - 300.0f * h.DirectionArrowFade > reach)) {
        h.DirectionArrowKind = code;
        if (code != 4) HighlightSections(p.BendAhead, c.SlotIndex);
        h.DirectionArrowFade = std::min(h.DirectionArrowFade + 2.0f * dt, 1.0f);
        kind = code;
        fade = false;
      }
    }
  }
  // Fading out takes 2 s against half a second for fading in. The kind is the one last taken from
  // a corner, as the wrong-way branch stores none.
  if (fade) {
    h.DirectionArrowFade = std::max(h.DirectionArrowFade - 0.5f * dt, 0.0f);
    kind = h.DirectionArrowKind;
  }
  if (kind != 4 || !(h.DirectionArrowFade > 0.0f)) return;

  const ViewRecord& v = CurrentView ? *CurrentView : Views[0];
  const int32_t x0 = v.ClipRect[0], y0 = v.ClipRect[1], x1 = v.ClipRect[2];
  const int32_t cx = (x0 + x1) / 2;
  colour |= AlphaOf(h.DirectionArrowFade * 255.0f);
  gfx::Texture* picture = GlobalTextures[kTexPfeile];
  // Split screen gets a half-size picture at the view's top; a single view moves it down with the
  // mirror and leaves it out while either timer runs.
  if (ViewCount >= 2) {
    SetStatusScaling(float(cx), float(y0));
    DrawTexturedRect(colour, float(cx - 40), float(y0 + 4), 80.0f, 52.0f, 256.0f, 0.0f, 512.0f, 170.0f, false,
                     picture);
  } else if (c.Race.CatchTimer <= 0.0f && c.Controls.ResetTimer <= 0.0f) {
    const float y = float(y0) + 15.0f + MirrorSlideOffset;
    SetStatusScaling(float(cx), y - 4.0f);
    DrawTexturedRect(colour, float(cx - 80), y, 160.0f, 104.0f, 256.0f, 0.0f, 512.0f, 170.0f, false, picture);
  }
  ResetStatusScaling();
}

}  // namespace

bool DrivesWrongWay(const AutoStruct& c) {
  float d[3], forward[3];
  Column(c.Track.LineAxes, 2, d);
  Column(c.Rot, 2, forward);
  // Both tests must hold, so a car reversing against the line while facing along it, or spun round
  // but still sliding along it, is not warned.
  return Dot(forward, d) < 0.0f && Dot(c.Vel, d) < -1.0f;
}

void DrawViewOverlays() {
  if (Paused() || HandoverDone) return;
  DrawNameTags();
  ResetStatusScaling();
  if (AutoStruct* c = CurrentWatchedCar()) DirectionArrow(*c);
  DrawStatusTextTimed();
  DrawStatusTexts();
  DrawCarStatusText();
  RunFinishSequence();
  if (ViewCount >= 2) {
    DrawStuntCameraFade();
    DrawResetFlash();
    DrawFadeOverlay();
  }
  ResetStatusScaling();
}

void FillViewOverlay(uint32_t colour) {
  ViewRecord& v = CurrentView ? *CurrentView : Views[0];
  v.ViewHud.Visible = 0;
  Set2DPixelProjection();
  DrawRoundedRect2D(0.0f, 0.0f, float(v.Viewport.Width), float(v.Viewport.Height), 0, 0.0f, 0.0f, 0, colour,
                    false);
}

// The seconds run down from 2: black rises to full at 1.25 (0.75 * 340 = 255), brightens to mid
// grey by 0.75, and that grey clears towards 0. The colours meet at both seams, so no jump shows.
uint32_t ResetFlashColour(float t) {
  if (t > 1.25f) return AlphaOf((2.0f - t) * 340.0f);
  if (t > 0.75f) {
    const uint32_t g = uint32_t(std::clamp(int32_t((1.0f - (t - 0.75f) * 2.0f) * 128.0f), 0, 255));
    return 0xFF000000u | g << 16 | g << 8 | g;
  }
  return AlphaOf(340.0f * t) | 0x7F7F7Fu;
}

void DrawResetFlash() {
  AutoStruct* c = CurrentWatchedCar();
  if (!c) return;
  float& t = c->Controls.ResetTimer;  // the flash is the reset countdown's last 2 s
  if (!(t > 0.0f && t < 2.0f)) return;
  const uint32_t colour = ResetFlashColour(t);
  // t refers to the car's own countdown, so a pause in the clearing part ends the reset timer too;
  // an earlier pause only hides the flash.
  if (t <= 0.75f && Paused()) t = 0.0f;
  if (Paused()) return;
  FillViewOverlay(colour);
}

void DrawFadeOverlay() {
  AutoStruct* c = CurrentWatchedCar();
  if (!c) return;
  float& t = c->Race.SetBackTimer;
  if (!(t > 0.0f && t <= 1.0f)) return;
  if (Paused()) {
    t = 0.0f;
    return;
  }
  if (c->SlotIndex == PlayerCarIndex) FillViewOverlay(AlphaOf(255.0f * t) | 0x7F7F7Fu);
}

void DrawStuntCameraFade() {
  AutoStruct* c = CurrentWatchedCar();
  if (!c) return;
  float& t = c->Camera.StuntCamFadeTimer;
  if (t <= 0.0f) {
    t = 0.0f;
    KeepFlightOnFade = 0;
    return;
  }
  if (t > 2.0f) {
    if (!Paused()) t -= FrameTime;
    return;
  }
  uint32_t colour;
  if (t > 1.0f) {
    colour = AlphaOf((2.0f - t) * 255.0f);
  } else {
    // The release comes once the picture has gone dark, at 1 s, so the change of camera is hidden.
    // While the flag is clear it is repeated on each frame of the clearing half.
    if (!KeepFlightOnFade && g_HudHooks.releaseStuntCameraPath) g_HudHooks.releaseStuntCameraPath();
    colour = AlphaOf(255.0f * t);
    if (Paused()) t = 0.0f;
  }
  if (Paused()) return;
  t -= FrameTime;
  FillViewOverlay(colour);
}

// ---- The ticker and the camera label --------------------------------------------------

void AddTickerMessage(AutoStruct* car, const char* text) {
  if (!car || !text) return;
  CarHudState& h = car->Hud;
  const size_t n = std::strlen(text);
  const size_t k = h.TickerCount;
  // Measured with the lead-in the message brings along: a ring held below
  // 32 characters grows to 32 before the message.
  const size_t padded = std::max<size_t>(k, 32);
  // The 5 is for "+ ", " +" and the spare character. With 10 characters queued a message of 219
  // fits (32 + 219 + 5 = 256) and one of 220 is dropped.
  if (padded + n + 5 > size_t(kTickerRingSize)) return;
  size_t at = k;
  auto put = [&](char ch) {
    h.TickerRing[(size_t(h.TickerHead) + at) % kTickerRingSize] = ch;
    ++at;
  };
  while (at < 32) put(' ');
  put('+'), put(' ');
  for (size_t i = 0; i < n; ++i) put(text[i]);
  put(' '), put('+');
  h.TickerCount = uint16_t(at);
}

void ClearTicker(AutoStruct* car) {
  if (!car) return;
  car->Hud.TickerCount = car->Hud.TickerHead = 0;
}

void TickerText(const AutoStruct& car, char* out, size_t size) {
  if (size == 0) return;
  const CarHudState& h = car.Hud;
  size_t i = 0;
  for (; i < h.TickerCount && i + 1 < size; ++i)
    out[i] = h.TickerRing[(size_t(h.TickerHead) + i) % kTickerRingSize];
  out[i] = 0;
}

void ShowCameraName(const char* name, AutoStruct* car) {
  if (!car) return;
  CarHudState& h = car->Hud;
  size_t i = 0;
  // A null name leaves an empty label but still starts the timer. The cast matters because toupper
  // is not defined for negative char values.
  for (; name && name[i] && i < size_t(kCameraLabelSize - 1); ++i)
    h.CameraLabel[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
  h.CameraLabel[i] = 0;
  h.CameraLabelTimer = 4.5f;
}

void DrawDeveloperOverlay() {}
