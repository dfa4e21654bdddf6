/*
 * Builds road networks and race lines from points and turns these and the other track records into
 * file bytes. The Make functions fill plain records whose links are indices into sibling vectors,
 * and the Build functions write the records in order without checking those indices. Road curves
 * are cubics given by two end points and two end tangents, and the chain builder evaluates them to
 * measure lengths and to place its transitions. Counts in the headers come from the vector sizes
 * unless a record overrides them, so the vectors must be complete before a Build call.
 */
#include "writers/track_writer.h"

#include <algorithm>
#include <cmath>

#include "writers/byte_writer.h"
#include "writers/point_math.h"

namespace testsupport {

namespace {

// Writes 12 floats (48 bytes) in the order start, end, start tangent, end tangent; each pointer
// must give three floats. Segments, connectors and transitions share this layout.
void Curve(ByteWriter& w, const float* start, const float* end, const float* startTangent,
           const float* endTangent) {
  for (const float* v : {start, end, startTangent, endTangent}) w.F32(v[0]).F32(v[1]).F32(v[2]);
}

}  // namespace

// The header takes 48 bytes, then come the five arrays in the order of their counts: nodes of 24
// bytes, segments of 396, edges of 40, connectors of 84 and transitions of 128. The Zeros calls
// hold the place of fields the records don't model, so dropping one shifts everything behind it.
std::string BuildRoadNet(const RoadNetFile& f) {
  ByteWriter w;
  w.U32(f.magic).U32(f.version);
  w.U32(uint32_t(f.nodes.size())).U32(uint32_t(f.segments.size())).U32(uint32_t(f.edges.size()));
  w.U32(uint32_t(f.connectors.size())).U32(uint32_t(f.transitions.size())).Zeros(20);
  for (const RoadNodeRecord& n : f.nodes) {
    w.F32(n.position[0]).F32(n.position[1]).F32(n.position[2]);
    w.U16(uint16_t(n.firstEdge)).U16(uint16_t(n.edgeCount)).U16(uint16_t(n.connectorCount));
    w.U16(uint16_t(n.firstConnector)).U16(uint16_t(n.transitionCount)).U16(uint16_t(n.firstTransition));
  }
  for (const RoadSegmentRecord& s : f.segments) {
    ByteWriter r;
    r.U16(uint16_t(s.nodeA)).U16(uint16_t(s.nodeB));
    Curve(r, s.start, s.end, s.startTangent, s.endTangent);
    r.F32(s.length);
    // The box comes from the two end points, axis by axis: x from 30 to -10 gives a minimum of -10
    // and a maximum of 30.
    for (int i = 0; i < 3; ++i) r.F32(std::fmin(s.start[i], s.end[i]));
    for (int i = 0; i < 3; ++i) r.F32(std::fmax(s.start[i], s.end[i]));
    r.U16(uint16_t(s.kind)).U16(uint16_t(s.subkind)).Zeros(6).U16(uint16_t(s.restricted));
    r.F32(s.sideValueStart).F32(s.sideValueEnd).Zeros(4).F32(s.speedLimit).F32(s.speedHint).Zeros(8);
    for (const RoadLaneRecord& l : s.lanes) {
      r.F32(l.offset).U8(l.present).U8(l.againstSegment).U8(l.laneKind).U8(0);
      r.U32(l.laneKey).F32(l.speed).Zeros(12);
    }
    for (const auto& sample : s.profile)
      r.F32(0).F32(sample[0]).F32(sample[1]).F32(sample[2]).F32(sample[3]).F32(0);
    w.Append(r);
  }
  for (const RoadEdgeRecord& e : f.edges) {
    w.U16(uint16_t(e.fromNode)).U16(uint16_t(e.toNode)).F32(e.length).U16(uint16_t(e.segment));
    w.U16(uint16_t(e.reversed))
        .Zeros(2)
        .U16(uint16_t(e.category))
        .Zeros(4)
        .F32(e.classValue)
        .Zeros(12)
        .F32(e.cost);
  }
  for (const RoadConnectorRecord& c : f.connectors) {
    w.U32(c.fromLane).U32(c.toLane);
    Curve(w, c.start, c.end, c.startTangent, c.endTangent);
    w.Zeros(4)
        .F32(c.speed)
        .Zeros(4)
        .U16(uint16_t(c.straight))
        .U8(c.yield)
        .U8(0)
        .F32(c.junctionValue)
        .Zeros(8);
  }
  for (const RoadTransitionRecord& t : f.transitions) {
    w.U16(uint16_t(t.segmentA)).U16(uint16_t(t.segmentB));
    Curve(w, t.start, t.end, t.startTangent, t.endTangent);
    w.F32(t.tOnA).F32(t.tOnB).F32(t.length).U16(uint16_t(t.flagA)).U16(uint16_t(t.flagB));
    for (const auto& limit : t.limits) w.F32(limit[0]).F32(limit[1]);
    w.Zeros(4);
  }
  // The cut comes last, so the header still announces the full counts while the data ends early. A
  // cutAt of 0 is a cut too, since only its presence is tested.
  return f.cutAt ? w.Prefix(*f.cutAt) : w.str();
}

using namespace point_math;

// The node records name their edges, connectors and transition before these exist. The later loops
// must therefore append exactly two edges, two connectors and one transition per node, in node
// order. The indices are int16_t, so 2i has to stay within 32767. An empty list gives an empty
// network.
RoadNetFile MakeRoadLoop(const std::vector<std::array<float, 3>>& points) {
  RoadNetFile f;
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    RoadNodeRecord node;
    for (int k = 0; k < 3; ++k) node.position[k] = points[i][size_t(k)];
    node.firstEdge = int16_t(2 * i);
    node.edgeCount = 2;
    node.connectorCount = 2;
    node.firstConnector = int16_t(2 * i);
    node.transitionCount = 1;
    node.firstTransition = int16_t(i);
    f.nodes.push_back(node);
  }
  for (size_t i = 0; i < n; ++i) {
    // The last segment wraps to the first node: with 4 points, segment 3 runs from node 3 to node
    // 0.
    const size_t j = (i + 1) % n;
    RoadSegmentRecord s;
    s.nodeA = int16_t(i);
    s.nodeB = int16_t(j);
    // With both tangents equal to the whole step, the cubic becomes a straight line on which t
    // grows evenly with distance. The transitions below rely on that when they turn 100 units into
    // a share of t.
    const V3 d = Sub(points[j], points[i]);
    Put(s.start, points[i]);
    Put(s.end, points[j]);
    Put(s.startTangent, d);
    Put(s.endTangent, d);
    s.length = Len(d);
    s.speedLimit = 14;
    for (auto& sample : s.profile) {
      sample[0] = -60;
      sample[1] = -5;
      sample[2] = 5;
      sample[3] = 60;
    }
    // The key holds the segment in its upper half and the slot in its lower: segment 3 has the
    // keys 0x30000 and 0x30001. The connectors below rebuild the same keys, so both places must
    // change together.
    s.lanes[0] = RoadLaneRecord{25, 1, 0, 0, uint32_t(i) << 16, 14};
    s.lanes[1] = RoadLaneRecord{-25, 1, 1, 0, uint32_t(i) << 16 | 1, 14};
    f.segments.push_back(s);
  }
  // Node i: the edge to i + 1 along segment i, and the edge back to i - 1
  // along segment i - 1 run in reverse.
  for (size_t i = 0; i < n; ++i) {
    // Adding n before taking the remainder keeps the unsigned index from wrapping below zero: for
    // i = 0 and n = 4 it gives 3.
    const size_t previous = (i + n - 1) % n;
    // Each edge costs 1 whatever its length, unlike the edges of the chain and the grid, which
    // cost their length.
    f.edges.push_back(
        RoadEdgeRecord{int16_t(i), int16_t((i + 1) % n), f.segments[i].length, int16_t(i), 0, 0, 0, 1});
    f.edges.push_back(RoadEdgeRecord{int16_t(i), int16_t(previous), f.segments[previous].length,
                                     int16_t(previous), 1, 0, 0, 1});
  }
  // Junction i joins segment i - 1 (arriving) and segment i (leaving).
  for (size_t i = 0; i < n; ++i) {
    const size_t previous = (i + n - 1) % n;
    const V3 in = Sub(points[i], points[previous]), out = Sub(points[(i + 1) % n], points[i]);
    const V3 inSide = Lateral(in), outSide = Lateral(out);
    const float inLength = Len(in), outLength = Len(out);
    // Tangents keep the direction of the road but get the length of the gap they bridge. On a
    // straight road both ends fall on the same point, and the floor of 1 keeps the tangents from
    // vanishing there. The floor of 1e-6 avoids a division by zero when neighbouring points
    // coincide.
    auto connector = [&](uint32_t from, uint32_t to, const V3& a, const V3& b, const V3& ta, const V3& tb) {
      RoadConnectorRecord c;
      c.fromLane = from;
      c.toLane = to;
      Put(c.start, a);
      Put(c.end, b);
      const float reach = std::fmax(Len(Sub(b, a)), 1.0f);
      Put(c.startTangent, Scale(ta, reach / std::fmax(Len(ta), 1e-6f)));
      Put(c.endTangent, Scale(tb, reach / std::fmax(Len(tb), 1e-6f)));
      c.speed = 8;
      f.connectors.push_back(c);
    };
    const V3 node = points[i];
    // Slot 0 goes on from the previous segment to this one; its offset of 25 must match the lane
    // records above.
    connector(uint32_t(previous) << 16, uint32_t(i) << 16, Add(node, Scale(inSide, 25)),
              Add(node, Scale(outSide, 25)), in, out);
    // Slot 1 runs against the loop, so from and to swap, the offsets change sign and the
    // directions are negated.
    connector(uint32_t(i) << 16 | 1, uint32_t(previous) << 16 | 1, Add(node, Scale(outSide, -25)),
              Add(node, Scale(inSide, -25)), Scale(out, -1), Scale(in, -1));
    // The transition cuts the corner from 100 units before the node to 100
    // units after it.
    RoadTransitionRecord t;
    t.segmentA = int16_t(previous);
    t.segmentB = int16_t(i);
    // With both segments 400 long, the cut leaves at t = 0.75 and joins at 0.25. A segment of 100
    // or less is cut at its middle.
    t.tOnA = inLength > 100 ? 1 - 100 / inLength : 0.5f;
    t.tOnB = outLength > 100 ? 100 / outLength : 0.5f;
    t.flagA = 1;  // segment A ends at the junction, segment B starts there
    const V3 a = Add(points[previous], Scale(in, t.tOnA)), b = Add(points[i], Scale(out, t.tOnB));
    Put(t.start, a);
    Put(t.end, b);
    // The straight distance between the two cuts scales both tangents and also serves as the
    // transition's length.
    const float reach = Len(Sub(b, a));
    Put(t.startTangent, Scale(in, reach / std::fmax(inLength, 1e-6f)));
    Put(t.endTangent, Scale(out, reach / std::fmax(outLength, 1e-6f)));
    t.length = reach;
    for (auto& limit : t.limits) {
      limit[0] = -60;
      limit[1] = 60;
    }
    f.transitions.push_back(t);
  }
  return f;
}

