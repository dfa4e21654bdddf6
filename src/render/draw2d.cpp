/*
 * Draws overlay text and textured rectangles through the 2D batch, and measures the engine font by
 * scanning its picture for ink. BuildEngineFontMetrics has to fill the metrics table before engine
 * text is drawn or measured. Glyph quads stay in the batch until the end of a string, which then
 * flushes. OverlayAlpha fades colours that pass through ModulateOverlayAlpha, and StatusScaling
 * moves and resizes engine text and rectangles.
 */
#include "render/draw2d.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "render/batch2d.h"
#include "render/font_text.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/status_scaling.h"
#include "state/views.h"

float OverlayFade = 1.0f;
// The fade as an alpha in the top byte, the low 24 bits being zero. AdvanceOverlayFade derives it
// from OverlayFade, so a changed OverlayFade shows only after the next advance.
uint32_t OverlayAlpha = 0xFF000000u;
EngineFontMetric EngineFontMetrics[kEngineFontMetricCount];

namespace {

constexpr int kSheet = 256;         // the engine font's texture and picture edge
constexpr int kGlyphRows = 15;      // rows of a band
constexpr int kBandSpacing = 16;    // from one band's top row to the next
constexpr int kSpaceAdvance = 6;    // pixels
constexpr uint8_t kInkAlpha = 16;   // an alpha of at least this is ink
constexpr float kFixedSheet = 512;  // "Font1.tga" width in texels

// Where StatusScaling puts a point and how it scales sizes.
struct Scaling {
  float sx = 1, sy = 1, cx = 0, cy = 0;
  bool on = false;
  // Scales about the centre: with cx = 100 and sx = 2, x = 110 moves to 120.
  float X(float x) const { return on ? (x - cx) * sx + cx : x; }
  float Y(float y) const { return on ? (y - cy) * sy + cy : y; }
};
Scaling CurrentScaling() {
  Scaling s;
  if (StatusScaling.Active) {
    s.on = true;
    s.sx = StatusScaling.ScaleX, s.sy = StatusScaling.ScaleY;
    s.cx = StatusScaling.CentreX, s.cy = StatusScaling.CentreY;
  }
  return s;
}

void FallbackMetrics(int from) {
  for (int i = from; i < kEngineFontMetricCount; ++i) EngineFontMetrics[i] = {int16_t(i), 1, 1, kGlyphRows};
}

}  // namespace

uint32_t ModulateOverlayAlpha(uint32_t colour) {
  if (OverlayAlpha >= 0xFF000000u) return colour;
  const uint32_t a = colour >> 24, overlay = OverlayAlpha >> 24;
  // Multiplying by 65793, about 2^24 / 255, leaves a * overlay / 255 in the top byte, rounded
  // down: 128 and 128 give 64. The largest product still fits in 32 bits.
  return ((a * overlay * 65793u) & 0xFF000000u) | (colour & 0x00FFFFFFu);
}

void AdvanceOverlayFade() {
  if (OverlayFade >= 1.0f) return;
  OverlayFade = std::min(OverlayFade + FrameTime, 1.0f);
  // Adding 0.5 rounds to nearest: a fade of 0.5 gives alpha 128, and 1 gives 255.
  OverlayAlpha = uint32_t(OverlayFade * 255.0f + 0.5f) << 24;
}

void DrawShadowedFontText(const VecFont& font, uint32_t flags, const char* text, float x, float y, float size,
                          uint32_t colour, bool keep) {
  // The shadow keeps only the colour's alpha, so it is black, and it goes first so that the text
  // covers it. At size 40 it is offset by 0.5 each way.
  DrawFontText(font, text, x + 0.0125f * size, y + 0.0125f * size, size, colour & 0xFF000000u, 0.025f * size,
               flags, true);
  DrawFontText(font, text, x, y, size, colour, 0.0f, flags, keep);
}

void DrawFixedFontText(uint32_t colour, const char* text, float x, float y) {
  if (!text) return;
  colour = ModulateOverlayAlpha(colour);
  Set2DPixelProjection();
  gfx::Texture* sheet = GlobalTextures[kTexFont1];
  float pen = x;
  for (const char* p = text; *p; ++p) {
    const int c = uint8_t(*p);
    // The sheet holds 64 cells of 8 texels, codes 32 to 95, so 'A' (65) starts at texel 264. Other
    // codes, lower-case letters included, are skipped without moving the pen.
    if (c < 32 || c > 95) continue;
    const float u = float((c - 32) * 8);
    DrawQuad2D(colour, sheet, pen - 0.5f, y - 0.5f, pen + 7.5f, y + 13.5f, u / kFixedSheet, 0.0f,
               (u + 8.0f) / kFixedSheet, 0.4375f, true);
    pen += 8.0f;
  }
  // The text is drawn without blending.
  if (DeviceD3D) DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  Flush2DBatch();
}

// Sets no projection, so the caller's current one applies. Start position, glyph size and advance
// are all scaled, which keeps the spacing in proportion.
void DrawEngineFontText(const char* text, float x, float y, uint32_t colour) {
  gfx::Texture* sheet = GlobalTextures[kTexEngineFont1];
  if (!text || !sheet) return;
  const Scaling s = CurrentScaling();
  float penX = s.X(x);
  const float penY = s.Y(y - 2.0f);
  const float texel = 1.0f / float(kSheet);
  for (const char* p = text; *p; ++p) {
    const int c = uint8_t(*p);
    if (c == 32) {
      penX += kSpaceAdvance * s.sx;
      continue;
    }
    if (c < kEngineFontFirstChar) continue;
    const EngineFontMetric& m = EngineFontMetrics[c - kEngineFontFirstChar];
    const float w = float(m.width), h = float(m.height);
    const float u0 = (float(m.x) + 0.5f) * texel, v0 = (float(m.y) + 0.5f) * texel;
    DrawQuad2D(colour, sheet, penX, penY, penX + (w - 1.0f) * s.sx, penY + h * s.sy, u0, v0,
               u0 + (w - 1.0f) * texel, v0 + h * texel, true);
    penX += w * s.sx;
  }
  Flush2DBatch();
}

