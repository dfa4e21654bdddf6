// The level renderer on the OpenGL device, frames of the demo scenario
// through the shadow atlas, the scene passes and the post chain against
// small goldens: from the start view (terrain, sky dome, crates with their
// shadows), with the demo car reflecting the scene in its environment cube,
// and with the scenario's smoke rising.
#include <cmath>
#include <cstring>
#include <memory>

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
#include "world/draw/sky_dome.h"
#include "world/effects/particles.h"
#include "world/effects/skid_marks.h"
#include "world/effects/smoke_emitters.h"

namespace {

using namespace render_fixture;

constexpr int kWidth = 160, kHeight = 120;

class LevelDrawGlTest : public DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    SmallSceneSettings();
    OpenDemoGl(kWidth, kHeight, "LevelDrawGlTest");
    if (Stopped()) return;
    ASSERT_TRUE(LoadDemoScenario());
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
  carPos_[1] = 30.0f * std::sin(carPos_[0] / 900.0f) + 20.0f * std::cos(carPos_[2] / 1100.0f);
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

}  // namespace
