#pragma once

// A road network laid out for traffic ("Tracks\Roads.net" records): roads
// between points with lanes on either side of their curves, and at every
// point where roads meet the junction connectors from each lane that
// enters into the lanes of the other roads that leave. Roads end short of a
// junction (its radius) so the connectors cross the junction's box the way
// cars drive; at a point without connectors the roads meet there and their
// lanes join straight through.

#include <array>
#include <vector>

#include "writers/track_writer.h"

namespace testsupport {

struct LaneRoad {
  int from = 0, to = 0;       // point indices; the curve runs from -> to
  int forward = 1, back = 1;  // lanes along and against the curve (three at most together)
  uint8_t laneKind = 1;       // non-zero: the road has the right of way at its junctions
  float bend = 0;             // sideways pull of the tangents, times the road's length
  float tangentScale = 1;     // both tangents' length (with the pull) times this
  int16_t kind = 0, subkind = 0, restricted = 0;
  float speed = 14;  // the lanes' traffic speed, m/s
};

struct LaneJunction {
  bool connectors = true;   // false: the roads meet at the point and their lanes join
  float radius = 60;        // how far short of the point the roads end
  float junctionValue = 0;  // the connectors' stop point (0: none)
  // Where a road enters with more lanes than the other road leaves with,
  // the connectors of the extra lanes yield (a lane drop).
  bool yieldExtraLanes = false;
  float connectorSpeed = 8;
};

struct LaneNetwork {
  std::vector<std::array<float, 3>> points;
  std::vector<LaneRoad> roads;
  std::vector<LaneJunction> junctions;  // per point; points beyond it use the defaults
  float laneWidth = 40;                 // lane i on a side lies (i + 0.5) lane widths out
  float median = 0;                     // and half this further: a strip between the two ways
};

// Segment i is road i. Its lanes along the curve are slots 0 .. forward - 1
// (lane key segment x 65536 + slot) at offsets +(median / 2 + (i + 0.5) x
// width), counted from the curve outward, its lanes against it the next
// slots at the same offsets negated (the lateral side is (forward.z, 0,
// -forward.x)); the road's profile reaches 15 units beyond its outermost
// lanes. An entering lane
// of index i leads into the leaving lane min(i, lanes - 1) of every other
// road (no turning back), the outermost entering lane also into the leaving
// lanes beyond it. Node edge runs, connector runs and transition runs are
// contiguous, node by node; each pair of roads at a point gets a transition
// across it.
RoadNetFile BuildLaneNetwork(const LaneNetwork& network);

// Appends the records of `more` to `into`, every index and lane key moved
// past the records already there (the two networks stay apart).
void AppendRoadNet(RoadNetFile& into, const RoadNetFile& more);

// A town of `columns` x `rows` crossings `spacing` apart around `centre`:
// two-way streets of one lane each way, every fourth row an avenue of three
// one-way lanes (alternating in direction) whose crossings are wider, the
// streets gently bent.
LaneNetwork MakeLaneCity(int columns, int rows, float spacing, std::array<float, 3> centre = {0, 0, 0});

}  // namespace testsupport
