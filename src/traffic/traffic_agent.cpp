/*
 * Drives one traffic car: from its lane path, the leader, the junction ahead and obstacles,
 * DriveTrafficAgent works out a stop distance D and a speed S, and turns them with three
 * controllers into steering, throttle, brake and signals. ResetAgentForSpawn must come first,
 * since it makes the path and the controllers, without which the car is only braked;
 * ComputeSpawnSpeed reads that path. StopForGood and DeactivateAgent empty the path, and
 * ReleaseAgentParts frees it. Offsets across a lane change sign with the lane's direction, so
 * several formulas mirror them.
 */
#include "traffic/traffic_agent.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"

RandomSequence TrafficTemperamentRandom;

void PidController::Init(float derivativeGain) {
  previousError = 0.0f;
  windowSum = 0.0f;
  samples.reset(new float[kSamples]());
  nextSample = 0;
  gainP = 1.0f;
  gainI = 0.0f;
  gainD = derivativeGain;
}

float PidController::Update(float error, float dt) {
  if (!samples) samples.reset(new float[kSamples]());
  if (nextSample == kSamples) nextSample = 0;
  windowSum -= samples[nextSample];
  samples[nextSample] = error * dt;
  windowSum += samples[nextSample];
  ++nextSample;
  float out = gainP * error;
  if (gainI != 0.0f) out += gainI * windowSum;
  if (gainD != 0.0f && dt != 0.0f) out += gainD * (error - previousError) / dt;
  previousError = error;
  return out;
}

float GetSignedSpeed(const Ai2CarInterFace& car) {
  const float speed = car.GetSpeed();
  return Dot(car.GetVelocity(), Row(car.GetRotationMatrix(), 2)) > 0.0f ? speed : -speed;
}

float GetSignedSpeed(const TrafficAgent& agent) {
  const Ai2CarInterFace* car = agent.Car();
  return car ? GetSignedSpeed(*car) : 0.0f;
}

// The factor climbs from 1 to 3 between speeds 8.33 and 20.83, meeting both flat parts without a
// jump. Speed 5 gives 50 units, 10 gives about 127, and a negative speed gives a negative
// distance.
float BrakeDistance(float v) {
  float k = 1.0f;
  if (v > 20.83f)
    k = 3.0f;
  else if (v >= 8.33f)
    k = 1.0f + 0.16f * (v - 8.33f);
  return k * v * 10.0f;
}

