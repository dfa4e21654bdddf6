// The queries everyone who moves over the road network uses: the A* path
// search, the edge between two nodes, the nearest segment, the Newton
// projection onto a segment, the road position carried from step to step,
// the direction test and the lane profile.

#include <algorithm>
#include <cmath>
#include <memory>

#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "state/engine_frame.h"

namespace {

// ---- Path search work --------------------------------------------------------

constexpr int kStackPathNodes = 2048;  // networks up to this size search without allocating

// Per node: estimated total cost, the edge it was reached by and its place
// in the open list (-1 not seen yet, -2 closed).
struct PathNode {
  float f;
  int16_t viaEdge;
  int16_t heapPosition;
};

struct OpenList {
  int16_t* entries;
  int32_t count;
  PathNode* nodes;
};

void SwapEntries(OpenList& heap, int a, int b) {
  std::swap(heap.entries[a], heap.entries[b]);
  heap.nodes[heap.entries[a]].heapPosition = int16_t(a);
  heap.nodes[heap.entries[b]].heapPosition = int16_t(b);
}

// Moves the entry at `position` up while it is strictly cheaper than its
// parent (equal costs never move up).
void HeapSiftUp(OpenList& heap, int position) {
  while (position > 0) {
    const int parent = (position - 1) / 2;
    if (!(heap.nodes[heap.entries[position]].f < heap.nodes[heap.entries[parent]].f)) return;
    SwapEntries(heap, position, parent);
    position = parent;
  }
}

// Closes the cheapest node and restores the heap; on a tie between the two
// children the left one rises.
void HeapPopMin(OpenList& heap) {
  if (heap.count <= 0) return;
  heap.nodes[heap.entries[0]].heapPosition = -2;
  --heap.count;
  if (heap.count == 0) return;  // the root was the last entry: it stays closed
  heap.entries[0] = heap.entries[heap.count];
  heap.nodes[heap.entries[0]].heapPosition = 0;
  int p = 0;
  for (;;) {
    int smallest = p;
    const int left = 2 * p + 1, right = 2 * p + 2;
    if (left < heap.count && heap.nodes[heap.entries[left]].f < heap.nodes[heap.entries[smallest]].f)
      smallest = left;
    if (right < heap.count && heap.nodes[heap.entries[right]].f < heap.nodes[heap.entries[smallest]].f)
      smallest = right;
    if (smallest == p) return;
    SwapEntries(heap, p, smallest);
    p = smallest;
  }
}

Vec3 NodePosition(const RoadNet& net, int node) {
  const float* p = net.nodes[node].position;
  return Vec3{p[0], p[1], p[2]};
}

// ---- Curves -------------------------------------------------------------------

const float* CurveOf(const RoadSegment& s) {
  return s.start;
}

// The Newton projection of a point onto a segment's curve from t with the
// damping h: up to nine steps, the damping adapted from a call's second step
// on, until a step moves less than 0.001 units along the segment.
void NewtonSteps(const RoadSegment& s, const Vec3& point, float& t, float& h) {
  float previous = 0;
  for (int i = 0; i < 9; ++i) {
    const Vec3 d = RoadCurveDerivative(CurveOf(s), t);
    const float dd = Dot(d, d);
    if (!(dd > 0)) return;  // a curve without direction here: no step to take
    const float step = Dot(point - RoadCurvePoint(CurveOf(s), t), d) / dd;
    if (previous != 0)
      h = std::clamp(std::fabs(previous) / (std::fabs(step - previous) + 1e-8f) * h, 0.2f, 2.0f);
    t += step * h;
    if (std::fabs(step * s.length) < 0.001f) return;
    previous = step;
  }
}

bool UsableSegment(const RoadNet& net, int32_t segment) {
  return segment >= 0 && segment < net.segmentCount;
}

// The horizontal unit normal of a curve direction: (d.z, 0, -d.x) / length.
Vec3 HorizontalNormal(const Vec3& d) {
  float l = std::sqrt(d.z * d.z + d.x * d.x);
  if (l < 1e-8f) l = 1;
  return Vec3{d.z / l, 0, -d.x / l};
}

// The nearest point of one segment: its t and the weighted squared
// distance, when the point projects onto one of the segment's eight
// intervals.
bool NearestOnSegment(const RoadSegment& s, const Vec3& point, float* bestT, float* bestD) {
  // Offset points at the nine interval ends: the curve point moved sideways
  // to the point's lateral offset.
  Vec3 q[9];
  for (int k = 0; k <= 8; ++k) {
    const float t = float(k) * 0.125f;
    const Vec3 p = RoadCurvePoint(CurveOf(s), t);
    const Vec3 n = HorizontalNormal(RoadCurveDerivative(CurveOf(s), t));
    q[k] = p + n * Dot(point - p, n);
  }
  bool found = false;
  for (int k = 0; k < 8; ++k) {
    const Vec3 span = q[k + 1] - q[k];
    const float ll = Dot(span, span);
    if (!(ll > 0)) continue;
    const float u = Dot(point - q[k], span) / ll;
    if (!(u >= 0 && u <= 1)) continue;
    const float t = float(k) * 0.125f + 0.125f * u;
    const Vec3 c = RoadCurvePoint(CurveOf(s), t);
    const float dx = c.x - point.x, dz = c.z - point.z, dy = 3 * (c.y - point.y);
    const float d = dx * dx + dz * dz + dy * dy;
    if (!found || d < *bestD) {
      *bestT = t;
      *bestD = d;
      found = true;
    }
  }
  return found;
}

}  // namespace

