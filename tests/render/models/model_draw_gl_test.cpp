// Model drawing on the OpenGL device: the demo car (with its dirt overlay),
// a crate and two exhaust flames drawn through the level passes into the
// HDR scene target from a fixed camera, compared with a small golden.
#include <cmath>
#include <cstring>
#include <memory>

#include "../demo_gl_fixture.h"
#include "demo_tree.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/debris_model.h"
#include "render/models/flame_banner.h"
#include "render/models/model_draw.h"
#include "render/models/model_registry.h"
#include "render/models/node_passes.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/views.h"
#include "support/render_test.h"

namespace {

using namespace render_fixture;

constexpr int kWidth = 96, kHeight = 64;

class ModelDrawGlTest : public DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    OpenDemoGl(kWidth, kHeight, "ModelDrawGlTest");
  }
  void TearDown() override {
    ResetModelDrawState();
    for (int i = 0; i < kDebrisModelSlots; ++i) FreeDebrisModel(i);
    for (int i = 0; i < kModelTableSize; ++i) FreeModel(i, true);
    DemoGlTest::TearDown();
  }
  // Ends the frame; the HDR scene target as it was drawn, tone-mapped (an
  // empty image when it cannot be read).
  static render_test::Image FinishFrame() {
    gfx::Surface* copy = nullptr;
    if (FAILED(DeviceD3D->CreateOffscreenPlainSurface(kWidth, kHeight, gfx::D3DFMT_A16B16G16R16F,
                                                      gfx::D3DPOOL_SYSTEMMEM, &copy)))
      return {};
    const bool read = SUCCEEDED(DeviceD3D->GetRenderTargetData(SceneTargets.textureSurface, copy));
    DeviceD3D->SetRenderTarget(0, BackBufferSurface);
    EndSceneAndPresent();
    render_test::Image img = read ? render_test::ToneMappedHdr(copy) : render_test::Image{};
    copy->Release();
    return img;
  }
  // View 0, current, looking from `eye` at `target`.
  static ViewRecord& PlaceCamera(const float* eye, const float* target) {
    ViewRecord& view = Views[0];
    CurrentView = &view;
    LookAt(view, eye, target);
    view.ProjDist = 1.0f;
    view.WindowW = 2.0f / 1.1f;
    view.WindowH = view.WindowW * kHeight / kWidth;
    SetCameraMatrices(view.CamRot, view.CamPos, 1.0f, 1.1f, 1.1f * kWidth / kHeight);
    BuildViewFrustumPlanes();
    return view;
  }
};

TEST_F(ModelDrawGlTest, DemoModelsInTheHdrTarget) {
  const int car = LoadModel("Autos\\Demo\\Demo.mox", "Autos\\Demo\\Textures", true);
  const int crate = LoadModel("stdstuff\\Models\\Crate.mox", "stdstuff\\Models", false);
  FlameModel = LoadModel("stdstuff\\flame.mox", "stdstuff\\Textures", false);
  ASSERT_GE(car, 0);
  ASSERT_GE(crate, 0);
  ASSERT_GE(FlameModel, 0);
  LoadCarDamageTextures(car, "Autos\\Demo\\Textures", false);
  ModelTable[car]->DirtAmount = 0.36f;
  WarmUpResources();

  // The car from behind on its sunlit left side, a crate beyond it.
  const float eye[3] = {-85, 40, -80}, target[3] = {5, 10, 0};
  ViewRecord& view = PlaceCamera(eye, target);

  BeginSceneFrame();
  SetSceneRenderTarget();
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF405060u, 1.0f, 0);
  SetupCameraPass(&view);
  const float fog[4] = {2.718282f, 0, 0, 0.002f};
  DeviceD3D->SetVertexShaderConstantF(31, fog, 1);
  SendFogColour();
  DeviceD3D->SetRenderState(gfx::D3DRS_ZFUNC, gfx::D3DCMP_LESSEQUAL);
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float atCar[3] = {0, 0, 0}, atCrate[3] = {40, 0, -45};
  for (int pass : {1, 2}) {
    ModelDrawPass = pass;
    BeginModelDrawing();
    DrawModelSimple(car, false, atCar, 1.0f, identity, 0.0f, nullptr, -1, 1.0f);
    DrawModelSimple(crate, false, atCrate, 1.0f, identity, 0.0f, nullptr, -1, 1.0f);
    if (pass == 2) {
      // Exhaust flames pointing backwards: the flame shapes run along +z.
      const float back[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
      ASSERT_TRUE(BeginFlameDrawing());
      EXPECT_GT(DrawFlame(back, 0, 1.0f, 1.5f, 10, 4, -41), 0);
      EXPECT_GT(DrawFlame(back, 1, 0.8f, 1.0f, -10, 4, -41), 0);
    }
    EndModelDrawing();
  }
  ModelDrawPass = 0;

  const render_test::Image img = FinishFrame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(img, render_test::GoldenDir("render/golden"), "demo_models", 3));
}

// The demo debris through vertex program 13: a burst in front of the camera
// covers the middle of the picture with its pieces, which fly apart with
// age and fall; the shadow view draws none.
TEST_F(ModelDrawGlTest, DebrisPiecesFlyApart) {
  ASSERT_EQ(LoadDebrisModel(), 0);
  WarmUpResources();
  const float eye[3] = {0, 10, -25}, target[3] = {0, 10, 0};
  ViewRecord& view = PlaceCamera(eye, target);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The share of pixels the pieces cover in the middle third and overall.
  auto draw = [&](float age, float* middle, float* all) {
    BeginSceneFrame();
    SetSceneRenderTarget();
    DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    SetupCameraPass(&view);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZFUNC, gfx::D3DCMP_LESSEQUAL);
    ModelDrawPass = 1;
    BeginModelDrawing();
    DrawExplosionDebris(0, identity, 0, 10, 0, 8, age, 1);
    EndModelDrawing();
    ModelDrawPass = 0;
    const render_test::Image img = FinishFrame();
    ASSERT_EQ(img.width, kWidth);
    int inMiddle = 0, covered = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool lit = (img.argb[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) != 0;
        covered += lit;
        inMiddle += lit && x >= kWidth / 3 && x < 2 * kWidth / 3 && y >= kHeight / 3 && y < 2 * kHeight / 3;
      }
    *middle = float(inMiddle) / float(kWidth * kHeight / 9);
    *all = float(covered) / float(kWidth * kHeight);
  };
  float middle0, all0, middle1, all1;
  draw(0, &middle0, &all0);
  draw(0.05f, &middle1, &all1);
  EXPECT_GT(middle0, 0.2f);  // together at the centre
  EXPECT_GT(all1, 0.0f);
  EXPECT_LT(middle1, middle0);  // flown apart
}

}  // namespace
