#pragma once

// Writer of bitmap font files (".btf"): the 64-byte header with magic
// "TNFB", version 0x10001 (or the older 0x10000 without names) and the
// counts; the 112-byte font metrics; pages and blocks of the character map;
// 28-byte glyph records; glyph names; kerning pairs; the page images. Every
// count can be overridden, so damaged files are made on purpose.
//
// Above the raw file: a font builder that packs small alpha bitmaps into
// page images, with named glyphs and kerning classes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/vtf_writer.h"

namespace testsupport {

struct BtfGlyph {
  int16_t page = -1;                        // -1: nothing drawn (a space)
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // box in pixels, y up: left, top, right, bottom
  uint16_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // texel rectangle
  uint16_t kerningClass = 0xFFFF;
  float advance = 0, secondAdvance = 0;
};

// Page pixel formats.
constexpr uint32_t kBtfArgb = 0x48888, kBtfXrgb = 0x40888, kBtf1555 = 0x20555, kBtfAlpha = 0x10008;

struct BtfFile {
  std::string magic = "TNFB";
  uint32_t version = 0x10001;
  uint8_t metrics[112] = {};
  std::vector<VtfPlane> planes;
  std::vector<VtfBlock> blocks;
  std::vector<BtfGlyph> glyphs;
  std::string nameText;
  std::vector<uint32_t> nameOffsets;  // one entry per name; the second word is 0
  std::vector<std::pair<uint32_t, float>> kerning;
  uint32_t pixelFormat = kBtfAlpha;
  uint16_t pageWidth = 0, pageHeight = 0;
  uint16_t pixelSize = 1;          // pixels per font unit
  uint16_t scale = 100;            // horizontal scale in percent
  std::vector<std::string> pages;  // raw page images, rows top first
  // Written instead of the real counts.
  std::optional<uint32_t> pageCount, blockCount, glyphCount, nameBytes, nameCount, kerningCount, imageCount;

  // Height at 0, top offset at 4, descent at 8, line gap at 16, default glyph at 40.
  void SetMetrics(float height, float top, float descent, float lineGap, int32_t defaultGlyph);
};

std::string BuildBtf(const BtfFile& file);

// One glyph of a bitmap font: an alpha bitmap (rows from the top, `width`
// bytes each) whose bottom row lies `baseline` pixels below the baseline.
struct BtfFontGlyph {
  uint32_t codePoint = 0;  // unmapped when the glyph has a name
  std::string name;
  int width = 0, height = 0;
  std::vector<uint8_t> alpha;  // width * height; empty: an invisible glyph
  // A picture in colour instead (width * height ARGB words); a font with one
  // has ARGB pages, where alpha glyphs are white.
  std::vector<uint32_t> argb;
  int baseline = 0;
  float advance = 0;  // pixels
  uint16_t kerningClass = 0xFFFF;
};

// Packs the glyphs into alpha pages of pageWidth x pageHeight (a new page
// when one is full), one pixel of space around each; font units are pixels
// / pixelSize. Named glyphs come first, sorted by name; the default glyph is
// the one of `defaultCodePoint` (0 when none has it).
BtfFile BuildBtfFont(std::vector<BtfFontGlyph> glyphs, uint32_t defaultCodePoint, uint16_t pageWidth,
                     uint16_t pageHeight, uint16_t pixelSize, float height, float top, float descent,
                     float lineGap, const std::vector<KerningPair>& kerning = {});

}  // namespace testsupport
