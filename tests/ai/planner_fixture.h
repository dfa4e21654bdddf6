#pragma once

// A road network written by the track writers and loaded as the game loads
// it, a path planner bound to it and the step's obstacle list, filled by
// the tracker's own list functions.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "ai/dyn_race_line.h"
#include "ai/road_net.h"
#include "support/temp_dir.h"
#include "traffic/obstacle_tracker.h"
#include "writers/track_writer.h"

namespace planner_fixture {

using Obstacle = DynRaceLine::FakeObstacle;

// An obstacle of `kind` at `at` with a box `half` to each side, `height`
// high, turned `yaw` radians about the vertical.
inline Obstacle MakeObstacle(int kind, Vec3 at, Vec3 half = {10, 0, 20}, float height = 15, float yaw = 0) {
  Obstacle o;
  o.kind = kind;
  o.position[0] = at.x, o.position[1] = at.y, o.position[2] = at.z;
  const float c = std::cos(yaw), s = std::sin(yaw);
  o.orientation = Mat3{{c, 0, -s, 0, 1, 0, s, 0, c}};
  o.boxMin[0] = -half.x, o.boxMin[1] = 0, o.boxMin[2] = -half.z;
  o.boxMax[0] = half.x, o.boxMax[1] = height, o.boxMax[2] = half.z;
  return o;
}

// `n` points along a straight line from `from` in steps of `step`.
inline std::vector<std::array<float, 3>> Line(int n, Vec3 from, Vec3 step) {
  std::vector<std::array<float, 3>> points;
  for (int i = 0; i < n; ++i) {
    const Vec3 p = from + step * float(i);
    points.push_back({p.x, p.y, p.z});
  }
  return points;
}

class PlannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateObstacleGrid(256);
    planner_.Init();
  }
  void TearDown() override {
    planner_.Free();
    FreeObstacleGrid();
    RoadNetwork.Clear();
  }

  void LoadRoads(const testsupport::RoadNetFile& file) {
    dir_.Write("Roads.net", testsupport::BuildRoadNet(file));
    ASSERT_TRUE(LoadRoadNet("Roads.net"));
    ASSERT_TRUE(planner_.Allocate(&RoadNetwork));
  }

  // This step's obstacle list, as the tracker registers it.
  static void List(std::initializer_list<IObstacleBase*> obstacles) {
    SwapObstacleGrid();
    int32_t index = 0;
    for (IObstacleBase* o : obstacles) AddObstacleItem(0x10000 + index++, o);
  }
  // The first `count` (all by default) of `obstacles`, which must outlive
  // the plans.
  static void List(std::vector<Obstacle>& obstacles, size_t count = size_t(-1)) {
    SwapObstacleGrid();
    for (size_t i = 0; i < obstacles.size() && i < count; ++i)
      AddObstacleItem(0x10000 + int32_t(i), &obstacles[i]);
  }

  // `count` edges from `node` on, each the node's edge that runs its
  // segment forward (or backward).
  static std::vector<int16_t> Path(int node, int count, bool backward = false) {
    std::vector<int16_t> edges;
    for (int k = 0; k < count; ++k) {
      const RoadNode& n = RoadNetwork.nodes[node];
      int found = -1;
      for (int e = n.firstEdge; e < n.firstEdge + n.edgeCount; ++e)
        if ((RoadNetwork.edges[e].reversed != 0) == backward) found = e;
      if (found < 0) break;
      edges.push_back(int16_t(found));
      node = RoadNetwork.edges[found].toNode;
    }
    return edges;
  }

  void Plan(const std::vector<int16_t>& edges, Vec3 position, Vec3 heading, IObstacleBase* target = nullptr,
            bool ignoreTriggers = false) {
    edges_ = edges;
    PlanRequest r;
    r.pathEdges = edges_.data();
    r.pathEdgeCount = int32_t(edges_.size());
    r.position[0] = position.x, r.position[1] = position.y, r.position[2] = position.z;
    r.heading[0] = heading.x, r.heading[1] = heading.y, r.heading[2] = heading.z;
    r.ignoreTriggers = ignoreTriggers;
    r.target = target;
    planner_.Plan(r);
  }

  const PathStation& Station(int level, int k) const { return planner_.levels[level][k]; }
  const PathStation& Merged(int k) const { return planner_.merged[k]; }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  DynRaceLine planner_;
  Obstacle car_, trailer_;  // the planning car and its trailer, when a test gives them
  std::vector<int16_t> edges_;
};

inline Vec3 V(const float* p) {
  return Vec3{p[0], p[1], p[2]};
}

}  // namespace planner_fixture
