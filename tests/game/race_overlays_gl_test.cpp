// What the race draws over and into the race view on the OpenGL device,
// through the real load and frames of the demo tree: the flash that covers
// a car put back after it fell out of the world, the grey of a script's
// set-back, and the marker of a Speed race's landing zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "../render/demo_gl_fixture.h"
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
#include "state/race_marker_models.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/demo_race.h"

namespace {

constexpr int kWidth = 96, kHeight = 64;

class RaceOverlaysGlTest : public render_fixture::DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    OpenDemoGl(kWidth, kHeight, "RaceOverlaysGlTest");
    if (Stopped()) return;
    ASSERT_TRUE(data_.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
    EngineLink = EngineLinkRecord{};
    EngineLink.DataSet = &data_;
    testsupport::ResetRaceRecords();
    MinFullLoadMs = 0;
  }
  void TearDown() override {
    if (demoCwd_) {
      for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
      while (LoaderBusy.load()) std::this_thread::yield();
      if (LoaderThread.joinable()) LoaderThread.join();
      RaceUnloaded = false;
      UnloadRace(0);
      InitCarArray();  // fresh records for the next test, as the test main left them
      EngineLink = EngineLinkRecord{};
      ResetRaceState();
      MinFullLoadMs = 4000;
    }
    DemoGlTest::TearDown();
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
  // The pixels whose red, green and blue all lie within lo..hi.
  static int GreyPixels(const render_test::Image& image, int lo, int hi) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t c = image.At(x, y);
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        n += r >= lo && r <= hi && g >= lo && g <= hi && b >= lo && b <= hi;
      }
    return n;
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

  KTB::CF_NDDataSet data_;
};

TEST_F(RaceOverlaysGlTest, AFallOutResetAndASetBackCoverTheView) {
  ASSERT_TRUE(LoadRace(testsupport::DemoRaceInfo({1})));
  ASSERT_TRUE(FramesUntil(200, [] { return RaceState == 1; })) << "the race never started";
  AutoStruct& p = CarArray[PlayerCarIndex];
  const render_test::Image racing = Frame();
  EXPECT_LT(GreyPixels(racing, 60, 70), kWidth * kHeight / 2) << "no flash yet";

  // The car drops out of the world: the step starts its reset, whose
  // countdown is the flash; half-way through it the view is an opaque grey,
  // the car is put back under it.
  float rot[9];
  std::copy(p.Rot, p.Rot + 9, rot);
  PlaceCarAt(&p, p.Pos[0], TerrainMinY - 3000.0f, p.Pos[2], rot, p.Track.Point);
  ASSERT_TRUE(FramesUntil(10, [&] { return p.Controls.ResetTimer > 0.0f; })) << "no reset started";
  EXPECT_EQ(p.Race.Outcome, 1);
  bool covered = false;
  for (int i = 0; i < 40 && !covered; ++i) {
    const render_test::Image image = Frame();
    const float t = p.Controls.ResetTimer;
    if (!(t > 0.8f && t < 1.2f)) continue;
    // Black turning grey: every channel (1 - (t - 0.75) x 2) x 128.
    const int grey = int((1.0f - (t - 0.75f) * 2.0f) * 128.0f);
    EXPECT_EQ(GreyPixels(image, grey, grey), kWidth * kHeight) << "at " << t << " s, grey " << grey;
    covered = true;
  }
  EXPECT_TRUE(covered) << "the countdown never passed 1 s";
  ASSERT_TRUE(FramesUntil(40, [&] { return p.Race.ResetPlaced != 0; }));
  EXPECT_GT(p.Pos[1], TerrainMinY) << "put back into the world";
  ASSERT_TRUE(FramesUntil(40, [&] { return p.Controls.ResetTimer <= 0.0f; }));
  const render_test::Image after = Frame();
  EXPECT_LT(GreyPixels(after, 60, 70), kWidth * kHeight / 2) << "the flash is over";

  // A set-back the mission script schedules (Car.SetBack 1.5 s): once its
  // timer falls to 1 s the car moves, and the grey covers the view and
  // clears over the last second.
  p.Race.SetBackTimer = 1.5f;
  bool grey = false;
  for (int i = 0; i < 30 && !grey; ++i) {
    const render_test::Image image = Frame();
    const float t = p.Race.SetBackTimer;
    if (!(t > 0.9f && t <= 1.0f)) continue;
    // 0x7F at an alpha of at least 0.9 over the picture.
    EXPECT_EQ(GreyPixels(image, 114, 140), kWidth * kHeight) << "at " << t << " s";
    EXPECT_TRUE(p.Race.SetBackDone);
    grey = true;
  }
  EXPECT_TRUE(grey) << "the set-back timer never stood just below 1 s";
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
