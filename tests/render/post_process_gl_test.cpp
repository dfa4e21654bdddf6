// The post-processing chain on the OpenGL backend: a small HDR scene (a
// bright square on a dark field) through bloom, eye adaptation and the final
// composite; and a windowed screenshot of the presented frame.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "frame/user_data_folder.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/post_process.h"
#include "render/screenshot.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render_fixture.h"
#include "state/engine_frame.h"
#include "state/views.h"
#include "support/render_test.h"

namespace {

using namespace render_fixture;
using render_test::Image;

int Red(uint32_t argb) {
  return int((argb >> 16) & 0xFF);
}

class PostProcessGlTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    SetDirect3DFactory(nullptr);  // the OpenGL device
    Xres = 128;
    Yres = 64;
    ASSERT_TRUE(OpenMainWindowForGl("PostProcessGlTest"));
    ASSERT_TRUE(InitRenderer());
    FrameTime = 0.1f;
  }
  void TearDown() override {
    ReleaseRenderer();
    CloseMainWindow();
    ResetFrameClocks();
    RendererTest::TearDown();
  }

  // A rectangle of the scene (pixels) in one HDR grey.
  void Fill(float x0, float y0, float x1, float y1, float value) {
    auto cx = [](float x) { return x / 64.0f - 1.0f; };
    auto cy = [](float y) { return 1.0f - y / 32.0f; };
    ScreenQuadVertex v[4] = {{cx(x0), cy(y0), 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                             {cx(x1), cy(y0), 0, 0xFFFFFFFFu, 1, 0, 1, 0},
                             {cx(x0), cy(y1), 0, 0xFFFFFFFFu, 0, 1, 0, 1},
                             {cx(x1), cy(y1), 0, 0xFFFFFFFFu, 1, 1, 1, 1}};
    const float c[4] = {value, value, value, 1.0f};
    DeviceD3D->SetPixelShaderConstantF(0, c, 1);
    DeviceD3D->SetVertexDeclaration(VertexDecls[26]);
    DeviceD3D->SetVertexShader(VertexShaders[38]);
    DeviceD3D->SetPixelShader(PairedPixelShader(kPsValue));
    DeviceD3D->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  }

  // One race-like frame of view 0: the scene (a field and a square, by
  // default in the middle), the camera pass constants, the chain; the back
  // buffer read back.
  Image Frame(float field, float square, float x0 = 56, float y0 = 24, float x1 = 72, float y1 = 40) {
    BeginSceneFrame();
    SetSceneRenderTarget();
    DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    Fill(0, 0, 128, 64, field);
    Fill(x0, y0, x1, y1, square);
    SetupCameraPass(CurrentView);
    RunPostProcessing(0);
    Image image = ReadBackBuffer();
    EndSceneAndPresent();
    return image;
  }

  // The red channel of an HDR post target, row by row.
  std::vector<float> ReadRed(gfx::Surface* target, int* width, int* height) {
    gfx::D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    *width = int(desc.Width);
    *height = int(desc.Height);
    gfx::Surface* copy = nullptr;
    EXPECT_TRUE(SUCCEEDED(DeviceD3D->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                 gfx::D3DPOOL_SYSTEMMEM, &copy)));
    EXPECT_TRUE(SUCCEEDED(DeviceD3D->GetRenderTargetData(target, copy)));
    gfx::D3DLOCKED_RECT lr;
    copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY);
    std::vector<float> red(size_t(*width) * size_t(*height));
    for (int y = 0; y < *height; ++y) {
      const auto* row =
          reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
      for (int x = 0; x < *width; ++x) red[size_t(y * *width + x)] = render_test::HalfToFloat(row[x * 4]);
    }
    copy->UnlockRect();
    copy->Release();
    return red;
  }

  // The view's adaptation: (adapted luminance, this frame's average).
  std::pair<float, float> Adaptation() {
    gfx::Surface* copy = nullptr;
    EXPECT_TRUE(SUCCEEDED(
        DeviceD3D->CreateOffscreenPlainSurface(1, 1, gfx::D3DFMT_G16R16F, gfx::D3DPOOL_SYSTEMMEM, &copy)));
    EXPECT_TRUE(SUCCEEDED(DeviceD3D->GetRenderTargetData(PostTargets.adaptationSurface[0], copy)));
    gfx::D3DLOCKED_RECT lr;
    copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY);
    const auto* px = static_cast<const uint16_t*>(lr.pBits);
    std::pair<float, float> v{render_test::HalfToFloat(px[0]), render_test::HalfToFloat(px[1])};
    copy->UnlockRect();
    copy->Release();
    return v;
  }
};

