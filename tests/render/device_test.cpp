// Device creation on the null backend: depth format, clamps, multisample
// probe, instancing, the shader tables, the sRGB cache and shutdown.
#include <cstdlib>
#include <cstring>

#include "platform/window.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/post_process.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render_fixture.h"
#include "state/views.h"

namespace {

using namespace render_fixture;
using gfx::D3DFORMAT;

TEST_F(RendererTest, DepthFormatFallsBackInOrder) {
  struct Case {
    std::vector<D3DFORMAT> missing;
    D3DFORMAT chosen;
    bool stencil;
  };
  const Case cases[] = {
      {{}, gfx::D3DFMT_D24S8, true},
      {{gfx::D3DFMT_D24S8}, gfx::D3DFMT_D32, false},
      {{gfx::D3DFMT_D24S8, gfx::D3DFMT_D32}, gfx::D3DFMT_D24X8, false},
      {{gfx::D3DFMT_D24S8, gfx::D3DFMT_D32, gfx::D3DFMT_D24X8}, gfx::D3DFMT_D16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.chosen));
    ScriptedAdapter() = gfx::NullAdapter();
    for (D3DFORMAT f : c.missing) ScriptedAdapter().SetFormatSupported(f, gfx::D3DUSAGE_DEPTHSTENCIL, false);
    ASSERT_TRUE(Init());
    EXPECT_EQ(DepthFormat, c.chosen);
    EXPECT_EQ(StencilAvailable, c.stencil);
    ReleaseRenderer();
  }
  for (D3DFORMAT f : {gfx::D3DFMT_D24S8, gfx::D3DFMT_D32, gfx::D3DFMT_D24X8, gfx::D3DFMT_D16})
    ScriptedAdapter().SetFormatSupported(f, gfx::D3DUSAGE_DEPTHSTENCIL, false);
  EXPECT_FALSE(Init());
  EXPECT_EQ(DeviceD3D, nullptr);
  EXPECT_EQ(Direct3DObject, nullptr);
}

TEST_F(RendererTest, SettingClampsAndMultisampleProbe) {
  struct Case {
    int antiAlias, backBuffers, swapMode, interval;
    std::vector<gfx::D3DMULTISAMPLE_TYPE> supported;  // of A16B16G16R16F
    int wantAntiAlias, wantBackBuffers;
    gfx::D3DSWAPEFFECT wantSwap;
    int wantInterval;
  };
  const Case cases[] = {
      // 20 is clamped to 16 first, which the adapter has.
      {20, 0, 3, 7, {gfx::D3DMULTISAMPLE_16_SAMPLES}, 16, 1, gfx::D3DSWAPEFFECT_COPY, 2},
      // Level 2 without multisampling ends at 0: level 1 is skipped.
      {2, 5, 2, -1, {}, 0, 3, gfx::D3DSWAPEFFECT_COPY, 0},
      // 5 probes down to 4.
      {5, 2, 1, 1, {gfx::D3DMULTISAMPLE_4_SAMPLES}, 4, 2, gfx::D3DSWAPEFFECT_FLIP, 1},
      {-3, 1, -2, 0, {}, 0, 1, gfx::D3DSWAPEFFECT_DISCARD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.antiAlias);
    ScriptedAdapter() = gfx::NullAdapter();
    for (int n = 2; n <= 16; ++n)
      ScriptedAdapter().SetMultisampleLevels(gfx::D3DFMT_A16B16G16R16F, gfx::D3DMULTISAMPLE_TYPE(n), 0);
    for (auto t : c.supported) {
      ScriptedAdapter().SetMultisampleLevels(gfx::D3DFMT_A16B16G16R16F, t, 1);
      ScriptedAdapter().SetMultisampleLevels(gfx::D3DFMT_D24S8, t, 1);  // the scene's depth surface
    }
    AntiAlias = c.antiAlias;
    UseBackBuffers = c.backBuffers;
    UseSwapMode = c.swapMode;
    UseInterval = c.interval;
    ASSERT_TRUE(Init());
    EXPECT_EQ(AntiAlias, c.wantAntiAlias);
    EXPECT_EQ(UseBackBuffers, c.wantBackBuffers);
    EXPECT_EQ(PresentParams.BackBufferCount, gfx::UINT(c.wantBackBuffers));
    EXPECT_EQ(PresentParams.SwapEffect, c.wantSwap);
    EXPECT_EQ(UseInterval, c.wantInterval);
    EXPECT_EQ(PresentParams.MultiSampleType, gfx::D3DMULTISAMPLE_NONE);  // the back buffer never multisamples
    // The scene target multisamples at the probed level; without it the
    // scene texture is drawn into directly.
    ASSERT_NE(SceneTargets.renderSurface, nullptr);
    EXPECT_EQ(SceneTargets.renderSurface == SceneTargets.textureSurface, c.wantAntiAlias == 0);
    ReleaseRenderer();
  }
}

