// The top of the race view on the OpenGL device: the demo's checkpoint race
// of two cars loaded on the loader thread, counted down and held on the
// grid through the game's engine frames, with the mirror switched on: the
// top panels, the mirror's picture of the scene behind in its frame and the
// arrow to the first gate with its distance, against a golden.
#include <gtest/gtest.h>

#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "hud/hud_startup.h"
#include "hud/info_panels.h"
#include "hud/mirror.h"
#include "hud/waypoint_arrow.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "race_gl_fixture.h"
#include "render/engine_fonts.h"
#include "render/frame.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_state.h"
#include "support/demo_race.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kTopRows = 72;  // panels, mirror and the arrow's text

template <typename T>
T* First(const HUDList& list) {
  for (HUDElement* e = list.Head; e; e = e->Next)
    if (auto* t = dynamic_cast<T*>(e)) return t;
  return nullptr;
}

class PanelsGlTest : public race_gl_fixture::DemoRaceGlTest {
 protected:
  void SetUp() override {
    DemoRaceGlTest::SetUp();
    OpenRaceGl(kWidth, kHeight, "PanelsGlTest", true);
  }
};

TEST_F(PanelsGlTest, TheTopOfTheRaceViewWithPanelsMirrorAndArrow) {
  SameStart();
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  RaceInfo.RaceMode = StartRaceInfo.RaceMode = 4;
  RaceInfo.TotalLaps = StartRaceInfo.TotalLaps = 2;
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load());
  ASSERT_NE(CurrentPhysicsWorld, nullptr);
  CurrentPhysicsWorld->solverThreads = 1;
  CameraViewMode[0] = 1;
  GameSwitches.MirrorOn = 1;
  for (PlayerInputRecord& in : PlayerInput) in.present = true;

  // The countdown in simulation steps of 40 ms, then engine frames of 100
  // ms in which the opening fade clears and the HUD and the mirror fade in.
  FrameTime = 0.04f;
  for (int step = 0; step < 110 && RaceState == 0; ++step) SimulationStep();
  ASSERT_EQ(RaceState, 1);
  render_test::Image image;
  for (int frame = 0; frame < 30; ++frame) {
    clock_.AdvanceMs(100);
    EngineFrame();
    if (frame == 29) image = render_fixture::ReadBackBuffer();
    EndSceneAndPresent();
  }
  const HUDList& list = Views[0].ViewHud;
  const HUDElement_Mirror* mirror = First<HUDElement_Mirror>(list);
  const HUDElement_Waypoint* arrow = First<HUDElement_Waypoint>(list);
  const HUDElement_Info1* top = First<HUDElement_Info1>(list);
  ASSERT_TRUE(mirror && arrow && top);
  EXPECT_EQ(mirror->Alpha, 1.0f);
  EXPECT_EQ(top->Alpha, 1.0f);
  EXPECT_EQ(arrow->Shown, 1);
  EXPECT_EQ(top->Panels[kInfoPosition].Shown, 1);
  EXPECT_EQ(top->Panels[kInfoDamage].Shown, 1);

  ASSERT_EQ(image.width, kWidth);
  render_test::Image crop;
  crop.width = kWidth, crop.height = kTopRows;
  for (int y = 0; y < kTopRows; ++y)
    for (int x = 0; x < kWidth; ++x) crop.argb.push_back(image.At(x, y));
  EXPECT_TRUE(render_test::MatchesGolden(crop, render_test::GoldenDir("hud/golden"), "race_view_panels", 3));
}

}  // namespace
