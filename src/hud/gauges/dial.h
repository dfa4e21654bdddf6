#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// Drawing round instruments from pieces of one texture: the mapping of a
// layout space onto a gauge's rectangle, the fly-in of a gauge that fades,
// needles, scale bands assembled from texture slices, numbers and single
// glyphs that sit inside a circle, masks that clip a scale, and colours
// whose opacity follows the instrument's. Every quad goes into the 2D batch
// and stays there; the element flushes the batch when it is done.
//
// Angles are radians from straight up, clockwise on screen (y downward): the
// direction of angle a is d(a) = (sin a, -cos a), its side n(a) = (cos a,
// sin a). A texture rectangle T = (u0, v0, u1, v1) is upright when
// (v1 - v0) (u1 - u0) >= 0 and its picture then runs along v (v0 outward);
// otherwise it is turned and the picture runs along u (u0 outward).

namespace gfx = platform::gfx;

// ---- Opacity --------------------------------------------------------------------------

// The alpha byte of an opacity 0..1: floor(255 a + 0.5).
uint32_t DialAlphaByte(float alpha);
// floor(256 a + 0.5), the factor ScaledColour takes.
uint32_t DialAlpha256(float alpha);
// White at an alpha byte.
inline uint32_t WhiteAt(uint32_t alphaByte) {
  return alphaByte << 24 | 0xFFFFFFu;
}
// Red, green and blue of `argb` kept; the alpha becomes bits 24..31 of
// (argb >> 8) x a256 (so alpha 255 at a256 256 stays 255).
uint32_t ScaledColour(uint32_t argb, uint32_t a256);
// Each of the four channels of two colours mixed, floor(c1 (1 - w) + c2 w + 0.5).
uint32_t MixColour(uint32_t c1, uint32_t c2, float w);

// ---- Placement ------------------------------------------------------------------------

// While an instrument fades (0 < alpha < 1) it slides in from just outside
// the nearest edge of its view, away from the view's centre, slowing down
// as it arrives: rect (x0, y0, x1, y1) moves by (1 - alpha)^2 of its exit
// distance. `units` is the view's size (UnitsWidth, UnitsHeight).
void DialFlyIn(float rect[4], float alpha, float unitsWidth, float unitsHeight);

// The rectangle moved toward `target` by 1 - (1 - blend)^2 of the way,
// coordinate by coordinate: how a gauge flows into another shape.
void DialBlendRect(float rect[4], const float target[4], float blend);

// A layout rectangle `reference` mapped onto a screen rectangle, x and y
// each linearly.
struct LayoutMapping {
  float sx, ox, sy, oy;
  float X(float x) const { return x * sx + ox; }
  float Y(float y) const { return y * sy + oy; }
  void Map(const float in[4], float out[4]) const {
    out[0] = X(in[0]), out[1] = Y(in[1]), out[2] = X(in[2]), out[3] = Y(in[3]);
  }
};
LayoutMapping MakeLayoutMapping(const float reference[4], const float screen[4]);

// A dial: its centre on screen, the mapping of its layout offsets and the
// texture its pieces come from.
struct Dial {
  LayoutMapping map;
  float cx, cy;
  gfx::Texture* texture;
  // The screen point at layout radius r in direction a from the centre.
  void Point(float a, float r, float out[2]) const;
};
// The dial whose centre is the layout point `centre`.
Dial MakeDial(const LayoutMapping& map, const float centre[2], gfx::Texture* texture);

// ---- Pieces ---------------------------------------------------------------------------

// A picture standing along angle a from radius `inner` to `outer` (layout
// units; the picture's outer edge at `outer`), as wide as its texture
// rectangle's proportions make it. The needles; the speed-limit marker is
// one with its centre at the marker and the radii -h, +h.
void DrawDialNeedle(const Dial& dial, float angle, float inner, float outer, const float coords[4],
                    uint32_t colour);

// The slices a scale cap of texture rectangle `cap` is cut into next to a
// middle piece `middle` cut into `segments`: ceil of the cap's width in
// slices of the middle piece (the widths taken along u). 0 for a middle
// piece without width.
int DialCapSlices(const float cap[4], const float middle[4], int segments);

// One quad of a scale band between radii `inner` and `outer` from angle a0
// to a1, textured with slice `slice` of `slices` of the piece.
void DrawDialScaleSegment(const Dial& dial, float a0, float a1, float inner, float outer,
                          const float piece[4], int slice, int slices, uint32_t colour);

// The segments of a scrolling scale to draw, k0 to k1 - 1: value v stands at
// ((v - offset) / stepSize) x stepAngle and segment k starts at the value
// k x stepSize / segments; those between the draw angles (swapped for a
// negative step angle). A range of more quads than a frame should hold is
// cut at its end.
struct DialSegmentRange {
  int k0, k1;
};
DialSegmentRange DialScrollingSegments(float minAngleDraw, float maxAngleDraw, float stepSize,
                                       float stepAngle, int segments, float offset);
// The angle at which segment k starts.
float DialSegmentAngle(int k, float stepSize, float stepAngle, int segments, float offset);
// The most segments one band draws.
constexpr int kMaxDialSegments = 512;

// ---- Numbers --------------------------------------------------------------------------

// The decimal digits of a value, most significant first (0 is one digit).
int DialDigits(uint32_t value, uint8_t digits[10]);
// Width (layout units) of the digits in glyphs of height `height`, each
// scaled by the height of digit 0's picture, `spacing` between them.
float DialDigitsWidth(const uint8_t* digits, int count, const float (*glyphs)[4], float height,
                      float spacing);

// A number whose text box touches the circle of `radius` from inside at
// angle a; skipped when its top edge is not above `bottom` (screen) or the
// circle is too small for it.
void DrawDialNumber(const Dial& dial, uint32_t value, float angle, const float (*glyphs)[4], float height,
                    float spacing, float radius, uint32_t colour, float bottom);
// One glyph placed the same way (no bottom test).
void DrawDialGlyph(const Dial& dial, const float glyph[4], float angle, float height, float radius,
                   uint32_t colour);
// Digits left to right from (x, y) (screen), each `height` layout units high.
void DrawDialDigits(const LayoutMapping& map, gfx::Texture* texture, const uint8_t* digits, int count,
                    const float (*glyphs)[4], float height, float spacing, float x, float y, uint32_t colour);

// ---- Masks ----------------------------------------------------------------------------

// Binds the texture as the mask of the following 2D pixels: the layout
// rectangle `position` shows its texture rectangle `coords`.
void SetDialMask(gfx::Texture* texture, const LayoutMapping& map, const float position[4],
                 const float coords[4]);
// Draws what the batch holds and unbinds the mask (nothing without one).
void ClearDialMask();
