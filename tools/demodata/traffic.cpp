// The demo scenario's traffic: its street list with a car and a truck
// towing a tanker, their folders and sounds, and the roads of the town in
// the middle of the scenario, where the traffic drives.
#include "traffic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "demodata.h"
#include "writers/lane_network_writer.h"
#include "writers/traffic_writer.h"

namespace demodata {

namespace {

using testsupport::LaneJunction;
using testsupport::LaneNetwork;
using testsupport::LaneRoad;
using V3 = std::array<float, 3>;

V3 Unit(const V3& a) {
  const float l = std::hypot(a[0], a[2]);
  return l > 0 ? V3{a[0] / l, 0, a[2] / l} : V3{0, 0, 0};
}

// The road that rounds a corner: from point `from` (where the road that
// arrives in direction `in` ends) to point `to` (where the road that leaves
// in direction `out` begins), a circular arc, its tangents along the two
// roads, so their lanes run on through both ends without a kink.
LaneRoad Arc(const LaneNetwork& net, int from, int to, const V3& in, const V3& out, float speed) {
  const V3 a = net.points[size_t(from)], b = net.points[size_t(to)];
  const V3 chord = {b[0] - a[0], 0, b[2] - a[2]};
  const float turn = std::acos(std::clamp(in[0] * out[0] + in[2] * out[2], -1.0f, 1.0f));
  // The road writer pulls the tangents sideways by `bend` times the chord:
  // tan(turn / 2) lays them along the roads; a circular arc's tangents are
  // 4 tan(turn / 4) radii long where the pull makes them 2 tan(turn / 2).
  const V3 side = Unit({chord[2], 0, -chord[0]});
  const float sign = side[0] * (in[0] - out[0]) + side[2] * (in[2] - out[2]) < 0 ? -1.0f : 1.0f;
  LaneRoad r;
  r.from = from;
  r.to = to;
  r.bend = sign * std::tan(turn / 2);
  r.tangentScale = 2 * std::tan(turn / 4) / std::tan(turn / 2);
  r.speed = speed;
  return r;
}

// The slope of the ground at (x, z) along the horizontal direction (dx, dz)
// (not a unit: the rise over that run).
float Rise(float (*height)(float, float), float x, float z, float dx, float dz) {
  const float run = std::hypot(dx, dz);
  if (run <= 0) return 0;
  const float e = 1.0f / run;
  return (height(x + dx * e, z + dz * e) - height(x - dx * e, z - dz * e)) * 0.5f * run;
}

// Every curve on the ground: its ends at the ground's height, its tangents
// rising as the ground does, so the curve follows the hills between them.
void OnTheGround(float* start, float* end, float* startTangent, float* endTangent,
                 float (*height)(float, float)) {
  start[1] = height(start[0], start[2]);
  end[1] = height(end[0], end[2]);
  startTangent[1] = Rise(height, start[0], start[2], startTangent[0], startTangent[2]);
  endTangent[1] = Rise(height, end[0], end[2], endTangent[0], endTangent[2]);
}

testsupport::RoadNetFile OnTheGround(testsupport::RoadNetFile f, float (*height)(float, float)) {
  for (testsupport::RoadNodeRecord& n : f.nodes) n.position[1] = height(n.position[0], n.position[2]);
  for (testsupport::RoadSegmentRecord& s : f.segments)
    OnTheGround(s.start, s.end, s.startTangent, s.endTangent, height);
  for (testsupport::RoadConnectorRecord& c : f.connectors)
    OnTheGround(c.start, c.end, c.startTangent, c.endTangent, height);
  for (testsupport::RoadTransitionRecord& t : f.transitions)
    OnTheGround(t.start, t.end, t.startTangent, t.endTangent, height);
  return f;
}

// The road loop round the scenario, 200 units inside the grid's edge: one
// lane each way, kLoopLaneOut either side of its middle (the race on the
// first track runs down the middle between them), its corners rounded on
// 30 m, its straights in pieces of some 40 m that follow the hills.
LaneNetwork RoadLoop(const testsupport::ScenarioTree& t, float (*height)(float, float)) {
  constexpr float kRadius = 300, kPiece = 400;
  const float x = float(t.set.qad.width) * 512.0f - 200.0f, z = float(t.set.qad.height) * 512.0f - 200.0f;
  const V3 corners[4] = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
  LaneNetwork loop;
  loop.laneWidth = 50;
  loop.median = 2 * (kLoopLaneOut - loop.laneWidth / 2);
  auto point = [&](float px, float pz) {
    loop.points.push_back({px, height(px, pz), pz});
    return int(loop.points.size() - 1);
  };
  auto road = [](int from, int to) {
    LaneRoad r;
    r.from = from;
    r.to = to;
    r.laneKind = 0;
    return r;
  };
  int first = -1, previous = -1;
  for (size_t c = 0; c < 4; ++c) {
    const V3& a = corners[c];
    const V3& b = corners[(c + 1) % 4];
    const V3& after = corners[(c + 2) % 4];
    const V3 along = Unit({b[0] - a[0], 0, b[2] - a[2]}), out = Unit({after[0] - b[0], 0, after[2] - b[2]});
    // The straight from the end of corner c's arc to the start of the next.
    const float length = std::hypot(b[0] - a[0], b[2] - a[2]) - 2 * kRadius;
    const int pieces = std::max(1, int(std::ceil(length / kPiece)));
    if (first < 0) first = previous = point(a[0] + along[0] * kRadius, a[2] + along[2] * kRadius);
    for (int k = 1; k <= pieces; ++k) {
      const float s = kRadius + length * float(k) / float(pieces);
      const int next = point(a[0] + along[0] * s, a[2] + along[2] * s);
      loop.roads.push_back(road(previous, next));
      previous = next;
    }
    // Round the corner at b.
    const int to = c == 3 ? first : point(b[0] + out[0] * kRadius, b[2] + out[2] * kRadius);
    LaneRoad arc = Arc(loop, previous, to, along, out, 10);
    arc.laneKind = 0;
    loop.roads.push_back(arc);
    previous = to;
  }
  loop.junctions.assign(loop.points.size(), LaneJunction{.connectors = false});
  return loop;
}

}  // namespace

void AddTownRoads(testsupport::ScenarioTree& t, float (*height)(float, float)) {
  // The road loop first, in place of the plain one the tree writer laid.
  t.roads = OnTheGround(testsupport::BuildLaneNetwork(RoadLoop(t, height)), height);

  testsupport::LaneNetwork town;
  // Lanes 5 m apart, as on the road loop: two trucks meeting where a corner
  // curve meets a straight keep clear of each other while the one on the
  // inside of the curve still turns in (4 m left them touching, and two
  // cars that touch nose to nose both stand for good).
  town.laneWidth = 50;
  //  7 NW --- 1 N --- 5 NE       The north-south road through the crossing
  //   |        |        |        (0) and round the block has the right of
  //  4 W <9 M<= 0 X --- 3 E      way; the road west from the crossing is
  //   |        |        |        one way, two lanes that drop to one at M.
  //  8 SW --- 2 S --- 6 SE       The corners NW, SW and SE are curves of
  //                              25 m from 7, 8, 6 to 11, 12, 10.
  constexpr float kCorner = 250;
  const float points[13][2] = {{0, 0},
                               {0, 700},
                               {0, -700},
                               {700, 0},
                               {-700, 0},
                               {700, 700},
                               {700, -700 + kCorner},
                               {-700 + kCorner, 700},
                               {-700, -700 + kCorner},
                               {-350, 0},
                               {700 - kCorner, -700},
                               {-700, 700 - kCorner},
                               {-700 + kCorner, -700}};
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
      LaneRoad{.from = 10, .to = 2},                                         // 8 SE - S
      LaneRoad{.from = 1, .to = 7},                                          // 9 N - NW
      LaneRoad{.from = 11, .to = 4},                                         // 10 NW - W
      LaneRoad{.from = 4, .to = 8},                                          // 11 W - SW
      LaneRoad{.from = 12, .to = 2},                                         // 12 SW - S
  };
  // The corners: 13 SE, 14 NW, 15 SW.
  town.roads.push_back(Arc(town, 6, 10, {0, 0, -1}, {-1, 0, 0}, 9));
  town.roads.push_back(Arc(town, 7, 11, {-1, 0, 0}, {0, 0, -1}, 9));
  town.roads.push_back(Arc(town, 8, 12, {0, 0, -1}, {1, 0, 0}, 9));
  town.junctions.resize(town.points.size());
  // The crossing's roads end 13 m from its middle. At 6 m the outer lane of
  // the two-lane road west (75 units out) lay beside the road north's
  // entering lane, and moves into it ran round the starts of other moves,
  // close enough to touch yet never crossing them, so the two never waited
  // for each other; the two left turns from north and south pass each other
  // 4.5 m apart, with room for both.
  town.junctions[0].radius = 130;
  town.junctions[5].junctionValue = 0.3f;  // the bend: its connectors stop first
  for (int corner : {6, 7, 8, 10, 11, 12}) town.junctions[size_t(corner)].connectors = false;
  town.junctions[9].yieldExtraLanes = true;
  testsupport::AppendRoadNet(t.roads, OnTheGround(testsupport::BuildLaneNetwork(town), height));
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

// The truck: three axles from its wheel markers, a hitch over the rear
// axle, no lamps of its own (the definition's lamp positions), no medium
// detail level; nine in ten tow the tanker.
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
  t.markers.push_back(TrafficMarker(24, 0, 2, -34));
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
  // Its drawbar: the coupling 3.5 m ahead of the tank, on a hitch over the
  // tow's rear axle, so that the tank's front clears the back of the
  // hauler's and the truck's body through any bend up to a right angle.
  tanker.couplingZ = 80;
  tanker.wheelRadius = 7;
  tanker.secondHull = true;  // the damaged tanker sits lower
  WriteFiles(tree, testsupport::TrailerTypeFileSet(tanker));
  WriteFiles(tree,
             {testsupport::TrafficSample("demo_traffic", 110), testsupport::TrafficSample("demo_truck", 70),
              testsupport::TrafficSample("demo_horn", 440)});
}

Registrar g_Traffic(55, "traffic", WriteTraffic);

}  // namespace

}  // namespace demodata
