/*
 * Turns an encoded string into pen positions for glyphs in two stages that share one TextLayout.
 * InitTextLayout places the first pen from the rectangle and alignment, measuring lines where it
 * needs widths, a wrap point or the line count. TextLayoutNext then walks the same text and emits
 * glyphs, and on reaching lineEnd it calls MeasureLine to find the next break and start a new
 * line. Measuring and emitting have to decode, kern and treat placeholders alike, or the drawn
 * lines would not match the measured widths.
 */
#include "gui/text_layout.h"

#include <algorithm>
#include <cstring>

#include "gui/fonts.h"
#include "render/font_text.h"

namespace QorGui {

namespace {

// Windows-1250 and Windows-1251 from 0x80 to 0xFF (0xFFFF: undefined).
constexpr uint16_t kCp1250High[128] = {
    0x20AC, 0xFFFF, 0x201A, 0xFFFF, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFF, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFF, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
constexpr uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFF, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Marks "no kerning partner". It equals the initial previousClass of a TextLayout, so the first
// glyph of a text is not kerned.
constexpr uint32_t kNoClass = 0xFFFF;

// A text is read in units: bytes, or 16-bit units for UTF-16.
struct Units {
  bool wide;
  // Builds the unit from single bytes, low byte first, so the text needs no 16-bit alignment.
  uint32_t At(const uint8_t* p) const { return wide ? uint32_t(p[0] | p[1] << 8) : *p; }
  int Size() const { return wide ? 2 : 1; }
};

// The code point at `*p`, moving `*p` past it.
uint32_t Decode(const uint8_t** p, int32_t encoding) {
  const uint8_t* s = *p;
  switch (encoding) {
    case kEncodingUtf16:
      *p = s + 2;
      return uint32_t(s[0] | s[1] << 8);
    case kEncodingCp1250:
      *p = s + 1;
      return s[0] < 0x80 ? s[0] : kCp1250High[s[0] - 0x80];
    case kEncodingCp1251:
      *p = s + 1;
      return s[0] < 0x80 ? s[0] : kCp1251High[s[0] - 0x80];
    case kEncodingUtf8: {
      const uint32_t lead = *s++;
      uint32_t code = lead;
      if (lead >= 0x80) {
        // A following byte with no lead before it stands alone: its low six bits become the code
        // and one byte is consumed.
        if (!(lead & 0x40)) {
          code = lead & 0x3F;
        } else {
          // One following byte per marker bit below bit 7 of the lead. The
          // following bytes are not checked, but the text's end is: a
          // sequence cut short by it stops there.
          int n = 0;
          while (n < 6 && (lead & (0x40u >> n))) ++n;
          // Each marker bit takes one payload bit from the lead. For C3 A9, n is 1, the lead gives
          // 3, and 3 << 6 | 0x29 makes 0xE9.
          code = lead & (0x3Fu >> n);
          for (int k = 0; k < n && *s; ++k) code = code << 6 | (*s++ & 0x3Fu);
        }
      }
      *p = s;
      return code;
    }
    default:
      *p = s + 1;
      return Cp1252ToUnicode(s[0]);
  }
}

// Word wrap has no effect by itself; both flags must be set.
bool Wraps(uint32_t flags) {
  return (flags & (kMultiLine | kWordWrap)) == (kMultiLine | kWordWrap);
}

float LineAdvance(const TextLayout* l) {
  return l->font ? (l->font->LineGap() + l->font->Height()) * l->size : 0.0f;
}

// Pen x of a line of width w by the horizontal alignment.
float LineStartPen(const TextLayout* l, float w) {
  switch (l->flags & kAlignHorizontalMask) {
    case kAlignCentre:
      return l->lineStartX - w * 0.5f;
    case kAlignRight:
      return l->lineStartX - w;
    default:
      return l->lineStartX;
  }
}

// The kerning adjustment before glyph g (font units); keeps the class chain.
float Kern(const Rsc_Font* f, int32_t g, uint32_t* previousClass) {
  if (f->kerning.empty()) return 0;
  const uint32_t cls = f->glyphs[size_t(g)].kerningClass;
  const uint32_t previous = *previousClass;
  *previousClass = cls;
  float adjustment = 0;
  // The key holds the left glyph's class in the high 16 bits and the right one's in the low 16, so
  // classes 2 and 5 look up 0x20005.
  if (previous != kNoClass && cls != kNoClass) f->FindKerning(previous << 16 | cls, &adjustment);
  return adjustment;
}

}  // namespace

int32_t ParsePlaceholder(const TextLayout* l, const uint8_t** position) {
  // Without a glyph font a '$' is an ordinary character.
  if (!l || !l->glyphFont) return -1;
  const Units u{l->encoding == kEncodingUtf16};
  const uint8_t* p = *position + u.Size();  // past the '$'
  if (u.At(p) != '{') return -1;
  p += u.Size();
  char name[Rsc_Font::kMaxNameLength + 1];
  size_t n = 0;
  for (;; p += u.Size()) {
    const uint32_t c = u.At(p);
    // Checking for the terminator at each unit keeps an unclosed "${" from reading past the end of
    // the text.
    if (c == 0) return -1;
    if (c == '}') break;
    // Bounds the write into `name`. A longer name is refused, and the '$' is then laid out as
    // text.
    if (n == Rsc_Font::kMaxNameLength) return -1;
    name[n++] = char(c);
  }
  const int32_t index = l->glyphFont->FindName(name, n);
  // An unknown name leaves the position at the '$', so callers go on to draw it literally.
  if (index >= 0) *position = p + u.Size();
  return index;
}

float MeasureLine(TextLayout* l, const uint8_t** position) {
  // Needs a loaded font, because `f` is used without a check. InitTextLayout ensures this by
  // leaving the position null when there is none.
  const Units u{l->encoding == kEncodingUtf16};
  const Rsc_Font* f = l->font;
  const bool multi = l->flags & kMultiLine, wrap = Wraps(l->flags);
  // The limit is converted to font units once, so the loop can add up unscaled advances: a
  // rectangle 200 wide at size 20 allows 10.
  const float allowed = wrap && l->size > 0 ? (l->rect[2] - l->rect[0]) / l->size : 0.0f;
  float w = 0, beforeSpace = 0;
  uint32_t previousClass = kNoClass;
  const uint8_t* lastSpace = nullptr;
  const uint8_t* p = *position;
  for (uint32_t c; (c = u.At(p)) != 0;) {
    if (multi && c == '\n') break;
    // Remembers the width without this space, so a line wrapped here is aligned without its
    // trailing space.
    if (c == ' ') lastSpace = p, beforeSpace = w;
    if (c == '\r') {
      p += u.Size();
      continue;
    }
    const uint8_t* q = p;
    int32_t named = c == '$' ? ParsePlaceholder(l, &q) : -1;
    if (named >= 0) {
      w += l->glyphFont->glyphs[size_t(named)].advance;
      // A picture glyph has no kerning class, so the character after it is not kerned against the
      // one before it.
      previousClass = kNoClass;
      p = q;
    } else {
      const int32_t g = f->GlyphOf(Decode(&p, l->encoding));
      // A character without a glyph adds no width and leaves the kerning chain as it was, just as
      // in TextLayoutNext.
      if (g >= 0) w += Kern(f, g, &previousClass) + f->glyphs[size_t(g)].advance;
    }
    // The test comes after the glyph is added, then the line falls back to its last space. A word
    // with no space before it on the line is not split and runs past the limit.
    if (wrap && w > allowed && lastSpace) {
      p = lastSpace;
      w = beforeSpace;
      break;
    }
  }
  *position = p;
  return w * l->size;
}

int CountLines(TextLayout* l, const uint8_t* p) {
  const Units u{l->encoding == kEncodingUtf16};
  const uint32_t separator = Wraps(l->flags) ? ' ' : '\n';
  int lines = 0;
  while (u.At(p) != 0) {
    const uint8_t* start = p;
    l->widest = std::max(l->widest, MeasureLine(l, &p));
    const uint32_t c = u.At(p);
    // Steps over the separator that ended the line; the last condition makes sure the loop moves
    // on. A line feed at the very end adds no line: "a\n" counts 1, "a\n\nb" counts 3.
    if (c == '\n' || c == separator || (c != 0 && p == start)) p += u.Size();
    ++lines;
  }
  return lines;
}

TextLayout* InitTextLayout(TextLayout* l, const Rsc_Font* font, const Rsc_Font* glyphFont, float size,
                           uint32_t colour, uint32_t flags, int32_t encoding, const float rect[4],
                           const void* text) {
  *l = TextLayout{};
  // The default and any value outside the enum are read as Windows-1252.
  if (encoding <= kEncodingDefault || encoding > kEncodingUtf16) encoding = kEncodingCp1252;
  const bool loaded = font && font->kind != Rsc_Font::kNotLoaded;
  l->font = loaded ? font : nullptr;
  l->glyphFont = glyphFont && glyphFont->kind != Rsc_Font::kNotLoaded ? glyphFont : nullptr;
  // A null position is what turns the layout off: the measuring below is skipped and
  // TextLayoutNext returns 0.
  l->position = loaded ? static_cast<const uint8_t*>(text) : nullptr;
  std::copy(rect, rect + 4, l->rect);
  l->size = size;
  l->colour = colour;
  l->flags = flags;
  l->encoding = encoding;
  l->penX = rect[0];
  l->penY = rect[1];
  switch (flags & kAlignHorizontalMask) {
    case kAlignCentre:
      l->lineStartX = (rect[0] + rect[2]) * 0.5f;
      break;
    case kAlignRight:
      l->lineStartX = rect[2];
      break;
    default:
      l->lineStartX = rect[0];
  }
  const uint32_t vertical = flags & kAlignVerticalMask;
  if (vertical == kAlignMiddle) l->penY = (rect[1] + rect[3]) * 0.5f;
  if (vertical == kAlignBottom) l->penY = rect[3];

  const Units u{encoding == kEncodingUtf16};
  const bool multi = flags & kMultiLine;
  bool measured = false;
  const uint8_t* rest = l->position;
  if (const uint8_t* t = l->position) {
    const uint32_t h = flags & kAlignHorizontalMask;
    // These alignments need the first line's width before the first glyph can be placed.
    // CountLines later starts after this line, so its width goes into `widest` here.
    if (h == kAlignCentre || h == kAlignRight) {
      const uint8_t* p = t;
      const float w = MeasureLine(l, &p);
      l->lineEnd = p;
      l->widest = w;
      l->penX = LineStartPen(l, w);
      measured = true;
      rest = p;
    } else if (multi && Wraps(flags)) {
      const uint8_t* p = t;
      // The width is not needed on the left; the call only finds where the first line wraps.
      MeasureLine(l, &p);
      l->lineEnd = p;
    } else {
      const uint8_t* p = t;
      while (u.At(p) != 0 && !(multi && u.At(p) == '\n')) p += u.Size();
      l->lineEnd = p;
    }
  }

  const float top = l->font ? l->font->TopOffset() * size : 0.0f;
  const float lineAdvance = LineAdvance(l);
  // kAlignTop lowers the baseline by the font's top offset, while kBaselineAtTop leaves it on the
  // rectangle's top edge.
  if (vertical == kAlignTop) l->penY += top;
  if (!multi) {
    l->totalHeight = lineAdvance;
    if (vertical == kAlignMiddle) l->penY += size * 0.5f;
    if (vertical == kAlignBottom) l->penY -= lineAdvance;
  } else {
    // A line feed where the measured first line ended counts as a line of
    // its own, as the game's layouts expect.
    const int n = (rest ? CountLines(l, rest) : 0) + (measured ? 1 : 0);
    const float total = float(n) * lineAdvance;
    l->totalHeight = total;
    if (vertical == kAlignMiddle) {
      l->penY -= total * 0.5f;
      // With an odd count this puts the middle baseline half a size below the centre, as for a
      // single line. For 3 lines, advance 24, size 20 and centre 100: 100 - 36 + 22 = 86, so the
      // baselines are 86, 110 and 134.
      if (n & 1) l->penY += (lineAdvance + size) * 0.5f;
    }
    if (vertical == kAlignBottom) l->penY += top - total;
  }
  return l;
}

int TextLayoutNext(LaidOutGlyph* out, int capacity, TextLayout* l) {
  // A result below `capacity` means the text has ended, since the loop stops only at a full buffer
  // or the terminator.
  if (!out || !l || !l->position) return 0;
  const Units u{l->encoding == kEncodingUtf16};
  const Rsc_Font* f = l->font;
  const uint8_t* p = l->position;
  int n = 0;
  for (uint32_t c; n < capacity && (c = u.At(p)) != 0;) {
    if (c == '\r') {
      p += u.Size();
      continue;
    }
    // Skips the line feed or space that ended the line, then measures the next one, because its
    // start depends on its width. The kerning chain restarts with the line.
    if (p == l->lineEnd) {
      p += u.Size();
      const uint8_t* q = p;
      const float w = MeasureLine(l, &q);
      l->lineEnd = q;
      l->penX = LineStartPen(l, w);
      l->penY += LineAdvance(l);
      l->previousClass = kNoClass;
      continue;
    }
    if (c == '$') {
      const uint8_t* q = p;
      const int32_t named = ParsePlaceholder(l, &q);
      if (named >= 0) {
        const GlyphMetric& m = l->glyphFont->glyphs[size_t(named)];
        out[n++] = {kNamedGlyph + uint32_t(named), l->penX, l->penY, l->size, l->colour};
        l->penX += m.advance * l->size;
        // Subtracted because font y grows upwards and screen y downwards.
        l->penY -= m.secondAdvance * l->size;
        l->previousClass = kNoClass;
        p = q;
        continue;
      }
    }
    const int32_t g = f->GlyphOf(Decode(&p, l->encoding));
    if (g < 0) continue;
    // Kerning moves the pen before the glyph is recorded, so it shifts this glyph and those after
    // it.
    l->penX += Kern(f, g, &l->previousClass) * l->size;
    const GlyphMetric& m = f->glyphs[size_t(g)];
    out[n++] = {uint32_t(g), l->penX, l->penY, l->size, l->colour};
    l->penX += m.advance * l->size;
    l->penY -= m.secondAdvance * l->size;
  }
  // Pen, lineEnd and kerning class already live in the layout; with the position saved, the next
  // call resumes mid-line.
  l->position = p;
  return n;
}

// Lays out a one-character string and looks at the result. No flags and no glyph font are passed,
// so a line feed or '$' gets no special treatment. An unloaded font, a zero character or a missing
// glyph gives no output and so false.
bool HasGlyph(const Rsc_Font* font, uint8_t character) {
  if (!font) return false;
  const uint8_t text[2] = {character, 0};
  const float rect[4] = {0, 0, 0, 0};
  TextLayout l;
  InitTextLayout(&l, font, nullptr, 1.0f, 0xFFFFFFFFu, 0, kEncodingCp1252, rect, text);
  LaidOutGlyph g[2];
  const int n = TextLayoutNext(g, 2, &l);
  return n == 1 && int32_t(g[0].code) != font->DefaultGlyph();
}

}  // namespace QorGui
