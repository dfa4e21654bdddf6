#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ai/dyn_race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "platform/memory.h"
#include "support/alloc_count.h"
#include "support/temp_dir.h"
#include "traffic/obstacle_tracker.h"
#include "writers/track_writer.h"

// The road-network path planner: 8 cars, each planning once per step as it
// drives round a winding 500-segment road loop (junction transitions at
// every node), with 32 obstacles along the road ahead of each (cars at
// different places across the road, some oncoming) in the step's obstacle
// list of 256. Timed per car-plan (Plan, then the speed plan the driver asks
// for); the goal is 100 us per car-plan on one core. The reference in the
// same run is the same drive on an empty road. Counters: the relaxation
// sweeps per level and plan (7 at least, 500 at most), the stations merged,
// the obstacles a plan records, and the allocations per plan (operator new;
// the goal is 0).

namespace {

using Obstacle = DynRaceLine::FakeObstacle;

constexpr int kCars = 8;
constexpr int kObstaclesPerCar = 32;
constexpr int kSegments = 500;
constexpr float kStep = 6.0f;  // units a car drives between its plans (30 m/s, 20 ms)

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A closed loop of 500 nodes some 300 units apart, winding left and right
// and over hills, 50 units to either side of its middle.
bool LoadLoop(const testsupport::TempDir& dir) {
  std::vector<std::array<float, 3>> points;
  for (int k = 0; k < kSegments; ++k) {
    const double a = 2 * 3.14159265358979 * k / kSegments;
    const double r = 24000 + 1500 * std::sin(9 * a);
    points.push_back({float(r * std::cos(a)), float(120 * std::sin(23 * a)), float(r * std::sin(a))});
  }
  WriteFile((dir.path() / "Roads.net").string(),
            testsupport::BuildRoadNet(testsupport::MakeRoadChain(points, 50, true)));
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const bool ok = LoadRoadNet("Roads.net");
  std::filesystem::current_path(old);
  return ok && RoadNetwork.segmentCount == kSegments;
}

struct Car {
  DynRaceLine planner;
  Obstacle body;
  int start = 0;  // where it sets off
  int node = 0;   // the start of its current edge
  float t = 0;    // along it
  int steps = 0;
  std::vector<int16_t> path;
};

// The forward edge of a node on the loop.
int16_t ForwardEdge(int node) {
  const RoadNode& n = RoadNetwork.nodes[node];
  for (int e = n.firstEdge; e < n.firstEdge + n.edgeCount; ++e)
    if (!RoadNetwork.edges[e].reversed) return int16_t(e);
  return -1;
}

void Locate(Car& car) {
  car.path.clear();
  int node = car.node;
  for (int k = 0; k < DynRaceLine::kPathEdges; ++k) {
    car.path.push_back(ForwardEdge(node));
    node = RoadNetwork.edges[car.path.back()].toNode;
  }
  const RoadSegment& s = RoadNetwork.segments[RoadNetwork.edges[car.path[0]].segment];
  const Vec3 at = RoadCurvePoint(s.start, car.t), d = NormalizeSafe(RoadCurveDerivative(s.start, car.t));
  const Vec3 side = NormalizeSafe(Vec3{d.z, 0, -d.x});
  const Vec3 p = at + side * 8.0f;
  car.body.position[0] = p.x, car.body.position[1] = p.y + 5, car.body.position[2] = p.z;
  for (int i = 0; i < 3; ++i) car.body.velocity[i] = (&d.x)[i] * 30;
}

// One step on; after 40 steps (240 units) back to the start, so that its
// obstacles stay ahead of it.
void Drive(Car& car) {
  const RoadSegment& s = RoadNetwork.segments[RoadNetwork.edges[car.path[0]].segment];
  car.t += kStep / s.length;
  if (car.t >= 1) {
    car.t -= 1;
    car.node = RoadNetwork.edges[car.path[0]].toNode;
  }
  if (++car.steps == 40) {
    car.steps = 0;
    car.node = car.start;
    car.t = 0;
  }
  Locate(car);
}

void BM_PathPlanner(benchmark::State& state) {
  const bool withObstacles = state.range(0) != 0;
  testsupport::TempDir dir;
  if (!LoadLoop(dir)) {
    state.SkipWithError("the road loop does not load");
    return;
  }
  std::vector<Car> cars(kCars);
  std::vector<Obstacle> obstacles(size_t(kCars * kObstaclesPerCar));
  std::mt19937 random(7);
  auto uniform = [&random](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  CreateObstacleGrid(int32_t(obstacles.size()) + kCars);
  SwapObstacleGrid();
  for (int c = 0; c < kCars; ++c) {
    Car& car = cars[size_t(c)];
    car.node = car.start = c * kSegments / kCars;
    car.planner.Init();
    if (!car.planner.Allocate(&RoadNetwork)) {
      state.SkipWithError("no memory for a planner");
      return;
    }
    car.body.kind = 0;
    for (int i = 0; i < 3; ++i) car.body.boxMin[i] = -20, car.body.boxMax[i] = 20;
    car.body.boxMin[1] = 0;
    Locate(car);
    AddObstacleItem(0x10000 + c, &car.body);
    // Its obstacles along the road ahead, 150 to 1650 units on.
    for (int k = 0; k < kObstaclesPerCar; ++k) {
      Obstacle& o = obstacles[size_t(c * kObstaclesPerCar + k)];
      const float ahead = 150 + 1500 * float(k) / kObstaclesPerCar;
      int node = car.node;
      float rest = ahead;
      while (rest > RoadNetwork.edges[ForwardEdge(node)].length) {
        rest -= RoadNetwork.edges[ForwardEdge(node)].length;
        node = RoadNetwork.edges[ForwardEdge(node)].toNode;
      }
      const RoadSegment& s = RoadNetwork.segments[RoadNetwork.edges[ForwardEdge(node)].segment];
      const float t = rest / s.length;
      const Vec3 at = RoadCurvePoint(s.start, t), d = NormalizeSafe(RoadCurveDerivative(s.start, t));
      const Vec3 p = at + NormalizeSafe(Vec3{d.z, 0, -d.x}) * uniform(-45, 45);
      o = Obstacle{};
      o.kind = 1;
      o.position[0] = p.x, o.position[1] = p.y + 2, o.position[2] = p.z;
      const float speed = k % 4 == 0 ? -15.0f : k % 4 == 1 ? 10.0f : 0.0f;
      for (int i = 0; i < 3; ++i) o.velocity[i] = (&d.x)[i] * speed;
      const float yaw = std::atan2(d.x, d.z);
      o.orientation = Mat3{{std::cos(yaw), 0, -std::sin(yaw), 0, 1, 0, std::sin(yaw), 0, std::cos(yaw)}};
      o.boxMin[0] = -9, o.boxMin[1] = 0, o.boxMin[2] = -22;
      o.boxMax[0] = 9, o.boxMax[1] = 15, o.boxMax[2] = 22;
      if (withObstacles) AddObstacleItem(0x20000 + c * kObstaclesPerCar + k, &o);
    }
  }

  int64_t plans = 0, merged = 0, recorded = 0, sweeps[4] = {};
  const uint64_t newsBefore = testsupport::AllocationCount();
  int c = 0;
  for (auto _ : state) {
    Car& car = cars[size_t(c)];
    DynRaceLine& p = car.planner;
    p.ownBody = &car.body;
    p.ownTrailer = nullptr;
    p.margin = 11;
    p.lookahead = 2000;
    PlanRequest r;
    r.pathEdges = car.path.data();
    r.pathEdgeCount = int32_t(car.path.size());
    for (int i = 0; i < 3; ++i) {
      r.position[i] = car.body.position[i];
      r.heading[i] = car.body.velocity[i] / 30;
    }
    p.Plan(r);
    SpeedQuery q;
    q.speed = 30;
    q.grip = 1.2f;
    p.lookahead = std::max(p.PlanSpeed(q), 1500.0f) + 500;
    benchmark::DoNotOptimize(q.targetSpeed);
    ++plans;
    merged += p.mergedCount;
    recorded += p.obstacleCount;
    for (int l = 0; l < 4; ++l) sweeps[l] += p.sweeps[l];
    state.PauseTiming();
    Drive(car);
    c = c + 1 < kCars ? c + 1 : 0;
    state.ResumeTiming();
  }
  const uint64_t news = testsupport::AllocationCount() - newsBefore;
  state.SetLabel(withObstacles ? "32 obstacles per car" : "reference: empty road");
  const double n = double(plans > 0 ? plans : 1);
  state.counters["sweeps3"] = double(sweeps[3]) / n;
  state.counters["sweeps2"] = double(sweeps[2]) / n;
  state.counters["sweeps1"] = double(sweeps[1]) / n;
  state.counters["sweeps0"] = double(sweeps[0]) / n;
  state.counters["stations"] = double(merged) / n;
  state.counters["obstacles"] = double(recorded) / n;
  state.counters["allocs"] = double(news) / n;
  state.counters["goal_us"] = 100;
  for (Car& car : cars) car.planner.Free();
  FreeObstacleGrid();
  RoadNetwork.Clear();
}

}  // namespace

BENCHMARK(BM_PathPlanner)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
