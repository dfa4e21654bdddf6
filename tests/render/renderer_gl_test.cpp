// The renderer on the OpenGL backend: every program of the shader tables
// compiles and links, and a frame of the demo's global textures drawn into
// the HDR scene target reads back as the texture files hold them.
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "frame/debug_log.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "models/demo_tree.h"
#include "render_fixture.h"
#include "state/views.h"
#include "support/render_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace render_fixture;

using model_fixture::DemoTree;

class RendererGlTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_FALSE(DemoTree().empty()) << "the demo-data tool did not run";
    cwd_ = std::make_unique<testsupport::ScopedCurrentDir>(DemoTree());
    SetDirect3DFactory(nullptr);  // the OpenGL device
    Xres = 128;
    Yres = 64;
    ASSERT_TRUE(OpenMainWindowForGl("RendererGlTest"));
    DebugLogSetCapture([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (line.find("does not compile") != line.npos || line.find("do not link") != line.npos ||
          line.find("cannot read") != line.npos)
        errors_ += std::string(line);
    });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    ReleaseRenderer();
    CloseMainWindow();
    cwd_.reset();
    RendererTest::TearDown();
  }

  // Draws a clip-space rectangle with the full-screen pair (vertex shader 38,
  // declaration 26) and pixel shader `ps`; texture coordinates start half a
  // texel in, as Direct3D 9 needs for texel-exact quads (`texels` wide and high).
  void DrawRect(float x0, float y0, float x1, float y1, gfx::BaseTexture* texture, gfx::PixelShader* ps,
                float texels) {
    float a = 0.5f / texels, b = 1.0f + a;
    ScreenQuadVertex v[4] = {{x0, y0, 0, 0xFFFFFFFFu, a, a, 0, 0},
                             {x1, y0, 0, 0xFFFFFFFFu, b, a, 1, 0},
                             {x0, y1, 0, 0xFFFFFFFFu, a, b, 0, 1},
                             {x1, y1, 0, 0xFFFFFFFFu, b, b, 1, 1}};
    DeviceD3D->SetVertexDeclaration(VertexDecls[26]);
    DeviceD3D->SetVertexShader(VertexShaders[38]);
    DeviceD3D->SetPixelShader(ps);
    DeviceD3D->SetTexture(0, texture);
    DeviceD3D->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenQuadVertex));
  }

  std::unique_ptr<testsupport::ScopedCurrentDir> cwd_;
  std::mutex mutex_;
  std::string errors_;
};

TEST_F(RendererGlTest, EveryShaderRowCompilesAndLinks) {
  ASSERT_TRUE(InitRenderer()) << errors_;
  for (bool instancing : {true, false}) {
    SCOPED_TRACE(instancing);
    ReleaseShaders();
    GeometryInstancing = instancing;
    ASSERT_TRUE(SUCCEEDED(CreateShaders())) << FailedShaderRow();
    for (int i = 0; i < kPixelShaderCount; ++i) ASSERT_NE(PixelShaders[i][0], nullptr) << i;
    // Each program is linked when it first draws: every vertex program with
    // pixel program 0, every pixel program with vertex program 38.
    BeginSceneFrame();
    float tri[3][8] = {{-1, -1, 0, 0, 0, 0, 0, 0}, {1, -1, 0, 0, 1, 0, 0, 0}, {-1, 1, 0, 0, 0, 1, 0, 0}};
    DeviceD3D->SetVertexDeclaration(VertexDecls[25]);
    for (int i = 0; i < kVertexShaderCount; ++i) {
      DeviceD3D->SetVertexShader(VertexShaders[i]);
      DeviceD3D->SetPixelShader(PixelShaders[0][0]);
      DeviceD3D->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 1, tri, 32);
    }
    for (int i = 0; i < kPixelShaderCount; ++i)
      for (int m = 0; m < 2; ++m) {
        DeviceD3D->SetVertexShader(VertexShaders[38]);
        DeviceD3D->SetPixelShader(PixelShaders[i][m]);
        DeviceD3D->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 1, tri, 32);
      }
    EndSceneAndPresent();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(errors_, "");
}

