// Ten thousand plans on random road networks (winding chains with junction
// transitions and bent grids without), from random places and headings,
// with random obstacles, targets, margins and look-aheads: every station,
// speed plan and look-up comes out finite and within its arrays, and no plan
// allocates.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "planner_fixture.h"
#include "support/alloc_count.h"

namespace {

using namespace planner_fixture;

// Stops at the first NaN or infinity; with n at zero it returns true.
bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Gathers the loose floats into one array so the overload above can test them together. The list
// is kept by hand: a float left out of it goes unchecked.
bool Finite(const PathStation& s) {
  const float scalars[] = {s.leftLimit,    s.rightLimit,
                           s.workLeft,     s.workRight,
                           s.blockedFrom,  s.blockedTo,
                           s.lineOffset,   s.bias,
                           s.push,         s.pieceT,
                           s.roadDistance, s.stripLength,
                           s.lineDistance, s.roadPointDistance,
                           s.turnRadius,   s.curvature,
                           s.speedLimit};
  return Finite(s.roadPoint, 3) && Finite(s.linePoint, 3) && Finite(s.lateral, 3) && Finite(s.up, 3) &&
         Finite(s.forward, 3) && Finite(scalars, int(sizeof scalars / sizeof *scalars));
}

// Every draw comes from one generator with a fixed seed, so a failure comes back at the same
// network and plan numbers. Adding, removing or reordering a draw changes all the cases after it.
class RandomPlans : public PlannerTest {
 protected:
  std::mt19937 random_{20240611};
  float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random_); }
  // Gives 0 to n - 1. n must be above zero, since it is the divisor.
  int Below(int n) { return int(random_() % uint32_t(n)); }

  testsupport::RoadNetFile RandomNetwork() {
    // One network in four is a grid, 2 to 6 in each of its two counts; the rest are chains.
    if (Below(4) == 0) return testsupport::MakeRoadGrid(2 + Below(5), 2 + Below(5), Uniform(150, 1200));
    // A winding chain: steps of 60 to 1500 units turning up to 100 degrees,
    // climbing and falling, now and then closed into a loop.
    std::vector<std::array<float, 3>> points;
    Vec3 at{Uniform(-5000, 5000), Uniform(-300, 300), Uniform(-5000, 5000)};
    float heading = Uniform(-3.14f, 3.14f);
    const int n = 3 + Below(30);
    for (int i = 0; i < n; ++i) {
      // Stored before the step is taken, so the chain begins at the random start and has 3 to 32
      // points.
      points.push_back({at.x, at.y, at.z});
      heading += Uniform(-1.75f, 1.75f);
      const float step = Uniform(60, 1500);
      // The step is the horizontal length and the climb comes on top: a step of 1500 can rise or
      // fall by up to 750.
      at = at + Vec3{std::cos(heading) * step, Uniform(-0.5f, 0.5f) * step, std::sin(heading) * step};
    }
    return testsupport::MakeRoadChain(points, Uniform(4, 90), Below(3) == 0, Uniform(1, 300));
  }

  // A random walk along the network's edges (U-turns included).
  std::vector<int16_t> RandomPath() {
    std::vector<int16_t> edges;
    int node = Below(RoadNetwork.nodeCount);
    const int n = 1 + Below(70);
    for (int k = 0; k < n; ++k) {
      const RoadNode& from = RoadNetwork.nodes[node];
      // A node without edges ends the walk early. If it is the starting node the path stays empty,
      // which the test has to skip.
      if (from.edgeCount <= 0) break;
      // A node's edges lie side by side from firstEdge, so an offset below edgeCount picks one of
      // its own.
      const int e = from.firstEdge + Below(from.edgeCount);
      edges.push_back(int16_t(e));
      node = RoadNetwork.edges[e].toNode;
    }
    return edges;
  }

  // Evaluates the segment's cubic from its two ends and their tangents. t runs from the segment's
  // start whichever way the edge is travelled, and values outside 0 to 1 carry on past the ends.
  Vec3 RoadPoint(int16_t edge, float t) {
    const RoadSegment& s = RoadNetwork.segments[RoadNetwork.edges[edge].segment];
    Vec3 p{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const float p0 = s.start[i], p1 = s.end[i], t0 = s.startTangent[i], t1 = s.endTangent[i];
      const float a3 = 2 * (p0 - p1) + t0 + t1, a2 = 3 * (p1 - p0) - 2 * t0 - t1;
      (&p.x)[i] = ((a3 * t + a2) * t + t0) * t + p0;
    }
    return p;
  }

  // Scatters within a flat box: a spread of 150 moves the point up to 150 sideways but only 30 up
  // or down.
  Vec3 Near(const Vec3& p, float spread) {
    return p +
           Vec3{Uniform(-spread, spread), Uniform(-spread * 0.2f, spread * 0.2f), Uniform(-spread, spread)};
  }
};