// Note that y comes before x in the parameters. The black copy is drawn first, 2 right and 1 down.
void DrawEngineTextShadowed(int y, int x, const char* text) {
  DrawEngineFontText(text, float(x + 2), float(y + 1), OverlayAlpha);
  DrawEngineFontText(text, float(x), float(y), OverlayAlpha | 0x00FFFFFFu);
}

void DrawEngineTextShadowedColor(uint32_t colour, int y, const char* text, int x) {
  colour = ModulateOverlayAlpha(colour);
  DrawEngineFontText(text, float(x + 2), float(y + 1), colour & 0xFF000000u);
  DrawEngineFontText(text, float(x), float(y), colour);
}

// The width is in unscaled pixels, without StatusScaling; a null text gives 0.
int EngineFontTextWidth(const char* text) {
  int width = 0;
  for (const char* p = text; p && *p; ++p) {
    const int c = uint8_t(*p);
    if (c == 32)
      width += kSpaceAdvance;
    else if (c > 32)
      width += EngineFontMetrics[c - kEngineFontFirstChar].width;
  }
  return width;
}

void DrawTexturedRect(uint32_t colour, float x, float y, float width, float height, float tu0, float tv0,
                      float tu1, float tv1, bool flip, gfx::Texture* texture) {
  const Scaling s = CurrentScaling();
  x = s.X(x), y = s.Y(y);
  width *= s.sx, height *= s.sy;
  if (flip) std::swap(tu0, tu1);
  colour = ModulateOverlayAlpha(colour);
  gfx::D3DSURFACE_DESC desc;
  // Texture coordinates arrive in texels: 32 on a texture 128 wide becomes 0.25. Without a
  // readable texture size they pass unchanged.
  if (texture && SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Width > 0 && desc.Height > 0) {
    tu0 /= float(desc.Width), tu1 /= float(desc.Width);
    tv0 /= float(desc.Height), tv1 /= float(desc.Height);
  }
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  // The batch's pixel origin is the viewport's corner, so its position is subtracted: x = 700 in a
  // viewport starting at 640 becomes 60. Scaling comes first because its centre is relative to the
  // same origin as the incoming x and y.
  x -= float(view->Viewport.X);
  y -= float(view->Viewport.Y);
  Set2DPixelProjection();
  DrawQuad2D(colour, texture, x, y, x + width, y + height, tu0, tv0, tu1, tv1, false);
}

void BuildEngineFontMetrics() {
  const char* path = "stdstuff\\EngineFont1_.tga";
  std::vector<uint8_t> image(size_t(kSheet) * kSheet * 4);
  uint8_t header[18];
  GameFile* f = OpenGameFile(path);
  // Both reads must return their full size; a short picture falls back to the one-texel metrics. A
  // header that does not match is only logged.
  const bool read = f && ReadGameFile(f, header, sizeof header) == sizeof header &&
                    ReadGameFile(f, image.data(), uint32_t(image.size())) == image.size();
  CloseGameFile(f);
  if (!read) {
    DebugLog("BuildEngineFontMetrics: \"%s\" not read; every character is one texel wide\n", path);
    FallbackMetrics(0);
    return;
  }
  const int w = header[12] | header[13] << 8, h = header[14] | header[15] << 8;
  if (header[2] != 2 || w != kSheet || h != kSheet || header[16] != 32)
    DebugLog("BuildEngineFontMetrics: \"%s\" is not a 256 x 256 32-bit picture; measured as one\n", path);

  // Texel (x, row) counted from the top; the picture is stored bottom-up.
  auto alpha = [&](int x, int row) { return image[(size_t(kSheet - 1 - row) * kSheet + size_t(x)) * 4 + 3]; };
  auto inked = [&](int x, int top) {
    if (x >= kSheet) return false;
    for (int row = top; row < top + kGlyphRows; ++row)
      if (alpha(x, row) >= kInkAlpha) return true;
    return false;
  };
  // Bands start at rows 1, 17 and so on up to 241, whose 15 rows end exactly at the picture's
  // edge.
  int top = 1, x = 0;
  for (int i = 0; i < kEngineFontMetricCount; ++i) {
    // The next inked column, band by band; the last band ends at the
    // picture's bottom row.
    for (;;) {
      if (x >= kSheet) x = 0, top += kBandSpacing;
      if (top + kGlyphRows > kSheet || inked(x, top)) break;
      ++x;
    }
    if (top + kGlyphRows > kSheet) {
      DebugLog("BuildEngineFontMetrics: \"%s\" holds %d of %d glyphs; the rest are one texel wide\n", path, i,
               kEngineFontMetricCount);
      FallbackMetrics(i);
      return;
    }
    EngineFontMetric& m = EngineFontMetrics[i];
    // The box takes one column on each side of the ink: ink in columns 10 to 14 gives x = 9 and
    // width 7. A glyph ends at its first column without ink, so a gap inside a character would
    // count as two glyphs and shift the metrics that follow.
    m.x = int16_t(x - 1);
    m.y = int16_t(top);
    while (inked(x, top)) ++x;
    m.width = int16_t(x - m.x + 1);
    m.height = kGlyphRows;
  }
}
