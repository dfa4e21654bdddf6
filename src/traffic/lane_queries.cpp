// Finishing links and lanes after the build, the lanes' occupant lists and
// the searches along chains of lanes.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "frame/random.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"
#include "traffic/traffic_agent.h"
#include "traffic/traffic_main.h"

namespace {

// Chains of unique successors are followed at most this far (a ring of
// lanes without a junction would otherwise never end).
constexpr int kMaxChainLanes = 16;
// The distance searches give up after this many lanes.
constexpr int kMaxRingLanes = 64;

Vec3 HorizontalUnit(Vec3 v) {
  v.y = 0.0f;
  const float length = std::sqrt(v.x * v.x + v.z * v.z);
  if (length > 0.0f) v = v * (1.0f / length);
  return v;
}

// The lane's travel tangent at t: the curve's, reversed against it.
Vec3 TravelTangent(const Lane& lane, float t) {
  const Vec3 d = lane.link->curve.Derivative(t);
  return lane.direction == 0 ? d : -d;
}

bool Listed(const std::vector<TrafficAgent*>& list, const TrafficAgent* agent) {
  return std::find(list.begin(), list.end(), agent) != list.end();
}

// Removes the agent from the lane's list; true when it was listed.
bool Unlist(Lane& lane, TrafficAgent& agent) {
  auto it = std::find(lane.occupants.begin(), lane.occupants.end(), &agent);
  if (it == lane.occupants.end()) return false;
  lane.occupants.erase(it);
  return true;
}

}  // namespace

Vec3 LanePoint(const Lane& lane, float t) {
  const LinkCurve& curve = lane.link->curve;
  const Vec3 side = HorizontalUnit(curve.Derivative(t));
  return curve.At(t) + Vec3{side.z, 0.0f, -side.x} * lane.lateralOffset;
}

// ---- Finishing -------------------------------------------------------------------

void FinishLink(LaneLink& link) {
  // 1. Nine sample points, t = 0 to 1.
  int sample = 0;
  for (float t = 0.0f; t < 1.1f && sample < 9; t += 0.125f) link.samplePoints[sample++] = link.curve.At(t);
  // 2. and 3. The lanes by offset and their side neighbours.
  LaneGraph* g = ExistingLaneGraph();
  std::stable_sort(link.laneSlots.begin(), link.laneSlots.end(),
                   [](const LaneSlot& a, const LaneSlot& b) { return a.lateralOffset < b.lateralOffset; });
  link.lanes.clear();
  link.lanes.reserve(link.laneSlots.size());
  for (const LaneSlot& slot : link.laneSlots)
    if (Lane* lane = g ? g->LaneAt(slot.lane) : nullptr) link.lanes.push_back(lane);
  for (size_t i = 0; i + 1 < link.lanes.size(); ++i) {
    Lane* u = link.lanes[i];
    Lane* w = link.lanes[i + 1];
    (u->direction == 0 ? u->neighbourB : u->neighbourA) = w;
    (w->direction == 0 ? w->neighbourA : w->neighbourB) = u;
  }
  std::vector<LaneSlot>().swap(link.laneSlots);
  // 4. and 5.
  link.yieldRange = 300.0f;
  link.wideYieldRange = 600.0f;
  const size_t n = link.lanes.size();
  bool oneWay = n > 0;
  for (const Lane* lane : link.lanes) oneWay = oneWay && lane->direction == link.lanes[0]->direction;
  link.multiLaneOneWay = n >= 2 && oneWay;
  link.threeLaneOneWay = n == 3 && oneWay;
}

void FinishLane(Lane& lane) {
  // 1. Straight: the same heading at both ends, and the chord along it.
  const Vec3 a = HorizontalUnit(TravelTangent(lane, lane.tStart));
  const Vec3 b = HorizontalUnit(TravelTangent(lane, lane.tEnd));
  const Vec3 chord = HorizontalUnit(lane.link->curve.At(lane.tEnd) - lane.link->curve.At(lane.tStart));
  lane.isStraight = a.x == b.x && a.z == b.z && a.x * chord.x + a.z * chord.z >= 0.99f;
  // 2.
  if (lane.isConnector) lane.endsAtJunction = 0;
  // 3. A dead end: the lane ends at 60 % of its span.
  const std::vector<LaneTransition>* next = lane.toNode ? GetSuccessorList(*lane.toNode, lane) : nullptr;
  if (!next) {
    lane.noSuccessor = 1;
    lane.endsAtJunction = 1;
    const float span = 0.6f * std::fabs(lane.tStart - lane.tEnd);
    lane.tEnd = lane.direction == 0 ? lane.tStart + span : lane.tStart - span;
    return;
  }
  // 4.
  LaneGraph* g = ExistingLaneGraph();
  if (next->size() == 1) {
    lane.nextLane = g ? g->LaneAt(next->front().lane) : nullptr;
    if (!lane.isConnector) lane.endsAtJunction = HasSingleConflictingSuccessor(*lane.toNode, lane);
  } else if (next->size() > 1) {
    lane.endsAtJunction = 1;
  }
  // 5.
  const std::vector<LaneTransition>* previous =
      lane.fromNode ? GetPredecessorList(*lane.fromNode, lane) : nullptr;
  if (!previous || previous->size() != 1) return;
  lane.prevLane = g ? g->LaneAt(previous->front().lane) : nullptr;
  if (lane.fromNode != lane.toNode || !lane.prevLane) return;
  LaneNode& node = *lane.fromNode;
  if (node.mergeJunction ||
      (!IsChainStart(node, lane) && !HasSingleConflictingSuccessor(node, *lane.prevLane)))
    lane.isConnector = 0;
}

