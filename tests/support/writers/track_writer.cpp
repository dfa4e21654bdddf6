/*
 * Serialises road nets, race lines, object lists, waypoint routes and rail edges into the byte
 * layouts of their files. Each Build function writes a header, then its records in a fixed order,
 * and does not check that indices agree with the lists they point into. MakeRoadLoop and
 * MakeRaceLine derive consistent input from plain points, which a test can alter before passing it
 * to BuildRoadNet or BuildTrk.
 */
#include "support/writers/track_writer.h"

#include <cmath>

#include "support/byte_writer.h"

namespace testsupport {

std::string BuildRoadNet(const RoadNetFile& f) {
  ByteWriter w;
  w.U32(f.magic).U32(f.version);
  w.U32(uint32_t(f.nodes.size())).U32(uint32_t(f.segments.size())).U32(uint32_t(f.edges.size()));
  w.U32(f.connectorCount).U32(f.transitionCount).Zeros(20);
  for (const RoadNodeRecord& n : f.nodes) {
    w.F32(n.position[0]).F32(n.position[1]).F32(n.position[2]);
    w.U16(uint16_t(n.firstEdge)).U16(uint16_t(n.edgeCount)).U16(uint16_t(n.connectorCount));
    w.U16(uint16_t(n.firstConnector)).U16(uint16_t(n.transitionCount)).U16(uint16_t(n.firstTransition));
  }
  for (const RoadSegmentRecord& s : f.segments) {
    ByteWriter r;
    r.U16(uint16_t(s.nodeA)).U16(uint16_t(s.nodeB));
    for (const float* v : {s.start, s.end, s.startTangent, s.endTangent}) r.F32(v[0]).F32(v[1]).F32(v[2]);
    r.F32(s.length);
    for (int i = 0; i < 3; ++i) r.F32(std::fmin(s.start[i], s.end[i]));
    for (int i = 0; i < 3; ++i) r.F32(std::fmax(s.start[i], s.end[i]));
    r.U16(uint16_t(s.kind)).U16(0).Zeros(6).U16(0).F32(0).F32(1).Zeros(4).F32(s.speedLimit).F32(0).Zeros(8);
    // The fields so far take 120 bytes, so 276 zeros fill the record to 396; a new field must take
    // its bytes from this padding.
    r.Zeros(396 - r.size());
    w.Append(r);
  }
  for (const RoadEdgeRecord& e : f.edges) {
    w.U16(uint16_t(e.fromNode)).U16(uint16_t(e.toNode)).F32(e.length).U16(uint16_t(e.segment));
    w.U16(uint16_t(e.reversed)).Zeros(2).U16(0).Zeros(4).F32(e.classValue).Zeros(12).F32(e.cost);
  }
  // Connectors and transitions exist only as counts and become blank records: 2 connectors and 1
  // transition add 2 * 84 + 128 = 296 bytes.
  w.Zeros(size_t(f.connectorCount) * 84);
  for (uint32_t i = 0; i < f.transitionCount; ++i) w.Zeros(128);
  // The cut comes last, so the header counts still describe the whole file.
  return f.cutAt ? w.Prefix(*f.cutAt) : w.str();
}

RoadNetFile MakeRoadLoop(const std::vector<std::array<float, 3>>& points) {
  RoadNetFile f;
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    RoadNodeRecord node;
    for (int k = 0; k < 3; ++k) node.position[k] = points[i][size_t(k)];
    // Node i owns edges 2i and 2i + 1, which relies on the last loop pushing exactly two edges per
    // node in node order.
    node.firstEdge = int16_t(2 * i);
    node.edgeCount = 2;
    f.nodes.push_back(node);
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    RoadSegmentRecord s;
    s.nodeA = int16_t(i);
    s.nodeB = int16_t(j);
    float length = 0;
    for (int k = 0; k < 3; ++k) {
      s.start[k] = points[i][size_t(k)];
      s.end[k] = points[j][size_t(k)];
      // Both tangents are the whole vector from start to end, not a unit vector, and its squares
      // give the length: (300, 0, 400) makes 500.
      s.startTangent[k] = s.endTangent[k] = s.end[k] - s.start[k];
      length += s.startTangent[k] * s.startTangent[k];
    }
    s.length = std::sqrt(length);
    s.speedLimit = 14;
    f.segments.push_back(s);
  }
  // Node i: the edge to i + 1 along segment i, and the edge back to i - 1
  // along segment i - 1 run in reverse.
  for (size_t i = 0; i < n; ++i) {
    // Adding n first keeps the unsigned value from wrapping at node 0: with 4 points its previous
    // node is 3.
    const size_t previous = (i + n - 1) % n;
    f.edges.push_back(
        RoadEdgeRecord{int16_t(i), int16_t((i + 1) % n), f.segments[i].length, int16_t(i), 0, 0, 1});
    f.edges.push_back(RoadEdgeRecord{int16_t(i), int16_t(previous), f.segments[previous].length,
                                     int16_t(previous), 1, 0, 1});
  }
  return f;
}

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
    // The version sets the record size: from 0x10000 on, each point is 4 bytes longer.
    if (f.version >= 0x10000) w.U16(p.speedLimits).U16(0);
  }
  if (f.version >= 0x10001) {
    w.U32(0).I32(int32_t(f.sections.size())).I32(int32_t(f.gates.size())).U32(0);
    // Records follow only when both lists hold something; with 2 sections and no gates the counts
    // say 2 and 0 and nothing comes after them.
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
  float dist = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    TrkPoint p;
    for (int k = 0; k < 3; ++k) p.pos[k] = points[i][size_t(k)];
    const size_t next = i + 1 < points.size() ? i + 1 : (closed ? 0 : i);
    // The last point of an open line has no next one and takes the direction of the stretch before
    // it: of 3 points, point 2 looks from 1 to 2, or from 2 to 0 when closed. At least two points
    // are needed, since a single one has no neighbour on either side.
    const size_t from = next == i ? i - 1 : i, to = next == i ? i : next;
    float dx = points[to][0] - points[from][0], dz = points[to][2] - points[from][2];
    const float length = std::sqrt(dx * dx + dz * dz);
    // Points with the same x and z leave the direction at zero instead of dividing by zero.
    if (length > 0) {
      dx /= length;
      dz /= length;
    }
    // Columns: right, up, forward.
    const float axes[9] = {dz, 0, dx, 0, 1, 0, -dx, 0, dz};
    // The matrix is stored row by row, so forward sits in elements 2, 5 and 8; heading along +z
    // gives the identity.
    std::copy(axes, axes + 9, p.axes);
    // Taken before the next stretch is added, so the first point is at 0. Height is ignored, and a
    // closed line's final stretch back to the start is not counted.
    p.dist = p.kiDist = dist;
    if (i + 1 < points.size()) {
      const float sx = points[i + 1][0] - points[i][0], sz = points[i + 1][2] - points[i][2];
      dist += std::sqrt(sx * sx + sz * sz);
    }
    f.points.push_back(p);
  }
  return f;
}

