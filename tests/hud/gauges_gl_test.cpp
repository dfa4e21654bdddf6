// The gauges over the demo race on the OpenGL device: the race loaded on the
// loader thread, counted down and driven at full throttle through the
// game's engine frame on the manual clock, then the bottom of the picture,
// where the gauge sits, against a golden; in split screen the speed-limit
// readout's sign.
#include <gtest/gtest.h>

#include <thread>

#include "ai/road_net.h"
#include "cars/car_record.h"
#include "cars/player_controls.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "hud/gauges/combi.h"
#include "hud/gauges/speed_limit.h"
#include "hud/gauges/split_gauges.h"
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

class SplitGaugesGlTest : public race_gl_fixture::DemoRaceGlTest {
 protected:
  void SetUp() override {
    DemoRaceGlTest::SetUp();
    OpenRaceGl(kWidth, kHeight, "SplitGaugesGlTest", true);
  }
};

// Two players on the demo loop, one view above the other: in the upper view
// the speed-limit readout shows the road's limit with its sign, a red ring
// round a white disc, drawn from its cell of "info_btm.tga".
TEST_F(SplitGaugesGlTest, TheLimitSignInTheSplitScreen) {
  SameStart();
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  RaceInfo.SplitScreen = StartRaceInfo.SplitScreen = 1;
  RaceInfo.ControlPlayer[0] = StartRaceInfo.ControlPlayer[0] = 1;
  RaceInfo.ControlPlayer[1] = StartRaceInfo.ControlPlayer[1] = 2;
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load());
  ASSERT_EQ(ViewCount, 2);
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;  // the automatic gearbox
  // Both players along the race line at full throttle from GO.
  auto drive = [&] {
    for (int p = 1; p <= 2; ++p) {
      PlayerInputRecord& in = PlayerInput[p];
      const AutoStruct& car = CarArray[p - 1];
      in.present = true;
      const bool go = RaceState == 1;
      in.throttle = go ? 1.0f : 0.0f;
      in.steering = go ? testsupport::SteerAlongRaceLine(car) : 0.0f;
      const uint32_t before = in.actions;
      in.actions = go && car.Drive.Gear == 0 ? uint32_t(kActGearUp) : 0u;
      in.actionsChanged = in.actions ^ before;
    }
  };
  // The countdown, then on until the first player's car is on a road with
  // a limit (the loop's first straight after its rounded corner).
  FrameTime = 0.04f;
  for (int step = 0; step < 600; ++step) {
    drive();
    SimulationStep();
    if (RaceState == 1 && SpeedLimitOfCar(&CarArray[0], RaceLineLimitStyle::kExact).known) break;
  }
  ASSERT_EQ(RaceState, 1);
  ASSERT_TRUE(SpeedLimitOfCar(&CarArray[0], RaceLineLimitStyle::kExact).known);
  render_test::Image image;
  for (int frame = 0; frame < 24; ++frame) {
    drive();
    clock_.AdvanceMs(100);
    EngineFrame();
    if (frame == 23) image = render_fixture::ReadBackBuffer();
    EndSceneAndPresent();
  }
  const ViewRecord& view = Views[1];
  const HUDElement_MiniSpeedMarker* marker = nullptr;
  for (HUDElement* e = view.ViewHud.Head; e; e = e->Next)
    if (auto* m = dynamic_cast<HUDElement_MiniSpeedMarker*>(e)) marker = m;
  ASSERT_NE(marker, nullptr);
  ASSERT_EQ(marker->Alpha, 1.0f) << "the limit is shown";

  // The sign's square (40 x 0.75 units at the readout's bottom-left corner)
  // in pixels of the back buffer, then the readout's corner for the golden.
  const float ppu = view.ViewHud.PixelsPerUnitX, ox = float(view.Viewport.X), oy = float(view.Viewport.Y);
  const float side = 40 * 0.75f * ppu, left = ox + marker->X0 * ppu, bottom = oy + marker->Y1 * ppu;
  auto at = [&](float u, float v) { return image.At(int(left + u * side), int(bottom - side + v * side)); };
  auto red = [](uint32_t c) { return ((c >> 16) & 0xFF) > 2 * ((c >> 8) & 0xFF) + 40; };
  auto white = [](uint32_t c) { return (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) > 0xC0; };
  EXPECT_TRUE(white(at(0.5f, 0.5f))) << std::hex << at(0.5f, 0.5f);
  for (auto [u, v] : {std::pair{0.08f, 0.5f}, {0.92f, 0.5f}, {0.5f, 0.08f}, {0.5f, 0.92f}})
    EXPECT_TRUE(red(at(u, v))) << u << " " << v << " " << std::hex << at(u, v);
  render_test::Image crop;
  const int x0 = int(ox), y0 = int(bottom - 2 * side), x1 = int(left + 4 * side), y1 = int(bottom) + 2;
  crop.width = x1 - x0, crop.height = y1 - y0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) crop.argb.push_back(image.At(x, y));
  EXPECT_TRUE(render_test::MatchesGolden(crop, render_test::GoldenDir("hud/golden"), "split_limit_sign", 3));
}

}  // namespace
