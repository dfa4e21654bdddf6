#pragma once

#include <cstdint>

// Text layout: turns a string into positioned glyphs of a font. Decodes one
// of five encodings, maps characters to glyphs, kerns, aligns lines in a
// rectangle, breaks lines at line feeds (and with word wrap at spaces) and
// replaces placeholders "${Name}" by named glyphs of a second font, the
// glyph font (controller button pictures).
//
// Units: glyph metrics are font units; times the size they give design
// units. Font y grows upwards, screen y downwards.

namespace QorGui {

class Rsc_Font;

// Layout flags.
constexpr uint32_t kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2;  // flags & 3
constexpr uint32_t kAlignHorizontalMask = 3;
// flags & 0x30: where the first baseline goes.
constexpr uint32_t kBaselineAtTop = 0x00, kAlignTop = 0x10, kAlignMiddle = 0x20, kAlignBottom = 0x30;
constexpr uint32_t kAlignVerticalMask = 0x30;
constexpr uint32_t kMultiLine = 0x100;  // a line feed ends a line
constexpr uint32_t kWordWrap = 0x200;   // with kMultiLine: break at the last space

// Encodings of a text.
enum TextEncoding : int32_t {
  kEncodingDefault = 0,  // Windows-1252
  kEncodingCp1252 = 1,
  kEncodingCp1250 = 2,
  kEncodingCp1251 = 3,
  kEncodingUtf8 = 4,
  kEncodingUtf16 = 5,  // 16-bit units, ended by a 16-bit zero
};

// A glyph code of kNamedGlyph or more is named glyph (code - kNamedGlyph)
// of the glyph font.
constexpr uint32_t kNamedGlyph = 0x110000;

struct LaidOutGlyph {
  uint32_t code;
  float x, y;  // pen position on the baseline
  float size;
  uint32_t colour;
};

struct TextLayout {
  const Rsc_Font* font = nullptr;
  const Rsc_Font* glyphFont = nullptr;
  const uint8_t* position = nullptr;  // null: nothing to lay out
  const uint8_t* lineEnd = nullptr;
  float widest = 0;       // design units
  float totalHeight = 0;  // design units
  float rect[4] = {};     // left, top, right, bottom
  float penX = 0, penY = 0;
  float lineStartX = 0;
  float size = 0;
  uint32_t colour = 0;
  uint32_t flags = 0;
  uint32_t previousClass = 0xFFFF;
  int32_t encoding = kEncodingCp1252;
};

// Prepares the layout of `text` (char or, for UTF-16, uint16_t units) in the
// rectangle {left, top, right, bottom}. Without a loaded font nothing is
// laid out.
TextLayout* InitTextLayout(TextLayout* layout, const Rsc_Font* font, const Rsc_Font* glyphFont, float size,
                           uint32_t colour, uint32_t flags, int32_t encoding, const float rect[4],
                           const void* text);
// Writes up to `capacity` glyphs and returns how many; the layout keeps its
// place, so the next call continues.
int TextLayoutNext(LaidOutGlyph* out, int capacity, TextLayout* layout);
// The width of one line from `*position` (design units); leaves `*position`
// at the character that ended the line.
float MeasureLine(TextLayout* layout, const uint8_t** position);
// The lines from `position` to the end; raises the layout's widest line.
int CountLines(TextLayout* layout, const uint8_t* position);
// Whether the character (Windows-1252) has a glyph other than the default.
bool HasGlyph(const Rsc_Font* font, uint8_t character);
// At a '$': the named glyph of a "${Name}" placeholder (moving `*position`
// past the '}'), else -1 (and `*position` unchanged).
int32_t ParsePlaceholder(const TextLayout* layout, const uint8_t** position);

}  // namespace QorGui
