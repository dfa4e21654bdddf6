// The lane graph built from the road network, once per race: road nodes
// become lane nodes, drivable segments links with one lane per lane slot,
// and the junction connectors of each road node connector lanes joined to
// the lanes they lead from and into. A finish pass then completes links
// and lanes, joins lanes straight through nodes of two links, and works
// out at every junction which moves cross or merge into which.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "frame/debug_log.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_main.h"

namespace {

constexpr float kSamePoint = 0.5f;  // squared distance

const RoadLane* SlotOfKey(const RoadNet& net, uint32_t key) {
  const uint32_t segment = key >> 16, slot = key & 0xFFFF;
  if (segment >= uint32_t(net.segmentCount) || slot >= 3) return nullptr;
  return &net.segments[segment].lanes[slot];
}

bool DrivableForTraffic(const RoadSegment& s) {
  return s.kind == 0 && (s.lanes[0].present || s.lanes[1].present || s.lanes[2].present);
}

// The turn kind of an ordinary junction's connector: 1 to 3 from a marked
// lane, 4 to 6 from an unmarked one; straight unless the start tangent and
// the chord part by more than the threshold and the connector is not
// marked straight (the side from the sign of their cross product).
int32_t ConnectorTurnKind(const RoadConnector& c, bool markedLane) {
  int32_t kind = markedLane ? 1 : 4;
  float tx = c.startTangent[0], tz = c.startTangent[2];
  float cx = c.end[0] - c.start[0], cz = c.end[2] - c.start[2];
  const float tl = std::sqrt(tx * tx + tz * tz), cl = std::sqrt(cx * cx + cz * cz);
  if (tl != 0.0f) tx /= tl, tz /= tl;
  if (cl != 0.0f) cx /= cl, cz /= cl;
  const float cross = tx * cz - cx * tz;
  if (std::fabs(cross) > 0.01f && c.connectorFlag == 0) kind += cross > 0.0f ? 2 : 1;
  return kind;
}

// A connector's curve as twelve floats.
void ConnectorCurve(const RoadConnector& c, float* out) {
  std::memcpy(out, c.start, 3 * sizeof(float));
  std::memcpy(out + 3, c.end, 3 * sizeof(float));
  std::memcpy(out + 6, c.startTangent, 3 * sizeof(float));
  std::memcpy(out + 9, c.endTangent, 3 * sizeof(float));
}

// The signed distance of a point from a curve (the lateral result of a
// projection from t = 0).
float SignedDistance(const LinkCurve& curve, const float* point) {
  CurveCursor cursor;
  cursor.curve = &curve;
  float t = 0.0f, lateral = 0.0f;
  ProjectOntoCurve(Vec3{point[0], point[1], point[2]}, t, cursor, lateral);
  return lateral;
}

LinkCurve CurveOfConnector(const RoadConnector& c) {
  LinkCurve curve;
  ConnectorCurve(c, curve.points);
  curve.length = RoadCurveLength(curve.points, 64);
  return curve;
}

// Pass-through joining at a node of two links that no connector crosses:
// each entering lane continues on the lane of the other link at the same
// offset (mirrored when the links meet head to head or tail to tail).
void JoinPassThrough(LaneNode& node) {
  if (!node.successors.empty() || node.outgoingByOffset.empty() || node.incomingByOffset.empty() ||
      node.links.size() != 2)
    return;
  const LaneLink* a = node.links[0];
  const LaneLink* b = node.links[1];
  const float sign = a->endNode == b->endNode || a->startNode == b->startNode ? -1.0f : 1.0f;
  for (const auto& [key, entering] : node.incomingByOffset) {
    const LaneLink* other = node.links[0] == entering->link ? node.links[1] : node.links[0];
    Lane* found = FindLaneByOffset(other->lanes, entering->lateralOffset * sign);
    if (!found) continue;
    node.successors[entering->index] = {LaneTransition{found->index, -1, 0, {}}};
    node.predecessors[found->index] = {LaneTransition{entering->index, -1, 0, {}}};
  }
}

// A curve's polyline through t = 0, 0.25, ..., 1 on the ground plane, with
// its bounds.
struct Polyline {
  float x[5], z[5];
  float minX, maxX, minZ, maxZ;
};

Polyline CurvePolyline(const float* curve) {
  Polyline p;
  for (int i = 0; i < 5; ++i) {
    const Vec3 v = RoadCurvePoint(curve, float(i) * 0.25f);
    p.x[i] = v.x;
    p.z[i] = v.z;
  }
  p.minX = *std::min_element(p.x, p.x + 5), p.maxX = *std::max_element(p.x, p.x + 5);
  p.minZ = *std::min_element(p.z, p.z + 5), p.maxZ = *std::max_element(p.z, p.z + 5);
  return p;
}

// Some piece of one polyline crosses (or touches) some piece of the other;
// pieces nearly parallel are passed over. (Polylines, and pieces, whose
// bounds lie apart cannot meet.)
bool PolylinesIntersect(const Polyline& a, const Polyline& b) {
  if (a.maxX < b.minX || b.maxX < a.minX || a.maxZ < b.minZ || b.maxZ < a.minZ) return false;
  for (int i = 0; i < 4; ++i) {
    const float ax0 = std::min(a.x[i], a.x[i + 1]), ax1 = std::max(a.x[i], a.x[i + 1]);
    const float az0 = std::min(a.z[i], a.z[i + 1]), az1 = std::max(a.z[i], a.z[i + 1]);
    if (ax1 < b.minX || b.maxX < ax0 || az1 < b.minZ || b.maxZ < az0) continue;
    const float rx = a.x[i + 1] - a.x[i], rz = a.z[i + 1] - a.z[i];
    for (int j = 0; j < 4; ++j) {
      if (ax1 < std::min(b.x[j], b.x[j + 1]) || std::max(b.x[j], b.x[j + 1]) < ax0 ||
          az1 < std::min(b.z[j], b.z[j + 1]) || std::max(b.z[j], b.z[j + 1]) < az0)
        continue;
      const float sx = b.x[j + 1] - b.x[j], sz = b.z[j + 1] - b.z[j];
      const float denominator = rx * sz - rz * sx;
      if (denominator > -0.0001f && denominator < 0.0001f) continue;
      const float qx = b.x[j] - a.x[i], qz = b.z[j] - a.z[i];
      const float u = (qx * sz - qz * sx) / denominator;
      const float v = (qx * rz - qz * rx) / denominator;
      if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) return true;
    }
  }
  return false;
}