namespace {

void SetObstacleActive(int32_t index, uint8_t active);

// Blinkers: side 0 on the car's -x side (toward neighbour A), 1 on its +x
// side (toward neighbour B); -1 both off.
void SetBlinkers(Ai2CarInterFace& car, int side) {
  if (side < 0) {
    car.SetSignal(0, 0);
    car.SetSignal(1, 0);
    return;
  }
  car.SetSignal(1 - side, 0);
  car.SetSignal(side, 1);
}

// Time off the lane adds up and time on it is taken off again, down to 0, so short excursions are
// forgiven. The limit is 30 units, 50 on a connector and, during a lane change, 100 to one side.
void RunOffLaneTimer(TrafficAgent& agent, float dt) {
  if (agent.stoppedForGood || !agent.path || agent.path->Empty()) return;
  const Lane& lane = *agent.path->lanes.front();
  bool off = false;
  if (!agent.laneChanging)
    off = std::fabs(agent.carOffset) >= (lane.isConnector ? 50.0f : 30.0f);
  else  // mirrored for a lane that runs against its curve
    off = lane.direction == 0 ? agent.carOffset < -100.0f : agent.carOffset > 100.0f;
  agent.offLaneSeconds = std::max(0.0f, agent.offLaneSeconds + (off ? dt : -dt));
  if (agent.offLaneSeconds > 0.2f) {
    // Cleared here because a stopped agent no longer reaches RunHornTimer.
    if (Ai2CarInterFace* car = agent.Car()) car->SetSignal(4, 0);
    StopForGood(agent);
  }
}

float YieldSteering(const TrafficAgent& agent) {
  if (agent.yieldSeconds <= 0.0f || !agent.currentLane) return 0.0f;
  const Lane& lane = *agent.currentLane;
  float remaining = LengthToLaneEnd(lane, agent.t == -1.0f ? lane.tStart : agent.t);
  if (!lane.endsAtJunction && lane.nextLane) remaining += RemainingLength(*lane.nextLane, -1.0f, 1);
  if (remaining <= 15.0f) return 0.0f;
  const float q = lane.direction == 1 ? 15.0f : -15.0f;
  if (!lane.link || !lane.link->threeLaneOneWay)
    return lane.neighbourB ? agent.carOffset - q : agent.carOffset + q;
  // Of three one-way lanes, the one without neighbour B gets no correction, the one with both aims
  // at -q and the one with only B at q.
  if (!lane.neighbourB) return 0.0f;
  return lane.neighbourA ? agent.carOffset + q : agent.carOffset - q;
}

// How much to steer round an obstacle that the scan wants passed by w on
// one side (w is measured across the direction of travel). A swerve that
// would carry the car more than 12 units off its lane line steers a fixed
// 12 units toward the swerve's side instead.
float SwerveCorrection(const TrafficAgent& agent, const Lane& lookLane, float w) {
  const Lane& lane = *agent.currentLane;
  // x is the offset the swerve would lead to, measured across the travel direction: direction 1,
  // offset 4 and w -10 give -14, which is past the 12 units.
  const float x = (lane.direction == 1 ? -agent.carOffset : agent.carOffset) + w;
  const float side = lookLane.direction == 1 ? 0.25f : -0.25f;
  if (w < 0.0f) {
    if (lane.neighbourA) return 0.0f;
    if (x < -12.0f) return side > 0.0f ? -12.0f : 12.0f;
    // lookAhead and the sign of side cancel against step 21, so w -5 adds -3 to its e in either
    // direction.
    return (w - 1.0f) * agent.lookAhead * side;
  }
  if (lane.neighbourB) return 0.0f;
  if (x > 12.0f) return side > 0.0f ? 12.0f : -12.0f;
  return (w + 1.0f) * agent.lookAhead * side;
}

void RunFlashTimer(TrafficAgent& agent, Ai2CarInterFace& car, float dt) {
  agent.flashSeconds -= dt;
  if (agent.flashSeconds > 0.0f) {
    if (!agent.flashOn) {
      car.SetSignal(3, 1);
      agent.flashOn = 1;
    }
    return;
  }
  agent.flashSeconds = std::max(agent.flashSeconds, -0.5f);
  if (agent.flashOn) {
    car.SetSignal(3, 0);
    agent.flashOn = 0;
  }
}

void RunHornTimer(TrafficAgent& agent, Ai2CarInterFace& car, float dt) {
  if (agent.hornPause > 0.0f) {
    agent.hornPause -= dt;
    return;
  }
  if (agent.hornSeconds > 0.0f) {
    agent.hornSeconds -= dt;
    if (!agent.hornOn) {
      car.SetSignal(4, 1);
      agent.hornOn = 1;
    }
    return;
  }
  agent.hornSeconds = 0.0f;
  if (agent.hornOn) {
    agent.hornPause = 0.3f + 0.005f * float(RandomInt() % 100);
    car.SetSignal(4, 0);
    agent.hornOn = 0;
  }
}

// The throttle (T) and brake (B) requests that bring the car to S at D.
void SpeedControl(TrafficAgent& agent, const Ai2CarInterFace& car, float v, float S, float D, float d,
                  float dt, float& T, float& B) {
  // S is a copy, so this downhill cut does not reach the caller's later standstill test.
  if (Row(car.GetRotationMatrix(), 2).y < -0.01f) S *= car.HasTrailer() ? 0.7f : 0.8f;
  const float front = GetFrontReach(agent);
  if (std::fabs(v) > S && front > D) {
    T = 0.0f;
    B = 1.0f;
  } else if (std::fabs(v) > S && agent.brakeZoneFactor * d > D) {
    T = 0.0f;
    // Braking sets in at brakeZoneFactor times d and is full at d. With d 100 and factor 3, D 300
    // gives 0, 200 gives 0.5 and 100 gives 1.
    const float k = D <= d ? 1.0f : 1.0f - (D - d) / ((agent.brakeZoneFactor - 1.0f) * d);
    B = d < 0.0f ? 1.0f : agent.brakePid->Update(k, dt);
  } else {
    T = agent.throttlePid->Update(2.0f * (agent.path->TargetSpeed() - std::fabs(v)), dt);
    B = 0.0f;
  }
}

}  // namespace

