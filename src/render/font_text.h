#pragma once

#include <cstdint>

#include "render/vec_font.h"

// Text in a vector font, drawn through the 2D batch in the current 2D units.
// Texts are byte strings in Windows code page 1252.

// Alignment flags of DrawFontText: bits 0-1 horizontal, bits 2-3 vertical,
// bit 4 line breaks (byte 10) start new lines; without it a byte 10 is drawn
// as a glyph.
constexpr uint32_t kTextAlignLeft = 0, kTextAlignCentre = 1, kTextAlignRight = 2;
constexpr uint32_t kTextAlignTop = 1 << 2, kTextAlignMiddle = 2 << 2, kTextAlignBottom = 3 << 2;
constexpr uint32_t kTextMultiLine = 1 << 4;

// The Unicode code point of a code-page 1252 byte; the five bytes the code
// page leaves undefined give 0xFFFF.
uint32_t Cp1252ToUnicode(uint8_t byte);

// Draws `text` at (x, y) at `size` (units per font unit). `extrusion`
// widens every glyph along its outline normals (bold and shadow outlines);
// fringe vertices get alpha 0 and a fixed displacement in pixels, so the
// soft edge is as wide on screen at every size.
void DrawFontText(const VecFont& font, const char* text, float x, float y, float size, uint32_t colour,
                  float extrusion, uint32_t flags, bool keep);

// The sum of the glyph advances of the text times `size`; 0 when that is not
// above 0 or the font is empty. Line breaks count as glyphs.
float GetFontTextWidth(const char* text, const VecFont& font, float size);
