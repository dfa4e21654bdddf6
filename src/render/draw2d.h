#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "render/vec_font.h"

// Small 2D drawing operations on top of the 2D batch, shared by the HUD, the
// race frame and the developer overlays: vector-font text with a drop
// shadow, text in the two bitmap fonts of "stdstuff", textured rectangles in
// view pixels, and the overlay fade.
//
// Bitmap fonts:
//   "Font1.tga": a fixed 8 x 14 font of the 64 characters 32 to 95 side by
//   side, 8 texels each, in a texture 512 texels wide; a cell covers the top
//   0.4375 of the texture's height.
//   "EngineFont1.tga" (256 x 256): a proportional font of the characters 33
//   to 255, 15 texels high, laid out in bands 16 texels apart from row 1;
//   where each glyph lies is measured at start-up from the same picture as
//   "stdstuff\EngineFont1_.tga" (see BuildEngineFontMetrics). A space
//   advances 6 pixels.
//
// The engine-font texts and textured rectangles follow StatusScaling (the
// HUD's scaling of its status overlays): positions scale about its centre,
// sizes by its factors.

namespace gfx = platform::gfx;

// ---- Overlay fade ------------------------------------------------------------
// Most 2D drawing is faded in by one global alpha: OverlayFade runs from 0 to
// 1 (starting at 1), OverlayAlpha holds it as an alpha byte (starting at
// 0xFF000000). The replay and the credits set the fade to 0 to fade in again.
extern float OverlayFade;
extern uint32_t OverlayAlpha;
// While OverlayFade is below 1: adds the frame step (FrameTime), at most up
// to 1, and sets OverlayAlpha. Once per race or overview frame.
void AdvanceOverlayFade();
// A colour whose alpha byte is scaled by OverlayAlpha's while that is below
// 0xFF: the top byte of alpha x overlay alpha x 65793.
uint32_t ModulateOverlayAlpha(uint32_t colour);

// ---- Vector-font text ------------------------------------------------------------
// The text as a black shadow (the colour's alpha) 0.0125 x size to the right
// and down, thickened by 0.025 x size and kept in the batch, then the text in
// its colour at (x, y) with the caller's keep.
void DrawShadowedFontText(const VecFont& font, uint32_t flags, const char* text, float x, float y, float size,
                          uint32_t colour, bool keep);

// ---- Bitmap fonts -----------------------------------------------------------------
// 8 x 14 characters from "Font1.tga" in view pixels, the colour modulated;
// characters outside 32 to 95 are skipped without advancing. Drawn without
// alpha blending.
void DrawFixedFontText(uint32_t colour, const char* text, float x, float y);
// Engine-font characters from "EngineFont1.tga", the pen starting at (x, y - 2).
void DrawEngineFontText(const char* text, float x, float y, uint32_t colour);
// Black shadow 2 pixels right and 1 down in OverlayAlpha, then white with
// the overlay alpha.
void DrawEngineTextShadowed(int y, int x, const char* text);
// The colour modulated: its black shadow (the colour's alpha) 2 pixels right
// and 1 down, then the text in the colour.
void DrawEngineTextShadowedColor(uint32_t colour, int y, const char* text, int x);
// Width in unscaled pixels: the metric widths of the characters above 32
// plus 6 per space; other characters count 0.
int EngineFontTextWidth(const char* text);

// ---- Textured rectangles -------------------------------------------------------------
// A rectangle at (x, y) of width x height in screen pixels (the view's
// viewport corner is subtracted), texture coordinates in texels of the
// texture's level 0 (flip exchanges left and right), the colour modulated;
// drawn at once.
void DrawTexturedRect(uint32_t colour, float x, float y, float width, float height, float tu0, float tv0,
                      float tu1, float tv1, bool flip, gfx::Texture* texture);

// ---- Engine-font metrics -------------------------------------------------------------
struct EngineFontMetric {
  int16_t x, y;           // texels: one column left of the glyph, the band's top row
  int16_t width, height;  // the glyph plus one empty column on each side; 15
};
constexpr int kEngineFontFirstChar = 33;
constexpr int kEngineFontMetricCount = 223;  // characters 33 to 255
extern EngineFontMetric EngineFontMetrics[kEngineFontMetricCount];
// Measures "stdstuff\EngineFont1_.tga" (an 18-byte TGA header, then 256 x 256
// texels of 32 bits, bottom-up): per band of 15 rows from row 1, 16 rows
// apart, each run of columns with any alpha of 16 or more is the next
// character's glyph. Without the file every character is one texel wide.
// Once at start-up, after the global textures.
void BuildEngineFontMetrics();