// ---- RoadNet ---------------------------------------------------------------------

int RoadNet::FindPath(int start, int goal, int16_t* nodePath, int16_t* edgePath) const {
  if (start < 0 || start >= nodeCount || goal < 0 || goal >= nodeCount || !nodePath) return 0;
  // Work arrays on the stack for ordinary networks; larger ones get theirs
  // from the heap (the records name each other with 16-bit indices, so a
  // network holds at most 32767 nodes).
  PathNode stackNodes[kStackPathNodes];
  int16_t stackEntries[kStackPathNodes];
  std::unique_ptr<PathNode[]> heapNodes;
  std::unique_ptr<int16_t[]> heapEntries;
  OpenList open{stackEntries, 0, stackNodes};
  if (nodeCount > kStackPathNodes) {
    heapNodes.reset(new PathNode[size_t(nodeCount)]);
    heapEntries.reset(new int16_t[size_t(nodeCount)]);
    open.nodes = heapNodes.get();
    open.entries = heapEntries.get();
  }
  PathNode* work = open.nodes;
  for (int i = 0; i < nodeCount; ++i) {
    work[i].heapPosition = -1;
    work[i].viaEdge = 0;
  }
  const Vec3 target = NodePosition(*this, goal);
  work[start].f = 0;
  work[start].heapPosition = 0;
  open.entries[0] = int16_t(start);
  open.count = 1;
  HeapSiftUp(open, 0);
  bool reached = false;
  while (open.count > 0) {
    const int node = open.entries[0];
    HeapPopMin(open);
    if (node == goal) {
      reached = true;
      break;
    }
    const float h = Length(NodePosition(*this, node) - target);
    const float costSoFar = work[node].f - h;
    const RoadNode& n = nodes[node];
    for (int i = 0; i < n.edgeCount; ++i) {
      const int e = n.firstEdge + i;
      const RoadEdge& edge = edges[e];
      const int next = edge.toNode;
      if (work[next].heapPosition <= -2 || edge.classValue > classLimit || edge.cost < 0) continue;
      const float f = Length(NodePosition(*this, next) - target) + costSoFar + edge.cost;
      if (work[next].heapPosition < 0) {
        work[next].f = f;
        work[next].viaEdge = int16_t(e);
        work[next].heapPosition = int16_t(open.count);
        open.entries[open.count] = int16_t(next);
        HeapSiftUp(open, open.count++);
      } else if (work[next].f > f) {
        work[next].f = f;
        work[next].viaEdge = int16_t(e);
        HeapSiftUp(open, work[next].heapPosition);
      }
    }
  }
  if (!reached) return 0;
  int count = 0;
  for (int node = goal; node != start; node = edges[work[node].viaEdge].fromNode)
    if (++count > kMaxPathEdges) return 0;
  nodePath[count] = int16_t(goal);
  for (int k = count; k > 0; --k) {
    const int16_t via = work[nodePath[k]].viaEdge;
    nodePath[k - 1] = edges[via].fromNode;
    if (edgePath) edgePath[k - 1] = via;
  }
  return count + 1;
}

