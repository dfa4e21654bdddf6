/*
 * Turns layout measurements of a round instrument into textured quads for the 2D batch. A caller
 * first builds a mapping from layout to screen, then a dial from it, and passes that dial to the
 * functions for needles, scale bands, numbers and glyphs. These do their geometry in layout units
 * and scale x and y separately at the end, so a circle may become an ellipse on screen. Nothing is
 * kept here between calls; only the mask binding outlasts one, so SetDialMask comes before the
 * quads it clips and ClearDialMask after them.
 */
#include "hud/gauges/dial.h"

#include <algorithm>
#include <cmath>

#include "render/batch2d.h"

namespace {

// Integer parts of values that may be huge or not numbers at all: clamped,
// NaN as 0.
int SafeInt(double v) {
  // Only NaN differs from itself; the clamp below would let it through to the conversion.
  if (!(v == v)) return 0;
  // Clamping comes first because converting a double outside int's range is undefined. The bound
  // also lets callers subtract two results without overflow.
  return int(std::clamp(v, -1.0e6, 1.0e6));
}

float Length(float du, float dv) {
  return std::sqrt(du * du + dv * dv);
}

// The corner texture coordinates of a radial picture: t0 inner side,
// t1 outer side, t2 outer other side, t3 inner other side.
void RadialCorners(const float t[4], float uv[4][2]) {
  const bool upright = (t[3] - t[1]) * (t[2] - t[0]) >= 0;
  if (upright) {
    uv[0][0] = t[0], uv[0][1] = t[3];
    uv[1][0] = t[0], uv[1][1] = t[1];
    uv[2][0] = t[2], uv[2][1] = t[1];
    uv[3][0] = t[2], uv[3][1] = t[3];
  } else {
    uv[0][0] = t[2], uv[0][1] = t[1];
    uv[1][0] = t[0], uv[1][1] = t[1];
    uv[2][0] = t[0], uv[2][1] = t[3];
    uv[3][0] = t[2], uv[3][1] = t[3];
  }
}

// Edge i of n of a piece: its inner and outer texture point.
void SliceEdge(const float t[4], int i, int n, float inner[2], float outer[2]) {
  // Edge i + 1 of one slice and edge i of the next come from the same expression, so neighbours
  // meet exactly. With u from 0 to 80 and n = 4, edge 1 lies at u = 20.
  const float f = n > 0 ? float(i) / float(n) : 0.0f;
  if ((t[3] - t[1]) * (t[2] - t[0]) >= 0) {
    inner[0] = outer[0] = t[0] + (t[2] - t[0]) * f;
    inner[1] = t[3];
    outer[1] = t[1];
  } else {
    inner[0] = t[2];
    outer[0] = t[0];
    inner[1] = outer[1] = t[1] + (t[3] - t[1]) * f;
  }
}

// Where the number's text box lies: its top-left corner on screen. False
// when the circle cannot hold it.
bool PlaceOnCircle(const Dial& d, float angle, float width, float height, float radius, float* x, float* y) {
  // h is half the box's diagonal and p its half-extent along the angle, so h * h - p * p is the
  // squared sideways offset of its farthest corner. That corner must lie on the circle, which
  // gives the centre's distance r. For a 16 x 4 box at angle 0 and radius 10: room = 100 - 64 =
  // 36, p = 2, r = 4, and the top corners at (8, 6) are 10 from the centre.
  const float h = std::sqrt(width * width + height * height) / 2;
  const float p = (std::fabs(std::sin(angle)) * width + std::fabs(std::cos(angle)) * height) / 2;
  const float room = radius * radius - (h * h - p * p);
  // Written as a negated test so that NaN is refused too. x and y stay unset on this path, so
  // callers must check the result first.
  if (!(room >= 0)) return false;
  const float r = std::sqrt(room) - p;
  *x = d.cx + (r * std::sin(angle) - width / 2) * d.map.sx;
  *y = d.cy - (r * std::cos(angle) + height / 2) * d.map.sy;
  return true;
}

}  // namespace

// ---- Opacity --------------------------------------------------------------------------

uint32_t DialAlphaByte(float alpha) {
  return uint32_t(std::clamp(std::floor(255.0f * alpha + 0.5f), 0.0f, 255.0f));
}

uint32_t DialAlpha256(float alpha) {
  return uint32_t(std::clamp(std::floor(256.0f * alpha + 0.5f), 0.0f, 256.0f));
}

// a256 must not exceed 256, or the product no longer fits in 32 bits. Alpha 128 at a256 128 gives
// 64.
uint32_t ScaledColour(uint32_t argb, uint32_t a256) {
  return (argb & 0xFFFFFFu) | (((argb >> 8) * a256) & 0xFF000000u);
}

uint32_t MixColour(uint32_t c1, uint32_t c2, float w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = float((c1 >> shift) & 0xFF), b = float((c2 >> shift) & 0xFF);
    const float c = std::clamp(std::floor(a * (1 - w) + b * w + 0.5f), 0.0f, 255.0f);
    out |= uint32_t(c) << shift;
  }
  return out;
}

// ---- Placement ------------------------------------------------------------------------

