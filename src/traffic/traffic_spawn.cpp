// The spawn zones around the players: per player an ellipse stretched ahead
// along the player's motion, whose area is that of a circle of the spawn
// radius, and a ring of the ring width around it. Traffic appears in the
// ring and vanishes beyond it. Placing and parking the cars as the scan of
// the lane graph finds room comes with the agents' spawning; so far a step
// only keeps the zones current.

#include <cmath>

#include "state/car_record.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/race_traffic.h"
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

void ITrafficMain::UpdateSpawning(float) {
  if (!spawningEnabled || TrafficCarCount < 1) return;
  if (zonesDirty) {
    UpdateSpawnZones();
    zonesDirty = 0;
  }
}

void ITrafficMain::SetSpawnDistance(float speed, float extra) {
  spawnRadius = speed * 3.090909f + spawnRadiusBase + extra;
}
