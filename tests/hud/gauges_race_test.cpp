// The gauges in the demo race on the null device: the demo's combi.lua read
// at start-up, the factory's gauges following the player's car through the
// real race frame, the draws of one gauge frame with its masks, the gauge
// flowing into its speed-limit display, and the split-screen gauges with
// nitro burning.
#include <cmath>
#include <string>

#include <lauxlib.h>

#include "../game/race_load_fixture.h"
#include "ai/road_net.h"
#include "cars/player_controls.h"
#include "frame/input.h"
#include "hud/gauges/combi.h"
#include "hud/gauges/split_gauges.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "render/batch2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "script/script_world.h"
#include "state/views.h"

namespace {

using race_load_fixture::DemoDrivingTest;

// The demo roads without their speed limits (the loop's 14 m/s): the
// gauge itself is under test, not the display it gives way to.
void TakeOffRoadLimits() {
  for (int32_t s = 0; s < RoadNetwork.segmentCount; ++s) RoadNetwork.segments[s].speedLimit = 0;
}

template <typename T>
T* First(const HUDList& list) {
  for (HUDElement* e = list.Head; e; e = e->Next)
    if (auto* t = dynamic_cast<T*>(e)) return t;
  return nullptr;
}

class GaugesRaceTest : public DemoDrivingTest {
 protected:
  void SetUp() override {
    DemoDrivingTest::SetUp();
    if (IsSkipped()) return;
    GameSwitches.DrivetrainSwitch2 = 1;  // the automatic gearbox
    CreateAllHUDDeviceObjects();         // as the run function does at start-up
  }
  void TearDown() override {
    if (!IsSkipped()) ReleaseAllHUDDeviceObjects();
    DemoDrivingTest::TearDown();
  }
  // Race frames of 0.125 s; the players out of neutral at full throttle
  // along the race line when `throttle` is set, nitro held from the first
  // frame when `nitro` is.
  void Frames(int frames, bool throttle, bool nitro = false) {
    FrameTime = 0.125f;
    for (int f = 0; f < frames; ++f) {
      for (int p = 0; p <= kInputPorts; ++p) {
        PlayerInputRecord& in = PlayerInput[p];
        in.present = true;
        in.throttle = throttle ? 1.0f : 0.0f;
        in.steering = throttle ? testsupport::SteerAlongRaceLine(CarArray[p > 0 ? p - 1 : 0]) : 0.0f;
        const uint32_t before = in.actions;
        in.actions = 0;
        if (throttle && CarArray[p > 0 ? p - 1 : 0].Drive.Gear == 0) in.actions |= kActGearUp;
        if (nitro) in.actions |= kActNitro;
        in.actionsChanged = in.actions ^ before;
      }
      RaceFrame();
    }
  }
  // The draws of one call of `draw` in view `view` on the null device, and
  // the batch vertices it wrote.
  std::vector<gfx::NullDevice::DrawRecord> DrawsOf(const std::function<void()>& draw, int view = 0,
                                                   std::vector<Vertex2D>* vertices = nullptr) {
    DeviceD3D->BeginScene();
    CurrentView = &Views[view];
    Set2DVirtualProjection();
    Null()->ClearDraws();
    const uint32_t start = Batch2D.vertexEnd;
    draw();
    std::vector<gfx::NullDevice::DrawRecord> out = Null()->draws();
    if (vertices && Batch2D.vertexEnd > start) {
      void* v = nullptr;
      Batch2D.vertexBuffers[0]->Lock(0, 0, &v, gfx::D3DLOCK_READONLY);
      const auto* first = static_cast<const Vertex2D*>(v);
      vertices->assign(first + start, first + Batch2D.vertexEnd);
      Batch2D.vertexBuffers[0]->Unlock();
    }
    DeviceD3D->EndScene();
    return out;
  }
  // A split-screen race of two players, with nitro.
  bool LoadSplitRace() {
    SetRace({1, 2});
    RaceInfo.SplitScreen = StartRaceInfo.SplitScreen = 1;
    RaceInfo.ControlPlayer[0] = StartRaceInfo.ControlPlayer[0] = 1;
    RaceInfo.ControlPlayer[1] = StartRaceInfo.ControlPlayer[1] = 2;
    RaceInfo.NitroAllowed = StartRaceInfo.NitroAllowed = 1;
    RaceInfo.NitroAmount = StartRaceInfo.NitroAmount = 1;
    StartRaceLoader(0);
    WaitForLoader();
    return RaceLoaded.load() && ViewCount == 2;
  }
};

TEST_F(GaugesRaceTest, TheGaugeFollowsThePlayersCar) {
  EXPECT_EQ(CombiLayout.SpeedMarker.ElementWidth, 620.0f) << "the demo's combi.lua was read at start-up";
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  testsupport::SkipStartFlight();
  HUDList& list = Views[0].ViewHud;
  HUDElement_Combi* gauge = First<HUDElement_Combi>(list);
  ASSERT_NE(gauge, nullptr);
  ASSERT_NE(gauge->MarkerDisplay, nullptr);
  EXPECT_EQ(gauge->Next, gauge->MarkerDisplay);
  const AutoStruct& car = CarArray[0];
  EXPECT_FLOAT_EQ(gauge->YellowLine, RevLine(car.Drive.MaxRpm, 0.8f, 500, 10));
  EXPECT_GT(gauge->YellowLine, 0.0f);

  Frames(32, false);  // the countdown
  ASSERT_EQ(RaceState, 1);
  EXPECT_EQ(gauge->Alpha, 1.0f) << "faded in with the HUD";
  Frames(40, true);  // five seconds at full throttle along the first straight
  EXPECT_GT(car.State.SpeedShown, 20.0f);
  EXPECT_GE(car.Drive.Gear, 1);
  EXPECT_EQ(gauge->ShownGear, car.Drive.Gear);
  EXPECT_NEAR(gauge->ShownSpeed, car.State.SpeedShown, 0.2f * car.State.SpeedShown);
  EXPECT_GT(gauge->ShownRevs, 0.0f);
  const CombiRevLayout& rev = CombiLayout.Touring;
  const float needle = (gauge->ShownRevs - gauge->RevScaleOffset) / rev.StepSize * rev.StepAngle;
  EXPECT_GE(needle, rev.MinAngle - 1e-4f);
  EXPECT_LE(needle, rev.MaxAngle + 1e-4f);
  // Three seconds more take the car past the loop's rounded corner onto its
  // first straight, whose road allows 14 m/s: its road position gives the
  // display the limit, 50.4 km/h.
  Frames(24, true);
  EXPECT_GT(gauge->MarkerDisplay->Blend, 0.0f) << "the loop's limit is shown";
  EXPECT_NEAR(gauge->MarkerDisplay->LimitValue, 50.4f, 0.01f);
}

// One gauge frame of a race with nitro: the background and each dial's
// needle unmasked, then each dial's scale, numbers and overlay through the
// gauge texture as mask (two flushes per dial), then the gear: seven draws
// from the gauge texture.
TEST_F(GaugesRaceTest, OneGaugeFrameDrawsItsDialsThroughTheirMasks) {
  SetRace({1});
  RaceInfo.NitroAllowed = StartRaceInfo.NitroAllowed = 1;
  RaceInfo.NitroAmount = StartRaceInfo.NitroAmount = 1;
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  testsupport::SkipStartFlight();
  TakeOffRoadLimits();
  HUDElement_Combi* gauge = First<HUDElement_Combi>(Views[0].ViewHud);
  ASSERT_NE(gauge, nullptr);
  Frames(32, false);
  gfx::Texture* sheet = GlobalTextures[kTexTachoCombi];
  ASSERT_NE(sheet, nullptr);

  // The mask transform of each masked draw, read while the draw's state holds.
  std::vector<std::array<float, 8>> masks;
  Null()->SetDrawObserver([&](const gfx::NullDevice& d, const gfx::NullDevice::DrawRecord&) {
    std::array<float, 8> m{};
    d.GetVertexShaderConstantF(4, m.data(), 2);
    masks.push_back(m);
  });
  const auto draws = DrawsOf([&] { gauge->Draw(); });
  Null()->SetDrawObserver(nullptr);
  ASSERT_EQ(draws.size(), 7u);
  for (size_t i = 0; i < draws.size(); ++i) {
    const bool masked = i % 2 == 1;
    EXPECT_EQ(draws[i].textures[0], sheet) << i;
    EXPECT_EQ(draws[i].textures[1], masked ? sheet : nullptr) << i;
    EXPECT_EQ(draws[i].pixel_shader, PairedPixelShader(masked ? 47 : 46)) << i;
  }
  // The speedometer's mask: its layout rectangle, mapped onto the gauge,
  // shows its texture rectangle.
  const CombiLayoutRecord& l = CombiLayout;
  const float rect[4] = {gauge->X0, gauge->Y0, gauge->X1, gauge->Y1};
  const LayoutMapping map = MakeLayoutMapping(l.ReferenceRect, rect);
  const float x0 = map.X(l.Speed.MaskPosition[0]), y1 = map.Y(l.Speed.MaskPosition[3]);
  const std::array<float, 8>& m = masks[1];
  EXPECT_NEAR(m[0] * x0 + m[3], l.Speed.MaskCoords[0], 1e-5f);
  EXPECT_NEAR(m[5] * y1 + m[7], l.Speed.MaskCoords[3], 1e-5f);
  EXPECT_EQ(Batch2D.maskTexture, nullptr) << "the mask is cleared at the end";
}

// While a limit is shown the gauge flows into its display: fully shown,
// the gauge draws nothing and the display draws its speedometer and marker.
TEST_F(GaugesRaceTest, TheGaugeGivesWayToItsSpeedLimitDisplay) {
  MakeFreshMissionState();  // as the front end does before a race
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  testsupport::SkipStartFlight();
  TakeOffRoadLimits();
  HUDElement_Combi* gauge = First<HUDElement_Combi>(Views[0].ViewHud);
  ASSERT_NE(gauge, nullptr);
  HUDElement_SpeedMarker* display = gauge->MarkerDisplay;
  Frames(32, false);
  // The mission script puts a marker at 50 km/h on the player's car.
  ASSERT_EQ(luaL_dostring(g_ScriptWorld.State, "Cars[0]:SetSpeedMarker(50)"), 0)
      << lua_tostring(g_ScriptWorld.State, -1);
  Frames(2, false);
  EXPECT_FLOAT_EQ(display->Blend, 0.41666666f) << "0.25 s of the demo's 0.6 s fade";
  EXPECT_EQ(DrawsOf([&] { gauge->Draw(); }).size(), 6u) << "both drawn while they blend (no nitro needle)";
  EXPECT_EQ(DrawsOf([&] { display->Draw(); }).size(), 3u) << "speedometer, its mask, the marker";
  Frames(3, false);
  EXPECT_EQ(display->Blend, 1.0f);
  EXPECT_FLOAT_EQ(display->LimitValue, 50.0f);
  EXPECT_TRUE(DrawsOf([&] { gauge->Draw(); }).empty());
  EXPECT_EQ(DrawsOf([&] { display->Draw(); }).size(), 3u);
  g_ScriptWorld.Clear(false, false);  // the next race starts without a mission state
}

// Split screen with nitro: every player's view gets its speed readout, its
// limit readout and its nitro bar, which follows the car's nitro as it
// burns, bright and shaking.
TEST_F(GaugesRaceTest, SplitScreenGaugesFollowTheirCars) {
  ASSERT_TRUE(LoadSplitRace()) << log_;
  for (int v = 1; v <= 2; ++v) {
    const HUDList& list = Views[v].ViewHud;
    EXPECT_NE(First<HUDElement_MiniTacho>(list), nullptr) << v;
    EXPECT_NE(First<HUDElement_MiniSpeedMarker>(list), nullptr) << v;
    ASSERT_NE(First<HUDElement_Nitro>(list), nullptr) << v;
    EXPECT_EQ(First<HUDElement_Nitro>(list)->Level, 1.0f) << v;
  }
  Frames(32, false);
  ASSERT_EQ(RaceState, 1);
  Frames(8, true, true);  // one second of nitro
  const AutoStruct& car = CarArray[0];
  const HUDElement_Nitro* bar = First<HUDElement_Nitro>(Views[1].ViewHud);
  EXPECT_LT(car.Race.NitroAmount, 1.0f) << "the nitro burned";
  EXPECT_NEAR(bar->Level, car.Race.NitroAmount, 1e-4f) << "slower than a bar a second: no lag";
  EXPECT_EQ(car.Controls.NitroActive, 1);
  EXPECT_EQ(bar->Shake, 1.0f);
  EXPECT_NE(bar->JitterX, 0.0f);
  EXPECT_LE(std::fabs(bar->JitterX), 1.5f);
  EXPECT_GT(bar->Flash, 0.9f);
  EXPECT_EQ(First<HUDElement_MiniSpeedMarker>(Views[1].ViewHud)->Alpha, 1.0f) << "the loop's limit";
  EXPECT_EQ(First<HUDElement_MiniTacho>(Views[1].ViewHud)->Alpha, 1.0f);

  Frames(4, true, false);  // let go
  EXPECT_EQ(bar->Shake, 0.0f) << "the shake dies within half a second";
  EXPECT_EQ(bar->JitterX, 0.0f);
}

}  // namespace

