// The race's markers in the scenario drawing on the OpenGL device, through
// the real load and step of the demo tree: in the demo's waypoint race the
// gate the player drives for carries the waypoint flag with its arrow, and
// in the career the places of the area stand marked. The models are those
// the race load put into the race's marker table.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>

#include "../render/demo_gl_fixture.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/math3d.h"
#include "game/frame_order.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "race/race_hooks.h"
#include "render/frame.h"
#include "render/models/mox_model.h"
#include "state/active_route.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/race_marker_models.h"
#include "state/views.h"
#include "support/demo_race.h"
#include "world/draw/level_draw.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

class RaceMarkersGlTest : public render_fixture::DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    OpenDemoGl(kWidth, kHeight, "RaceMarkersGlTest");
    if (Stopped()) return;
    ASSERT_TRUE(data_.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
    EngineLink = EngineLinkRecord{};
    EngineLink.DataSet = &data_;
    testsupport::ResetRaceRecords();
    MinFullLoadMs = 0;
  }
  void TearDown() override {
    if (demoCwd_) {
      CurrentCareer = nullptr;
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

  // View 0 looks at `at` from `distance` away along -z and a little above.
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
  // One frame of the scenario drawing of view 0.
  static render_test::Image Frame() { return DemoFrame(nullptr, nullptr); }
  // Frames until the picture stands still (the post chain's adaptation has
  // settled on the view), at most 80; that picture.
  static render_test::Image Settled(bool* settled) {
    render_test::Image last = Frame();
    for (int i = 0; i < 80; ++i) {
      render_test::Image next = Frame();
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

TEST_F(RaceMarkersGlTest, TheWaypointRaceShowsItsFlagAndTheCareerItsPlaces) {
  // The demo's waypoint race on the ring's route, as a career race.
  RaceInfo = testsupport::DemoRaceInfo({1});
  RaceInfo.RaceMode = 3;
  RaceInfo.CareerMission = 1;
  StartRaceInfo = RaceInfo;
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load());
  const RaceHooks savedRace = g_RaceHooks;
  g_RaceHooks.raceFrame = nullptr;
  EngineFrame();  // the load noticed, everything warmed up
  g_RaceHooks = savedRace;
  EndSceneAndPresent();
  ASSERT_GE(RaceMarkerModels[kMarkerWaypoint], 0);
  ASSERT_GE(RaceMarkerModels[kMarkerWaypointArrow], 0);
  ASSERT_GE(RaceMarkerModels[kMarkerLocation], 0);
  ASSERT_GE(ActiveRouteCount, 3);

  // From the start the race leads to gate 1, which fades in.
  testsupport::SkipStartFlight();
  FrameTime = 0.04f;
  for (int s = 0; s < 300 && !(ActiveRoute[1].Active && ActiveRoute[1].Anim >= 1.0f); ++s) SimulationStep();
  const RouteWaypoint& gate = ActiveRoute[1];
  ASSERT_TRUE(gate.Active);
  ASSERT_EQ(gate.Anim, 1.0f);
  EXPECT_EQ(gate.Marker, RaceMarkerModels[kMarkerWaypoint]) << "the waypoint flag between the first and last";

  // The flag and the arrow over it: the picture with them against the one
  // without the flag, and the one without the arrow's geometry (the gate
  // stays in each).
  LookAt(gate.Pos, 300.0f);
  bool settled = false;
  const render_test::Image flag = Settled(&settled);
  ASSERT_TRUE(settled);
  int middle = 0;
  const int16_t marker = gate.Marker;
  ActiveRoute[1].Marker = -1;
  const render_test::Image none = Frame();
  ActiveRoute[1].Marker = marker;
  EXPECT_GT(Changed(flag, none, &middle), kWidth * kHeight / 100) << "the flag did not draw";
  EXPECT_GT(middle, kWidth * kHeight / 200) << "where the gate stands";
  // (Each control picture follows a settled one: the post chain adapts to
  // the picture before.)
  ASSERT_EQ(Settled(&settled).argb, flag.argb);
  MoxNode& arrow = ModelAt(RaceMarkerModels[kMarkerWaypointArrow])->Nodes[0];
  const auto groups = arrow.GroupCount;
  arrow.GroupCount = 0;
  const render_test::Image noArrow = Frame();
  arrow.GroupCount = groups;
  EXPECT_GT(Changed(flag, noArrow, &middle), 20) << "the arrow over the flag did not draw";

  // The career's places of the area stand at their route's first waypoint.
  MissionsCasesData career(&data_);
  career.CurrentLocation = 1;
  career.BuildMapPoints();
  ASSERT_FALSE(career.MapPoints.empty());
  CurrentCareer = &career;
  float place[3];
  ASSERT_TRUE(g_LevelDrawHooks.routeStart(career.MapPoints[0].Route, place));
  LookAt(place, 400.0f);
  const render_test::Image places = Settled(&settled);
  ASSERT_TRUE(settled);
  RaceInfo.CareerMission = 0;
  const render_test::Image outside = Frame();
  RaceInfo.CareerMission = 1;
  EXPECT_GT(Changed(places, outside, &middle), kWidth * kHeight / 100) << "no place marker drew";
  EXPECT_GT(middle, kWidth * kHeight / 200);
  CurrentCareer = nullptr;
}

}  // namespace
