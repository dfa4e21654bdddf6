#pragma once

#include <cstdint>
#include <vector>

#include "render/vector_font_point.h"

// Vector fonts (".vtf"): every glyph is a small triangle mesh with a soft
// fringe. File layout (little-endian):
//   header, 64 bytes: "TNFV", version 0x10000 or 0x10001, then the counts:
//     planes P, blocks B, glyphs G, and
//       version 0x10000: extra records E, vertices V, indices I;
//       version 0x10001: S1 bytes of a first extra block, S2 8-byte records of
//       a second one, then E, V, I;
//   font info, 112 bytes (VecFont::Height ... DefaultGlyph below);
//   P planes of 1032 bytes, B blocks of 132 bytes (both only when P > 0);
//   G glyphs of 24 bytes; version 0x10001: the two extra blocks (skipped);
//   E extra records of 8 bytes; V vertex records of 16 bytes
//   (VtfVertexRecord); I 16-bit indices, three per triangle, relative to the
//   glyph's first vertex.
// A code point c finds its glyph through plane c >> 16, the plane's block
// index of run (c & 0xFFFF) / 128 and that block's glyph offset of c & 127;
// whatever is missing on the way gives the font's default glyph.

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
  uint16_t unused;
  float advanceX;  // in units of the text size
  float advanceY;
};
static_assert(sizeof(VecFontGlyph) == 24);

// Kept with the font; drawing does not use them.
struct VecFontExtra {
  uint32_t words[2];
};

class VecFont {
 public:
  VecFont();
  ~VecFont();
  VecFont(const VecFont&) = delete;
  VecFont& operator=(const VecFont&) = delete;

  // Reads a ".vtf" file through the game file layer, replacing what the font
  // held. False (the font then empty) when the file is missing, not a vector
  // font, its counts do not fit the file, or it ends early. References
  // inside the file that point outside its arrays are mended and logged:
  // such glyphs draw nothing, such look-ups give the default glyph.
  bool Load(const char* path);
  // Frees the arrays; an empty font draws nothing.
  void Free();
  // Gives the digits '0' to '9' one common advance, each glyph centred in it.
  void EqualiseDigits();

  bool Empty() const { return glyphCount == 0; }

  // The font info values drawing uses (units of the text size).
  float Height() const { return InfoFloat(0); }
  float TopOffset() const { return InfoFloat(4); }
  float Descent() const { return InfoFloat(8); }
  float LineGap() const { return InfoFloat(16); }
  // Height() + LineGap(): from one line to the next.
  float LineAdvance() const { return Height() + LineGap(); }
  // Drawn for characters the font lacks; -1 when the file names none that exists.
  int32_t DefaultGlyph() const { return defaultGlyph; }

  uint8_t info[112] = {};
  std::vector<VecFontPlane> planes;
  int32_t planeMap[kVecFontPlaneSlots];  // plane number -> position in `planes`, -1 absent
  std::vector<VecFontBlock> blocks;
  std::vector<VecFontGlyph> glyphs;
  std::vector<VecFontExtra> extras;
  std::vector<VecFontVertex> vertices;
  std::vector<uint16_t> indices;
  uint32_t planeCount = 0, blockCount = 0, glyphCount = 0, extraCount = 0, vertexCount = 0, indexCount = 0;
  int32_t defaultGlyph = -1;

 private:
  float InfoFloat(int offset) const;
};

// The glyph of a code point: its own, else the default glyph; -1 for an empty
// font or one without a usable default glyph.
int32_t VecFontGlyphIndex(uint32_t codePoint, const VecFont& font);
// The glyph of a code point only when the font has one of its own, else -1.
int32_t VecFontOwnGlyph(uint32_t codePoint, const VecFont& font);
