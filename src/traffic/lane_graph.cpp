/*
 * Creates, stores and frees the traffic's lane graph records and answers range queries about
 * obstacles. Nodes must exist before the links that join them, and links before the lanes laid on
 * them, since the later calls use the earlier records. During a tick UpdateTrafficAgents copies
 * the obstacles' state into a snapshot, lets the agents drive, then drops it. Queries read the
 * snapshot while its valid flag is set and the live obstacles otherwise, so adding or releasing an
 * obstacle record clears that flag.
 */
#include "traffic/lane_graph.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ai/road_curve.h"
#include "state/rigid_body.h"
#include "state/traffic_car.h"
#include "traffic/lane_path.h"
#include "traffic/traffic_agent.h"

namespace {

LaneGraph* g_LaneGraph = nullptr;

constexpr float kObstacleReachSq = 2890000.0f;  // 1700 units

// Two curves that both start or both end here run head-on, so the same side of the road has
// opposite offset signs on them. With 3 already in the outgoing map, a second lane at 3 is entered
// under -3. The outgoing map decides this for incoming lanes too, so registration order matters.
void RegisterLaneAtNode(LaneNode& node, Lane* lane, float offset, bool outgoing) {
  if (node.links.size() == 2) {
    const LaneLink* a = node.links[0];
    const LaneLink* b = node.links[1];
    if ((a->endNode == b->endNode || a->startNode == b->startNode) && node.outgoingByOffset.count(offset))
      offset = -offset;
  }
  (outgoing ? node.outgoingByOffset : node.incomingByOffset)[offset] = lane;
}

// Makes a record and stores it in the pool: the record and its index, or
// null (nothing made, nothing stored) without memory.
template <class T, class... Args>
T* MakeInPool(SlotPool<T>& pool, int32_t* index, Args&&... args) {
  // Take refuses a null record, so a failed allocation and a pool that cannot grow both leave
  // index at -1. In the second case the record is still ours to delete.
  T* record = new (std::nothrow) T(std::forward<Args>(args)...);
  *index = pool.Take(record);
  if (*index >= 0) return record;
  delete record;
  return nullptr;
}

}  // namespace

void RegisterOutgoingLane(LaneNode& node, Lane* lane, float offset) {
  RegisterLaneAtNode(node, lane, offset, true);
}

void RegisterIncomingLane(LaneNode& node, Lane* lane, float offset) {
  RegisterLaneAtNode(node, lane, offset, false);
}

// ---- Curves ----------------------------------------------------------------------

// ---- Records ---------------------------------------------------------------------

Lane::Lane(bool connector, float offset, LaneLink* onLink, int32_t kind, int32_t dir, float laneSpeed,
           float start, float end, bool isRestricted)
    : link(onLink),
      direction(dir),
      lateralOffset(offset),
      speed(laneSpeed),
      tStart(start),
      tEnd(end),
      isConnector(connector ? 1 : 0),
      turnKind(kind),
      restricted(isRestricted ? 1 : 0) {
  // Callers may pass 0 and 1 for either direction: with direction 1 they become a lane running
  // from 1 down to 0. Inner values such as 0.6 to 0.2 are kept. AddLane's exact comparisons with 0
  // and 1 rely on this.
  if (direction == 0) {
    if (tEnd <= 0.0f) tEnd = 1.0f;
    if (tStart >= 1.0f) tStart = 0.0f;
  } else {
    if (tEnd >= 1.0f) tEnd = 0.0f;
    if (tStart <= 0.0f) tStart = 1.0f;
  }
  if (link) {
    fromNode = direction == 0 ? link->startNode : link->endNode;
    toNode = direction == 0 ? link->endNode : link->startNode;
  }
}

float Lane::CurveLength() const {
  return link ? link->curve.length : 0.0f;
}

TrafficAgent::TrafficAgent(std::unique_ptr<TrafficCarHolder> holder) : car(std::move(holder)) {}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
TrafficAgent::~TrafficAgent() = default;

// ---- The graph -------------------------------------------------------------------

LaneGraph* GetLaneGraph() {
  if (!g_LaneGraph) g_LaneGraph = new (std::nothrow) LaneGraph;
  return g_LaneGraph;
}

