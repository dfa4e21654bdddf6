// What a traffic agent decides besides following its lane: the gap it
// keeps to the agent ahead, what it does about obstacles in its way (stop,
// creep past, swerve, flash its headlights, sound its horn), leaving a lane
// that ends, and giving way to the player's siren or horn.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "frame/random.h"
#include "state/rigid_body.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"
#include "traffic/traffic_agent.h"

// ---- Following the leader ----------------------------------------------------------

bool FollowLeader(TrafficAgent& agent, const Vec3& position, float v, float& stopSpeed, float& stopDistance) {
  const TrafficAgent* leader = agent.leader;
  const Ai2CarInterFace* leaderCar = leader ? leader->Car() : nullptr;
  if (!leaderCar || !agent.path) return false;
  const float planned = agent.path->plannedLength;
  const float g0 = v > 2.7f ? 20.0f : agent.standstillGap;
  const float gap =
      Length(leaderCar->GetPosition() - position) - GetFrontReach(agent) - GetRearLength(*leader) - g0;
  const float vLeader = GetSignedSpeed(*leaderCar);
  const float need = std::max(0.0f, std::fabs(v) * agent.headway + BrakeDistance(v) - BrakeDistance(vLeader));
  const float free = gap - need;
  if (free < stopDistance && free < planned && (v > vLeader || free < 0.0f)) {
    stopSpeed = vLeader;
    stopDistance = free;
    return true;
  }
  return false;
}

// ---- Box reach ---------------------------------------------------------------------

namespace {

// The ray from the box's origin along the world direction (dx, dz) meets
// the outline of its x-z rectangle at parameter `reach`.
bool ReachAlong(const ObstacleSpot& o, float dx, float dz, float& reach) {
  const float* b = o.box;
  const Mat3& m = o.axes;
  const float lx = dx * m(0, 0) + dz * m(0, 2);
  const float lz = dx * m(2, 0) + dz * m(2, 2);
  // The edges x = min, x = max (along z) and z = min, z = max (along x).
  const float xs[2] = {b[0], b[3]}, zs[2] = {b[2], b[5]};
  for (float x : xs) {
    if (lx == 0.0f) break;
    const float s = x / lx;
    const float span = zs[1] - zs[0];
    const float f = span != 0.0f ? (s * lz - zs[0]) / span : -1.0f;
    if (s > 0.0f && f >= -0.0001f && f <= 1.0001f) {
      reach = s;
      return true;
    }
  }
  for (float z : zs) {
    if (lz == 0.0f) break;
    const float s = z / lz;
    const float span = xs[1] - xs[0];
    const float f = span != 0.0f ? (s * lx - xs[0]) / span : -1.0f;
    if (s > 0.0f && f >= -0.0001f && f <= 1.0001f) {
      reach = s;
      return true;
    }
  }
  return false;
}

bool SpotReach(const ObstacleSpot& o, const float* direction2, float& reach) {
  float d[2] = {direction2[0], direction2[1]};
  if (Normalize2D(d) == 0.0f) return false;
  return ReachAlong(o, d[0], d[1], reach);
}

bool SpotReach3(const ObstacleSpot& o, const Vec3& direction, float& reach) {
  const float length = Length(direction);
  if (length == 0.0f) return false;
  return ReachAlong(o, direction.x / length, direction.z / length, reach);
}

bool SpotRearReach(const ObstacleSpot& o, float& reach) {
  const Vec3 back = -Row(o.axes, 2);
  const float d[2] = {back.x, back.z};
  return SpotReach(o, d, reach);
}

void SpotCorners(const ObstacleSpot& o, float* corners8) {
  const float* b = o.box;
  const float local[4][2] = {{b[0], b[2]}, {b[3], b[2]}, {b[3], b[5]}, {b[0], b[5]}};
  for (int i = 0; i < 4; ++i) {
    const Vec3 w = MulRow(Vec3{local[i][0], 0.0f, local[i][1]}, o.axes) + o.position;
    corners8[2 * i] = w.x;
    corners8[2 * i + 1] = w.z;
  }
}

ObstacleSpot SpotOf(const IObstacleBase& obstacle) {
  LaneObstacle record;
  record.obstacle = const_cast<IObstacleBase*>(&obstacle);
  ObstacleSpot spot;
  FillObstacleSpot(spot, record);
  spot.record = nullptr;
  return spot;
}

}  // namespace