namespace {

// Reads 12 floats in a row: start, end, start tangent, end tangent. Callers pass a record's start
// field, so those four arrays must stay next to each other in this order. The cubic is evaluated
// per axis: from 0 to 10 with both tangents 10, a3 and a2 are 0 and the result is 10t.
V3 CurvePointAt(const float* curve, float t) {
  V3 out;
  for (int i = 0; i < 3; ++i) {
    const float p0 = curve[i], p1 = curve[3 + i], t0 = curve[6 + i], t1 = curve[9 + i];
    const float a3 = 2.0f * (p0 - p1) + t0 + t1, a2 = 3.0f * (p1 - p0) - 2.0f * t0 - t1;
    out[size_t(i)] = ((a3 * t + a2) * t + t0) * t + p0;
  }
  return out;
}

// The derivative of the same cubic, with the coefficients of CurvePointAt, so a change to one
// needs the other. It equals the start tangent at t = 0 and the end tangent at t = 1.
V3 CurveDerivativeAt(const float* curve, float t) {
  V3 out;
  for (int i = 0; i < 3; ++i) {
    const float p0 = curve[i], p1 = curve[3 + i], t0 = curve[6 + i], t1 = curve[9 + i];
    const float a3 = 2.0f * (p0 - p1) + t0 + t1, a2 = 3.0f * (p1 - p0) - 2.0f * t0 - t1;
    out[size_t(i)] = (3.0f * a3 * t + 2.0f * a2) * t + t0;
  }
  return out;
}

// The length of a curve from t0 to t1, summed over 64 chords.
float CurveLength(const float* curve, float t0 = 0, float t1 = 1) {
  float length = 0;
  V3 previous = CurvePointAt(curve, t0);
  for (int k = 1; k <= 64; ++k) {
    const V3 p = CurvePointAt(curve, t0 + (t1 - t0) * float(k) / 64.0f);
    length += Len(Sub(p, previous));
    previous = p;
  }
  return length;
}

}  // namespace

