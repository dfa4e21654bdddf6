// Feeds arbitrary bytes to the road network loader as "Roads.net": whatever
// loads must keep every index between its records in range, and the path
// search, the nearest-segment search, road positions, the direction test and
// the lane profile must stay within the network's arrays.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "state/engine_frame.h"
#include "track_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  track_fuzz::EnterScratchFolder();
  track_fuzz::Write("Roads.net", data, size);
  if (!LoadRoadNet("Roads.net")) {
    if (RoadNetwork.nodeCount != 0 || RoadNetwork.edges) __builtin_trap();
    return 0;
  }
  const RoadNet& net = RoadNetwork;
  FrameTime = 0.5f;

  // Paths between a few node pairs: consecutive nodes joined by their edges.
  int16_t nodes[kMaxPathEdges + 1], edges[kMaxPathEdges];
  for (int k = 0; k < 4; ++k) {
    const int from = (k * 7919) % net.nodeCount, to = (net.nodeCount - 1 + k * 104729) % net.nodeCount;
    const int n = net.FindPath(from, to, nodes, edges);
    if (n < 0 || n > kMaxPathEdges + 1) __builtin_trap();
    if (n > 0 && (nodes[0] != from || nodes[n - 1] != to)) __builtin_trap();
    for (int i = 0; i + 1 < n; ++i) {
      if (edges[i] < 0 || edges[i] >= net.edgeCount) __builtin_trap();
      if (net.edges[edges[i]].toNode != nodes[i + 1]) __builtin_trap();
      const int e = net.FindEdge(nodes[i], nodes[i + 1]);
      if (e < -1 || e >= net.edgeCount) __builtin_trap();
    }
  }

  // Nearest segments and road positions near the first segments' curves,
  // and along one of them.
  const int segments = net.segmentCount < 16 ? net.segmentCount : 16;
  volatile float sink = 0;
  for (int s = 0; s < segments; ++s) {
    const RoadSegment& seg = net.segments[s];
    float p[3];
    RoadCurvePoint(seg.start, 0.3f, p);
    p[0] += 5, p[1] += 2;
    float t = -7;
    const int found = net.FindNearestSegment(p, nullptr, 0, &t);
    if (found < -1 || found >= net.segmentCount) __builtin_trap();
    if (found >= 0 && !(t >= 0 && t <= 1)) __builtin_trap();
    const int16_t list[2] = {int16_t(s), int16_t(s + 1)};
    if (net.FindNearestSegment(p, list, 2, nullptr) >= net.segmentCount) __builtin_trap();
    float profile[4];
    for (float u : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, NAN}) {
      SampleLaneProfile(s, s % 2 == 0, u, profile);
      sink = sink + profile[0] + profile[3];
    }
  }
  RoadPos pos;
  const int16_t path[3] = {0, int16_t(net.edgeCount - 1), 0};
  const int16_t pathCount = 3;
  if (net.edgeCount > 1) {
    pos.pathEdges = path;
    pos.pathEdgeCount = &pathCount;
  }
  const RoadSegment& first = net.segments[0];
  for (int k = 0; k <= 24; ++k) {
    float p[3];
    RoadCurvePoint(first.start, float(k) / 16 - 0.25f, p);
    const Vec3 d = NormalizeSafe(RoadCurveDerivative(first.start, float(k) / 16));
    const float heading[3] = {d.x, d.y, d.z};
    UpdateRoadPos(pos, p, heading);
    if (pos.segment < -1 || pos.segment >= net.segmentCount) __builtin_trap();
    sink = sink + float(IsAlongSegmentDirection(pos, heading));
  }
  return 0;
}