bool BoxReach(const IObstacleBase& obstacle, const float* direction2, float& reach) {
  return SpotReach(SpotOf(obstacle), direction2, reach);
}

bool BoxReach3(const IObstacleBase& obstacle, const Vec3& direction, float& reach) {
  return SpotReach3(SpotOf(obstacle), direction, reach);
}

bool BoxRearReach(const IObstacleBase& obstacle, float& reach) {
  return SpotRearReach(SpotOf(obstacle), reach);
}

void BoxCorners(const IObstacleBase& obstacle, float* corners8) {
  SpotCorners(SpotOf(obstacle), corners8);
}

// ---- Obstacle scan -----------------------------------------------------------------

float FindRestrictedLaneAhead(const TrafficAgent& agent, Vec3& point) {
  if (!agent.path) return FLT_MAX;
  float sum = 0.0f;
  const std::vector<Lane*>& lanes = agent.path->lanes;
  for (size_t i = 0; i < lanes.size(); ++i) {
    const Lane& lane = *lanes[i];
    const float length = i == 0 ? LengthToLaneEnd(lane, agent.t) : LengthToLaneEnd(lane, -1.0f);
    if (lane.restricted && length <= 600.0f &&
        std::fabs(agent.t - lane.tStart) < 0.4f * std::fabs(lane.tEnd - lane.tStart)) {
      point = lane.link->curve.At(lane.tStart);
      return sum;
    }
    sum += length;
  }
  return FLT_MAX;
}

namespace {

bool IsCar(int kind) {
  return kind == 0 || kind == kObstacleCar;
}

// The side test: how far the obstacle's corners reach into the car's
// corridor along the path. False when they stay clear of it. The side c
// is taken from the car's course, so the corners' offsets are measured
// across the direction of travel: on a lane that runs against its curve
// the offsets from the curve are mirrored (else the obstacle would be
// looked for on the wrong side, and the swerve would grow as the car
// moved away from it until the car left its lane).
// The car's own corners' offsets, worked out once per scan when first
// needed.
struct OwnOffsets {
  bool known = false;
  float value[4];
};

bool SideTest(const TrafficAgent& agent, const ObstacleSpot& obstacle, const ObstacleSpot& own,
              OwnOffsets& ownOffsets, float c, bool& near, bool& overlapNear, float& w) {
  float oc[8];
  SpotCorners(obstacle, oc);
  if (!ownOffsets.known) {
    float cc[8];
    SpotCorners(own, cc);
    for (int i = 0; i < 4; ++i)
      ownOffsets.value[i] = agent.path->LateralOffsetOf(Vec3{cc[2 * i], 0.0f, cc[2 * i + 1]});
    ownOffsets.known = true;
  }
  const bool left = c < 0.0f;
  const float across = agent.path->lanes.front()->direction == 1 ? -1.0f : 1.0f;
  float m = left ? FLT_MAX : -FLT_MAX;
  float M = left ? -FLT_MAX : FLT_MAX;
  for (int i = 0; i < 4; ++i) {
    const float o = agent.path->LateralOffsetOf(Vec3{oc[2 * i], 0.0f, oc[2 * i + 1]});
    if (o != FLT_MAX) m = left ? std::min(m, across * o) : std::max(m, across * o);
    const float s = ownOffsets.value[i];
    if (s != FLT_MAX) M = left ? std::max(M, across * s) : std::min(M, across * s);
  }
  near = std::fabs(m) < 25.0f;
  if (left ? m > M : M > m) return false;
  overlapNear = std::fabs(m) < 25.0f;
  w = (m - M) * 0.1f;
  return true;
}

// The two boxes' footprints (their x-z rectangles) touch now or lie less
// than half a metre apart: the largest gap between their projections on
// the four edge directions.
bool Touching(const ObstacleSpot& o, const ObstacleSpot& own, float distance) {
  if (o.solid && own.solid && o.reachBound + own.reachBound + 5.0f < distance) return false;
  float a[8], b[8];
  SpotCorners(o, a);
  SpotCorners(own, b);
  float gap = -FLT_MAX;
  for (const ObstacleSpot* box : {&o, &own})
    for (int r : {0, 2}) {
      float d[2] = {box->axes(r, 0), box->axes(r, 2)};
      if (Normalize2D(d) == 0.0f) continue;
      float loA = FLT_MAX, hiA = -FLT_MAX, loB = FLT_MAX, hiB = -FLT_MAX;
      for (int i = 0; i < 4; ++i) {
        const float pa = a[2 * i] * d[0] + a[2 * i + 1] * d[1], pb = b[2 * i] * d[0] + b[2 * i + 1] * d[1];
        loA = std::min(loA, pa), hiA = std::max(hiA, pa), loB = std::min(loB, pb), hiB = std::max(hiB, pb);
      }
      gap = std::max(gap, std::max(loB - hiA, loA - hiB));
    }
  return gap < 5.0f;
}

}  // namespace

