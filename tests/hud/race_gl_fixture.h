#pragma once

// The demo race on the OpenGL device for the HUD's goldens: the renderer in
// a window of the test's size on the demo tree, its data set as the front
// end's, the HUD's device objects (and the engine fonts when asked for),
// fresh race records and a load without its minimum time. The tear-down
// unloads the race and puts back what a race run changes, so the next test
// starts as this one did.

#include <thread>

#include "../render/demo_gl_fixture.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "frame/random.h"
#include "hud/hud_startup.h"
#include "race/race_frame.h"
#include "render/engine_fonts.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"
#include "support/demo_race.h"

namespace race_gl_fixture {

class DemoRaceGlTest : public render_fixture::DemoGlTest {
 protected:
  // Call from SetUp, then return when Stopped().
  void OpenRaceGl(int width, int height, const char* className, bool fonts) {
    SmallSceneSettings();
    OpenDemoGl(width, height, className);
    if (Stopped()) return;
    ASSERT_TRUE(data_.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
    EngineLink = EngineLinkRecord{};
    EngineLink.DataSet = &data_;
    testsupport::ResetRaceRecords();
    MinFullLoadMs = 0;
    fonts_ = fonts;
    if (fonts_) LoadEngineFonts();  // as the run function does after the renderer
    CreateAllHUDDeviceObjects();
  }
  void TearDown() override {
    if (demoCwd_) {
      UnloadAndPutBack();
      EngineLink = EngineLinkRecord{};  // the data set goes with the test
      ReleaseAllHUDDeviceObjects();
      if (fonts_) FreeEngineFonts();
      MinFullLoadMs = 4000;
    }
    DemoGlTest::TearDown();
  }
  // Unloads the race and puts back what a race run changes, so a next race
  // starts as the first one did (the front end's data set stays).
  void UnloadAndPutBack() {
    while (LoaderBusy.load()) std::this_thread::yield();
    if (LoaderThread.joinable()) LoaderThread.join();
    RaceUnloaded = false;
    UnloadRace(0);
    InitCarArray();   // fresh records for the next test, as the test main left them
    ResetRaceInfo();  // no split screen left for a test that does not set the race
    EngineLink = EngineLinkRecord{};
    EngineLink.DataSet = &data_;
    ResetRaceState();
    for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
    GameSwitches = GameSwitchesRecord{};
    ResetCamera();
    CameraViewMode[0] = 0;
    ResetFrameClocks();  // the world's animation clock too
  }
  // The same clouds whatever ran before, and no motion blur history.
  static void SameStart() {
    g_RandomState = 7;
    for (int i = 0; i < 6; ++i) SkyCloudChoices[i] = i + 1;
    ResetCamera();
  }
  static void ResetCamera() {
    for (float& c : Views[0].MeanCamVel) c = 0.0f;
    for (auto& v : Views[0].CamVelSamples)
      for (float& c : v) c = 0.0f;
  }

  KTB::CF_NDDataSet data_;
  bool fonts_ = false;
};

}  // namespace race_gl_fixture
