// The post-processing chain on the null device: the passes of a view in
// order with their targets, sources, viewports, constants and sampler
// states, per layout kind; the per-view adaptation pairs; motion blur; the
// resolve of a multisampled scene.
#include "render/post_process.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render_fixture.h"
#include "state/engine_frame.h"
#include "state/views.h"

namespace {

using namespace render_fixture;

// What one draw of the chain used.
struct Pass {
  int row = -1;
  std::string target, s[12];
  uint32_t vpX = 0, vpY = 0, vpW = 0, vpH = 0;
  float c[32][4] = {};
  gfx::DWORD address[12][3] = {}, minFilter[12] = {}, magFilter[12] = {}, mipFilter[12] = {}, border[12] = {};
  bool Const(int reg, float x, float y, float z, float w, float eps = 1e-6f) const {
    return std::fabs(c[reg][0] - x) <= eps && std::fabs(c[reg][1] - y) <= eps &&
           std::fabs(c[reg][2] - z) <= eps && std::fabs(c[reg][3] - w) <= eps;
  }
};

std::string Indexed(const char* base, int a, int b = -1) {
  char text[32];
  if (b < 0)
    std::snprintf(text, sizeof text, "%s%d", base, a);
  else
    std::snprintf(text, sizeof text, "%s%d.%d", base, a, b);
  return text;
}

// The name of a target or texture as the chain's state holds it now.
std::string NameOf(const void* p) {
  if (!p) return "-";
  if (p == BackBufferSurface) return "back";
  const SceneTargetSet& s = SceneTargets;
  if (p == s.texture || p == s.textureSurface) return "scene";
  if (p == s.renderSurface) return "msaa";
  if (p == s.motionBlur || p == s.motionBlurSurface) return "motion";
  const PostTargetSet& t = PostTargets;
  for (int l = 0; l < kBloomLevels; ++l)
    for (int m = 0; m < 2; ++m)
      if (p == t.bloom[l][m] || p == t.bloomSurface[l][m]) return Indexed("bloom", l, m);
  for (int i = 0; i < t.luminanceCount; ++i)
    if (p == t.luminance[i] || p == t.luminanceSurface[i]) return Indexed("lum", i);
  for (int i = 0; i < kAdaptationTargets; ++i)
    if (p == t.adaptation[i] || p == t.adaptationSurface[i]) return Indexed("adapt", i);
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < kGlareTargets; ++i)
      if (p == t.glare[g][i] || p == t.glareSurface[g][i]) return Indexed("glare", g, i);
  if (p == FalloffTexture) return "falloff";
  for (int i = 0; i < kGlobalTextureCount; ++i)
    if (p == GlobalTextures[i]) return GlobalTextureName(i);
  return "?";
}

int RowOf(const gfx::PixelShader* ps) {
  for (int r = 0; r < kPixelShaderCount; ++r)
    if (ps && (PixelShaders[r][0] == ps || PixelShaders[r][1] == ps)) return r;
  return -1;
}

class PostProcessTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    FrameTime = 0.04f;
  }
  void TearDown() override {
    if (DeviceD3D) Null()->SetDrawObserver(nullptr);
    Views[0] = ViewRecord{};
    CurrentView = &Views[0];
    ResetFrameClocks();
    ColBlend = 1.0f;
    RendererTest::TearDown();
  }

  // The renderer up with the frame constants of the camera pass set.
  void Start() {
    ASSERT_TRUE(Init());
    const float frame[12] = {0.5f, 0.05f, 1.6f, 0.2f, 1.0f, 1.0f, 40.0f, 1.0f, 1.0f, 0, 0, 0};
    DeviceD3D->SetPixelShaderConstantF(20, frame, 3);
    Null()->SetDrawObserver([this](const gfx::NullDevice& d, const gfx::NullDevice::DrawRecord& r) {
      Pass p;
      p.row = RowOf(r.pixel_shader);
      p.target = NameOf(r.target);
      for (int i = 0; i < 12; ++i) p.s[i] = NameOf(r.textures[i]);
      gfx::D3DVIEWPORT9 vp;
      d.GetViewport(&vp);
      p.vpX = vp.X, p.vpY = vp.Y, p.vpW = vp.Width, p.vpH = vp.Height;
      d.GetPixelShaderConstantF(0, &p.c[0][0], 32);
      for (gfx::DWORD i = 0; i < 12; ++i) {
        d.GetSamplerState(i, gfx::D3DSAMP_ADDRESSU, &p.address[i][0]);
        d.GetSamplerState(i, gfx::D3DSAMP_ADDRESSV, &p.address[i][1]);
        d.GetSamplerState(i, gfx::D3DSAMP_ADDRESSW, &p.address[i][2]);
        d.GetSamplerState(i, gfx::D3DSAMP_MINFILTER, &p.minFilter[i]);
        d.GetSamplerState(i, gfx::D3DSAMP_MAGFILTER, &p.magFilter[i]);
        d.GetSamplerState(i, gfx::D3DSAMP_MIPFILTER, &p.mipFilter[i]);
        d.GetSamplerState(i, gfx::D3DSAMP_BORDERCOLOR, &p.border[i]);
      }
      passes_.push_back(p);
    });
    BeginSceneFrame();
  }

  std::vector<Pass> Run(int slot) {
    passes_.clear();
    RunPostProcessing(slot);
    return passes_;
  }

  // The passes of a row, in order.
  std::vector<Pass> OfRow(const std::vector<Pass>& all, int row) const {
    std::vector<Pass> out;
    for (const Pass& p : all)
      if (p.row == row) out.push_back(p);
    return out;
  }

  std::vector<Pass> passes_;
};

// The size of a named target or texture.
void SizeOf(const std::string& name, uint32_t* w, uint32_t* h) {
  *w = *h = 0;
  auto from = [&](gfx::Texture* t) {
    gfx::D3DSURFACE_DESC d{};
    if (t) t->GetLevelDesc(0, &d);
    *w = d.Width, *h = d.Height;
  };
  const PostTargetSet& t = PostTargets;
  if (name == "scene" || name == "back") {
    *w = 640, *h = 480;
  } else if (name.rfind("bloom", 0) == 0) {
    from(t.bloom[name[5] - '0'][name[7] - '0']);
  } else if (name.rfind("lum", 0) == 0) {
    from(t.luminance[name[3] - '0']);
  } else if (name.rfind("adapt", 0) == 0) {
    from(t.adaptation[std::stoi(name.substr(5))]);
  } else if (name.rfind("glare", 0) == 0) {
    from(t.glare[name[5] - '0'][name[7] - '0']);
  }
}

// The passes of a first frame of view slot 0 (row, target, sampler 0),
// whatever the layout; the number of luminance levels differs by kind.
std::vector<std::array<std::string, 3>> ExpectedPasses(int luminanceLevels) {
  std::vector<std::array<std::string, 3>> out;
  // (The start value reads no texture: "*" takes whatever sampler 0 holds.)
  for (int i = 0; i < kAdaptationTargets; ++i) out.push_back({"84", Indexed("adapt", i), "*"});
  out.push_back({"74", "bloom0.0", "scene"});
  for (int l = 1; l < kBloomLevels; ++l)
    out.push_back({"73", Indexed("bloom", l, 0), Indexed("bloom", l - 1, 0)});
  out.push_back({"64", "lum0", "bloom0.0"});
  for (int i = 1; i < luminanceLevels; ++i) out.push_back({"63", Indexed("lum", i), Indexed("lum", i - 1)});
  out.push_back({"83", "adapt0", Indexed("lum", luminanceLevels - 1)});
  for (int l = 0; l < kBloomLevels; ++l) {
    out.push_back({"76", Indexed("bloom", l, 1), Indexed("bloom", l, 0)});
    out.push_back({"76", Indexed("bloom", l, 0), Indexed("bloom", l, 1)});
  }
  for (int d = 0; d < 4; ++d) {
    out.push_back({"77", "glare0.0", "bloom1.0"});
    out.push_back({"77", Indexed("glare", 0, d + 1), "glare0.0"});
  }
  out.push_back({"81", "glare0.5", "bloom2.0"});
  out.push_back({"78", "glare0.0", "glare0.1"});
  out.push_back({"79", "glare1.1", "bloom0.0"});
  out.push_back({"80", "glare1.0", "glare1.1"});
  out.push_back({"75", "back", "scene"});
  return out;
}

