#pragma once

// A small vector font for the 2D tests: 'E', 'C', '1' and '8' drawn as
// soft-edged boxes, a space, and the euro sign as a separate block of plane
// 0; the default glyph is '?' (a single box).

#include <string>
#include <vector>

#include "writers/vtf_writer.h"

namespace font_fixture {

using testsupport::SoftBox;
using testsupport::VtfFontGlyph;
using testsupport::VtfMesh;

inline VtfFontGlyph Glyph(uint32_t cp, float advance, std::vector<VtfMesh> parts) {
  VtfFontGlyph g;
  g.codePoint = cp;
  g.advanceX = advance;
  for (const VtfMesh& m : parts) g.mesh.Append(m);
  return g;
}

inline std::vector<VtfFontGlyph> TestGlyphs() {
  return {
      Glyph('E', 0.75f,
            {SoftBox(0, 0, 0.15f, 1), SoftBox(0, 0.85f, 0.6f, 1), SoftBox(0, 0.425f, 0.5f, 0.575f),
             SoftBox(0, 0, 0.6f, 0.15f)}),
      Glyph('C', 0.75f, {SoftBox(0, 0, 0.15f, 1), SoftBox(0, 0.85f, 0.6f, 1), SoftBox(0, 0, 0.6f, 0.15f)}),
      Glyph('1', 0.4f, {SoftBox(0.1f, 0, 0.25f, 1)}),
      Glyph('8', 0.8f, {SoftBox(0, 0, 0.6f, 1)}),
      Glyph(' ', 0.3f, {}),
      Glyph('?', 0.5f, {SoftBox(0, 0, 0.4f, 0.4f)}),
      Glyph(0x20AC, 0.9f, {SoftBox(0, 0.3f, 0.8f, 0.7f)}),
  };
}

// Height 1, top 0.8, descent 0.2, line gap 0.25.
inline testsupport::VtfFile TestFont(uint32_t version = 0x10000) {
  return testsupport::BuildVtfFont(TestGlyphs(), '?', 1.0f, 0.8f, 0.2f, 0.25f, version);
}

}  // namespace font_fixture
