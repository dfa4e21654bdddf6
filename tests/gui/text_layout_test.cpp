// Text layout: placeholders of the glyph font, alignment, lines and word
// wrap, kerning, the five encodings and texts that end inside a character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/text_layout.h"
#include "gui_fixture.h"
#include "gui_fonts.h"

namespace {

using namespace QorGui;

struct TextLayoutTest : ::testing::Test {
  gui_fixture::NullDeviceScope device;
  RscManager_DX9 manager;
  std::unique_ptr<Rsc_VectorFont> font = gui_fonts::VectorFont();
  std::unique_ptr<Rsc_BitmapFont> glyphs;

  void SetUp() override {
    testsupport::MemoryFileReader r(testsupport::BuildBtf(gui_fonts::GlyphFontFile()));
    glyphs = std::make_unique<Rsc_BitmapFont>(&r, &manager, "glyphs.btf");
    ASSERT_EQ(glyphs->kind, Rsc_Font::kBitmapFont);
  }

  std::vector<LaidOutGlyph> Lay(const void* text, uint32_t flags = 0, float size = 10,
                                const float* rect = nullptr, int32_t encoding = kEncodingCp1252,
                                TextLayout* out = nullptr) {
    const float whole[4] = {0, 0, 1000, 1000};
    TextLayout l;
    InitTextLayout(&l, font.get(), glyphs.get(), size, 0xFF102030u, flags, encoding, rect ? rect : whole,
                   text);
    std::vector<LaidOutGlyph> all;
    LaidOutGlyph chunk[64];
    for (int n; (n = TextLayoutNext(chunk, 64, &l)) > 0;) all.insert(all.end(), chunk, chunk + n);
    if (out) *out = l;
    return all;
  }
  uint32_t G(uint32_t cp) const { return uint32_t(font->GlyphOf(cp)); }
  std::vector<uint32_t> Codes(const std::vector<LaidOutGlyph>& v) const {
    std::vector<uint32_t> c;
    for (const LaidOutGlyph& g : v) c.push_back(g.code);
    return c;
  }
};

TEST_F(TextLayoutTest, APlaceholderBecomesTheGlyphFontsNamedGlyph) {
  const auto v = Lay("E ${BButton} C");
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[2].code, kNamedGlyph + 1);
  // The named glyph advances by its own font's advance: 10 pixels, 1 unit.
  EXPECT_FLOAT_EQ(v[2].x, (0.75f + 0.3f) * 10);
  EXPECT_FLOAT_EQ(v[3].x, (0.75f + 0.3f + 1.0f) * 10);
  // Names the glyph font lacks, broken or too long placeholders are text.
  const uint32_t def = uint32_t(font->DefaultGlyph());
  EXPECT_EQ(Codes(Lay("${Nope}")), (std::vector<uint32_t>(7, def)));
  EXPECT_EQ(Lay("${AButton").size(), 9u);
  EXPECT_EQ(Lay("$AButton").size(), 8u);
  const std::string tooLong = "${" + std::string(33, 'A') + "}";
  EXPECT_EQ(Lay(tooLong.c_str()).size(), tooLong.size());
  // Without a glyph font there are no placeholders.
  const float rect[4] = {0, 0, 100, 100};
  TextLayout l;
  InitTextLayout(&l, font.get(), nullptr, 10, 0, 0, kEncodingCp1252, rect, "${AButton}");
  LaidOutGlyph out[64];
  EXPECT_EQ(TextLayoutNext(out, 64, &l), 10);
}

TEST_F(TextLayoutTest, CentredLineAndItsBaseline) {
  const float rect[4] = {100, 50, 300, 150};
  const auto v = Lay("EC", kAlignCentre | kAlignMiddle, 10, rect);
  const float w = (0.75f + 0.75f) * 10;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FLOAT_EQ(v[0].x, 200 - w / 2);
  EXPECT_FLOAT_EQ(v[0].y, 100 + 10 * 0.5f);
  // Right-aligned ends at the right; top-aligned puts the baseline the top
  // offset below the top; bottom-aligned one line advance above the bottom.
  EXPECT_FLOAT_EQ(Lay("EC", kAlignRight, 10, rect)[0].x, 300 - w);
  EXPECT_FLOAT_EQ(Lay("EC", kAlignTop, 10, rect)[0].y, 50 + 0.8f * 10);
  EXPECT_FLOAT_EQ(Lay("EC", kAlignBottom, 10, rect)[0].y, 150 - 1.25f * 10);
  EXPECT_FLOAT_EQ(Lay("EC", 0, 10, rect)[0].y, 50);
}

