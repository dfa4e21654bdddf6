// 2D primitives and the engine's bitmap fonts: the overlay fade, colour
// modulation, the engine-font metrics measured from their picture, bitmap
// text, textured rectangles and the shadowed vector text.
#include <cmath>

#include "batch_fixture.h"
#include "render/font_text.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "support/temp_dir.h"
#include "writers/tga_writer.h"

namespace {

using namespace batch_fixture;

// A 256 x 256 picture of the engine font: `ink(x, row)` gives the alpha.
template <class F>
std::string FontPicture(F ink) {
  // The picture is white everywhere and only the alpha byte varies, so a glyph's ink is its alpha
  // alone.
  testsupport::TgaImage img;
  img.width = img.height = 256;
  img.bits = 32;
  img.argb.resize(256 * 256);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) img.argb[y * 256 + x] = uint32_t(ink(int(x), int(y))) << 24 | 0xFFFFFF;
  return testsupport::BuildTga(img);
}

void ExpectMetric(int i, int x, int y, int w) {
  const EngineFontMetric& m = EngineFontMetrics[i];
  EXPECT_EQ(m.x, x) << i;
  EXPECT_EQ(m.y, y) << i;
  EXPECT_EQ(m.width, w) << i;
  EXPECT_EQ(m.height, 15) << i;
}

// Each test starts on a renderer that is already up, so metrics and textures are set by the test
// itself. The font textures are released before the base teardown.
// EngineFontTextFollowsTheStatusScaling has by then released the first slot itself, so a second
// release of a slot must be accepted.
class Draw2DTest : public Batch2DTest {
 protected:
  void TearDown() override {
    ReleaseTexture(GlobalTextures[kTexEngineFont1]);
    ReleaseTexture(GlobalTextures[kTexFont1]);
    Batch2DTest::TearDown();
  }
  // The fixture's Init measured the font before this picture existed, so the measurement is run
  // again by hand. The log capture starts after Init, so log_ holds only what this later run
  // reports.
  void Measure(const std::string& picture) {
    game_.Write("stdstuff/EngineFont1_.tga", picture);
    BuildEngineFontMetrics();
  }
};

TEST_F(Draw2DTest, OverlayFadeReachesFullAlphaInFourQuarterSeconds) {
  // Each call adds FrameTime and rounds the alpha to nearest: 0.25 x 255 = 63.75 gives 0x40, 0.5
  // gives 127.5 and 0x80, 0.75 gives 191.25 and 0xBF. The fifth call shows the fade held at 1.
  OverlayFade = 0;
  FrameTime = 0.25f;
  const uint32_t want[] = {0x40000000u, 0x80000000u, 0xBF000000u, 0xFF000000u, 0xFF000000u};
  for (uint32_t w : want) {
    AdvanceOverlayFade();
    EXPECT_EQ(OverlayAlpha, w);
  }
  EXPECT_EQ(OverlayFade, 1.0f);
  // The batch fixture's teardown restores OverlayFade but not FrameTime, so the test clears it
  // here.
  FrameTime = 0;
}

TEST_F(Draw2DTest, ColoursAreModulatedOnlyWhileTheOverlayFades) {
  struct Case {
    uint32_t overlay, colour, result;
  };
  // At full overlay alpha the colour must come back untouched: the cut product would turn 0x80
  // into 0x7F. Below that, 255 x 128 / 255 lands just under 128 and is cut to 0x7F, while 128 x
  // 128 / 255 = 64.25 gives 0x40.
  const Case cases[] = {
      {0xFF000000u, 0x80123456u, 0x80123456u}, {0x80000000u, 0xFF123456u, 0x7F123456u},
      {0x80000000u, 0x80123456u, 0x40123456u}, {0x00000000u, 0xFF123456u, 0x00123456u},
      {0xFE000000u, 0xFFABCDEFu, 0xFDABCDEFu},  // 255 x 254 / 255 cut by the 65793 product
  };
  for (const Case& c : cases) {
    OverlayAlpha = c.overlay;
    EXPECT_EQ(ModulateOverlayAlpha(c.colour), c.result) << std::hex << c.overlay << " " << c.colour;
  }
}

