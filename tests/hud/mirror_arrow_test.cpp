// The rear-view mirror and the waypoint arrow without a device: the
// mirror's target size and slide, when it shows; the arrow's distance
// text, its orientation, its target precedence and the fades of a switch.
#include <cmath>
#include <memory>

#include "ai/waypoints.h"
#include "frame/data/data_set.h"
#include "hud/mirror.h"
#include "hud/race_hud.h"
#include "hud/waypoint_arrow.h"
#include "hud_fixture.h"
#include "state/mission_objective.h"
#include "state/missions_cases.h"

namespace {

using hud_fixture::HudTest;

TEST(MirrorTarget, EachSideLessTwentyUnitsInPixelsPlusSeventeenCutToSixteen) {
  const struct {
    float w, h, ppu;
    int32_t tw, th;
  } cases[] = {
      {320, 80, 1.6f, 496, 112},  // ceil(300 x 1.6) + 17 = 497; ceil(60 x 1.6) + 17 = 113
      {320, 80, 1.0f, 304, 64},  {20, 20, 1.0f, 16, 16}, {320, 80, NAN, 0, 0}, {1.0e9f, 80, 1.0f, 8192, 64},
  };
  for (const auto& c : cases) {
    int32_t w = -1, h = -1;
    MirrorTargetSize(100, 10, 100 + c.w, 10 + c.h, c.ppu, c.ppu, &w, &h);
    EXPECT_EQ(w, c.tw) << c.w << " at " << c.ppu;
    EXPECT_EQ(h, c.th) << c.h << " at " << c.ppu;
  }
  EXPECT_FLOAT_EQ(MirrorSlideFor(0.5f, 1.6f), 0.75f * 50.0f * 1.6f);
  EXPECT_FLOAT_EQ(MirrorSlideFor(1.0f, 1.6f), 80.0f);
}

class MirrorTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    Metrics(Views[0], 0, 0, 800, 600);
    HUDList& list = Views[0].ViewHud;
    list.Visible = 1;
    list.Alpha = 1;
    mirror_ = new HUDElement_Mirror;
    mirror_->X0 = 240, mirror_->Y0 = 5, mirror_->X1 = 560, mirror_->Y1 = 85;
    ASSERT_TRUE(list.Insert(mirror_, nullptr));
  }
  void TearDown() override {
    ScriptShowMirror = MirrorTargetBehind = MirrorTargetBehindPrev = 0;
    FreeCameraActive = false;
    MirrorSlideOffset = 0;
    HudTest::TearDown();
  }
  HUDElement_Mirror* mirror_ = nullptr;
};

TEST_F(MirrorTest, ItsViewIsAMirroredCopyOfTheWholeScreen) {
  EXPECT_EQ(mirror_->TargetWidth, 400);  // ceil(300 x 1.28) + 17 = 401
  EXPECT_EQ(mirror_->TargetHeight, 80);  // ceil(60 x 1.28) + 17 = 94
  EXPECT_EQ(mirror_->MirrorView.Mirror, 1);
  EXPECT_EQ(mirror_->MirrorView.ProjDist, 2.5f);
  EXPECT_EQ(mirror_->MirrorView.Viewport.Width, 400u);
  EXPECT_EQ(mirror_->MirrorView.ViewHud.Head, nullptr);
  EXPECT_EQ(mirror_->Texture, nullptr) << "no device, no surfaces";
}

// Shown by the player's switch, the script or a target behind (this frame
// or the last); never while the free camera is on.
TEST_F(MirrorTest, ShowsForItsReasonsAndSlidesTheItemsBelow) {
  const struct {
    uint8_t option, behind, behindPrev, script;
    bool freeCamera;
    bool shows;
  } cases[] = {
      {0, 0, 0, 0, false, false}, {1, 0, 0, 0, false, true}, {0, 1, 0, 0, false, true},
      {0, 0, 1, 0, false, true},  {0, 0, 0, 1, false, true}, {1, 1, 1, 1, true, false},
  };
  FrameTime = 0.25f;
  for (const auto& c : cases) {
    mirror_->Alpha = 0.5f;
    GameSwitches.MirrorOn = c.option;
    ScriptShowMirror = c.script;
    FreeCameraActive = c.freeCamera;
    MirrorTargetBehind = c.behind;
    MirrorTargetBehindPrev = c.behindPrev;
    mirror_->Update(FrameTime);
    EXPECT_FLOAT_EQ(mirror_->Alpha, c.shows ? 0.75f : 0.25f);
    EXPECT_FLOAT_EQ(MirrorSlideOffset, MirrorSlideFor(mirror_->Alpha, 1.28f));
  }
}