float ScanObstacles(TrafficAgent& agent, float& stopSpeed, float& stopDistance, ObstacleScanChoice* choice) {
  if (choice) *choice = ObstacleScanChoice{};
  LaneGraph* g = ExistingLaneGraph();
  Ai2CarInterFace* car = agent.Car();
  const LaneObstacle* ownRecord = g ? g->obstacles.Get(agent.ownObstacle) : nullptr;
  // 1.
  if (!ownRecord || !ownRecord->obstacle || !car || !agent.path || agent.path->Empty()) return 0.0f;
  const IObstacleBase* ownObstacle = ownRecord->obstacle;
  const ObstacleSpot own = SpotOf(*ownObstacle);
  const Vec3 P = car->GetPosition();
  static thread_local std::vector<const ObstacleSpot*> near;
  static thread_local std::vector<ObstacleSpot> live;
  near.clear();
  if (CollectObstacleSpotsNear(*g, P, live, near) == 0) return 0.0f;
  // 2. The car's course; the lane's when it hardly moves.
  const Vec3 velocity = car->GetVelocity();
  float V[2] = {velocity.x, velocity.z};
  if (V[0] * V[0] + V[1] * V[1] < 1.0f) {
    const Vec3 d = agent.path->DirectionAt(agent.lookT);
    V[0] = d.x;
    V[1] = d.z;
    Normalize2D(V);
  }
  const float speedV = std::sqrt(V[0] * V[0] + V[1] * V[1]);
  const float v = GetSignedSpeed(*car);
  // 3.
  float best = FLT_MAX, W = 0.0f, G = 0.0f;
  bool hit = false, isNear = false, overlapNear = false;
  bool inWay = false;     // the chosen obstacle reaches into the car's corridor
  bool touching = false;  // and touches the car now
  const ObstacleSpot* chosen = nullptr;
  bool chosenNear = false, chosenOverlap = false;  // the chosen one's own flags
  // The nearest obstacle the side test passes by is kept apart from the
  // ones in the car's way. It asks for no swerve, and the driving step
  // takes nothing from a scan that asks for none: taken as the choice over
  // one in the way behind it (or keeping that one from being chosen), it
  // would hide that one, and the car would drive into it. It is the choice
  // only when nothing near is in the way.
  float bestBy = FLT_MAX, gapBy = 0.0f;
  const ObstacleSpot* chosenBy = nullptr;
  bool byNear = false;
  // The time and the choice the scan holds as it goes when nothing is kept
  // apart: each obstacle met no later than the time held is side-tested and
  // taken, passed by or not. The flags `isNear` and `overlapNear` are those
  // of the last obstacle side-tested so, not necessarily of that choice.
  // One passed by later than the time held sets neither: a car beside the
  // way farther off than the car in it would take the headlight flash and
  // the horn from that one.
  float held = FLT_MAX;
  const ObstacleSpot* heldChoice = nullptr;
  OwnOffsets ownOffsets;
  // 4.
  for (const ObstacleSpot* o : near) {
    if (!o->record->obstacle || o->record->obstacle == ownObstacle) continue;
    const Vec3 at = o->position;
    if (std::fabs(at.y - P.y) > 50.0f) continue;
    const Vec3 vel = o->velocity;
    float Vi[2] = {vel.x, vel.z};
    if (Vi[0] * Vi[0] + Vi[1] * Vi[1] < 0.01f) Vi[0] = Vi[1] = 0.0f;
    const float R[2] = {Vi[0] - V[0], Vi[1] - V[1]};
    const float D[2] = {(at.x - P.x) * 0.1f, (at.z - P.z) * 0.1f};
    if (D[0] == 0.0f && D[1] == 0.0f) continue;
    const float r2 = R[0] * R[0] + R[1] * R[1];
    const float dr = D[0] * R[0] + D[1] * R[1];
    const int kind = o->kind;
    if (D[0] * V[0] + D[1] * V[1] < 0.0f && kind != kObstacleTrainWagon) continue;
    if (kind == kObstacleTrigger) {
      Vec3 point;
      agent.debugColour = FindRestrictedLaneAhead(agent, point) != FLT_MAX ? 0xFFFF0000u : 0xFF00FF00u;
    }
    const float toward[2] = {-D[0], -D[1]};
    float t1 = 0.0f, t2 = 0.0f;
    const float distance = std::sqrt(D[0] * D[0] + D[1] * D[1]);
    const float cosine = speedV > 0.0f ? (D[0] * V[0] + D[1] * V[1]) / (distance * speedV) : 0.0f;
    const float c = D[1] * V[0] - V[1] * D[0];
    // Solid boxes always give their reaches, and only the direct case
    // needs them: far off or off the course they are not worked out.
    const bool solid = o->solid && own.solid;
    bool direct = false;
    if (!solid) {
      if (!SpotReach(*o, toward, t1) || !SpotReach(own, D, t2)) continue;
      direct = (t1 + t2) * 0.1f + 4.0f >= distance && cosine > 0.9f && cosine < 1.1f;
    } else if (cosine > 0.9f && cosine < 1.1f && (o->reachBound + own.reachBound) * 0.1f + 4.0f >= distance) {
      SpotReach(*o, toward, t1);
      SpotReach(own, D, t2);
      direct = (t1 + t2) * 0.1f + 4.0f >= distance;
    }
    if (direct) {
      // Straight ahead and touching: stop whatever it does (two bodies
      // moving alike are taken as meeting now).
      isNear = overlapNear = false;
      float w = 0.0f;
      if (SideTest(agent, *o, own, ownOffsets, c, isNear, overlapNear, w)) {
        best = held = r2 > 0.0f ? -dr / r2 : 0.0f;
        chosen = heldChoice = o;
        chosenNear = isNear;
        chosenOverlap = overlapNear;
        G = 0.0f;
        W = w;
        hit = inWay = true;
        touching = IsCar(kind) && Touching(*o, own, distance * 10.0f);
        continue;
      }
      continue;
    }
    // A race car that already touches the car and reaches into its way off
    // its straight course (at a front corner, or standing across its lane)
    // is met now, whatever the relative motion says: one the car pushes
    // along moves with it and would never be met again, and the car would
    // drive into one at its front corner as it crept past. One that touches
    // the car's side from beside its way is not in it.
    if (IsCar(kind) && best >= 0.0f && Touching(*o, own, distance * 10.0f)) {
      bool sideNear = false, sideOverlap = false;
      float w = 0.0f;
      if (SideTest(agent, *o, own, ownOffsets, c, sideNear, sideOverlap, w)) {
        best = held = 0.0f;
        chosen = heldChoice = o;
        G = 0.0f;
        W = w;
        inWay = touching = true;
        isNear = chosenNear = sideNear;
        overlapNear = chosenOverlap = sideOverlap;
        continue;
      }
    }
    // Where both will be at the closest approach. Two bodies moving alike
    // never come closer.
    if (r2 == 0.0f) continue;
    const float tca = -dr / r2;
    if (tca > best && tca > bestBy) continue;
    if (tca < 0.0f) {  // passed, unless less than its own length ago
      float rear = 0.0f;
      if (!SpotRearReach(*o, rear)) rear = 0.0f;
      const float h = rear * 0.1f;
      float s = std::sqrt(Vi[0] * Vi[0] + Vi[1] * Vi[1]);
      if (s == 0.0f) s = 1e-6f;
      if (tca < -h / s) continue;
    }
    const float Q[2] = {P.x * 0.1f + V[0] * tca, P.z * 0.1f + V[1] * tca};
    const float Qi[2] = {at.x * 0.1f + Vi[0] * tca, at.z * 0.1f + Vi[1] * tca};
    const Vec3 U{Qi[0] - Q[0], 0.0f, Qi[1] - Q[1]};
    const float k = v > 16.6667f ? (v - 16.6667f) * 0.015015f : 0.0f;
    if (solid) {
      const float most = (o->reachBound + own.reachBound) * 0.1f + 132.0f * k + 0.5f;
      if (most * most < LengthSq(U)) continue;  // farther apart than any margin
    }
    if (!SpotReach3(*o, -U, t1) || !SpotReach3(own, U, t2)) continue;
    const float margin = (t1 + t2) * 0.1f + 132.0f * k + 0.5f;
    if (margin * margin < LengthSq(U)) continue;
    bool sideNear = false, sideOverlap = false;
    float w = 0.0f;
    const bool way = SideTest(agent, *o, own, ownOffsets, c, sideNear, sideOverlap, w);
    if (tca <= held) {
      held = tca;
      heldChoice = o;
      isNear = sideNear;
      overlapNear = sideOverlap;
    }
    if (tca > (way ? best : bestBy)) continue;
    const float gap = std::max(0.0f, std::fabs(tca) * speedV - margin - 2.0f);
    if (!way) {
      bestBy = tca;
      chosenBy = o;
      gapBy = gap;
      byNear = sideNear;
      continue;
    }
    best = tca;
    chosen = o;
    chosenNear = sideNear;
    chosenOverlap = sideOverlap;
    G = gap;
    W = w;
    inWay = true;
    touching = false;
  }
  // 6. The obstacle passed by when none in the way is near.
  if (chosenBy && (!chosen || (!hit && best >= 10.0f && bestBy < best))) {
    best = bestBy;
    chosen = chosenBy;
    chosenNear = byNear;
    chosenOverlap = false;
    G = gapBy;
    W = 0.0f;
    inWay = touching = false;
  }
  // One in the way that a passed-by one would have hidden is flashed and
  // honked at by its own flags.
  if (chosen != heldChoice) {
    isNear = chosenNear;
    overlapNear = chosenOverlap;
  }
  if (choice && chosen) *choice = ObstacleScanChoice{chosen->record, best, isNear, overlapNear};
  if (!chosen || (!hit && best >= 10.0f)) return 0.0f;
  // 7. Light things and props are driven over slowly; a standing obstacle
  // is crept past when it reaches only a little into the way.
  const int kind = chosen->kind;
  float sp = Length(chosen->velocity);
  // A race car in the car's way is followed at its own speed only while it
  // goes the car's way: one that comes toward the car is a standing
  // obstacle to it, and one that touches it is not pushed unless it pulls
  // away by itself.
  bool pushed = false;
  if (IsCar(kind) && inWay) {
    const float along = (chosen->velocity.x * V[0] + chosen->velocity.z * V[1]) / speedV;
    if (along < 0.0f) sp = 0.0f;
    pushed = touching && along < std::fabs(v) + 1.0f;
  }
  if (sp < 1.0f) sp = std::fabs(W) < 1.2f ? 3.6f : 0.0f;
  const float mass = chosen->record->obstacle->GetMass();
  stopSpeed = (mass > 0.1f && mass < 100.0f * agent.lightMassFactor) || kind == kObstacleProp ? 5.55556f : sp;
  if (pushed) stopSpeed = 0.0f;
  // 8. and 9.
  if (isNear && IsCar(kind) && best < 2.0f) {
    const int r1 = RandomInt();
    if (-0.005f * float(r1 % 100) >= agent.flashSeconds)
      agent.flashSeconds = 0.3f + 0.005f * float(RandomInt() % 100);
  }
  if (overlapNear && kind == kObstacleCar && best < 1.5f && !agent.hornOn)
    agent.hornSeconds = 0.3f + 0.005f * float(RandomInt() % 100);
  // 10.
  stopDistance = G * 10.0f;
  return kind == kObstacleTrigger ? 0.01f : W * 10.0f;
}

