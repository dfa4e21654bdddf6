// The demo scenario's traffic: its street list with a car and a truck
// towing a tanker, their folders and sounds, and the roads of the town in
// the middle of the scenario, where the traffic drives.
#include "traffic.h"

#include "demodata.h"
#include "support/writers/lane_network_writer.h"
#include "support/writers/traffic_writer.h"

namespace demodata {

void AddTownRoads(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  using testsupport::LaneJunction;
  using testsupport::LaneRoad;
  testsupport::LaneNetwork town;
  //  7 NW --- 1 N --- 5 NE       The north-south road through the crossing
  //   |        |        |        (0) and round the block has the right of
  //  4 W <9 M<= 0 X --- 3 E      way; the road west from the crossing is
  //   |        |        |        one way, two lanes that drop to one at M.
  //  8 SW --- 2 S --- 6 SE
  const float points[10][2] = {{0, 0},     {0, 700},    {0, -700},   {700, 0},     {-700, 0},
                               {700, 700}, {700, -700}, {-700, 700}, {-700, -700}, {-350, 0}};
  for (const auto& p : points) town.points.push_back({p[0], height(p[0], p[1]), p[1]});
  town.roads = {
      LaneRoad{.from = 2, .to = 0},                                          // 0 S - X
      LaneRoad{.from = 0, .to = 1},                                          // 1 X - N
      LaneRoad{.from = 0, .to = 3, .laneKind = 0},                           // 2 X - E
      LaneRoad{.from = 0, .to = 9, .forward = 2, .back = 0, .laneKind = 0},  // 3 X => M
      LaneRoad{.from = 9, .to = 4, .back = 0, .laneKind = 0},                // 4 M -> W
      LaneRoad{.from = 1, .to = 5},                                          // 5 N - NE
      LaneRoad{.from = 5, .to = 3, .bend = 0.1f},                            // 6 NE - E
      LaneRoad{.from = 3, .to = 6},                                          // 7 E - SE
      LaneRoad{.from = 6, .to = 2},                                          // 8 SE - S
      LaneRoad{.from = 1, .to = 7},                                          // 9 N - NW
      LaneRoad{.from = 7, .to = 4},                                          // 10 NW - W
      LaneRoad{.from = 4, .to = 8},                                          // 11 W - SW
      LaneRoad{.from = 8, .to = 2},                                          // 12 SW - S
  };
  town.junctions.resize(10);
  town.junctions[5].junctionValue = 0.3f;  // the bend: its connectors stop first
  for (int corner : {6, 7, 8}) town.junctions[size_t(corner)].connectors = false;
  town.junctions[9].yieldExtraLanes = true;
  testsupport::AppendRoadNet(t.roads, testsupport::BuildLaneNetwork(town));
}

namespace {

using testsupport::TrafficMarker;

void WriteFiles(const Tree& tree, const std::vector<testsupport::GameFile>& files) {
  for (const auto& [rel, bytes] : files) WriteFile(tree.game, rel, bytes);
}

// The car: three detail levels, its own lamps (headlights, brake and tail
// lights, blinkers at the four corners), a fire marker under the bonnet and
// wheels from the running gear of its definition.
testsupport::TrafficTypeFiles DemoCar() {
  testsupport::TrafficTypeFiles t;
  t.name = "DemoCar";
  t.definition = testsupport::MakeTrafficDefinition("DemoCar", 80.0f, "demo_traffic");
  t.bodyHalf = {16, 6, 34};
  t.bodyY = 5;
  for (float x : {-11.0f, 11.0f}) {
    t.markers.push_back(TrafficMarker(2, x, 6, 34.5f, 6, 9, 0xFFFFF4E0));
    t.markers.push_back(TrafficMarker(3, x, 7, -34.5f, 3, 6, 0xFFFF2010, true));
  }
  for (float z : {34.5f, -34.5f}) {
    t.markers.push_back(TrafficMarker(5, -15, 7, z, 3, 0, 0xFFFFA000, z < 0));
    t.markers.push_back(TrafficMarker(6, 15, 7, z, 3, 0, 0xFFFFA000, z < 0));
  }
  t.markers.push_back(TrafficMarker(16, 0, 10, 22));
  return t;
}

// The truck: three axles from its wheel markers, a hitch, no lamps of its
// own (the definition's lamp positions), no medium detail level; nine in
// ten tow the tanker.
testsupport::TrafficTypeFiles DemoTruck() {
  testsupport::TrafficTypeFiles t;
  t.name = "DemoTruck";
  t.definition = testsupport::MakeTrafficDefinition("DemoTruck", 60.0f, "demo_truck");
  t.definition.Values("NMKU") = "400, 700, 900, 1000, 1000, 900, 700";
  t.definition.Values("GETR") = "0, 4, 0, 0, 40, 28, 20, 14";
  t.definition.Values("LITS") = "14, 8, -50, 14, 6, 50";
  t.definition.Values("SOUN") = "2000, demo_truck";
  t.definition.Values("TRAILER") = "10, kein, 90, tankaufl";
  t.bodyHalf = {18, 9, 50};
  t.bodyY = 8;
  for (float z : {34.0f, -20.0f, -34.0f}) t.markers.push_back(TrafficMarker(20, 15, 0, z));
  t.markers.push_back(TrafficMarker(24, 0, 2, -52));
  t.medium = false;
  t.wheelRadius = 7;
  t.paint = 0x3060A0;
  return t;
}

// The street list: the number of traffic cars, their view radius (x 10),
// the types and how many of each, their horn; the types' folders, the
// tanker trailer and the samples.
void WriteTraffic(const Tree& tree) {
  testsupport::StreetList list;
  list.cars = 24;
  list.viewRadius = 120;
  list.density = 100;
  list.lines = {{.type = "DemoCar", .horn = "demo_horn"},
                {.type = "DemoTruck", .speedFactor = 0.8f, .maxCount = 4, .horn = "demo_horn"}};
  WriteFile(tree.game, "Traffic/Streets/Demo.slt", testsupport::BuildStreetList(list));
  WriteFiles(tree, testsupport::TrafficTypeFileSet(DemoCar()));
  WriteFiles(tree, testsupport::TrafficTypeFileSet(DemoTruck()));
  testsupport::TrailerTypeFiles tanker;
  tanker.name = "tankaufl";
  tanker.bodyHalf = {17, 10, 45};
  tanker.bodyY = 9;
  tanker.wheelRadius = 7;
  WriteFiles(tree, testsupport::TrailerTypeFileSet(tanker));
  WriteFiles(tree,
             {testsupport::TrafficSample("demo_traffic", 110), testsupport::TrafficSample("demo_truck", 70),
              testsupport::TrafficSample("demo_horn", 440)});
}

Registrar g_Traffic(55, "traffic", WriteTraffic);

}  // namespace

}  // namespace demodata
