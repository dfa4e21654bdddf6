// Render targets by layout kind, the luminance chain, the falloff texture
// and the scene targets, on the null backend.
#include "render/targets.h"
#include "frontend/fe_interface.h"
#include "render_fixture.h"

namespace {

using namespace render_fixture;

// The descriptor starts zeroed, so a failed GetLevelDesc that leaves it alone yields 0 and fails
// the comparison. The texture itself must not be null.
uint32_t Width(gfx::Texture* t) {
  gfx::D3DSURFACE_DESC d{};
  t->GetLevelDesc(0, &d);
  return d.Width;
}
uint32_t Height(gfx::Texture* t) {
  gfx::D3DSURFACE_DESC d{};
  t->GetLevelDesc(0, &d);
  return d.Height;
}

TEST_F(RendererTest, PostTargetSizesByKindAndWindowShape) {
  struct Case {
    bool wide;
    int kind;
    uint32_t w, h;
    std::vector<uint32_t> luminance;
  };
  // Kinds 2 and 4 halve the width, kinds 3 and 4 the height. The luminance chain follows the width
  // alone: kind 3 at 512 x 192 still starts at 256, and each step divides by four down to 1.
  const Case cases[] = {
      {false, 1, 512, 384, {256, 64, 16, 4, 1}}, {false, 2, 256, 384, {64, 16, 4, 1}},
      {false, 3, 512, 192, {256, 64, 16, 4, 1}}, {false, 4, 256, 192, {64, 16, 4, 1}},
      {true, 1, 640, 384, {256, 64, 16, 4, 1}},  {true, 2, 320, 384, {64, 16, 4, 1}},
      {true, 3, 640, 192, {256, 64, 16, 4, 1}},  {true, 4, 320, 192, {64, 16, 4, 1}},
  };
  ASSERT_TRUE(Init());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wide " << c.wide << " kind " << c.kind);
    WideWindow = c.wide;
    // Releasing first makes each case build a new set, because CreatePostTargets leaves an
    // existing set of the same kind alone.
    ReleasePostTargets();
    CreatePostTargets(c.kind);
    const PostTargetSet& p = PostTargets;
    ASSERT_NE(p.bloom[0][0], nullptr);
    EXPECT_EQ(Width(p.bloom[0][0]), c.w);
    EXPECT_EQ(Height(p.bloom[0][0]), c.h);
    // Seven levels of two, each half the one before.
    for (int l = 1; l < kBloomLevels; ++l) {
      EXPECT_EQ(Width(p.bloom[l][1]), std::max(c.w >> l, 1u)) << l;
      EXPECT_EQ(Height(p.bloom[l][1]), std::max(c.h >> l, 1u)) << l;
    }
    // Fatal on a mismatch, since the loop below indexes the luminance textures by the expected
    // count.
    ASSERT_EQ(p.luminanceCount, int(c.luminance.size()));
    for (size_t i = 0; i < c.luminance.size(); ++i) {
      EXPECT_EQ(Width(p.luminance[i]), c.luminance[i]);
      EXPECT_EQ(Height(p.luminance[i]), c.luminance[i]);
    }
    for (int g = 0; g < 2; ++g)
      for (int i = 0; i < kGlareTargets; ++i) {
        EXPECT_EQ(Width(p.glare[g][i]), c.w / 2);
        EXPECT_EQ(Height(p.glare[g][i]), c.h / 2);
      }
    for (int i = 0; i < kAdaptationTargets; ++i) {
      EXPECT_EQ(Width(p.adaptation[i]), 1u);
      EXPECT_EQ(p.adaptation[i]->GetFormat(), gfx::D3DFMT_G16R16F);
    }
  }
  // Both results fit the largest power of four not above half the width: 320 / 2 = 160 gives 64,
  // 640 / 2 = 320 gives 256.
  EXPECT_EQ(LuminanceChainStart(320), 64u);
  EXPECT_EQ(LuminanceChainStart(640), 256u);
}

TEST_F(RendererTest, PostTargetsOnlyChangeWithTheKind) {
  ASSERT_TRUE(Init());
  EXPECT_EQ(PostTargetKind, 1);  // made with the shadow targets
  int live = DeviceD3D->LiveDefaultPoolObjects();
  // Cleared by hand so that the checks below can tell whether a call set it again.
  AdaptationReset = false;
  CreatePostTargets(1);
  EXPECT_EQ(DeviceD3D->LiveDefaultPoolObjects(), live);
  EXPECT_FALSE(AdaptationReset);
  CreatePostTargets(4);
  EXPECT_EQ(DeviceD3D->LiveDefaultPoolObjects(), live - 1);  // one luminance level fewer
  EXPECT_TRUE(AdaptationReset);
  CreatePostTargets(0);
  EXPECT_EQ(PostTargetKind, 0);
  EXPECT_EQ(PostTargets.bloom[0][0], nullptr);
  // Kind 0 frees the whole set. The baseline was counted under kind 1, hence 5 luminance levels
  // here and not the 4 of kind 4.
  EXPECT_EQ(DeviceD3D->LiveDefaultPoolObjects(),
            live - (kBloomLevels * 2 + 5 + kAdaptationTargets + 2 * kGlareTargets));
}

