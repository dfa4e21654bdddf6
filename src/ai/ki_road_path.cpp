// The road path of a car driving the road network: the A* search to a
// target with the car's own and the target's edges added, the random
// growth of a cruising car's path, the continuation past a target and the
// route refresh of the player's guidance.

#include <algorithm>
#include <cmath>

#include "ai/dyn_race_line.h"
#include "ai/ki_car.h"
#include "ai/ki_driver.h"
#include "ai/ki_road.h"
#include "ai/ki_road_detail.h"
#include "ai/waypoints.h"
#include "frame/random.h"

using namespace ki_road;

namespace {

constexpr int32_t kCruiseMostEdges = 63;
constexpr float kCruiseLeastLength = 2000.0f;
constexpr int32_t kCruiseCandidates = 8;

// Changes one edge's cost and the network's class limit for the span of a
// search; whatever way the search is left, both are as before afterwards.
class SearchSettings {
 public:
  SearchSettings(int32_t edge, float cost, float classLimit)
      : edge_(ValidEdge(edge) ? edge : -1), classLimit_(RoadNetwork.classLimit) {
    if (edge_ >= 0) {
      cost_ = RoadNetwork.edges[edge_].cost;
      RoadNetwork.edges[edge_].cost = cost;
    }
    RoadNetwork.classLimit = classLimit;
  }
  ~SearchSettings() {
    if (edge_ >= 0) RoadNetwork.edges[edge_].cost = cost_;
    RoadNetwork.classLimit = classLimit_;
  }
  SearchSettings(const SearchSettings&) = delete;
  SearchSettings& operator=(const SearchSettings&) = delete;

 private:
  int32_t edge_;
  float cost_ = 0;
  float classLimit_;
};

// The car's road class: the top speed of its car-table row (m/s); edges of
// a higher class value are not used.
float RoadClass(const AutoStruct& car) {
  return car.Params->TopSpeed;
}

void ClearPath(CarAi& ai) {
  ai.KiPathEdgeCount = ai.KiPathNodeCount = 0;
}

// Puts an edge in front of the path (and its start node before the nodes).
void PrependEdge(CarAi& ai, int32_t edge) {
  if (!ValidEdge(edge) || ai.KiPathEdgeCount >= kKiPathSlots || ai.KiPathNodeCount >= kKiPathSlots) return;
  std::copy_backward(ai.KiPathEdges, ai.KiPathEdges + ai.KiPathEdgeCount,
                     ai.KiPathEdges + ai.KiPathEdgeCount + 1);
  std::copy_backward(ai.KiPathNodes, ai.KiPathNodes + ai.KiPathNodeCount,
                     ai.KiPathNodes + ai.KiPathNodeCount + 1);
  ai.KiPathEdges[0] = int16_t(edge);
  ai.KiPathNodes[0] = RoadNetwork.edges[edge].fromNode;
  ++ai.KiPathEdgeCount;
  ++ai.KiPathNodeCount;
}

// Appends an edge (and its end node).
void AppendEdge(CarAi& ai, int32_t edge) {
  if (!ValidEdge(edge) || ai.KiPathEdgeCount >= kKiPathSlots || ai.KiPathNodeCount >= kKiPathSlots) return;
  ai.KiPathEdges[ai.KiPathEdgeCount++] = int16_t(edge);
  ai.KiPathNodes[ai.KiPathNodeCount++] = RoadNetwork.edges[edge].toNode;
}

// Whether the cruise may turn into `edge` at node `node` (with `leaving`
// edges) after `last`.
bool CruiseCandidate(const AutoStruct& car, const RoadEdge& last, const RoadEdge& edge, int32_t leaving) {
  const RoadSegment& s = RoadNetwork.segments[edge.segment];
  if (edge.segment == last.segment) return false;
  if (edge.category > 2 || (edge.category == 2 && leaving > 2)) return false;
  if (s.kind != 0 || s.subkind == 6) return false;
  if (s.subkind == 5 && !car.Ai.AllowBypassRoads) return false;
  if (edge.category == 0 && edge.classValue > RoadClass(car)) return false;
  return true;
}

int32_t CruiseWeight(const CarAi& ai, const Vec3& arriving, const RoadEdge& edge) {
  float c = std::min(1.1f, Dot(arriving, EdgeStartDirection(edge)) + 1.0f);
  if (edge.category != 0) c *= 0.1f;
  for (int16_t recent : ai.KiRecentSegments)
    if (recent == edge.segment) c *= 0.05f;
  if (RoadNetwork.segments[edge.segment].subkind == 5) c *= 0.2f;
  const float w = c * 1000.0f;
  return w >= 1.0f ? int32_t(w) : 1;  // (a NaN weighs 1 too)
}

}  // namespace