TEST(WaypointArrowText, WholeMetresHalvesUp) {
  const struct {
    float metres;
    const char* text;
  } cases[] = {{12.49f, "12 m"}, {12.5f, "13 m"}, {0.0f, "0 m"}, {NAN, "0 m"}, {1.0e12f, "1000000000 m"}};
  char text[32];
  for (const auto& c : cases) {
    WaypointDistanceText(c.metres, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.metres;
  }
}

// The arrow points from the car to the target (its third column), tipped
// by the camera's axes; close to the target it lies flatter.
TEST(WaypointArrow, TurnsTowardsTheTargetAndFlattensNearIt) {
  const float car[3] = {0, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0}, view[3] = {0, 0, 1};
  float m[9];
  const float ahead[3] = {0, 0, 1000};
  WaypointArrowRotation(ahead, car, forward, up, view, 0.8f, 1.4f, m);
  EXPECT_NEAR(m[2], 0.0f, 1e-5f);
  EXPECT_NEAR(m[8], 1.0f, 1e-5f);
  const float right[3] = {1000, 0, -30};
  WaypointArrowRotation(right, car, forward, up, view, 0.8f, 1.4f, m);
  EXPECT_NEAR(m[2], 1.0f, 1e-5f) << "pointing along +x";
  // A target 100 above and 70 ahead, nearer than 150: its rise shrinks by
  // its distance over 150.
  const float above[3] = {0, 100, 70};
  WaypointArrowRotation(above, car, forward, up, view, 0.8f, 1.4f, m);
  const float len = std::sqrt(100.0f * 100.0f + 70.0f * 70.0f);
  const float rise = 100.0f * len / 150.0f;
  EXPECT_NEAR(m[5] / m[8], rise / 100.0f, 1e-4f);
}

struct FixedObjective : BaseMissObjective {
  int32_t GetGoalIndex() const override { return -1; }
  bool hasWaypoint = false, hasTarget = false;
  float waypoint[3] = {0, 0, 0}, target[3] = {0, 0, 0};
  bool GetWaypointPos(float* p) override {
    if (hasWaypoint) p[0] = waypoint[0], p[1] = waypoint[1], p[2] = waypoint[2];
    return hasWaypoint;
  }
  bool GetTargetPos(float* p, int32_t* kind) override {
    if (hasTarget) p[0] = target[0], p[1] = target[1], p[2] = target[2], *kind = 1;
    return hasTarget;
  }
};

class WaypointTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    Metrics(Views[0], 0, 0, 800, 600);
    Views[0].ViewHud.Visible = 1;
    Views[0].ViewHud.Alpha = 1;
    Views[0].WatchedCar = 0;
    CarCount = 1;
    CurrentObjective = &objective_;
    arrow_ = new HUDElement_Waypoint;
    arrow_->X0 = 240, arrow_->Y0 = 85, arrow_->X1 = 560, arrow_->Y1 = 145;
    ASSERT_TRUE(Views[0].ViewHud.Insert(arrow_, nullptr));
  }
  void TearDown() override {
    CurrentObjective = nullptr;
    CurrentCareer = nullptr;
    HudTest::TearDown();
  }
  FixedObjective objective_;
  HUDElement_Waypoint* arrow_ = nullptr;
};

