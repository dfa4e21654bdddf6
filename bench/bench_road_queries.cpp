#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "platform/memory.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "support/temp_dir.h"
#include "writers/scenario_tree_writer.h"
#include "writers/track_writer.h"

// The per-car, per-step road queries: UpdateTrackPos (the car's place on the
// race line) and UpdateRoadPos (its place on the road network), each timed
// per call while 300 cars drive along at 30 m/s in steps of 20 ms (6 world
// units). Two tracks: the demo loop (4 roads, a 32-point race line) and a
// generated 5,000-segment network (a 51 x 51 grid of bent two-way roads)
// with a 5,000-point race line round a wavy loop. A car's calls come every
// 300th call, as in the game, so its records are not in the cache.

namespace {

constexpr int kCars = 300;
constexpr float kStep = 6.0f;

struct Sample {
  float pos[3];
  float heading[3];
};

// The positions of a car driving along a list of road curves, one step
// apart.
void Drive(const float* curve, float length, std::vector<Sample>& out) {
  const int steps = std::max(1, int(length / kStep));
  for (int k = 0; k < steps; ++k) {
    const float t = float(k) / float(steps);
    Sample s;
    RoadCurvePoint(curve, t, s.pos);
    const Vec3 d = NormalizeSafe(RoadCurveDerivative(curve, t));
    s.heading[0] = d.x, s.heading[1] = d.y, s.heading[2] = d.z;
    out.push_back(s);
  }
}

// The positions along the race line's points.
std::vector<Sample> AlongRaceLine() {
  std::vector<Sample> out;
  for (int32_t i = 0; i < RaceLineCount; ++i) {
    float curve[12];
    const RaceLinePoint& a = RaceLine[i];
    const RaceLinePoint& b = RaceLine[i + 1];
    for (int k = 0; k < 3; ++k) {
      curve[k] = a.Pos[k];
      curve[3 + k] = b.Pos[k];
      curve[6 + k] = curve[9 + k] = b.Pos[k] - a.Pos[k];
    }
    Drive(curve, b.Dist - a.Dist, out);
  }
  return out;
}

// A drive through the road network: from node to node along a random
// neighbour's edge.
std::vector<Sample> ThroughNetwork(int edges) {
  std::vector<Sample> out;
  uint32_t random = 7;
  int node = RoadNetwork.nodeCount / 2;
  for (int n = 0; n < edges; ++n) {
    const RoadNode& from = RoadNetwork.nodes[node];
    random = random * 52137u;
    const RoadEdge& e = RoadNetwork.edges[from.firstEdge + int((random >> 8) % uint32_t(from.edgeCount))];
    const RoadSegment& s = RoadNetwork.segments[e.segment];
    float curve[12];
    if (e.reversed)
      ReverseSplineSegment(curve, s.start);
    else
      std::memcpy(curve, s.start, sizeof curve);
    Drive(curve, s.length, out);
    node = e.toNode;
  }
  return out;
}

struct Track {
  testsupport::TempDir dir;
  std::vector<Sample> line, roads;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Loads one track's road network and race line; the samples of a drive
// along the line and one through the network.
void LoadTrack(Track& t, const testsupport::RoadNetFile& roads, const testsupport::TrkFile& line) {
  std::snprintf(ScenarioName, sizeof ScenarioName, "B");
  ScenarioVariant = 1;
  RaceType = 0;
  const std::string tracks = t.dir.str() + "/Scenarios/B/V1/Tracks/";
  std::filesystem::create_directories(tracks);
  WriteFile(tracks + "Roads.net", testsupport::BuildRoadNet(roads));
  WriteFile(tracks + "B_01.trk", testsupport::BuildTrk(line));
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(t.dir.path());
  const bool ok = LoadRoadNet("Scenarios\\B\\V1\\Tracks\\Roads.net") && RoadLengthKi("B", 1);
  std::filesystem::current_path(old);
  if (!ok) std::fprintf(stderr, "bench_road_queries: the track does not load\n");
  t.line = AlongRaceLine();
  t.roads = ThroughNetwork(1000);
}

enum TrackKind { kDemoLoop, kLargeNetwork };

void Load(TrackKind kind, Track& t) {
  if (kind == kDemoLoop) {
    testsupport::ScenarioSetOptions o;
    o.width = o.height = 4;
    const testsupport::ScenarioTree tree = testsupport::MakeScenarioTree(o);
    LoadTrack(t, tree.roads, tree.raceLine);
    return;
  }
  // A wavy loop of 5,000 points about 40 units apart.
  std::vector<std::array<float, 3>> points;
  for (int k = 0; k < 5000; ++k) {
    const double a = 2 * 3.14159265358979 * k / 5000;
    const double r = 31000 + 600 * std::sin(12 * a);
    points.push_back({float(r * std::cos(a)), 0, float(r * std::sin(a))});
  }
  points.push_back(points[0]);
  LoadTrack(t, testsupport::MakeRoadGrid(51, 51, 300), testsupport::MakeRaceLine(points, true));
}

void BM_UpdateTrackPos(benchmark::State& state) {
  Track t;
  Load(TrackKind(state.range(0)), t);
  std::vector<TrackPos> cars(kCars);
  std::vector<size_t> at(kCars);
  for (int c = 0; c < kCars; ++c) {
    at[size_t(c)] = size_t(c) * t.line.size() / kCars;
    const Sample& s = t.line[at[size_t(c)]];
    UpdateTrackPos(cars[size_t(c)], s.pos[0], s.pos[1], s.pos[2]);
  }
  int car = 0;
  for (auto _ : state) {
    size_t& k = at[size_t(car)];
    k = k + 1 < t.line.size() ? k + 1 : 0;
    const Sample& s = t.line[k];
    UpdateTrackPos(cars[size_t(car)], s.pos[0] + 3, s.pos[1], s.pos[2]);
    benchmark::DoNotOptimize(cars[size_t(car)].Point);
    car = car + 1 < kCars ? car + 1 : 0;
  }
  state.SetLabel(state.range(0) == kDemoLoop ? "demo loop" : "5,000-point line");
  state.counters["points"] = double(RaceLineCount);
  FreeRaceLine();
  RoadNetwork.Clear();
}

void BM_UpdateRoadPos(benchmark::State& state) {
  Track t;
  Load(TrackKind(state.range(0)), t);
  FrameTime = 0.02f;
  // On the demo loop the cars drive the race line; on the grid they drive
  // through the network.
  const std::vector<Sample>& drive = state.range(0) == kDemoLoop ? t.line : t.roads;
  std::vector<RoadPos> cars(kCars);
  std::vector<size_t> at(kCars);
  for (int c = 0; c < kCars; ++c) {
    at[size_t(c)] = size_t(c) * drive.size() / kCars;
    UpdateRoadPos(cars[size_t(c)], drive[at[size_t(c)]].pos, drive[at[size_t(c)]].heading);
  }
  int car = 0;
  int64_t searching = 0;
  for (auto _ : state) {
    size_t& k = at[size_t(car)];
    k = k + 1 < drive.size() ? k + 1 : 0;
    RoadPos& p = cars[size_t(car)];
    UpdateRoadPos(p, drive[k].pos, drive[k].heading);
    searching += p.searching;
    benchmark::DoNotOptimize(p.segment);
    car = car + 1 < kCars ? car + 1 : 0;
  }
  state.SetLabel(state.range(0) == kDemoLoop ? "demo loop" : "5,000-segment grid");
  state.counters["segments"] = double(RoadNetwork.segmentCount);
  state.counters["lost"] = benchmark::Counter(double(searching), benchmark::Counter::kAvgIterations);
  FreeRaceLine();
  RoadNetwork.Clear();
}

}  // namespace

BENCHMARK(BM_UpdateTrackPos)->Arg(kDemoLoop)->Arg(kLargeNetwork);
BENCHMARK(BM_UpdateRoadPos)->Arg(kDemoLoop)->Arg(kLargeNetwork);

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