// The composite's curve for an exposed grey (tone compression with white
// point 4, display gamma 2.2, the contrast S-curve), as a byte.
int Displayed(float exposed, float contrast) {
  float c = exposed * (1.0f + exposed / 16.0f) / (1.0f + exposed);
  c = std::pow(std::min(c, 1.0f), 1.0f / 2.2f);
  float a = std::pow(c, contrast), b = std::pow(1.0f - c, contrast);
  return int(a / (a + b) * 255.0f + 0.5f);
}

TEST_F(PostProcessGlTest, BrightSquareBloomsAndTheFieldIsExposedByTheAdaptation) {
  const float field = 0.05f, square = 20.0f;
  Image image = Frame(field, square);
  ASSERT_EQ(image.width, 128);

  // The first frame after the targets were made takes the average at once:
  // the geometric mean of the scene (1/32 of it the square).
  auto [adapted, measured] = Adaptation();
  const float expected = std::exp((1.0f / 32.0f) * std::log(square) + (31.0f / 32.0f) * std::log(field));
  EXPECT_NEAR(measured, expected, expected * 0.15f);
  EXPECT_EQ(adapted, measured);

  // The square is white; far from it the field shows at the exposure of
  // Exposure / adapted luminance through the curve.
  EXPECT_GE(Red(image.At(64, 32)), 250);
  const int far = Displayed(field * Exposure / adapted, Contrast);
  for (auto [x, y] : {std::pair{2, 2}, std::pair{125, 2}, std::pair{2, 61}, std::pair{125, 61}})
    EXPECT_NEAR(Red(image.At(x, y)), far, 4) << x << "," << y;

  // Bloom: the field brightens towards the square (x 56 to 71), falling off
  // with distance.
  int previous = 256;
  for (int d : {6, 10, 16, 20, 30}) {
    int v = Red(image.At(71 + d, 32));
    EXPECT_LT(v, previous) << d;
    previous = v;
  }
  EXPECT_GT(Red(image.At(71 + 10, 32)), far + 60);
  EXPECT_GT(Red(image.At(71 + 16, 32)), far + 30);

  // Every pass samples where its texels are: the picture of a centred square
  // is mirror-symmetric.
  int worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      worst = std::max(worst, std::abs(Red(image.At(x, y)) - Red(image.At(127 - x, y))));
      worst = std::max(worst, std::abs(Red(image.At(x, y)) - Red(image.At(x, 63 - y))));
    }
  EXPECT_LE(worst, 3);
}

// The blur's second pass, checked texel by texel: bloom level 0 is the
// fifteen-tap Gaussian down the columns of what the first pass left in
// member 1, the taps past the top and bottom rows reading the edge row. The
// bright square touches the top-left corner, so the edge matters.
TEST_F(PostProcessGlTest, BloomBlurIsTheFifteenTapGaussianClampedAtTheEdges) {
  Frame(0.05f, 20.0f, 0, 0, 12, 8);
  int w = 0, h = 0, w1 = 0, h1 = 0;
  const std::vector<float> across = ReadRed(PostTargets.bloomSurface[0][1], &w1, &h1);
  const std::vector<float> down = ReadRed(PostTargets.bloomSurface[0][0], &w, &h);
  ASSERT_EQ(w, w1);
  ASSERT_EQ(h, h1);
  ASSERT_GT(h, 15);
  float weights[8];
  GaussianBlurWeights(weights);
  int worst = -1;
  float worstError = 0.0f, brightest = 0.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float sum = 0.0f;
      for (int i = -7; i <= 7; ++i) {
        const int row = std::clamp(y + i, 0, h - 1);
        sum += across[size_t(row * w + x)] * weights[std::abs(i)];
      }
      const float got = down[size_t(y * w + x)];
      brightest = std::max(brightest, got);
      const float error = std::fabs(got - sum) / (std::fabs(sum) * 2e-3f + 1e-4f);
      if (error > worstError) worstError = error, worst = y * w + x;
    }
  EXPECT_GT(brightest, 0.5f);  // the square bloomed
  EXPECT_LE(worstError, 1.0f) << "at " << worst % w << "," << worst / w;
}

