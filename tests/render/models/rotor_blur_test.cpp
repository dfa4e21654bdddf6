// The rotor blur texture: made for the rotor materials of the loaded
// models, turned and drawn each frame, given back before a device reset and
// made again after it.
#include <cmath>

#include "draw_fixture.h"

namespace {

using namespace model_fixture;

class RotorBlurTest : public DrawTest {
 protected:
  // Two helicopters with a rotor material each (the texture shared), and a
  // rotor material of shader class 0 (drawn untextured: not a rotor).
  void LoadHelicopters() {
    heli_ = LoadBoxes("heli", {GroupSpec{1, 0, 0, "Body.tga"}, GroupSpec{1, 1, 0, "ROTOR.TGA"}});
    heli2_ = LoadBoxes("heli2", {GroupSpec{1, 1, 0, "rotor.tga"}});
    plain_ = LoadBoxes("plain", {GroupSpec{0, 0, 0, "rotor.tga"}});
    ASSERT_GE(plain_, 0);
    source_ = ModelTable[heli_]->Materials[1].Texture[0];
    ASSERT_NE(source_, nullptr);
    ASSERT_EQ(ModelTable[heli2_]->Materials[0].Texture[0], source_);
  }
  gfx::Texture* Tex(int slot, int material) const { return ModelTable[slot]->Materials[material].Texture[0]; }

  int heli_ = -1, heli2_ = -1, plain_ = -1;
  gfx::Texture* source_ = nullptr;
};

TEST_F(RotorBlurTest, NoRotorMaterialNoTexture) {
  ASSERT_GE(LoadBoxes("box", {GroupSpec{}}), 0);
  const int before = DeviceD3D->LiveDefaultPoolObjects();
  CreateRotorBlurTexture();
  EXPECT_EQ(RotorBlurTexture, nullptr);
  EXPECT_EQ(RotorSourceTexture, nullptr);
  EXPECT_EQ(RotorBlurLevels[0], nullptr);
  EXPECT_EQ(DeviceD3D->LiveDefaultPoolObjects(), before);
  DrawRotorBlurTexture();
  EXPECT_TRUE(capture_.draws.empty());
}

TEST_F(RotorBlurTest, RotorMaterialsTakeTheBlurTextureAndGetTheirsBack) {
  LoadHelicopters();
  const int textures = LiveTextures();
  const int pool = DeviceD3D->LiveDefaultPoolObjects();
  RotorAngle = 1.0f;
  CreateRotorBlurTexture();
  ASSERT_NE(RotorBlurTexture, nullptr);
  EXPECT_EQ(RotorAngle, 0.0f);
  EXPECT_EQ(RotorSourceTexture, source_);
  EXPECT_EQ(Tex(heli_, 1), RotorBlurTexture);
  EXPECT_EQ(Tex(heli2_, 0), RotorBlurTexture);
  EXPECT_NE(Tex(heli_, 0), RotorBlurTexture);
  EXPECT_EQ(Tex(plain_, 0), nullptr);  // class 0 loads no first texture
  gfx::D3DSURFACE_DESC desc;
  ASSERT_TRUE(SUCCEEDED(RotorBlurTexture->GetLevelDesc(0, &desc)));
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(desc.Format, gfx::D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, gfx::D3DPOOL_DEFAULT);
  EXPECT_EQ(RotorBlurTexture->GetLevelCount(), 3u);
  EXPECT_NE(RotorBlurLevels[2], nullptr);
  EXPECT_EQ(RotorBlurLevels[3], nullptr);

  ReleaseRotorBlurTexture();
  EXPECT_EQ(RotorBlurTexture, nullptr);
  EXPECT_EQ(RotorSourceTexture, nullptr);
  EXPECT_EQ(Tex(heli_, 1), source_);
  EXPECT_EQ(Tex(heli2_, 0), source_);
  EXPECT_EQ(LiveTextures(), textures);
  EXPECT_EQ(DeviceD3D->LiveDefaultPoolObjects(), pool);
}

// Race unload frees the models after (or before) the globals: whichever
// release is the last one, no texture is left and none is counted twice.
TEST_F(RotorBlurTest, RemoveLeavesTheMaterialsTheirReferences) {
  LoadHelicopters();
  const int textures = LiveTextures();
  CreateRotorBlurTexture();
  RemoveRotorBlur();
  EXPECT_EQ(RotorBlurTexture, nullptr);
  gfx::Texture* blur = Tex(heli_, 1);
  EXPECT_NE(blur, source_);
  EXPECT_EQ(Tex(heli2_, 0), blur);
  EXPECT_EQ(LiveTextures(), textures);  // the source lost its last reference
  FreeModel(heli_, true);
  FreeModel(heli2_, true);
  EXPECT_EQ(LiveTextures(), textures - 2);  // the blur texture and the body texture
}

TEST_F(RotorBlurTest, EachFrameTurnsTheRotorIntoEveryLevel) {
  LoadHelicopters();
  CreateRotorBlurTexture();
  ASSERT_NE(RotorBlurTexture, nullptr);
  view_.Viewport = {10, 20, 300, 200, 0.0f, 1.0f};
  gfx::Surface* target = nullptr;
  DeviceD3D->GetRenderTarget(0, &target);
  FrameTime = 0.05f;
  DrawRotorBlurTexture();
  EXPECT_FLOAT_EQ(RotorAngle, 0.5f);
  ASSERT_EQ(capture_.draws.size(), 3u);
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    const DrawSnapshot& d = capture_.draws[size_t(level)];
    EXPECT_EQ(d.target, RotorBlurLevels[level]);
    EXPECT_EQ(d.viewport.Width, 128u >> level);
    EXPECT_EQ(d.viewport.Height, 128u >> level);
    EXPECT_EQ(d.fvf, gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_SPECULAR | gfx::D3DFVF_TEX1);
    EXPECT_EQ(d.vs, -1);
    EXPECT_EQ(d.ps, -1);
    EXPECT_EQ(d.textures[0], source_);
    EXPECT_EQ(d.blend, 0u);
    EXPECT_EQ(d.addressU[0], gfx::DWORD(gfx::D3DTADDRESS_CLAMP));
    EXPECT_FALSE(d.indexed);
    EXPECT_EQ(d.primitives, 2u);
  }
  // The frame's target, depth surface and the view's viewport are back.
  gfx::Surface* now = nullptr;
  DeviceD3D->GetRenderTarget(0, &now);
  EXPECT_EQ(now, target);
  gfx::D3DVIEWPORT9 vp;
  DeviceD3D->GetViewport(&vp);
  EXPECT_EQ(vp.X, 10u);
  EXPECT_EQ(vp.Width, 300u);
  gfx::DWORD z = 0;
  DeviceD3D->GetRenderState(gfx::D3DRS_ZENABLE, &z);
  EXPECT_EQ(z, 1u);
  if (now) now->Release();
  if (target) target->Release();

