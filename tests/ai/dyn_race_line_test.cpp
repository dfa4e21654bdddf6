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
      {0, 30.00f, 30.00f, 900.00f},      {5, 28.68f, 28.93f, 1062.67f},     {10, 18.77f, 20.73f, 1244.18f},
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

// ---- The speed plan ------------------------------------------------------------------------

SpeedQuery AtSpeed(float speed, float verticalSpeed = 0, float grip = 1) {
  SpeedQuery q;
  q.speed = speed;
  q.verticalSpeed = verticalSpeed;
  q.grip = grip;
  return q;
}

TEST_F(PlannerTest, OnAStraightTheSpeedIsTheStationsLimit) {
  LoadRoads(Straight());
  Plan(Path(0, 4), {0, 0, 100}, kAlongZ);
  SpeedQuery q = AtSpeed(20);
  const float walked = planner_.PlanSpeed(q);
  EXPECT_EQ(q.targetSpeed, 1000.0f);
  EXPECT_EQ(q.brake, 0.0f);
  EXPECT_EQ(q.relaxed, 1);
  // It walks as far as the car would take to stop: 20^2 / (2 x 12) m.
  EXPECT_NEAR(walked, 10 * 400.0f / 24, 40);

  // The driver lowers a station within 10 m (an exact stop): that is the
  // speed to hold; a car not faster than it need not brake.
  planner_.merged[2].speedLimit = 15;
  q = AtSpeed(10);
  planner_.PlanSpeed(q);
  EXPECT_EQ(q.targetSpeed, 15.0f);
  EXPECT_EQ(q.brake, 0.0f);
  q = AtSpeed(20);
  planner_.PlanSpeed(q);
  EXPECT_EQ(q.targetSpeed, 15.0f);
  EXPECT_GT(q.brake, 0.0f);
  EXPECT_EQ(q.relaxed, 0);
}