TEST_F(Draw2DTest, EngineFontMetricsAreMeasuredBandByBand) {
  Measure(FontPicture([](int x, int row) {
    // Ink counts only in rows 1 to 15 of the first band and 17 to 31 of the second; rows 0 and 16
    // separate them. An alpha of 16 is ink and 15 is not. A run of inked columns makes one glyph,
    // numbered left to right and then band by band.
    if (row >= 1 && row <= 15 && x >= 3 && x <= 5 && row == 5) return 255;  // glyph 0
    if (x == 8 && row == 15) return 16;                                     // glyph 1: faint, last row
    if (x == 10 && row == 3) return 15;                                     // too faint: not ink
    if (x == 20 && (row == 0 || row == 16)) return 255;                     // between bands
    if (row == 9 && x >= 250) return 255;                                   // glyph 2, to the edge
    if (row == 20 && x <= 1) return 255;                                    // glyph 3, next band
    return 0;
  }));
  // A glyph's box is its ink with one column added on both sides: columns 3 to 5 give x 2 and
  // width 5. The margin isn't clipped at the picture's edges, so ink in columns 0 and 1 gives x -1
  // and width 4.
  ExpectMetric(0, 2, 1, 5);
  ExpectMetric(1, 7, 1, 3);
  ExpectMetric(2, 249, 1, 8);
  ExpectMetric(3, -1, 17, 4);
  // The picture ends before the other glyphs: one texel each, logged.
  ExpectMetric(4, 4, 1, 1);
  // A glyph that was not found takes its own index as x, in the first band.
  ExpectMetric(222, 222, 1, 1);
  EXPECT_NE(log_.find("holds 4 of 223 glyphs"), std::string::npos) << log_;
}

TEST_F(Draw2DTest, AFullPictureGivesEveryCharacterItsGlyph) {
  // 128 one-column glyphs per band, one empty column between them.
  Measure(FontPicture([](int x, int row) { return (x % 2 == 1 && (row == 2 || row == 18)) ? 200 : 0; }));
  ExpectMetric(0, 0, 1, 3);
  ExpectMetric(127, 254, 1, 3);
  ExpectMetric(128, 0, 17, 3);
  // Glyph 222 is number 94 of the second band, so its ink is in column 2 x 94 + 1 = 189 and its
  // box starts at 188. The two bands hold 256 runs, and the 33 beyond the 223 glyphs must not be
  // logged.
  ExpectMetric(222, 188, 17, 3);
  EXPECT_EQ(log_.find("BuildEngineFontMetrics"), std::string::npos) << log_;
  // A space is a fixed 6 wide whatever the metrics say, and the tab adds nothing.
  EXPECT_EQ(EngineFontTextWidth("A B\tC"), 3 + 6 + 3 + 3);
}

TEST_F(Draw2DTest, WithoutThePictureEveryCharacterIsOneTexelWide) {
  BuildEngineFontMetrics();
  ExpectMetric(0, 0, 1, 1);
  ExpectMetric(100, 100, 1, 1);
  EXPECT_EQ(EngineFontTextWidth("AB C"), 1 + 1 + 6 + 1);
  EXPECT_EQ(EngineFontTextWidth("\x01\n"), 0);
  EXPECT_NE(log_.find("not read"), std::string::npos);
  // A picture cut short is not read either.
  Measure(FontPicture([](int, int) { return 255; }).substr(0, 100000));
  ExpectMetric(5, 5, 1, 1);
}

TEST_F(Draw2DTest, FixedFontSkipsCharactersOutsideItsRangeWithoutAdvancing) {
  OverlayAlpha = 0x80000000u;
  // Corners sit half a pixel up and left of the pen, (10, 20) becoming (9.5, 19.5), which in
  // Direct3D 9 lines texels up with pixels. Cells are 8 texels wide, counted from character 32:
  // (65 - 32) x 8 = 264 for 'A'.
  DrawFixedFontText(0xFFFFFFFFu, "AaB", 10, 20);
  ASSERT_EQ(Null()->draws().size(), 1u);
  std::vector<Triangle> t = DrawnTriangles(0);
  ASSERT_EQ(t.size(), 4u);  // two quads
  // 'A' (65): (9.5, 19.5)-(17.5, 33.5), texels 264..272 of 512, top 0.4375.
  EXPECT_EQ(t[0][1].x, 9.5f);
  EXPECT_EQ(t[0][1].y, 19.5f);
  EXPECT_EQ(t[0][2].x, 17.5f);
  EXPECT_EQ(t[0][0].y, 33.5f);
  EXPECT_FLOAT_EQ(t[0][1].u, 264.0f / 512);
  EXPECT_FLOAT_EQ(t[0][2].u, 272.0f / 512);
  EXPECT_FLOAT_EQ(t[0][0].v, 0.4375f);
  EXPECT_EQ(t[0][0].colour, 0x7FFFFFFFu);
  // 'B' follows 8 pixels on: 'a' took no room.
  EXPECT_EQ(t[2][1].x, 17.5f);
  EXPECT_FLOAT_EQ(t[2][1].u, 272.0f / 512);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_ALPHABLENDENABLE], 0u);
  // Pixel projection.
  float c0[4];
  DeviceD3D->GetVertexShaderConstantF(0, c0, 1);
  // The scale comes from the 640 pixel HUD viewport, not from its 800 units.
  EXPECT_FLOAT_EQ(c0[0], 2.0f / 640);
}