LaneGraph* ExistingLaneGraph() {
  return g_LaneGraph;
}

void DeleteLaneGraph() {
  if (!g_LaneGraph) return;
  // The records go first so that the agents' parts are released explicitly; deleting the graph
  // alone would only run the pools' destructors.
  FreeLaneGraphRecords(*g_LaneGraph);
  delete g_LaneGraph;
  g_LaneGraph = nullptr;
}

int32_t AddLaneNode(LaneGraph& g) {
  int32_t index = -1;
  if (LaneNode* node = MakeInPool(g.nodes, &index)) node->index = index;
  return index;
}

int32_t AddLink(LaneGraph& g, int32_t startNode, int32_t endNode, const float* curve, bool noSpawn,
                uint8_t subkind) {
  LaneNode* a = g.nodes.Get(startNode);
  LaneNode* b = g.nodes.Get(endNode);
  int32_t index = -1;
  LaneLink* link = a && b ? MakeInPool(g.links, &index) : nullptr;
  if (!link) return -1;
  for (int i = 0; i < 12; ++i) link->curve.points[i] = curve[i];
  link->curve.length = RoadCurveLength(link->curve.points, 64);
  link->startNode = a;
  link->endNode = b;
  link->noSpawn = noSpawn ? 1 : 0;
  link->subkind = subkind;
  link->index = index;
  // A link from a node to itself, as connectors use, is entered twice in that node's list and so
  // counts as two in links.size().
  a->links.push_back(link);
  b->links.push_back(link);
  return index;
}

int32_t AddLane(LaneGraph& g, LaneLink* link, int32_t turnKind, bool restricted, float lateralOffset,
                int32_t direction, float speed, float tStart, float tEnd, uint8_t slotFlag1,
                uint8_t slotFlag2) {
  int32_t index = -1;
  Lane* lane = MakeInPool(g.lanes, &index, false, lateralOffset, link, turnKind, direction, speed, tStart,
                          tEnd, restricted);
  if (!lane) return -1;
  lane->index = index;
  // A piece that starts or ends partway along the curve, say at 0.4, still has its node pointers
  // but stays out of that node's offset map. The outgoing entry is made before the incoming one.
  if (lane->fromNode && (lane->tStart == 0.0f || lane->tStart == 1.0f))
    RegisterOutgoingLane(*lane->fromNode, lane, lateralOffset);
  if (lane->toNode && (lane->tEnd == 0.0f || lane->tEnd == 1.0f))
    RegisterIncomingLane(*lane->toNode, lane, lateralOffset);
  link->laneSlots.push_back(LaneSlot{index, direction, lateralOffset, slotFlag1, slotFlag2});
  return index;
}

int32_t AddConnectorLane(LaneGraph& g, LaneNode* node, const float* curve, int32_t fromLane, int32_t toLane,
                         int32_t turnKind, float speed, float tStart) {
  // A failed AddLink gives -1, for which Get returns null, so the one check on the lane below
  // covers both failures.
  LaneLink* link = g.links.Get(AddLink(g, node->index, node->index, curve, false, 3));
  int32_t index = -1;
  Lane* lane =
      link ? MakeInPool(g.lanes, &index, true, 0.0f, link, turnKind, 0, speed, tStart, 1.0f, false) : nullptr;
  if (!lane) return -1;
  lane->index = index;
  lane->fromNode = lane->toNode = node;
  link->laneSlots.push_back(LaneSlot{index, 0, 0.0f, 1, 1});
  // Connectors are not entered in the offset maps; these two moves, fromLane to connector and
  // connector to toLane, are what join them to other lanes.
  AddTransition(*node, fromLane, index, turnKind);
  AddTransition(*node, index, toLane, turnKind);
  return index;
}

int32_t AddTrafficAgent(LaneGraph& g, std::unique_ptr<TrafficCarHolder> holder) {
  int32_t index = -1;
  if (TrafficAgent* agent = MakeInPool(g.agents, &index, std::move(holder))) agent->index = index;
  return index;
}

int32_t AddLaneObstacle(LaneGraph& g, IObstacleBase* obstacle, bool active) {
  // The new record has no spot in a snapshot already taken, so queries must fall back to live
  // reads to see it.
  g.obstacleSpotsValid = false;
  int32_t index = -1;
  if (LaneObstacle* record = MakeInPool(g.obstacles, &index)) {
    record->index = index;
    record->active = active ? 1 : 0;
    record->obstacle = obstacle;
  }
  return index;
}

