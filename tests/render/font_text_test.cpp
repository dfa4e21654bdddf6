// Vector-font text through the 2D batch: vertex placement, extrusion and
// fringe displacement, alignment of single and multi-line texts, the code
// page, measuring, and a text larger than the batch.
#include <cmath>

#include "batch_fixture.h"
#include "render/font_text.h"
#include "support/temp_dir.h"

namespace {

using namespace batch_fixture;

class FontTextTest : public Batch2DTest {
 protected:
  void SetUp() override {
    Batch2DTest::SetUp();
    ASSERT_TRUE(Load(font_fixture::TestFont(), &font_));
  }
  bool Load(const testsupport::VtfFile& file, VecFont* font) {
    dir_.Write("f.vtf", testsupport::BuildVtf(file));
    return font->Load((dir_ / "f.vtf").string().c_str());
  }
  // Where the text's first glyph starts: its first vertex, back in pen space.
  std::pair<float, float> PenOfFirstGlyph(char c, float size) {
    const VecFontVertex& s =
        font_.vertices[font_.glyphs[size_t(VecFontGlyphIndex(uint8_t(c), font_))].firstVertex];
    const Vertex2D& d = Batch2D.vertices[Batch2D.vertexStart];
    return {d.x - s.x * size, d.y + s.y * size};
  }