TEST_F(TextLayoutTest, LinesBreakAtLineFeedsAndWithWrapAtSpaces) {
  const float narrow[4] = {0, 0, 16, 100};  // 1.6 units at size 10
  // A word wider than the rectangle stays on one line.
  auto v = Lay("EEEE", kMultiLine | kWordWrap, 10, narrow);
  for (const LaidOutGlyph& g : v) EXPECT_FLOAT_EQ(g.y, 0);
  // "EC EC EC": each line holds one word.
  v = Lay("EC EC EC", kMultiLine | kWordWrap, 10, narrow);
  ASSERT_EQ(v.size(), 6u);  // the breaking spaces are not drawn
  EXPECT_FLOAT_EQ(v[2].y, 12.5f);
  EXPECT_FLOAT_EQ(v[2].x, 0);
  EXPECT_FLOAT_EQ(v[4].y, 25.0f);
  // Line feeds only end lines with the multi-line flag.
  v = Lay("E\nC", kMultiLine);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FLOAT_EQ(v[1].x, 0);
  EXPECT_FLOAT_EQ(v[1].y, 12.5f);
  EXPECT_EQ(Lay("E\nC").size(), 3u);
  // Every line of a centred text is centred on its own width.
  const float rect[4] = {0, 0, 100, 100};
  v = Lay("E\nCC", kMultiLine | kAlignCentre, 10, rect);
  EXPECT_FLOAT_EQ(v[0].x, 50 - 3.75f);
  EXPECT_FLOAT_EQ(v[1].x, 50 - 7.5f);
}

TEST_F(TextLayoutTest, CarriageReturnsChangeNothing) {
  const float rect[4] = {0, 0, 100, 100};
  const auto plain = Lay("E C\nC", kMultiLine | kAlignCentre | kAlignMiddle, 10, rect);
  const auto withCr = Lay("E\r C\r\n\rC\r", kMultiLine | kAlignCentre | kAlignMiddle, 10, rect);
  ASSERT_EQ(plain.size(), withCr.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].code, withCr[i].code);
    EXPECT_FLOAT_EQ(plain[i].x, withCr[i].x);
    EXPECT_FLOAT_EQ(plain[i].y, withCr[i].y);
  }
}

TEST_F(TextLayoutTest, KerningAppliesBetweenNeighboursOfTheFontOnly) {
  const auto av = Lay("AV");
  EXPECT_FLOAT_EQ(av[1].x, (0.7f - 0.2f) * 10);
  EXPECT_FLOAT_EQ(Lay("VA")[1].x, 7);             // no pair (2, 1)
  EXPECT_FLOAT_EQ(Lay("AEV")[2].x, 14.5f);        // 'E' has no class
  EXPECT_FLOAT_EQ(Lay("A${AButton}V")[2].x, 17);  // a named glyph breaks the chain
  // Measuring agrees with the layout.
  const float rect[4] = {0, 0, 0, 0};
  TextLayout l;
  InitTextLayout(&l, font.get(), glyphs.get(), 10, 0, kAlignCentre, kEncodingCp1252, rect, "AV");
  EXPECT_FLOAT_EQ(l.widest, 12);
}

