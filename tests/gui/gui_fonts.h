#pragma once

// Small fonts for the GUI tests, built by the font writers:
// - a vector font: 'E' 0.75, 'C' 0.75, '1' 0.4, '8' 0.8, ' ' 0.3, '?' 0.5
//   (the default glyph), the euro sign 0.9 (font units; height 1, top 0.8,
//   descent 0.2, line gap 0.25); 'A' and 'V' 0.7 in kerning classes 1 and 2
//   with the pair (1, 2) at -0.2;
// - a glyph font (bitmap, one alpha page): named glyphs "AButton" and
//   "BButton" 8 x 8 pixels, advance 10 pixels, 10 pixels a unit;
// - a text bitmap font: 'E' on page 0, 'C' on page 1, a space without a
//   page, '?' the default glyph.

#include <memory>
#include <string>
#include <vector>

#include "gui/fonts.h"
#include "render/font_fixture.h"
#include "support/gui_memory_reader.h"
#include "writers/btf_writer.h"

namespace gui_fonts {

inline testsupport::VtfFile VectorFontFile() {
  std::vector<testsupport::VtfFontGlyph> glyphs = font_fixture::TestGlyphs();
  auto kerned = [](uint32_t cp, uint16_t cls) {
    testsupport::VtfFontGlyph g = font_fixture::Glyph(cp, 0.7f, {testsupport::SoftBox(0, 0, 0.5f, 1)});
    g.kerningClass = cls;
    return g;
  };
  glyphs.push_back(kerned('A', 1));
  glyphs.push_back(kerned('V', 2));
  return testsupport::BuildVtfFont(glyphs, '?', 1.0f, 0.8f, 0.2f, 0.25f, 0x10000, {{1, 2, -0.2f}});
}

inline std::unique_ptr<QorGui::Rsc_VectorFont> LoadVectorFont(const std::string& bytes) {
  testsupport::MemoryFileReader r(bytes);
  return std::make_unique<QorGui::Rsc_VectorFont>(&r, "test.vtf");
}
inline std::unique_ptr<QorGui::Rsc_VectorFont> VectorFont() {
  return LoadVectorFont(testsupport::BuildVtf(VectorFontFile()));
}

inline testsupport::BtfFontGlyph Square(uint32_t cp, const char* name, int size, float advance) {
  testsupport::BtfFontGlyph g;
  g.codePoint = cp;
  g.name = name;
  g.width = g.height = size;
  g.alpha.assign(size_t(size) * size, 0xFF);
  g.advance = advance;
  return g;
}

inline testsupport::BtfFile GlyphFontFile() {
  return testsupport::BuildBtfFont({Square(0, "BButton", 8, 10), Square(0, "AButton", 8, 10)}, 0, 32, 16, 10,
                                   1.0f, 0.8f, 0.2f, 0.0f);
}

// 'E' fills page 0, so 'C' goes to page 1.
inline testsupport::BtfFile TextBitmapFontFile() {
  testsupport::BtfFontGlyph space;
  space.codePoint = ' ';
  space.advance = 4;
  return testsupport::BuildBtfFont(
      {Square('E', "", 14, 8), Square('C', "", 14, 8), space, Square('?', "", 6, 8)}, '?', 16, 16, 10, 1.4f,
      1.2f, 0.2f, 0.1f);
}

}  // namespace gui_fonts