// A multisampled setting makes the device ask the GL implementation which
// sample counts it has after the game's window exists: the device's context
// must still fit that window (before, it could not be made current there,
// and the game ended with "no device").
TEST_F(RendererGlTest, AnAntiAliasedDeviceStartsOnTheGameWindow) {
  AntiAlias = 16;
  ASSERT_TRUE(InitRenderer()) << RendererStartFailure();
  EXPECT_GE(AntiAlias, 0);
  EXPECT_LE(AntiAlias, 16);
  EXPECT_NE(AntiAlias, 1);
  ASSERT_NE(SceneTargets.texture, nullptr);
  EXPECT_EQ(SceneTargets.renderSurface != SceneTargets.textureSurface, AntiAlias > 0);
}

TEST_F(RendererGlTest, GlobalTexturesDrawIntoTheHdrSceneTarget) {
  ASSERT_TRUE(InitRenderer()) << errors_;
  EXPECT_EQ(LiveTextureCount.load(),
            kGlobalTextureCount + 2);  // every file of the demo and the two solid ones
  gfx::Texture* noise = GlobalTextures[kTexNoise];
  ASSERT_NE(noise, nullptr);
  ASSERT_NE(SceneTargets.texture, nullptr);

  BeginSceneFrame();
  SetSceneRenderTarget();
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
  for (gfx::D3DSAMPLERSTATETYPE s : {gfx::D3DSAMP_MINFILTER, gfx::D3DSAMP_MAGFILTER})
    DeviceD3D->SetSamplerState(0, s, gfx::D3DTEXF_POINT);
  SetSamplerSrgbMask(0);
  // Left half: the 64 x 64 noise, texel for pixel; right half: "White.tga".
  DrawRect(-1, 1, 0, -1, noise, PixelShaders[41][0], 64);
  DrawRect(0, 1, 1, -1, GlobalTextures[kTexWhite], PixelShaders[41][1], 4);

  gfx::Surface* copy = nullptr;
  ASSERT_TRUE(SUCCEEDED(DeviceD3D->CreateOffscreenPlainSurface(128, 64, gfx::D3DFMT_A16B16G16R16F,
                                                               gfx::D3DPOOL_SYSTEMMEM, &copy)));
  ASSERT_TRUE(SUCCEEDED(DeviceD3D->GetRenderTargetData(SceneTargets.textureSurface, copy)));
  EndSceneAndPresent();
  EXPECT_EQ(PresentedFrameCount, 1u);

  // The noise file's level 0 as the demo wrote it.
  std::ifstream in(DemoTree() / "stdstuff" / "Noise.PTX", std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), 24u + 64 * 64 * 4);
  const uint8_t* level0 = file.data() + 24;

  gfx::D3DLOCKED_RECT lr;
  ASSERT_TRUE(SUCCEEDED(copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY)));
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const auto* px =
          reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch) + x * 4;
      float r = render_test::HalfToFloat(px[0]), g = render_test::HalfToFloat(px[1]),
            b = render_test::HalfToFloat(px[2]);
      float wr = 1, wg = 1, wb = 1;
      if (x < 64) {
        const uint8_t* t = level0 + (y * 64 + x) * 4;  // B, G, R, A
        wb = t[0] / 255.0f, wg = t[1] / 255.0f, wr = t[2] / 255.0f;
      }
      if (std::fabs(r - wr) > 0.003f || std::fabs(g - wg) > 0.003f || std::fabs(b - wb) > 0.003f) {
        if (++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << r << " " << g << " " << b << " want " << wr
                        << " " << wg << " " << wb;
      }
    }
  copy->UnlockRect();
  copy->Release();
  EXPECT_EQ(wrong, 0);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(errors_, "");
}

}  // namespace