void BuildRoadPath(AutoStruct* car, RoadRouteRequest& r) {
  CarAi& ai = car->Ai;
  // 1.
  if (r.rebuild <= 0) return;
  // A target (or a car) off the network: no path.
  if (!ValidSegment(r.ownSegment) || !ValidSegment(r.targetSegment)) {
    ClearPath(ai);
    return;
  }
  const RoadSegment& own = RoadNetwork.segments[r.ownSegment];
  const RoadSegment& target = RoadNetwork.segments[r.targetSegment];

  // 2. The target on the car's own segment: one edge toward it.
  if (r.targetSegment == r.ownSegment) {
    const bool along = r.useHeading
                           ? Dot(CarForward(*car), SegmentDerivative(r.targetSegment, r.targetT)) >= 0
                           : r.targetT >= r.ownT;
    r.startNode = along ? own.nodeA : own.nodeB;
    r.goalNode = along ? own.nodeB : own.nodeA;
    SetSingleEdgePath(ai, RoadNetwork.FindEdge(r.startNode, r.goalNode));
    return;
  }

  // 3. and 4. From the node ahead to the target's nearer end; turning round
  // dearer, or closed for a car that cruised onto a main road.
  const OwnSegmentEnds ends = FindOwnSegmentEnds(*car, r.ownSegment, r.ownT);
  r.startNode = ends.ahead;
  r.goalNode = r.targetT < 0.5f ? target.nodeA : target.nodeB;
  int32_t n = 0;
  {
    float backCost = 0;
    if (ValidEdge(ends.backEdge)) {
      const bool mainRoadAhead =
          ValidEdge(ends.forwardEdge) && RoadNetwork.edges[ends.forwardEdge].category < 2;
      backCost = ai.KiWasCruising && mainRoadAhead ? -1.0f : 1.25f * RoadNetwork.edges[ends.backEdge].cost;
    }
    const SearchSettings settings(ends.backEdge, backCost, RoadClass(*car));
    n = RoadNetwork.FindPath(r.startNode, r.goalNode, ai.KiPathNodes, ai.KiPathEdges);
  }
  ai.KiPathNodeCount = int16_t(n);

  // 5.
  if (n < 1) {
    ClearPath(ai);
    return;
  }
  ai.KiPathEdgeCount = int16_t(n - 1);

  // 6. The car's own edge in front.
  if (n == 1 || RoadNetwork.edges[ai.KiPathEdges[0]].segment != r.ownSegment) {
    const int32_t first = ai.KiPathNodes[0];
    const int32_t other = own.nodeA == first ? own.nodeB : own.nodeA;
    PrependEdge(ai, RoadNetwork.FindEdge(other, first));
  }

  // 7. The target's edge at the end.
  const int32_t edges = ai.KiPathEdgeCount;
  if (edges == 0 || RoadNetwork.edges[ai.KiPathEdges[edges - 1]].segment != r.targetSegment) {
    const int32_t last = ai.KiPathNodes[ai.KiPathNodeCount - 1];
    const int32_t other = target.nodeB == last ? target.nodeA : target.nodeB;
    AppendEdge(ai, RoadNetwork.FindEdge(last, other));
  }
}

