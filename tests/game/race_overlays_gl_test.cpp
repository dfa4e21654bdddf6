// What the race draws over and into the race view on the OpenGL device,
// through the real load and frames of the demo tree: the flash that covers
// the view while a car that fell out of the world is put back, the grey of
// a script's set-back, and the marker of a Speed race's landing zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "../hud/race_gl_fixture.h"
#include "ai/race_line.h"
#include "cars/car_place.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "frame/math3d.h"
#include "game/race_load.h"
#include "hud/view_overlays.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "race/race_hooks.h"
#include "render/frame.h"
#include "state/engine_link.h"
#include "state/hud_list.h"
#include "state/race_marker_models.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/demo_race.h"

namespace {

constexpr int kWidth = 96, kHeight = 64;

// The demo race on the OpenGL device with the HUD's device objects (the 2D
// batch every overlay draws through) and the engine fonts, as the run
// function makes them at start-up.
class RaceOverlaysGlTest : public race_gl_fixture::DemoRaceGlTest {
 protected:
  void SetUp() override {
    DemoRaceGlTest::SetUp();
    OpenRaceGl(kWidth, kHeight, "RaceOverlaysGlTest", true);
  }

  // The demo race of `info` loaded, its start flight skipped, the pads
  // present (no lost pad pauses the race).
  bool LoadRace(const RaceInfoRecord& info) {
    RaceInfo = StartRaceInfo = info;
    StartRaceLoader(0);
    testsupport::WaitForRaceLoader();
    if (!RaceLoaded.load()) return false;
    testsupport::SkipStartFlight();
    if (CurrentPhysicsWorld) CurrentPhysicsWorld->solverThreads = 1;
    CameraViewMode[0] = 1;
    for (PlayerInputRecord& in : PlayerInput) in.present = true;
    return true;
  }
  // One engine frame of 40 ms; its picture.
  render_test::Image Frame() {
    clock_.AdvanceMs(40);
    EngineFrame();
    render_test::Image image = render_fixture::ReadBackBuffer();
    EndSceneAndPresent();
    return image;
  }
  // Frames until `until()` holds, at most `frames`; true when it held.
  template <class Until>
  bool FramesUntil(int frames, Until until) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      if (until()) return true;
    }
    return false;
  }
  // View 0 looks at `at` from `distance` away along +z and a little above.
  static void LookAt(const float* at, float distance) {
    ViewRecord& v = Views[0];
    const float to[3] = {0.0f, -0.3f, 1.0f};
    MatrixLookDir3(v.CamRot, to);
    for (int k = 0; k < 3; ++k) v.CamPos[k] = at[k] - to[k] * distance;
    v.ProjDist = 1.0f;
    v.WindowParam = 2.0f;
    v.BlurKind = 0;
    for (float& c : v.MeanCamVel) c = 0.0f;
  }
  // Scenario frames of view 0 until the picture stands still (the post
  // chain's adaptation has settled), at most 40; that picture.
  static render_test::Image Settled(bool* settled) {
    render_test::Image last = DemoFrame(nullptr, nullptr);
    for (int i = 0; i < 40; ++i) {
      render_test::Image next = DemoFrame(nullptr, nullptr);
      if (next.argb == last.argb) {
        *settled = true;
        return next;
      }
      last = std::move(next);
    }
    *settled = false;
    return last;
  }
  // Pixels that differ, and how many of them lie in the middle third.
  static int Changed(const render_test::Image& a, const render_test::Image& b, int* middle) {
    int n = 0;
    *middle = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (a.At(x, y) == b.At(x, y)) continue;
        ++n;
        if (x >= kWidth / 3 && x < 2 * kWidth / 3 && y >= kHeight / 3 && y < 2 * kHeight / 3) ++*middle;
      }
    return n;
  }
  // Pixels of `image` whose red, green or blue lies outside [low, high].
  static int Outside(const render_test::Image& image, int low, int high) {
    int n = 0;
    for (uint32_t p : image.argb)
      for (int shift : {16, 8, 0}) {
        const int c = int((p >> shift) & 0xFF);
        if (c < low || c > high) {
          ++n;
          break;
        }
      }
    return n;
  }
};

