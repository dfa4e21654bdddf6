#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/resource.h"
#include "render/vtf_file.h"

// The GUI's fonts: bitmap fonts (".btf", "TNFB"), whose glyphs are
// rectangles of page textures, and vector fonts (".vtf", "TNFV", the format
// of the engine's fonts, read by the same reader), whose glyphs are small
// triangle meshes with soft fringes. Both map Unicode code points to glyphs,
// carry glyph metrics, kerning pairs and optional named glyphs ("${AButton}"
// in a text draws the glyph font's glyph named "AButton").
//
// Bitmap font file (".btf"), little-endian. Header, 64 bytes:
//    0 "TNFB"; 4 version 0x10001 (or 0x10000, without the two name counts);
//    8 pages, 12 blocks, 16 glyphs, 20 name text bytes, 24 names,
//   28 kerning pairs, 32 page images (uint32 each);
//   36 page pixel format: 0x48888 ARGB, 0x40888 XRGB (4 bytes), 0x20555
//      (2 bytes, 1-5-5-5), 0x10008 (1 byte, alpha);
//   40 page width, 42 page height, 44 pixels per font unit, 46 horizontal
//      scale in percent (uint16 each); the rest is not read.
//   Version 0x10000: glyphs at 16, then kerning pairs (20), page images
//   (24), pixel format (28), width (32), height (34), pixel size (36),
//   scale (38).
// Then: font metrics (112 bytes, as in ".vtf"); pages and blocks (when both
// counts are non-zero; as in ".vtf"); glyph records of 28 bytes (int16 page
// image, -1 invisible; int16 box left, top, right, bottom in pixels, y up; uint16
// texel rectangle u0, v0, u1, v1; uint16 kerning class; float advance;
// float second advance); name text and 8-byte name entries (when both
// counts are non-zero); kerning pairs; the page images, rows top first.

namespace QorGui {

// What the text layout needs of every glyph, in font units.
struct GlyphMetric {
  float advance;
  float secondAdvance;    // subtracted from the pen's y after the glyph
  uint16_t kerningClass;  // 0xFFFF: none
};

class Rsc_Font : public Resource {
 public:
  enum Kind : int32_t { kNotLoaded = 0, kBitmapFont = 1, kVectorFont = 2 };
  static constexpr uint32_t kMaxNameLength = 32;

  Rsc_Font();
  const char* GetTypeName() const override { return "RscFont"; }

  // Font metrics (font units): the line advance is (LineGap() + Height()) x
  // size; texts derive their size as element height / Height().
  float Height() const { return MetricFloat(0); }
  float TopOffset() const { return MetricFloat(4); }
  float Descent() const { return MetricFloat(8); }
  float LineGap() const { return MetricFloat(16); }
  // Drawn for every character the map does not cover; -1 when the file names
  // none that exists.
  int32_t DefaultGlyph() const { return defaultGlyph; }
  uint32_t GlyphCount() const { return uint32_t(glyphs.size()); }

  // The glyph of a code point: its own, else the default glyph (-1: none).
  int32_t GlyphOf(uint32_t codePoint) const;
  // The named glyph of that name (byte-wise, case-sensitive), -1 when none.
  int32_t FindName(const char* name, size_t length) const;
  // The adjustment of a kerning pair key, 0 when the font has none.
  bool FindKerning(uint32_t key, float* adjustment) const;

  int32_t kind = kNotLoaded;
  uint8_t metrics[112] = {};
  std::vector<VecFontPlane> pages;
  int32_t planeTable[kVecFontPlaneSlots];
  std::vector<VecFontBlock> blocks;
  std::vector<GlyphMetric> glyphs;
  std::vector<char> nameText;  // ends with a zero
  std::vector<VtfNameEntry> names;
  std::vector<VtfKerningPair> kerning;
  int32_t defaultGlyph = -1;

 protected:
  // The common part of a loaded file: checks and repairs what the map, the
  // names and the default glyph point at (logged under `path`).
  void FinishLoad(const char* path);

 private:
  float MetricFloat(int offset) const;
};

class Rsc_BitmapFont : public Rsc_Font {
 public:
  struct GlyphQuad {
    int32_t page;          // page image, -1: nothing drawn
    float x0, y0, x1, y1;  // box in font units, y up: left, top, right, bottom
    float u0, v0, u1, v1;  // texture rectangle
  };

  // Reads the file; the page images become image resources of `manager`.
  // Any failure leaves kind kNotLoaded and no page image behind.
  Rsc_BitmapFont(IFileReader* reader, RscManager_DX9* manager, const char* path = "");
  ~Rsc_BitmapFont() override;

  std::vector<GlyphQuad> quads;        // one per glyph
  std::vector<Rsc_Image*> pageImages;  // one reference each

 private:
  // Null when the whole file was read, else why not.
  const char* Load(IFileReader* reader, RscManager_DX9* manager, const char* path);
};

class Rsc_VectorFont : public Rsc_Font {
 public:
  struct GlyphMesh {
    uint32_t firstIndex, indexCount, firstVertex;
    uint16_t vertexCount;
  };

  // Reads the file; any failure leaves kind kNotLoaded.
  explicit Rsc_VectorFont(IFileReader* reader, const char* path = "");

  std::vector<GlyphMesh> meshes;  // one per glyph
  std::vector<VecFontVertex> vertices;
  std::vector<uint16_t> indices;
};

}  // namespace QorGui