void FreeLaneGraphRecords(LaneGraph& g) {
  // Agents' parts are released while the lanes and nodes they may point to still exist.
  g.agents.ForEach([](TrafficAgent& a) { ReleaseAgentParts(a); });
  g.agents.FreeAll();
  g.links.FreeAll();
  g.nodes.FreeAll();
  g.lanes.FreeAll();
  g.obstacles.FreeAll();
  g.obstacleSpots.clear();
  g.activeObstacleSpots.clear();
  g.obstacleSpotOfRecord.clear();
  g.obstacleSpotsValid = false;
  g.spawnScanCursor = g.spawnScanEnd = 0;
}

void ReleaseObstacleSlot(LaneGraph& g, int32_t index) {
  // The snapshot holds raw pointers to the records, and queries dereference them, so it must be
  // invalid before this one is deleted.
  g.obstacleSpotsValid = false;
  g.obstacles.Release(index);
}

int32_t CountActiveAgents(const LaneGraph& g) {
  int32_t n = 0;
  g.agents.ForEach([&n](const TrafficAgent& a) { n += a.active != 0; });
  return n;
}

void TakeObstacleSpots(LaneGraph& g) {
  g.obstacleSpots.clear();
  g.activeObstacleSpots.clear();
  g.obstacleSpotOfRecord.assign(size_t(std::max(g.obstacles.capacity, 0)), -1);
  g.obstacles.ForEach([&g](LaneObstacle& o) {
    // Spots are numbered without gaps: records in slots 0, 2 and 5 get spots 0, 1 and 2. Other
    // tables store the number, not an address, because obstacleSpots may reallocate while it
    // fills.
    const int32_t spot = int32_t(g.obstacleSpots.size());
    FillObstacleSpot(g.obstacleSpots.emplace_back(), o);
    if (o.index >= 0 && o.index < g.obstacles.capacity && g.obstacles.Get(o.index) == &o)
      g.obstacleSpotOfRecord[size_t(o.index)] = spot;
    if (o.active)
      g.activeObstacleSpots.push_back(ActiveObstacleSpot{g.obstacleSpots.back().position, spot, &o});
  });
  g.obstacleSpotsValid = true;
}

void DropObstacleSpots(LaneGraph& g) {
  g.obstacleSpotsValid = false;
}

void SetLaneObstacleActive(LaneGraph& g, int32_t index, uint8_t active) {
  LaneObstacle* o = g.obstacles.Get(index);
  if (!o) return;
  o->active = active;
  // Deactivating leaves the entry in the active list, since the query tests the record's flag
  // again.
  if (!active || !g.obstacleSpotsValid) return;
  const int32_t spot =
      size_t(index) < g.obstacleSpotOfRecord.size() ? g.obstacleSpotOfRecord[size_t(index)] : -1;
  if (spot < 0) {
    // A record without a spot: the queries read the records themselves.
    g.obstacleSpotsValid = false;
    return;
  }
  // The list stays sorted by spot. With 1, 4 and 7 listed, spot 5 goes in before 7, while spot 4,
  // switched off and on again, is found and not entered twice.
  auto at = std::lower_bound(g.activeObstacleSpots.begin(), g.activeObstacleSpots.end(), spot,
                             [](const ActiveObstacleSpot& a, int32_t b) { return a.spot < b; });
  if (at == g.activeObstacleSpots.end() || at->spot != spot)
    g.activeObstacleSpots.insert(at, ActiveObstacleSpot{g.obstacleSpots[size_t(spot)].position, spot, o});
}

void UpdateTrafficAgents(LaneGraph& g, float dt) {
  // Nothing moves while the agents decide: the obstacles' positions are
  // read once for all of them.
  TakeObstacleSpots(g);
  g.agents.ForEach([dt](TrafficAgent& a) {
    if (a.active) DriveTrafficAgent(a, dt);
  });
  DropObstacleSpots(g);
}

void ResetTrafficAgents(LaneGraph& g) {
  g.agents.ForEach([](TrafficAgent& a) { DeactivateAgent(a); });
}

