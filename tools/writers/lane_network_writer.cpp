/*
 * Turns a plain description of points and roads into the linked tables of a road network.
 * BuildLaneNetwork first makes one segment per road and notes which roads end at each point; then
 * it visits the points and derives edges, connectors and transitions from those segments. Tables
 * refer to each other by index, and lanes by a key made of segment and slot. MakeLaneCity produces
 * a grid town as input for it, and AppendRoadNet joins two finished networks by shifting the
 * indexes of the second.
 */
#include "writers/lane_network_writer.h"

#include <algorithm>
#include <cmath>

#include "writers/point_math.h"

namespace testsupport {

namespace {

using namespace point_math;

// A zero vector stays zero instead of being divided by its length.
V3 Unit(const V3& a) {
  const float l = Len(a);
  return l > 0 ? Scale(a, 1 / l) : V3{0, 0, 0};
}

// The road curve (the same cubic Hermite as the game's) and its derivative.
V3 CurveAt(const RoadSegmentRecord& s, float t) {
  V3 out;
  for (int i = 0; i < 3; ++i) {
    const float p0 = s.start[i], p1 = s.end[i], t0 = s.startTangent[i], t1 = s.endTangent[i];
    const float a3 = 2 * (p0 - p1) + t0 + t1, a2 = 3 * (p1 - p0) - 2 * t0 - t1;
    out[size_t(i)] = ((a3 * t + a2) * t + t0) * t + p0;
  }
  return out;
}
// Not a unit vector: it equals startTangent at t = 0 and endTangent at t = 1. Its length is the
// distance covered per unit of t, which the length sum relies on; callers that need a direction
// pass it through Unit.
V3 TangentAt(const RoadSegmentRecord& s, float t) {
  V3 out;
  for (int i = 0; i < 3; ++i) {
    const float p0 = s.start[i], p1 = s.end[i], t0 = s.startTangent[i], t1 = s.endTangent[i];
    const float a3 = 2 * (p0 - p1) + t0 + t1, a2 = 3 * (p1 - p0) - 2 * t0 - t1;
    out[size_t(i)] = (3 * a3 * t + 2 * a2) * t + t0;
  }
  return out;
}

// One end of a road at a point.
struct RoadEnd {
  // Indexes both net.roads and f.segments, which are filled in the same order.
  int road;
  bool atStart;  // the road's curve starts here
};

// A lane at a road end: its slot, its point there and its direction of
// travel (unit).
struct LaneAtEnd {
  // Index into the segment's lanes, and the low half of the lane key.
  int slot;
  V3 point, travel;
};

}  // namespace

// Each road's `from` and `to` must be valid point indexes, and the tables must stay small enough
// for the int16_t indexes that link them.
RoadNetFile BuildLaneNetwork(const LaneNetwork& net) {
  RoadNetFile f;
  const size_t points = net.points.size();
  // Points beyond the end of net.junctions get a default junction, so that list may be shorter
  // than the points.
  auto junction = [&](size_t p) { return p < net.junctions.size() ? net.junctions[p] : LaneJunction{}; };
  // Without connectors nothing would bridge a gap at the point, so the roads then run right up to
  // it.
  auto radius = [&](size_t p) { return junction(p).connectors ? junction(p).radius : 0.0f; };
  const float w = net.laneWidth, middle = net.median * 0.5f;

  // The segments.
  std::vector<std::vector<RoadEnd>> ends(points);
  for (size_t i = 0; i < net.roads.size(); ++i) {
    const LaneRoad& r = net.roads[i];
    const V3 a = net.points[size_t(r.from)], b = net.points[size_t(r.to)];
    const V3 u = Unit(Sub(b, a));
    // Both ends are drawn back to leave room for the connectors: points 1000 apart with radii of
    // 130 leave a chord of 740. The two radii must add up to less than the distance, or the ends
    // would pass each other.
    const V3 p0 = Add(a, Scale(u, radius(size_t(r.from)))), p1 = Sub(b, Scale(u, radius(size_t(r.to))));
    const V3 chord = Sub(p1, p0);
    // Added to the start tangent and taken from the end tangent, so the curve swings out to one
    // side and comes back. A bend of 0 leaves both along the chord, which makes the road straight.
    const V3 pull = Scale(Lateral(chord), r.bend * Len(chord));
    RoadSegmentRecord s;
    s.nodeA = int16_t(r.from);
    s.nodeB = int16_t(r.to);
    Put(s.start, p0);
    Put(s.end, p1);
    Put(s.startTangent, Scale(Add(chord, pull), r.tangentScale));
    Put(s.endTangent, Scale(Sub(chord, pull), r.tangentScale));
    // The mean length of the derivative at 64 evenly spaced values of t approximates the arc
    // length. For a straight road with tangentScale 1 the derivative is the chord throughout, so
    // the sum gives the chord's length.
    float length = 0;
    for (int k = 0; k < 64; ++k) length += Len(TangentAt(s, float(k) / 64));
    s.length = length / 64;
    s.kind = r.kind;
    s.subkind = r.subkind;
    s.restricted = r.restricted;
    s.speedLimit = r.speed;
    // A segment has three slots, filled with forward lanes first: 2 forward and 2 back use slots 0
    // and 1 forward and slot 2 back, and the fourth lane is left out.
    for (int k = 0; k < r.forward + r.back && k < 3; ++k) {
      const bool against = k >= r.forward;
      // Counts outward from the middle for each direction on its own. With lanes 35 wide and no
      // median, the forward offsets are 17.5, 52.5 and 87.5, and the first back lane is at -17.5.
      // The key of road 2, slot 1 is 0x20001.
      const int out = against ? k - r.forward : k;
      s.lanes[k] = RoadLaneRecord{(against ? -1.0f : 1.0f) * (middle + (float(out) + 0.5f) * w),
                                  1,
                                  uint8_t(against),
                                  r.laneKind,
                                  uint32_t(i) << 16 | uint32_t(k),
                                  r.speed};
    }
    for (auto& sample : s.profile) {
      // The outer values lie 15 beyond the lanes: 1 forward and 2 back at width 35 without a
      // median give -85, -1, 1 and 50.
      sample[0] = -(middle + float(r.back) * w + 15);
      sample[1] = -1;
      sample[2] = 1;
      sample[3] = middle + float(r.forward) * w + 15;
    }
    f.segments.push_back(s);
    ends[size_t(r.from)].push_back(RoadEnd{int(i), true});
    ends[size_t(r.to)].push_back(RoadEnd{int(i), false});
  }

  // The lanes that enter and leave at a road end, innermost first.
  auto lanesAt = [&](const RoadEnd& e, bool entering) {
    const LaneRoad& r = net.roads[size_t(e.road)];
    const RoadSegmentRecord& s = f.segments[size_t(e.road)];
    const float t = e.atStart ? 0.0f : 1.0f;
    // `side` comes from the curve's own tangent, not from the direction of travel, because lane
    // offsets are signed relative to the curve.
    const V3 at = CurveAt(s, t), tangent = Unit(TangentAt(s, t)), side = Lateral(tangent);
    // Lanes along the curve enter at its end, lanes against it at its start.
    const bool along = entering != e.atStart;
    std::vector<LaneAtEnd> lanes;
    // Back lanes sit in the slots after the forward ones: with 2 forward and 1 back, the lane
    // against the curve is slot 2. Either range lists its innermost lane first, which the pairing
    // of lanes below depends on.
    const int first = along ? 0 : r.forward, count = along ? r.forward : r.back;
    for (int k = first; k < first + count && k < 3; ++k)
      lanes.push_back(
          LaneAtEnd{k, Add(at, Scale(side, s.lanes[k].offset)), along ? tangent : Scale(tangent, -1)});
    return lanes;
  };

  for (size_t p = 0; p < points; ++p) {
    const LaneJunction j = junction(p);
    RoadNodeRecord node;
    // A node names its edges by first index and count, so they must be pushed in one run before
    // the next node's. A node without any gets count 0. Connectors and transitions follow the same
    // scheme.
    Put(node.position, net.points[p]);
    // Edges: along each road that can be driven away from here.
    node.firstEdge = int16_t(f.edges.size());
    for (const RoadEnd& e : ends[p]) {
      const LaneRoad& r = net.roads[size_t(e.road)];
      // Forward lanes lead away from a road's start and back lanes from its end. A two-way road
      // thus gives two edges, one at each end, and a one-way road a single one.
      if ((e.atStart ? r.forward : r.back) <= 0) continue;
      RoadEdgeRecord edge;
      edge.fromNode = int16_t(p);
      edge.toNode = int16_t(e.atStart ? r.to : r.from);
      edge.segment = int16_t(e.road);
      edge.reversed = e.atStart ? 0 : 1;
      edge.length = f.segments[size_t(e.road)].length;
      edge.cost = edge.length;
      f.edges.push_back(edge);
    }
    node.edgeCount = int16_t(f.edges.size() - size_t(node.firstEdge));
    // Connectors: every entering lane into the other roads' leaving lanes.
    node.firstConnector = int16_t(f.connectors.size());
    if (j.connectors)
      for (const RoadEnd& in : ends[p]) {
        const std::vector<LaneAtEnd> entering = lanesAt(in, true);
        for (size_t i = 0; i < entering.size(); ++i)
          for (const RoadEnd& out : ends[p]) {
            // No connector turns back into the road it came from.
            if (out.road == in.road) continue;
            const std::vector<LaneAtEnd> leaving = lanesAt(out, false);
            if (leaving.empty()) continue;
            // The outermost entering lane also feeds the leaving lanes beyond.
            const size_t first = std::min(i, leaving.size() - 1);
            // Lanes pair up from the inside, and no leaving lane goes unfed. Two entering and
            // three leaving: 0 feeds 0, and 1 feeds 1 and 2. Three entering and two leaving: 0
            // feeds 0, while 1 and 2 both feed 1.
            const size_t last = i + 1 == entering.size() ? leaving.size() - 1 : first;
            for (size_t k = first; k <= last; ++k) {
              const LaneAtEnd& a = entering[i];
              const LaneAtEnd& b = leaving[k];
              RoadConnectorRecord c;
              c.fromLane = uint32_t(in.road) << 16 | uint32_t(a.slot);
              c.toLane = uint32_t(out.road) << 16 | uint32_t(b.slot);
              // The floor of 1 keeps the tangents from vanishing when both lane ends coincide.
              const float reach = std::max(Len(Sub(b.point, a.point)), 1.0f);
              Put(c.start, a.point);
              Put(c.end, b.point);
              Put(c.startTangent, Scale(a.travel, reach));
              Put(c.endTangent, Scale(b.travel, reach));
              c.speed = j.connectorSpeed;
              // Set for the lanes that have no leaving lane of their own: with three entering and
              // two leaving, lane 2 merges into a lane that lane 1 already feeds.
              c.yield = j.yieldExtraLanes && i >= leaving.size();
              c.junctionValue = j.junctionValue;
              f.connectors.push_back(c);
            }
          }
      }
    node.connectorCount = int16_t(f.connectors.size() - size_t(node.firstConnector));
    // Transitions: across the point between every pair of roads.
    node.firstTransition = int16_t(f.transitions.size());
    // Each pair is stored once, not again in the opposite direction: four road ends give 6
    // transitions.
    for (size_t x = 0; x < ends[p].size(); ++x)
      for (size_t y = x + 1; y < ends[p].size(); ++y) {
        const RoadEnd& ea = ends[p][x];
        const RoadEnd& eb = ends[p][y];
        const RoadSegmentRecord& sa = f.segments[size_t(ea.road)];
        const RoadSegmentRecord& sb = f.segments[size_t(eb.road)];
        RoadTransitionRecord t;
        t.segmentA = int16_t(ea.road);
        t.segmentB = int16_t(eb.road);
        // About 100 units in from the junction as a fraction of the curve, at most its middle:
        // length 1000 gives 0.1, or 0.9 when the road ends here, and length 150 gives 0.5.
        const float da = std::min(0.5f, 100 / std::max(sa.length, 1.0f));
        const float db = std::min(0.5f, 100 / std::max(sb.length, 1.0f));
        t.tOnA = ea.atStart ? da : 1 - da;
        t.tOnB = eb.atStart ? db : 1 - db;
        // Which end of each segment the junction lies at (set: its end).
        t.flagA = ea.atStart ? 0 : 1;
        t.flagB = eb.atStart ? 0 : 1;
        const V3 a = CurveAt(sa, t.tOnA), b = CurveAt(sb, t.tOnB);
        // Toward the point on A, away from it on B.
        const V3 inA = Scale(Unit(TangentAt(sa, t.tOnA)), ea.atStart ? -1.0f : 1.0f);
        const V3 outB = Scale(Unit(TangentAt(sb, t.tOnB)), eb.atStart ? 1.0f : -1.0f);
        const float reach = std::max(Len(Sub(b, a)), 1.0f);
        Put(t.start, a);
        Put(t.end, b);
        Put(t.startTangent, Scale(inA, reach));
        Put(t.endTangent, Scale(outB, reach));
        // The straight gap, at least 1, not the arc length of the transition curve.
        t.length = reach;
        for (auto& limit : t.limits) {
          limit[0] = -60;
          limit[1] = 60;
        }
        f.transitions.push_back(t);
      }
    node.transitionCount = int16_t(f.transitions.size() - size_t(node.firstTransition));
    f.nodes.push_back(node);
  }
  return f;
}

// The old table sizes are read before anything is pushed, since they are the shifts for every
// index in `more`. The two must be different objects, because the loops push into one while
// reading the other.
void AppendRoadNet(RoadNetFile& into, const RoadNetFile& more) {
  const int16_t nodes = int16_t(into.nodes.size()), segments = int16_t(into.segments.size()),
                edges = int16_t(into.edges.size()), connectors = int16_t(into.connectors.size()),
                transitions = int16_t(into.transitions.size());
  // A lane key holds the segment in its upper 16 bits, so the shift goes there: with 5 segments
  // present, 0x20001 becomes 0x70001.
  const uint32_t keys = uint32_t(segments) << 16;
  for (RoadNodeRecord n : more.nodes) {
    n.firstEdge = int16_t(n.firstEdge + edges);
    n.firstConnector = int16_t(n.firstConnector + connectors);
    n.firstTransition = int16_t(n.firstTransition + transitions);
    into.nodes.push_back(n);
  }
  for (RoadSegmentRecord s : more.segments) {
    s.nodeA = int16_t(s.nodeA + nodes);
    s.nodeB = int16_t(s.nodeB + nodes);
    for (RoadLaneRecord& l : s.lanes)
      if (l.present) l.laneKey += keys;
    into.segments.push_back(s);
  }
  for (RoadEdgeRecord e : more.edges) {
    e.fromNode = int16_t(e.fromNode + nodes);
    e.toNode = int16_t(e.toNode + nodes);
    e.segment = int16_t(e.segment + segments);
    into.edges.push_back(e);
  }
  for (RoadConnectorRecord c : more.connectors) {
    c.fromLane += keys;
    c.toLane += keys;
    into.connectors.push_back(c);
  }
  for (RoadTransitionRecord t : more.transitions) {
    t.segmentA = int16_t(t.segmentA + segments);
    t.segmentB = int16_t(t.segmentB + segments);
    into.transitions.push_back(t);
  }
}

// Points are numbered row by row around `centre`; three columns 1000 apart lie at -1000, 0 and
// 1000 from it in x. Each point then adds its road to the next column and its road to the next
// row, where those exist.
LaneNetwork MakeLaneCity(int columns, int rows, float spacing, std::array<float, 3> centre) {
  LaneNetwork net;
  net.laneWidth = 35;
  auto at = [columns](int c, int r) { return r * columns + c; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      net.points.push_back({centre[0] + (float(c) - float(columns - 1) / 2) * spacing, centre[1],
                            centre[2] + (float(r) - float(rows - 1) / 2) * spacing});
      // An avenue's three lanes lie on one side of its curve and reach three
      // lane widths out: the streets crossing it end beyond its outer lane.
      LaneJunction j;
      if (r % 4 == 0) j.radius = 3 * net.laneWidth + 25;
      net.junctions.push_back(j);
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (c + 1 < columns) {
        LaneRoad road;
        road.from = at(c, r);
        road.to = at(c + 1, r);
        if (r % 4 == 0) {
          // An avenue: three lanes one way, the next avenue the other way.
          road.forward = (r / 4) % 2 == 0 ? 3 : 0;
          // Exactly one of the two is 3: row 0 runs toward higher columns, row 4 toward lower
          // ones.
          road.back = 3 - road.forward;
          road.speed = 17;
          road.laneKind = 0;
        } else {
          // The sign alternates from one point to the next, so neighbouring streets bend opposite
          // ways.
          road.bend = (c + r) % 2 ? 0.08f : -0.08f;
          road.laneKind = 0;
        }
        net.roads.push_back(road);
      }
      if (r + 1 < rows) {
        LaneRoad road;
        road.from = at(c, r);
        road.to = at(c, r + 1);
        road.bend = (c + r) % 2 ? -0.08f : 0.08f;
        // Where an avenue on the town's edge ends in a corner, the street
        // there only leads away from it: a lane into the corner would have
        // nowhere to go.
        auto endsInCorner = [&](int row) {
          if (row % 4 != 0 || (row != 0 && row != rows - 1)) return false;
          return c == ((row / 4) % 2 == 0 ? columns - 1 : 0);
        };
        // Streets run from row r to r + 1, so the lanes into a corner are back lanes at row 0 and
        // forward lanes at the last row. With 4 columns and 5 rows, column 3 loses its back lanes
        // at row 0 and column 0 its forward lanes into row 4.
        if (r == 0 && endsInCorner(0)) road.back = 0;
        if (r + 1 == rows - 1 && endsInCorner(rows - 1)) road.forward = 0;
        net.roads.push_back(road);
      }
    }
  return net;
}

}  // namespace testsupport