// Rows whose programs read po c0 of their sampler-0 source.
bool ReadsSourceTexels(int row) {
  return row == kPsLuminanceDown || row == kPsLuminanceFirst || row == kPsBloomDown || row == kPsBrightPass ||
         row == kPsGaussian || row == kPsComposite || row == kPsFlares;
}

TEST_F(PostProcessTest, PassesOfAViewInOrderForEveryLayoutKind) {
  struct Kind {
    int kind;
    bool wide;
    int luminanceLevels;
  };
  const Kind kinds[] = {{1, false, 5}, {2, false, 4}, {3, false, 5}, {4, false, 4}, {4, true, 4}};
  Start();
  for (const Kind& k : kinds) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " wide " << k.wide);
    WideWindow = k.wide;
    CreatePostTargets(0);
    CreatePostTargets(k.kind);
    std::vector<Pass> got = Run(0);
    auto want = ExpectedPasses(k.luminanceLevels);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Pass& p = got[i];
      SCOPED_TRACE(testing::Message() << "pass " << i << ": ps " << p.row << " -> " << p.target);
      EXPECT_EQ(std::to_string(p.row), want[i][0]);
      EXPECT_EQ(p.target, want[i][1]);
      if (want[i][2] != "*") {
        EXPECT_EQ(p.s[0], want[i][2]);
      }
      // Every pass but the composite fills its whole target.
      uint32_t w, h;
      SizeOf(p.target, &w, &h);
      EXPECT_EQ(p.vpX, 0u);
      EXPECT_EQ(p.vpW, w);
      EXPECT_EQ(p.vpH, h);
      if (ReadsSourceTexels(p.row)) {
        SizeOf(p.s[0], &w, &h);
        EXPECT_TRUE(p.Const(0, 1.0f / float(w), 1.0f / float(h), float(w), float(h))) << p.s[0];
      }
    }
    // The streaks count in texels of the glare targets, the flares in those
    // of bloom level 0.
    uint32_t gw, gh, bw, bh;
    SizeOf("glare0.0", &gw, &gh);
    SizeOf("bloom0.0", &bw, &bh);
    EXPECT_EQ(gw, bw / 2);
    for (const Pass& p : OfRow(got, kPsStreak)) EXPECT_TRUE(p.Const(0, 1.0f / gw, 1.0f / gh, gw, gh));
    for (const Pass& p : OfRow(got, kPsFlares)) EXPECT_TRUE(p.Const(0, 1.0f / bw, 1.0f / bh, bw, bh));
    // The halo ring is 30 glare texels wide.
    const Pass halo = OfRow(got, kPsHalo)[0];
    EXPECT_NEAR(halo.c[1][1], 30.0f / float(gh), 1e-6f);
    EXPECT_NEAR(halo.c[3][0], 30.0f / float(gw), 1e-5f);  // offset 4: a quarter round

    // The next frame starts from the values this one left: no start value.
    got = Run(0);
    EXPECT_EQ(got.size(), want.size() - kAdaptationTargets);
    EXPECT_TRUE(OfRow(got, kPsValue).empty());
  }
}