// What the conflict detection keeps between nodes (so it allocates once).
struct Move {
  LaneTransition* transition;
  bool known;
  Vec3 start, end;
  Polyline line;
};

// Which moves of the node cross or merge into which: for every ordered
// pair of moves (targets A and B), a conflict puts A's target into B's list.
// The test is symmetric, so each pair is tested once.
int32_t DetectConflicts(LaneGraph& g, LaneNode& node, std::vector<Move>& moves, std::vector<uint8_t>& pairs) {
  moves.clear();
  for (auto& [lane, list] : node.successors)
    for (LaneTransition& t : list) {
      const Lane* target = g.LaneAt(t.lane);
      if (!target || !target->link) {
        moves.push_back(Move{&t, false, {}, {}, {}});
        continue;
      }
      const LinkCurve& c = target->link->curve;
      moves.push_back(Move{&t, true, c.At(0.0f), c.At(target->tEnd), CurvePolyline(c.points)});
    }
  const size_t n = moves.size();
  pairs.assign(n * n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Move& a = moves[i];
    if (!a.known) continue;
    for (size_t j = i + 1; j < n; ++j) {
      const Move& b = moves[j];
      if (!b.known) continue;
      const float z = LengthSq(a.start - b.start);
      const float e = LengthSq(a.end - b.end);
      bool conflict;
      if (z < kSamePoint && e < kSamePoint)
        conflict = false;  // the same move
      else if (z < kSamePoint && e > kSamePoint)
        conflict = false;  // moves that share their entry
      else if (z > kSamePoint && e < kSamePoint)
        conflict = true;  // moves that merge
      else
        conflict = PolylinesIntersect(a.line, b.line);
      pairs[i * n + j] = pairs[j * n + i] = conflict;
    }
  }
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      if (pairs[i * n + j]) {
        moves[j].transition->conflicts.push_back(moves[i].transition->lane);
        ++count;
      }
  return count;
}

// The counts the build reports.
struct BuildCounts {
  int32_t connectors = 0, splitConnectors = 0, parallelLanes = 0, passThrough = 0, conflicts = 0,
          skippedConnectors = 0, deadEnds = 0;
};

}  // namespace

