#pragma once

// Shared set-up of the train and helicopter list targets: the fuzz tree with
// the renderer on the null device, a scenario "F" of variant 1 whose road
// network is a straight line of four roads, the rail path "R" over it (the
// same four edges) and the folders of a wagon "Zug" and a helicopter "Heli".
// Check() runs the invariants every loaded train and helicopter must keep.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/road_net.h"
#include "fuzz_support.h"
#include "render/models/mox_model.h"
#include "state/scenario_records.h"
#include "traffic/helis.h"
#include "traffic/rail_paths.h"
#include "traffic/trains.h"
#include "writers/track_writer.h"
#include "writers/traffic_writer.h"

namespace rail_fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

inline void SetUp() {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  std::snprintf(ScenarioName, sizeof ScenarioName, "F");
  ScenarioVariant = 1;
  std::vector<std::array<float, 3>> points;
  for (int k = 0; k <= 4; ++k) points.push_back({float(k) * 500.0f, 0, float(k % 2) * 100.0f});
  const testsupport::RoadNetFile net = testsupport::MakeRoadChain(points, 10.0f, false);
  std::vector<int16_t> edges;
  for (size_t s = 0; s < net.segments.size(); ++s)
    for (size_t e = 0; e < net.edges.size(); ++e)
      if (net.edges[e].segment == int16_t(s) && net.edges[e].reversed == 0) edges.push_back(int16_t(e));
  fuzz_support::WriteTreeFile("Roads.net", testsupport::BuildRoadNet(net));
  if (!LoadRoadNet("Roads.net")) __builtin_trap();
  fuzz_support::WriteTreeFile("Scenarios/F/V1/Tracks/R", testsupport::BuildRail(edges));
  std::vector<testsupport::GameFile> files =
      testsupport::RailVehicleFileSet(testsupport::MakeWagonFiles("Zug"));
  testsupport::RailVehicleFiles heli;
  heli.name = "Heli";
  const std::vector<testsupport::GameFile> more = testsupport::RailVehicleFileSet(heli);
  files.insert(files.end(), more.begin(), more.end());
  for (const auto& [rel, bytes] : files) fuzz_support::WriteTreeFile(rel, bytes);
}

inline bool Within(float u, const RailPath* p) {
  return p && std::isfinite(u) && u >= 0.0f && u <= float(p->EdgeCount);
}

// Loads both lists, runs a few steps, checks and frees everything.
inline void Run(const std::string& trains, const std::string& helis) {
  fuzz_support::WriteTreeFile("Scenarios/F/V1/default.trn", trains);
  fuzz_support::WriteTreeFile("Scenarios/F/V1/default.hli", helis);
  LoadRailPathFiles("F");
  LoadTrains("Scenarios\\F\\V1");
  LoadHelis("Scenarios\\F\\V1");
  for (int step = 0; step < 4; ++step) {
    UpdateTrains(0.25f);
    for (int32_t i = 0; i < HeliCount; ++i) HeliArray[i].VisibilityCommand = 1;
    UpdateHelis(0.25f);
    Check(TrainWagonCount >= 0 && TrainWagonCount <= kTrainWagonSlots);
    Check(TrainWagonTypeCount >= 0 && TrainWagonTypeCount <= kTrainWagonTypeSlots);
    for (int32_t i = 0; i < TrainWagonCount; ++i) {
      const TrainBody& w = TrainWagonArray[i];
      Check(w.WagonType && w.Path && w.FirstWagon && w.FirstWagon->FirstWagon == w.FirstWagon);
      Check(Within(w.RearParam, w.Path) && Within(w.FrontParam, w.Path));
      Check(std::isfinite(w.position.x) && std::isfinite(w.position.y) && std::isfinite(w.position.z));
      if (w.NextWagon) Check(w.NextWagon->PrevWagon == &w && w.NextWagon == &w + 1);
    }
    Check(HeliCount >= 0 && HeliCount <= kHeliSlots);
    for (int32_t i = 0; i < HeliCount; ++i) {
      const AniXBody& h = HeliArray[i];
      Check(h.Path && Within(h.Param, h.Path) && h.Param <= h.ParamRange && std::isfinite(h.Speed));
      Check(std::isfinite(h.position.x) && std::isfinite(h.position.y) && std::isfinite(h.position.z));
    }
  }
  for (int32_t i = 0; i < RailPathCount; ++i)
    Check(RailPaths[i]->ParamRange ==
          (RailPaths[i]->Closed ? float(RailPaths[i]->EdgeCount) : float(RailPaths[i]->EdgeCount) - 0.001f));
  FreeTrains();
  FreeHelis();
  FreeRailPaths();
  Check(ModelCount == 0);
}

}  // namespace rail_fuzz