TEST_F(PostProcessTest, ConstantsAndSamplersOfThePasses) {
  Start();
  const std::vector<Pass> got = Run(0);

  // Start value of the adaptation; the frame constants pass through.
  for (const Pass& p : OfRow(got, kPsValue)) EXPECT_TRUE(p.Const(0, 0, 0, 0, 1));
  const Pass bright = OfRow(got, kPsBrightPass)[0];
  EXPECT_TRUE(bright.Const(20, 0.5f, 0.05f, 1.6f, 0.2f));
  EXPECT_EQ(bright.s[1], "adapt0");  // last frame's value of the view
  EXPECT_EQ(bright.minFilter[0], gfx::D3DTEXF_LINEAR);
  EXPECT_EQ(bright.minFilter[1], gfx::D3DTEXF_POINT);
  EXPECT_EQ(bright.address[1][0], gfx::D3DTADDRESS_CLAMP);

  // Adaptation: the frame step, this frame's luminance and the previous value.
  const Pass adapt = OfRow(got, kPsAdaptation)[0];
  EXPECT_TRUE(adapt.Const(0, 0.04f, 0.04f, 0.04f, 0.04f));
  EXPECT_EQ(adapt.s[1], "adapt1");

  // Gaussian: across then down, weights exp(-0.05 i^2) summing to 1 over 15 taps.
  const std::vector<Pass> gauss = OfRow(got, kPsGaussian);
  ASSERT_EQ(gauss.size(), 14u);
  EXPECT_TRUE(gauss[0].Const(1, 1, 0, 0, 0));
  EXPECT_TRUE(gauss[1].Const(1, 0, 1, 0, 0));
  const float* w = &gauss[0].c[2][0];
  float sum = w[0];
  for (int i = 1; i < 8; ++i) {
    sum += 2.0f * w[i];
    EXPECT_NEAR(w[i] / w[0], std::exp(-0.05f * float(i * i)), 1e-5f);
  }
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
  EXPECT_EQ(gauss[0].minFilter[0], gfx::D3DTEXF_POINT);

  // Streaks: for each diagonal a long pass (steps of 12) and a short one.
  const std::vector<Pass> streaks = OfRow(got, kPsStreak);
  ASSERT_EQ(streaks.size(), 8u);
  const float dirs[8][2] = {{12, 12}, {1, 1}, {-12, 12}, {-1, 1}, {12, -12}, {1, -1}, {-12, -12}, {-1, -1}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(streaks[i].Const(1, dirs[i][0], dirs[i][1], 0, 0));
    const float falloff = i % 2 ? 0.0625f : 0.75f;
    const float* a = &streaks[i].c[2][0];
    float total = 0;
    for (int t = 0; t < 12; ++t) total += a[t];
    EXPECT_NEAR(total, 1.0f, 1e-5f);
    EXPECT_NEAR(a[11] / a[0], std::exp(-falloff * 11.0f), 1e-5f);
    EXPECT_EQ(streaks[i].address[0][0], gfx::D3DTADDRESS_BORDER);
    EXPECT_EQ(streaks[i].address[0][1], gfx::D3DTADDRESS_BORDER);
    EXPECT_EQ(streaks[i].border[0], 0u);
    EXPECT_EQ(streaks[i].minFilter[0], gfx::D3DTEXF_POINT);
  }

  // Halo: linear and clamped.
  const Pass halo = OfRow(got, kPsHalo)[0];
  EXPECT_EQ(halo.minFilter[0], gfx::D3DTEXF_LINEAR);
  EXPECT_EQ(halo.address[0][0], gfx::D3DTADDRESS_CLAMP);

  // Streak compose: four streaks, the halo, the seven bloom levels.
  const Pass compose = OfRow(got, kPsStreakCompose)[0];
  const char* composeSources[12] = {"glare0.1", "glare0.2", "glare0.3", "glare0.4", "glare0.5", "bloom0.0",
                                    "bloom1.0", "bloom2.0", "bloom3.0", "bloom4.0", "bloom5.0", "bloom6.0"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(compose.s[i], composeSources[i]) << i;
    EXPECT_EQ(compose.minFilter[i], i < 6 ? gfx::D3DTEXF_POINT : gfx::D3DTEXF_LINEAR) << i;
    EXPECT_EQ(compose.mipFilter[i], gfx::D3DTEXF_NONE) << i;
    EXPECT_EQ(compose.address[i][2], gfx::D3DTADDRESS_CLAMP) << i;
  }

  // Flares: the bloom levels, the falloff mask and the halo, black outside.
  const Pass flares = OfRow(got, kPsFlares)[0];
  for (int i = 0; i < 7; ++i) EXPECT_EQ(flares.s[i], Indexed("bloom", i, 0));
  EXPECT_EQ(flares.s[7], "falloff");
  EXPECT_EQ(flares.s[8], "glare0.5");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(flares.address[i][0], gfx::D3DTADDRESS_BORDER) << i;
    EXPECT_EQ(flares.address[i][2], gfx::D3DTADDRESS_CLAMP) << i;
    EXPECT_EQ(flares.minFilter[i], gfx::D3DTEXF_LINEAR) << i;
  }

  // Composite into the view's viewport: scene, mask, adaptation, streaks,
  // flares, sharp bloom; no colour mask, so no grading.
  const Pass final = OfRow(got, kPsComposite)[0];
  const char* finalSources[6] = {"scene", "-", "adapt0", "glare0.0", "glare1.0", "bloom0.0"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(final.s[i], finalSources[i]) << i;
  EXPECT_TRUE(final.Const(2, 1, 1, 1, 0));
  EXPECT_TRUE(final.Const(21, 1.0f, 1.0f, 40.0f, 1.0f));
  EXPECT_TRUE(final.Const(22, 1, 0, 0, 0));
  EXPECT_EQ(final.minFilter[0], gfx::D3DTEXF_POINT);
  EXPECT_EQ(final.minFilter[1], gfx::D3DTEXF_LINEAR);
  EXPECT_EQ(final.minFilter[2], gfx::D3DTEXF_POINT);
  EXPECT_EQ(final.minFilter[5], gfx::D3DTEXF_LINEAR);
  EXPECT_EQ(final.address[0][0], gfx::D3DTADDRESS_CLAMP);
  EXPECT_EQ(SetSamplerSrgbMask(0), 0x3u);  // scene and mask read as sRGB

  // Afterwards: the frame constants are as the camera pass left them,
  // sampler 0 wraps with linear filters, the back buffer is bound again.
  float frame[12];
  DeviceD3D->GetPixelShaderConstantF(20, frame, 3);
  EXPECT_EQ(frame[0], 0.5f);
  EXPECT_EQ(frame[6], 40.0f);
  EXPECT_EQ(frame[8], 1.0f);
  gfx::DWORD v = 0;
  DeviceD3D->GetSamplerState(0, gfx::D3DSAMP_ADDRESSW, &v);
  EXPECT_EQ(v, gfx::D3DTADDRESS_WRAP);
  DeviceD3D->GetSamplerState(0, gfx::D3DSAMP_MIPFILTER, &v);
  EXPECT_EQ(v, gfx::D3DTEXF_LINEAR);
  gfx::Surface* target = nullptr;
  DeviceD3D->GetRenderTarget(0, &target);
  EXPECT_EQ(target, BackBufferSurface);
  gfx::SafeRelease(target);
}

