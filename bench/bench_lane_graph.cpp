#include <benchmark/benchmark.h>

#include "ai/road_net.h"
#include "platform/memory.h"
#include "state/race_info.h"
#include "support/temp_dir.h"
#include "traffic/lane_graph.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_main.h"
#include "writers/lane_network_writer.h"

// The traffic's lane graph built from the road network of a synthetic town
// (the race loader thread does it once per race): 32 x 32 crossings 400
// units apart, 1,984 road segments of one lane each way, every fourth row
// an avenue of three one-way lanes, connectors through every crossing.
// Beside it, in the same run, the reference the build sits next to on the
// loader thread: reading the same town's "Roads.net".

namespace {

struct Town {
  Town() {
    dir.Write("Roads.net", testsupport::BuildRoadNet(
                               testsupport::BuildLaneNetwork(testsupport::MakeLaneCity(32, 32, 400.0f))));
    path = (dir / "Roads.net").string();
  }
  testsupport::TempDir dir;
  std::string path;
};

Town& TheTown() {
  static Town town;
  return town;
}

void BM_LoadRoadNet(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadRoadNet(TheTown().path.c_str()));
  state.counters["segments"] = double(RoadNetwork.segmentCount);
  state.counters["connectors"] = double(RoadNetwork.connectorCount);
  RoadNetwork.Clear();
}

void BM_BuildLaneGraph(benchmark::State& state) {
  if (!LoadRoadNet(TheTown().path.c_str())) {
    state.SkipWithError("the town did not load");
    return;
  }
  ResetRaceInfo();
  TrafficCarCapacity = 250;
  CreateTrafficMain();
  int32_t links = 0, lanes = 0, nodes = 0;
  for (auto _ : state) {
    TrafficManagerOwner->Init();
    state.PauseTiming();
    links = GetLaneGraph()->links.count;
    lanes = GetLaneGraph()->lanes.count;
    nodes = GetLaneGraph()->nodes.count;
    TrafficManagerOwner->Clear();
    state.ResumeTiming();
  }
  state.counters["segments"] = double(RoadNetwork.segmentCount);
  state.counters["links"] = double(links);
  state.counters["lanes"] = double(lanes);
  state.counters["nodes"] = double(nodes);
  DeleteTrafficMain();
  TrafficCarCapacity = 0;
  RoadNetwork.Clear();
}

}  // namespace

BENCHMARK(BM_LoadRoadNet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLaneGraph)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