TEST_F(PlannerTest, ATriggerAheadStopsTheCarUnlessIgnoredOrAlreadyAround) {
  LoadRoads(Straight());
  car_ = MakeObstacle(0, {0, 0, 100});
  planner_.ownBody = &car_;
  struct Case {
    const char* what;
    float triggerZ, speed;
    bool ignore;
    float target, brake;
  };
  const Case cases[] = {
      {"within 10 m", 160, 10, false, 0, 1},
      {"within 10 m, ignored", 160, 10, true, 1000, 0},
      {"60 m ahead, stopping short of it", 700, 30, false, 1000, 0},
      {"60 m ahead, too fast to stop", 700, 40, false, 0, 1},
      {"round the car", 110, 10, false, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Obstacle trigger = MakeObstacle(7, {0, -10, c.triggerZ}, {30, 0, 30}, 40);
    List({&trigger});
    Plan(Path(0, 4), {0, 0, 100}, kAlongZ, nullptr, c.ignore);
    SpeedQuery q = AtSpeed(c.speed);
    planner_.PlanSpeed(q);
    EXPECT_EQ(q.targetSpeed, c.target);
    EXPECT_EQ(q.brake, c.brake);
  }
}

TEST_F(PlannerTest, ACrestLeavesATenthOfAMetrePerSecondSquaredToTurnWith) {
  // A left-hand bend of 80 m, flat, and the same bend falling 4 in 10 (a
  // car arriving level lifts off over its edge).
  auto bend = [](float fall) {
    std::vector<std::array<float, 3>> points;
    for (int k = 0; k <= 12; ++k) {
      const float a = 0.3f * float(k);
      points.push_back({800 * std::cos(a), -fall * 800 * a, 800 * std::sin(a)});
    }
    testsupport::RoadNetFile roads = MakeRoadChain(points, 10, false, 1);
    return roads;
  };
  float target[2];
  for (int crest = 0; crest < 2; ++crest) {
    LoadRoads(bend(crest ? 0.4f : 0.0f));
    // At the third node (the chain's first segments bend in from its end).
    const RoadSegment& at = RoadNetwork.segments[2];
    Plan(Path(2, 10), V(at.start), V(at.startTangent));
    ASSERT_GE(planner_.mergedCount, 3);
    SpeedQuery q = AtSpeed(20);
    planner_.PlanSpeed(q);
    target[crest] = q.targetSpeed;
    EXPECT_EQ(q.relaxed, 0);
    const float r = std::fabs(Merged(1).turnRadius);
    EXPECT_NEAR(target[crest], std::sqrt(r * (crest ? 0.1f : 12.0f)), 0.05f * target[crest]);
  }
  EXPECT_NEAR(target[1] / target[0], std::sqrt(0.1f / 12), 0.01f);
}

TEST_F(PlannerTest, ASharpBendOrNoPathIsNoRelaxedDrive) {
  LoadRoads(Straight());
  SpeedQuery q = AtSpeed(20);
  const float walked = planner_.PlanSpeed(q);  // nothing planned yet
  EXPECT_EQ(walked, 0.0f);
  EXPECT_EQ(q.targetSpeed, 0.0f);
  EXPECT_EQ(q.brake, 1.0f);
  EXPECT_EQ(q.relaxed, 0);

  // A ring of 30 m: turns under 40 m are never relaxed, even slowly.
  std::vector<std::array<float, 3>> ring;
  for (int k = 0; k < 16; ++k) {
    const float a = 6.2831853f * float(k) / 16;
    ring.push_back({300 * std::cos(a), 0, 300 * std::sin(a)});
  }
  LoadRoads(MakeRoadChain(ring, 10, true, 1));
  Plan(Path(0, 16), {300, 0, 10}, kAlongZ);
  q = AtSpeed(3);
  planner_.PlanSpeed(q);
  EXPECT_EQ(q.relaxed, 0);
  EXPECT_EQ(q.brake, 0.0f);
}

TEST_F(PlannerTest, AStationRepeatedInPlaceChangesNothingInTheSpeedPlan) {
  LoadRoads(Straight());
  Plan(Path(0, 4), {0, 0, 100}, kAlongZ);
  // A falling car (the road pushes it up at every station).
  SpeedQuery once = AtSpeed(30, -1);
  const float walkedOnce = planner_.PlanSpeed(once);
  // The first station twice: a step of no length, which must not divide
  // the vertical motion by a time of 0.
  for (int k = planner_.mergedCount; k > 0; --k) planner_.merged[k] = planner_.merged[k - 1];
  ++planner_.mergedCount;
  SpeedQuery twice = AtSpeed(30, -1);
  const float walkedTwice = planner_.PlanSpeed(twice);
  EXPECT_EQ(walkedTwice, walkedOnce);
  EXPECT_EQ(twice.targetSpeed, once.targetSpeed);
  EXPECT_EQ(twice.brake, once.brake);
  EXPECT_TRUE(std::isfinite(walkedTwice));
}

// ---- Look-ups on the merged path --------------------------------------------------------

TEST_F(PlannerTest, APositionOnThePathMapsBackToTheRoad) {
  // Straights 500 units long meeting at nodes z = 500, 1000, 1500 through
  // transitions that leave 100 units before each node and join 100 after.
  LoadRoads(MakeRoadChain(Line(8, {0, 0, 0}, {0, 0, 500}), 60, false));
  struct Case {
    const char* what;
    bool backward;
    float carZ, atZ, atX;
    bool found;
    int segment;
    float t;
  };
  const Case cases[] = {
      {"behind the path", false, 100, 50, 0, false, -1, 0},
      {"on a segment", false, 100, 300, 12, true, 0, 0.6f},
      {"in a junction, before it", false, 100, 470, 0, true, 0, 0.94f},
      {"in a junction, past it", false, 100, 530, 0, true, 1, 0.06f},
      {"backwards, before the junction", true, 1400, 530, 0, true, 1, 0.06f},
      {"backwards, past the junction", true, 1400, 470, 0, true, 0, 0.94f},
      {"backwards, on a segment", true, 1400, 1200, -12, true, 2, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int node = c.backward ? 3 : 0;
    Plan(Path(node, 3, c.backward), {0, 0, c.carZ}, {0, 0, c.backward ? -1.0f : 1.0f});
    ASSERT_GE(planner_.mergedCount, 3);
    PathProjection p;
    p.position[0] = c.atX;
    p.position[2] = c.atZ;
    ASSERT_EQ(planner_.ProjectOntoPath(p), c.found);
    if (!c.found) continue;
    EXPECT_EQ(p.segment, c.segment);
    EXPECT_NEAR(p.t, c.t, 0.01f);
    EXPECT_NEAR(p.sideOffset, c.backward ? -c.atX : c.atX, 0.1f);
    EXPECT_NEAR(p.frame[6], 0, 1e-3f);
    EXPECT_NEAR(p.frame[8], c.backward ? -1 : 1, 1e-3f);
  }
}

TEST_F(PlannerTest, TheStationAtARoadPositionIsTheFirstPastIt) {
  LoadRoads(Straight());
  for (const bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backwards" : "forwards");
    Plan(Path(backward ? 8 : 0, 4, backward), {0, 0, backward ? 7900.0f : 100.0f},
         {0, 0, backward ? -1.0f : 1.0f});
    ASSERT_GE(planner_.mergedCount, 3);
    // Segment 1 runs from z = 1000 to 2000 (segment 6 from 6000 to 7000).
    const int segment = backward ? 6 : 1;
    const float z = backward ? 6500 : 1500, ahead = backward ? -1 : 1;
    const int i = planner_.FindStationAtRoadPos(segment, 0.5f);
    ASSERT_GE(i, 1);
    EXPECT_GT((Merged(i).roadPoint[2] - z) * ahead, 0.0f);
    EXPECT_LE((Merged(i - 1).roadPoint[2] - z) * ahead, 0.0f);
    // Past the segment's end: its last station.
    const int end = planner_.FindStationAtRoadPos(segment, backward ? 0.0f : 1.0f);
    EXPECT_EQ(Merged(end).piece, Merged(i).piece);
    EXPECT_NE(Merged(end + 1).piece, Merged(i).piece);
    EXPECT_EQ(planner_.FindStationAtRoadPos(9, 0.5f), -1) << "a segment the path does not use";
  }
}

// ---- Obstacles along the path -------------------------------------------------------------

// Where the obstacle ended up in the plan: not recorded, ignored, or placed.
enum class Fate { kNotCollected, kIgnored, kRecorded };
Fate FateOf(const DynRaceLine& planner, const IObstacleBase* o) {
  for (int i = 0; i < planner.obstacleCount; ++i)
    if (planner.obstacles[i].obstacle == o)
      return planner.obstacles[i].distance == -1000 ? Fate::kIgnored : Fate::kRecorded;
  return Fate::kNotCollected;
}

TEST_F(PlannerTest, OnlyObstaclesOnTheRoadAndNotOwnAreCollected) {
  LoadRoads(Straight());
  car_ = MakeObstacle(0, {0, 0, 300});  // the car itself, standing on the path
  trailer_ = MakeObstacle(2, {0, 0, 900});
  planner_.ownBody = &car_;
  planner_.ownTrailer = &trailer_;
  struct Case {
    const char* what;
    Obstacle obstacle;
    bool ignoreTriggers;
    Fate fate;
  };
  const Case cases[] = {
      {"260 to the side", MakeObstacle(1, {260, 0, 600}), false, Fate::kNotCollected},
      {"240 to the side", MakeObstacle(1, {240, 0, 600}), false, Fate::kRecorded},
      {"240 to the other side", MakeObstacle(1, {-240, 0, 600}), false, Fate::kRecorded},
      {"40 above the road", MakeObstacle(3, {0, 40, 600}), false, Fate::kIgnored},
      {"25 below the road", MakeObstacle(3, {0, -25, 600}), false, Fate::kRecorded},
      {"a trigger", MakeObstacle(7, {0, 0, 600}), false, Fate::kRecorded},
      {"a trigger, ignored", MakeObstacle(7, {0, 0, 600}), true, Fate::kIgnored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Obstacle o = c.obstacle;
    List({&car_, &o, &trailer_});
    Plan(Path(0, 4), {0, 0, 100}, kAlongZ, nullptr, c.ignoreTriggers);
    EXPECT_EQ(FateOf(planner_, &o), c.fate);
    EXPECT_EQ(FateOf(planner_, &car_), Fate::kNotCollected);
    EXPECT_EQ(FateOf(planner_, &trailer_), Fate::kIgnored);
  }
}

// The level-0 station nearest to z along the straight.
const PathStation& FineStationAt(const DynRaceLine& planner, float z) {
  int best = 0;
  for (int k = 1; k < planner.levelCount[0]; ++k)
    if (std::fabs(planner.levels[0][k].roadPoint[2] - z) <
        std::fabs(planner.levels[0][best].roadPoint[2] - z))
      best = k;
  return planner.levels[0][best];
}

TEST_F(PlannerTest, ObstaclesNarrowOrBlockTheCorridor) {
  // The road's corridor is -50 .. 50 (60 to either side, margin 10); the
  // obstacles stand 300 ahead, listed in this order; their spans reach the
  // margin beyond their boxes.
  LoadRoads(Straight());
  struct Case {
    const char* what;
    std::vector<std::array<float, 2>> obstacles;  // lateral place, half width
    float left, right, blockedFrom, blockedTo;
  };
  const Case cases[] = {
      {"one in the middle: pass it on one side", {{0, 10}}, -50, 50, -20, 20},
      {"one over the left edge", {{-45, 10}}, -25, 50, 0, 0},
      {"one over both edges", {{0, 70}}, 0, 0, 0, 0},
      {"beside the corridor", {{-80, 10}}, -50, 50, 0, 0},
      {"a second beside the first: two gaps", {{-10, 10}, {35, 10}}, -50, 15, -30, 10},
      {"a second leaves one gap", {{-10, 10}, {-40, 5}}, 10, 50, 0, 0},
      {"nothing free left", {{-10, 10}, {0, 60}}, 0, 0, 0, 0},
      {"three gaps: the narrow first dropped", {{-33, 5}, {20, 5}}, -18, 50, 5, 35},
      {"three gaps: the narrow middle dropped", {{-25, 5}, {10, 5}}, -50, 50, -40, 25},
      {"three gaps: else the last dropped", {{-20, 5}, {32, 5}}, -50, 17, -35, -5},
      {"three gaps: of equals the last dropped", {{-20, 5}, {25, 5}}, -50, 10, -35, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Obstacle> obstacles;
    for (const auto& o : c.obstacles) obstacles.push_back(MakeObstacle(1, {o[0], 0, 150}, {o[1], 0, 20}));
    List(obstacles);
    Plan(Path(0, 4), {0, 0, 0}, kAlongZ);
    ASSERT_GE(planner_.mergedCount, 3);
    const PathStation& s = FineStationAt(planner_, 150);
    EXPECT_EQ(s.leftLimit, c.left);
    EXPECT_EQ(s.rightLimit, c.right);
    EXPECT_EQ(s.blockedFrom, c.blockedFrom);
    EXPECT_EQ(s.blockedTo, c.blockedTo);
    // The line keeps inside the corridor and out of the blocked span.
    EXPECT_GE(s.lineOffset, s.leftLimit);
    EXPECT_LE(s.lineOffset, s.rightLimit);
    if (s.blockedFrom != 0 || s.blockedTo != 0) {
      EXPECT_TRUE(s.lineOffset <= s.blockedFrom || s.lineOffset >= s.blockedTo) << s.lineOffset;
    }
    // Stations well clear of the boxes keep the road's corridor.
    const PathStation& clear = FineStationAt(planner_, 64);
    EXPECT_NEAR(clear.leftLimit, -50.0f, 1e-3f);
    EXPECT_NEAR(clear.rightLimit, 50.0f, 1e-3f);
  }
}

TEST_F(PlannerTest, TheTargetDrawsTheLineIntoIt) {
  LoadRoads(Straight());
  DynRaceLine::FakeObstacle waypoint;
  waypoint.position[0] = 40;
  waypoint.position[2] = 150;
  Plan(Path(0, 4), {-20, 0, 0}, kAlongZ, &waypoint);
  ASSERT_GE(planner_.mergedCount, 3);
  const PathStation& s = FineStationAt(planner_, 150);
  // Its box (+-30) with the margin, within the road's corridor.
  EXPECT_EQ(s.leftLimit, 0.0f);
  EXPECT_NEAR(s.rightLimit, 50.0f, 1e-3f);
  EXPECT_EQ(s.blockedFrom, 0.0f);
  EXPECT_GE(s.lineOffset, 0.0f);
  EXPECT_EQ(FateOf(planner_, &waypoint), Fate::kRecorded);
}

TEST_F(PlannerTest, AnObstacleComingTowardsTheCarIsMetEarlier) {
  LoadRoads(Straight());
  car_ = MakeObstacle(0, {0, 0, 0});
  car_.velocity[2] = 40;
  planner_.ownBody = &car_;
  Obstacle oncoming = MakeObstacle(1, {20, 0, 500});
  oncoming.velocity[2] = -20;
  Obstacle standing = MakeObstacle(1, {-20, 0, 1010});
  List({&oncoming, &standing});
  Plan(Path(0, 4), {0, 0, 0}, kAlongZ);
  ASSERT_GE(planner_.mergedCount, 3);
  ASSERT_EQ(planner_.obstacleCount, 2);
  for (int i = 0; i < planner_.obstacleCount; ++i) {
    const PathObstacle& o = planner_.obstacles[i];
    if (o.obstacle == &oncoming) {
      // Met where the car will be some way into the second it takes it
      // there, not where it stands now; the line passes it on its left.
      EXPECT_GT(o.distance, 250.0f);
      EXPECT_LT(o.distance, 450.0f);
      EXPECT_NEAR(o.lineOffsetAt, 20, 0.1f);
      for (int k = 0; k < planner_.mergedCount; ++k) {
        const PathStation& s = Merged(k);
        if (std::fabs(s.roadDistance - o.distance) > 15) continue;
        EXPECT_EQ(s.blockedFrom, 0.0f) << k;
        EXPECT_EQ(s.blockedTo, 40.0f) << k;
        EXPECT_LE(s.lineOffset, 0.0f) << k;
      }
    } else {
      EXPECT_NEAR(o.distance, 1010, 1);
      EXPECT_EQ(o.station, -1) << "beyond the finer levels";
    }
  }

  // Closing as fast as the car drives, its predicted place swings past the
  // end of a finer level: it is left to the next level, never forgotten.
  car_.velocity[2] = 20;
  oncoming.position[2] = 600;
  List({&oncoming});
  Plan(Path(0, 4), {0, 0, 0}, kAlongZ);
  ASSERT_EQ(planner_.obstacleCount, 1);
  EXPECT_GT(planner_.obstacles[0].distance, 0.0f);
  EXPECT_LT(planner_.obstacles[0].distance, 600.0f);
}

}  // namespace