// ---- Lane change -------------------------------------------------------------------

namespace {

float DistanceBetween(const TrafficAgent& a, const TrafficAgent& b) {
  const Ai2CarInterFace* ca = a.Car();
  const Ai2CarInterFace* cb = b.Car();
  return ca && cb ? Length(ca->GetPosition() - cb->GetPosition()) : 0.0f;
}

void SetBlinker(TrafficAgent& agent, int side) {
  Ai2CarInterFace* car = agent.Car();
  if (!car) return;
  car->SetSignal(1 - side, 0);
  car->SetSignal(side, 1);
}

}  // namespace

bool CanChangeToLane(TrafficAgent& agent, Lane& target) {
  Lane* current = agent.currentLane;
  const Ai2CarInterFace* car = agent.Car();
  // 1.
  if (!current || !car || !agent.path || agent.pendingConnector != -1) return false;
  if (target.direction != current->direction) return false;
  if (target.lateralOffset == 0.0f && current->lateralOffset == 0.0f) return false;
  const float v = std::fabs(GetSignedSpeed(*car));
  // 2. and 3. Room ahead of and behind the car on the target lane.
  if (const TrafficAgent* a = AgentAhead(target, agent.t, true); a && a != &agent) {
    if (!(10.0f * DistanceBetween(agent, *a) >
          4.0f * (v * agent.headway + GetRearLength(*a) + GetFrontReach(agent))))
      return false;
  }
  if (const TrafficAgent* b = AgentBehind(target, agent.t, true); b && b != &agent) {
    if (!(10.0f * DistanceBetween(agent, *b) > v * agent.headway + GetFrontReach(*b) + GetRearLength(agent)))
      return false;
  }
  // 4.
  agent.path->Reset(&target);
  agent.previousLane = current;
  agent.currentLane = &target;
  agent.path->pendingShift = current->lateralOffset - target.lateralOffset;
  agent.laneChanging = 1;
  return true;
}