std::string BuildTob(const std::vector<TobObject>& objects, bool wide) {
  ByteWriter w;
  w.I32(int32_t(objects.size())).I32(0).I32(0).U32(0);
  for (const TobObject& o : objects) {
    w.Zeros(32).U16(uint16_t(o.type)).U16(uint16_t(o.param));
    w.F32(o.pos[0]).F32(o.pos[1]).F32(o.pos[2]);
    for (float a : o.axes) w.F32(a);
    // A wide record is 12 bytes longer, yet the header is the same in both forms, so the reader
    // must learn the form elsewhere.
    if (wide)
      w.F32(o.orientation[0]).F32(o.orientation[1]).F32(o.orientation[2]).F32(o.orientation[3]);
    else
      w.F32(o.yaw);
    w.Zeros(4).U16(o.inShadow).U16(0).U32(o.objectWord).F32(o.scale).Zeros(8);
  }
  return w.str();
}

std::string BuildWyp(const WypFile& f) {
  ByteWriter w;
  w.U32(f.magic).I32(f.version).I32(int32_t(f.routes.size())).I32(int32_t(f.waypoints.size())).Zeros(16);
  // A route picks its waypoints by first index and count, written as given and not derived from
  // the waypoint list.
  for (const WypRoute& r : f.routes)
    w.FixedString(r.name, 32).U16(uint16_t(r.waypointCount)).U16(uint16_t(r.firstWaypoint)).Zeros(32);
  for (const WypWaypoint& p : f.waypoints) {
    w.U16(uint16_t(p.model)).U16(uint16_t(p.param)).F32(p.pos[0]).F32(p.pos[1]).F32(p.pos[2]);
    for (float a : p.axes) w.F32(a);
    w.U16(uint16_t(p.roadSegment)).U16(0).F32(p.roadT).Zeros(24);
  }
  return w.str();
}

std::string BuildRail(const std::vector<int16_t>& edges, uint32_t nameCount, uint32_t magic) {
  ByteWriter w;
  w.U32(magic).U32(nameCount).U32(uint32_t(edges.size())).U32(0);
  w.Zeros(size_t(nameCount) * 2);
  // The cast keeps the bits, so -1 is stored as 0xFFFF.
  for (int16_t e : edges) w.U16(uint16_t(e));
  return w.str();
}

}  // namespace testsupport
