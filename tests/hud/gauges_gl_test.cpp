// The combined gauge over the demo race on the OpenGL device: the race
// loaded on the loader thread, counted down and driven at full throttle
// through the game's engine frame on the manual clock, then the bottom of
// the picture, where the gauge sits, against a golden.
#include <gtest/gtest.h>

#include <thread>

#include "ai/road_net.h"
#include "cars/car_record.h"
#include "cars/player_controls.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "hud/gauges/combi.h"
#include "hud/hud_startup.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "race_gl_fixture.h"
#include "render/frame.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_state.h"
#include "support/demo_race.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;

class GaugesGlTest : public race_gl_fixture::DemoRaceGlTest {
 protected:
  void SetUp() override {
    DemoRaceGlTest::SetUp();
    OpenRaceGl(kWidth, kHeight, "GaugesGlTest", false);
  }
};

TEST_F(GaugesGlTest, TheGaugeOverTheDemoRace) {
  SameStart();
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1});
  RaceInfo.NitroAllowed = StartRaceInfo.NitroAllowed = 1;
  RaceInfo.NitroAmount = StartRaceInfo.NitroAmount = 1;
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load());
  testsupport::SkipStartFlight();
  ASSERT_NE(CurrentPhysicsWorld, nullptr);
  // The gauge itself, not the display it gives way to where the road has a
  // limit: the demo loop's 14 m/s taken off.
  for (int32_t s = 0; s < RoadNetwork.segmentCount; ++s) RoadNetwork.segments[s].speedLimit = 0;
  CurrentPhysicsWorld->solverThreads = 1;
  CameraViewMode[0] = 1;
  GameSwitches.DrivetrainSwitch2 = 1;  // the automatic gearbox
  const AutoStruct& car = CarArray[0];
  auto drive = [&] {
    PlayerInputRecord& in = PlayerInput[0];
    in.present = true;
    const bool go = RaceState == 1;
    in.throttle = go ? 1.0f : 0.0f;
    const uint32_t before = in.actions;
    in.actions = go && car.Drive.Gear == 0 ? uint32_t(kActGearUp) : 0u;
    in.actionsChanged = in.actions ^ before;
  };
  // The countdown and a second and a half at full throttle in simulation
  // steps of 40 ms, then a little over two seconds of the game's engine
  // frames of 100 ms, in which the race's opening fade from black clears,
  // the HUD fades in and the gauge catches up with the car.
  FrameTime = 0.04f;
  for (int step = 0; step < 140; ++step) {
    drive();
    SimulationStep();
  }
  ASSERT_EQ(RaceState, 1);
  render_test::Image image;
  for (int frame = 0; frame < 24; ++frame) {
    drive();
    clock_.AdvanceMs(100);
    EngineFrame();
    if (frame == 23) image = render_fixture::ReadBackBuffer();
    EndSceneAndPresent();
  }
  const HUDElement_Combi* gauge = nullptr;
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (auto* g = dynamic_cast<HUDElement_Combi*>(e)) gauge = g;
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->Alpha, 1.0f);
  EXPECT_GT(gauge->ShownSpeed, 20.0f);
  EXPECT_GE(gauge->ShownGear, 1);

  // The gauge's rectangle and a little around it, in pixels.
  const float ppu = Views[0].ViewHud.PixelsPerUnitX;
  const int x0 = int(gauge->X0 * ppu) - 8, y0 = int(gauge->Y0 * ppu) - 24;
  const int x1 = int(gauge->X1 * ppu) + 8, y1 = kHeight;
  ASSERT_EQ(image.width, kWidth);
  render_test::Image crop;
  crop.width = x1 - x0, crop.height = y1 - y0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) crop.argb.push_back(image.At(x, y));
  EXPECT_TRUE(render_test::MatchesGolden(crop, render_test::GoldenDir("hud/golden"), "combi_gauge", 3));
}

}  // namespace
