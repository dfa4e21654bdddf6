#pragma once

#include <cstdint>
#include <vector>

#include "render/vtf_file.h"

// The engine's vector fonts: a ".vtf" file (render/vtf_file.h) as the HUD,
// the developer overlays and the credits draw it.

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
  std::vector<VtfKerningPair> extras;  // the kerning pairs; drawing does not use them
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
