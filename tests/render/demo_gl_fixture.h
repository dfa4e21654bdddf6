#pragma once

// The game's renderer on the OpenGL device in the demo tree that this
// build's demo-data tool writes: the main window of the test's size, the
// renderer made, the demo tree the current folder. Skipped when the tool is
// missing.

#include <cstdio>
#include <memory>

#include <cstring>

#include "frame/random.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "models/demo_tree.h"
#include "render/frame.h"
#include "render/textures.h"
#include "render_fixture.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/sky_dome.h"
#include "world/effects/skid_marks.h"
#include "world/scenario_loader.h"

namespace render_fixture {

class DemoGlTest : public RendererTest {
 protected:
  // Call from SetUp, then return when the test was skipped or failed.
  void OpenDemoGl(int width, int height, const char* className) {
    if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
    demoCwd_ = std::make_unique<testsupport::ScopedCurrentDir>(model_fixture::DemoTree());
    SetDirect3DFactory(nullptr);  // the OpenGL device
    Xres = width;
    Yres = height;
    ASSERT_TRUE(OpenMainWindowForGl(className));
    ASSERT_TRUE(InitRenderer());
  }
  bool Stopped() { return IsSkipped() || HasFatalFailure(); }
  // Settings for small frames of the demo scenario: a 512 shadow atlas, a
  // 32 environment cube, the full view distance, 25 frames a second.
  static void SmallSceneSettings() {
    ShadowMapSize = 512;
    CubeMapSize = 32;
    AspectFromView = true;
    ViewDistanceLevel = 0;
    FrameTime = 0.04f;
  }
  // The view at the scenario's start view, its window 2 wide at 1.
  static void AtStartView(ViewRecord& v) {
    std::memcpy(v.CamPos, StartCameraPose.position, sizeof v.CamPos);
    std::memcpy(v.CamRot, StartCameraPose.rotation, sizeof v.CamRot);
    v.ProjDist = 1.0f;
    v.WindowParam = 2.0f;
  }
  // One single-view frame of view 0 (DrawSingleViewFrame with `queue` and
  // `car`), then `over` (or null) on the finished picture; the back buffer
  // read back.
  static render_test::Image DemoFrame(void (*queue)(), bool (*car)(int, float*), void (*over)() = nullptr) {
    BeginSceneFrame();
    DrawSingleViewFrame(queue, car);
    if (over) over();
    render_test::Image image = ReadBackBuffer();
    EndSceneAndPresent();
    return image;
  }
  // Loads the demo scenario "Demo", with the same cloud picture whatever ran
  // before, and warms its resources up. As the race load does, the fog
  // follows the view distance set now (a pause menu that ran before may have
  // left another's), and the particles, skid marks and glow sprites go with
  // the load: the smoke a race left behind is not drawn over this scenario.
  static bool LoadDemoScenario() {
    g_RandomState = 7;
    for (int i = 0; i < 6; ++i) SkyCloudChoices[i] = i + 1;
    RaceInfoRecord race;
    std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Demo");
    race.ScenarioVariant = 1;
    AtmosphereMode = race.ScenarioClass;
    ApplyShadowFogQuality();
    if (!LoadScenario(race, 1)) return false;
    ResetSkidMarksAndSprites();
    WarmUpResources();
    return true;
  }
  void TearDown() override {
    ReleaseRenderer();
    CloseMainWindow();
    demoCwd_.reset();
    RendererTest::TearDown();
  }

  std::unique_ptr<testsupport::ScopedCurrentDir> demoCwd_;
};

}  // namespace render_fixture
