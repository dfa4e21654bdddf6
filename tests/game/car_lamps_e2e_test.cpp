// The demo car's lamps on the loaded demo race: its rear lights' lens glows
// with the brake lights when the body is posed, its lamps become glow
// sprites, and its exhaust flames under nitro are drawn in the views that
// show the car and near enough, the device left as the frame expects.

#include <gtest/gtest.h>

#include "cars/car_draw.h"
#include "cars/car_lamps.h"
#include "platform/gfx/device.h"
#include "race_load_fixture.h"
#include "render/models/flame_banner.h"
#include "render/models/mox_model.h"
#include "render/renderer.h"
#include "state/engine_frame.h"
#include "state/views.h"
#include "world/effects/glow_sprites.h"

namespace {

using race_load_fixture::DemoRaceTest;

class CarLampsTest : public DemoRaceTest {
 protected:
  void TearDown() override {
    ResetGlowSprites();
    FrameTime = 0.0f;
    CurrentView = &Views[0];
    DemoRaceTest::TearDown();
  }
  // View 0 looks at the car from `back` behind it.
  static void LookAt(const AutoStruct& car, float back) {
    ViewRecord& v = Views[0];
    for (int k = 0; k < 3; ++k) v.CamPos[k] = car.Pos[k] - car.Rot[k * 3 + 2] * back;
    v.CamPos[1] += 20.0f;
    for (int k = 0; k < 9; ++k) v.CamRot[k] = car.Rot[k];
    for (int k = 0; k < 3; ++k) v.ViewForward[k] = car.Rot[k * 3 + 2];
    for (auto& plane : v.SidePlanes)  // a wide view: no side cuts anything
      for (float& x : plane) x = 0.0f;
    CurrentView = &v;
  }
};

TEST_F(CarLampsTest, BrakeLensGlowsFlaresShowAndNitroFlamesAreDrawn) {
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  AutoStruct& car = CarArray[0];
  MoxModel* body = ModelAt(car.Models.BodyModel);
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(car.Params->BrakeLightMaterials[0], 3) << "the lens";
  ASSERT_GE(car.Lamps.FlameCount, 1) << "the exhaust";

  // Held on the grid with full brake: the brake lights come up within 0.1 s
  // and the lens glows fully when the body is posed.
  FrameTime = 0.05f;
  for (int i = 0; i < 2; ++i) UpdateBrakeLights();
  EXPECT_FLOAT_EQ(car.Controls.BrakeLightLevel, 1.0f);
  LookAt(car, 150.0f);
  PoseCarForDraw(&car);
  EXPECT_EQ(car.DrawnInView, 1);
  EXPECT_EQ(body->Materials[2].Glow, 255u << 16);
  EXPECT_EQ(body->Materials[0].Glow, 0u) << "the paint does not glow";

  // The lamps: two headlights and two brake-and-tail lights; no siren
  // flash while the siren is off.
  ResetGlowSprites();
  DrawCarLightFlares();
  EXPECT_EQ(GlowSpriteListLength(2), 4);
  EXPECT_EQ(GlowSpriteListLength(3), 0);

  // Nitro lights the exhaust: one flame, drawn while the car is near.
  car.Controls.NitroActive = 1;
  for (int i = 0; i < 10; ++i) UpdateCarExhaustFlames();
  EXPECT_GT(car.Lamps.Flames[0].NitroLevel, 0.5f);
  EXPECT_GT((car.Lamps.LampState >> 11) & 31, 15);
  ASSERT_GE(FlameModel, 0);
  struct Case {
    float maxDistance;
    bool drawn;
  } cases[] = {{16384.0f, true}, {50.0f, false}};
  DeviceD3D->BeginScene();
  for (const Case& c : cases) {
    DeviceD3D->ResetStats();
    DrawCarExhaustFlames(c.maxDistance);
    EXPECT_EQ(DeviceD3D->stats().draw_calls > 0, c.drawn) << c.maxDistance;
    gfx::DWORD blend = 1, zwrite = 0;
    DeviceD3D->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &blend);
    DeviceD3D->GetRenderState(gfx::D3DRS_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(blend, 0u);
    EXPECT_EQ(zwrite, 1u);
  }
  // A view that does not show the car draws none of its flames.
  car.DrawnInView = 0;
  DeviceD3D->ResetStats();
  DrawCarExhaustFlames(16384.0f);
  EXPECT_EQ(DeviceD3D->stats().draw_calls, 0u);
  DeviceD3D->EndScene();
}

}  // namespace
