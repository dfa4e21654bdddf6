#pragma once

#include <cstdint>
#include <vector>

// Vector font files (".vtf"): every glyph is a small triangle mesh with a soft
// fringe. One reader serves the engine's fonts (render/vec_font.h) and the
// GUI's vector font resources, so the two always agree on a file.
//
// File layout (little-endian):
//   header, 64 bytes: "TNFV", version 0x10000 or 0x10001, then the counts:
//     pages P, blocks B, glyphs G, and
//       version 0x10000: kerning pairs K, vertices V, indices I;
//       version 0x10001: name text bytes S1, names S2, then K, V, I;
//   font metrics, 112 bytes (height at 0, top offset at 4, descent at 8,
//     line gap at 16, default glyph at 40; the rest carries no meaning);
//   P pages of 1032 bytes, B blocks of 132 bytes (only when P and B are
//     both above 0; a font without them gives the default glyph for every
//     character);
//   G glyphs of 24 bytes;
//   version 0x10001, only when S1 and S2 are both above 0: S1 bytes of
//     zero-terminated glyph names, S2 name entries of 8 bytes (offset into
//     the names, a word nobody reads);
//   K kerning pairs of 8 bytes (key: first class << 16 | second class,
//     adjustment), sorted by key;
//   V vertex records of 16 bytes (VtfVertexRecord);
//   I 16-bit indices, three per triangle, relative to the glyph's first vertex.
// A count whose partner is 0 stands for nothing in the file.
//
// A code point c finds its glyph through plane c >> 16, the page of that
// plane, the page's block index of run (c & 0xFFFF) / 128 and that block's
// glyph offset of c & 127; whatever is missing on the way gives the font's
// default glyph.

// Code points 0 to 0x10FFFF: planes 0 to 16.
constexpr int kVecFontPlaneSlots = 17;

struct VecFontPlane {
  uint32_t plane;       // 0 to 16, the upper bits of the code point
  int32_t firstBlock;   // added to the block indices
  int16_t blocks[512];  // per run of 128 code points; -1: no glyphs
};
static_assert(sizeof(VecFontPlane) == 1032);

struct VecFontBlock {
  int32_t firstGlyph;   // added to the offsets
  int8_t offsets[128];  // per code point of the run; -1: no glyph
};
static_assert(sizeof(VecFontBlock) == 132);

struct VecFontGlyph {
  uint32_t firstIndex;
  uint32_t indexCount;
  uint32_t firstVertex;
  uint16_t vertexCount;
  uint16_t kerningClass;  // 0xFFFF: none (the GUI kerns; the engine does not)
  float advanceX;         // in units of the text size
  float advanceY;         // subtracted from the pen's y after the glyph
};
static_assert(sizeof(VecFontGlyph) == 24);

struct VtfNameEntry {
  uint32_t offset;  // into the name text
  uint32_t word;    // not read
};
static_assert(sizeof(VtfNameEntry) == 8);

struct VtfKerningPair {
  uint32_t key;  // first class << 16 | second class
  float adjustment;
};
static_assert(sizeof(VtfKerningPair) == 8);

// One vertex as a ".vtf" file stores it (16 bytes): the position in units of
// the text size, then four 16-bit values that each mean value / 1024 - 32:
// the outline shift (nx, ny) in pixels, used to thicken glyphs, and the
// fringe shift (ox, oy) in pixels. ox and oy both 0x8000 mark a vertex of the
// solid inside; any other pair marks a vertex of the soft fringe.
struct VtfVertexRecord {
  float x, y;
  uint16_t nx, ny, ox, oy;
};
static_assert(sizeof(VtfVertexRecord) == 16);

// A converted vertex: position, shift and fringe shift as floats, and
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

// ---- Character maps ------------------------------------------------------------

// Repairs a character map read from a file: a page whose plane is above 16
// is ignored, block indices and glyph offsets that point outside the arrays
// become -1. Fills `planeMap` (plane number -> page, -1 absent) and counts
// what was repaired. Shared with the GUI's bitmap fonts, which use the same
// map.
struct CharMapMends {
  uint32_t planes = 0, runs = 0, offsets = 0;
};
void MendCharacterMap(std::vector<VecFontPlane>& planes, std::vector<VecFontBlock>& blocks,
                      uint32_t glyphCount, int32_t (&planeMap)[kVecFontPlaneSlots], CharMapMends* mends);

// The glyph a mended map gives a code point, or -1 when it has none.
int32_t CharMapGlyph(uint32_t codePoint, const std::vector<VecFontPlane>& planes,
                     const std::vector<VecFontBlock>& blocks, const int32_t (&planeMap)[kVecFontPlaneSlots]);

// ---- Reading a file --------------------------------------------------------------

// Where the reader takes its bytes from.
class VtfSource {
 public:
  virtual ~VtfSource() = default;
  // Copies up to `count` bytes; returns how many (fewer at the end of the file).
  virtual uint32_t Read(void* destination, uint32_t count) = 0;
  // Bytes left to read: counts that describe more are refused before
  // anything is allocated.
  virtual uint64_t Remaining() const = 0;
};

struct VtfContents {
  uint32_t version = 0;
  uint8_t metrics[112] = {};
  std::vector<VecFontPlane> planes;
  std::vector<VecFontBlock> blocks;
  std::vector<VecFontGlyph> glyphs;
  // Only when the file has both; the text ends with a zero the reader adds.
  std::vector<char> nameText;
  std::vector<VtfNameEntry> names;
  std::vector<VtfKerningPair> kerning;
  std::vector<VecFontVertex> vertices;
  std::vector<uint16_t> indices;
  int32_t planeMap[kVecFontPlaneSlots];
  int32_t defaultGlyph = -1;  // -1 when the file names none that exists
};

// Reads a whole vector font. False, with the reason in `*why`, when the bytes
// are not a vector font (magic, version; no glyphs, vertices or indices), the
// counts describe more than
// the source holds, or it ends early. What points outside the arrays is
// repaired and logged as "<who>: "<path>": ...": such glyphs draw nothing,
// such look-ups give the default glyph, names outside the name text are
// empty.
bool ReadVtfFile(VtfSource& source, VtfContents* out, const char** why, const char* who, const char* path);
