// The path planner: its lifecycle, level 3 along the road path, the
// corridors and the relaxed line, the finer levels, the merged path with its
// turn radii, speed plan and look-ups, and the obstacles along the path.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "planner_fixture.h"

namespace {

using namespace planner_fixture;
using testsupport::MakeRoadChain;

// A straight two-way road along +z from the origin: nodes every `step`
// units, `halfWidth` to either side, its junctions without transitions (so
// the segments' pieces meet end to end).
testsupport::RoadNetFile Straight(int nodes = 12, float step = 1000, float halfWidth = 60) {
  testsupport::RoadNetFile roads = MakeRoadChain(Line(nodes, {0, 0, 0}, {0, 0, step}), halfWidth, false);
  roads.transitions.clear();
  for (auto& n : roads.nodes) n.transitionCount = n.firstTransition = 0;
  return roads;
}

const Vec3 kAlongZ{0, 0, 1};

// ---- Lifecycle ---------------------------------------------------------------------

TEST_F(PlannerTest, LifecycleKeepsTheArraysUntilFreedAndPlansAfterReset) {
  EXPECT_EQ(CreateCarAiModule(), nullptr) << "no road network, no planner";
  LoadRoads(Straight());
  DynRaceLine* module = CreateCarAiModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->capacity, 96);
  EXPECT_EQ(module->roadNet, &RoadNetwork);
  EXPECT_EQ(module->scale, 0.5f);
  EXPECT_EQ(module->lookahead, 2000.0f);
  EXPECT_EQ(module->margin, 10.0f);

  const std::vector<int16_t> edges = Path(0, 3);
  PlanRequest r;
  r.pathEdges = edges.data();
  r.pathEdgeCount = int32_t(edges.size());
  r.position[2] = 100;
  r.heading[2] = 1;
  module->Plan(r);
  ASSERT_GE(module->mergedCount, 3);
  EXPECT_NE(module->scale, 0.5f) << "the first plan sets the spacing ratio";

  // A script switching the car's mode: the plan is gone, the arrays stay.
  module->lookahead = 4000;
  module->Reset();
  EXPECT_EQ(module->mergedCount, 0);
  EXPECT_EQ(module->levelCount[3], 0);
  EXPECT_EQ(module->lookahead, 2000.0f);
  EXPECT_EQ(module->scale, 0.5f);
  ASSERT_NE(module->merged, nullptr);
  module->Plan(r);
  EXPECT_GE(module->mergedCount, 3) << "a plan right after Reset needs no Allocate";

  // Freed (as at the end of a replay): no arrays, no plan, the queries say so.
  module->Free();
  EXPECT_EQ(module->merged, nullptr);
  module->Plan(r);
  EXPECT_EQ(module->mergedCount, 0);
  SpeedQuery q;
  q.speed = 10;
  module->PlanSpeed(q);
  EXPECT_EQ(q.targetSpeed, 0.0f);
  EXPECT_EQ(q.brake, 1.0f);
  PathProjection p;
  EXPECT_FALSE(module->ProjectOntoPath(p));
  EXPECT_EQ(module->FindStationAtRoadPos(0, 0.5f), -1);
  FreeCarAiModule(module);
}

TEST(PlannerTarget, TheWaypointStandInAnswersAsTheDriverFilledIt) {
  DynRaceLine::FakeObstacle target;
  target.position[0] = 5;
  IObstacleBase& o = target;
  EXPECT_EQ(o.GetObstacleType(), 6);
  EXPECT_EQ(o.GetObstacleState(), 0);
  EXPECT_EQ(o.GetMass(), 1.0f);
  EXPECT_EQ(o.GetPosition().x, 5.0f);
  EXPECT_EQ(o.GetOrientation(), &target.orientation);
  float box[6];
  o.GetLocalBounds(box);
  EXPECT_EQ(box[0], -30.0f);
  EXPECT_EQ(box[1], 0.0f);
  EXPECT_EQ(box[4], 30.0f);
}

// ---- Level 3 ----------------------------------------------------------------------------