TEST_F(WaypointTest, TheObjectivesWaypointComesBeforeItsTarget) {
  objective_.hasTarget = true;
  objective_.target[2] = 500;
  float at[3];
  ASSERT_TRUE(FindWaypointTarget(at));
  EXPECT_EQ(at[2], 500.0f);
  objective_.hasWaypoint = true;
  objective_.waypoint[2] = 900;
  ASSERT_TRUE(FindWaypointTarget(at));
  EXPECT_EQ(at[2], 900.0f);
  // The career's selected map point comes first of all.
  KTB::CF_NDDataSet data;
  MissionsCasesData career(&data);
  WaypointRoute route{"r", 1, 2};
  Waypoint points[2] = {};
  points[1].Pos[2] = 4242;
  WaypointTables.routes = &route;
  WaypointTables.routeCount = 1;
  WaypointTables.waypoints = points;
  WaypointTables.waypointCount = 2;
  career.MapPoints.resize(1);
  career.MapPoints[0].Route = 0;
  career.SelectedMapPoint = 0;
  CurrentCareer = &career;
  ASSERT_TRUE(FindWaypointTarget(at));
  EXPECT_EQ(at[2], 4242.0f);
  career.MapPoints[0].Route = 7;  // a route the file lacks: the next source
  ASSERT_TRUE(FindWaypointTarget(at));
  EXPECT_EQ(at[2], 900.0f);
  WaypointTables = WaypointTablesRecord{};
}

// A target that moves by more than 100 units starts a switch: the old
// arrow fades out over half a second, the new one fades in; losing the
// target fades the arrow out with the last distance.
TEST_F(WaypointTest, JumpsAndLossesFadeOverHalfASecond) {
  AutoStruct& car = CarArray[0];
  car.Body.position = Vec3{0, 0, 0};
  objective_.hasTarget = true;
  objective_.target[2] = 125;  // 12.5 m
  FrameTime = 0.125f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(arrow_->Shown, 1);
  EXPECT_EQ(arrow_->ShowBlend, 0.0f);
  EXPECT_NEAR(arrow_->Distance, 12.5f, 1e-4f);
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(arrow_->ShowBlend, 0.25f);
  objective_.target[2] = 225;  // 100 units on: the same arrow
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(arrow_->Switching, 0);
  EXPECT_EQ(arrow_->ShowBlend, 0.5f);
  objective_.target[2] = 326;  // 101 units on: a switch
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(arrow_->Switching, 1);
  EXPECT_EQ(arrow_->ShowBlend, 0.0f);
  EXPECT_EQ(arrow_->PreviousTarget[2], 225.0f);
  Frames(Views[0].ViewHud, 4);
  EXPECT_EQ(arrow_->Switching, 1);
  EXPECT_EQ(arrow_->SwitchBlend, 1.0f);
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(arrow_->Switching, 0) << "half a second";
  objective_.hasTarget = false;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(arrow_->Shown, 0);
  EXPECT_EQ(arrow_->Switching, 1);
  EXPECT_NEAR(arrow_->Distance, 32.6f, 1e-4f) << "the last distance stays with the fading arrow";
}

// In a waypoint race the next route waypoint, until the car has passed the
// last, stands at a timed waypoint or has finished.
TEST_F(WaypointTest, RouteRacesPointAtTheNextWaypoint) {
  CurrentObjective = nullptr;
  RaceType = 3;
  RouteWaypoint route[3] = {};
  for (int i = 0; i < 3; ++i) route[i].Pos[0] = float(100 * i);
  ActiveRoute = route;
  ActiveRouteCount = 3;
  AutoStruct& car = CarArray[0];
  car.Race.LastGate = 0;
  float at[3];
  ASSERT_TRUE(FindWaypointTarget(at));
  EXPECT_EQ(at[0], 100.0f);
  car.Race.CatchTimer = 0.5f;
  EXPECT_FALSE(FindWaypointTarget(at)) << "standing at a timed waypoint";
  car.Race.CatchTimer = 0;
  car.Race.LastGate = 2;
  EXPECT_FALSE(FindWaypointTarget(at)) << "past the last";
  car.Race.LastGate = 1;
  car.Flags |= CF_Finished;
  EXPECT_FALSE(FindWaypointTarget(at));
  car.Flags = 0;
  car.RaceLineOverride = 1;
  car.Track.LinePos[0] = 77;
  ASSERT_TRUE(FindWaypointTarget(at));
  EXPECT_EQ(at[0], 77.0f);
  ActiveRoute = nullptr;
  ActiveRouteCount = 0;
}

}  // namespace
