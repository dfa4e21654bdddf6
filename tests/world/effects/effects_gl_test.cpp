// The effects on the OpenGL device with the demo tree's textures: skid
// marks on a road, a smoke column with fire, and lamps' glows with sparks
// and drops, each drawn into the HDR scene target from a fixed camera and
// compared with a small golden.
#include <gtest/gtest.h>

#include "../../render/demo_gl_fixture.h"
#include "effects_fixture.h"
#include "frame/random.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "support/render_test.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"

namespace {

using namespace render_fixture;

constexpr int kWidth = 96, kHeight = 64;
constexpr float kScaleX = 1.1f;

class EffectsGlTest : public DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    OpenDemoGl(kWidth, kHeight, "EffectsGlTest");
    effects_fixture::ResetEffects();
    g_RandomState = 7;
  }
  void TearDown() override {
    effects_fixture::ResetEffects();
    DemoGlTest::TearDown();
  }

  // The scene target cleared to `background`, the camera at `eye` looking at
  // `target`, no fog.
  void BeginView(const float* eye, const float* target, uint32_t background) {
    ViewRecord& view = Views[0];
    CurrentView = &view;
    LookAt(view, eye, target);
    view.ProjDist = 1.0f;
    view.PixelsPerUnitX = kWidth * kScaleX / 2;
    SetCameraMatrices(view.CamRot, view.CamPos, 1.0f, kScaleX, kScaleX * kWidth / kHeight);
    BuildViewFrustumPlanes();
    BeginSceneFrame();
    SetSceneRenderTarget();
    DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    SetupCameraPass(&view);
    const float noFog[4] = {2.718282f, 0, 0, 0};
    DeviceD3D->SetVertexShaderConstantF(31, noFog, 1);
    const float fog[4] = {FogColR, FogColG, FogColB, FogLevel};
    DeviceD3D->SetPixelShaderConstantF(29, fog, 1);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZFUNC, gfx::D3DCMP_LESSEQUAL);
    DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    SetSamplerSrgbMask(0x1000F);
  }
  render_test::Image Finish() {
    gfx::Surface* copy = nullptr;
    render_test::Image img;
    if (FAILED(DeviceD3D->CreateOffscreenPlainSurface(kWidth, kHeight, gfx::D3DFMT_A16B16G16R16F,
                                                      gfx::D3DPOOL_SYSTEMMEM, &copy)))
      return img;
    if (SUCCEEDED(DeviceD3D->GetRenderTargetData(SceneTargets.textureSurface, copy)))
      img = render_test::ToneMappedHdr(copy);
    copy->Release();
    DeviceD3D->SetRenderTarget(0, BackBufferSurface);
    EndSceneAndPresent();
    return img;
  }
};

TEST_F(EffectsGlTest, SkidMarksOnTheRoad) {
  // Two tracks curving away from the camera, strong where the car braked
  // hardest; the last piece of the left one still being laid.
  for (int track = 0; track < 2; ++track)
    for (int i = 0; i < 12; ++i) {
      TyreSkidRecord w;
      w.State = kSkidOpen;
      const float z0 = float(i) * 8, z1 = z0 + 8;
      const float x0 = float(track) * 16 - 8 + 0.03f * z0 * z0, x1 = float(track) * 16 - 8 + 0.03f * z1 * z1;
      const uint32_t a0 = uint32_t(60 + 15 * i), a1 = uint32_t(75 + 15 * i);
      // Far left, far right, near right, near left: clockwise from above.
      const float corners[4][2] = {{x1 - 2, z1}, {x1 + 2, z1}, {x0 + 2, z0}, {x0 - 2, z0}};
      const uint32_t alphas[4] = {a1, a1, a0, a0};
      for (int k = 0; k < 4; ++k)
        w.Open.Corners[k] = SkidMarkCorner{{corners[k][0], 0.0f, corners[k][1]}, alphas[k] << 24 | 0x302820};
      if (track == 0 && i == 11) {
        CarCount = 1;
        CarArray[0].Effects.SkidRecords[0] = w;
      } else {
        AddSkidMarkSegment(&w);
      }
    }
  const float eye[3] = {0, 40, -30}, target[3] = {4, 0, 40};
  BeginView(eye, target, 0xFF585858u);
  DrawSkidMarks(false);
  const render_test::Image img = Finish();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(img, render_test::GoldenDir("world/golden"), "skid_marks", 3));
}