bool AddTransition(LaneNode& node, int32_t fromLane, int32_t toLane, int32_t kind) {
  node.successors[fromLane].push_back(LaneTransition{toLane, -1, kind, {}});
  std::vector<LaneTransition>& into = node.predecessors[toLane];
  into.push_back(LaneTransition{fromLane, -1, kind, {}});
  if (node.links.size() >= 3 || into.size() >= 2) node.simple = 0;
  return true;
}

bool CurvesIntersect(const float* a, const float* b) {
  return PolylinesIntersect(CurvePolyline(a), CurvePolyline(b));
}

LaneFinishCounts FinishLaneGraph(LaneGraph& g) {
  LaneFinishCounts counts;
  g.links.ForEach([](LaneLink& link) { FinishLink(link); });
  std::vector<Move> moves;
  std::vector<uint8_t> pairs;
  g.nodes.ForEach([&](LaneNode& node) {
    const size_t before = node.successors.size();
    JoinPassThrough(node);
    counts.passThrough += int32_t(node.successors.size() - before);
    std::map<float, Lane*>().swap(node.outgoingByOffset);
    std::map<float, Lane*>().swap(node.incomingByOffset);
    if (!node.simple) counts.conflicts += DetectConflicts(g, node, moves, pairs);
  });
  g.lanes.ForEach([&](Lane& lane) {
    FinishLane(lane);
    counts.deadEnds += lane.noSuccessor;
  });
  g.spawnScanCursor = g.links.Begin();
  g.spawnScanEnd = g.links.End();
  return counts;
}

