// The road paths of cars that drive the road network: the search to a
// target with the car's own and the target's edges, what the search leaves
// of the network, the cruise's random growth, dead ends and the edge cap,
// the continuation past a target and the waypoint path kept or searched.

#include <gtest/gtest.h>

#include <numbers>

#include "ai/waypoints.h"
#include "frame/random.h"
#include "road_ki_fixture.h"

namespace {

using road_ki_fixture::EdgeOf;
using road_ki_fixture::Roads;
using testsupport::LaneRoad;

constexpr float kEast = std::numbers::pi_v<float> / 2;  // heading toward +x
constexpr float kWest = -kEast;

// A crossing at point 1 of a road from the west (segment 0) on to the east
// (1), north (2) and south (3); on east to a dead end (4); and a piece of
// road of its own far away (5).
//
//            3 (1000, 1000)
//            |
//   0 ------ 1 ------ 2 ------ 5
//            |
//            4 (1000, -1000)         6 ---- 7 (apart)
testsupport::RoadNetFile Crossing() {
  return testsupport::BuildLaneNetwork(
      Roads({{0, 0, 0},
             {1000, 0, 0},
             {2000, 0, 0},
             {1000, 0, 1000},
             {1000, 0, -1000},
             {3000, 0, 0},
             {5000, 0, 5000},
             {6000, 0, 5000}},
            {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}, LaneRoad{.from = 1, .to = 3},
             LaneRoad{.from = 1, .to = 4}, LaneRoad{.from = 2, .to = 5}, LaneRoad{.from = 6, .to = 7}}));
}

void SetCategory(testsupport::RoadNetFile& f, int segment, int16_t category) {
  for (testsupport::RoadEdgeRecord& e : f.edges)
    if (e.segment == segment) e.category = category;
}

// The shared generator set so that its next draw is `r`.
void NextDrawIs(int32_t r) {
  uint32_t inverse = 52137;  // of the multiplier, modulo 2^32 (Newton steps)
  for (int i = 0; i < 5; ++i) inverse *= 2u - 52137u * inverse;
  g_RandomState = (uint32_t(r) << 8) * inverse;
}

class RoadPathTest : public road_ki_fixture::RoadKiTest {
 protected:
  // A car on `segment` at t heading `heading`, standing.
  AutoStruct& CarOn(int segment, float t, float heading) {
    return AddRoadCar(road_ki_fixture::SegmentPoint(segment, t), heading);
  }
};

TEST_F(RoadPathTest, ATargetOnTheCarsOwnSegmentGivesOneEdgeTowardIt) {
  LoadRoads(Crossing());
  struct Case {
    float heading, targetT;
    int useHeading;
    bool forward;
  } cases[] = {
      {kEast, 0.3f, 0, false},  // behind the car: from nodeB to nodeA
      {kEast, 0.9f, 0, true},
      {kEast, 0.3f, 1, true},  // the heading decides
      {kWest, 0.9f, 1, false},
  };
  for (const Case& c : cases) {
    CarCount = 0;
    AutoStruct& car = CarOn(0, 0.6f, c.heading);
    ASSERT_EQ(car.Ai.KiRoadPos.segment, 0);
    Search(car, 0, c.targetT, c.useHeading);
    EXPECT_EQ(PathEdges(car), std::vector<int>{EdgeOf(0, !c.forward)}) << c.targetT << " " << c.useHeading;
    EXPECT_EQ(PathNodes(car), c.forward ? std::vector<int>({0, 1}) : std::vector<int>({1, 0}));
    FreeCarAiModule(car.Ai.AiModule);
    car.Ai.AiModule = nullptr;
  }
}

TEST_F(RoadPathTest, ThePathRunsFromTheOwnEdgeToTheTargetsEdge) {
  LoadRoads(Crossing());
  AutoStruct& car = CarOn(0, 0.5f, kEast);
  RoadRouteRequest r = Search(car, 4, 0.3f);  // its nearer end is its start, node 2
  EXPECT_EQ(r.startNode, 1);
  EXPECT_EQ(r.goalNode, 2);
  EXPECT_EQ(PathEdges(car), std::vector<int>({EdgeOf(0), EdgeOf(1), EdgeOf(4)}));
  EXPECT_EQ(PathNodes(car), std::vector<int>({0, 1, 2, 5}));
  // Nothing is rebuilt without the request for it.
  r.rebuild = -1;
  r.targetSegment = 2;
  BuildRoadPath(&car, r);
  EXPECT_EQ(car.Ai.KiPathEdgeCount, 3);
}