void DriveTrafficAgent(TrafficAgent& agent, float dt) {
  // 1. and 2.
  agent.debugColour = 0xFFFFFFFF;
  Ai2CarInterFace* car = agent.Car();
  if (!car) return;
  // Runs before the check below because it may stop the agent and empty its path.
  RunOffLaneTimer(agent, dt);
  if (agent.stoppedForGood || !agent.path || agent.path->Empty() || !agent.steerPid || !agent.throttlePid ||
      !agent.brakePid) {
    car->SetThrottle(0.0f);
    car->SetBrake(1.0f);
    return;
  }
  LanePath& path = *agent.path;
  // 3.
  agent.currentLane = path.lanes.front();
  const float v = GetSignedSpeed(*car);
  const float d = BrakeDistance(v);
  const float Lp = path.plannedLength;
  // 4. The look-ahead distance: jumps out, sinks back slowly.
  float L = std::max(std::min(0.4f * d, Lp), GetFrontReach(agent) + 20.0f);
  if (agent.laneChanging) L = std::max(L, 100.0f);
  L = std::min(L, 150.0f);
  // Shrinks in proportion to the gap: from 100 toward 50 at dt 0.02 it goes to 99.
  if (agent.lookAhead > L)
    agent.lookAhead -= std::fabs(L - agent.lookAhead) * dt;
  else
    agent.lookAhead = L;
  // 5. and 6.
  const Vec3 position = car->GetPosition();
  Vec3 heading = Row(car->GetRotationMatrix(), 2) + car->GetVelocity();
  if (const float length = Length(heading); length != 0.0f) heading = heading * (1.0f / length);
  const Vec3 lookPoint = position + heading * agent.lookAhead;
  float s = 0.0f;
  path.Advance(position, lookPoint, agent.t, agent.carOffset, agent.lookT, s);
  // 7. Long vehicles keep to their side.
  Lane* current = path.lanes.front();
  if (GetRearLength(agent) > 80.0f && Lp >= 100.0f && !current->isConnector && agent.pendingConnector == -1)
    s += agent.sideOffset;
  // 8.
  agent.currentLane = current;
  s += YieldSteering(agent);
  if (agent.yieldSeconds > 0.0f) agent.yieldSeconds -= dt;
  // 9.
  const Lane* lookLane =
      path.lanes[size_t(std::clamp<int32_t>(path.lookLane, 0, int32_t(path.lanes.size()) - 1))];
  float D = path.StopPoint();
  float S = path.limitSpeed;
  agent.leader = path.FindLeader();
  // 10. to 14. The junction ahead.
  const bool waited = agent.junctionWaitSeconds > 5.0f;
  // Picks one connector and keeps it; after more than 5 s of waiting it may choose anew on each
  // call.
  if ((agent.pendingConnector == -1 || waited) && Lp < 400.0f && !path.QueueAheadSameJunction())
    agent.pendingConnector = path.ChooseConnector(waited);
  if (agent.junctionWaitSeconds > 5.0f) SetBlinkers(*car, -1);
  if (agent.pendingConnector != -1) {
    agent.lastConnector = agent.pendingConnector;
    const LaneGraph* g = ExistingLaneGraph();
    const Lane* connector = g ? g->LaneAt(agent.pendingConnector) : nullptr;
    const int32_t kind = connector ? connector->turnKind : 0;
    SetBlinkers(*car, kind == 2 || kind == 5 ? 1 : kind == 3 || kind == 6 ? 0 : -1);
    // 0 means accepted. Otherwise the connector stays pending and is tried again next call, with
    // the blinkers already set, and the wait grows only while the car is slower than 1.
    if (path.CommitConnector(agent.pendingConnector) == 0) {
      D = path.StopPoint();
      S = path.limitSpeed;
      agent.leader = path.FindLeader();
      agent.pendingConnector = -1;
      agent.junctionWaitSeconds = 0.0f;
    } else if (v < 1.0f) {
      agent.junctionWaitSeconds += dt;
    }
  } else if ((agent.lastConnector == -1 || !path.ContainsLane(agent.lastConnector)) && !agent.laneChanging) {
    // Waits until the last connector has left the path, so the signal lasts through the turn.
    SetBlinkers(*car, -1);
  }
  if (path.Empty()) return;
  current = path.lanes.front();
  agent.currentLane = current;
  lookLane = path.lanes[size_t(std::clamp<int32_t>(path.lookLane, 0, int32_t(path.lanes.size()) - 1))];
  // 15. A car inside a junction is an obstacle for the crossing traffic.
  if (agent.ownObstacle != -1) {
    // junctionNode makes this a one-time switch: it holds the node from entry until the path no
    // longer has its reservation, when the obstacle goes off again.
    if (current->isConnector && agent.junctionNode == -1) {
      SetObstacleActive(agent.ownObstacle, 1);
      agent.junctionNode = current->toNode ? current->toNode->index : -1;
      agent.inJunction = 1;
      if (car->HasTrailer()) SetObstacleActive(agent.trailerObstacle, 1);
    } else if (agent.junctionNode != -1 && !path.HoldsReservation(agent.junctionNode)) {
      SetObstacleActive(agent.ownObstacle, 0);
      if (car->HasTrailer()) SetObstacleActive(agent.trailerObstacle, 0);
      agent.junctionNode = -1;
      agent.inJunction = 0;
    }
  }
  // 16. Working off a lane change's shift, 10 units a step.
  if (path.pendingShift != 0.0f && std::fabs(agent.carOffset) < 10.0f) {
    // A shift of 25 goes to 15, 5 and 0, each step waiting until the car is within 10 units of its
    // line.
    if (std::fabs(path.pendingShift) > 10.0f) {
      path.pendingShift -= path.pendingShift > 0.0f ? 10.0f : -10.0f;
    } else {
      path.pendingShift = 0.0f;
      SetBlinkers(*car, -1);
      UnregisterAgentFromLanes(agent, current);
      agent.laneChangeA = agent.laneChangeB = agent.laneChanging = 0;
    }
  }
  // 17.
  if (FollowLeader(agent, position, v, S, D) && D < 0.0f) D = S = 0.0f;
  // 18. Leaving a lane that ends.
  if (path.DeadEndWithin(2.0f * d + 100.0f)) {
    if (RandomInt() % 100 <= 49) {
      if (!TryLaneChangeB(agent)) TryLaneChangeA(agent);
    } else if (!TryLaneChangeA(agent)) {
      TryLaneChangeB(agent);
    }
    if (path.Empty()) return;
    current = agent.currentLane = path.lanes.front();
    lookLane = path.lanes[size_t(std::clamp<int32_t>(path.lookLane, 0, int32_t(path.lanes.size()) - 1))];
  }
  // 19. Obstacles.
  float D2 = D, S2 = S;
  // Works on copies: a result with w 0 leaves D and S as they were.
  const float w = ScanObstacles(agent, S2, D2);
  if ((D2 < D || S2 < S) && w != 0.0f) {
    if (!agent.inJunction) s += SwerveCorrection(agent, *lookLane, w);
    S = std::min(S, S2);
    D = D2;
  }
  // 20.
  RunFlashTimer(agent, *car, dt);
  RunHornTimer(agent, *car, dt);
  // 21. Steering toward the look-ahead point's lane line.
  const float e = (lookLane->direction == 1 ? s : -s) / agent.lookAhead * 2.0f;
  // Squared with its sign kept, so small errors steer softly: e 0.5 gives 0.25 and e 0.1 gives
  // 0.01.
  car->SetSteering(v < 0.3f ? 0.0f : agent.steerPid->Update(e * std::fabs(e), dt));
  // 22. to 24.
  float T = 0.0f, B = 0.0f;
  SpeedControl(agent, *car, v, S, D, d, dt, T, B);
  if (T > 0.0f) {
    // Climbs by dt per call, a full throttle in one second, and takes T over once within 0.1. A
    // lower T drops it to 0 to climb again.
    if (std::fabs(T - agent.smoothedThrottle) < 0.1f)
      agent.smoothedThrottle = T;
    else if (agent.smoothedThrottle > T)
      agent.smoothedThrottle = 0.0f;
    else
      agent.smoothedThrottle += dt;
    agent.smoothedThrottle = std::min(agent.smoothedThrottle, 1.0f);
  } else {
    agent.smoothedThrottle = 0.0f;
  }
  car->SetThrottle(v < 2.7f && T > 0.0f ? 1.0f : agent.smoothedThrottle);
  // Needed at rest: with v and S both 0, SpeedControl takes its throttle branch and leaves B at 0,
  // so this holds the car near its stop point.
  car->SetBrake(v < 0.3f && S < 0.3f && 2.0f * GetFrontReach(agent) >= D ? 1.0f : B);
  // 25. and 26.
  agent.debugValues[0] = agent.carOffset;
  agent.debugValues[1] = D;
  agent.debugValues[2] = w;
  // Comes last to override the throttle set above while the car turns fast.
  if (Length(car->GetAngularVelocity()) > 0.2f) car->SetThrottle(0.1f);
}