TEST_F(PostProcessTest, ColourMaskGradesByColBlend) {
  Start();
  GlobalTextures[kTexColorMask] = CreateSolidColorTexture(0xFFFFE0C0u);
  ColBlend = 0.6f;
  const Pass final = OfRow(Run(0), kPsComposite)[0];
  EXPECT_EQ(final.s[1], "ColorMask.tga");
  EXPECT_TRUE(final.Const(2, 1, 1, 1, 0.6f));
}

TEST_F(PostProcessTest, EachViewSlotKeepsItsOwnAdaptationPair) {
  Start();
  CreatePostTargets(4);
  Run(1);  // the start values
  // Which surface each slot writes and reads, frame by frame.
  auto adaptation = [&](int slot) {
    std::vector<Pass> got = Run(slot);
    const Pass p = OfRow(got, kPsAdaptation)[0];
    return std::make_pair(p.target, p.s[1]);
  };
  // Slot s writes the target now at 2s and reads the one at 2s + 1; the
  // names follow the exchange, so the same surfaces alternate.
  const gfx::Surface* written1 = nullptr;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    for (int slot : {1, 2, 3}) {
      auto [target, previous] = adaptation(slot);
      EXPECT_EQ(target, Indexed("adapt", 2 * slot));
      EXPECT_EQ(previous, Indexed("adapt", 2 * slot + 1));
    }
    // What slot 1 wrote this frame is its previous value next frame.
    if (written1) {
      EXPECT_EQ(PostTargets.adaptationSurface[3], written1);
    }
    written1 = PostTargets.adaptationSurface[2];
  }
  // The composite reads the slot's new value.
  const Pass final = OfRow(Run(2), kPsComposite)[0];
  EXPECT_EQ(final.s[2], "adapt4");
}

