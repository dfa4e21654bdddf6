// The spawn zones around the players: per player an ellipse stretched ahead
// along the player's motion, whose area is that of a circle of the spawn
// radius, and a ring of the ring width around it. Traffic appears in the
// ring and vanishes beyond it: an incremental scan of the lane graph
// collects the lanes in the ring, and each completed pass parks the cars
// left behind or in excess and places up to three on free lanes.

#include <algorithm>
#include <cmath>

#include "frame/random.h"
#include "state/car_record.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_agent.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"

namespace {

float DistanceSum(const Vec3& p, const Vec3& a, const Vec3& b) {
  return Length(p - a) + Length(p - b);
}

}  // namespace

void ITrafficMain::UpdateSpawnZones() {
  const size_t players = size_t(TrafficPlayerCount() > 0 ? TrafficPlayerCount() : 0);
  zoneFocusNear.resize(players, Vec3{0, 0, 0});
  zoneFocusFar.resize(players, Vec3{0, 0, 0});
  zoneInnerSum.resize(players, 0.0f);
  zoneOuterSum.resize(players, 0.0f);
  for (size_t p = 0; p < players; ++p) {
    const AutoStruct* car = TrafficPlayerCar(int32_t(p));
    if (!car) continue;
    const Vec3 at = car->Body.position * 10.0f;
    const Vec3 v = car->Body.linearVelocity;
    const float speed = Length(v);
    float reach = speed * lookAheadFactor;
    if (reach > lookAheadMax) reach = lookAheadMax;
    const Vec3 heading = v * (1.0f / (speed - 0.00000001f < 0.0f ? 1.0f : speed));
    const Vec3 far = at + heading * reach;
    const float c = Length(at - far) * 0.5f;
    const float r = spawnRadius;
    const float area = 3.141592f * r * r;
    const float c2 = c * c;
    zoneInnerSum[p] =
        std::sqrt(std::sqrt(9.8696f * (9.8696f * c2 * c2 + 4.0f * area * area)) + 9.8696f * c2) *
        std::sqrt(2.0f) * 0.3183234f;
    zoneOuterSum[p] = zoneInnerSum[p] + 2.0f * ringWidth;
    const Vec3 d = far - at;
    zoneFocusNear[p] = at - d * focusShift;
    zoneFocusFar[p] = far - d * focusShift;
  }
  spawnWeight = 1;
  LaneGraph* g = ExistingLaneGraph();
  for (size_t p = 0; p < players && g; ++p) {
    const AutoStruct* car = TrafficPlayerCar(int32_t(p));
    if (!car) continue;
    auto it = segmentToLink.find(car->Ai.KiRoadPos.segment);
    const LaneLink* link = it == segmentToLink.end() ? nullptr : g->links.Get(it->second);
    if (link && link->multiLaneOneWay) spawnWeight = 8;
  }
}

bool ITrafficMain::InSpawnRing(const Vec3& point) const {
  bool inRing = false;
  for (size_t p = 0; p < zoneInnerSum.size(); ++p) {
    const float sum = DistanceSum(point, zoneFocusNear[p], zoneFocusFar[p]);
    if (zoneInnerSum[p] > sum) return false;
    if (sum <= zoneOuterSum[p]) inRing = true;
  }
  return inRing;
}

bool ITrafficMain::OutsideDespawnZone(const Vec3& point) const {
  for (size_t p = 0; p < zoneOuterSum.size(); ++p)
    if (zoneOuterSum[p] >= DistanceSum(point, zoneFocusNear[p], zoneFocusFar[p])) return false;
  return true;
}

bool ITrafficMain::InsideInnerZone(const Vec3& point) const {
  for (size_t p = 0; p < zoneInnerSum.size(); ++p)
    if (zoneInnerSum[p] > DistanceSum(point, zoneFocusNear[p], zoneFocusFar[p])) return true;
  return false;
}

bool ITrafficMain::SpawnableLane(const Lane& lane) const {
  // A lane that stands for no road segment and no connector has no road
  // record to be placed on.
  return !lane.isConnector && (laneToLaneKey.count(lane.index) || laneToConnector.count(lane.index));
}

bool ITrafficMain::LinkInSpawnRing(const LaneLink& link) const {
  // The link's sample points, each where the link's lanes run beside it: a
  // lane far out from its road's curve may lie in the ring where the curve
  // does not (a wide road's middle just beyond the ring all along, its
  // inner lanes in it, gave no traffic at all).
  for (int k = 0; k < 9; ++k)
    for (const Lane* lane : link.lanes) {
      const Vec3& curve = link.samplePoints[k];
      if (InSpawnRing(lane->lateralOffset == 0.0f ? curve : LanePoint(*lane, float(k) * 0.125f))) return true;
    }
  return false;
}

bool ITrafficMain::ScanSpawnCandidates(int32_t weight) {
  LaneGraph* g = ExistingLaneGraph();
  if (!g) return false;
  int32_t cursor = g->links.NextUsed(g->spawnScanCursor);
  for (int visited = 0; visited < 200 && cursor < g->links.End(); ++visited) {
    const LaneLink& link = *g->links.Get(cursor);
    cursor = g->links.NextUsed(cursor + 1);
    if (link.noSpawn) continue;
    if (!LinkInSpawnRing(link)) continue;
    const int32_t copies = link.multiLaneOneWay ? std::max(weight, 1) : 1;
    for (const Lane* lane : link.lanes)
      if (SpawnableLane(*lane)) spawnCandidates.insert(spawnCandidates.end(), size_t(copies), lane->index);
  }
  if (cursor >= g->links.End()) {
    g->spawnScanCursor = g->links.Begin();
    return true;
  }
  g->spawnScanCursor = cursor;
  return false;
}