void DialFlyIn(float r[4], float alpha, float w, float h) {
  // Offset of the rectangle's centre from the view's centre, which is also the direction of the
  // slide.
  const float dx = (r[0] + r[2] - w) / 2, dy = (r[1] + r[3] - h) / 2;
  float distance = 0;
  // Distance until the trailing edge has passed the view's border: the left edge when leaving to
  // the right, the right edge when leaving to the left.
  if (std::fabs(dx) > 0.000001f) distance = dx >= 0 ? w - r[0] : r[2];
  if (std::fabs(dy) > 0.000001f) {
    const float dyExit = dy >= 0 ? h - r[1] : r[3];
    if (distance == 0 || dyExit < distance) distance = dyExit;
  }
  // A centred rectangle has no direction to leave in and stays put; returning here also avoids
  // dividing by a zero length below.
  if (!(distance > 0)) return;
  // Dividing by the offset's length makes (dx, dy) a unit direction. In a 100 x 100 view, the
  // rectangle (80, 40, 100, 60) has dx = 40, dy = 0 and distance 20; at alpha 0.5 it moves 0.25 *
  // 20 = 5 to the right.
  const float f = (1 - alpha) * (1 - alpha) * distance / std::sqrt(dx * dx + dy * dy);
  r[0] += f * dx, r[2] += f * dx;
  r[1] += f * dy, r[3] += f * dy;
}

void DialBlendRect(float rect[4], const float target[4], float blend) {
  const float f = 1 - (1 - blend) * (1 - blend);
  for (int i = 0; i < 4; ++i) rect[i] = target[i] * f + rect[i] * (1 - f);
}

// The reference rectangle needs a non-zero width and height, as both are divisors. Reference x
// from 0 to 200 on screen x from 50 to 150 gives sx = 0.5 and ox = 50.
LayoutMapping MakeLayoutMapping(const float reference[4], const float screen[4]) {
  LayoutMapping m;
  m.sx = (screen[2] - screen[0]) / (reference[2] - reference[0]);
  m.ox = screen[0] - reference[0] * m.sx;
  m.sy = (screen[3] - screen[1]) / (reference[3] - reference[1]);
  m.oy = screen[1] - reference[1] * m.sy;
  return m;
}

void Dial::Point(float a, float r, float out[2]) const {
  out[0] = cx + r * std::sin(a) * map.sx;
  out[1] = cy - r * std::cos(a) * map.sy;
}

Dial MakeDial(const LayoutMapping& map, const float centre[2], gfx::Texture* texture) {
  return Dial{map, map.X(centre[0]), map.Y(centre[1]), texture};
}

// ---- Pieces ---------------------------------------------------------------------------

void DrawDialNeedle(const Dial& d, float a, float inner, float outer, const float t[4], uint32_t colour) {
  float uv[4][2];
  RadialCorners(t, uv);
  const float along = Length(uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]);
  const float across = Length(uv[3][0] - uv[0][0], uv[3][1] - uv[0][1]);
  // Half the width that keeps the picture's proportions: a 10 x 100 upright picture from radius 0
  // to 50 gets w = 2.5. The corners below follow RadialCorners' order, which pairs each with its
  // texture point.
  const float w = along > 0 ? (outer - inner) * across / along / 2 : 0.0f;
  const float s = std::sin(a), c = std::cos(a);
  // Layout offsets from the centre: r d(a) +- w n(a).
  const float offsets[4][2] = {{inner * s - w * c, -inner * c - w * s},
                               {outer * s - w * c, -outer * c - w * s},
                               {outer * s + w * c, -outer * c + w * s},
                               {inner * s + w * c, -inner * c + w * s}};
  float corners[4][2];
  for (int i = 0; i < 4; ++i) {
    corners[i][0] = d.cx + offsets[i][0] * d.map.sx;
    corners[i][1] = d.cy + offsets[i][1] * d.map.sy;
  }
  DrawQuadCorners2D(corners, uv, colour, d.texture, true);
}

int DialCapSlices(const float cap[4], const float middle[4], int segments) {
  const float middleWidth = middle[2] - middle[0];
  if (middleWidth == 0 || segments <= 0) return 0;
  // A cap 30 wide beside a middle piece 100 wide in 8 segments needs 2.4 slices, rounded up to 3.
  const float n = std::ceil((cap[2] - cap[0]) * float(segments) / middleWidth);
  return std::clamp(SafeInt(n), 0, kMaxDialSegments);
}

void DrawDialScaleSegment(const Dial& d, float a0, float a1, float inner, float outer, const float piece[4],
                          int slice, int slices, uint32_t colour) {
  float corners[4][2], uv[4][2];
  d.Point(a0, inner, corners[0]);
  d.Point(a0, outer, corners[1]);
  d.Point(a1, outer, corners[2]);
  d.Point(a1, inner, corners[3]);
  SliceEdge(piece, slice, slices, uv[0], uv[1]);
  // The far edge goes to uv[3] and uv[2] in that order, since SliceEdge writes the inner point
  // first and corner 3 is the inner one.
  SliceEdge(piece, slice + 1, slices, uv[3], uv[2]);
  DrawQuadCorners2D(corners, uv, colour, d.texture, true);
}