  // Ten radians a second, kept within one turn.
  for (int i = 1; i < 13; ++i) DrawRotorBlurTexture();
  EXPECT_NEAR(RotorAngle, 6.5f - 6.2831853f, 1e-4f);
  // Nothing once the feature is off.
  RemoveRotorBlur();
  capture_.Clear();
  DrawRotorBlurTexture();
  EXPECT_TRUE(capture_.draws.empty());
}

TEST_F(RotorBlurTest, DeviceResetGivesTheMaterialsTheBlurTextureAgain) {
  LoadHelicopters();
  CreateRotorBlurTexture();
  FrameTime = 0.05f;
  DrawRotorBlurTexture();
  capture_.Detach();
  EndSceneAndPresent();
  Null()->LoseDevice();
  EXPECT_FALSE(CheckDeviceLost());
  Null()->MakeResettable();
  EXPECT_FALSE(CheckDeviceLost());
  EXPECT_EQ(Null()->stats().resets, 1u);
  ASSERT_NE(RotorBlurTexture, nullptr);
  EXPECT_EQ(RotorAngle, 0.0f);
  EXPECT_EQ(RotorSourceTexture, source_);
  EXPECT_EQ(Tex(heli_, 1), RotorBlurTexture);
  EXPECT_EQ(Tex(heli2_, 0), RotorBlurTexture);
  BeginSceneFrame();
}

}  // namespace
