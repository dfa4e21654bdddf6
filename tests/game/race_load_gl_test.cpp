// The demo race loaded on the loader thread reaches the OpenGL device: the
// models, textures and buffers the loader made off the device's thread are
// uploaded when the main thread first uses them. The first engine frame
// after the load runs, then one single-view frame of the race: the scenario
// with the two cars on the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "../hud/race_gl_fixture.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "race/race_hooks.h"
#include "render/frame.h"
#include "render/models/instance_queue.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "state/engine_link.h"
#include "state/views.h"
#include "support/demo_race.h"
#include "world/draw/level_draw.h"
#include "world/draw/sky_dome.h"

namespace {

constexpr int kWidth = 96, kHeight = 64;

// The renderer with the HUD's device objects and the engine fonts, as the
// run function makes them at start-up: the race frame's 2D passes draw.
class RaceLoadGlTest : public race_gl_fixture::DemoRaceGlTest {
 protected:
  void SetUp() override {
    DemoRaceGlTest::SetUp();
    OpenRaceGl(kWidth, kHeight, "RaceLoadGlTest", true);
  }
};

// The race's cars as the level renderer's moving models.
void QueueRaceCars() {
  for (int i = 0; i < CarCount; ++i) {
    const AutoStruct& car = CarArray[i];
    QueueModelInstance(car.Pos[0], car.Pos[1], car.Pos[2], 1.0f, 0.0f, 0.0f, car.Models.BodyModel, car.Rot,
                       nullptr, nullptr, -1, 3, false);
    for (int w = 0; w < 4; ++w) {
      const float* at = car.State.WheelPos[w];
      QueueModelInstance(at[0], at[1], at[2], 1.0f, 0.0f, 0.0f, car.Models.WheelModels[w], car.Rot, nullptr,
                         nullptr, -1, 3, false);
    }
  }
}

bool RaceCarPosition(int index, float* position) {
  if (index < 0 || index >= CarCount) return false;
  for (int k = 0; k < 3; ++k) position[k] = CarArray[index].Pos[k];
  return true;
}

// Pixels of the back buffer that differ from the first frame's.
int ChangedPixels(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
  int n = 0;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) n += before[i] != after[i];
  return n;
}

std::vector<uint32_t> BackBufferPixels() {
  std::vector<uint32_t> out;
  gfx::Surface* copy = nullptr;
  gfx::D3DSURFACE_DESC desc{};
  BackBufferSurface->GetDesc(&desc);
  if (FAILED(DeviceD3D->CreateOffscreenPlainSurface(kWidth, kHeight, desc.Format, gfx::D3DPOOL_SYSTEMMEM,
                                                    &copy)))
    return out;
  if (SUCCEEDED(DeviceD3D->GetRenderTargetData(BackBufferSurface, copy))) {
    gfx::D3DLOCKED_RECT lr;
    if (SUCCEEDED(copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY))) {
      for (int y = 0; y < kHeight; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
        out.insert(out.end(), row, row + kWidth);
      }
      copy->UnlockRect();
    }
  }
  copy->Release();
  return out;
}

// One single-view frame from behind the leading car, with or without the cars.
std::vector<uint32_t> DrawRaceFrame(bool cars) {
  const AutoStruct& lead = CarArray[0];
  ViewRecord& v = Views[0];
  const float back[3] = {lead.Rot[2], lead.Rot[5] - 0.5f, lead.Rot[8]};
  MatrixLookDir3(v.CamRot, back);
  for (int k = 0; k < 3; ++k) v.CamPos[k] = lead.Pos[k] - back[k] * 120.0f;
  v.ProjDist = 1.0f;
  v.WindowParam = 2.0f;
  v.WatchedCar = 0;
  // A still camera: no motion blur from the race frame's chase camera.
  v.BlurKind = 0;
  for (float& c : v.MeanCamVel) c = 0.0f;
  BeginSceneFrame();
  // Without the cars: none is posed for a view and none casts a ground shadow.
  const RenderHooks savedRender = g_RenderHooks;
  const LevelDrawHooks savedLevel = g_LevelDrawHooks;
  if (!cars) {
    g_RenderHooks.prepareCarModelsForView = [] {};
    g_LevelDrawHooks.drawCars = nullptr;
  }
  DrawSingleViewFrame(cars ? QueueRaceCars : nullptr, RaceCarPosition);
  g_RenderHooks = savedRender;
  g_LevelDrawHooks = savedLevel;
  std::vector<uint32_t> pixels = BackBufferPixels();
  EndSceneAndPresent();
  return pixels;
}

TEST_F(RaceLoadGlTest, DemoRaceLoadedOnTheLoaderThreadDraws) {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load());
  ASSERT_TRUE(LoaderThread.joinable());

  // The first engine frame after the load notices it and warms everything up.
  // (Without the game's race frame: the frames below are drawn by hand.)
  const RaceHooks savedRace = g_RaceHooks;
  g_RaceHooks.raceFrame = nullptr;
  EngineFrame();
  g_RaceHooks = savedRace;
  EndSceneAndPresent();
  EXPECT_FALSE(LoaderThread.joinable());
  FE_Notification n;
  ASSERT_TRUE(TakeNotification(&n));
  EXPECT_EQ(n.Name, "LoadReadyRace");

  // The scenario draws; once the post chain has settled its frames repeat,
  // and the cars on the grid change a good part of the picture.
  for (int i = 0; i < 8; ++i) DrawRaceFrame(false);
  const std::vector<uint32_t> scenery = DrawRaceFrame(false);
  const std::vector<uint32_t> again = DrawRaceFrame(false);
  const std::vector<uint32_t> race = DrawRaceFrame(true);
  ASSERT_EQ(race.size(), size_t(kWidth * kHeight));
  int lit = 0;
  for (uint32_t p : scenery) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, kWidth * kHeight / 2) << "the scenario did not draw";
  EXPECT_EQ(ChangedPixels(scenery, again), 0);
  EXPECT_GT(ChangedPixels(again, race), kWidth * kHeight / 20) << "the cars did not draw";
}

// The demo car on the grid from the chase camera: the race frame's own
// camera, car poses and ground shadows, frame after frame at 50 frames per
// second of the manual clock, the physics on one thread; 0.82 s after the
// start flight was skipped its fade still darkens the view.
TEST_F(RaceLoadGlTest, TheDemoCarOnTheGridFromTheChaseCamera) {
  // The same clouds and camera history whatever ran before.
  g_RandomState = 7;
  for (int i = 0; i < 6; ++i) SkyCloudChoices[i] = i + 1;
  for (float& c : Views[0].MeanCamVel) c = 0.0f;
  for (auto& v : Views[0].CamVelSamples)
    for (float& c : v) c = 0.0f;
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1});
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load());
  testsupport::SkipStartFlight();
  ASSERT_NE(CurrentPhysicsWorld, nullptr);
  CurrentPhysicsWorld->solverThreads = 1;
  CameraViewMode[0] = 1;
  for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
  for (int i = 0; i < 40; ++i) {
    clock_.AdvanceMs(20);
    EngineFrame();
    EndSceneAndPresent();
  }
  clock_.AdvanceMs(20);
  EngineFrame();
  const render_test::Image image = render_fixture::ReadBackBuffer();
  EndSceneAndPresent();
  EXPECT_EQ(Views[0].WatchedCar, 0);
  EXPECT_EQ(CarArray[0].DrawMark, 0) << "the chase camera shows the player's car";
  EXPECT_TRUE(render_test::MatchesGolden(image, render_test::GoldenDir("game/golden"), "demo_car_chase", 3));
  for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
}

}  // namespace