  testsupport::TempDir dir_;
  VecFont font_;
};

TEST_F(FontTextTest, GlyphVerticesWithExtrusionAndFringe) {
  DrawFontText(font_, "8E", 100, 50, 20, 0xC0123456u, 2, 0, true);
  const VecFontGlyph& g8 = font_.glyphs[size_t(VecFontGlyphIndex('8', font_))];
  const VecFontGlyph& gE = font_.glyphs[size_t(VecFontGlyphIndex('E', font_))];
  const std::vector<Vertex2D> v = Pending();
  ASSERT_EQ(v.size(), size_t(g8.vertexCount) + gE.vertexCount);
  int fringes = 0;
  for (uint32_t k = 0; k < g8.vertexCount; ++k) {
    const VecFontVertex& s = font_.vertices[g8.firstVertex + k];
    EXPECT_FLOAT_EQ(v[k].x, 100 + s.x * 20 + s.nx * 2);
    EXPECT_FLOAT_EQ(v[k].y, 50 - s.y * 20 - s.ny * 2);
    EXPECT_EQ(v[k].colour, s.fringe ? 0x00123456u : 0xC0123456u);
    EXPECT_FLOAT_EQ(v[k].dx, s.fringe ? s.ox - s.nx / 2 : -s.nx / 2);
    EXPECT_FLOAT_EQ(v[k].dy, s.fringe ? s.ny / 2 - s.oy : s.ny / 2);
    EXPECT_EQ(v[k].u + v[k].v + v[k].z, 0.0f);
    fringes += s.fringe;
  }
  EXPECT_EQ(fringes, 4);
  // The 'E' follows one advance (0.8 x 20) later, its indices moved to its vertices.
  const VecFontVertex& e0 = font_.vertices[gE.firstVertex];
  EXPECT_FLOAT_EQ(v[g8.vertexCount].x, 116 + e0.x * 20 + e0.nx * 2);
  const std::vector<uint16_t> idx = PendingIndices();
  ASSERT_EQ(idx.size(), size_t(g8.indexCount) + gE.indexCount);
  EXPECT_EQ(idx[g8.indexCount], font_.indices[gE.firstIndex] + g8.vertexCount);
  for (const Triangle& t : PendingTriangles()) EXPECT_GT(ScreenWinding(t), 0);
  Flush2DBatch();
  ASSERT_EQ(Null()->draws().size(), 1u);
  EXPECT_EQ(Null()->draws()[0].textures[0], nullptr);
}

TEST_F(FontTextTest, AlignmentOfSingleLines) {
  // "EC" is 1.5 wide; top offset 0.8, descent 0.2, line gap 0.25.
  struct Case {
    uint32_t flags;
    float x, y;
  };
  const Case cases[] = {
      {0, 200, 100},
      {kTextAlignCentre, 200 - 15, 100},
      {kTextAlignRight, 200 - 30, 100},
      {3, 200, 100},  // 3 is left as well
      {kTextAlignTop, 200, 100 + 0.8f * 20},
      {kTextAlignMiddle | kTextAlignCentre, 200 - 15, 110},
      {kTextAlignBottom | kTextAlignRight, 200 - 30, 100 - 0.45f * 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DrawFontText(font_, "EC", 200, 100, 20, ~0u, 0, c.flags, true);
    auto pen = PenOfFirstGlyph('E', 20);
    EXPECT_NEAR(pen.first, c.x, 1e-4);
    EXPECT_NEAR(pen.second, c.y, 1e-4);
    Flush2DBatch();
  }
}

TEST_F(FontTextTest, LineBreaksOnlyWithTheMultiLineFlag) {
  // With the flag each line is centred on its own width and the pen moves
  // down by (height + line gap) x size.
  DrawFontText(font_, "E\nEC", 200, 100, 20, ~0u, 0, kTextAlignCentre | kTextMultiLine, true);
  const VecFontGlyph& gE = font_.glyphs[size_t(VecFontGlyphIndex('E', font_))];
  const VecFontVertex& s = font_.vertices[gE.firstVertex];
  const std::vector<Vertex2D> v = Pending();
  ASSERT_EQ(v.size(), 2u * gE.vertexCount + font_.glyphs[size_t(VecFontGlyphIndex('C', font_))].vertexCount);
  EXPECT_FLOAT_EQ(v[0].x - s.x * 20, 200 - 7.5f);
  EXPECT_FLOAT_EQ(v[gE.vertexCount].x - s.x * 20, 200 - 15);
  EXPECT_FLOAT_EQ(v[gE.vertexCount].y - v[0].y, 1.25f * 20);
  Flush2DBatch();

  // Without it the byte 10 is a character (here the default glyph), the
  // whole text one line centred on its whole width.
  DrawFontText(font_, "E\nEC", 200, 100, 20, ~0u, 0, kTextAlignCentre, true);
  const float width = GetFontTextWidth("E\nEC", font_, 20);
  EXPECT_FLOAT_EQ(width, (0.75f + 0.5f + 0.75f + 0.75f) * 20);
  EXPECT_FLOAT_EQ(PenOfFirstGlyph('E', 20).first, 200 - width / 2);
  EXPECT_EQ(Pending().size(), 2u * gE.vertexCount +
                                  font_.glyphs[size_t(VecFontGlyphIndex('C', font_))].vertexCount +
                                  font_.glyphs[size_t(font_.DefaultGlyph())].vertexCount);
  for (const Vertex2D& v : Pending()) EXPECT_LE(v.y, 100.0f);  // no second line below the baseline
  Flush2DBatch();
}

TEST_F(FontTextTest, VerticalAlignmentOfMultiLineTexts) {
  // Lines 1.25 apart; n lines: centred moves up by 1.25 x size x (n, less
  // one when odd) / 2, plus size / 2 when odd; bottom: size x (top - 1.25 n).
  struct Case {
    const char* text;
    uint32_t flags;
    float y;
  };
  const Case cases[] = {
      {"E\nE", kTextAlignTop, 100 + 0.8f * 20},
      {"E\nE", kTextAlignMiddle, 100 - 1.25f * 20},
      {"E\nE\nE", kTextAlignMiddle, 100 - 1.25f * 20 + 10},
      {"E", kTextAlignMiddle, 100 + 10},
      {"E\nE\nE", kTextAlignBottom, 100 + 20 * (0.8f - 1.25f * 3)},
      {"E\nE", 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SCOPED_TRACE(c.flags);
    DrawFontText(font_, c.text, 0, 100, 20, ~0u, 0, c.flags | kTextMultiLine, true);
    EXPECT_NEAR(PenOfFirstGlyph('E', 20).second, c.y, 1e-3);
    Flush2DBatch();
  }
}

TEST_F(FontTextTest, CodePage1252) {
  struct Case {
    uint8_t byte;
    uint32_t codePoint;
  };
  const Case cases[] = {{'A', 'A'},     {0x7F, 0x7F},   {0x80, 0x20AC}, {0x81, 0xFFFF}, {0x8A, 0x0160},
                        {0x8D, 0xFFFF}, {0x8F, 0xFFFF}, {0x90, 0xFFFF}, {0x99, 0x2122}, {0x9D, 0xFFFF},
                        {0x9F, 0x0178}, {0xA0, 0xA0},   {0xE9, 0xE9},   {0xFF, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(Cp1252ToUnicode(c.byte), c.codePoint) << int(c.byte);
  // Byte 0x80 draws the euro sign, 0x81 the default glyph.
  EXPECT_FLOAT_EQ(GetFontTextWidth("\x80", font_, 10), 9);
  EXPECT_FLOAT_EQ(GetFontTextWidth("\x81", font_, 10), 5);
}

TEST_F(FontTextTest, MeasuringAndEmptyFonts) {
  EXPECT_FLOAT_EQ(GetFontTextWidth("EC 1", font_, 10), (0.75f + 0.75f + 0.3f + 0.4f) * 10);
  EXPECT_EQ(GetFontTextWidth("", font_, 10), 0.0f);
  // A sum that is not above 0 measures 0.
  testsupport::VtfFile backwards = font_fixture::TestFont();
  for (auto& g : backwards.glyphs) g.advanceX = -1;
  VecFont f;
  ASSERT_TRUE(Load(backwards, &f));
  EXPECT_EQ(GetFontTextWidth("EC", f, 10), 0.0f);
  VecFont empty;
  EXPECT_EQ(GetFontTextWidth("EC", empty, 10), 0.0f);
  DrawFontText(empty, "EC", 0, 0, 10, ~0u, 0, 0, false);
  EXPECT_FALSE(Batch2D.locked);
  EXPECT_FALSE(Batch2D.statesApplied);
  EXPECT_TRUE(Null()->draws().empty());
}

TEST_F(FontTextTest, LongTextsStartTheBatchAgainFromVertexZero) {
  // One glyph of 1000 vertices: the 25th no longer fits behind 24000.
  testsupport::VtfFile file = font_fixture::TestFont();
  testsupport::VtfGlyph& big = file.glyphs[5];  // 'E'
  big.firstVertex = uint32_t(file.vertices.size());
  big.vertexCount = 1000;
  big.firstIndex = uint32_t(file.indices.size());
  big.indexCount = 3;
  file.vertices.resize(file.vertices.size() + 1000);
  file.indices.insert(file.indices.end(), {0, 999, 500});
  VecFont f;
  ASSERT_TRUE(Load(file, &f));
  DrawFontText(f, std::string(25, 'E').c_str(), 0, 0, 10, ~0u, 0, 0, true);
  ASSERT_EQ(Null()->draws().size(), 1u);
  EXPECT_EQ(Null()->draws()[0].primitives, 24u);
  EXPECT_EQ(Batch2D.vertexStart, 0u);
  EXPECT_EQ(Batch2D.vertexEnd, 1000u);
  EXPECT_EQ(PendingIndices(), (std::vector<uint16_t>{0, 999, 500}));
  Flush2DBatch();

  // A glyph larger than the whole batch is left out; the pen still moves.
  big.vertexCount = 30000;
  file.vertices.resize(file.vertices.size() + 29000);
  ASSERT_TRUE(Load(file, &f));
  DrawFontText(f, "E8", 0, 0, 10, ~0u, 0, 0, true);
  const VecFontGlyph& g8 = f.glyphs[size_t(VecFontGlyphIndex('8', f))];
  EXPECT_EQ(Pending().size(), g8.vertexCount);
  EXPECT_FLOAT_EQ(Pending()[0].x, f.vertices[g8.firstVertex].x * 10 + 7.5f);
}

}  // namespace