TEST_F(PlannerTest, LevelThreeStartsAtTheCarAndReachesTheLookAhead) {
  LoadRoads(Straight());
  struct Case {
    const char* what;
    float carZ;
    float firstZ;  // the road point of level 3's first station
  };
  // Samples every 1000 / ceil(1000 / 360) = 333.3 units along each edge.
  const Case cases[] = {
      {"behind the path's first sample", -200, 0},
      {"on the first edge", 400, 333.33f},
      {"just past a sample", 667, 666.67f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plan(Path(0, 6), {0, 0, c.carZ}, kAlongZ);
    ASSERT_GE(planner_.levelCount[3], 2);
    EXPECT_NEAR(Station(3, 0).roadPoint[2], c.firstZ, 0.05f);
    EXPECT_EQ(planner_.levelFirst[3], 0);
    // Stations every 333 units until 2000 units are covered.
    const PathStation& last = Station(3, planner_.levelCount[3] - 1);
    const float covered = last.roadPoint[2] - Station(3, 0).roadPoint[2];
    EXPECT_GE(covered, 1999.9f);
    EXPECT_LT(covered, 2000 + 333.4f);
    EXPECT_NEAR(Station(3, 1).roadPoint[2] - Station(3, 0).roadPoint[2], 333.33f, 0.05f);
    EXPECT_EQ(Station(3, 2).stripLength, 0.0f + Station(3, 3).roadDistance - Station(3, 2).roadDistance);
    EXPECT_EQ(last.stripLength, 0.0f);
  }
}

TEST_F(PlannerTest, PathEdgesEndAtTheLookAheadOrAtAnEdgeThatIsNone) {
  LoadRoads(Straight());
  // The car is somewhere on the first edge: edges are taken while the sum
  // of the ones after it is below the look-ahead.
  planner_.lookahead = 100;  // counts as 1500
  Plan(Path(0, 8), {0, 0, 10}, kAlongZ);
  EXPECT_EQ(planner_.pathEdgeCount, 3);
  planner_.lookahead = 4500;
  Plan(Path(0, 8), {0, 0, 10}, kAlongZ);
  EXPECT_EQ(planner_.pathEdgeCount, 6);
  EXPECT_GE(Station(3, planner_.levelCount[3] - 1).roadPoint[2] - Station(3, 0).roadPoint[2], 4499.9f);

  std::vector<int16_t> broken = Path(0, 8);
  broken[2] = int16_t(RoadNetwork.edgeCount);  // not an edge of this network
  Plan(broken, {0, 0, 10}, kAlongZ);
  EXPECT_EQ(planner_.pathEdgeCount, 2);
  EXPECT_GE(planner_.mergedCount, 3);

  Plan({}, {0, 0, 10}, kAlongZ);
  EXPECT_EQ(planner_.mergedCount, 0) << "no edges, no plan";
  // A car past the end of its path: fewer than two stations, no plan.
  Plan(Path(0, 1), {0, 0, 1200}, kAlongZ);
  EXPECT_EQ(planner_.mergedCount, 0);
}

TEST_F(PlannerTest, AHeadingAgainstThePathIsTurnedRound) {
  LoadRoads(Straight());
  // Driving the road backwards on its back edges; the car faces the other
  // way (a car about to turn round) and stands 20 units off the middle.
  Plan(Path(8, 4, true), {-20, 0, 7500}, kAlongZ);
  ASSERT_GE(planner_.mergedCount, 3);
  EXPECT_EQ(planner_.request.heading[2], -1.0f);
  EXPECT_NEAR(Station(3, 0).forward[2], -1.0f, 1e-5f);
  // Seen along the path, the car stands 20 units to the positive side.
  EXPECT_NEAR(Station(3, 0).lateral[0], -1.0f, 1e-5f);
  EXPECT_NEAR(Merged(0).lineOffset, 20.0f, 0.01f);
}

// ---- Corridors and the relaxed line -----------------------------------------------------

TEST_F(PlannerTest, ARoadNarrowerThanTwiceTheMarginLeavesItsMiddle) {
  testsupport::RoadNetFile roads = Straight(12, 1000, 12);
  for (auto& s : roads.segments)
    for (auto& sample : s.profile) sample[3] = 6;  // the positive edge only 6 out
  LoadRoads(roads);
  planner_.margin = 12;  // a car 20 wide
  Plan(Path(0, 4), {30, 0, 100}, kAlongZ);
  ASSERT_GE(planner_.mergedCount, 3);
  // -12 + 12 and 6 - 12 cross: the corridor is their mean, -3 (the far
  // end stays pinned where level 3 began it, on the road's curve).
  for (int k = 0; k < planner_.mergedCount - 1; ++k) {
    EXPECT_NEAR(Merged(k).leftLimit, -3, 1e-4f) << k;
    EXPECT_NEAR(Merged(k).rightLimit, -3, 1e-4f) << k;
    EXPECT_NEAR(Merged(k).lineOffset, -3, 1e-3f) << k;
  }
}

TEST_F(PlannerTest, TheRelaxationSweepsAtLeastSevenTimesAndLevelsShrinkNearTheCar) {
  LoadRoads(Straight(30, 360));
  // Straight and centred: nothing moves, still 7 sweeps a level.
  Plan(Path(0, 4), {0, 0, 0}, kAlongZ);
  ASSERT_GE(planner_.mergedCount, 3);
  for (int level = 0; level < 4; ++level) EXPECT_EQ(planner_.sweeps[level], 7) << level;

  // Level 3 of 5 stations (four 360-unit edges and the path's end): level 2
  // takes 8 stations; one of 20 stations gives at most 16.
  struct Case {
    int edges;
    float lookahead;
    int level3, level2;
  };
  for (const Case& c : {Case{4, 1500, 5, 8}, Case{30, 6840, 20, 16}}) {
    planner_.lookahead = c.lookahead;
    Plan(Path(0, c.edges), {0, 0, 0}, kAlongZ);
    EXPECT_EQ(planner_.levelCount[3], c.level3);
    EXPECT_LE(planner_.levelCount[2], c.level2);
    EXPECT_GE(planner_.levelCount[2], 8);
    // Level 0 steps about 32 units at the car.
    EXPECT_NEAR(Station(0, 2).roadDistance - Station(0, 1).roadDistance, 32, 1.0f);
  }
}

// A left-hand bend of 90 degrees and radius 1000 between two straights,
// 60 units to either side of the middle.
testsupport::RoadNetFile Bend() {
  std::vector<std::array<float, 3>> points;
  for (int i = 0; i < 4; ++i) points.push_back({0, 0, float(i) * 500});
  for (int k = 1; k <= 6; ++k) {
    const float a = 1.5707963f * float(k) / 6;
    points.push_back({-1000 + 1000 * std::cos(a), 0, 1500 + 1000 * std::sin(a)});
  }
  for (int i = 1; i <= 4; ++i) points.push_back({-1000 - float(i) * 500, 0, 2500});
  return MakeRoadChain(points, 60, false);
}

TEST_F(PlannerTest, AGoldenLineCutsTheBend) {
  LoadRoads(Bend());
  planner_.lookahead = 3000;
  // The car 30 units right of the middle, 600 units before the bend.
  Plan(Path(0, 13), {30, 0, 900}, kAlongZ);
  ASSERT_EQ(planner_.mergedCount, 26);
  const int counts[4] = {10, 10, 10, 10}, links[4] = {5, 4, 4, -1};
  for (int level = 0; level < 4; ++level) {
    EXPECT_EQ(planner_.levelCount[level], counts[level]) << level;
    EXPECT_EQ(planner_.levelLink[level], links[level]) << level;
    EXPECT_EQ(planner_.levelFirst[level], 0) << level;
    EXPECT_GT(planner_.sweeps[level], 6) << level;
    EXPECT_LT(planner_.sweeps[level], 500) << level;
  }
  // Checked by hand: the line starts where the car stands, drifts in from
  // the outer side, keeps to the inner edge of the corridor (-50: 60 less
  // the margin) round the apex, and runs back to the middle at the far end
  // where level 3 pinned it; its tightest turn (some 105 m against the
  // road's 100) is wider than the road's, as a line that cuts a bend is.
  struct Golden {
    int station;
    float lineOffset, x, z;
  };
  const Golden golden[] = {
      {0, 30.00f, 30.00f, 900.00f},      {5, 28.68f, 28.93f, 1062.67f},    {10, 18.77f, 20.73f, 1244.18f},
      {15, -29.28f, -39.46f, 1638.90f},  {18, -50.00f, -177.33f, 1974.94f}, {20, -50.00f, -328.30f, 2171.70f},
      {23, -31.84f, -984.94f, 2467.69f}, {25, 0.00f, -1500.00f, 2500.00f},
  };
  for (const Golden& g : golden) {
    const PathStation& s = Merged(g.station);
    EXPECT_NEAR(s.lineOffset, g.lineOffset, 0.5f) << g.station;
    EXPECT_NEAR(s.linePoint[0], g.x, 0.5f) << g.station;
    EXPECT_NEAR(s.linePoint[2], g.z, 0.5f) << g.station;
  }
  float tightest = 1e9f;
  for (int k = 0; k < planner_.mergedCount; ++k) {
    EXPECT_LT(Merged(k).turnRadius, 0.0f) << "a left-hand bend throughout, " << k;
    tightest = std::min(tightest, std::fabs(Merged(k).turnRadius));
    EXPECT_GE(Merged(k).lineOffset, Merged(k).workLeft - 1e-3f) << k;
    EXPECT_LE(Merged(k).lineOffset, Merged(k).workRight + 1e-3f) << k;
  }
  EXPECT_NEAR(tightest, 105.6f, 1.0f);
}

// ---- The merged path -------------------------------------------------------------------

TEST_F(PlannerTest, TheMergedPathRunsFromTheFineLevelOutAndMeasuresItsTurns) {
  // A circle of radius 600 (60 m) whose corridor is its middle line alone.
  std::vector<std::array<float, 3>> ring;
  for (int k = 0; k < 24; ++k) {
    const float a = 6.2831853f * float(k) / 24;
    ring.push_back({600 * std::cos(a), 0, 600 * std::sin(a)});
  }
  LoadRoads(MakeRoadChain(ring, 10, true, 1));
  planner_.margin = 10;
  Plan(Path(0, 24), {600, 0, 20}, {0, 0, 1});
  ASSERT_GE(planner_.mergedCount, 3);
  // Level 0 whole from the car, then each coarser level from where the finer
  // one ended; no two stations closer than half the spacing before them.
  const int fine = planner_.levelCount[0] - planner_.levelFirst[0];
  for (int k = 0; k < fine; ++k)
    EXPECT_EQ(Merged(k).roadDistance, Station(0, planner_.levelFirst[0] + k).roadDistance) << k;
  for (int k = 2; k < planner_.mergedCount; ++k) {
    const float before = Merged(k - 1).lineDistance - Merged(k - 2).lineDistance;
    EXPECT_GE(Merged(k).lineDistance - Merged(k - 1).lineDistance, 0.5f * before) << k;
    EXPECT_EQ(Merged(k).speedLimit, 1000.0f);
  }
  EXPECT_EQ(Merged(0).lineDistance, 0.0f);
  EXPECT_EQ(Merged(0).roadPointDistance, 0.0f);
  // Round to the left, as the bend: the radii are negative, 1.1 x 60 m
  // after the smoothing.
  for (int k = 0; k < planner_.mergedCount; ++k) EXPECT_NEAR(Merged(k).turnRadius, -66.0f, 1.0f) << k;

  // A straight: no radius at all.
  LoadRoads(Straight());
  Plan(Path(0, 4), {0, 0, 100}, kAlongZ);
  for (int k = 0; k < planner_.mergedCount; ++k) {
    EXPECT_EQ(Merged(k).turnRadius, 0.0f) << k;
    EXPECT_EQ(Merged(k).curvature, 0.0f) << k;
  }
}

}  // namespace