TEST_F(RaceOverlaysGlTest, AFallOutResetAndASetBackCoverTheView) {
  ASSERT_TRUE(LoadRace(testsupport::DemoRaceInfo({1})));
  ASSERT_TRUE(FramesUntil(200, [] { return RaceState == 1; })) << "the race never started";
  AutoStruct& p = CarArray[PlayerCarIndex];
  const HUDList& hud = Views[0].ViewHud;
  // A fade covers the view with FillViewOverlay, which also hides the
  // view's HUD list for the frame.
  FramesUntil(60, [] { return false; });
  EXPECT_TRUE(hud.Visible) << "no fade while the race runs";

  // The car drops out of the world: the step starts its reset, whose
  // countdown is the flash; while it runs below 2 s the view is covered,
  // the car is put back under it.
  float rot[9];
  std::copy(p.Rot, p.Rot + 9, rot);
  PlaceCarAt(&p, p.Pos[0], TerrainMinY - 3000.0f, p.Pos[2], rot, p.Track.Point);
  ASSERT_TRUE(FramesUntil(10, [&] { return p.Controls.ResetTimer > 0.0f; })) << "no reset started";
  EXPECT_EQ(p.Race.Outcome, 1);
  // From 1.25 s to 0.75 s the flash is opaque: the whole view is its grey.
  int covered = 0, frames = 0, opaque = 0;
  while (p.Controls.ResetTimer > 0.0f && frames < 100) {
    const render_test::Image image = Frame();
    ++frames;
    const float t = p.Controls.ResetTimer;
    if (t > 0.0f) covered += hud.Visible ? 0 : 1;
    if (t > 0.8f && t < 1.2f) {
      ++opaque;
      const int g = int(ResetFlashColour(t) & 0xFF);
      EXPECT_EQ(Outside(image, g - 1, g + 1), 0) << "at " << t << " s the view is not the flash's grey " << g;
    }
  }
  EXPECT_GE(covered, int(1.9f / 0.04f) - 1) << "the flash covers the view while the countdown runs";
  EXPECT_GE(opaque, 8);
  EXPECT_TRUE(p.Race.ResetPlaced || p.Pos[1] > TerrainMinY) << "put back into the world";
  EXPECT_GT(p.Pos[1], TerrainMinY);
  FramesUntil(5, [] { return false; });
  EXPECT_TRUE(hud.Visible) << "the flash is over";

  // A set-back the mission script schedules (Car.SetBack 1.5 s): once its
  // timer falls to 1 s the car moves, and the grey covers the view and
  // clears over the last second.
  // The grey's alpha is what is left of the second: over whatever the view
  // shows, every pixel lies within (1 - t) of the grey 127.
  p.Race.SetBackTimer = 1.5f;
  int grey = 0, before = 0, nearlyGrey = 0;
  for (int i = 0; i < 45; ++i) {
    const render_test::Image image = Frame();
    const float t = p.Race.SetBackTimer;
    if (t > 1.04f) before += hud.Visible ? 0 : 1;
    if (t > 0.0f && t <= 1.0f) grey += hud.Visible ? 0 : 1;
    if (t > 0.9f && t <= 1.0f) {
      ++nearlyGrey;
      const int spread = int((1.0f - t) * 128.0f) + 2;
      EXPECT_EQ(Outside(image, 127 - spread, 127 + spread), 0) << "at " << t << " s the view is not grey";
    }
  }
  EXPECT_EQ(before, 0) << "nothing before the set-back";
  EXPECT_GE(grey, int(0.96f / 0.04f) - 1) << "the grey covers the last second";
  EXPECT_GE(nearlyGrey, 2);
  EXPECT_TRUE(p.Race.SetBackDone || p.Race.SetBackTimer <= 0.0f);
}

// A Speed race: the landing zone's marker stands at the race's jump-zone
// point, drawn with the zone model the race load chose, the one whose
// extents size the zone the rules test.
TEST_F(RaceOverlaysGlTest, TheSpeedRaceDrawsItsJumpZoneMarker) {
  RaceInfoRecord info = testsupport::DemoRaceInfo({1});
  info.RaceMode = 17;
  info.JumpZonePos = 6;
  info.JumpZoneScale = 3.0f;
  ASSERT_TRUE(LoadRace(info));
  const RaceHooks savedRace = g_RaceHooks;
  g_RaceHooks.raceFrame = nullptr;
  EngineFrame();  // the load noticed, everything warmed up
  g_RaceHooks = savedRace;
  EndSceneAndPresent();
  const int32_t zone = ZoneMarkerModel();
  ASSERT_GE(zone, 0) << "the race load chose the zone model";
  ASSERT_GT(RaceLineCount, 6);
  Views[0].WatchedCar = 0;
  LookAt(RaceLine[6].Pos, 250.0f);
  bool settled = false;
  const render_test::Image marked = Settled(&settled);
  ASSERT_TRUE(settled);
  GateModels.BoxObject = -1;
  const render_test::Image none = DemoFrame(nullptr, nullptr);
  GateModels.BoxObject = zone;
  int middle = 0;
  EXPECT_GT(Changed(marked, none, &middle), kWidth * kHeight / 200) << "the jump-zone marker did not draw";
  EXPECT_GT(middle, 0) << "where the zone lies";
}

}  // namespace