Lane* FindLaneByOffset(const std::vector<Lane*>& lanes, float offset) {
  for (Lane* lane : lanes)
    if (lane->lateralOffset == offset) return lane;
  return nullptr;
}

// ---- Occupants -------------------------------------------------------------------

void AddAgent(Lane& lane, TrafficAgent& agent) {
  if (std::find(agent.registeredLanes.begin(), agent.registeredLanes.end(), &lane) ==
      agent.registeredLanes.end())
    agent.registeredLanes.push_back(&lane);
  if (Listed(lane.occupants, &agent)) return;
  auto it = std::find_if(lane.occupants.begin(), lane.occupants.end(),
                         [&](const TrafficAgent* other) { return lane.Ahead(other->t, agent.t); });
  lane.occupants.insert(it, &agent);
}

void RemoveAgent(TrafficAgent& agent, Lane& lane) {
  if (Unlist(lane, agent)) agent.leader = nullptr;
}

void UnregisterAgentFromLanes(TrafficAgent& agent, Lane* keep) {
  for (Lane* lane : agent.registeredLanes)
    if (lane != keep && Unlist(*lane, agent)) agent.leader = nullptr;
  agent.registeredLanes.clear();
  if (keep) agent.registeredLanes.push_back(keep);
}

TrafficAgent* AgentAhead(const Lane& lane, float t, bool hop) {
  for (TrafficAgent* a : lane.occupants)
    if (lane.Ahead(a->t, t)) return a;
  if (hop && !lane.endsAtJunction && lane.nextLane && !lane.nextLane->occupants.empty())
    return lane.nextLane->occupants.front();
  return nullptr;
}

TrafficAgent* AgentBehind(const Lane& lane, float t, bool hop) {
  if (lane.occupants.empty()) {
    const Lane* previous = lane.prevLane;
    if (hop && previous && !previous->endsAtJunction && !previous->occupants.empty())
      return previous->occupants.back();
    return nullptr;
  }
  for (auto it = lane.occupants.rbegin(); it != lane.occupants.rend(); ++it)
    if (lane.Ahead(t, (*it)->t)) return *it;
  return nullptr;
}

TrafficAgent* LastAgent(const Lane& lane) {
  return lane.occupants.empty() ? nullptr : lane.occupants.back();
}

// ---- Lengths ---------------------------------------------------------------------

float LengthToLaneEnd(const Lane& lane, float t) {
  if (t == -1.0f) t = lane.tStart;
  return lane.CurveLength() * std::fabs(lane.tEnd - t);
}

float RemainingLength(const Lane& lane, float t, int depth) {
  float length = LengthToLaneEnd(lane, t);
  const Lane* next = &lane;
  // Each further lane of the chain adds its whole length, at most 32 deep.
  while (!next->endsAtJunction && next->nextLane && depth <= 32) {
    next = next->nextLane;
    ++depth;
    length += LengthToLaneEnd(*next, -1.0f);
  }
  return length;
}

int32_t JunctionNodeAhead(const Lane& lane) {
  const Lane* l = &lane;
  for (int steps = 1; steps <= kMaxChainLanes; ++steps) {
    if (l->endsAtJunction || !l->nextLane) return l->toNode ? l->toNode->index : -1;
    l = l->nextLane;
  }
  return -1;
}

bool AnyAheadBoundFor(const Lane& lane, float t, int32_t node) {
  for (const TrafficAgent* a : lane.occupants) {
    if (!lane.Ahead(a->t, t) || !a->path || a->path->Empty()) continue;
    const Lane* last = a->path->LastLane();
    if (last->toNode && last->toNode->index == node) return true;
  }
  return false;
}

namespace {

// The distance searches ahead and behind, along unique successors
// (predecessors). Round a ring of lanes without a junction a search comes
// back onto its first lane (an agent behind t there is ahead); it gives up
// after kMaxRingLanes lanes.
float DistanceToAgent(const Lane* lane, float& t, TrafficAgent*& agent, bool ahead) {
  float sum = 0.0f, at = t;
  for (int32_t steps = 0; lane; ++steps) {
    if (TrafficAgent* a = ahead ? AgentAhead(*lane, at, false) : AgentBehind(*lane, at, false)) {
      sum += std::fabs(at - a->t) * lane->CurveLength();
      t = a->t;
      agent = a;
      return sum;
    }
    sum += std::fabs(at - (ahead ? lane->tEnd : lane->tStart)) * lane->CurveLength();
    const Lane* next = ahead ? lane->nextLane : lane->prevLane;
    if (!next || (lane->toNode && lane->toNode->mergeJunction) || steps > kMaxRingLanes) break;
    lane = next;
    at = ahead ? lane->tStart : lane->tEnd;
  }
  return FLT_MAX;
}

}  // namespace

