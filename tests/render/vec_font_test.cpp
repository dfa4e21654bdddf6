// Vector font files: the reader against the writer, both versions, the
// glyph look-up, damaged files and the mends of references that leave the
// arrays, the shared point decoder and the engine's nine fonts.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "frame/debug_log.h"
#include "render/engine_fonts.h"
#include "render/vec_font.h"
#include "render/vtf_file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::BuildVtf;
using testsupport::VtfFile;

// Each test builds a font in memory, writes it as a file in its own temporary directory and reads
// it back through VecFont::Load, so the real file path of the loader is exercised. Log lines are
// collected in log_, which lets a test tell a clean load from one that mended something.
class VecFontTest : public ::testing::Test {
 protected:
  // The capture holds a pointer to this fixture, so TearDown has to remove it before the fixture
  // is destroyed. Lines are appended, never replaced; a test that loads several fonts and looks
  // for one message clears log_ first.
  void SetUp() override {
    DebugLogSetCapture([this](std::string_view line) { log_ += std::string(line); });
  }
  void TearDown() override { DebugLogSetCapture(nullptr); }

  bool Load(const std::string& bytes, VecFont* font) {
    dir_.Write("f.vtf", bytes);
    return font->Load((dir_ / "f.vtf").string().c_str());
  }
  bool Load(const VtfFile& file, VecFont* font) { return Load(BuildVtf(file), font); }

  testsupport::TempDir dir_;
  std::string log_;
};

// What a failed load or a free must leave behind. The six counts are added so that one comparison
// covers them all.
void ExpectEmpty(const VecFont& f) {
  EXPECT_TRUE(f.Empty());
  EXPECT_EQ(f.planeCount + f.blockCount + f.glyphCount + f.extraCount + f.vertexCount + f.indexCount, 0u);
  EXPECT_TRUE(f.vertices.empty());
  // A plane map entry of -1 means no plane. An old entry left here would index a plane array that
  // is now empty.
  for (int32_t m : f.planeMap) EXPECT_EQ(m, -1);
  // With no glyphs there is no default glyph to fall back on either, so the look-up gives -1.
  EXPECT_EQ(VecFontGlyphIndex('E', f), -1);
}

TEST_F(VecFontTest, BothVersionsReadBackWhatWasWritten) {
  struct Case {
    uint32_t version;
    size_t s1, s2;  // the name blocks of version 0x10001; the engine does not use them
  };
  for (const Case& c : {Case{0x10000, 0, 0}, Case{0x10001, 7, 0}, Case{0x10001, 3, 2}, Case{0x10001, 0, 1}}) {
    SCOPED_TRACE(c.version + c.s1 * 16 + c.s2);
    VtfFile file = font_fixture::TestFont(c.version);
    file.extras = {{7, 8}, {9, 10}};
    // The two blocks push the sections after them on by s1 + 8 * s2 bytes: 7, 19 and 8 for the
    // three later cases. A reader that skips the wrong amount gets wrong extras, vertices and
    // indices below.
    file.extraBlock1.assign(c.s1, 0xEE);
    file.extraBlock2.assign(c.s2, 0xEEEEEEEE00000000ull);  // names at offset 0
    VecFont f;
    ASSERT_TRUE(Load(file, &f)) << log_;
    EXPECT_EQ(f.planeCount, 1u);
    EXPECT_EQ(f.blockCount, 2u);  // ASCII, and the run of the euro sign
    EXPECT_EQ(f.glyphCount, file.glyphs.size());
    EXPECT_EQ(f.vertexCount, file.vertices.size());
    EXPECT_EQ(f.indexCount, file.indices.size());
    ASSERT_EQ(f.extraCount, 2u);
    EXPECT_EQ(f.extras[1].key, 9u);
    // The writer stored the integer 10 in this field, so its bits are compared, not its value as a
    // float.
    EXPECT_EQ(std::bit_cast<uint32_t>(f.extras[1].adjustment), 10u);
    EXPECT_FLOAT_EQ(f.Height(), 1.0f);
    EXPECT_FLOAT_EQ(f.TopOffset(), 0.8f);
    EXPECT_FLOAT_EQ(f.Descent(), 0.2f);
    EXPECT_FLOAT_EQ(f.LineGap(), 0.25f);
    EXPECT_FLOAT_EQ(f.LineAdvance(), 1.25f);
    EXPECT_EQ(f.indices, file.indices);
    for (size_t i = 0; i < file.vertices.size(); ++i) {
      EXPECT_EQ(f.vertices[i].x, file.vertices[i].x);
      EXPECT_EQ(f.vertices[i].fringe, file.vertices[i].ox != 0x8000 || file.vertices[i].oy != 0x8000);
    }
    // A sound font must load without any message, or the log checks of the mending tests would
    // prove little.
    EXPECT_EQ(log_, "");
  }
}