DialSegmentRange DialScrollingSegments(float minAngleDraw, float maxAngleDraw, float stepSize,
                                       float stepAngle, int segments, float offset) {
  // With a negative step angle values fall as the angle grows, so the lowest visible value stands
  // at the largest angle.
  const float first = stepAngle < 0 ? maxAngleDraw : minAngleDraw;
  const float last = stepAngle < 0 ? minAngleDraw : maxAngleDraw;
  const double perValue = double(segments) / double(stepSize);
  DialSegmentRange r;
  // Solves the angle formula for the value, then converts it to segments; floor and ceil keep
  // partly visible ones. With step size 16, step angle 0.5, 4 segments, offset 8 and draw angles
  // -1 to 1, values run from -24 to 40, so k0 = -6 and k1 = 10. k0 may be negative, for the part
  // below zero.
  r.k0 = SafeInt(std::floor((double(first) * stepSize / stepAngle + offset) * perValue));
  r.k1 = SafeInt(std::ceil((double(last) * stepSize / stepAngle + offset) * perValue));
  if (r.k1 - r.k0 > kMaxDialSegments) r.k1 = r.k0 + kMaxDialSegments;
  return r;
}

// Inverse of the conversion in DialScrollingSegments, so both need the same arguments: in its
// example, k = -6 gives (-24 - 8) / 16 * 0.5 = -1, the first draw angle.
float DialSegmentAngle(int k, float stepSize, float stepAngle, int segments, float offset) {
  return ((float(k) * stepSize / float(segments) - offset) / stepSize) * stepAngle;
}

// ---- Numbers --------------------------------------------------------------------------

int DialDigits(uint32_t value, uint8_t digits[10]) {
  uint8_t reversed[10];
  int n = 0;
  // The body runs before the test so that 0 still yields a digit. Ten places hold the largest
  // 32-bit value.
  do {
    reversed[n++] = uint8_t(value % 10);
    value /= 10;
  } while (value > 0 && n < 10);
  for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  return n;
}

float DialDigitsWidth(const uint8_t* digits, int count, const float (*g)[4], float height, float spacing) {
  // Digit 0's height sets one scale for all digits. If it is 40 high and height is 20, two digits
  // 24 wide with spacing 2 measure 12 + 12 + 2 = 26.
  const float unit = height / (g[0][3] - g[0][1]);
  float width = spacing * float(count - 1);
  for (int i = 0; i < count; ++i) width += (g[digits[i]][2] - g[digits[i]][0]) * unit;
  return width;
}

void DrawDialDigits(const LayoutMapping& map, gfx::Texture* texture, const uint8_t* digits, int count,
                    const float (*g)[4], float height, float spacing, float x, float y, uint32_t colour) {
  const float unit = height / (g[0][3] - g[0][1]);
  for (int i = 0; i < count; ++i) {
    const float* t = g[digits[i]];
    const float w = (t[2] - t[0]) * unit;
    DrawQuad2D(colour, texture, x, y, x + w * map.sx, y + height * map.sy, t[0], t[1], t[2], t[3], true);
    // This advance must match the sum in DialDigitsWidth, or numbers would sit off the place
    // computed for them.
    x += (w + spacing) * map.sx;
  }
}

void DrawDialNumber(const Dial& d, uint32_t value, float angle, const float (*glyphs)[4], float height,
                    float spacing, float radius, uint32_t colour, float bottom) {
  uint8_t digits[10];
  const int count = DialDigits(value, digits);
  const float width = DialDigitsWidth(digits, count, glyphs, height, spacing);
  float x, y;
  // The short circuit matters: y is only set when the placement succeeds.
  if (!PlaceOnCircle(d, angle, width, height, radius, &x, &y) || !(y < bottom)) return;
  DrawDialDigits(d.map, d.texture, digits, count, glyphs, height, spacing, x, y, colour);
}

void DrawDialGlyph(const Dial& d, const float t[4], float angle, float height, float radius,
                   uint32_t colour) {
  // Scaled by the glyph's own height, not digit 0's: a 60 x 80 picture at height 20 is 15 wide.
  const float width = (t[2] - t[0]) * height / (t[3] - t[1]);
  float x, y;
  if (!PlaceOnCircle(d, angle, width, height, radius, &x, &y)) return;
  DrawQuad2D(colour, d.texture, x, y, x + width * d.map.sx, y + height * d.map.sy, t[0], t[1], t[2], t[3],
             true);
}

// ---- Masks ----------------------------------------------------------------------------

void SetDialMask(gfx::Texture* texture, const LayoutMapping& map, const float position[4],
                 const float coords[4]) {
  float r[4];
  // The mask rectangle is handed over in screen coordinates, so it must use the same mapping as
  // the pieces it clips.
  map.Map(position, r);
  Set2DMaskTexture(texture, r[0], r[1], r[2], r[3], coords[0], coords[1], coords[2], coords[3]);
}

void ClearDialMask() {
  Set2DMaskTexture(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
}