TEST_F(TextLayoutTest, EncodingsDecodeTheirCharacters) {
  const uint32_t euro = G(0x20AC), def = uint32_t(font->DefaultGlyph());
  struct Case {
    const char* name;
    std::string bytes;
    int32_t encoding;
    std::vector<uint32_t> codes;
  };
  const Case cases[] = {
      {"1252 euro",
       "\x80"
       "E",
       kEncodingCp1252,
       {euro, G('E')}},
      {"default is 1252", "\x80", kEncodingDefault, {euro}},
      {"1252 undefined byte", "\x81", kEncodingCp1252, {def}},
      {"1250 euro", "\x80", kEncodingCp1250, {euro}},
      {"1251 euro is 0x88", "\x88\x80", kEncodingCp1251, {euro, def}},
      {"utf-8",
       "E\xE2\x82\xAC"
       "C",
       kEncodingUtf8,
       {G('E'), euro, G('C')}},
      {"utf-8 continuation byte alone: its low six bits",
       "\xA0"
       "E",
       kEncodingUtf8,
       {G(' '), G('E')}},
      {"utf-8 plane the font lacks",
       "\xF0\x9F\x98\x80"
       "E",
       kEncodingUtf8,
       {def, G('E')}},
      {"utf-8 above plane 16", "\xF7\xBF\xBF\xBF", kEncodingUtf8, {def}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Codes(Lay(c.bytes.c_str(), 0, 10, nullptr, c.encoding)), c.codes);
  }
  const uint16_t wide[] = {'E', 0x20AC, '$', '{', 'A', 'B', 'u', 't', 't', 'o', 'n', '}', 0};
  EXPECT_EQ(Codes(Lay(wide, 0, 10, nullptr, kEncodingUtf16)),
            (std::vector<uint32_t>{G('E'), euro, kNamedGlyph}));
}

TEST_F(TextLayoutTest, AUtf8SequenceCutShortByTheEndStopsThere) {
  // The bytes are copied to the exact size, so ASan sees any read past the
  // terminator.
  for (const char* text : {"E\xF0", "E\xF0\x9F", "E\xFF\x80\x80", "E\xC2"}) {
    const size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), text, n);
    EXPECT_EQ(Lay(exact.get(), 0, 10, nullptr, kEncodingUtf8).size(), 2u) << n;
  }
}

TEST_F(TextLayoutTest, TheLayoutContinuesWhereTheLastCallStopped) {
  const std::string text(100, 'E');
  const float rect[4] = {0, 0, 1000, 100};
  TextLayout l;
  InitTextLayout(&l, font.get(), glyphs.get(), 10, 0, 0, kEncodingCp1252, rect, text.c_str());
  LaidOutGlyph out[64];
  EXPECT_EQ(TextLayoutNext(out, 64, &l), 64);
  EXPECT_FLOAT_EQ(out[0].x, 0);
  EXPECT_EQ(TextLayoutNext(out, 64, &l), 36);
  EXPECT_FLOAT_EQ(out[0].x, 64 * 7.5f);
  EXPECT_EQ(TextLayoutNext(out, 64, &l), 0);
  EXPECT_EQ(TextLayoutNext(nullptr, 64, &l), 0);
  // Without a font nothing is laid out.
  InitTextLayout(&l, nullptr, nullptr, 10, 0, 0, kEncodingCp1252, rect, "E");
  EXPECT_EQ(TextLayoutNext(out, 64, &l), 0);
}

TEST_F(TextLayoutTest, MultiLineHeightsAndLineCounts) {
  const float rect[4] = {0, 100, 200, 300};
  TextLayout l;
  // Bottom-aligned, left: two lines end one line advance apart above the bottom.
  auto v = Lay("E\nC", kMultiLine | kAlignBottom, 10, rect, kEncodingCp1252, &l);
  EXPECT_FLOAT_EQ(l.totalHeight, 25);
  EXPECT_FLOAT_EQ(v[0].y, 300 + 8 - 25);
  EXPECT_FLOAT_EQ(v[1].y, 300 + 8 - 12.5f);
  // Counting with word wrap separates at spaces and keeps the widest line.
  TextLayout w;
  const float narrow[4] = {0, 0, 16, 100};
  InitTextLayout(&w, font.get(), nullptr, 10, 0, kMultiLine | kWordWrap, kEncodingCp1252, narrow, "EC EC EC");
  EXPECT_EQ(CountLines(&w, reinterpret_cast<const uint8_t*>("EC EC EC")), 3);
  EXPECT_FLOAT_EQ(w.widest, 15);
}

TEST_F(TextLayoutTest, HasGlyphTellsCharactersTheFontDraws) {
  EXPECT_TRUE(HasGlyph(font.get(), 'E'));
  EXPECT_TRUE(HasGlyph(font.get(), 0x80));  // the euro sign
  EXPECT_TRUE(HasGlyph(font.get(), ' '));
  EXPECT_FALSE(HasGlyph(font.get(), 'x'));  // the default glyph
  EXPECT_FALSE(HasGlyph(font.get(), 0));
  EXPECT_FALSE(HasGlyph(nullptr, 'E'));
}

}  // namespace