// Whatever the search finds -- a path, none, or a target that is no road
// -- the network's costs and class limit are as before; the car's road
// class keeps it off roads of a higher class.
TEST_F(RoadPathTest, ASearchLeavesTheNetworkAsItFoundIt) {
  testsupport::RoadNetFile f = Crossing();
  for (testsupport::RoadEdgeRecord& e : f.edges)
    if (e.segment == 2) e.classValue = 60;  // above the car's class (its top speed, 50 m/s)
  LoadRoads(f);
  RoadNetwork.classLimit = 500;
  std::vector<float> costs;
  for (int e = 0; e < RoadNetwork.edgeCount; ++e) costs.push_back(RoadNetwork.edges[e].cost);
  struct Case {
    int targetSegment;
    bool found;
  } cases[] = {{4, true}, {3, true}, {2, false}, {5, false}, {99, false}, {-1, false}};
  for (const Case& c : cases) {
    CarCount = 0;
    AutoStruct& car = CarOn(1, 0.5f, kWest);  // its way to node 1 is the turn round
    car.Ai.KiWasCruising = 0;
    Search(car, c.targetSegment, 0.5f);
    EXPECT_EQ(car.Ai.KiPathEdgeCount > 0, c.found) << c.targetSegment;
    EXPECT_EQ(RoadNetwork.classLimit, 500.0f) << c.targetSegment;
    for (int e = 0; e < RoadNetwork.edgeCount; ++e)
      EXPECT_EQ(RoadNetwork.edges[e].cost, costs[size_t(e)]) << e;
    FreeCarAiModule(car.Ai.AiModule);
    car.Ai.AiModule = nullptr;
  }
}

// A car that cruised onto a main road is not sent back along it by its
// first waypoint search; off the main roads, or not having cruised, it may
// turn round.
TEST_F(RoadPathTest, TheWayBackIsClosedForACarThatCruisedOntoAMainRoad) {
  struct Case {
    int16_t category;
    uint8_t wasCruising;
    bool found;
  } cases[] = {{0, 1, false}, {1, 1, false}, {2, 1, true}, {0, 0, true}};
  for (const Case& c : cases) {
    testsupport::RoadNetFile f = Crossing();
    SetCategory(f, 1, c.category);
    LoadRoads(f);
    CarCount = 0;
    AutoStruct& car = CarOn(1, 0.5f, kEast);  // heading for node 2, the target behind it
    car.Ai.KiWasCruising = c.wasCruising;
    Search(car, 0, 0.5f);
    if (c.found) {
      EXPECT_EQ(PathEdges(car), std::vector<int>({EdgeOf(1, true), EdgeOf(0, true)})) << c.category;
    } else {
      EXPECT_EQ(car.Ai.KiPathEdgeCount, 0) << c.category;
    }
    FreeCarAiModule(car.Ai.AiModule);
    car.Ai.AiModule = nullptr;
  }
}