// ---- Spawn set-up ------------------------------------------------------------------

void ResetAgentForSpawn(TrafficAgent& agent, int32_t index, Lane* lane, float& t) {
  Ai2CarInterFace* car = agent.Car();
  // 1. and 2.
  if (car) car->ClearSignals();
  agent.smoothedThrottle = 0.0f;
  agent.active = 1;
  agent.index = index;
  // Existing controllers are kept with their state; Init runs only on new ones. Throttle and brake
  // react to the error alone, steering also to its change.
  if (!agent.throttlePid) {
    agent.throttlePid = std::make_unique<PidController>();
    agent.throttlePid->Init(0.0f);
  }
  if (!agent.brakePid) {
    agent.brakePid = std::make_unique<PidController>();
    agent.brakePid->Init(0.0f);
  }
  if (!agent.steerPid) {
    agent.steerPid = std::make_unique<PidController>();
    agent.steerPid->Init(0.02f);
  }
  // 3.
  agent.t = agent.lookT = t;
  agent.carOffset = 0.0f;
  agent.laneChangeA = agent.laneChangeB = 0;
  // 4. The temperament by the length behind the car's centre.
  const float u = float(TrafficTemperamentRandom.Int() % 100) * 0.001f;
  const float rear = GetRearLength(agent);
  const bool trailer = car && car->HasTrailer();
  // Remainders 0 to 99 make u 0 to 0.099 and this factor 0.85 to 0.949. All draws here share one
  // sequence, so their number and order decide what later cars get.
  agent.speedFactor = 0.85f + u;
  if (rear > 80.0f) {
    agent.brakeZoneFactor = 3.5f;
    agent.curveFactor = trailer ? 0.55f : 0.63f;
    agent.headway = 2.0f * u + 10.0f;
    agent.lightMassFactor = 2.0f;
  } else if (rear > 30.0f) {
    agent.brakeZoneFactor = 3.0f;
    agent.curveFactor = trailer ? 0.65f : 0.7f;
    agent.headway = 2.0f * u + 8.0f;
    if (!trailer) agent.lightMassFactor = 2.0f;
  } else {
    agent.brakeZoneFactor = 2.0f;
    agent.curveFactor = 0.75f;
    agent.headway = 2.0f * u + 3.0f;
    agent.lightMassFactor = 2.0f;
  }
  agent.lookAhead = 12.0f;
  // 5.
  if (!agent.path) agent.path = std::make_unique<LanePath>(&agent);
  agent.path->Reset(lane);
  agent.currentLane = agent.path->Empty() ? nullptr : agent.path->lanes.front();
  // 6.
  agent.stoppedForGood = 0;
  agent.pendingConnector = -1;
  agent.lastConnector = -1;
  agent.junctionNode = -1;
  agent.inJunction = 0;
  agent.laneChanging = 0;
  agent.offLaneSeconds = 0.0f;
  agent.junctionWaitSeconds = 0.0f;
  agent.leader = nullptr;
  // 7. and 8.
  agent.sideOffset = float(TrafficTemperamentRandom.Int() % 1000 - 500) * 0.01f;
  agent.standstillGap = float(TrafficTemperamentRandom.Int() % 800 + 20) * 0.01f;
  agent.flashSeconds = 0.0f;
  agent.flashOn = 0;
}

