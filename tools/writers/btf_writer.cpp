/*
 * Builds a bitmap font file in memory, in two stages. BuildBtfFont orders the glyphs, packs their
 * bitmaps into pages and fills a BtfFile with boxes, character map, names and kerning; BuildBtf
 * turns such a structure into bytes. A glyph's index is its position after ordering, and the
 * default glyph and the code point list depend on it, so the ordering comes first.
 */
#include "writers/btf_writer.h"

#include <cstring>

#include "writers/byte_writer.h"

namespace testsupport {

void BtfFile::SetMetrics(float height, float top, float descent, float lineGap, int32_t defaultGlyph) {
  SetFontMetrics(metrics, height, top, descent, lineGap, defaultGlyph);
}

std::string BuildBtf(const BtfFile& f) {
  // A count that is set goes into the header in place of the container's real size, so the header
  // can disagree with the sections, which still follow the containers.
  auto count = [](const std::optional<uint32_t>& o, size_t n) { return o ? *o : uint32_t(n); };
  ByteWriter w;
  w.FixedString(f.magic, 4);
  w.U32(f.version);
  w.U32(count(f.pageCount, f.planes.size()));
  w.U32(count(f.blockCount, f.blocks.size()));
  w.U32(count(f.glyphCount, f.glyphs.size()));
  if (f.version != 0x10000) {
    w.U32(count(f.nameBytes, f.nameText.size()));
    w.U32(count(f.nameCount, f.nameOffsets.size()));
  }
  w.U32(count(f.kerningCount, f.kerning.size()));
  w.U32(count(f.imageCount, f.pages.size()));
  w.U32(f.pixelFormat);
  w.U16(f.pageWidth).U16(f.pageHeight).U16(f.pixelSize).U16(f.scale);
  // Pads the header to 64 bytes: the fields above take 48, or 40 for version 0x10000, which has no
  // name counts, so 16 or 24 zeros follow.
  w.Zeros(64 - w.size());
  w.Raw(f.metrics, sizeof f.metrics);
  if (!f.planes.empty() && !f.blocks.empty()) WriteCharMap(w, f.planes, f.blocks);
  for (const BtfGlyph& g : f.glyphs) {
    w.U16(uint16_t(g.page)).U16(uint16_t(g.x0)).U16(uint16_t(g.y0)).U16(uint16_t(g.x1)).U16(uint16_t(g.y1));
    w.U16(g.u0).U16(g.v0).U16(g.u1).U16(g.v1).U16(g.kerningClass).F32(g.advance).F32(g.secondAdvance);
  }
  if (f.version != 0x10000 && !f.nameText.empty() && !f.nameOffsets.empty()) {
    w.Chars(f.nameText);
    for (uint32_t o : f.nameOffsets) w.U32(o).U32(0);
  }
  for (const auto& k : f.kerning) w.U32(k.first).F32(k.second);
  for (const std::string& page : f.pages) w.Chars(page);
  return w.str();
}

BtfFile BuildBtfFont(std::vector<BtfFontGlyph> glyphs, uint32_t defaultCodePoint, uint16_t pageWidth,
                     uint16_t pageHeight, uint16_t pixelSize, float height, float top, float descent,
                     float lineGap, const std::vector<KerningPair>& kerning) {
  OrderFontGlyphs(
      glyphs, [](const BtfFontGlyph& g) -> const std::string& { return g.name; },
      [](const BtfFontGlyph& g) { return g.codePoint; });
  BtfFile f;
  f.pageWidth = pageWidth;
  f.pageHeight = pageHeight;
  f.pixelSize = pixelSize;
  const float unit = float(pixelSize);
  int32_t def = 0;
  std::vector<uint32_t> codePoints;
  std::vector<std::string> names;
  int penX = 1, penY = 1, rowHeight = 0;
  bool colour = false;
  // The pixel format holds for the whole font: one colour glyph makes every page four bytes a
  // pixel, and glyphs with only alpha become white with that alpha.
  for (const BtfFontGlyph& g : glyphs) colour = colour || !g.argb.empty();
  const size_t bytes = colour ? 4 : 1;
  if (colour) f.pixelFormat = kBtfArgb;
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const BtfFontGlyph& in = glyphs[g];
    if (in.name.empty() && in.codePoint == defaultCodePoint) def = int32_t(g);
    BtfGlyph out;
    out.kerningClass = in.kerningClass;
    out.advance = in.advance / unit;
    if (!in.alpha.empty() || !in.argb.empty()) {
      // Glyphs fill rows from the left, a pixel apart. On a page 64 wide, three glyphs 20 wide
      // start at 1, 22 and 43; the next would start at 64, so it wraps. This comes before the page
      // test, which needs the new penY.
      if (penX + in.width + 1 > pageWidth) penX = 1, penY += rowHeight + 1, rowHeight = 0;
      if (f.pages.empty() || penY + in.height + 1 > pageHeight) {
        f.pages.emplace_back(size_t(pageWidth) * pageHeight * bytes, '\0');
        penX = penY = 1, rowHeight = 0;
      }
      std::string& page = f.pages.back();
      for (int r = 0; r < in.height; ++r)
        for (int c = 0; c < in.width; ++c) {
          const size_t at = (size_t(penY + r) * pageWidth + size_t(penX + c)) * bytes;
          const size_t i = size_t(r) * size_t(in.width) + size_t(c);
          if (!colour) {
            page[at] = char(in.alpha[i]);
            continue;
          }
          const uint32_t argb = !in.argb.empty() ? in.argb[i] : uint32_t(in.alpha[i]) << 24 | 0xFFFFFFu;
          for (size_t k = 0; k < 4; ++k) page[at + k] = char(argb >> (8 * k) & 0xFF);  // little-endian
        }
      out.page = int16_t(f.pages.size() - 1);
      // Boxes and texel rectangles name the first and last pixel (the box
      // from its top row, y up); readers add half a pixel on each side.
      out.x0 = 0, out.x1 = int16_t(in.width - 1);
      // With height 10 and baseline 2, the top is 7 and the bottom -2: ten rows, counting both
      // ends.
      out.y0 = int16_t(in.height - 1 - in.baseline), out.y1 = int16_t(-in.baseline);  // top, bottom
      out.u0 = uint16_t(penX), out.u1 = uint16_t(penX + in.width - 1);
      out.v0 = uint16_t(penY), out.v1 = uint16_t(penY + in.height - 1);
      penX += in.width + 1;
      rowHeight = std::max(rowHeight, in.height);
    }
    f.glyphs.push_back(out);
    // Named glyphs add a placeholder, so that each entry keeps the index of its glyph.
    codePoints.push_back(in.name.empty() ? in.codePoint : kNoCodePoint);
    if (!in.name.empty()) names.push_back(in.name);
  }
  BuildCharMap(codePoints, &f.planes, &f.blocks);
  BuildNameBlocks(names, &f.nameText, &f.nameOffsets);
  f.kerning = SortedKerning(kerning);
  f.SetMetrics(height, top, descent, lineGap, def);
  return f;
}

}  // namespace testsupport