bool ITrafficMain::BuildLaneGraph() {
  // 1.
  if (TrafficCarCapacity <= 0) return true;
  LaneGraph* graph = GetLaneGraph();
  if (!graph) {
    DebugLog("Traffic: no memory for the lane graph\n");
    return false;
  }
  LaneGraph& g = *graph;
  if (g.nodes.count > 0) return true;  // built already (Clear comes first)
  const RoadNet& net = RoadNetwork;
  BuildCounts counts;
  bool ok = true;
  roadNodeToLaneNode.reserve(size_t(net.nodeCount));
  segmentToLink.reserve(size_t(net.segmentCount));
  laneKeyToLane.reserve(size_t(net.segmentCount) * 3);
  laneToLaneKey.reserve(size_t(net.segmentCount) * 3);
  laneToConnector.reserve(size_t(net.connectorCount) * 2);
  auto lookupLane = [this](uint32_t key) {
    auto it = laneKeyToLane.find(int32_t(key));
    return it == laneKeyToLane.end() ? -1 : it->second;
  };

  // 2. A lane node per road node.
  for (int32_t i = 0; i < net.nodeCount && ok; ++i) {
    const int32_t node = AddLaneNode(g);
    ok = node >= 0;
    roadNodeToLaneNode[i] = node;
  }
  // 3. A link per segment that traffic drives.
  for (int32_t i = 0; i < net.segmentCount && ok; ++i) {
    const RoadSegment& s = net.segments[i];
    if (!DrivableForTraffic(s)) continue;
    float curve[12];
    std::memcpy(curve, s.start, sizeof curve);
    const int32_t link = AddLink(g, roadNodeToLaneNode[s.nodeA], roadNodeToLaneNode[s.nodeB], curve,
                                 s.restricted != 0, uint8_t(s.subkind & 0xFF));
    ok = link >= 0;
    segmentToLink[i] = link;
  }
  // 4. A lane per present lane slot.
  for (int32_t i = 0; i < net.segmentCount && ok; ++i) {
    const RoadSegment& s = net.segments[i];
    if (!DrivableForTraffic(s)) continue;
    LaneLink* link = g.links.Get(segmentToLink[i]);
    for (int slot = 0; slot < 3 && ok; ++slot) {
      const RoadLane& r = s.lanes[slot];
      if (!r.present) continue;
      const int32_t direction = r.againstSegment ? 1 : 0;
      const float tStart = direction == 0 ? s.sideValueStart : s.sideValueEnd;
      const float tEnd = direction == 0 ? s.sideValueEnd : s.sideValueStart;
      const int32_t lane = AddLane(g, link, r.laneKind, s.restricted != 0, r.laneValueA, direction,
                                   r.laneValueB, tStart, tEnd, 1, 1);
      ok = lane >= 0;
      laneKeyToLane[int32_t(r.laneKey)] = lane;
      laneToLaneKey[lane] = int32_t(r.laneKey);
    }
  }
  // 5. The junctions' connectors.
  for (int32_t i = 0; i < net.nodeCount && ok; ++i) {
    const RoadNode& roadNode = net.nodes[i];
    if (roadNode.connectorCount <= 0) continue;
    LaneNode* node = g.nodes.Get(roadNodeToLaneNode[i]);
    const RoadConnector* first = net.connectors + roadNode.firstConnector;
    const int32_t n = roadNode.connectorCount;
    bool parallel = false;
    bool allWhole = true;
    for (int32_t k = 0; k < n; ++k) {
      allWhole = allWhole && first[k].junctionValue == 0.0f;
      parallel = parallel || first[k].yieldFlag != 0;
    }
    parallel = parallel && allWhole;

    if (!parallel) {
      for (int32_t k = 0; k < n && ok; ++k) {
        const RoadConnector& c = first[k];
        const int32_t connectorIndex = roadNode.firstConnector + k;
        const RoadLane* fromSlot = SlotOfKey(net, c.fromLane);
        const int32_t from = lookupLane(c.fromLane), to = lookupLane(c.toLane);
        if (!fromSlot || from < 0 || to < 0) {
          ++counts.skippedConnectors;
          continue;
        }
        const int32_t kind = ConnectorTurnKind(c, fromSlot->laneKind != 0);
        float curve[12];
        ConnectorCurve(c, curve);
        if (c.junctionValue == 0.0f) {
          const int32_t lane = AddConnectorLane(g, node, curve, from, to, kind, c.connectorValue, 0.0f);
          ok = lane >= 0;
          laneToConnector[lane] = int16_t(connectorIndex);
          ++counts.connectors;
          continue;
        }
        // A connector split at its stop point: the approach W -> N, then the
        // crossing part from there.
        const int32_t w = AddLaneNode(g);
        const int32_t approach = w >= 0 ? AddLink(g, w, node->index, curve, false, 3) : -1;
        LaneNode* stop = g.nodes.Get(w);
        LaneLink* approachLink = g.links.Get(approach);
        const int32_t piece = approachLink ? AddLane(g, approachLink, 0, false, 0.0f, 0, c.connectorValue,
                                                     0.0f, c.junctionValue, 0, 0)
                                           : -1;
        if (piece < 0) {
          ok = false;
          break;
        }
        laneToConnector[piece] = int16_t(connectorIndex);
        AddTransition(*stop, from, piece, 1);
        Lane* entering = g.LaneAt(from);
        entering->toNode = stop;
        stop->links.push_back(entering->link);
        RegisterIncomingLane(*stop, entering, 0.0f);
        const int32_t lane =
            AddConnectorLane(g, node, curve, piece, to, kind, c.connectorValue, c.junctionValue);
        ok = lane >= 0;
        laneToConnector[lane] = int16_t(connectorIndex);
        ++counts.splitConnectors;
      }
      continue;
    }

    // A parallel-lane junction: the plain connectors become connector
    // lanes, the yielding ones lanes beside the reference connector.
    node->mergeJunction = 1;
    std::vector<int32_t> laneOf(size_t(n), -1);
    int32_t main = -1;
    for (int32_t k = 0; k < n && ok; ++k) {
      const RoadConnector& c = first[k];
      const RoadLane* fromSlot = SlotOfKey(net, c.fromLane);
      const RoadLane* toSlot = SlotOfKey(net, c.toLane);
      const int32_t from = lookupLane(c.fromLane), to = lookupLane(c.toLane);
      if (!fromSlot || !toSlot || from < 0 || to < 0) {
        ++counts.skippedConnectors;
        continue;
      }
      if (c.yieldFlag) {
        main = k;
        continue;
      }
      const int32_t kind = fromSlot->laneKind != 0 && toSlot->laneKind != 0 ? 1 : 0;
      float curve[12];
      ConnectorCurve(c, curve);
      const int32_t lane = AddConnectorLane(g, node, curve, from, to, kind, c.connectorValue, 0.0f);
      ok = lane >= 0;
      laneOf[size_t(k)] = lane;
      laneToConnector[lane] = int16_t(roadNode.firstConnector + k);
      ++counts.connectors;
    }
    if (!ok || main < 0) continue;
    // The reference connector: the one whose start lies nearest the main
    // parallel connector's curve.
    const LinkCurve mainCurve = CurveOfConnector(first[main]);
    int32_t reference = main;
    float nearest = 1000000.0f;
    for (int32_t k = 0; k < n; ++k) {
      if (k == main) continue;
      const float d = std::fabs(SignedDistance(mainCurve, first[k].start));
      if (d < nearest) {
        nearest = d;
        reference = k;
      }
    }
    const RoadConnector& r = first[reference];
    const LinkCurve referenceCurve = CurveOfConnector(r);
    for (int32_t k = 0; k < n && ok; ++k) {
      const RoadConnector& c = first[k];
      if (!c.yieldFlag) continue;
      const int32_t from = lookupLane(c.fromLane);
      if (from < 0 || lookupLane(c.toLane) < 0 || !SlotOfKey(net, c.fromLane) || !SlotOfKey(net, c.toLane))
        continue;
      const float d0 = SignedDistance(referenceCurve, c.start), d1 = SignedDistance(referenceCurve, c.end);
      const float d = std::fabs(d1) > std::fabs(d0) ? d1 : d0;
      const int32_t link = AddLink(g, node->index, node->index, referenceCurve.points, false, 3);
      LaneLink* carrier = g.links.Get(link);
      if (!carrier) {
        ok = false;
        break;
      }
      float connector[12];
      ConnectorCurve(c, connector);
      const float sign =
          Dot(RoadCurveDerivative(referenceCurve.points, 0.5f), RoadCurveDerivative(connector, 0.5f)) >= 0.0f
              ? 1.0f
              : -1.0f;
      const int32_t lane =
          AddLane(g, carrier, 0, false, sign * d, 0, 0.8f * c.connectorValue, 0.0f, c.junctionValue, 0, 0);
      ok = lane >= 0;
      laneOf[size_t(k)] = lane;
      // Spawning places a car on the curve the lane runs on: the reference
      // connector's.
      laneToConnector[lane] = int16_t(roadNode.firstConnector + reference);
      AddTransition(*node, from, lane, 1);
      ++counts.parallelLanes;
    }
    if (!ok) break;
    // Side by side across the reference connector.
    std::vector<std::pair<float, int32_t>> across;
    for (int32_t k = 0; k < n; ++k) {
      if (laneOf[size_t(k)] < 0) continue;
      float key = 0.0f;
      if (k != reference) {
        const float ds = SignedDistance(referenceCurve, first[k].start);
        const float de = SignedDistance(referenceCurve, first[k].end);
        key = std::fabs(de) > std::fabs(ds) ? de : ds;
      }
      across.emplace_back(key, laneOf[size_t(k)]);
    }
    std::stable_sort(across.begin(), across.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k + 1 < across.size(); ++k) {
      Lane* a = g.LaneAt(across[k].second);
      Lane* b = g.LaneAt(across[k + 1].second);
      (a->direction == 0 ? a->neighbourB : a->neighbourA) = b;
      (b->direction == 0 ? b->neighbourA : b->neighbourB) = a;
    }
  }

  if (!ok) {
    DebugLog("Traffic: the lane graph ran out of memory; the race has no traffic lanes\n");
    FreeLaneGraphRecords(g);
    segmentToLink.clear();
    roadNodeToLaneNode.clear();
    laneKeyToLane.clear();
    laneToLaneKey.clear();
    laneToConnector.clear();
    return false;
  }
  if (counts.skippedConnectors > 0)
    DebugLog("Traffic: %d junction connectors of the road network name no traffic lane and were left out\n",
             counts.skippedConnectors);

  // 6. The spawn zones, one per player.
  const size_t players = size_t(std::max(TrafficPlayerCount(), 0));
  zoneFocusNear.assign(players, Vec3{0, 0, 0});
  zoneFocusFar.assign(players, Vec3{0, 0, 0});
  zoneInnerSum.assign(players, 0.0f);
  zoneOuterSum.assign(players, 0.0f);

  // 7.
  const LaneFinishCounts finish = FinishLaneGraph(g);
  counts.passThrough = finish.passThrough;
  counts.conflicts = finish.conflicts;
  counts.deadEnds = finish.deadEnds;
  // 8.
  g.owner = this;
  DebugLog(
      "Traffic: lane graph of %d links, %d lanes, %d nodes: %d connector lanes, %d split connectors, %d "
      "parallel "
      "lanes, %d pass-through joins, %d conflicts, %d dead ends\n",
      g.links.count, g.lanes.count, g.nodes.count, counts.connectors, counts.splitConnectors,
      counts.parallelLanes, counts.passThrough, counts.conflicts, counts.deadEnds);
  return true;
}
