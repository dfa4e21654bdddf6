// The demo scenario's traffic: its street list and the roads of the town in
// the middle of the scenario, where the traffic drives.
#include "traffic.h"

#include "demodata.h"
#include "support/writers/lane_network_writer.h"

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

// The street list: the number of traffic cars, their view radius (x 10),
// the types and how many of each.
void WriteStreetList(const Tree& tree) {
  WriteFile(tree.game, "Traffic/Streets/Demo.slt",
            "; The demo scenario's traffic: car count, view radius, type lines, spawn and\r\n"
            "; near distance (0: default), a spare value, density percent\r\n"
            "24, 120, 2, 0, 0, 0, 100\r\n"
            "; type, speed factor, a second value, a byte value, most cars of the type\r\n"
            "DemoCar, 1.0, 0, 0, 0\r\n"
            "DemoTruck, 0.8, 0, 0, 4\r\n");
}

Registrar g_Traffic(55, "traffic", WriteStreetList);

}  // namespace

}  // namespace demodata
