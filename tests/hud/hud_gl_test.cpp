// The HUD and the grass on the OpenGL device in the demo tree, against small
// goldens: the start countdown over a view of the demo scenario, an event
// text after it (the demo's "event.lua" and "event.tga"), and the grass
// seen from close to the ground with a car pressing it down.
#include <cmath>
#include <cstring>

#include "../render/demo_gl_fixture.h"
#include "cars/car_record.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "hud/countdown.h"
#include "hud/event_text.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "render/engine_fonts.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/render_test.h"

namespace {

using namespace render_fixture;

constexpr int kWidth = 160, kHeight = 120;

class HudGlTest : public DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    SmallSceneSettings();
    OpenDemoGl(kWidth, kHeight, "HudGlTest");
    if (Stopped()) return;
    InitCarArray();
    LoadEngineFonts();
    CreateAllHUDDeviceObjects();
    ASSERT_TRUE(LoadDemoScenario());
    SetViewClipRect(&Views[0], SafeRect);
    CurrentView = &Views[0];
  }
  void TearDown() override {
    if (!IsSkipped()) {
      Views[0].ViewHud.DeleteElements();
      UnloadScenario(false);
      ReleaseAllHUDDeviceObjects();
      FreeEngineFonts();
      CarCount = 0;
      InitCarArray();  // fresh records for the next test, as the test main left them
    }
    Views[0].WatchedCar = -1;
    ResetFrameClocks();
    DemoGlTest::TearDown();
  }

  // One frame of view 0 from `eye` toward `at` (or the start view), its HUD
  // list updated and drawn over the scene; the back buffer read back.
  render_test::Image Frame(const float* eye = nullptr, const float* at = nullptr) {
    ViewRecord& v = Views[0];
    AtStartView(v);
    if (eye) LookAt(v, eye, at);
    return DemoFrame(nullptr, nullptr, [] {
      CurrentView = &Views[0];
      Views[0].ViewHud.Update();
      Views[0].ViewHud.Draw();
    });
  }
};

TEST_F(HudGlTest, CountdownOverTheRaceView) {
  CarCount = 1;
  Views[0].WatchedCar = 0;
  AutoStruct& car = CarArray[0];
  car.Race.StartCountdown = 2.92f;           // "3", nearly in full
  car.Rot[0] = car.Rot[4] = car.Rot[8] = 1;  // upright, at the origin, far from the view
  HUDList& list = Views[0].ViewHud;
  list.Visible = 1;
  list.Alpha = 1;
  auto* countdown = new HUDElement_Countdown(&CarArray[0]);
  const float cx = list.UnitsWidth / 2;
  countdown->X0 = cx - 75, countdown->X1 = cx + 75, countdown->Y0 = 100, countdown->Y1 = 250;
  ASSERT_TRUE(list.Insert(countdown, nullptr));
  const render_test::Image image = Frame();
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(
      render_test::MatchesGolden(image, render_test::GoldenDir("hud/golden"), "countdown_over_view", 3));
}

TEST_F(HudGlTest, EventTextAfterTheCountdown) {
  EXPECT_GT(EventLayout.ReferenceRect[2], 0.0f) << "the demo's event.lua was read at start-up";
  HUDList& list = Views[0].ViewHud;
  list.Visible = 1;
  list.Alpha = 1;
  PostScriptEventText("GO!", 0);
  FrameTime = 0.125f;
  for (int i = 0; i < 6; ++i) list.Update();  // into the hold
  const render_test::Image image = Frame();
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(image, render_test::GoldenDir("hud/golden"), "event_text", 3));
}

TEST_F(HudGlTest, GrassCloseToTheGroundPressedDownByACar) {
  const float x = 1300.0f, z = 1100.0f;
  auto ground = [](float px, float pz) {
    return 30.0f * std::sin(px / 900.0f) + 20.0f * std::cos(pz / 1100.0f);
  };
  const float eye[3] = {x, ground(x, z) + 12.0f, z};
  const float at[3] = {x + 60.0f, ground(x + 60.0f, z + 100.0f) + 4.0f, z + 100.0f};
  // A car's box in front of the camera (no model: only the grass shows it).
  CarCount = 1;
  Views[0].WatchedCar = 0;
  AutoStruct& car = CarArray[0];
  car.Pos[0] = x + 30.0f, car.Pos[2] = z + 60.0f, car.Pos[1] = ground(car.Pos[0], car.Pos[2]);
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(car.Rot, rot, sizeof rot);
  const float box[6] = {-10, 0, -20, 10, 12, 20};
  std::memcpy(car.Handling.LocalBox, box, sizeof box);
  RaceClock = 2.0f;
  const render_test::Image image = Frame(eye, at);
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(render_test::MatchesGolden(image, render_test::GoldenDir("hud/golden"), "grass_near_car", 3));
}

}  // namespace