TEST_F(Draw2DTest, EngineFontTextFollowsTheStatusScaling) {
  GlobalTextures[kTexEngineFont1] = CreateSolidColorTexture(~0u);
  EngineFontMetrics['A' - kEngineFontFirstChar] = {10, 17, 7, 15};
  // In order: scaling on, x and y factors, then the fixed point. So x is 100 + (110 - 100) x 2 =
  // 120 and y is 50 + (58 - 50) x 1.5 = 62, the pen having been raised 2 from the 60 passed in.
  StatusScaling = {1, 2.0f, 1.5f, 100, 50};
  DrawEngineFontText("A A", 110, 60, 0xFF00FF00u);
  ASSERT_EQ(Null()->draws().size(), 1u);
  std::vector<Triangle> t = DrawnTriangles(0);
  ASSERT_EQ(t.size(), 4u);
  // Pen (110, 58) scaled about (100, 50): (120, 62); the glyph 6 x 15 texels.
  EXPECT_EQ(t[0][1].x, 120.0f);
  EXPECT_EQ(t[0][1].y, 62.0f);
  EXPECT_EQ(t[0][2].x, 132.0f);
  EXPECT_EQ(t[0][0].y, 84.5f);
  // Sampling starts half a texel inside the box and spans one column less than its width of 7,
  // from 10.5 to 16.5, though the pen still advances by the full 7.
  EXPECT_FLOAT_EQ(t[0][1].u, 10.5f / 256);
  EXPECT_FLOAT_EQ(t[0][1].v, 17.5f / 256);
  EXPECT_FLOAT_EQ(t[0][2].u, 16.5f / 256);
  EXPECT_FLOAT_EQ(t[0][0].v, 32.5f / 256);
  // Advance 7 x 2, a space 6 x 2.
  EXPECT_EQ(t[2][1].x, 120.0f + 14 + 12);
  EXPECT_EQ(t[0][0].colour, 0xFF00FF00u);
  // Without the texture nothing is drawn.
  ReleaseTexture(GlobalTextures[kTexEngineFont1]);
  DrawEngineFontText("A", 0, 0, ~0u);
  EXPECT_EQ(Null()->draws().size(), 1u);
}

TEST_F(Draw2DTest, ShadowedEngineTexts) {
  GlobalTextures[kTexEngineFont1] = CreateSolidColorTexture(~0u);
  EngineFontMetrics['A' - kEngineFontFirstChar] = {10, 17, 7, 15};
  OverlayAlpha = 0x80000000u;
  // Mind the argument order: y comes before x in both calls, and the coloured one has the text
  // between them.
  DrawEngineTextShadowed(60, 110, "A");
  DrawEngineTextShadowedColor(0x80FF8040u, 60, "A", 110);
  ASSERT_EQ(Null()->draws().size(), 4u);
  struct Want {
    float x, y;
    uint32_t colour;
  };
  // Shadows lie 2 right and 1 down of the text. The uncoloured call uses the overlay alpha as it
  // is, 0x80; modulating an opaque colour would have given 0x7F.
  const Want want[4] = {{112, 59, 0x80000000u},
                        {110, 58, 0x80FFFFFFu},
                        {112, 59, 0x40000000u},  // the colour's alpha, modulated (0x80 x 0x80)
                        {110, 58, 0x40FF8040u}};
  for (const auto& d : Null()->draws()) EXPECT_EQ(d.primitives, 2u);  // each text draws at once
  std::vector<Triangle> last = DrawnTriangles(3);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0][1].x, want[3].x);
  EXPECT_EQ(last[0][1].y, want[3].y);
  EXPECT_EQ(last[0][1].colour, want[3].colour);
  std::vector<Triangle> shadow = DrawnTriangles(2);
  EXPECT_EQ(shadow[0][1].x, want[2].x);
  EXPECT_EQ(shadow[0][1].y, want[2].y);
  EXPECT_EQ(shadow[0][1].colour, want[2].colour);
  std::vector<Triangle> first = DrawnTriangles(0);
  EXPECT_EQ(first[0][1].colour, want[0].colour);
  EXPECT_EQ(DrawnTriangles(1)[0][1].colour, want[1].colour);
}

