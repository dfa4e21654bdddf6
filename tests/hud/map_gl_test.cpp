// The minimap and the map screen on the OpenGL device in the demo race,
// against small goldens: the minimap in the corner of the race view as the
// race frame draws it (the demo's map.lua, map.tga and map2.tga: roads, the
// race line, the cars, the progress), and the map screen the pause menu
// opens over the paused race (the overview from above with the race line,
// the cars' pictures, the player's label and the legend).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "../render/demo_gl_fixture.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "frame/random.h"
#include "game/race_load.h"
#include "hud/hud_startup.h"
#include "hud/map/map_screen.h"
#include "hud/map/minimap.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/engine_notify.h"
#include "race/race_frame.h"
#include "render/engine_fonts.h"
#include "state/engine_link.h"
#include "state/views.h"
#include "support/demo_race.h"
#include "world/draw/sky_dome.h"

namespace {

class MapGlTest : public render_fixture::DemoGlTest {
 protected:
  void Open(int width, int height) {
    OpenDemoGl(width, height, "MapGlTest");
    if (Stopped()) return;
    ASSERT_TRUE(data_.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
    EngineLink = EngineLinkRecord{};
    EngineLink.DataSet = &data_;
    testsupport::ResetRaceRecords();
    MinFullLoadMs = 0;
    LoadEngineFonts();
    CreateAllHUDDeviceObjects();
  }
  void TearDown() override {
    if (demoCwd_ && !IsSkipped()) {
      while (LoaderBusy.load()) std::this_thread::yield();
      if (LoaderThread.joinable()) LoaderThread.join();
      RaceUnloaded = false;
      UnloadRace(0);
      ReleaseMapButtonsTexture();
      ReleaseAllHUDDeviceObjects();
      FreeEngineFonts();
      InitCarArray();  // fresh records for the next test, as the test main left them
      EngineLink = EngineLinkRecord{};
      GameSwitches = GameSwitchesRecord{};
      for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
      ResetRaceState();
      MinFullLoadMs = 4000;
      ResetFrameClocks();  // the world's animation clock too
    }
    DemoGlTest::TearDown();
  }
  // The demo race {1, 2} loaded and its first engine frame run, the same
  // clouds and camera history whatever ran before, the minimap on.
  bool StartRace() {
    g_RandomState = 7;
    for (int i = 0; i < 6; ++i) SkyCloudChoices[i] = i + 1;
    for (float& c : Views[0].MeanCamVel) c = 0.0f;
    for (auto& v : Views[0].CamVelSamples)
      for (float& c : v) c = 0.0f;
    RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
    std::snprintf(RaceInfo.Entries[0].DriverName, sizeof RaceInfo.Entries[0].DriverName, "Demo");
    StartRaceLoader(0);
    testsupport::WaitForRaceLoader();
    if (!RaceLoaded.load() || !CurrentPhysicsWorld) return false;
    testsupport::SkipStartFlight();
    CurrentPhysicsWorld->solverThreads = 1;
    CameraViewMode[0] = 1;
    GameSwitches.MinimapOn = 1;
    for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
    return true;
  }
  // Engine frames of 20 ms on the manual clock.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock_.AdvanceMs(20);
      EngineFrame();
      EndSceneAndPresent();
    }
  }
  render_test::Image LastFrame() {
    clock_.AdvanceMs(20);
    EngineFrame();
    render_test::Image image = render_fixture::ReadBackBuffer();
    EndSceneAndPresent();
    return image;
  }
  static render_test::Image Crop(const render_test::Image& in, int x0, int y0, int w, int h) {
    render_test::Image out;
    out.width = w, out.height = h;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) out.argb.push_back(in.At(x, y));
    return out;
  }

  KTB::CF_NDDataSet data_;
};

TEST_F(MapGlTest, TheMinimapOverTheDemoRace) {
  Open(256, 192);
  if (Stopped()) return;
  ASSERT_TRUE(StartRace());
  Frames(105);  // into the countdown: the minimap fades in and closes on the slow zoom
  const render_test::Image image = LastFrame();
  HUDElement_Map2* map = nullptr;
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (auto* m = dynamic_cast<HUDElement_Map2*>(e)) map = m;
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Alpha, 1.0f);
  const HUDList& l = Views[0].ViewHud;
  const int x0 = int(map->X0 * l.PixelsPerUnitX), y0 = int(map->Y0 * l.PixelsPerUnitY);
  const int x1 = std::min(int(map->X1 * l.PixelsPerUnitX) + 2, image.width);
  const int y1 = std::min(int(map->Y1 * l.PixelsPerUnitY) + 2, image.height);
  const render_test::Image corner = Crop(image, x0, std::max(y0 - 2, 0), x1 - x0, y1 - std::max(y0 - 2, 0));
  EXPECT_TRUE(
      render_test::MatchesGolden(corner, render_test::GoldenDir("hud/golden"), "minimap_demo_race", 3));
}

TEST_F(MapGlTest, TheMapScreenOverThePausedRace) {
  Open(160, 120);
  if (Stopped()) return;
  ASSERT_TRUE(StartRace());
  Frames(10);
  OpenEngineMenu(0);
  EngineLink.EngineCommand = kEngineCommandMapScreen;  // the pause menu's map item
  Frames(1);
  ASSERT_EQ(EngineLink.MapScreen, 1);
  // The legend unfolded, then a second for the panels to fade in.
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1u << 8;
  Frames(1);
  PlayerInput[0].actions = 0;
  PlayerInput[0].actionsChanged = 1u << 8;
  const HudHooks saved = g_HudHooks;
  g_HudHooks.frontEndLanguage = [] { return 3; };
  LoadMapButtonsTexture();
  g_HudHooks = saved;
  Frames(50);
  const render_test::Image image = LastFrame();
  EXPECT_TRUE(render_test::MatchesGolden(image, render_test::GoldenDir("hud/golden"), "map_screen", 3));
}

}  // namespace
