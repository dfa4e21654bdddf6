/*
 * Lays out and draws the film bars with their logo and the row of replay buttons. The layout
 * functions only compute, in pixels from the view's corner, and the draw functions add the
 * viewport's origin and issue the quads. Drawing the control bar also moves its fade and
 * highlights on by FrameTime, so its state advances with each call.
 */
#include "race/replay_overlay.h"

#include <algorithm>
#include <cmath>

#include "hud/hud_element.h"
#include "race/replay_run.h"
#include "race/rewind.h"
#include "render/batch2d.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/view_record.h"

namespace {

// The control bar's layout grid (800 x 600) and its button line.
constexpr float kGridW = 800.0f, kGridH = 600.0f;
constexpr float kButtonSize = 50.0f;
constexpr float kButtonLine = 570.0f;
constexpr int32_t kIconColumns = 6, kIconRows = 3;
// Column 3 is left out because the middle button switches to it while the replay runs.
const int32_t kButtonColumns[5] = {0, 1, 2, 4, 5};

// Uses floor, not truncation, so a negative value also lands at 0 or above: -0.25 gives 0.75.
float Frac(float v) {
  return v - std::floor(v);
}

}  // namespace

ReplayBarsLayout LayoutReplayBars(float time, float endTime, bool ending, float viewHeight, float topMargin,
                                  float bottomMargin) {
  ReplayBarsLayout l{};
  float d = 1.0f;
  // The bars shrink over the last 0.75 of time: with 0.3 left the strength is 0.4.
  if (ending) d = std::min((endTime - time) * 1.3333334f, 1.0f);
  if (!(d > 0.0f)) return l;
  l.Strength = d;
  l.Offset = Frac(time * 10.0f);
  // For a height of 600 and no margins, full strength puts the edges at 60 and 540, half strength
  // at 30 and 570.
  l.TopBottom = (topMargin + 0.1f * viewHeight) * d;
  l.BottomTop = (1.0f - 0.1f * d) * viewHeight - bottomMargin * d;
  l.LogoAlpha = uint32_t(std::trunc(d * 255.0f + 0.5f));
  return l;
}

ReplayButtonRect LayoutReplayControlButton(int32_t button, float viewWidth, float viewHeight, float fade,
                                           bool paused) {
  const float sx = viewWidth / kGridW, sy = viewHeight / kGridH;
  const float w = kButtonSize * sx, h = kButtonSize * sy;
  // Centres the row of five: on an 800 wide view button 0 starts at 275 and the middle one spans
  // 375 to 425.
  const float left = 0.5f * viewWidth - 2.5f * w + float(button) * w;
  // Drops the row by 50 grid units at fade 0, 12.5 at 0.5 and none at 1, so it slows as it
  // arrives.
  const float slide = (1.0f - fade) * (1.0f - fade) * kButtonSize;
  const float bottom = (kButtonLine + slide) * sy;
  int32_t column = kButtonColumns[std::clamp(button, 0, 4)];
  if (button == 2 && !paused) ++column;
  return {left, bottom - h, left + w, bottom, column};
}

void StepReplayButtonHighlights(float dt) {
  ReplayPlaybackRecord& p = ReplayPlayback;
  if (p.SelectedButton < 0) {
    for (float& h : ReplayButtonFlash) h = 0.0f;
    p.SelectedButton = 2;
    // The middle button starts to light up on the next call.
    return;
  }
  for (int32_t i = 0; i < kReplayFlashSlots; ++i) {
    float& h = ReplayButtonFlash[i];
    if (i == p.SelectedButton) {
      // A highlight above 1 sinks back to 1 and stays there while selected; one below rises at 5
      // per unit of time, faster than the 2 at which it fades.
      if (h > 1.0f)
        h = std::max(h - 2.0f * dt, 1.0f);
      else
        h = std::min(h + 5.0f * dt, 1.0f);
    } else {
      h = std::max(h - 2.0f * dt, 0.0f);
    }
  }
}