// At the crossing the straight road weighs 1100 and each turn 1000; a road
// the car left recently weighs a twentieth for each time in its ring, a
// side road a tenth; a weight that truncates to nothing still counts 1.
// The draw picks the first candidate whose running total reaches it.
TEST_F(RoadPathTest, CruiseWeightsDecideTheDrawAtAJunction) {
  struct Case {
    int16_t straightCategory, turnCategory;
    int recentStraight;  // ring entries holding the straight road
    int32_t draw;
    int chosen;  // segment
  } cases[] = {
      {0, 0, 0, 0, 1},    {0, 0, 0, 1100, 1}, {0, 0, 0, 1101, 2}, {0, 0, 0, 2100, 2}, {0, 0, 0, 2101, 3},
      {0, 0, 0, 3099, 3}, {0, 0, 1, 55, 1},   {0, 0, 1, 56, 2},   {1, 0, 0, 110, 1},  {1, 0, 0, 111, 2},
      {0, 0, 8, 1, 1},    {0, 0, 8, 2, 2},    {0, 3, 0, 1101, 3}, {0, 2, 0, 1101, 3},  // no turn north
  };
  for (const Case& c : cases) {
    testsupport::RoadNetFile f = Crossing();
    SetCategory(f, 1, c.straightCategory);
    SetCategory(f, 2, c.turnCategory);
    LoadRoads(f);
    CarCount = 0;
    AutoStruct& car = CarOn(0, 0.5f, kEast);
    SetModule(car, "Cruising");
    for (int k = 0; k < c.recentStraight; ++k) car.Ai.KiRecentSegments[k] = 1;
    RoadRouteRequest r = Request(car);
    NextDrawIs(c.draw);
    ChooseCruiseRoute(&car, r);
    ASSERT_GE(car.Ai.KiPathEdgeCount, 2);
    EXPECT_EQ(RoadNetwork.edges[car.Ai.KiPathEdges[1]].segment, c.chosen)
        << "draw " << c.draw << ", categories " << c.straightCategory << "/" << c.turnCategory << ", recent "
        << c.recentStraight;
    EXPECT_EQ(r.rebuild, -1);
    EXPECT_EQ(car.Ai.KiPathNodes[0], 0);
    FreeCarAiModule(car.Ai.AiModule);
    car.Ai.AiModule = nullptr;
  }
}

// The cruise keeps the path ahead of the car: the edges it has left are
// dropped into its ring of recent segments, and the path grows again.
TEST_F(RoadPathTest, TheCruiseDropsTheRoadsBehindIntoItsRing) {
  LoadRoads(Crossing());
  AutoStruct& car = CarOn(0, 0.5f, kEast);
  SetModule(car, "Cruising");
  RoadRouteRequest r = Request(car);
  NextDrawIs(0);  // straight on
  ChooseCruiseRoute(&car, r);
  ASSERT_GE(car.Ai.KiPathEdgeCount, 2);
  ASSERT_EQ(car.Ai.KiPathEdges[1], EdgeOf(1));
  Place(car, road_ki_fixture::SegmentPoint(1, 0.2f), kEast);
  ASSERT_EQ(car.Ai.KiRoadPos.segment, 1);
  r = Request(car);
  ChooseCruiseRoute(&car, r);
  EXPECT_EQ(car.Ai.KiPathEdges[0], EdgeOf(1));
  EXPECT_EQ(car.Ai.KiPathNodes[0], 1);
  EXPECT_EQ(car.Ai.KiRecentSegments[0], 0);
  EXPECT_EQ(car.Ai.KiRecentIndex, 1);
}

TEST_F(RoadPathTest, AtADeadEndTheCruiseTurnsRound) {
  LoadRoads(Crossing());
  AutoStruct& car = CarOn(4, 0.97f, kEast);
  SetModule(car, "Cruising");
  RoadRouteRequest r = Request(car);
  ChooseCruiseRoute(&car, r);
  EXPECT_EQ(PathEdges(car), std::vector<int>{EdgeOf(4, true)});
  EXPECT_EQ(PathNodes(car), std::vector<int>({5, 2}));
  EXPECT_EQ(r.extendPast, 1);
}

TEST_F(RoadPathTest, TheCruisePathStopsGrowingAtSixtyThreeEdges) {
  // A hundred roads of 10 units in a row: 630 units when the cap stops it.
  std::vector<std::array<float, 3>> points;
  std::vector<LaneRoad> roads;
  for (int i = 0; i <= 100; ++i) points.push_back({float(i) * 10, 0, 0});
  for (int i = 0; i < 100; ++i) roads.push_back(LaneRoad{.from = i, .to = i + 1});
  LoadRoads(Roads(points, roads));
  AutoStruct& car = AddRoadCar(Vec3{2, 0, 0}, kEast);
  SetModule(car, "Cruising");
  RoadRouteRequest r = Request(car);
  ChooseCruiseRoute(&car, r);
  EXPECT_EQ(car.Ai.KiPathEdgeCount, 63);
  EXPECT_EQ(car.Ai.KiPathNodeCount, 64);
  for (int k = 0; k < 63; ++k) EXPECT_EQ(RoadNetwork.edges[car.Ai.KiPathEdges[k]].segment, k);
}

