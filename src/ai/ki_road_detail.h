#pragma once

// What the road-network driver's files share: the road records by index,
// curve directions along edges, the car's axes and the path's node list.

#include <algorithm>
#include <cmath>

#include "ai/ki_road.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "frame/math3d.h"
#include "state/car_record.h"

namespace ki_road {

inline bool ValidSegment(int32_t s) {
  return RoadNetwork.segments && s >= 0 && s < RoadNetwork.segmentCount;
}
inline bool ValidEdge(int32_t e) {
  return RoadNetwork.edges && e >= 0 && e < RoadNetwork.edgeCount;
}
inline bool ValidNode(int32_t n) {
  return RoadNetwork.nodes && n >= 0 && n < RoadNetwork.nodeCount;
}

inline Vec3 Vec(const float* p) {
  return Vec3{p[0], p[1], p[2]};
}

// The derivative of segment s's curve at t.
inline Vec3 SegmentDerivative(int32_t s, float t) {
  return RoadCurveDerivative(RoadNetwork.segments[s].start, t);
}
// The direction an edge leaves its start node with, and the one it arrives
// at its end node with (unit; a length below 1e-8 counts as 1).
inline Vec3 EdgeStartDirection(const RoadEdge& e) {
  const RoadSegment& s = RoadNetwork.segments[e.segment];
  return NormalizeSafe(e.reversed ? Vec(s.endTangent) * -1.0f : Vec(s.startTangent));
}
inline Vec3 EdgeEndDirection(const RoadEdge& e) {
  const RoadSegment& s = RoadNetwork.segments[e.segment];
  return NormalizeSafe(e.reversed ? Vec(s.startTangent) * -1.0f : Vec(s.endTangent));
}

// The car's axes (columns of its rotation) and its body position in world
// units.
inline Vec3 CarForward(const AutoStruct& c) {
  return Vec3{c.Rot[2], c.Rot[5], c.Rot[8]};
}
inline Vec3 CarRight(const AutoStruct& c) {
  return Vec3{c.Rot[0], c.Rot[3], c.Rot[6]};
}
inline Vec3 CarPosition(const AutoStruct& c) {
  return Vec(c.Pos);
}
inline Vec3 CarVelocity(const AutoStruct& c) {
  return Vec(c.Vel);
}

// The node list from the edges: the first edge's start, then every edge's
// end.
inline void RebuildPathNodes(CarAi& ai) {
  const int32_t n = ai.KiPathEdgeCount;
  if (n <= 0) {
    ai.KiPathNodeCount = 0;
    return;
  }
  ai.KiPathNodes[0] = RoadNetwork.edges[ai.KiPathEdges[0]].fromNode;
  for (int32_t k = 0; k < n && k + 1 < kKiPathSlots; ++k)
    ai.KiPathNodes[k + 1] = RoadNetwork.edges[ai.KiPathEdges[k]].toNode;
  ai.KiPathNodeCount = int16_t(std::min<int32_t>(n + 1, kKiPathSlots));
}

// A path of one edge (none for -1).
inline void SetSingleEdgePath(CarAi& ai, int32_t edge) {
  ai.KiPathEdgeCount = 0;
  if (ValidEdge(edge)) {
    ai.KiPathEdges[0] = int16_t(edge);
    ai.KiPathEdgeCount = 1;
  }
  RebuildPathNodes(ai);
}

// Where the car stands on its segment: the node ahead (the segment's end
// when the car faces along it), the one behind, and the edges between them
// that run forward and back (-1 where a one-way road has none).
struct OwnSegmentEnds {
  int32_t ahead = -1, behind = -1;
  int32_t forwardEdge = -1, backEdge = -1;
};
inline OwnSegmentEnds FindOwnSegmentEnds(const AutoStruct& car, int32_t segment, float t) {
  OwnSegmentEnds o;
  if (!ValidSegment(segment)) return o;
  const RoadSegment& s = RoadNetwork.segments[segment];
  const float h = Dot(CarForward(car), SegmentDerivative(segment, t));
  o.ahead = h >= 0 ? s.nodeB : s.nodeA;
  o.behind = h >= 0 ? s.nodeA : s.nodeB;
  o.forwardEdge = RoadNetwork.FindEdge(o.behind, o.ahead);
  o.backEdge = RoadNetwork.FindEdge(o.ahead, o.behind);
  return o;
}

// A kept path whose indices are not the network's (a path from another
// race's roads) is emptied.
inline void DropForeignPath(CarAi& ai) {
  bool ok = ai.KiPathEdgeCount >= 0 && ai.KiPathEdgeCount <= kKiPathSlots && ai.KiPathNodeCount >= 0 &&
            ai.KiPathNodeCount <= kKiPathSlots;
  for (int32_t i = 0; ok && i < ai.KiPathEdgeCount; ++i) ok = ValidEdge(ai.KiPathEdges[i]);
  for (int32_t i = 0; ok && i < ai.KiPathNodeCount; ++i) ok = ValidNode(ai.KiPathNodes[i]);
  if (!ok) ai.KiPathEdgeCount = ai.KiPathNodeCount = 0;
}

// The target of the hunt (mode 2) or of the waypoint route (mode 3) put
// into the request, with the present path trimmed or kept where it still
// leads there. kNoTarget: a hunted car that is none, a waypoint index
// outside the table; kWaiting: the wait at a waypoint runs.
enum class TargetResult { kReady, kNoTarget, kWaiting };
TargetResult FillTargetRequest(AutoStruct* car, RoadRouteRequest& request);

}  // namespace ki_road