// Segments are made first, because the pass over the nodes needs their measured lengths and curves
// for edges and transitions. Lanes stay at their defaults and no connectors are made. An open
// chain of one point gives a lone node without edges.
RoadNetFile MakeRoadChain(const std::vector<std::array<float, 3>>& points, float halfWidth, bool closed,
                          float cut) {
  RoadNetFile f;
  const int n = int(points.size());
  const int segments = closed ? n : n - 1;
  // Wraps an index on either side of the list: with n = 5, -1 gives point 4 and 5 gives point 0.
  auto at = [&](int i) { return points[size_t((i % n + n) % n)]; };
  // Half the step between the two neighbours: neighbours at x = 0 and x = 200 give 100. Both
  // segments at a node use the same tangent, so the road has no kink there. The ends of an open
  // chain have one neighbour and take the plain step to it.
  auto tangent = [&](int i) {
    if (!closed && i == 0) return Sub(at(1), at(0));
    if (!closed && i == n - 1) return Sub(at(n - 1), at(n - 2));
    return Scale(Sub(at(i + 1), at(i - 1)), 0.5f);
  };
  for (int i = 0; i < segments; ++i) {
    RoadSegmentRecord s;
    s.nodeA = int16_t(i);
    s.nodeB = int16_t((i + 1) % n);
    Put(s.start, at(i));
    Put(s.end, at(i + 1));
    Put(s.startTangent, tangent(i));
    Put(s.endTangent, tangent(i + 1));
    // Measured only after all four parts of the curve are set, since CurveLength reads past start
    // into the other three.
    s.length = CurveLength(s.start);
    for (auto& sample : s.profile) {
      sample[0] = -halfWidth;
      sample[1] = -halfWidth * 0.1f;
      sample[2] = halfWidth * 0.1f;
      sample[3] = halfWidth;
    }
    f.segments.push_back(s);
  }
  for (int i = 0; i < n; ++i) {
    RoadNodeRecord node;
    Put(node.position, at(i));
    // Taken before this node's edges are appended, while edgeCount is the growth afterwards, so
    // each node's edges form one run. An open chain of 3 nodes gets firstEdge 0, 1, 3 and
    // edgeCount 1, 2, 1.
    node.firstEdge = int16_t(f.edges.size());
    // At the first node of an open chain this is -1, meaning that no segment arrives.
    const int back = closed ? (i + n - 1) % n : i - 1;
    if (closed || i < segments) {
      const RoadSegmentRecord& s = f.segments[size_t(i)];
      f.edges.push_back(RoadEdgeRecord{int16_t(i), s.nodeB, s.length, int16_t(i), 0, 0, 0, s.length});
    }
    if (back >= 0) {
      const RoadSegmentRecord& s = f.segments[size_t(back)];
      f.edges.push_back(RoadEdgeRecord{int16_t(i), s.nodeA, s.length, int16_t(back), 1, 0, 0, s.length});
    }
    node.edgeCount = int16_t(f.edges.size() - size_t(node.firstEdge));
    // A transition needs a segment on both sides, so the end nodes of an open chain keep a
    // transitionCount of 0.
    if (back >= 0 && (closed || i < segments)) {
      const RoadSegmentRecord& a = f.segments[size_t(back)];
      const RoadSegmentRecord& b = f.segments[size_t(i)];
      RoadTransitionRecord t;
      t.segmentA = int16_t(back);
      t.segmentB = int16_t(i);
      t.flagA = 1;  // segment A ends at this node, segment B starts here
      // The cut as a share of the segment's length is used directly as t: a cut of 100 on 400
      // units gives 0.75 here, while on 150 units the limit of 0.5 applies. With that limit, the
      // transitions at a segment's two ends meet at its middle at most.
      t.tOnA = 1 - std::fmin(cut / a.length, 0.5f);
      t.tOnB = std::fmin(cut / b.length, 0.5f);
      const V3 from = CurvePointAt(a.start, t.tOnA), to = CurvePointAt(b.start, t.tOnB);
      // The directions come from the curves at the cut points, not from the nodes, so the
      // transition leaves and joins the bending roads without a kink.
      const V3 da = CurveDerivativeAt(a.start, t.tOnA), db = CurveDerivativeAt(b.start, t.tOnB);
      const float reach = Len(Sub(to, from));
      Put(t.start, from);
      Put(t.end, to);
      Put(t.startTangent, Scale(da, reach / std::fmax(Len(da), 1e-6f)));
      Put(t.endTangent, Scale(db, reach / std::fmax(Len(db), 1e-6f)));
      // Needs the ends and tangents set above; unlike in the loop, the length follows the curve.
      t.length = CurveLength(t.start);
      for (auto& limit : t.limits) {
        limit[0] = -halfWidth;
        limit[1] = halfWidth;
      }
      node.transitionCount = 1;
      node.firstTransition = int16_t(f.transitions.size());
      f.transitions.push_back(t);
    }
    f.nodes.push_back(node);
  }
  return f;
}

