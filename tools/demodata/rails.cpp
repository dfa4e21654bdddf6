// The demo scenario's rail lines and their vehicles: a train of two wagons
// that shuttles on an open line north of the town, and a helicopter's round
// in the air above the town. Both lines are roads of kind 2 in the road
// network, which the traffic and the computer drivers leave alone.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "demodata.h"
#include "traffic.h"
#include "writers/lane_network_writer.h"
#include "writers/track_writer.h"
#include "writers/traffic_writer.h"

namespace demodata {

namespace {

const std::string kDir = "Scenarios/Demo/V1/";

// Appends a chain of rail roads through `points` and returns its edges in
// travel order (the forward edge of every segment).
std::vector<int16_t> AppendRailRoads(testsupport::ScenarioTree& t,
                                     const std::vector<std::array<float, 3>>& points, bool closed) {
  testsupport::RoadNetFile rail = testsupport::MakeRoadChain(points, 10.0f, closed);
  for (testsupport::RoadSegmentRecord& s : rail.segments) {
    s.kind = 2;
    for (testsupport::RoadLaneRecord& l : s.lanes) l.present = 0;
  }
  rail.connectors.clear();
  rail.transitions.clear();
  for (testsupport::RoadNodeRecord& n : rail.nodes) n.connectorCount = n.transitionCount = 0;
  const int16_t first = int16_t(t.roads.edges.size());
  std::vector<int16_t> edges;
  for (size_t s = 0; s < rail.segments.size(); ++s)
    for (size_t e = 0; e < rail.edges.size(); ++e)
      if (rail.edges[e].segment == int16_t(s) && rail.edges[e].reversed == 0)
        edges.push_back(int16_t(first + e));
  testsupport::AppendRoadNet(t.roads, rail);
  return edges;
}

}  // namespace

void AddRailLines(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  std::vector<std::array<float, 3>> line, sky;
  for (float x : {-1100.0f, -550.0f, 0.0f, 550.0f, 1100.0f}) line.push_back({x, height(x, 1150.0f), 1150.0f});
  for (auto [x, z] : {std::pair{-900.0f, -900.0f}, {900.0f, -900.0f}, {900.0f, 900.0f}, {-900.0f, 900.0f}})
    sky.push_back({x, height(x, z) + 260.0f, z});
  const std::vector<int16_t> lineEdges = AppendRailRoads(t, line, false);
  const std::vector<int16_t> skyEdges = AppendRailRoads(t, sky, true);
  std::erase_if(t.extra, [](const auto& f) {
    return f.first == kDir + "default.trn" || f.first == kDir + "default.hli" ||
           (f.first.find(kDir + "Tracks/") == 0 && f.first.ends_with(".rail"));
  });
  // The helicopter starts shown by the race's script; the train runs at
  // 50 km/h from a little way along its line.
  t.extra.emplace_back(kDir + "default.hli", "#Track Sky.rail\r\n#Object Heli\r\n#Start 0\r\n#Speed 60\r\n");
  t.extra.emplace_back(kDir + "Tracks/Sky.rail", testsupport::BuildRail(skyEdges));
  t.extra.emplace_back(kDir + "default.trn",
                       "#Track Line.rail\r\n#Train Zug Zug\r\n#Start 0.5\r\n#Speed 50\r\n");
  t.extra.emplace_back(kDir + "Tracks/Line.rail", testsupport::BuildRail(lineEdges));
}

namespace {

void WriteRailVehicles(const Tree& tree) {
  std::vector<testsupport::GameFile> files =
      testsupport::RailVehicleFileSet(testsupport::MakeWagonFiles("Zug"));
  testsupport::RailVehicleFiles heli;
  heli.name = "Heli";
  heli.bodyHalf = {10, 8, 30};
  heli.bodyY = 8;
  heli.hz = 160;
  heli.paint = 0x304060;
  const std::vector<testsupport::GameFile> more = testsupport::RailVehicleFileSet(heli);
  files.insert(files.end(), more.begin(), more.end());
  for (const auto& [rel, bytes] : files) WriteFile(tree.game, rel, bytes);
}

Registrar g_RailVehicles(56, "rail vehicles", WriteRailVehicles);

}  // namespace

}  // namespace demodata