void ChooseCruiseRoute(AutoStruct* car, RoadRouteRequest& r) {
  CarAi& ai = car->Ai;
  const OwnSegmentEnds ends = FindOwnSegmentEnds(*car, r.ownSegment, r.ownT);

  // 1. The car's place on its path.
  int32_t place = -1;
  for (int32_t i = 0; i < ai.KiPathEdgeCount; ++i) {
    const int32_t e = ai.KiPathEdges[i];
    if (e == ends.forwardEdge && ends.forwardEdge >= 0) {
      place = i;
      break;
    }
    if (e == ends.backEdge && ends.backEdge >= 0) {
      if (RoadNetwork.edges[e].category < 3) place = i;
      break;
    }
  }

  // 2. A fresh path on the own segment, or the edges behind the car
  // dropped (and remembered).
  if (place < 0) {
    const bool turning = ai.KiTurnState != 0;
    int32_t edge = turning ? ends.backEdge : ends.forwardEdge;
    if (!ValidEdge(edge)) edge = turning ? ends.forwardEdge : ends.backEdge;  // a one-way road
    SetSingleEdgePath(ai, edge);
  } else if (place > 0) {
    for (int32_t i = 0; i < place; ++i) {
      ai.KiRecentSegments[ai.KiRecentIndex & 7] = RoadNetwork.edges[ai.KiPathEdges[i]].segment;
      ai.KiRecentIndex = (ai.KiRecentIndex + 1) & 7;
    }
    std::copy(ai.KiPathEdges + place, ai.KiPathEdges + ai.KiPathEdgeCount, ai.KiPathEdges);
    ai.KiPathEdgeCount = int16_t(ai.KiPathEdgeCount - place);
  }
  if (ai.KiPathEdgeCount <= 0) {
    ClearPath(ai);
    r.rebuild = -1;
    return;
  }

  // 3. The road ahead.
  const RoadEdge& first = RoadNetwork.edges[ai.KiPathEdges[0]];
  float ahead = first.length * (first.reversed ? r.ownT : 1.0f - r.ownT);
  for (int32_t i = 1; i < ai.KiPathEdgeCount; ++i) ahead += RoadNetwork.edges[ai.KiPathEdges[i]].length;
  const float wanted = std::max(kCruiseLeastLength, ai.AiModule ? ai.AiModule->lookahead : 0.0f);

  // 4. Grown at random at the last node.
  while (ahead < wanted && ai.KiPathEdgeCount < kCruiseMostEdges) {
    const RoadEdge& last = RoadNetwork.edges[ai.KiPathEdges[ai.KiPathEdgeCount - 1]];
    if (!ValidNode(last.toNode)) break;
    const RoadNode& node = RoadNetwork.nodes[last.toNode];
    const Vec3 arriving = EdgeEndDirection(last);
    int32_t candidates[kCruiseCandidates];
    int32_t totals[kCruiseCandidates];
    int32_t count = 0, total = 0;
    const int32_t consider = std::min<int32_t>(kCruiseCandidates, node.edgeCount);
    for (int32_t k = 0; k < consider; ++k) {
      const int32_t e = node.firstEdge + k;
      if (!ValidEdge(e)) continue;
      const RoadEdge& edge = RoadNetwork.edges[e];
      if (!ValidSegment(edge.segment) || !CruiseCandidate(*car, last, edge, node.edgeCount)) continue;
      total += CruiseWeight(ai, arriving, edge);
      candidates[count] = e;
      totals[count] = total;
      ++count;
    }
    if (count == 0) break;
    const int32_t pick = RandomInt() % total;
    int32_t chosen = candidates[count - 1];
    for (int32_t k = 0; k < count; ++k)
      if (totals[k] >= pick) {
        chosen = candidates[k];
        break;
      }
    ai.KiPathEdges[ai.KiPathEdgeCount++] = int16_t(chosen);
    ahead += RoadNetwork.edges[chosen].length;
  }

  // 5. A dead end: back the way it came.
  if (ahead < 100.0f && ai.KiPathEdgeCount < 2 && ValidEdge(ends.backEdge)) {
    ai.KiPathEdges[0] = int16_t(ends.backEdge);
    ai.KiPathEdgeCount = 1;
    r.extendPast = 1;
  }

  // 6.
  RebuildPathNodes(ai);
  r.rebuild = -1;
}

