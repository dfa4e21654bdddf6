// Road-network driving with the stand-in driving model: a cruiser wanders a
// town on its roads, a hunter runs down a standing car and keeps its
// distance, the road's speed rules, the wait at a waypoint, and roads that
// give the steering nothing to divide by.

#include <gtest/gtest.h>

#include <numbers>
#include <set>

#include "road_ki_fixture.h"

namespace {

using road_ki_fixture::At;
using road_ki_fixture::DistanceFromRoads;
using road_ki_fixture::EdgeOf;
using road_ki_fixture::Roads;
using road_ki_fixture::SegmentPoint;
using testsupport::LaneRoad;

constexpr float kEast = std::numbers::pi_v<float> / 2;

bool ControlsFinite(const AutoStruct& car) {
  const CarControls& c = car.Controls;
  return std::isfinite(c.SteerTarget) && std::isfinite(c.SteerAngle) && std::isfinite(car.Throttle) &&
         std::isfinite(c.Brake) && std::isfinite(c.Handbrake) && std::isfinite(car.Pos[0]) &&
         std::isfinite(car.Pos[2]);
}

class RoadDriveTest : public road_ki_fixture::RoadKiTest {
 protected:
  // A town of 4 x 4 crossings 100 m apart (two-way streets, one-way
  // avenues of three lanes).
  void LoadTown() { LoadRoads(testsupport::MakeLaneCity(4, 4, 1000)); }
  // The heading of segment s's curve at t (radians from +z toward +x).
  static float RoadHeading(int s, float t) {
    const Vec3 d = RoadCurveDerivative(RoadNetwork.segments[s].start, t);
    return std::atan2(d.x, d.z);
  }
};

// Two minutes of cruising: always on the roads (within the widest road's
// half width), through many streets, never a value that is not a number.
TEST_F(RoadDriveTest, ACruiserWandersTheTownOnItsRoads) {
  LoadTown();
  const int start = EdgeOf(1) >= 0 ? 1 : 0;
  AutoStruct& car = AddRoadCar(SegmentPoint(start, 0.5f), RoadHeading(start, 0.5f));
  SetModule(car, "Cruising");
  std::set<int> segments;
  float travelled = 0, farthest = 0;
  for (int step = 0; step < 3000; ++step) {
    Step();
    ASSERT_TRUE(ControlsFinite(car)) << "step " << step;
    segments.insert(car.Ai.KiRoadPos.segment);
    farthest = std::max(farthest, DistanceFromRoads(car.Pos));
    travelled += car.State.Speed * FrameTime;
  }
  EXPECT_LT(farthest, 135.0f) << "three lanes of 35 and the shoulder";
  EXPECT_GT(travelled, 600.0f) << "metres";
  EXPECT_GE(segments.size(), 6u);
}

// A hunter three blocks from a parked car drives there by the roads and
// stands its hunt distance behind it, without touching it.
TEST_F(RoadDriveTest, AHunterRunsDownAStandingCar) {
  LoadTown();
  const int far = RoadNetwork.segmentCount - 1;
  AutoStruct& hunted = AddRoadCar(SegmentPoint(far, 0.6f), RoadHeading(far, 0.6f));
  hunted.Flags &= ~uint32_t(CF_Computer);  // parked: no driver
  hunted.Controls.Brake = 1;
  AutoStruct& hunter = AddRoadCar(SegmentPoint(1, 0.3f), RoadHeading(1, 0.3f));
  SetModule(hunter, "Hunt", float(hunted.SlotIndex), 10, 2);
  const float straight = Length(At(hunted) - At(hunter)) * 0.1f;  // metres
  float closest = 1e9f, farthest = 0, standing = 0;
  int step = 0;
  for (; step < 2500 && standing < 3; ++step) {
    Step();
    ASSERT_TRUE(ControlsFinite(hunter)) << "step " << step;
    const float gap = Length(At(hunted) - At(hunter)) * 0.1f;
    closest = std::min(closest, gap);
    farthest = std::max(farthest, DistanceFromRoads(hunter.Pos));
    standing = gap < 20 && hunter.State.Speed < 0.5f ? standing + FrameTime : 0;
  }
  // The road distance is at most twice the straight one in the town; 5 m/s
  // on average and 10 s more.
  EXPECT_LT(float(step) * FrameTime, straight * 2 / 5 + 10) << "it arrives";
  EXPECT_GE(standing, 3.0f) << "and stands";
  EXPECT_GT(closest, 5.0f) << "without touching";
  EXPECT_LT(farthest, 135.0f);
}

// On a main road the segment's limit caps the plan's speed and its speed
// hint sets it (with the boost while the car is below the limit); a side
// road keeps the plan's.
TEST_F(RoadDriveTest, TheRoadsSpeedRulesCapOrSetTheTarget) {
  struct Case {
    int16_t category;
    float limit, hint;
    float target;
    bool boost;
  } cases[] = {{0, 12, 0, 12, false}, {0, 20, 15, 15, true}, {1, 12, 15, -1, false}, {0, 0, 0, -1, false}};
  for (const Case& c : cases) {
    testsupport::RoadNetFile f =
        testsupport::BuildLaneNetwork(Roads({{0, 0, 0}, {10000, 0, 0}, {20000, 0, 0}},
                                            {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}}));
    for (testsupport::RoadSegmentRecord& s : f.segments) s.speedLimit = c.limit, s.speedHint = c.hint;
    for (testsupport::RoadEdgeRecord& e : f.edges) e.category = c.category;
    LoadRoads(f);
    CarCount = 0;
    AutoStruct& car = AddRoadCar(SegmentPoint(0, 0.3f), kEast, 8);
    SetModule(car, "Cruising");
    DriveOnRoadNet(&car);
    if (c.target > 0) {
      EXPECT_EQ(car.Ai.KiTargetSpeed, c.target) << c.limit << " " << c.hint;
    } else {
      EXPECT_GT(car.Ai.KiTargetSpeed, 20.0f) << "the plan's own, " << c.category;
    }
    EXPECT_EQ(car.Ai.KiBoostNeeded != 0, c.boost) << c.limit << " " << c.hint;
  }
}