TEST_F(RendererTest, ShaderModelBelowTwoFails) {
  ScriptedAdapter().caps.PixelShaderVersion = gfx::D3DPS_VERSION(1, 4);
  EXPECT_FALSE(Init());
  EXPECT_EQ(DeviceD3D, nullptr);
  EXPECT_EQ(Direct3DObject, nullptr);
}

TEST_F(RendererTest, InstancingSwapsTheTableRows) {
  struct Case {
    gfx::DWORD vertexShaderVersion;
    const char* config;
    bool instancing;
  };
  const Case cases[] = {
      {gfx::D3DVS_VERSION(3, 0), "", true},
      {gfx::D3DVS_VERSION(3, 0), "[Resolution]\nDisableGInst=1\n", false},
      {gfx::D3DVS_VERSION(2, 0), "", false},
      {gfx::D3DVS_VERSION(3, 0), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    WriteConfig(c.config);
    ScriptedAdapter().caps.VertexShaderVersion = c.vertexShaderVersion;
    ASSERT_TRUE(Init());
    EXPECT_EQ(GeometryInstancing, c.instancing);
    EXPECT_STREQ(VertexShaderTable[19].file, c.instancing ? "vs_19_inst.glsl" : "vs_19.glsl");
    EXPECT_STREQ(VertexShaderTable[23].file, c.instancing ? "vs_23_inst.glsl" : "vs_23.glsl");
    EXPECT_STREQ(VertexShaderTable[24].file, "vs_24.glsl");
    for (int row : {17, 18, 19, 20}) {
      ASSERT_NE(VertexDecls[row], nullptr);
      bool stream2 = VertexDecls[row]->stream_mask() & 4;
      EXPECT_EQ(stream2, c.instancing) << row;
    }
    EXPECT_EQ(VertexDecls[16]->stream_mask(), 1u);
    // The instance data is a buffer with instancing, a memory block without.
    EXPECT_EQ(InstanceBuffer != nullptr, c.instancing);
    EXPECT_EQ(InstanceMemory != nullptr, !c.instancing);
    ReleaseRenderer();
  }
}

TEST_F(RendererTest, EveryRowIsCreatedAndPairsAreDistinct) {
  ASSERT_TRUE(Init());
  for (int i = 0; i < kVertexDeclCount; ++i) EXPECT_NE(VertexDecls[i], nullptr) << i;
  for (int i = 0; i < kVertexShaderCount; ++i) EXPECT_NE(VertexShaders[i], nullptr) << i;
  for (int i = 0; i < kPixelShaderCount; ++i) {
    EXPECT_NE(PixelShaders[i][0], nullptr) << i;
    EXPECT_NE(PixelShaders[i][0], PixelShaders[i][1]) << i;
  }
  ReleaseRenderer();
  for (int i = 0; i < kPixelShaderCount; ++i) EXPECT_EQ(PixelShaders[i][1], nullptr);
  EXPECT_EQ(VertexDecls[26], nullptr);
}

TEST_F(RendererTest, RequiredShaderStopsStartUpOptionalOneDoesNot) {
  struct Case {
    const char* file;
    bool starts;
  };
  for (const Case& c : {Case{"ps_73.glsl", true}, Case{"ps_80.glsl", true}, Case{"vs_05.glsl", false},
                        Case{"ps_48.glsl", false}, Case{"ps_texture_copy.glsl", false}}) {
    SCOPED_TRACE(c.file);
    ScriptedAdapter() = gfx::NullAdapter();
    ScriptedAdapter().failingShaders.insert(c.file);
    EXPECT_EQ(Init(), c.starts);
    if (c.starts) {
      int row = std::atoi(c.file + 3);
      EXPECT_EQ(PixelShaders[row][0], nullptr);
      EXPECT_EQ(PixelShaders[row][1], nullptr);
      EXPECT_NE(PixelShaders[84][0], nullptr);  // the rest is made
    } else {
      // Nothing of the device is left behind.
      EXPECT_STREQ(FailedShaderRow(), c.file);
      EXPECT_EQ(DeviceD3D, nullptr);
      EXPECT_EQ(PixelShaders[0][0], nullptr);
      EXPECT_EQ(LiveTextureCount.load(), 0);
    }
    ReleaseRenderer();
  }
}

TEST_F(RendererTest, SrgbMaskSendsOnlyChangesAndNeverSampler7) {
  ASSERT_TRUE(Init());
  gfx::Device* d = DeviceD3D;
  auto srgb = [&](gfx::DWORD s) {
    gfx::DWORD v = 0;
    d->GetSamplerState(s, gfx::D3DSAMP_SRGBTEXTURE, &v);
    return v;
  };
  d->ResetStats();
  EXPECT_EQ(SetSamplerSrgbMask(0x10083), 0u);  // bit 16 is dropped
  EXPECT_EQ(d->stats().state_changes, 2u);     // samplers 0 and 1, not 7
  EXPECT_EQ(srgb(0), 1u);
  EXPECT_EQ(srgb(1), 1u);
  EXPECT_EQ(srgb(7), 0u);
  EXPECT_EQ(SetSamplerSrgbMask(0x83), 0x83u);
  EXPECT_EQ(d->stats().state_changes, 2u);  // the same mask sends nothing
  EXPECT_EQ(SetSamplerSrgbMask(0x8102), 0x83u);
  EXPECT_EQ(d->stats().state_changes, 5u);  // sampler 0 off, 8 and 15 on; 7 untouched
  EXPECT_EQ(srgb(0), 0u);
  EXPECT_EQ(srgb(1), 1u);
  EXPECT_EQ(srgb(8), 1u);
  EXPECT_EQ(srgb(15), 1u);
}

TEST_F(RendererTest, ShutdownReleasesEverythingOnce) {
  ASSERT_TRUE(Init());
  gfx::Device* d = DeviceD3D;
  d->AddRef();  // keep the device to look at it after shutdown
  EXPECT_GT(d->LiveDefaultPoolObjects(), 0);
  ReleaseRenderer();
  EXPECT_EQ(d->LiveDefaultPoolObjects(), 0);
  EXPECT_EQ(DeviceD3D, nullptr);
  EXPECT_EQ(BackBufferSurface, nullptr);
  EXPECT_EQ(ScreenVertexBuffer, nullptr);
  EXPECT_EQ(QuadIndexBuffer, nullptr);
  EXPECT_EQ(LiveTextureCount.load(), 0);
  EXPECT_EQ(d->Release(), 0u);  // nothing else holds the device
  ReleaseRenderer();            // a second shutdown finds nothing to release
}

}  // namespace

namespace {

// View 0's projection comes from its own window, so whoever reads the
// view's scales (the motion blur) agrees with the matrix the device got.
TEST_F(RendererTest, DefaultViewProjectionHasOneSource) {
  Xres = 800;
  Yres = 600;
  ASSERT_TRUE(Init());
  const ViewRecord& v = Views[0];
  float sx = 0, sy = 0;
  ViewProjectionScales(v, &sx, &sy);
  EXPECT_FLOAT_EQ(sx, ProjectionMatrix[0]);
  EXPECT_FLOAT_EQ(sy, ProjectionMatrix[5]);
  // A 90-degree view across the 4:3 screen.
  EXPECT_FLOAT_EQ(ProjectionMatrix[0], 1.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix[5], 800.0f / 600.0f);
  EXPECT_FLOAT_EQ(v.PixelsPerUnitX, 800.0f / v.WindowW);
}

}  // namespace