void DrawReplayLetterbox(const ViewRecord& view) {
  if (!HUDShown) return;
  const float x0 = float(view.Viewport.X), y0 = float(view.Viewport.Y);
  const float w = float(view.Viewport.Width), h = float(view.Viewport.Height);
  const ReplayBarsLayout l = LayoutReplayBars(ReplayTime, ReplayEndTime, ReplayEnding != 0, h, 0.0f, 0.0f);
  if (!(l.Strength > 0.0f)) return;
  Set2DPixelProjection();
  gfx::Texture* bar = GlobalTextures[kTexFilmstreifen];
  const float d = l.Strength;
  // Texture rows start at 1 - d, so the band slides in rather than being squeezed. The bottom band
  // runs them the other way, which puts the same texture edge next to the picture in both.
  DrawQuad2D(0xFFFFFFFFu, bar, x0, y0, x0 + w, y0 + l.TopBottom, l.Offset, 1.0f - d, l.Offset + 10.0f, 1.0f,
             false);
  DrawQuad2D(0xFFFFFFFFu, bar, x0, y0 + l.BottomTop, x0 + w, y0 + h, l.Offset, 1.0f, l.Offset + 10.0f,
             1.0f - d, false);
  // Falls back to the 800 x 600 grid when the view has no positive scale.
  const float ux = view.ViewHud.PixelsPerUnitX > 0.0f ? view.ViewHud.PixelsPerUnitX : w / kGridW;
  const float uy = view.ViewHud.PixelsPerUnitY > 0.0f ? view.ViewHud.PixelsPerUnitY : h / kGridH;
  DrawQuad2D(l.LogoAlpha << 24 | 0xFFFFFFu, GlobalTextures[kTexQTVLogo], x0 + 6.0f * ux, y0 + 16.0f * uy,
             x0 + 86.0f * ux, y0 + 36.0f * uy, 0.0f, 0.0f, 1.0f, 1.0f, false);
}

void DrawReplayControlBar(const ViewRecord& view) {
  if (!HUDShown || ReplayEnding) return;
  // Runs before the BarShown test, so the highlights keep moving while the bar is hidden.
  StepReplayButtonHighlights(FrameTime);
  ReplayPlaybackRecord& p = ReplayPlayback;
  if (!p.BarShown) return;
  p.BarFade = std::min(p.BarFade + FrameTime, 1.0f);
  const float x0 = float(view.Viewport.X), y0 = float(view.Viewport.Y);
  const float w = float(view.Viewport.Width), h = float(view.Viewport.Height);
  Set2DPixelProjection();
  gfx::Texture* icons = GlobalTextures[kTexReplayUI];
  const uint32_t alpha = uint32_t(std::clamp(p.BarFade * 255.0f, 0.0f, 255.0f));
  const float cw = 1.0f / float(kIconColumns), rh = 1.0f / float(kIconRows);
  for (int32_t b = 0; b < 5; ++b) {
    const ReplayButtonRect r = LayoutReplayControlButton(b, w, h, p.BarFade, EngineLink.Paused != 0);
    const float u0 = float(r.Column) * cw;
    DrawQuad2D(alpha << 24 | 0xFFFFFFu, icons, x0 + r.X0, y0 + r.Y0, x0 + r.X1, y0 + r.Y1, u0, 0.0f, u0 + cw,
               rh, false);
    const float hl = ReplayButtonFlash[b];
    if (hl > 0.0f) {
      // A highlight can exceed 1, and an alpha above 255 would lose its top bits in the shift: 1.5
      // at full fade gives 382, held at 255.
      const uint32_t a = uint32_t(std::min(hl * p.BarFade * 255.0f, 255.0f));
      DrawQuad2D(a << 24 | 0xFFFFFFu, icons, x0 + r.X0, y0 + r.Y0, x0 + r.X1, y0 + r.Y1, u0, rh, u0 + cw,
                 2.0f * rh, false);
    }
  }
}