int RoadNet::FindEdge(int from, int to) const {
  if (from < 0 || from >= nodeCount) return -1;
  const RoadNode& n = nodes[from];
  for (int i = 0; i < n.edgeCount; ++i)
    if (edges[n.firstEdge + i].toNode == to) return n.firstEdge + i;
  return -1;
}

int RoadNet::FindNearestSegment(const float* point, const int16_t* edgeList, int listCount,
                                float* tOut) const {
  const Vec3 p{point[0], point[1], point[2]};
  const bool listed = edgeList && listCount > 0;
  const int candidates = listed ? listCount : segmentCount;
  int best = -1;
  float bestT = 0, bestD = 0;
  for (int c = 0; c < candidates; ++c) {
    int segment = c;
    if (listed) {
      const int e = edgeList[c];
      if (e < 0 || e >= edgeCount) continue;
      segment = edges[e].segment;
    }
    const RoadSegment& s = segments[segment];
    if (s.kind > 1) continue;
    float t = 0, d = 0;
    if (NearestOnSegment(s, p, &t, &d) && (best < 0 || d < bestD)) {
      best = segment;
      bestT = t;
      bestD = d;
    }
  }
  if (best >= 0 && tOut) {
    float t = bestT, h = 1;
    NewtonSteps(segments[best], p, t, h);
    *tOut = t >= 0 ? std::min(t, 1.0f) : 0.0f;  // (a NaN becomes 0 too)
  }
  return best;
}

// ---- Road positions -------------------------------------------------------------

void RefineRoadPos(RoadPos& pos, const float* point) {
  const RoadNet& net = RoadNetwork;
  if (!UsableSegment(net, pos.segment)) return;
  const RoadSegment& s = net.segments[pos.segment];
  const Vec3 p{point[0], point[1], point[2]};
  NewtonSteps(s, p, pos.t, pos.stepFactor);
  const Vec3 c = RoadCurvePoint(CurveOf(s), pos.t);
  pos.curvePoint[0] = c.x;
  pos.curvePoint[1] = c.y;
  pos.curvePoint[2] = c.z;
  pos.distance = Length(p - c);
}