TEST_F(PostProcessTest, ASlotOutsideTheFiveUsesTheWholeScreensPair) {
  Start();
  Run(0);
  for (int slot : {-1, 5, 99}) {
    SCOPED_TRACE(slot);
    gfx::Surface* pair[2] = {PostTargets.adaptationSurface[0], PostTargets.adaptationSurface[1]};
    const std::vector<Pass> got = Run(slot);
    EXPECT_EQ(OfRow(got, kPsAdaptation)[0].target, "adapt0");
    EXPECT_EQ(PostTargets.adaptationSurface[0], pair[1]);  // exchanged
    EXPECT_EQ(PostTargets.adaptationSurface[1], pair[0]);
  }
}

TEST_F(PostProcessTest, AdaptationStartsAgainAfterALayoutChangeOrADeviceReset) {
  Start();
  Run(0);
  EXPECT_TRUE(OfRow(Run(0), kPsValue).empty());
  CreatePostTargets(2);
  EXPECT_EQ(OfRow(Run(0), kPsValue).size(), 10u);
  EXPECT_TRUE(OfRow(Run(0), kPsValue).empty());

  EndSceneAndPresent();
  Null()->LoseDevice();
  Null()->MakeResettable();
  EXPECT_FALSE(CheckDeviceLost());
  BeginSceneFrame();
  EXPECT_EQ(PostTargetKind, 2);
  EXPECT_EQ(OfRow(Run(0), kPsValue).size(), 10u);
}

TEST_F(PostProcessTest, MissingTargetsDrawNothingButTheComposite) {
  Start();
  ReleasePostTargets();
  std::vector<Pass> got = Run(0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].row, kPsComposite);
  EXPECT_EQ(got[0].target, "back");

  ReleaseSceneTargets();
  EXPECT_TRUE(Run(0).empty());
}

TEST_F(PostProcessTest, CompositeFillsTheViewsRectangleOfTheBackBuffer) {
  Start();
  ViewRecord& v = Views[0];
  v.Viewport.X = 320, v.Viewport.Y = 240, v.Viewport.Width = 320, v.Viewport.Height = 240;
  const std::vector<Pass> got = Run(0);
  const Pass final = OfRow(got, kPsComposite)[0];
  EXPECT_EQ(final.vpX, 320u);
  EXPECT_EQ(final.vpY, 240u);
  EXPECT_EQ(final.vpW, 320u);
  EXPECT_EQ(final.vpH, 240u);
  EXPECT_EQ(OfRow(got, kPsBrightPass)[0].vpW, 512u);  // the post targets are whole
}

TEST_F(PostProcessTest, MultisampledSceneIsResolvedFirst) {
  AntiAlias = 2;
  Start();
  ASSERT_NE(SceneTargets.renderSurface, SceneTargets.textureSurface);
  DeviceD3D->SetRenderTarget(0, SceneTargets.renderSurface);
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
  EXPECT_NE(Null()->SurfaceColour(SceneTargets.textureSurface), 0xFF123456u);
  Run(0);
  EXPECT_EQ(Null()->SurfaceColour(SceneTargets.textureSurface), 0xFF123456u);
}

// ---- Motion blur -------------------------------------------------------------

class MotionBlurTest : public PostProcessTest {
 protected:
  void StartBlurring() {
    MotionBlur = true;
    PostMotionBlur = true;
    Start();
    ASSERT_NE(SceneTargets.motionBlur, nullptr);
    GlobalTextures[kTexBlurMask] = CreateSolidColorTexture(0xFF111111u);
    GlobalTextures[kTexBlurMaskMH] = CreateSolidColorTexture(0xFF222222u);
    GlobalTextures[kTexBlurMaskST] = CreateSolidColorTexture(0xFF333333u);
    ViewRecord& v = Views[0];
    v.Viewport.X = 0, v.Viewport.Y = 240, v.Viewport.Width = 320, v.Viewport.Height = 240;
    v.ProjDist = 2.0f;
    v.WindowW = 2.0f;
    v.WindowH = 1.5f;
    v.MeanCamVel[2] = 20.0f;
  }
};