void ExtendPathPastTarget(AutoStruct* car) {
  CarAi& ai = car->Ai;
  if (ai.KiPathEdgeCount <= 0 || ai.KiPathNodeCount <= 0) return;
  const RoadEdge& last = RoadNetwork.edges[ai.KiPathEdges[ai.KiPathEdgeCount - 1]];
  const int32_t h = ai.KiPathNodes[ai.KiPathNodeCount - 1];
  if (!ValidNode(h)) return;
  const RoadNode& node = RoadNetwork.nodes[h];
  const Vec3 arriving = EdgeEndDirection(last);
  int32_t best = -1;
  float bestScore = 0;
  for (int32_t k = 0; k < node.edgeCount; ++k) {
    const int32_t e = node.firstEdge + k;
    if (!ValidEdge(e)) continue;
    const RoadEdge& edge = RoadNetwork.edges[e];
    if (!ValidSegment(edge.segment) || edge.segment == last.segment || edge.category > 2 ||
        RoadNetwork.segments[edge.segment].kind != 0)
      continue;
    const float score = Dot(arriving, EdgeStartDirection(edge));
    if (best < 0 || score > bestScore) {
      best = e;
      bestScore = score;
    }
  }
  AppendEdge(ai, best);
}

namespace ki_road {

TargetResult FillTargetRequest(AutoStruct* car, RoadRouteRequest& r) {
  CarAi& ai = car->Ai;
  if (ai.KiMode == kKiModeHunt) {
    if (ai.KiTarget < 0 || ai.KiTarget >= CarCount || &CarArray[ai.KiTarget] == car)
      return TargetResult::kNoTarget;
    const RoadPos& hunted = CarArray[ai.KiTarget].Ai.KiRoadPos;
    r.targetSegment = hunted.segment;
    r.targetT = hunted.t;
    r.rebuild = 1;
    r.extendPast = 1;
    r.exactStop = 1;
    r.useHeading = 0;
    return TargetResult::kReady;
  }
  // Waypoints.
  if (!WaypointTables.waypoints || ai.KiTarget < 0 || ai.KiTarget >= WaypointTables.waypointCount)
    return TargetResult::kNoTarget;
  if (ai.KiStopTimer > 0) return TargetResult::kWaiting;
  const Waypoint& w = WaypointTables.waypoints[ai.KiTarget];
  r.targetSegment = w.RoadSegment;
  r.targetT = w.RoadT;
  r.exactStop = ai.KiLastWaypoint;
  r.extendPast = !ai.KiLastWaypoint;
  r.useHeading = 0;
  r.arriveSpeed = 1.0f;
  // (a) A path that leads elsewhere goes.
  if (r.targetSegment != r.ownSegment && ai.KiPathEdgeCount > 0 &&
      RoadNetwork.edges[ai.KiPathEdges[ai.KiPathEdgeCount - 1]].segment != r.targetSegment)
    ai.KiPathEdgeCount = 0;
  // (b) One that still does is trimmed to the car's segment.
  if (ai.KiPathEdgeCount <= 0) {
    r.rebuild = 1;
    return TargetResult::kReady;
  }
  int32_t place = -1;
  for (int32_t i = 0; i < ai.KiPathEdgeCount && place < 0; ++i)
    if (RoadNetwork.edges[ai.KiPathEdges[i]].segment == r.ownSegment) place = i;
  if (place == 0) {
    ai.KiWasCruising = 0;
  } else if (place > 0) {
    std::copy(ai.KiPathEdges + place, ai.KiPathEdges + ai.KiPathEdgeCount, ai.KiPathEdges);
    ai.KiPathEdgeCount = int16_t(ai.KiPathEdgeCount - place);
    RebuildPathNodes(ai);
  } else {
    r.rebuild = 1;
  }
  return TargetResult::kReady;
}

}  // namespace ki_road

void RefreshRoute(AutoStruct* car) {
  CarAi& ai = car->Ai;
  if (ai.KiRoadPos.segment < 0) return;
  if (ai.KiMode != kKiModeHunt && ai.KiMode != kKiModeWaypoints) return;
  DropForeignPath(ai);
  RoadRouteRequest r;
  r.ownSegment = ai.KiRoadPos.segment;
  r.ownT = ai.KiRoadPos.t;
  if (FillTargetRequest(car, r) != TargetResult::kReady) return;
  BuildRoadPath(car, r);
  if (r.extendPast && ai.KiPathEdgeCount == 1) ExtendPathPastTarget(car);
}