namespace {

// The speed readout's box reaches from the speed (measured as at least
// three digits of the equal-advance digit font) into the view's corner;
// the gear and the unit stand right of the speed.
TEST_F(GaugesRaceTest, TheSpeedReadoutsBoxFromItsTexts) {
  LoadEngineFonts();
  ASSERT_TRUE(LoadSplitRace()) << log_;
  const HUDList& list = Views[1].ViewHud;
  HUDElement_MiniTacho* tacho = First<HUDElement_MiniTacho>(list);
  ASSERT_NE(tacho, nullptr);
  const float s = 0.75f;
  auto boxLeft = [&] {
    std::vector<Vertex2D> v;
    DrawsOf([&] { tacho->Draw(); }, 1, &v);
    float left = 1e9f;
    for (const Vertex2D& p : v) left = std::min(left, p.x);
    return left;
  };
  auto expected = [&] {
    const int g = CarArray[0].Drive.Gear;
    const std::string gear = g < 0 ? "R" : g == 0 ? "N" : std::to_string(g);
    const float w0 = GetFontTextWidth("0", EngineFonts[kHUDFont_B], 20 * s);
    const float wg = GetFontTextWidth(gear.c_str(), EngineFonts[kVecFont_B], 20 * s) + 10 * s;
    const float wu = GetFontTextWidth("km/h", EngineFonts[kVecFont_BI], 15 * s) + 3 * s;
    return tacho->X1 - 10 * s - wg - wu - 3 * w0 - 25 * s;
  };
  Frames(32, false);
  ASSERT_EQ(tacho->Alpha, 1.0f);
  const AutoStruct& car = CarArray[0];
  EXPECT_LT(car.State.SpeedShownInt, 10);
  EXPECT_GT(GetFontTextWidth("0", EngineFonts[kHUDFont_B], 20), 0.0f) << "the demo's fonts";
  EXPECT_NEAR(boxLeft(), expected(), 1e-3f) << "one digit measures three";
  Frames(12, true);
  ASSERT_GE(car.State.SpeedShownInt, 10);
  ASSERT_LT(car.State.SpeedShownInt, 100);
  EXPECT_NEAR(boxLeft(), expected(), 1e-3f) << "two digits measure three";
  FreeEngineFonts();
}

}  // namespace