TEST_F(MotionBlurTest, TwoPassesThroughTheMotionTargetWithTheMaskOfTheBlurKind) {
  StartBlurring();
  struct Case {
    int kind;
    const char* mask;  // null: no blur
  };
  const Case cases[] = {{0, nullptr},           {1, "BlurMask.tga"},    {2, "BlurMask_MH.tga"},
                        {3, "BlurMask_MH.tga"}, {4, "BlurMask_ST.tga"}, {7, "BlurMask.tga"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Views[0].BlurKind = c.kind;
    const std::vector<Pass> got = Run(0);
    const std::vector<Pass> blur = OfRow(got, kPsMotionBlur);
    if (!c.mask) {
      EXPECT_TRUE(blur.empty());
      continue;
    }
    ASSERT_EQ(blur.size(), 2u);
    EXPECT_EQ(got[0].row, kPsMotionBlur);  // before everything else
    EXPECT_EQ(blur[0].target, "motion");
    EXPECT_EQ(blur[0].s[0], "scene");
    EXPECT_EQ(blur[1].target, "scene");
    EXPECT_EQ(blur[1].s[0], "motion");
    for (const Pass& p : blur) {
      EXPECT_EQ(p.s[1], c.mask);
      EXPECT_EQ(p.vpY, 240u);  // the view's viewport in both
      EXPECT_EQ(p.vpW, 320u);
      EXPECT_EQ(p.minFilter[0], gfx::D3DTEXF_LINEAR);
      EXPECT_EQ(p.address[1][1], gfx::D3DTADDRESS_CLAMP);
    }
    EXPECT_TRUE(blur[0].Const(2, 1.0f, 0, 0, 0));
    EXPECT_TRUE(blur[1].Const(2, 0.2f, 0, 0, 0));
    // The centre of the view's rectangle in the scene texture.
    EXPECT_NEAR(blur[0].c[5][0], (160.0f + 0.5f) / 640.0f, 1e-6f);
    EXPECT_NEAR(blur[0].c[5][1], (360.0f + 0.5f) / 480.0f, 1e-6f);
  }
  // The motion target only exists while the setting is on; the chain's own
  // copy of the setting switches the passes.
  PostMotionBlur = false;
  Views[0].BlurKind = 2;
  EXPECT_TRUE(OfRow(Run(0), kPsMotionBlur).empty());
}

TEST(MotionBlurConstants, CameraVelocityInCameraAxes) {
  struct Case {
    float velocity[3];
    bool turned;  // camera turned 90 degrees about y: right is world -z, forward +x
    float motion[3];
  };
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const float f20 = 0.2f * 55.0f * (1.0f - std::exp(-0.000025f * 8000.0f)) / 20.0f;
  const Case cases[] = {
      {{0, 0, 0}, false, {0, 0, 0}},           {{1e-6f, 0, 0}, false, {0, 0, 0}},  // at the limit: no blur
      {{0, 0, 20}, false, {0, 0, 20 * f20}},   {{20, 0, 0}, true, {0, 0, 20 * f20}},
      {{0, -20, 0}, false, {0, -20 * f20, 0}}, {{0, 0, 20}, true, {-20 * f20, 0, 0}},
  };
  for (const Case& c : cases) {
    ViewRecord v;
    std::memcpy(v.CamRot, c.turned ? turned : identity, sizeof identity);
    std::memcpy(v.MeanCamVel, c.velocity, sizeof c.velocity);
    v.ProjDist = 1.25f;
    v.WindowW = 2.0f;
    v.WindowH = 1.5f;
    float m[4], proj[4];
    MotionBlurConstants(v, m, proj);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], c.motion[i], 1e-6f) << c.velocity[0] << " " << i;
    EXPECT_EQ(m[3], 1.25f);
    EXPECT_FLOAT_EQ(proj[0], 1.25f);  // 2 n / WindowW
    EXPECT_FLOAT_EQ(proj[1], -2.5f / 1.5f);
  }
  // The strength saturates: very fast cameras blur by at most 11 units.
  ViewRecord v;
  v.MeanCamVel[2] = 1e4f;
  float m[4], proj[4];
  MotionBlurConstants(v, m, proj);
  EXPECT_NEAR(m[2], 11.0f, 1e-4f);
}

}  // namespace
