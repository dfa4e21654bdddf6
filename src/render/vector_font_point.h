#pragma once

#include <cstdint>

// The vertex records of vector font files (".vtf") and their conversion,
// shared by the engine's font reader and the GUI's own font resources.

// One vertex as a ".vtf" file stores it (16 bytes, little-endian): the
// position in units of the text size, then four 16-bit values that each mean
// value / 1024 - 32: the outline normal (nx, ny), used to thicken glyphs, and
// the fringe offset (ox, oy) in pixels. ox and oy both 0x8000 mark a vertex of
// the solid inside; any other pair marks a vertex of the soft fringe.
struct VtfVertexRecord {
  float x, y;
  uint16_t nx, ny, ox, oy;
};
static_assert(sizeof(VtfVertexRecord) == 16);

// A converted vertex: position, normal and fringe offset as floats, and
// whether the vertex lies on the fringe (drawn with alpha 0).
struct VecFontVertex {
  float x, y;
  float nx, ny;
  float ox, oy;
  bool fringe;
};

// Converts one stored vertex record; returns `out`.
VecFontVertex* DecodeVectorFontPoint(VecFontVertex* out, const VtfVertexRecord* in);

// A stored 16-bit value as a float: value / 1024 - 32.
inline float DecodeVectorFontValue(uint16_t v) {
  return float(v) / 1024.0f - 32.0f;
}