TEST_F(RandomPlans, StayFiniteWithinTheirArraysAndAllocateNothing) {
  constexpr int kNetworks = 100, kPlansEach = 100;
  // Sized once for all plans, so a plan with fewer obstacles leaves old ones behind its count;
  // only the count handed to List tells them apart.
  std::vector<Obstacle> obstacles(40);
  uint64_t allocations = 0;
  int planned = 0;
  for (int net = 0; net < kNetworks; ++net) {
    // One planner serves all the networks, so it is freed before the roads under it are replaced.
    planner_.Free();
    LoadRoads(RandomNetwork());
    for (int plan = 0; plan < kPlansEach; ++plan) {
      const std::vector<int16_t> path = RandomPath();
      if (path.empty()) continue;
      // The range past 0 to 1 also puts cars beyond either end of their first road.
      const Vec3 car = Near(RoadPoint(path[0], Uniform(-0.2f, 1.2f)), 150);
      Vec3 heading{Uniform(-1, 1), Uniform(-0.2f, 0.2f), Uniform(-1, 1)};
      heading = NormalizeSafe(heading);

      // Obstacles near the path, some on the car or behind it.
      const int count = Below(int(obstacles.size()) + 1);
      for (int i = 0; i < count; ++i) {
        static const int kKinds[] = {1, 2, 3, 5, 7, 8, 0};
        const Vec3 at = Near(RoadPoint(path[size_t(Below(int(path.size())))], Uniform(0, 1)), 200);
        obstacles[size_t(i)] = MakeObstacle(kKinds[Below(7)], at, {Uniform(1, 60), 0, Uniform(1, 80)},
                                            Uniform(1, 50), Uniform(-3.14f, 3.14f));
        for (float& v : obstacles[size_t(i)].velocity) v = Uniform(-40, 40);
      }
      List(obstacles, size_t(count));
      // The count is tested first so that the car's own body, and the trailer below, are always
      // among the obstacles listed for this plan.
      planner_.ownBody = count > 0 && Below(2) ? &obstacles[0] : nullptr;
      planner_.ownTrailer = count > 1 && Below(4) == 0 ? &obstacles[1] : nullptr;
      planner_.margin = Uniform(0, 40);
      planner_.lookahead = Uniform(0, 6000);
      Obstacle target = MakeObstacle(6, Near(RoadPoint(path.back(), Uniform(0, 1)), 40), {30, 0, 30}, 30);

      PlanRequest r;
      // The request holds a bare pointer into the path, which therefore has to stay unchanged
      // until the plan is made.
      r.pathEdges = path.data();
      r.pathEdgeCount = int32_t(path.size());
      r.position[0] = car.x, r.position[1] = car.y, r.position[2] = car.z;
      r.heading[0] = heading.x, r.heading[1] = heading.y, r.heading[2] = heading.z;
      r.target = Below(3) == 0 ? &target : nullptr;
      r.ignoreTriggers = uint8_t(Below(2));

      // Read after the path, obstacles and request are built, so that their own allocations stay
      // out of the measured span.
      const uint64_t before = testsupport::AllocationCount();
      planner_.Plan(r);
      SpeedQuery q;
      q.speed = Uniform(0, 80);
      q.verticalSpeed = Uniform(-10, 10);
      q.grip = Uniform(0, 2);
      q.halfSlope = uint8_t(Below(2));
      // The query carries results as well as inputs: targetSpeed and brake are checked below along
      // with the returned value.
      const float walked = planner_.PlanSpeed(q);
      PathProjection p;
      const Vec3 probe = Near(car, 300);
      p.position[0] = probe.x, p.position[1] = probe.y, p.position[2] = probe.z;
      const bool projected = planner_.ProjectOntoPath(p);
      const int station =
          planner_.FindStationAtRoadPos(Below(RoadNetwork.segmentCount), Uniform(-0.2f, 1.2f));
      // Summed before the trace message and the assertions, which may allocate themselves.
      allocations += testsupport::AllocationCount() - before;
      ++planned;

      SCOPED_TRACE(::testing::Message() << "network " << net << ", plan " << plan);
      ASSERT_LE(planner_.mergedCount, DynRaceLine::kMergedStations);
      ASSERT_LE(planner_.levelCount[3], DynRaceLine::kStations);
      // Levels 0 to 2 share a limit of 16 stations, while level 3 has its own limit, checked
      // above.
      for (int level = 0; level < 3; ++level) ASSERT_LE(planner_.levelCount[level], 16);
      ASSERT_LE(planner_.obstacleCount, DynRaceLine::kObstacles);
      ASSERT_LE(planner_.pieceCount, DynRaceLine::kPieces);
      for (int k = 0; k < planner_.mergedCount; ++k) {
        ASSERT_TRUE(Finite(Merged(k))) << "station " << k;
        // The piece is an index, so it must name one of the pieces of this very plan.
        ASSERT_GE(Merged(k).piece, 0);
        ASSERT_LT(Merged(k).piece, planner_.pieceCount);
      }
      ASSERT_TRUE(std::isfinite(walked) && std::isfinite(q.targetSpeed) && std::isfinite(q.brake));
      ASSERT_GE(q.brake, 0.0f);
      ASSERT_LE(q.brake, 1.0f);
      ASSERT_GE(q.targetSpeed, 0.0f);
      // The projection's fields are only checked when it reports success.
      if (projected) {
        ASSERT_TRUE(std::isfinite(p.t) && std::isfinite(p.sideOffset) && Finite(p.frame, 9));
        ASSERT_GE(p.segment, 0);
        ASSERT_LT(p.segment, RoadNetwork.segmentCount);
      }
      // -1 is a valid answer for no station found, and the only one that passes when the plan has
      // no stations.
      ASSERT_GE(station, -1);
      ASSERT_LT(station, planner_.mergedCount);
    }
  }
  // Keeps the test from passing on skipped plans: at most 1000 of the 10000 may have had an empty
  // path.
  EXPECT_GE(planned, 9000);
  // Where allocations are not being counted, a total of zero would prove nothing.
  if (testsupport::AllocationsCounted()) {
    EXPECT_EQ(allocations, 0u) << "planning allocates nothing";
  }
}

}  // namespace