TEST_F(RendererTest, LayoutKindOfARace) {
  struct Case {
    bool split;
    int cars;
    bool twoPlayerSplit;
    int kind;
  };
  // Without a split the kind is 1. With two cars the last flag picks 2 or 3; with three or four
  // cars the result is 4 whichever way the flag is set.
  for (const Case& c : {Case{false, 4, true, 1}, Case{true, 2, true, 2}, Case{true, 2, false, 3},
                        Case{true, 3, true, 4}, Case{true, 4, false, 4}})
    EXPECT_EQ(PostTargetKindForRace(c.split, c.cars, c.twoPlayerSplit), c.kind);
}

TEST_F(RendererTest, LuminanceFormatFallsBackToR32F) {
  // This has to come before Init, which picks the format while it creates the targets.
  ScriptedAdapter().SetFormatSupported(gfx::D3DFMT_R16F, gfx::D3DUSAGE_RENDERTARGET, false);
  ASSERT_TRUE(Init());
  EXPECT_EQ(PostTargets.luminanceFormat, gfx::D3DFMT_R32F);
  ReleaseRenderer();
  // A fresh adapter drops the scripted refusal, so the second Init shows that the format is chosen
  // anew and not remembered.
  ScriptedAdapter() = gfx::NullAdapter();
  ASSERT_TRUE(Init());
  EXPECT_EQ(PostTargets.luminanceFormat, gfx::D3DFMT_R16F);
}

// Expected texels follow x = 2 * col - 63, y = 2 * row - 63 and 255 - min(255, (x * x + y * y) *
// 255 / 3969) in whole numbers, where 3969 is 63 squared. Column 16 of row 31 gives 255 - 61 =
// 194; corner (0, 0) gives 510, cut to 255, so 0.
TEST_F(RendererTest, FalloffTextureIsARadialRamp) {
  ASSERT_TRUE(Init());
  ASSERT_NE(FalloffTexture, nullptr);
  gfx::D3DLOCKED_RECT lr;
  ASSERT_TRUE(SUCCEEDED(FalloffTexture->LockRect(0, &lr, nullptr, gfx::D3DLOCK_READONLY)));
  // Rows are stepped by Pitch, which may exceed the texture's width in bytes. The pointer is valid
  // only until UnlockRect.
  auto at = [&](int row, int col) { return static_cast<const uint8_t*>(lr.pBits)[row * lr.Pitch + col]; };
  EXPECT_EQ(at(31, 31), 255);  // x = y = -1: (2 * 255) / 3969 = 0
  EXPECT_EQ(at(32, 32), 255);
  EXPECT_EQ(at(0, 0), 0);  // the corners are beyond the radius
  EXPECT_EQ(at(63, 0), 0);
  EXPECT_EQ(at(31, 0), 0);     // x = -63, y = -1: 3970 * 255 / 3969 = 255
  EXPECT_EQ(at(31, 16), 194);  // x = -31, y = -1: 962 * 255 / 3969 = 61
  FalloffTexture->UnlockRect(0);
}

TEST_F(RendererTest, SceneTargetsAndShadowTargets) {
  // Set before Init so that the blur target is created with the scene targets; the later check
  // shows that Init left the flag on.
  MotionBlur = true;
  ASSERT_TRUE(Init());
  EXPECT_EQ(Width(SceneTargets.texture), 640u);
  EXPECT_EQ(SceneTargets.texture->GetFormat(), gfx::D3DFMT_A16B16G16R16F);
  EXPECT_NE(SceneTargets.motionBlur, nullptr);
  EXPECT_TRUE(MotionBlur);
  EXPECT_EQ(Width(ShadowMapTexture), 256u);
  EXPECT_EQ(ShadowMapTexture->GetFormat(), gfx::D3DFMT_D24X8);
  gfx::D3DSURFACE_DESC d;
  ShadowColorTarget->GetDesc(&d);
  EXPECT_EQ(d.Format, gfx::D3DFMT_R5G6B5);
  EnvCubeDepth->GetDesc(&d);
  EXPECT_EQ(d.Format, gfx::D3DFMT_D24S8);
  EXPECT_EQ(d.Width, 32u);
}

}  // namespace
