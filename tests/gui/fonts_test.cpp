// The GUI's fonts: bitmap fonts against the writer (both versions, glyph
// boxes grown by half a pixel, page images as resources, names), files the
// reader refuses, and vector fonts read by the reader the engine's fonts use.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/debug_log.h"
#include "gui_fixture.h"
#include "gui_fonts.h"
#include "render/vec_font.h"
#include "support/temp_dir.h"

namespace {

using namespace QorGui;
using gui_fixture::NullDeviceScope;
using testsupport::BtfFile;
using testsupport::BuildBtf;
using testsupport::MemoryFileReader;

struct BitmapFontTest : ::testing::Test {
  NullDeviceScope device;
  RscManager_DX9 manager;

  std::unique_ptr<Rsc_BitmapFont> Load(const std::string& bytes) {
    MemoryFileReader r(bytes);
    return std::make_unique<Rsc_BitmapFont>(&r, &manager, "test.btf");
  }
  int Images() const {
    int n = 0;
    for (Resource* r = manager.oldest; r; r = r->previous) ++n;
    return n;
  }
};

TEST_F(BitmapFontTest, ReadsGlyphsPagesAndNames) {
  auto f = Load(BuildBtf(gui_fonts::TextBitmapFontFile()));
  ASSERT_EQ(f->kind, Rsc_Font::kBitmapFont);
  ASSERT_EQ(f->GlyphCount(), 4u);
  EXPECT_EQ(f->pageImages.size(), 3u);
  EXPECT_EQ(Images(), 3);  // "<mem>" images of the manager, one reference each held by the font
  EXPECT_FALSE(f->pageImages[0]->hasColour);
  EXPECT_FLOAT_EQ(f->Height(), 1.4f);
  EXPECT_FLOAT_EQ(f->TopOffset(), 1.2f);
  // Glyphs in code-point order: ' ', '?', 'C', 'E'.
  EXPECT_EQ(f->GlyphOf(' '), 0);
  EXPECT_EQ(f->GlyphOf('E'), 3);
  EXPECT_EQ(f->GlyphOf('Z'), f->DefaultGlyph());
  EXPECT_EQ(f->DefaultGlyph(), 1);
  EXPECT_EQ(f->quads[0].page, -1);
  EXPECT_FLOAT_EQ(f->glyphs[0].advance, 0.4f);
  // 'E': 14 pixels at (1, 1) of a 16-pixel page, 10 pixels a unit; the box
  // and the texel rectangle grow by half a pixel on every side.
  const Rsc_BitmapFont::GlyphQuad& e = f->quads[3];
  EXPECT_EQ(e.page, 2);
  EXPECT_FLOAT_EQ(e.x0, -0.05f);
  EXPECT_FLOAT_EQ(e.x1, 1.35f);
  EXPECT_FLOAT_EQ(e.y0, 1.35f);  // top
  EXPECT_FLOAT_EQ(e.y1, -0.05f);
  EXPECT_FLOAT_EQ(e.u0, 0.5f / 16);
  EXPECT_FLOAT_EQ(e.v1, 14.5f / 16);  // rows 1 to 14
  f.reset();
  EXPECT_EQ(Images(), 0);  // the font let go of its pages

  auto glyphs = Load(BuildBtf(gui_fonts::GlyphFontFile()));
  ASSERT_EQ(glyphs->kind, Rsc_Font::kBitmapFont);
  EXPECT_EQ(glyphs->FindName("AButton", 7), 0);  // names sorted: glyph n is name n
  EXPECT_EQ(glyphs->FindName("BButton", 7), 1);
  EXPECT_EQ(glyphs->FindName("AButto", 6), -1);
  EXPECT_EQ(glyphs->FindName("AButtonX", 8), -1);
  EXPECT_EQ(glyphs->FindName("abutton", 7), -1);  // case-sensitive
}

TEST_F(BitmapFontTest, TheOlderVersionHasNoNames) {
  BtfFile file = gui_fonts::GlyphFontFile();
  file.version = 0x10000;
  auto f = Load(BuildBtf(file));
  ASSERT_EQ(f->kind, Rsc_Font::kBitmapFont);
  EXPECT_TRUE(f->names.empty());
  EXPECT_EQ(f->FindName("AButton", 7), -1);
  EXPECT_EQ(f->pageImages.size(), 1u);
}

TEST_F(BitmapFontTest, DamagedFilesFailAndLeaveNoPageImagesBehind) {
  const std::string whole = BuildBtf(gui_fonts::TextBitmapFontFile());
  const size_t glyphsAt = 64 + 112 + 1032 + 132;
  struct Case {
    const char* name;
    std::string bytes;
  };
  auto damaged = [](void (*change)(BtfFile&)) {
    BtfFile f = gui_fonts::TextBitmapFontFile();
    change(f);
    return BuildBtf(f);
  };
  const Case cases[] = {
      {"magic", damaged([](BtfFile& f) { f.magic = "TNFV"; })},
      {"version", damaged([](BtfFile& f) { f.version = 0x10002; })},
      {"unknown pixel format", damaged([](BtfFile& f) { f.pixelFormat = 0x30888; })},
      {"no pixel size", damaged([](BtfFile& f) { f.pixelSize = 0; })},
      {"cut inside the glyph records", whole.substr(0, glyphsAt + 30)},
      {"cut inside the last page", whole.substr(0, whole.size() - 1)},
      {"a glyph count past the file", damaged([](BtfFile& f) { f.glyphCount = 0x7FFFFFFF; })},
      {"page images past the file", damaged([](BtfFile& f) { f.imageCount = 40000; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Load(c.bytes);
    EXPECT_EQ(f->kind, Rsc_Font::kNotLoaded);
    EXPECT_TRUE(f->pageImages.empty());
    EXPECT_EQ(Images(), 0);
  }
}

TEST_F(BitmapFontTest, ReferencesOutsideTheFontAreRepaired) {
  BtfFile file = gui_fonts::TextBitmapFontFile();
  file.glyphs[2].page = 9;             // a page that does not exist
  file.blocks[0].offsets['A'] = 100;   // past the glyphs
  file.nameText = "AButton";           // names without their terminator,
  file.nameOffsets = {0, 1000, 2, 3};  // one outside the text
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log += std::string(line); });
  auto f = Load(BuildBtf(file));
  DebugLogSetCapture(nullptr);
  ASSERT_EQ(f->kind, Rsc_Font::kBitmapFont);
  EXPECT_EQ(f->quads[2].page, -1);
  EXPECT_EQ(f->GlyphOf('A'), f->DefaultGlyph());
  EXPECT_EQ(f->names[1].offset, 7u);  // the zero after the text: an empty name
  EXPECT_EQ(f->nameText.back(), '\0');
  EXPECT_NE(log.find("pages that do not exist"), std::string::npos) << log;
  EXPECT_NE(log.find("glyph offsets outside"), std::string::npos) << log;
  EXPECT_NE(log.find("names outside"), std::string::npos) << log;
}

TEST(VectorFontTest, ReadsMeshesMetricsAndKerning) {
  auto f = gui_fonts::VectorFont();
  ASSERT_EQ(f->kind, Rsc_Font::kVectorFont);
  EXPECT_EQ(f->GlyphCount(), 9u);
  const int32_t e = f->GlyphOf('E');
  EXPECT_FLOAT_EQ(f->glyphs[size_t(e)].advance, 0.75f);
  EXPECT_GT(f->meshes[size_t(e)].indexCount, 0u);
  EXPECT_EQ(f->glyphs[size_t(f->GlyphOf('A'))].kerningClass, 1);
  float adjustment = 0;
  EXPECT_TRUE(f->FindKerning(1 << 16 | 2, &adjustment));
  EXPECT_FLOAT_EQ(adjustment, -0.2f);
  EXPECT_FALSE(f->FindKerning(2 << 16 | 1, &adjustment));
  // Not a vector font: not loaded.
  EXPECT_EQ(gui_fonts::LoadVectorFont("TNFB" + std::string(200, '\0'))->kind, Rsc_Font::kNotLoaded);
}

// The page and block counts, and the name text and name counts, come in
// pairs: when one of a pair is 0 the file holds neither block. The engine's
// reader and the GUI's read such files alike, with the right kerning pairs,
// vertices and indices; a font without its character map draws the default
// glyph for every character, so its text does not vanish.
TEST(VectorFontTest, AFontWithOneCountOfAPairZeroIsReadAlikeByTheEngineAndTheGui) {
  struct Case {
    const char* name;
    void (*change)(testsupport::VtfFile&);
    bool mapped;
  };
  const Case cases[] = {
      {"name text without names",
       [](testsupport::VtfFile& f) { f.extraBlock1 = {'A', 'B', 0, 'C', 0, 'x', 0}; }, true},
      {"names without name text",
       [](testsupport::VtfFile& f) {
         f.extraBlock2 = {0, 3};
       },
       true},
      {"pages without blocks", [](testsupport::VtfFile& f) { f.blocks.clear(); }, false},
      {"blocks without pages", [](testsupport::VtfFile& f) { f.planes.clear(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::VtfFile file = gui_fonts::VectorFontFile();
    file.version = 0x10001;
    c.change(file);
    const std::string bytes = testsupport::BuildVtf(file);
    auto gui = gui_fonts::LoadVectorFont(bytes);
    testsupport::TempDir dir;
    dir.Write("f.vtf", bytes);
    VecFont engine;
    ASSERT_TRUE(engine.Load((dir / "f.vtf").string().c_str()));
    ASSERT_EQ(gui->kind, Rsc_Font::kVectorFont);
    EXPECT_TRUE(gui->names.empty());
    ASSERT_EQ(gui->kerning.size(), engine.extras.size());
    EXPECT_EQ(gui->kerning[0].key, engine.extras[0].key);
    EXPECT_FLOAT_EQ(gui->kerning[0].adjustment, -0.2f);
    EXPECT_EQ(gui->vertices.size(), engine.vertices.size());
    EXPECT_EQ(gui->indices, engine.indices);
    const int32_t e = gui->GlyphOf('E');
    EXPECT_EQ(e, VecFontGlyphIndex('E', engine));
    EXPECT_EQ(e == gui->DefaultGlyph(), !c.mapped);
    EXPECT_GE(e, 0) << "the text still shows";
  }
}

}  // namespace