TEST_F(Draw2DTest, TexturedRectanglesInTexelsRelativeToTheViewport) {
  gfx::Texture* tex = CreateSolidColorTexture(~0u);  // 4 x 4
  Views[0].Viewport.X = 10;
  Views[0].Viewport.Y = 20;
  struct Case {
    bool flip, scaled;
    float x0, y0, x1, y1, u0, u1;
  };
  // The viewport's origin is taken off: (50, 60) - (10, 20) = (40, 40). Texels 1 to 3 of 4 give u
  // 0.25 to 0.75, and a flip swaps u only. Scaling happens before the subtraction; the other way
  // round, the corner at x 40 would move to 50 + (40 - 50) x 2 = 30.
  const Case cases[] = {
      {false, false, 40, 40, 60, 50, 0.25f, 0.75f},
      {true, false, 40, 40, 60, 50, 0.75f, 0.25f},
      // Scaled about (50, 60) by 2 and 0.5: same corner, twice as wide, half as high.
      {false, true, 40, 40, 80, 45, 0.25f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flip + 2 * c.scaled);
    // Draws of the previous case are dropped, so that draw 0 is this case's.
    Null()->ClearDraws();
    StatusScaling = {uint8_t(c.scaled), 2.0f, 0.5f, 50, 60};
    OverlayAlpha = 0xFF000000u;
    DrawTexturedRect(0xFFFFFFFFu, 50, 60, 20, 10, 1, 2, 3, 4, c.flip, tex);
    ASSERT_EQ(Null()->draws().size(), 1u);
    EXPECT_EQ(Null()->draws()[0].textures[0], tex);
    std::vector<Triangle> t = DrawnTriangles(0);
    ASSERT_EQ(t.size(), 2u);
    // Corners in the order (x0, y1), (x0, y0), (x1, y0).
    EXPECT_EQ(t[0][1].x, c.x0);
    EXPECT_EQ(t[0][1].y, c.y0);
    EXPECT_EQ(t[0][2].x, c.x1);
    EXPECT_EQ(t[0][0].y, c.y1);
    EXPECT_FLOAT_EQ(t[0][1].u, c.u0);
    EXPECT_FLOAT_EQ(t[0][2].u, c.u1);
    EXPECT_FLOAT_EQ(t[0][1].v, 0.5f);
    EXPECT_FLOAT_EQ(t[0][0].v, 1.0f);
  }
  ReleaseTexture(tex);
}

TEST_F(Draw2DTest, ShadowedVectorTextIsABlackThickenedCopyFirst) {
  testsupport::TempDir dir;
  dir.Write("f.vtf", testsupport::BuildVtf(font_fixture::TestFont()));
  VecFont font;
  ASSERT_TRUE(font.Load((dir / "f.vtf").string().c_str()));
  // The final true leaves the batch locked with both copies pending; Pending() returns nothing
  // once it is unlocked.
  DrawShadowedFontText(font, 0, "8", 100, 50, 40, 0xC0FFFFFFu, true);
  const VecFontGlyph& g = font.glyphs[size_t(VecFontGlyphIndex('8', font))];
  const std::vector<Vertex2D> v = Pending();
  ASSERT_EQ(v.size(), 2u * g.vertexCount);
  const VecFontVertex& s = font.vertices[g.firstVertex];
  // The shadow is shifted by half a pixel and pushed one pixel out along the vertex normals. Glyph
  // y points up and screen y down, hence the minus signs. Fringe vertices have alpha 0 in both
  // copies, which fades the edge.
  EXPECT_FLOAT_EQ(v[0].x, 100.5f + s.x * 40 + s.nx * 1.0f);
  EXPECT_FLOAT_EQ(v[0].y, 50.5f - s.y * 40 - s.ny * 1.0f);
  EXPECT_EQ(v[0].colour, s.fringe ? 0u : 0xC0000000u);
  EXPECT_FLOAT_EQ(v[g.vertexCount].x, 100 + s.x * 40);
  EXPECT_EQ(v[g.vertexCount].colour, s.fringe ? 0x00FFFFFFu : 0xC0FFFFFFu);
  EXPECT_TRUE(Batch2D.locked);  // the caller's keep
}

// This needs the plain renderer fixture: Batch2DTest calls Init in its SetUp, before a test could
// write the picture.
class EngineFontStartUpTest : public render_fixture::RendererTest {};

TEST_F(EngineFontStartUpTest, DeviceCreationMeasuresTheEngineFont) {
  game_.Write("stdstuff/EngineFont1_.tga",
              FontPicture([](int x, int row) { return x == 40 && row == 7 ? 255 : 0; }));
  ASSERT_TRUE(Init());
  ExpectMetric(0, 39, 1, 3);
  ExpectMetric(1, 1, 1, 1);
}

}  // namespace