// Needs the path ResetAgentForSpawn built. A leader's speed comes first, then the free-road speed,
// then the limit S, and for S 0 a speed from which the car can still stop.
float ComputeSpawnSpeed(TrafficAgent& agent, const Vec3& position) {
  if (!agent.path || agent.path->Empty() || !agent.currentLane) return 0.0f;
  LanePath& path = *agent.path;
  // 1. and 2.
  const float D = path.StopPoint();
  const float P = path.plannedLength;
  float S = path.limitSpeed;
  const float v = std::min(agent.currentLane->speed, 27.7f);
  S = std::min(S, v);
  // 3. and 4.
  agent.leader = path.FindLeader();
  float followSpeed = S, followDistance = D;
  if (FollowLeader(agent, position, v, followSpeed, followDistance)) return followSpeed;
  // 5. and 6.
  if (D > BrakeDistance(v - S) && P > BrakeDistance(v)) return agent.speedFactor * v;
  if (S != 0.0f) return agent.speedFactor * S;
  // Inverts the middle part of BrakeDistance, where D is 1.6 v squared minus 3.328 v: a D of 126.7
  // gives 10 before the factor.
  return agent.speedFactor * (std::sqrt(0.625f * D + 1.0816f) + 1.04f);
}

namespace {

void SetObstacleActive(int32_t index, uint8_t active) {
  if (LaneGraph* g = ExistingLaneGraph()) SetLaneObstacleActive(*g, index, active);
}

}  // namespace