bool TryLaneChangeA(TrafficAgent& agent) {
  Lane* current = agent.currentLane;
  if (!current || !current->neighbourA || agent.laneChangeA) return false;
  if (!CanChangeToLane(agent, *current->neighbourA)) return false;
  agent.laneChangeA = 1;
  if (agent.previousLane) AddAgent(*agent.previousLane, agent);
  SetBlinker(agent, 0);
  return true;
}

bool TryLaneChangeB(TrafficAgent& agent) {
  Lane* current = agent.currentLane;
  if (!current || !current->neighbourB || agent.laneChangeB) return false;
  if (!CanChangeToLane(agent, *current->neighbourB)) return false;
  agent.laneChangeB = 1;
  if (agent.previousLane) AddAgent(*agent.previousLane, agent);
  SetBlinker(agent, 1);
  return true;
}

// ---- Yield to the player -----------------------------------------------------------

namespace {

// The agents ahead of (behind) t along the lane and its chain within the
// link's yield range: the nearest, or with `wide` every one.
void YieldAlong(const LaneLink& link, const Lane& lane, float t, bool wide, bool ahead) {
  const float limit = wide ? link.wideYieldRange : link.yieldRange;
  const LaneGraph* g = ExistingLaneGraph();
  const int32_t most = g ? g->agents.count : 0;
  TrafficAgent* agent = nullptr;
  float at = t;
  float total = ahead ? DistanceToAgentAhead(&lane, at, agent) : DistanceToAgentBehind(&lane, at, agent);
  for (int32_t n = 0; agent && total <= limit && n <= most; ++n) {
    agent->yieldSeconds = 5.0f;
    if (!wide || !agent->currentLane) break;
    TrafficAgent* next = nullptr;
    at = agent->t;
    const float d = ahead ? DistanceToAgentAhead(agent->currentLane, at, next)
                          : DistanceToAgentBehind(agent->currentLane, at, next);
    if (!next || next == agent) break;
    total += d;
    agent = next;
  }
}

}  // namespace

void YieldToPlayer(LaneLink& link, const float* direction, float t, bool wide) {
  const Vec3 d = link.curve.Derivative(t);
  float T[2] = {d.x, d.z};
  Normalize2D(T);
  const float c = direction[0] * T[0] + direction[1] * T[1];
  if (c == 0.0f) return;
  for (const Lane* lane : link.lanes) {
    const bool same = lane->direction == 0 ? c > 0.0f : c < 0.0f;
    YieldAlong(link, *lane, t, wide, same);
  }
}