// Works in two passes: the first makes the segments and notes them at both of their nodes, the
// second writes nodes and edges from those notes. Nodes are numbered row by row. Lanes stay at
// their defaults, and there are no connectors or transitions.
RoadNetFile MakeRoadGrid(int columns, int rows, float spacing) {
  RoadNetFile f;
  auto nodeAt = [columns](int c, int r) { return r * columns + c; };
  // Centres the grid on the origin: 3 columns 100 apart lie at x = -100, 0 and 100, and 4 columns
  // at -150, -50, 50 and 150.
  auto position = [&](int c, int r) {
    return V3{(float(c) - float(columns - 1) / 2) * spacing, 0, (float(r) - float(rows - 1) / 2) * spacing};
  };
  // Segments to the right and upper neighbours; their ends leave and arrive
  // turned a little to one side, so the roads bend.
  struct Link {
    int segment;
    bool reversed;
  };
  // A node's segments are made partly on its own turn and partly on that of its left and lower
  // neighbours. Collecting them here lets the second pass append each node's edges as one run.
  std::vector<std::vector<Link>> links(size_t(columns * rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      for (int k = 0; k < 2; ++k) {
        // k = 0 is the right neighbour, k = 1 the upper one. Those outside the grid are skipped,
        // so 3 x 2 nodes give 4 + 3 = 7 segments and 14 edges.
        const int c2 = c + (k == 0), r2 = r + (k == 1);
        if (c2 >= columns || r2 >= rows) continue;
        RoadSegmentRecord s;
        s.nodeA = int16_t(nodeAt(c, r));
        s.nodeB = int16_t(nodeAt(c2, r2));
        const V3 a = position(c, r), b = position(c2, r2), d = Sub(b, a);
        const V3 bend = Scale(Lateral(d), spacing * 0.15f);
        Put(s.start, a);
        Put(s.end, b);
        // The start tangent turns to one side and the end tangent equally to the other, which
        // makes a symmetrical arc.
        Put(s.startTangent, Add(d, bend));
        Put(s.endTangent, Sub(d, bend));
        // The bend is allowed for by an estimate of one percent: 100 units become 101.
        s.length = Len(d) * 1.01f;
        for (auto& sample : s.profile) {
          sample[0] = -40;
          sample[1] = -4;
          sample[2] = 4;
          sample[3] = 40;
        }
        const int index = int(f.segments.size());
        f.segments.push_back(s);
        links[size_t(s.nodeA)].push_back(Link{index, false});
        links[size_t(s.nodeB)].push_back(Link{index, true});
      }
  for (int i = 0; i < columns * rows; ++i) {
    RoadNodeRecord node;
    // Undoes nodeAt: with 3 columns, node 5 is column 2 of row 1.
    const V3 p = position(i % columns, i / columns);
    Put(node.position, p);
    node.firstEdge = int16_t(f.edges.size());
    node.edgeCount = int16_t(links[size_t(i)].size());
    f.nodes.push_back(node);
    for (const Link& l : links[size_t(i)]) {
      const RoadSegmentRecord& s = f.segments[size_t(l.segment)];
      RoadEdgeRecord e;
      e.fromNode = int16_t(i);
      // An edge run in reverse starts at nodeB, so it leads to nodeA.
      e.toNode = l.reversed ? s.nodeA : s.nodeB;
      e.length = s.length;
      e.segment = int16_t(l.segment);
      e.reversed = l.reversed;
      e.cost = s.length;
      f.edges.push_back(e);
    }
  }
  return f;
}

// The version decides the layout: points take 72 bytes, or 76 from 0x10000 on, and the block of
// sections and gates exists from 0x10001 on. The point count override changes only the number in
// the header; all points are still written.
std::string BuildTrk(const TrkFile& f) {
  ByteWriter w;
  w.I32(f.pointCountOverride.value_or(int32_t(f.points.size()))).U32(f.closed ? 1 : 0).I32(f.version).U32(0);
  for (const TrkPoint& p : f.points) {
    w.F32(p.pos[0]).F32(p.pos[1]).F32(p.pos[2]).F32(p.dist).F32(p.cornerRadius);
    for (float a : p.axes) w.F32(a);
    w.F32(p.kiOffset).F32(p.kiDist);
    w.U16(uint16_t(p.leftLimit))
        .U16(uint16_t(p.rightLimit))
        .U16(uint16_t(p.onRoad))
        .U16(uint16_t(p.sideMargin));
    if (f.version >= 0x10000) w.U16(p.speedLimits).U16(0);
  }
  if (f.version >= 0x10001) {
    w.U32(0).I32(int32_t(f.sections.size())).I32(int32_t(f.gates.size())).U32(0);
    // Section records (12 bytes) and gate records (56 bytes) follow only when both lists have
    // entries.
    if (!f.sections.empty() && !f.gates.empty()) {
      for (const TrkSection& s : f.sections)
        w.U16(s.firstPoint).U16(s.endPoint).U16(s.firstGate).U16(s.gateCount).U32(s.word);
      for (const TrkGate& g : f.gates) {
        w.F32(g.pos[0]).F32(g.pos[1]).F32(g.pos[2]);
        for (float a : g.axes) w.F32(a);
        w.F32(g.delay).U32(g.flags);
      }
    }
  }
  return w.str();
}

TrkFile MakeRaceLine(const std::vector<std::array<float, 3>>& points, bool closed) {
  TrkFile f;
  f.closed = closed;
  const size_t n = points.size();
  // A closed line may end with its first point again; that point repeats
  // the first one's frame.
  const bool repeats = closed && n > 2 && points[n - 1] == points[0];
  // The number of different points; neighbours are looked up among these, so the repeated end
  // point never becomes its own neighbour.
  const size_t m = repeats ? n - 1 : n;
  // The horizontal direction from point a to point b, normalised.
  auto along = [&](size_t a, size_t b) {
    // Height is left out, so the frames stay upright on slopes. Points above each other have no
    // horizontal direction and give a zero vector instead of a division by zero.
    V3 d{points[b][0] - points[a][0], 0, points[b][2] - points[a][2]};
    const float l = Len(d);
    return l > 0 ? Scale(d, 1 / l) : V3{0, 0, 0};
  };
  float dist = 0;
  for (size_t i = 0; i < n; ++i) {
    TrkPoint p;
    for (int k = 0; k < 3; ++k) p.pos[k] = points[i][size_t(k)];
    // Forward halfway between the ways in and out (at the ends of an open
    // line the one way there is).
    const size_t at = i < m ? i : 0;
    V3 in{0, 0, 0}, out{0, 0, 0};
    if (at > 0) in = along(at - 1, at);
    if (at + 1 < m) out = along(at, at + 1);
    // On a closed line the first point is reached from the last different one, and that one leads
    // back to the first.
    if (closed && at == 0 && m > 1) in = along(m - 1, 0);
    if (closed && at + 1 == m && m > 1) out = along(at, 0);
    V3 forward = Add(in, out);
    const float l = Len(forward);
    // Ways in along x and out along z give (0.71, 0, 0.71). If the line turns straight back the
    // two cancel, and the way out is used, or the way in where there is none.
    forward = l > 1e-6f ? Scale(forward, 1 / l) : (Len(out) > 0 ? out : in);
    const float dx = forward[0], dz = forward[2];
    // Columns: right, up, forward.
    const float axes[9] = {dz, 0, dx, 0, 1, 0, -dx, 0, dz};
    std::copy(axes, axes + 9, p.axes);
    // Stored before the next step is added, so the first point has 0 and a repeated closing point
    // has the length of the whole loop. Steps are horizontal: 3 in x and 4 in z add 5, whatever
    // the climb.
    p.dist = p.kiDist = dist;
    if (i + 1 < n) {
      const float sx = points[i + 1][0] - points[i][0], sz = points[i + 1][2] - points[i][2];
      dist += std::sqrt(sx * sx + sz * sz);
    }
    f.points.push_back(p);
  }
  return f;
}

// The start is not repeated at the end. A count of 4 with radius 10 gives, up to rounding, (10,
// 0), (0, 10), (-10, 0), (0, -10) in x and z; backwards swaps the second and the fourth.
std::vector<std::array<float, 3>> CirclePoints(int count, float radius, bool backwards) {
  std::vector<std::array<float, 3>> points;
  for (int k = 0; k < count; ++k) {
    const double a = (backwards ? -2 : 2) * 3.14159265358979 * k / count;
    points.push_back({float(radius * std::cos(a)), 0, float(radius * std::sin(a))});
  }
  return points;
}

TrkFile MakeCircleRaceLine(int count, float radius) {
  std::vector<std::array<float, 3>> points = CirclePoints(count, radius);
  // Copied rather than computed at the full angle, because MakeRaceLine finds the repeat by exact
  // comparison and rounding could spoil it. The count must be at least 1.
  points.push_back(points[0]);  // the closing point repeats the first
  return MakeRaceLine(points, true);
}

// Both forms share the first 84 and the last 24 bytes of a record. Between them stand four
// orientation floats (124 in all) or the single yaw (112), so the field not chosen is lost.
std::string BuildTob(const std::vector<TobObject>& objects, bool wide) {
  ByteWriter w;
  w.I32(int32_t(objects.size())).I32(0).I32(0).U32(0);
  for (const TobObject& o : objects) {
    w.Zeros(32).U16(uint16_t(o.type)).U16(uint16_t(o.param));
    w.F32(o.pos[0]).F32(o.pos[1]).F32(o.pos[2]);
    for (float a : o.axes) w.F32(a);
    if (wide)
      w.F32(o.orientation[0]).F32(o.orientation[1]).F32(o.orientation[2]).F32(o.orientation[3]);
    else
      w.F32(o.yaw);
    w.Zeros(4).U16(o.inShadow).U16(0).U32(o.objectWord).F32(o.scale).Zeros(8);
  }
  return w.str();
}

// The header takes 32 bytes, a route 68 and a waypoint 84. In the file a route's count comes
// before its first index, the reverse of the order in WypRoute.
std::string BuildWyp(const WypFile& f) {
  ByteWriter w;
  w.U32(f.magic).I32(f.version).I32(int32_t(f.routes.size())).I32(int32_t(f.waypoints.size())).Zeros(16);
  for (const WypRoute& r : f.routes)
    w.FixedString(r.name, 32).U16(uint16_t(r.waypointCount)).U16(uint16_t(r.firstWaypoint)).Zeros(32);
  for (const WypWaypoint& p : f.waypoints) {
    w.U16(uint16_t(p.model)).U16(uint16_t(p.param)).F32(p.pos[0]).F32(p.pos[1]).F32(p.pos[2]);
    for (float a : p.axes) w.F32(a);
    w.U16(uint16_t(p.roadSegment)).U16(0).F32(p.roadT).Zeros(24);
  }
  return w.str();
}

// A 16-byte header, two zero bytes per name, then two bytes per edge: 3 names and 4 edges make 30
// bytes. Negative edges keep their bits, so -1 is stored as 0xFFFF.
std::string BuildRail(const std::vector<int16_t>& edges, uint32_t nameCount, uint32_t magic) {
  ByteWriter w;
  w.U32(magic).U32(nameCount).U32(uint32_t(edges.size())).U32(0);
  w.Zeros(size_t(nameCount) * 2);
  for (int16_t e : edges) w.U16(uint16_t(e));
  return w.str();
}

}  // namespace testsupport
