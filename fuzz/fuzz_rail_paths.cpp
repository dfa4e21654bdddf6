// Feeds arbitrary bytes to the rail-path loader: the first byte splits the
// rest into a path list (both "default.trn" and "default.hli", the train
// list naming the rail file too) and a "RAIL" file. Every loaded path must
// name edges of the road network, and distances along it must give
// parameters within its segments.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ai/road_net.h"
#include "track_fuzz.h"
#include "traffic/rail_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  track_fuzz::SetUpScenario();
  if (RoadNetwork.segmentCount == 0) {
    track_fuzz::Write("Scenarios/F/V1/Tracks/Roads.net",
                      track_fuzz::LoopRoadNetwork({{0, 0, 0}, {1000, 0, 0}, {0, 50, 1000}}, 1.2f, 0.8f));
    if (!LoadRoadNet("Scenarios\\F\\V1\\Tracks\\Roads.net")) __builtin_trap();
  }
  if (size == 0) return 0;
  const size_t split = 1 + (size_t(data[0]) * (size - 1)) / 255;
  const std::string list(reinterpret_cast<const char*>(data + 1), split - 1);
  track_fuzz::Write("Scenarios/F/V1/default.trn", "#Track R\r\n" + list);
  track_fuzz::Write("Scenarios/F/V1/default.hli", list);
  track_fuzz::Write("Scenarios/F/V1/Tracks/R", data + split, size - split);
  LoadRailPathFiles("F");
  if (RailPathCount < 0 || RailPathCount > kMaxRailPaths) __builtin_trap();
  for (int32_t i = 0; i < RailPathCount; ++i) {
    const RailPath& p = *RailPaths[i];
    if (p.EdgeCount < 1 || p.EdgeCount > kMaxRailEdges || p.NameCount < 0 || p.NameCount > kMaxRailNames)
      __builtin_trap();
    for (int k = 0; k < p.EdgeCount; ++k)
      if (p.EdgeList[k] < 0 || p.EdgeList[k] >= RoadNetwork.edgeCount) __builtin_trap();
    if (FindRailPath(p.PathName) != &p) __builtin_trap();
    for (float u : {0.0f, 0.5f, float(p.EdgeCount) - 0.5f, p.ParamRange, -3.0f, 1e9f, NAN})
      for (float d : {10.0f, -10.0f, 700.0f, -2500.0f, 1e7f}) {
        const float v = RailParamAtDistance(p, u, d);
        if (!(v >= 0 && v <= float(p.EdgeCount) + 1)) __builtin_trap();
      }
  }
  FreeRailPaths();
  return 0;
}