void ITrafficMain::ClearSpawnCandidates() {
  spawnCandidates.clear();
}

void ITrafficMain::ListParked(int32_t car) {
  if (car < 0) return;
  if (size_t(car) >= parkedFlags.size()) parkedFlags.resize(size_t(car) + 1, 0);
  if (parkedFlags[size_t(car)]) return;
  parkedFlags[size_t(car)] = 1;
  parkedCars.push_back(car);
}

void ITrafficMain::ParkCar(LaneGraph& g, int32_t car) {
  if (!TrafficCarArray || car < 0 || car >= TrafficCarCapacity) return;
  TrafficCarArray[car].SetSpawned(false);
  auto it = carToAgent.find(car);
  bool wasActive = false;
  if (TrafficAgent* agent = it == carToAgent.end() ? nullptr : g.agents.Get(it->second)) {
    wasActive = agent->active != 0;
    DeactivateAgent(*agent);
  }
  ListParked(car);
  // The count changes only when a driving car is parked (the spawning
  // counts afresh before it parks or places any).
  if (wasActive) activeCount = CountActiveAgents(g);
}

bool ITrafficMain::PlaceCar(LaneGraph& g, int32_t car) {
  auto it = carToAgent.find(car);
  TrafficAgent* agent = it == carToAgent.end() ? nullptr : g.agents.Get(it->second);
  Ai2CarInterFace* driven = agent ? agent->Car() : nullptr;
  if (!driven) return false;
  // 1. and 2. A random candidate lane with room; a slow vehicle tries one.
  Lane* lane = nullptr;
  float t = -1.0f;
  while (!spawnCandidates.empty()) {
    const size_t u = size_t(RandomInt()) % spawnCandidates.size();
    lane = g.LaneAt(spawnCandidates[u]);
    t = lane ? FindSpawnT(g, *agent, *lane) : -1.0f;
    if (t >= 0.0f) break;
    if (driven->IsSlowVehicle()) return false;
    spawnCandidates.erase(spawnCandidates.begin() + std::ptrdiff_t(u));
  }
  if (!lane || t < 0.0f) return false;
  // 3. The road record: the segment of the lane's key, else its connector;
  // the lane's link runs along the record's curve.
  const bool against = lane->direction == 1;
  auto key = laneToLaneKey.find(lane->index);
  const int32_t road = key != laneToLaneKey.end() ? int32_t(uint32_t(key->second) >> 16)
                                                  : int32_t(laneToConnector.at(lane->index));
  const LinkCurve& curve = lane->link->curve;
  float offset = lane->lateralOffset;
  // 4. to 6. The point is the same on the reversed curve at 1 - t.
  ResetAgentForSpawn(*agent, agent->index, lane, t);
  const float along = against ? 1.0f - t : t;
  if (against) offset = -offset;
  const float speed = ComputeSpawnSpeed(*agent, curve.At(t));
  // 7. and 8.
  driven->Respawn(true);
  driven->PlaceAt(TrafficPlacement{road, along, uint8_t(against ? 1 : 0), offset, speed, 0.0f}, curve.points);
  activeCount = CountActiveAgents(g);
  driven->agentIndex = agent->index;
  parkedCars.remove(car);
  if (size_t(car) < parkedFlags.size()) parkedFlags[size_t(car)] = 0;
  ++TrafficSpawnCount;
  return true;
}

void ITrafficMain::UpdateSpawning(float) {
  LaneGraph* g = ExistingLaneGraph();
  // 1. to 4.
  if (!spawningEnabled || TrafficCarCount < 1 || !g || !TrafficCarArray) return;
  if (zonesDirty) {
    UpdateSpawnZones();
    zonesDirty = 0;
  }
  if (!ScanSpawnCandidates(spawnWeight)) return;
  UpdateSpawnZones();
  // 5. The wanted number of cars.
  const int32_t n = std::min(TrafficCarCount, TrafficCarCapacity);
  int32_t wanted = n;
  if (spawnWeight == 1) wanted = int32_t(float(TrafficDensity) * 0.01f * float(n));
  // 6. The parked cars, and after the first pass those left behind.
  carsToHandle.clear();
  for (int32_t car : parkedCars)
    if (car < n) carsToHandle.insert(car);
  if (firstPassDone) {
    for (int32_t car = 0; car < n; ++car) {
      const TrafficCar& c = TrafficCarArray[car];
      if (!c.IsActive() || OutsideDespawnZone(c.GetPosition())) carsToHandle.insert(car);
    }
  } else {
    firstPassDone = 1;
  }
  // 7.
  if (carsToHandle.empty() || spawnCandidates.empty()) {
    ClearSpawnCandidates();
    return;
  }
  // 8. Park the excess, place up to three.
  activeCount = CountActiveAgents(*g);
  int placed = 0;
  for (int32_t car : carsToHandle) {
    if (placed >= 3) break;
    // An active car handled here has fallen behind: it vanishes (and may
    // appear again ahead).
    if (TrafficCarArray[car].IsActive()) ++TrafficDespawnCount;
    if (activeCount > wanted) {
      ParkCar(*g, car);
      continue;
    }
    if (PlaceCar(*g, car))
      ++placed;
    else
      ParkCar(*g, car);
  }
  // 9.
  ClearSpawnCandidates();
}

void ITrafficMain::SetSpawnDistance(float speed, float extra) {
  spawnRadius = speed * 3.090909f + spawnRadiusBase + extra;
}