// At a waypoint with a stop time the car stands until the wait has run
// out, then drives on.
TEST_F(RoadDriveTest, AtAWaypointTheCarWaitsItsStopTime) {
  LoadRoads(Roads({{0, 0, 0}, {3000, 0, 0}}, {LaneRoad{.from = 0, .to = 1}}));
  testsupport::WypFile w;
  w.routes = {testsupport::WypRoute{"Route", 0, 2}};
  w.waypoints.resize(2);
  w.waypoints[0].roadSegment = w.waypoints[1].roadSegment = 0;
  w.waypoints[0].roadT = 0.4f;
  w.waypoints[1].roadT = 0.9f;
  dir_.Write("Route.wyp", testsupport::BuildWyp(w));
  ASSERT_TRUE(LoadWaypointFile("Route.wyp"));
  AutoStruct& car = AddRoadCar(SegmentPoint(0, 0.4f), kEast);
  car.Ai.KiRoute = 0;
  car.Ai.KiRoutePos = 1;
  SetModule(car, "Waypoint", 2, 0, 1);
  car.Ai.KiStopTimer = 2;  // as the race rules start it at the waypoint passed
  for (int step = 0; step < 45; ++step) {
    Step();
    EXPECT_EQ(car.Throttle, 0.0f) << step;
  }
  EXPECT_NEAR(car.Ai.KiStopTimer, 0.2f, 1e-3f);
  float speed = 0;
  for (int step = 0; step < 100; ++step) {
    Step();
    speed = std::max(speed, car.State.Speed);
  }
  EXPECT_GT(speed, 3.0f);
}

// A car 15 m beside a straight road (as a turn on an open road can leave
// it) steers back onto the road and drives on along it.
TEST_F(RoadDriveTest, ACarBesideTheRoadSteersBackOntoIt) {
  LoadRoads(Roads({{0, 0, 0}, {6000, 0, 0}}, {LaneRoad{.from = 0, .to = 1}}));
  for (float side : {150.0f, -150.0f}) {
    CarCount = 0;
    AutoStruct& car = AddRoadCar(Vec3{500, 0, side}, kEast, 5);
    SetModule(car, "Cruising");
    for (int step = 0; step < 250; ++step) Step();
    EXPECT_LT(std::fabs(car.Pos[2]), 55.0f) << side;
    EXPECT_GT(car.Rot[2], 0.95f) << "along the road";
  }
}

// A road without length, a car on its end or across it: the steering and
// the speed stay numbers.
TEST_F(RoadDriveTest, ADegenerateRoadGivesNoNaN) {
  LoadRoads(Roads({{0, 0, 0}, {0, 0, 0}, {0, 0, 800}},
                  {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}}));
  const struct {
    Vec3 at;
    float heading;
  } cases[] = {{{0, 0, 0}, 0}, {{0, 0, 0}, kEast}, {{0, 0, 800}, kEast}, {{30, 0, 400}, kEast}};
  for (const auto& c : cases) {
    CarCount = 0;
    AutoStruct& car = AddRoadCar(c.at, c.heading, 3);
    SetModule(car, "Cruising");
    for (int step = 0; step < 50; ++step) {
      Step();
      ASSERT_TRUE(ControlsFinite(car)) << c.at.x << " " << c.at.z << " step " << step;
    }
  }
}

}  // namespace
