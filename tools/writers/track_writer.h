#pragma once

// Writers of a scenario's track data: the road network "Tracks\Roads.net",
// race lines ".trk", track objects ".tob", waypoint routes ".wyp" and rail
// path files ("RAIL"). Records are plain structs written field by field in
// the files' layouts; counts can be overridden and files cut.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// ---- Roads.net -------------------------------------------------------------------

struct RoadNodeRecord {
  float position[3] = {};
  int16_t firstEdge = 0, edgeCount = 0;
  int16_t connectorCount = 0, firstConnector = 0;
  int16_t transitionCount = 0, firstTransition = 0;
};

struct RoadLaneRecord {
  float offset = 0;  // laneValueA: lateral offset from the curve
  uint8_t present = 0, againstSegment = 0, laneKind = 0;
  uint32_t laneKey = 0;  // segment x 65536 + slot
  float speed = 0;       // laneValueB
};

struct RoadSegmentRecord {
  int16_t nodeA = 0, nodeB = 0;
  float start[3] = {}, end[3] = {}, startTangent[3] = {}, endTangent[3] = {};
  float length = 0;
  int16_t kind = 0, subkind = 0, restricted = 0;
  float sideValueStart = 0, sideValueEnd = 1;
  float speedLimit = 0, speedHint = 0;
  RoadLaneRecord lanes[3];
  float profile[8][4] = {};  // floats 1 to 4 of each profile sample (0 and 5 are written 0)
};

struct RoadConnectorRecord {
  uint32_t fromLane = 0, toLane = 0;
  float start[3] = {}, end[3] = {}, startTangent[3] = {}, endTangent[3] = {};
  float speed = 0;  // connectorValue
  int16_t straight = 0;
  uint8_t yield = 0;
  float junctionValue = 0;
};

struct RoadTransitionRecord {
  int16_t segmentA = 0, segmentB = 0;
  float start[3] = {}, end[3] = {}, startTangent[3] = {}, endTangent[3] = {};
  float tOnA = 0, tOnB = 0, length = 0;
  // Set: the junction lies at the segment's end (t = 1); clear: at its start.
  int16_t flagA = 0, flagB = 0;
  float limits[7][2] = {};
};

struct RoadEdgeRecord {
  int16_t fromNode = 0, toNode = 0;
  float length = 0;
  int16_t segment = 0, reversed = 0;
  int16_t category = 0;
  float classValue = 0;
  float cost = 1;
};

struct RoadNetFile {
  uint32_t magic = 0x52444E54;  // "TNDR"
  uint32_t version = 0x0001000A;
  std::vector<RoadNodeRecord> nodes;
  std::vector<RoadSegmentRecord> segments;
  std::vector<RoadEdgeRecord> edges;
  std::vector<RoadConnectorRecord> connectors;
  std::vector<RoadTransitionRecord> transitions;
  std::optional<size_t> cutAt;
};

std::string BuildRoadNet(const RoadNetFile& file);

// A closed loop of straight roads through `points` (x, y, z each): one node
// per point, one segment and two edges (one each way) per pair of
// neighbours; node i's edges are 2i (forward) and 2i + 1 (back). Each
// segment has a lane profile 60 units to either side and two lanes 25
// units out (slot 0 along the segment on the positive side, slot 1 against
// it on the negative side); each junction has the two connectors between
// the lanes that meet there (node i: 2i and 2i + 1) and a transition from
// the segment before it to the one after it (node i: i).
RoadNetFile MakeRoadLoop(const std::vector<std::array<float, 3>>& points);

// A chain of gently bending two-way roads through `points` (x, y, z each),
// closed into a loop when `closed`: node i at point i; segment i from node
// i to node i + 1 with the tangents of a Catmull-Rom curve through the
// points and its length measured along the curve; node i's edges are the
// forward one along segment i, then the one back along segment i - 1 (each
// where it exists). Every segment has a lane profile `halfWidth` to either
// side. At each node where two segments meet, a transition from the segment
// arriving to the one leaving cuts the corner from `cut` units before the
// node to `cut` units after it (at most half of either segment), with the
// limits -halfWidth, halfWidth.
RoadNetFile MakeRoadChain(const std::vector<std::array<float, 3>>& points, float halfWidth, bool closed,
                          float cut = 100);

// A grid of `columns` x `rows` nodes `spacing` apart on the x-z plane
// around the origin, joined by gently curved two-way roads to their right
// and upper neighbours; every node's edges are one run.
RoadNetFile MakeRoadGrid(int columns, int rows, float spacing);

// ---- .trk ------------------------------------------------------------------------

struct TrkPoint {
  float pos[3] = {};
  float dist = 0;
  float cornerRadius = 0;
  float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float kiOffset = 0, kiDist = 0;
  int16_t leftLimit = -60, rightLimit = 60, onRoad = 1, sideMargin = 0;
  uint16_t speedLimits = 0;
};

struct TrkSection {
  uint16_t firstPoint = 0, endPoint = 0, firstGate = 0, gateCount = 0;
  uint32_t word = 0;
};

struct TrkGate {
  float pos[3] = {};
  float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float delay = 0;
  uint32_t flags = 0;
};

struct TrkFile {
  bool closed = true;
  int32_t version = 0x10001;
  std::vector<TrkPoint> points;
  std::vector<TrkSection> sections;
  std::vector<TrkGate> gates;
  std::optional<int32_t> pointCountOverride;
};

std::string BuildTrk(const TrkFile& file);

// A race line along the positions: each point's forward axis halfway
// between the ways in and out, distances summed. A closed line may end with
// its first point again (the end point that closes the loop).
TrkFile MakeRaceLine(const std::vector<std::array<float, 3>>& points, bool closed);

// `count` points on a circle of `radius` around the origin at angles
// a = 2 pi k / count (x = r cos a, z = r sin a), or the other way round
// (a = -2 pi k / count) when `backwards` is set.
std::vector<std::array<float, 3>> CirclePoints(int count, float radius, bool backwards = false);

// A closed race line of `count` points on a circle of `radius` around the
// origin at angles a = 2 pi k / count (x = r cos a, z = r sin a), in that
// order: the centre lies to the left of the driving direction.
TrkFile MakeCircleRaceLine(int count, float radius);

// ---- .tob ------------------------------------------------------------------------

struct TobObject {
  int16_t type = 0;
  int16_t param = 0;
  float pos[3] = {};
  float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float orientation[4] = {0, 0, 0, 1};  // 124-byte records
  float yaw = 0;                        // 112-byte records
  uint16_t inShadow = 0;
  uint32_t objectWord = 0;
  float scale = 1;
};

// 124-byte records, or 112-byte ones when `wide` is false.
std::string BuildTob(const std::vector<TobObject>& objects, bool wide = true);

// ---- .wyp ------------------------------------------------------------------------

struct WypRoute {
  std::string name;
  int16_t firstWaypoint = 0, waypointCount = 0;
};

struct WypWaypoint {
  int16_t model = -1, param = 0;
  float pos[3] = {};
  float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int16_t roadSegment = 0;
  float roadT = 0;
};

struct WypFile {
  uint32_t magic = 0x57415950;
  int32_t version = 0x10001;
  std::vector<WypRoute> routes;
  std::vector<WypWaypoint> waypoints;
};

std::string BuildWyp(const WypFile& file);

// ---- RAIL ------------------------------------------------------------------------

std::string BuildRail(const std::vector<int16_t>& edges, uint32_t nameCount = 0, uint32_t magic = 0x5241494C);

}  // namespace testsupport