TEST_F(RoadPathTest, APathIsExtendedByItsStraightestContinuation) {
  LoadRoads(Crossing());
  AutoStruct& car = CarOn(0, 0.5f, kEast);
  Search(car, 0, 0.8f);
  ExtendPathPastTarget(&car);
  EXPECT_EQ(PathEdges(car), std::vector<int>({EdgeOf(0), EdgeOf(1)}));
  EXPECT_EQ(PathNodes(car), std::vector<int>({0, 1, 2}));
  // At the dead end there is nothing to add.
  ExtendPathPastTarget(&car);
  ExtendPathPastTarget(&car);
  EXPECT_EQ(PathEdges(car), std::vector<int>({EdgeOf(0), EdgeOf(1), EdgeOf(4)}));
}

// A waypoint follower keeps the path that still leads to its waypoint,
// trimmed to the road it is on, and searches anew when the waypoint moves
// off it; a waypoint the tables do not hold gives no path.
TEST_F(RoadPathTest, TheWaypointPathIsKeptTrimmedOrSearched) {
  LoadRoads(Crossing());
  testsupport::WypFile w;
  w.routes = {testsupport::WypRoute{"Route", 0, 2}};
  w.waypoints.resize(2);
  w.waypoints[0].roadSegment = 4;
  w.waypoints[0].roadT = 0.5f;
  w.waypoints[1].roadSegment = 2;
  w.waypoints[1].roadT = 0.8f;
  dir_.Write("Route.wyp", testsupport::BuildWyp(w));
  ASSERT_TRUE(LoadWaypointFile("Route.wyp"));
  AutoStruct& car = CarOn(0, 0.5f, kEast);
  car.Ai.KiRoute = 0;
  car.Ai.KiRoutePos = 0;
  SetModule(car, "Waypoint");
  ASSERT_EQ(car.Ai.KiTarget, 0);
  RefreshRoute(&car);
  EXPECT_EQ(PathEdges(car), std::vector<int>({EdgeOf(0), EdgeOf(1), EdgeOf(4)}));
  // On: the path is trimmed to the car's road.
  Place(car, road_ki_fixture::SegmentPoint(1, 0.5f), kEast);
  RefreshRoute(&car);
  EXPECT_EQ(PathEdges(car), std::vector<int>({EdgeOf(1), EdgeOf(4)}));
  EXPECT_EQ(PathNodes(car), std::vector<int>({1, 2, 5}));
  // The next waypoint lies elsewhere: searched again, back round.
  car.Ai.KiTarget = 1;
  RefreshRoute(&car);
  EXPECT_EQ(PathEdges(car), std::vector<int>({EdgeOf(1, true), EdgeOf(2)}));
  // A waypoint index outside the table: nothing changes.
  car.Ai.KiTarget = 2;
  RefreshRoute(&car);
  EXPECT_EQ(car.Ai.KiPathEdgeCount, 2);
}

// A hunted car off the road network is no target: the hunter's path is
// empty and it stands.
TEST_F(RoadPathTest, ATargetOffTheNetworkCountsAsNone) {
  LoadRoads(Crossing());
  AutoStruct& hunter = CarOn(0, 0.5f, kEast);
  AutoStruct& hunted = AddRoadCar(Vec3{1000, 0, 0}, kEast);
  SetModule(hunter, "Hunt", float(hunted.SlotIndex), 10, 2);
  hunted.Ai.KiRoadPos.segment = -1;
  hunter.State.Speed = 5;
  DriveOnRoadNet(&hunter);
  EXPECT_EQ(hunter.Ai.KiPathEdgeCount, 0);
  EXPECT_EQ(hunter.Throttle, 0.0f);
  EXPECT_EQ(hunter.Controls.Brake, 1.0f);
}

}  // namespace