float DistanceToAgentAhead(const Lane* lane, float& t, TrafficAgent*& agent) {
  return DistanceToAgent(lane, t, agent, true);
}

float DistanceToAgentBehind(const Lane* lane, float& t, TrafficAgent*& agent) {
  return DistanceToAgent(lane, t, agent, false);
}

// ---- Spawn position --------------------------------------------------------------

// The zones are asked about the lane's own points, where the car will
// stand, not about its road's curve: a lane may lie many metres out from
// the curve, and a car placed where the curve's point was in the ring stood
// up to that far beyond the ring's outer edge, and the next pass took it
// away again.
float FindSpawnT(const LaneGraph& g, TrafficAgent& agent, Lane& lane) {
  Ai2CarInterFace* car = agent.Car();
  const ITrafficMain* zones = g.owner;
  if (!car || !zones || !lane.link) return -1.0f;
  const LinkCurve& curve = lane.link->curve;
  const float C = curve.length;
  // 1. to 4. Vetoes.
  if (car->IsSlowVehicle() && lane.link->subkind >= 3) return -1.0f;
  const float rearLength = GetRearLength(agent);
  if (rearLength > 30.0f && lane.neighbourB) return -1.0f;
  if (C <= 0.0f) return -1.0f;
  const float rearSpan = rearLength / C, frontSpan = GetFrontReach(agent) / C;
  const float carSpan = frontSpan + rearSpan;
  if (carSpan > std::fabs(lane.tEnd - lane.tStart)) return -1.0f;
  const float chain = RemainingLength(lane, lane.tStart, 0);
  if (chain < 150.0f) return -1.0f;

  // 5. and 6. The longest free gap between the agents on the lane.
  const float s = lane.direction == 0 ? 1.0f : -1.0f;
  const float unit = s / C;
  const float margin = 125.0f * unit;
  float bestLength = 0.0f, gapStart = 0.0f, gapEnd = 0.0f;
  bool taken = false;
  const TrafficAgent* ahead = nullptr;
  const TrafficAgent* behind = nullptr;
  auto tryGap = [&](float from, float to, const TrafficAgent* carBehind, const TrafficAgent* carAhead) {
    const float length = (to - from) * s;
    if (length <= bestLength) return;
    const Vec3 a = LanePoint(lane, from), b = LanePoint(lane, to);
    if (zones->InsideInnerZone(a) && zones->InsideInnerZone(b)) return;
    if (zones->OutsideDespawnZone(a) && zones->OutsideDespawnZone(b) && Length(b - a) < 1500.0f) return;
    bestLength = length;
    gapStart = from;
    gapEnd = to;
    behind = carBehind;
    ahead = carAhead;
    taken = true;
  };
  float start = lane.tStart + 50.0f * unit;
  if (lane.occupants.empty()) {
    gapStart = start;
    gapEnd = lane.tEnd;
    taken = true;
  } else {
    const int32_t junction = JunctionNodeAhead(lane);
    const TrafficAgent* previous = nullptr;
    bool walkedAll = true;
    for (const TrafficAgent* a : lane.occupants) {
      tryGap(start, a->t - s * (GetRearLength(*a) / C), previous, a);
      if (junction >= 0 && a->path && a->path->PassesNode(junction)) {
        walkedAll = false;
        break;
      }
      start = a->t + s * (GetFrontReach(*a) / C);
      previous = a;
    }
    if (walkedAll) tryGap(start, lane.tEnd, previous, AgentAhead(lane, lane.tEnd, false));
    if (!taken) return -1.0f;
  }

  // 7. The car ahead may be on the next lane.
  if (!ahead) {
    if (const TrafficAgent* next = AgentAhead(lane, gapEnd, true)) {
      ahead = next;
      gapEnd -= GetRearLength(*next) / C * s;
    }
  }
  // 8. At least 150 units of the chain stay ahead of the gap.
  if (LengthToLaneEnd(lane, -1.0f) + 150.0f > chain) {
    const float along = (chain - 150.0f) / C;
    if ((gapEnd - lane.tStart) * s > along) gapEnd = lane.tStart + s * along;
  }
  // 9. Room to the cars on either side and for the car itself.
  if (behind) gapStart += margin;
  if (ahead) gapEnd -= margin;
  gapStart += 2.0f * rearSpan * s;
  gapEnd -= 2.0f * frontSpan * s;
  if ((gapEnd - gapStart) * s <= 0.0f || (gapEnd - gapStart) * s < carSpan) return -1.0f;

  // 10. and 11. A random place in the gap that lies in the spawn ring.
  for (int i = 0; i < 20; ++i) {
    const int r = RandomInt();
    const float t = gapStart + float(r % 100) * 0.01f * std::fabs(gapEnd - gapStart) * s;
    if (zones->InSpawnRing(LanePoint(lane, t))) return t;
  }
  return -1.0f;
}
