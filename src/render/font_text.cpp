/*
 * Turns code page 1252 strings into glyph triangles in the shared 2D batch. Every byte is mapped
 * to a code point and then to a glyph of the font; measuring and drawing use the same lookup, so
 * widths agree with the pen's movement. Alignment is settled before the first glyph, and
 * horizontally again after each line break.
 */
#include "render/font_text.h"

#include "render/batch2d.h"

namespace {

// Code page 1252 from 0x80 to 0x9F; the other bytes are their own code points.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFF, 0x017D, 0xFFFF, 0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFF, 0x017E, 0x0178,
};

// A byte without a glyph counts 0, as the draw loop skips it without moving the pen.
float Advance(const VecFont& font, uint8_t byte) {
  int32_t g = VecFontGlyphIndex(Cp1252ToUnicode(byte), font);
  return g >= 0 ? font.glyphs[size_t(g)].advanceX : 0.0f;
}

// The advance of the text from `p` to its end, or to the next line break.
float LineWidth(const VecFont& font, const char* p, bool toBreak, float size) {
  float sum = 0;
  for (; *p && !(toBreak && *p == '\n'); ++p) sum += Advance(font, uint8_t(*p));
  return sum * size;
}

float AlignX(const VecFont& font, const char* line, float x, float size, uint32_t flags) {
  switch (flags & 3) {
    case kTextAlignCentre:
      return x - LineWidth(font, line, flags & kTextMultiLine, size) * 0.5f;
    case kTextAlignRight:
      return x - LineWidth(font, line, flags & kTextMultiLine, size);
    default:
      return x;
  }
}

// Multi-line middle alignment, with h + a as the line pitch: two lines start one pitch above y,
// three lines one pitch above y + size / 2.
float AlignY(const VecFont& font, const char* text, float y, float size, uint32_t flags) {
  const uint32_t v = (flags >> 2) & 3;
  const float a = font.Height(), t = font.TopOffset(), b = font.Descent(), h = font.LineGap();
  if (!(flags & kTextMultiLine)) {
    switch (v) {
      case 1:
        return y + t * size;
      case 2:
        return y + size * 0.5f;
      case 3:
        return y - (h + b) * size;
      default:
        return y;
    }
  }
  // A trailing line break counts as one more, empty line.
  int lines = 1;
  for (const char* p = text; *p; ++p) lines += *p == '\n';
  const bool odd = lines & 1;
  switch (v) {
    case 1:
      return y + t * size;
    case 2:
      return y - (h + a) * size * float(odd ? lines - 1 : lines) * 0.5f + (odd ? size * 0.5f : 0.0f);
    case 3:
      return y + size * (t - (h + a) * float(lines));
    default:
      return y;
  }
}

}  // namespace

uint32_t Cp1252ToUnicode(uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : byte;
}

float GetFontTextWidth(const char* text, const VecFont& font, float size) {
  if (!text || font.Empty()) return 0.0f;
  float sum = 0;
  for (const char* p = text; *p; ++p) sum += Advance(font, uint8_t(*p));
  return sum > 0.0f ? sum * size : 0.0f;
}

void DrawFontText(const VecFont& font, const char* text, float x, float y, float size, uint32_t colour,
                  float extrusion, uint32_t flags, bool keep) {
  if (!text || font.Empty() || !Bind2DTexture(nullptr)) return;
  const bool multiLine = flags & kTextMultiLine;
  float penX = AlignX(font, text, x, size, flags);
  float penY = AlignY(font, text, y, size, flags);
  // The fringe keeps the text's colour and loses only its alpha, so the edge fades out without
  // darkening.
  const uint32_t clear = colour & 0x00FFFFFFu;
  for (const char* p = text; *p; ++p) {
    if (multiLine && *p == '\n') {
      penY += font.LineAdvance() * size;
      penX = AlignX(font, p + 1, x, size, flags);
      continue;
    }
    const int32_t g = VecFontGlyphIndex(Cp1252ToUnicode(uint8_t(*p)), font);
    if (g < 0) continue;
    const VecFontGlyph& glyph = font.glyphs[size_t(g)];
    // A glyph that has no triangles or finds no room in the batch is left out, but the pen still
    // advances below, so the rest of the text keeps its place.
    if (glyph.indexCount > 0 && Reserve2DBatch(glyph.vertexCount, glyph.indexCount) && Lock2DBatch()) {
      Vertex2D* out = Batch2D.vertices + Batch2D.vertexEnd;
      const VecFontVertex* in = font.vertices.data() + glyph.firstVertex;
      for (uint32_t k = 0; k < glyph.vertexCount; ++k) {
        const VecFontVertex& s = in[k];
        Vertex2D& d = out[k];
        d.x = penX + s.x * size + s.nx * extrusion;
        // The font's y axis runs against the 2D one, hence the opposite signs here and in dy.
        d.y = penY - s.y * size - s.ny * extrusion;
        d.z = 0;
        d.colour = s.fringe ? clear : colour;
        d.u = d.v = 0;
        d.dx = s.fringe ? s.ox - s.nx * 0.5f : -s.nx * 0.5f;
        d.dy = s.fringe ? s.ny * 0.5f - s.oy : s.ny * 0.5f;
      }
      uint16_t* idx = Batch2D.indices + Batch2D.indexEnd;
      const uint16_t* src = font.indices.data() + glyph.firstIndex;
      const uint16_t first = uint16_t(Batch2D.vertexEnd);
      // Glyph indices count from the glyph's own first vertex. With 100 vertices already in the
      // batch, index 2 becomes 102; vertexEnd may therefore move on only after it was read into
      // first.
      for (uint32_t k = 0; k < glyph.indexCount; ++k) idx[k] = uint16_t(src[k] + first);
      Batch2D.vertexEnd += glyph.vertexCount;
      Batch2D.indexEnd += glyph.indexCount;
    }
    penX += glyph.advanceX * size;
    penY -= glyph.advanceY * size;
  }
  if (!keep) Flush2DBatch();
}
