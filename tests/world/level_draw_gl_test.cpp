// The level renderer on the OpenGL device, frames of the demo scenario
// through the shadow atlas, the scene passes and the post chain against
// small goldens: from the start view (terrain, sky dome, crates with their
// shadows, bushes and the turning sign), with the demo
// car reflecting the scene in its environment cube, with the scenario's
// smoke rising, a tree up close, the impostor forest from afar and a bush.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "../render/demo_gl_fixture.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "render/frame.h"
#include "render/models/instance_queue.h"
#include "render/models/model_registry.h"
#include "render/renderer.h"
#include "render/shadows.h"
#include "render/targets.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/render_test.h"
#include "world/draw/level_draw.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/effects/particles.h"
#include "world/effects/skid_marks.h"
#include "world/effects/smoke_emitters.h"
#include "world/scenario_loader.h"

namespace {

using namespace render_fixture;

constexpr int kWidth = 160, kHeight = 120;

class LevelDrawGlTest : public DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    SmallSceneSettings();
    FogDensity = kFogDensityDefault;
    OpenDemoGl(kWidth, kHeight, "LevelDrawGlTest");
    if (Stopped()) return;
    ASSERT_TRUE(LoadDemoScenario());
    UpdatePathObjects();  // the key-path objects at their first places
  }
  void TearDown() override {
    if (car_ >= 0) FreeModel(car_, true);
    car_ = -1;
    UnloadScenario(false);
    RaceUsesEnvMap = 0;
    Views[0].WatchedCar = -1;
    ResetFrameClocks();
    DemoGlTest::TearDown();
  }

  // One frame of view 0 from the start camera; the back buffer read back.
  render_test::Image Frame(void (*queue)(), bool (*car)(int, float*)) {
    AtStartView(Views[0]);
    return DemoFrame(queue, car);
  }

  // One frame of view 0 from `eye` (its height above the ground) looking at
  // `at` (likewise).
  render_test::Image FrameFrom(const float* eye, const float* at) {
    const float position[3] = {eye[0], Ground(eye[0], eye[2]) + eye[1], eye[2]};
    const float toward[3] = {at[0] - eye[0], Ground(at[0], at[2]) + at[1] - position[1], at[2] - eye[2]};
    ViewRecord& v = Views[0];
    AtStartView(v);
    std::memcpy(v.CamPos, position, sizeof v.CamPos);
    MatrixLookDir3(v.CamRot, toward);
    return DemoFrame(nullptr, nullptr);
  }
  static float Ground(float x, float z) {
    return 30.0f * std::sin(x / 900.0f) + 20.0f * std::cos(z / 1100.0f);
  }

  static int car_;
  static float carPos_[3];
};
int LevelDrawGlTest::car_ = -1;
float LevelDrawGlTest::carPos_[3] = {};

TEST_F(LevelDrawGlTest, DemoScenarioFromItsStartView) {
  const render_test::Image image = Frame(nullptr, nullptr);
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(
      render_test::MatchesGolden(image, render_test::GoldenDir("world/golden"), "demo_start_view", 3));
}

TEST_F(LevelDrawGlTest, DemoCarReflectsTheScenario) {
  car_ = LoadModel("Autos\\Demo\\Demo.mox", "Autos\\Demo\\Textures", false);
  ASSERT_GE(car_, 0);
  WarmUpResources();
  // The car on the ground between the camera and the crates.
  carPos_[0] = 1490.0f;
  carPos_[2] = 1540.0f;
  carPos_[1] = Ground(carPos_[0], carPos_[2]);
  EnvMode = 3;
  RaceUsesEnvMap = 1;
  Views[0].WatchedCar = 0;
  const auto queue = [] {
    float turn[9];
    RotationY3(turn, 0.9f);
    QueueModelInstance(carPos_[0], carPos_[1], carPos_[2], 1.0f, 0.0f, 0.0f, car_, turn, nullptr, nullptr, -1,
                       3, false);
  };
  const auto where = [](int index, float* p) {
    if (index != 0) return false;
    std::memcpy(p, carPos_, sizeof carPos_);
    p[1] += 12.0f;  // the cube's eye at the middle of the body
    return true;
  };
  const render_test::Image image = Frame(queue, where);
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(
      render_test::MatchesGolden(image, render_test::GoldenDir("world/golden"), "demo_car_env_cube", 3));
}

TEST_F(LevelDrawGlTest, SmokeRisesFromTheChimneysAndBehindTheCrates) {
  ResetSkidMarksAndSprites();
  CollectSmokeEmitters();
  ASSERT_GT(SmokeEmitterList.Count, 0);
  for (int i = 0; i < 80; ++i) {  // four seconds of the world's smoke
    ReplayRecordClock = float(i) * 0.05f;
    FrameTime = 0.05f;
    UpdateSmokeAndParticles();
  }
  const render_test::Image image = Frame(nullptr, nullptr);
  SmokeEmitterList.Count = 0;
  ResetSkidMarksAndSprites();
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(image, render_test::GoldenDir("world/golden"), "demo_smoke", 3));
}

// Views of the demo's vegetation and sprites, each against its golden.
struct VegetationView {
  const char* golden;
  float eye[3];  // the height above the ground
  float at[3];
};

void PrintTo(const VegetationView& v, std::ostream* os) {
  *os << v.golden;
}

class VegetationGlTest : public LevelDrawGlTest, public ::testing::WithParamInterface<VegetationView> {};

TEST_P(VegetationGlTest, MatchesItsGolden) {
  const VegetationView& c = GetParam();
  const render_test::Image image = FrameFrom(c.eye, c.at);
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(image, render_test::GoldenDir("world/golden"), c.golden, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Demo, VegetationGlTest,
    ::testing::Values(
        // A tree up close: the trunk and the leaf cards of detail level 0,
        // turned to the camera (the tree inside the circuit's south-west
        // corner, back from the race roads).
        VegetationView{"tree_near", {-920.0f, 45.0f, -564.0f}, {-1010.0f, 70.0f, -664.0f}},
        // The impostor forest from some 1500 units away: instanced batches
        // of the first two level rows (the forest stands between the town
        // and the circuit's far straight).
        VegetationView{"trees_far", {-900.0f, 110.0f, -550.0f}, {-900.0f, 70.0f, 950.0f}},
        // A bush of the road-side sprites, alpha-tested, lit and turned to
        // the camera.
        VegetationView{"bush_sprite", {1505.0f, 24.0f, 1700.0f}, {1445.0f, 14.0f, 1640.0f}}),
    [](const ::testing::TestParamInfo<VegetationView>& info) { return std::string(info.param.golden); });

}  // namespace