void UpdateRoadPos(RoadPos& pos, const float* point, const float* heading) {
  const RoadNet& net = RoadNetwork;
  if (net.segmentCount <= 0) return;
  const int pathCount = pos.pathEdges && pos.pathEdgeCount ? *pos.pathEdgeCount : 0;
  if (!UsableSegment(net, pos.segment)) {
    float t = 0;
    const int s = net.FindNearestSegment(point, pos.pathEdges, pathCount, &t);
    if (s < 0) return;
    pos.segment = s;
    pos.t = t;
  }
  RefineRoadPos(pos, point);

  // How far off the curve the point may be and still count as on it.
  const RoadSegment& current = net.segments[pos.segment];
  float profile[4];
  SampleLaneProfile(pos.segment, false, std::clamp(pos.t, 0.0f, 1.0f), profile);
  const float limit = std::max({80.0f, std::fabs(profile[0]) + 20.0f, std::fabs(profile[3]) + 20.0f});
  const bool inside = pos.t >= 0 && pos.t <= 1;
  if (inside && pos.distance <= limit) {
    pos.searching = 0;
    return;
  }

  // At the junction ahead (or behind): the edge that the point has passed
  // the beginning of and that runs most along the heading.
  const Vec3 p{point[0], point[1], point[2]};
  const Vec3 along{heading[0], heading[1], heading[2]};
  const RoadNode& node = net.nodes[pos.t > 0.5f ? current.nodeB : current.nodeA];
  int first = node.firstEdge, count = node.edgeCount;
  if (pathCount >= 2) {
    first = pos.pathEdges[1];
    count = first >= 0 && first < net.edgeCount ? 1 : 0;
  }
  int bestSegment = -1;
  float bestScore = 0, bestT = 0;
  for (int e = first; e < first + count; ++e) {
    const RoadEdge& edge = net.edges[e];
    if (!inside && edge.segment == pos.segment) continue;
    const RoadSegment& s = net.segments[edge.segment];
    if (s.kind > 1) continue;
    const Vec3 direction =
        NormalizeSafe(edge.reversed ? -Vec3{s.endTangent[0], s.endTangent[1], s.endTangent[2]}
                                    : Vec3{s.startTangent[0], s.startTangent[1], s.startTangent[2]});
    const float* o = edge.reversed ? s.end : s.start;
    if (Dot(p - Vec3{o[0], o[1], o[2]}, direction) < 0) continue;
    const float score = Dot(along, direction);
    if (bestSegment < 0 || score > bestScore) {
      bestSegment = edge.segment;
      bestScore = score;
      bestT = edge.reversed ? 1.0f : 0.0f;
    }
  }
  if (bestSegment >= 0) {
    RoadPos next;
    next.segment = bestSegment;
    next.t = bestT;
    RefineRoadPos(next, point);
    if (next.distance <= limit) {
      pos.segment = next.segment;
      pos.t = next.t;
      pos.stepFactor = next.stepFactor;
      return;
    }
  }

  // Lost: search the whole network, at most once a second. The search
  // only counts roads whose span the point lies beside, so inside a
  // junction, past the ends of every road there, it may offer one far
  // away: the position keeps its road unless the one found is nearer than
  // that road (its t may have run on past the road's end, where the
  // curve's continuation follows the point anywhere off the network).
  if (pos.searching) {
    pos.searchAge += FrameTime;
    if (pos.searchAge > 1) pos.searching = 0;
    if (pos.searching) return;
  }
  float t = 0;
  const int s = net.FindNearestSegment(point, nullptr, 0, &t);
  if (s >= 0 && s != pos.segment) {
    RoadPos found;
    found.segment = s;
    found.t = t;
    RefineRoadPos(found, point);
    const float held = Length(p - RoadCurvePoint(CurveOf(current), std::clamp(pos.t, 0.0f, 1.0f)));
    if (!(found.distance >= held)) {
      pos.segment = s;
      pos.t = found.t;
      pos.stepFactor = found.stepFactor;
      pos.distance = found.distance;
      std::copy(found.curvePoint, found.curvePoint + 3, pos.curvePoint);
    }
  }
  pos.searching = 1;
  pos.searchAge = 0;
}

bool IsAlongSegmentDirection(const RoadPos& pos, const float* v) {
  const RoadNet& net = RoadNetwork;
  if (!UsableSegment(net, pos.segment)) return false;
  const Vec3 d = RoadCurveDerivative(CurveOf(net.segments[pos.segment]), pos.t);
  return Dot(Vec3{v[0], v[1], v[2]}, d) > 0;
}

void SampleLaneProfile(int segment, bool against, float t, float* out) {
  const RoadNet& net = RoadNetwork;
  if (!UsableSegment(net, segment)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const float u = against ? 1 - t : t;
  const float s = u >= 0 ? std::min(7 * u, 6.9999f) : 0.0f;  // (a NaN becomes 0 too)
  const int k = int(s);
  const float f = s - float(k);
  const float(&profile)[8][6] = net.segments[segment].profile;
  float value[4];
  for (int j = 0; j < 4; ++j) value[j] = profile[k][j + 1] * (1 - f) + profile[k + 1][j + 1] * f;
  if (!against) {
    for (int j = 0; j < 4; ++j) out[j] = value[j];
  } else {
    for (int j = 0; j < 4; ++j) out[j] = -value[3 - j];
  }
}