TEST_F(VecFontTest, GlyphLookUpThroughPlanesAndBlocks) {
  VecFont f;
  ASSERT_TRUE(Load(font_fixture::TestFont(), &f));
  // Glyphs are stored in code-point order: ' ', '1', '8', '?', 'C', 'E', euro.
  EXPECT_EQ(VecFontGlyphIndex(' ', f), 0);
  EXPECT_EQ(VecFontGlyphIndex('E', f), 5);
  EXPECT_EQ(VecFontGlyphIndex(0x20AC, f), 6);
  // The euro sign: plane 0, run 65, offset 44.
  const VecFontPlane& plane = f.planes[size_t(f.planeMap[0])];
  // Must stop here on failure: a negative block number would turn into a huge index in the next
  // lines. 0x20AC is 8364, and 8364 = 65 * 128 + 44, which gives the run and the offset. The
  // plane's block numbers count from its firstBlock, and glyph 6 is firstGlyph 6 plus offset 0.
  ASSERT_GE(plane.blocks[65], 0);
  EXPECT_EQ(f.blocks[size_t(plane.blocks[65] + plane.firstBlock)].offsets[44], 0);
  EXPECT_EQ(f.blocks[size_t(plane.blocks[65] + plane.firstBlock)].firstGlyph, 6);
  // Missing code points: the default glyph '?'.
  const int32_t def = VecFontGlyphIndex('?', f);
  EXPECT_EQ(f.DefaultGlyph(), def);
  // Each value leaves the look-up at a different step: 'A' and 0x20AD have a block but no glyph,
  // 0x3000 falls in run 96 that has no block, 0x1F600 and 0x10FFFF lie in planes the font lacks,
  // and the last two lie beyond plane 16.
  for (uint32_t c : {uint32_t('A'), 0x20ADu, 0x3000u, 0x1F600u, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(VecFontGlyphIndex(c, f), def) << c;
    // VecFontOwnGlyph does not fall back, so a caller can tell a missing character from a real
    // '?'.
    EXPECT_EQ(VecFontOwnGlyph(c, f), -1) << c;
  }
}

TEST_F(VecFontTest, FontWithoutPlanesDrawsTheDefaultGlyphForEverything) {
  VtfFile file = font_fixture::TestFont();
  // Planes and blocks may be absent, unlike glyphs, vertices and indices, whose zero counts are
  // refused.
  file.planes.clear();
  file.blocks.clear();
  VecFont f;
  ASSERT_TRUE(Load(file, &f));
  for (uint32_t c : {uint32_t('E'), uint32_t(' '), 0x20ACu})
    EXPECT_EQ(VecFontGlyphIndex(c, f), f.DefaultGlyph());
}

TEST_F(VecFontTest, RejectsFilesThatAreNotValidFonts) {
  struct Case {
    const char* name;
    void (*damage)(VtfFile&);
  };
  // The huge counts also catch size sums done in 32 bits: 0x40000000 planes of 1032 bytes wrap to
  // exactly 0, which would look as if it fitted in the file.
  const Case cases[] = {
      {"magic", [](VtfFile& f) { f.magic = "TNFB"; }},
      {"version", [](VtfFile& f) { f.version = 0x10002; }},
      {"no glyphs", [](VtfFile& f) { f.glyphCount = 0; }},
      {"no vertices", [](VtfFile& f) { f.vertexCount = 0; }},
      {"no indices", [](VtfFile& f) { f.indexCount = 0; }},
      // Counts larger than the file: refused before anything is allocated.
      {"huge vertex count", [](VtfFile& f) { f.vertexCount = 0xFFFFFFFFu; }},
      {"huge plane count", [](VtfFile& f) { f.planeCount = 0x40000000u; }},
      {"huge name text",
       [](VtfFile& f) {
         // Only this version has the name blocks. Their sizes add up to 0xFFFFFFF0 + 8 =
         // 0xFFFFFFF8, so a 32-bit total wraps as soon as 8 more bytes are added.
         f.version = 0x10001;
         f.s1Count = 0xFFFFFFF0u;
         f.s2Count = 1u;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtfFile file = font_fixture::TestFont();
    c.damage(file);
    VecFont f;
    ASSERT_TRUE(Load(font_fixture::TestFont(), &f));  // what it held goes
    EXPECT_FALSE(Load(file, &f));
    ExpectEmpty(f);
  }
  VecFont f;
  EXPECT_FALSE(f.Load((dir_ / "missing.vtf").string().c_str()));
  ExpectEmpty(f);
}

TEST_F(VecFontTest, TruncatedFilesFailAndLeaveTheFontEmpty) {
  for (uint32_t version : {0x10000u, 0x10001u}) {
    VtfFile file = font_fixture::TestFont(version);
    // Filled so that these sections have a length of their own and a cut can fall inside them.
    file.extras = {{1, 2}};
    if (version == 0x10001) {
      file.extraBlock1 = {9, 9, 9};
      file.extraBlock2 = {0};
    }
    const std::string whole = BuildVtf(file);
    // Cut at every section boundary and a byte to each side of it.
    std::vector<size_t> ends = {0, 4, 8, 63, 64};
    // The sections of variable length start at byte 176 in both versions.
    size_t at = 64 + 112;
    // Sections in file order with their record sizes, so that at runs over the start of each one.
    for (size_t bytes : {file.planes.size() * 1032, file.blocks.size() * 132, file.glyphs.size() * 24,
                         file.extraBlock1.size(), file.extraBlock2.size() * 8, file.extras.size() * 8,
                         file.vertices.size() * 16, file.indices.size() * 2}) {
      ends.push_back(at);
      at += bytes;
    }
    // Ties the sizes above to the writer: if its layout changes, this fails instead of the cuts
    // quietly missing the boundaries.
    ASSERT_EQ(at, whole.size());
    ends.push_back(at);
    for (size_t end : ends)
      for (size_t n : {end - (end > 0), end, end + 1}) {
        // Such a cut would keep the whole file, which is valid. Of the last boundary only the cut
        // one byte short remains.
        if (n >= whole.size()) continue;
        VecFont f;
        ASSERT_FALSE(Load(whole.substr(0, n), &f)) << version << " cut at " << n;
        ExpectEmpty(f);
      }
    // The uncut file loads, so the failures above come from the cuts alone.
    VecFont f;
    EXPECT_TRUE(Load(whole, &f));
  }
}

TEST_F(VecFontTest, ReferencesOutsideTheArraysAreMendedAndLogged) {
  struct Case {
    const char* name;
    void (*damage)(VtfFile&);
    const char* logged;
    uint32_t code;  // drawn with the default glyph afterwards (0: not checked)
  };
  // All the damage lies on the path to 'E', code 69: plane 0, run 0, offset 69. The test font has
  // 7 glyphs, so offset 100 and first glyph 1000 both point past them. Unlike a bad count, a bad
  // reference does not refuse the font; the character just falls back to the default glyph.
  const Case cases[] = {
      {"plane number above 16", [](VtfFile& f) { f.planes[0].plane = 17; }, "planes above 16", 'E'},
      {"block index past the blocks", [](VtfFile& f) { f.planes[0].blocks[0] = 50; }, "block indices", 'E'},
      {"negative block index", [](VtfFile& f) { f.planes[0].blocks[0] = -7; }, "block indices", 'E'},
      {"glyph offset past the glyphs", [](VtfFile& f) { f.blocks[0].offsets['E'] = 100; }, "glyph offsets",
       'E'},
      {"first glyph past the glyphs", [](VtfFile& f) { f.blocks[0].firstGlyph = 1000; }, "glyph offsets",
       'E'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    VtfFile file = font_fixture::TestFont();
    c.damage(file);
    VecFont f;
    ASSERT_TRUE(Load(file, &f));
    EXPECT_NE(log_.find(c.logged), std::string::npos) << log_;
    EXPECT_EQ(VecFontGlyphIndex(c.code, f), f.DefaultGlyph());
  }
}

TEST_F(VecFontTest, GlyphsOutsideTheirVerticesOrIndicesDrawNothing) {
  struct Case {
    const char* name;
    void (*damage)(VtfFile&);
    const char* logged;
    uint32_t indexCount;  // of glyph 'E' (5) afterwards
  };
  // Taken from an undamaged font, as the cases change the count. One index fewer leaves a last
  // triangle with two corners, which is dropped whole: 12 indices would become 11 and then 9,
  // hence eIndices - 3.
  const uint32_t eIndices = font_fixture::TestFont().glyphs[5].indexCount;
  const Case cases[] = {
      {"vertices past the end", [](VtfFile& f) { f.glyphs[5].firstVertex = uint32_t(f.vertices.size()) - 2; },
       "outside the vertices", 0},
      {"indices past the end", [](VtfFile& f) { f.glyphs[5].indexCount += 1000; }, "outside the vertices", 0},
      {"index beyond the glyph", [](VtfFile& f) { f.indices[f.glyphs[5].firstIndex + 4] = 999; },
       "outside the vertices", 0},
      {"partial triangle", [](VtfFile& f) { f.glyphs[5].indexCount -= 1; }, "partial triangle", eIndices - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    VtfFile file = font_fixture::TestFont();
    c.damage(file);
    VecFont f;
    ASSERT_TRUE(Load(file, &f));
    EXPECT_NE(log_.find(c.logged), std::string::npos) << log_;
    EXPECT_EQ(f.glyphs[5].indexCount, c.indexCount);
    if (c.indexCount == 0) {
      EXPECT_EQ(f.glyphs[5].vertexCount, 0u);
    }
    // The advance is kept so that the text after a blanked glyph stays in its place.
    EXPECT_FLOAT_EQ(f.glyphs[5].advanceX, 0.75f);  // still advances
  }
}

TEST_F(VecFontTest, MissingDefaultGlyphLeavesUnknownCharactersUndrawn) {
  // No glyph at all, one past the last of the 7 glyphs, and far outside: all three end as -1.
  for (int32_t def : {-1, 7, 1 << 30}) {
    VtfFile file = font_fixture::TestFont();
    file.SetInfoInt(40, def);
    VecFont f;
    log_.clear();
    ASSERT_TRUE(Load(file, &f));
    EXPECT_EQ(f.DefaultGlyph(), -1);
    EXPECT_EQ(VecFontGlyphIndex('A', f), -1);
    // Characters with a glyph of their own do not depend on the default.
    EXPECT_EQ(VecFontGlyphIndex('E', f), 5);
    EXPECT_NE(log_.find("default glyph"), std::string::npos);
  }
}

TEST(VectorFontPointTest, DecodesValuesAndTheFringeFlag) {
  struct Case {
    uint16_t nx, ny, ox, oy;
    float fnx, fny, fox, foy;
    bool fringe;
  };
  // The 16-bit values are offset by 0x8000 and count in steps of 1/1024: 0x8400 is 1024 steps
  // above zero, so 1, and 0 is 32768 steps below, so -32.
  const Case cases[] = {
      {0x8000, 0x8000, 0x8000, 0x8000, 0, 0, 0, 0, false},
      {0, 0xFFFF, 0x8400, 0x7C00, -32, 32 - 1 / 1024.0f, 1, -1, true},
      {0x8400, 0x8000, 0x8000, 0x8001, 1, 0, 0, 1 / 1024.0f, true},  // only ox and oy decide
      {0x8000, 0x8000, 0x7FFF, 0x8000, 0, 0, -1 / 1024.0f, 0, true},
  };
  for (const Case& c : cases) {
    VtfVertexRecord in{1.5f, -2.25f, c.nx, c.ny, c.ox, c.oy};
    VecFontVertex out;
    EXPECT_EQ(DecodeVectorFontPoint(&out, &in), &out);
    EXPECT_EQ(out.x, 1.5f);
    EXPECT_EQ(out.y, -2.25f);
    EXPECT_FLOAT_EQ(out.nx, c.fnx);
    EXPECT_FLOAT_EQ(out.ny, c.fny);
    EXPECT_FLOAT_EQ(out.ox, c.fox);
    EXPECT_FLOAT_EQ(out.oy, c.foy);
    EXPECT_EQ(out.fringe, c.fringe);
  }
}

TEST_F(VecFontTest, EqualisedDigitsShareOneAdvanceAndAreCentred) {
  VecFont f;
  ASSERT_TRUE(Load(font_fixture::TestFont(), &f));
  // A copy, since EqualiseDigits changes the glyphs in place and the old position is needed below.
  const VecFontGlyph one = f.glyphs[size_t(VecFontGlyphIndex('1', f))];
  const float oneX = f.vertices[one.firstVertex].x;
  // The digits the test font lacks all resolve to '?'. Widening that glyph for them would change
  // every unknown character too.
  const float questionAdvance = f.glyphs[size_t(f.DefaultGlyph())].advanceX;
  f.EqualiseDigits();
  const VecFontGlyph& g1 = f.glyphs[size_t(VecFontGlyphIndex('1', f))];
  const VecFontGlyph& g8 = f.glyphs[size_t(VecFontGlyphIndex('8', f))];
  EXPECT_FLOAT_EQ(g1.advanceX, 0.8f);
  EXPECT_FLOAT_EQ(g8.advanceX, 0.8f);
  // The added width is split evenly: '1' grows from 0.4 to 0.8, so its points move right by 0.2.
  EXPECT_FLOAT_EQ(f.vertices[g1.firstVertex].x, oneX + (0.8f - 0.4f) * 0.5f);
  // Digits drawn with the default glyph neither count nor move it.
  EXPECT_FLOAT_EQ(f.glyphs[size_t(f.DefaultGlyph())].advanceX, questionAdvance);
}

TEST_F(VecFontTest, EngineFontsLoadInTheirOrderAndMissingOnesStayEmpty) {
  // The engine's font paths are relative, so the temporary directory has to be the current one
  // while they load.
  testsupport::ScopedCurrentDir cwd(dir_.path());
  for (int id = 0; id < kEngineFontCount; ++id) {
    if (id == kVecFont_I) continue;  // one missing font
    // Swaps the character at index 8 of the path for a forward slash; this relies on the separator
    // standing there in every engine path.
    std::string rel = std::string(EngineFontPath(id)).replace(8, 1, "/");
    dir_.Write(rel, BuildVtf(font_fixture::TestFont()));
  }
  LoadEngineFonts();
  // A missing file leaves its own slot empty and does not shift the fonts after it.
  for (int id = 0; id < kEngineFontCount; ++id) EXPECT_EQ(EngineFonts[id].Empty(), id == kVecFont_I) << id;
  // The four HUD fonts have equal digits, the others keep theirs.
  const auto advance = [](const VecFont& f, char c) {
    return f.glyphs[size_t(VecFontGlyphIndex(c, f))].advanceX;
  };
  EXPECT_FLOAT_EQ(advance(EngineFonts[kHUDFont_BI], '1'), 0.8f);
  EXPECT_FLOAT_EQ(advance(EngineFonts[kVecFont_B], '1'), 0.4f);
  EXPECT_NE(log_.find("8 of 9 fonts"), std::string::npos) << log_;
  FreeEngineFonts();
  for (const VecFont& f : EngineFonts) ExpectEmpty(f);
}

}  // namespace