TEST_F(EffectsGlTest, SmokeRisingFromAFireAndAChimney) {
  GenerateSkyEnvCube(SkyEnvCubes[4], 0, true);
  Gravity = 12.0f;
  // Black smoke over a fire on the left, puffs of all ages (the oldest
  // highest and widest); white emitter smoke drifting off a chimney on the
  // right.
  const float fireAt[3] = {-10, 0, 0}, up[3] = {0, 3, 0};
  const float chimney[3] = {12, 8, 0}, puff[3] = {0, 0.5f, 0};
  for (int i = 0; i < 12; ++i) {
    SpawnParticle(fireAt, up, 2.5f, 2, 6, 0x302820, kParticleSmoke);
    SpawnParticle(chimney, puff, 2, 7, 5, 0xE8E8E8, kParticleEmitterSmoke);
  }
  const float flame[3] = {0, 0.8f, 0};
  for (int i = 0; i < 4; ++i) SpawnParticle(fireAt, flame, 2.5f, 0.5f, 1.5f, 0xFFA020, kParticleFire);
  int n = 0;
  for (Particle& p : ParticleTable.slots) {
    if (p.kind == kParticleFree) continue;
    const int i = n++;
    p.direction[0] += 0.15f * float(i % 3 - 1);
    const float age = p.kind == kParticleFire ? 0.15f * float(i % 4) : 0.2f * float(i / 2);
    PlaceParticleAt(p, p.age = age);
  }
  const float eye[3] = {0, 14, -55}, target[3] = {0, 14, 0};
  BeginView(eye, target, 0xFFB0C8E0u);
  DrawParticlesAndSprites(4000.0f);
  const render_test::Image img = Finish();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(img, render_test::GoldenDir("world/golden"), "smoke", 3));
}

TEST_F(EffectsGlTest, LampGlowsSparksAndDrops) {
  // Three street lamps facing the camera, one seen at an angle, and a car's
  // tail lights; sparks flying from the road and drops falling.
  const float facing[3] = {0, 0, -1}, angled[3] = {0.7f, 0, -0.7f};
  const float lamps[4][3] = {{-14, 12, 35}, {2, 12, 50}, {16, 12, 65}, {30, 22, 90}};
  AddGlowSprite(lamps[0], facing, 5, 0xFFFFF0C0u, 900, 2);
  AddGlowSprite(lamps[1], facing, 5, 0xC0FFC080u, 900, 2);
  AddGlowSprite(lamps[2], angled, 5, 0xFFFFF0C0u, 900, 2);
  AddGlowSprite(lamps[3], facing, 6, 0xFF80C0FFu, kGlowOneFrame, 1);
  CarCount = 1;
  CarArray[0].DrawnInView = 1;
  const float tail[2][3] = {{-3, 3, 18}, {3, 3, 18}};
  for (const float* at : tail) AddGlowSprite(at, facing, 1.5f, 0xFFFF2010u, 0, 3);

  ReplayRecordClock = 0;
  for (int i = 0; i < 12; ++i) {
    const float a = 0.5f * float(i);
    SpawnPoolParticle(PoolParticleSpawn{kPoolSpark,
                                        uint16_t(150 + 20 * i),
                                        {6, 1, 22},
                                        {std::cos(a) * 3, 2, std::sin(a) * 3},
                                        0.6f,
                                        0xFFFFC060u});
    SpawnPoolParticle(PoolParticleSpawn{
        kPoolWaterDrop, uint16_t(60 + 3 * i), {-8 + float(i) * 0.5f, 7, 25}, {0, -1, 0}, 1.5f, 0xE0C0E0FFu});
  }
  FrameTime = 0.05f;
  UpdatePoolParticles();
  const float eye[3] = {0, 6, -5}, target[3] = {0, 6, 60};
  BeginView(eye, target, 0xFF101018u);
  DrawParticlesAndSprites(4000.0f);
  ASSERT_GT(ParticlePool.LiveCount, 0);
  DrawPoolParticles();
  const render_test::Image img = Finish();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(img, render_test::GoldenDir("world/golden"), "glow_and_sparks", 3));
}

}  // namespace