TEST_F(PostProcessGlTest, EyeAdaptsOverTimeAndHoldsWhilePaused) {
  Frame(0.05f, 20.0f);
  const float dark = Adaptation().first;
  // The field brightens tenfold: one step of 0.1 s closes 1 - exp(-0.15) of the gap.
  Frame(0.5f, 20.0f);
  auto [adapted, measured] = Adaptation();
  EXPECT_GT(measured, dark * 5.0f);
  EXPECT_NEAR(adapted, dark + (measured - dark) * (1.0f - std::exp(-0.15f)), measured * 0.01f);
  // Paused: the value stays.
  FrameTime = 0.0f;
  Frame(0.5f, 20.0f);
  EXPECT_NEAR(Adaptation().first, adapted, adapted * 0.002f);
  // Four seconds later the eye has arrived.
  FrameTime = 0.1f;
  for (int i = 0; i < 40; ++i) Frame(0.5f, 20.0f);
  EXPECT_NEAR(Adaptation().first, measured, measured * 0.01f);
}

TEST_F(PostProcessGlTest, BrokenScenePixelsDoNotSpoilTheAdaptation) {
  Frame(0.05f, 20.0f);
  const float before = Adaptation().first;
  // A frame whose square is not a number, then one that is infinitely bright.
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    const Image image = Frame(0.05f, bad);
    auto [adapted, measured] = Adaptation();
    EXPECT_TRUE(std::isfinite(adapted));
    EXPECT_TRUE(std::isfinite(measured));
    EXPECT_GT(adapted, 0.0f);
    // A broken texel is black; an infinite one the brightest a half float holds.
    if (std::isnan(bad)) {
      EXPECT_NEAR(Red(image.At(2, 2)), Displayed(0.05f * Exposure / adapted, Contrast), 4);
    }
    EXPECT_GE(Red(image.At(2, 2)), 100);
  }
  // And the next good frame carries on from a sound value.
  Frame(0.05f, 20.0f);
  EXPECT_LT(Adaptation().first, before * 20.0f);
}

TEST_F(PostProcessGlTest, MotionBlurSmearsAlongTheCamerasMotion) {
  Bloom = 0.0f;  // no glow: only the blur widens the square
  const Image sharp = Frame(0.02f, 0.2f);
  MotionBlur = PostMotionBlur = true;
  CreateSceneTargets(128, 64);
  GlobalTextures[kTexBlurMask] = CreateSolidColorTexture(0xFFFFFFFFu);
  ViewRecord& v = Views[0];
  v.BlurKind = 1;
  v.ProjDist = 1.25f;
  v.WindowW = 2.0f;
  v.WindowH = 1.0f;
  v.MeanCamVel[0] = 1000.0f;  // fast to the right: the strongest blur, across
  const Image blurred = Frame(0.02f, 0.2f);
  Bloom = 1.0f;
  // The square's left and right edges smear outward; its top and bottom stay.
  EXPECT_GT(Red(blurred.At(54, 32)), Red(sharp.At(54, 32)) + 20);
  EXPECT_GT(Red(blurred.At(73, 32)), Red(sharp.At(73, 32)) + 20);
  EXPECT_LT(Red(blurred.At(57, 32)), Red(sharp.At(57, 32)) - 5);
  EXPECT_NEAR(Red(blurred.At(64, 22)), Red(sharp.At(64, 22)), 2);
  EXPECT_NEAR(Red(blurred.At(64, 41)), Red(sharp.At(64, 41)), 2);
}

TEST_F(PostProcessGlTest, WindowedScreenshotIsThePresentedFrameBottomRowFirst) {
  // Top half red, bottom half blue, presented.
  BeginSceneFrame();
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  const gfx::RECT top = {0, 0, 128, 32};
  DeviceD3D->Clear(1, &top, gfx::D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  EndSceneAndPresent();
  // Something else drawn afterwards but not presented is not in the picture.
  BeginSceneFrame();
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);

  TakeScreenshotAt({2009, 3, 5, 14, 7, 9});
  std::ifstream in(UserDataFolderPath() + "/ScreenShots/ScrShot_050309_140709.TGA", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 18u + 128 * 64 * 4);
  auto texel = [&](int storedRow, int x) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + 18 + (storedRow * 128 + x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  EXPECT_EQ(texel(0, 0), 0xFF0000FFu);     // the bottom row first
  EXPECT_EQ(texel(63, 127), 0xFFFF0000u);  // the top row last
  EndSceneAndPresent();
}

}  // namespace