void StopForGood(TrafficAgent& agent) {
  if (agent.stoppedForGood) return;
  Ai2CarInterFace* car = agent.Car();
  if (car) car->SetSignal(2, 1);
  agent.stoppedForGood = 1;
  SetObstacleActive(agent.ownObstacle, 1);
  if (car && car->HasTrailer()) SetObstacleActive(agent.trailerObstacle, 1);
  // The emptied path, like the flag, makes DriveTrafficAgent do nothing but brake from the next
  // call on.
  if (agent.path) agent.path->Reset(nullptr);
}

// The path object and controllers are kept for the next spawn, unlike in ReleaseAgentParts.
void DeactivateAgent(TrafficAgent& agent) {
  agent.active = 0;
  if (agent.path) agent.path->Reset(nullptr);
  agent.currentLane = nullptr;
  agent.stoppedForGood = 0;
  SetObstacleActive(agent.ownObstacle, 0);
  UnregisterAgentFromLanes(agent, nullptr);
}

void ReleaseAgentParts(TrafficAgent& agent) {
  if (agent.path) agent.path->Reset(nullptr);
  agent.path.reset();
  agent.steerPid.reset();
  agent.throttlePid.reset();
  agent.brakePid.reset();
  agent.car.reset();
  // Path and car are gone by now, so this call must manage without them.
  UnregisterAgentFromLanes(agent, nullptr);
  agent.registeredLanes.shrink_to_fit();
}

float GetFrontReach(const TrafficAgent& agent) {
  const Ai2CarInterFace* car = agent.Car();
  if (!car) return 0.0f;
  float front = 0.0f, rear = 0.0f;
  car->GetModelExtents(&front, &rear);
  return front + (agent.inJunction ? 10.0f : 0.0f);
}

float GetRearLength(const TrafficAgent& agent) {
  const Ai2CarInterFace* car = agent.Car();
  if (!car) return 0.0f;
  float front = 0.0f, rear = 0.0f;
  car->GetModelExtents(&front, &rear);
  // The rear extent counts negative behind the centre: -45 gives 45, the middle class in
  // ResetAgentForSpawn.
  return -rear;
}
