// The 2D batch on the OpenGL backend: vector-font text with its shadow and a
// rounded rectangle drawn through the batch's own shader rows into the back
// buffer, compared with a small golden picture.
#include <gtest/gtest.h>

#include "font_fixture.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/font_text.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "state/views.h"
#include "support/render_test.h"
#include "support/temp_dir.h"

namespace {

constexpr int kW = 96, kH = 32;

class Text2DGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(fixture_.Init(kW, kH, gfx::D3DFMT_UNKNOWN, &why)) << why;
    DeviceD3D = fixture_.device();
    // Only the rows the batch binds.
    ASSERT_EQ(gfx::D3D_OK,
              DeviceD3D->CreateVertexDeclaration(VertexDeclTable[25].elements, &VertexDecls[25]));
    ASSERT_EQ(gfx::D3D_OK, DeviceD3D->CreateVertexShader("vs_37.glsl", &VertexShaders[37]));
    for (int row : {45, 46, 47})
      for (int m = 0; m < 2; ++m)
        ASSERT_EQ(gfx::D3D_OK,
                  DeviceD3D->CreatePixelShader(PixelShaderTable[row].file, &PixelShaders[row][m]));
    view_ = Views[0];
    ViewRecord& v = Views[0];
    v.Viewport.Width = kW;
    v.Viewport.Height = kH;
    v.ViewHud.ViewportWidth = kW;
    v.ViewHud.ViewportHeight = kH;
    CurrentView = &v;
    ASSERT_TRUE(Create2DBatchBuffers());
    testsupport::TempDir dir;
    dir.Write("font.vtf", testsupport::BuildVtf(font_fixture::TestFont()));
    ASSERT_TRUE(font_.Load((dir / "font.vtf").string().c_str()));
  }
  void TearDown() override {
    Release2DBatchBuffers();
    gfx::SafeRelease(VertexDecls[25]);
    gfx::SafeRelease(VertexShaders[37]);
    for (int row : {45, 46, 47})
      for (auto& ps : PixelShaders[row]) gfx::SafeRelease(ps);
    Views[0] = view_;
    DeviceD3D = nullptr;
  }

  render_test::GlDeviceFixture fixture_;
  ViewRecord view_;
  VecFont font_;
};

TEST_F(Text2DGlTest, TextAndRoundedRectangleThroughTheBatch) {
  gfx::Device* d = DeviceD3D;
  d->BeginScene();
  d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF202020u, 1.0f, 0);
  Set2DPixelProjection();
  DrawRoundedRect2D(2, 2, 42, 30, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, 6, 1.5f, 8, 0xFF3080FFu,
                    true);
  DrawShadowedFontText(font_, kTextAlignLeft | kTextAlignMiddle, "EC1", 48, 16, 20, 0xFFFFD040u, true);
  DrawRoundedRect2D(8, 12, 36, 20, 0, 0, 0, 0, 0x80FFFFFFu, false);  // a half-transparent bar
  EXPECT_FALSE(Batch2D.locked);
  d->EndScene();
  render_test::Image img = fixture_.Read();
  ASSERT_EQ(img.width, kW);

  EXPECT_EQ(img.At(0, 0) & 0xFFFFFF, 0x202020u);   // outside everything
  EXPECT_EQ(img.At(22, 6) & 0xFFFFFF, 0x3080FFu);  // inside the rectangle
  EXPECT_EQ(img.At(2, 2) & 0xFFFFFF, 0x202020u);   // its rounded corner leaves the corner pixel
  // The bar: half white over the rectangle.
  const uint32_t bar = img.At(22, 16);
  EXPECT_NEAR(int((bar >> 16) & 255), (0x30 + 0xFF) / 2, 2);
  // The 'E' stem (pen at 48, size 20: x 48..51) in the text colour.
  EXPECT_EQ(img.At(49, 16) & 0xFFFFFF, 0xFFD040u);
  EXPECT_TRUE(
      render_test::MatchesGolden(img, render_test::GoldenDir("render/golden"), "text_and_rounded_rect", 2));
}

}  // namespace