Vec3 GetObstaclePosition(const LaneObstacle& o) {
  return o.obstacle ? o.obstacle->GetPosition() : Vec3{0, 0, 0};
}

// The list is appended to, not cleared, so the returned length includes entries it held before the
// call.
int32_t CollectObstaclesNear(const LaneGraph& g, const Vec3& point, std::vector<LaneObstacle*>& out) {
  g.obstacles.ForEach([&](LaneObstacle& o) {
    if (o.active && LengthSq(GetObstaclePosition(o) - point) <= kObstacleReachSq) out.push_back(&o);
  });
  return int32_t(out.size());
}

void FillObstacleSpot(ObstacleSpot& spot, LaneObstacle& o) {
  spot = ObstacleSpot{};
  spot.record = &o;
  const IObstacleBase* obstacle = o.obstacle;
  if (!obstacle) return;
  spot.position = obstacle->GetPosition();
  spot.velocity = obstacle->GetVelocity();
  const Mat3* axes = obstacle->GetOrientation();
  spot.axes = axes ? *axes : IdentityMat3();
  spot.kind = obstacle->GetObstacleType();
  obstacle->GetLocalBounds(spot.box);
  // Widens the box by 100 units on both sides in x and z; the height is unchanged.
  if (spot.kind == kObstacleTrainWagon) {
    spot.box[0] -= 100.0f;
    spot.box[2] -= 100.0f;
    spot.box[3] += 100.0f;
    spot.box[5] += 100.0f;
  }
  const float* b = spot.box;
  const Mat3& m = spot.axes;
  const float det = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
  const float f2 = m(0, 0) * m(0, 0) + m(0, 2) * m(0, 2) + m(2, 0) * m(2, 0) + m(2, 2) * m(2, 2);
  // The smallest stretch the axes give a horizontal direction.
  const float least =
      std::sqrt(std::max(0.0f, 0.5f * (f2 - std::sqrt(std::max(0.0f, f2 * f2 - 4.0f * det * det)))));
  if (b[0] < -0.01f && b[3] > 0.01f && b[2] < -0.01f && b[5] > 0.01f && std::fabs(det) > 1e-3f &&
      least > 1e-2f) {
    // Takes the farther side on each axis, so the corner distance covers the whole box. Sides of 3
    // and 4 give 5, and with least = 0.5 the bound is 10 * 1.001 + 0.01 = 10.02; the small excess
    // absorbs rounding.
    const float x = std::max(-b[0], b[3]), z = std::max(-b[2], b[5]);
    spot.reachBound = std::sqrt(x * x + z * z) / least * 1.001f + 0.01f;
    spot.solid = 1;
  }
}

// The pointers in out refer either to the graph's snapshot or to live, so they hold only until
// that storage is refilled, and live must outlast out.
int32_t CollectObstacleSpotsNear(LaneGraph& g, const Vec3& point, std::vector<ObstacleSpot>& live,
                                 std::vector<const ObstacleSpot*>& out) {
  if (g.obstacleSpotsValid) {
    // Every spot whose record is active is listed (in slot order).
    for (const ActiveObstacleSpot& a : g.activeObstacleSpots)
      if (LengthSq(a.position - point) <= kObstacleReachSq && a.record->active)
        out.push_back(&g.obstacleSpots[size_t(a.spot)]);
    return int32_t(out.size());
  }
  static thread_local std::vector<LaneObstacle*> records;
  records.clear();
  CollectObstaclesNear(g, point, records);
  // Sized in full before any address is taken, because growing it later would leave the pointers
  // in out dangling.
  live.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    FillObstacleSpot(live[i], *records[i]);
    out.push_back(&live[i]);
  }
  return int32_t(out.size());
}

float Normalize2D(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (length == 0.0f) return 0.0f;
  v[0] /= length;
  v[1] /= length;
  return length;
}

void StopTrafficAgentForGood(LaneGraph& g, int32_t agentIndex) {
  TrafficAgent* agent = g.agents.Get(agentIndex);
  if (!agent) return;
  // An agent without a car skips the signal but is still stopped.
  if (Ai2CarInterFace* car = agent->Car()) car->SetSignal(4, 0);
  StopForGood(*agent);
}
