// Road-network driving: the step of a car that drives through the road
// network (target, road path, plan, steering, speed plan, the road's speed
// rules, speed control), the steering along the planned line and the stuck
// detection with its respawn.

#include <algorithm>
#include <cmath>

#include "ai/dyn_race_line.h"
#include "ai/ki_car.h"
#include "ai/ki_driver.h"
#include "ai/ki_road.h"
#include "ai/ki_road_detail.h"
#include "ai/waypoints.h"
#include "cars/car_handling.h"
#include "cars/car_place.h"
#include "cars/steering.h"
#include "cars/trailers.h"
#include "state/engine_frame.h"
#include "state/race_info.h"

using namespace ki_road;

KiRoadHooks g_KiRoadHooks;

namespace {

// A drone's handling value on the roads.
constexpr float kDroneInertiaFactor = 1.6f;
constexpr float kFallenBelowResetPoint = 750.0f;
// A turning manoeuvre that has not brought the car round within this time
// has wedged it (a hauler's tanker swung against its cab, a forward leg
// nose-on in the scenery): its legs jolt the car back and forth where it
// stands, and each jolt can pass for headway at the slowed-down count. The
// car is put back on its road there, facing the way its path runs: back at
// its reset point, where it drove the other way, it would only turn round
// (and wedge) again.
constexpr float kTurnRoundLimit = 30.0f;

bool AllWheelsDown(const AutoStruct& c) {
  const uint32_t all = CF_WheelContact0 | CF_WheelContact1 | CF_WheelContact2 | CF_WheelContact3;
  return (c.Flags & all) == all;
}

IObstacleBase* TowedTrailer(const AutoStruct& car) {
  const int32_t t = car.Identity.TrailerIndex;
  if (t < 0 || t >= kTrailerSlots || TrailerArray[t].Free) return nullptr;
  return &TrailerArray[t];
}

// Step 17: the station at the target (moved by the stop offset along the
// path) gets the arrive speed as its limit.
void ApplyExactStop(DynRaceLine& p, const RoadRouteRequest& r) {
  int32_t i = p.FindStationAtRoadPos(r.targetSegment, r.targetT);
  if (i < 0) return;
  float rest = r.stopOffset;
  if (rest > 0) {
    while (i >= 1 && rest > 0) {
      rest -= p.merged[i].stripLength;
      --i;
    }
  } else if (rest < 0) {
    while (i < p.mergedCount - 1 && rest < 0) {
      rest += p.merged[i].stripLength;
      ++i;
    }
  }
  PathStation& s = p.merged[i];
  s.speedLimit = std::min(s.speedLimit, r.arriveSpeed);
}

// Step 22: on a main road the segment's speed limit caps the target and its
// speed hint sets it.
void ApplyRoadSpeedRules(AutoStruct* car) {
  CarAi& ai = car->Ai;
  const RoadPos& at = ai.KiRoadPos;
  if (!ValidSegment(at.segment)) return;
  const RoadSegment& s = RoadNetwork.segments[at.segment];
  const bool along = IsAlongSegmentDirection(at, car->Vel);
  const int32_t e = along ? RoadNetwork.FindEdge(s.nodeA, s.nodeB) : RoadNetwork.FindEdge(s.nodeB, s.nodeA);
  if (!ValidEdge(e) || RoadNetwork.edges[e].category != 0) return;
  if (s.speedLimit > 0 && s.speedLimit < ai.KiTargetSpeed) ai.KiSpeedCap = ai.KiTargetSpeed = s.speedLimit;
  if (s.speedHint > 0) {
    ai.KiSpeedCap = ai.KiTargetSpeed = s.speedHint;
    ai.KiBrakeNeed = ai.KiObstacleBrake = 0;
    if (s.speedLimit > KiSpeed(*car)) ai.KiBoostNeeded = ai.KiAccelFree = 1;
  }
}

}  // namespace

void DriveOnRoadNet(AutoStruct* car) {
  CarAi& ai = car->Ai;
  DynRaceLine* planner = ai.AiModule;

  // 1. and 2.
  car->Flags |= CF_Computer;
  if (ai.KiRoadPos.segment < 0 || !planner) {
    KiBrakeToStop(car, 1.0f);
    return;
  }
  DropForeignPath(ai);

  // 3.
  if (car->Models.IsDrone && car->Params->DrehImpFa != kDroneInertiaFactor) {
    car->Params->DrehImpFa = kDroneInertiaFactor;
    ComputeCarHandling(car, true);
  }

  // 4. The strength.
  bool startHold = false;
  if (car->Flags & CF_StartHold) {
    if (!RaceInfo.FlyingStartWaypoints) {
      KiRevAtStart(car);
      return;
    }
    startHold = true;
    ai.KiPerf = 0.8f;
  } else {
    ai.KiPerf = ai.GegPerf;
  }

  // 5.
  ai.KiSpeedCap = ai.KiTargetSpeed = 1000;
  ai.KiObstacleBrake = ai.KiBrakeNeed = 0;
  ai.KiReverse = 0;
  ai.AiGripFactor = ai.KiPerf > 0.9f ? 1.0f + (ai.KiPerf - 0.9f) * 2.0f : 1.0f;

  // 6.
  RoadRouteRequest r;
  r.rebuild = -1;
  r.ownSegment = ai.KiRoadPos.segment;
  r.ownT = ai.KiRoadPos.t;
  r.targetSegment = 0;
  DynRaceLine::FakeObstacle waypoint;
  IObstacleBase* planTarget = nullptr;

  // 7. The target of the mode.
  switch (ai.KiMode) {
    case kKiModeStop:
      KiBrakeToStop(car, 1.0f);
      return;
    case kKiModeCruise:
      ChooseCruiseRoute(car, r);
      break;
    case kKiModeHunt:
      if (FillTargetRequest(car, r) != TargetResult::kReady) {
        KiBrakeToStop(car, 1.0f);
        return;
      }
      break;
    case kKiModeWaypoints: {
      if (FillTargetRequest(car, r) != TargetResult::kReady) {
        if (ai.KiStopTimer > 0) ai.KiStopTimer -= FrameTime;
        KiBrakeToStop(car, 1.0f);
        return;
      }
      const Waypoint& w = WaypointTables.waypoints[ai.KiTarget];
      std::copy(w.Pos, w.Pos + 3, waypoint.position);
      std::copy(w.AxesT, w.AxesT + 9, waypoint.orientation.m);
      planTarget = &waypoint;
      break;
    }
    default:
      KiBrakeToStop(car, 1.0f);
      return;
  }

  // 8. and 9.
  BuildRoadPath(car, r);
  if (ai.KiPathEdgeCount <= 0) {
    ai.KiWasCruising = 0;
    KiBrakeToStop(car, 1.0f);
    return;
  }

  // 10. to 12.
  if (ai.KiMode == kKiModeHunt) HuntApproach(car, r);
  if (r.extendPast && ai.KiPathEdgeCount == 1) ExtendPathPastTarget(car);
  if (ai.KiSpinEnabled == 1 && !KiSpinReaction(car)) return;

  // 13. and 14. The plan.
  planner->margin = car->Handling.LocalBox[3] + 2.0f;
  planner->ownBody = car;
  planner->ownTrailer = TowedTrailer(*car);
  PlanRequest plan;
  plan.pathEdges = ai.KiPathEdges;
  plan.pathEdgeCount = ai.KiPathEdgeCount;
  std::copy(car->Pos, car->Pos + 3, plan.position);
  const Vec3 forward = NormalizeSafe(CarForward(*car));
  plan.heading[0] = forward.x, plan.heading[1] = forward.y, plan.heading[2] = forward.z;
  plan.ignoreTriggers = car->Script.IgnoreBlocking;
  plan.target = planTarget;
  planner->Plan(plan);

  // 15. and 16.
  if (planner->mergedCount < 3) {
    KiBrakeToStop(car, 1.0f);
    return;
  }
  ai.KiCornerRadius = planner->merged[1].turnRadius;

  // 17. and 18.
  if (r.exactStop) ApplyExactStop(*planner, r);
  FollowPlannedPath(car);

  // 19. The speed plan (the manoeuvre keeps its own caps).
  const float speed = KiSpeed(*car);
  if (ai.KiTurnState == 0) {
    SpeedQuery q;
    q.speed = speed;
    q.verticalSpeed = car->Vel[1];
    q.grip = KiGripFactor(*car) * ai.KiPerf;
    const RoadSegment& own = RoadNetwork.segments[r.ownSegment];
    q.halfSlope = own.kind == 0 && own.subkind == 5;
    const float reach = planner->PlanSpeed(q);
    ai.KiBrakeNeed = q.brake;
    ai.KiAccelFree = car->NitroAllowed && q.relaxed;
    float limit = q.targetSpeed;
    if (startHold) limit = std::min(limit, kFlyingStartCap);
    limit = std::min(limit, ai.KiSpeedCap);
    ai.KiTargetSpeed = ai.KiSpeedCap = limit;
    planner->lookahead =
        std::max(speed * speed / (kKiGravity * KiHandlingGrip(*car)) * 10.0f, reach) + 500.0f;
  } else {
    planner->lookahead = 200.0f;
  }

  // 20. The gear for the way it drives.
  CarDrivetrain& d = car->Drive;
  if (!ai.KiReverse && d.Gear <= 0) {
    d.Clutch = 0;
    d.Gear = 1;
  } else if (ai.KiReverse && d.Gear >= 0) {
    d.Clutch = 0;
    d.Gear = -1;
  }

  // 21. and 22.
  ai.KiSpeedCap = std::min(ai.KiSpeedCap, ai.MaxSpeed);
  ai.KiTargetSpeed = std::min(ai.KiTargetSpeed, ai.MaxSpeed);
  if (ai.KiTargetSpeed > 2 && ai.KiTurnState == 0) ApplyRoadSpeedRules(car);

  // 23. A standing target.
  if (ai.KiTargetSpeed == 0 && speed < 0.5f) {
    car->Throttle = 0;
    car->Controls.Brake = 1;
    car->Controls.NitroActive = 0;
    ai.KiAccelFree = ai.KiBoostNeeded = 0;
    DetectStuck(car);
    return;
  }

  // 24.
  if (!ai.KiBoostNeeded && car->Throttle < 1) ai.KiAccelFree = 0;
  ControlSpeed(car);
  DetectStuck(car);
}

void FollowPlannedPath(AutoStruct* car) {
  CarAi& ai = car->Ai;
  CarControls& c = car->Controls;
  const DynRaceLine* planner = ai.AiModule;

  // 1.
  if (ai.KiTurnState != 0) {
    KiTurnAround(car);
    if (ai.KiTurnState != 0) return;
  }
  // 2.
  c.SteerTarget = 0;
  if (!planner || planner->mergedCount < 3) {
    UpdateSteering(&car->Body, false);
    return;
  }
  const PathStation* m = planner->merged.get();
  const Vec3 p0 = Vec(m[0].linePoint), p1 = Vec(m[1].linePoint), p2 = Vec(m[2].linePoint);
  const Vec3 q = CarPosition(*car);
  const Vec3 forward = CarForward(*car), right = CarRight(*car);
  const float speed = KiSpeed(*car);

  // 3. The heading term, where the line could not start at the car: the
  // clamp moved it into the corridor. The planner pins the line at the car
  // already clamped into the road, so a car beside the road shows in its
  // place across station 0, not in the flag; without the term it would
  // drive on beside the road, parallel to its line.
  const float across = Dot(q - Vec(m[0].roadPoint), Vec(m[0].lateral));
  if (m[0].clamped || across < m[0].leftLimit || across > m[0].rightLimit) {
    const Vec3 u = p1 - p0;
    const float uu = Dot(u, u);
    const float s = uu > 1e-8f ? Dot(q - p0, u) / uu : 0.0f;
    float frame0[9], frame1[9], f[9];
    StationFrame(m[0], frame0);
    StationFrame(m[1], frame1);
    BlendMatrix3(frame1, frame0, f, s);
    const float e = Dot(q - p0 - u * s, Vec3{f[0], f[1], f[2]});
    c.SteerTarget = -std::atan(e / ((speed + 1.0f) * 10.0f));
  }

  // 4. Facing away from the path: the manoeuvre.
  float facing = Dot(forward, p1 - p0);
  if (ai.KiReverse) facing = -facing;
  if (facing < 0) {
    if (ai.KiTurnState != 0) return;
    ai.KiTurnState = 1;
    KiTurnAround(car);
    return;
  }

  // 5. The circle through the next three line points (x and z).
  const float ax = p1.x - p0.x, az = p1.z - p0.z, bx = p2.x - p1.x, bz = p2.z - p1.z;
  const float cross = ax * bz - bx * az;
  if (std::fabs(cross) >= 1e-8f) {
    // Centre: equal distance from the three points.
    const float d = 2.0f * (p0.x * (p1.z - p2.z) + p1.x * (p2.z - p0.z) + p2.x * (p0.z - p1.z));
    const float s0 = p0.x * p0.x + p0.z * p0.z, s1 = p1.x * p1.x + p1.z * p1.z,
                s2 = p2.x * p2.x + p2.z * p2.z;
    const float cx = (s0 * (p1.z - p2.z) + s1 * (p2.z - p0.z) + s2 * (p0.z - p1.z)) / d;
    const float cz = (s0 * (p2.x - p1.x) + s1 * (p0.x - p2.x) + s2 * (p1.x - p0.x)) / d;
    const float radius = std::hypot(p0.x - cx, p0.z - cz);
    const Vec3 turn = Cross(p1 - p0, p2 - p1);
    float r = radius * 0.1f;
    if (turn.y < 0) r = -r;
    if (std::isfinite(r) && r != 0) {
      const Vec3 centre{cx, (p0.y + p1.y) * 0.5f, cz};
      // 6. The front axle against the circle.
      const Vec3 axle = q + forward * KiFrontAxle(*car);
      const Vec3 v = NormalizeSafe(axle - centre);
      float a = Dot(forward, v);
      if (Dot(right, v) > 0) a = -a;
      c.SteerTarget += std::atan(KiWheelbase(*car) / (r * 10.0f)) + std::asin(KiClamp(a, -1.0f, 1.0f));

      // 7. The grip the turn asks for.
      const float load = std::max(3.33f, KiWheelLoadSum(*car) / KiMass(*car));
      const float grip = KiGripFactor(*car) * std::max(ai.AiGripFactor, 0.1f) * load * load;
      const float use = std::min(1.5f, speed * speed / r / grip);
      const float g = std::asin(std::min(1.0f, use * use * KiTyreDrift(*car) * 0.5f));
      c.SteerTarget += r < 0 ? -g : g;
    }
  }

  // 8.
  if (ai.KiReverse) c.SteerTarget = -c.SteerTarget;
  c.SteerTarget = std::isfinite(c.SteerTarget) ? KiClamp(c.SteerTarget, -0.6f, 0.6f) : 0.0f;
  UpdateSteering(&car->Body, false);
}

void DetectStuck(AutoStruct* car) {
  CarAi& ai = car->Ai;
  ai.KiTurnTime = ai.KiTurnState != 0 ? ai.KiTurnTime + FrameTime : 0.0f;
  // 1.
  if (ai.KiSetSpeed <= 1 || ai.KiNoRespawn) {
    ai.KiProgressDist = car->Track.Dist;
    ai.KiNoProgressTime = 0;
    return;
  }
  // 2.
  const float level = car->Contacts.ContactTime;
  float limit = level > 0.5f ? 5.0f : 10.0f;
  float step = FrameTime;
  const bool down = AllWheelsDown(*car);
  if (down) {
    if (KiSpeed(*car) > 3 && level == 0) limit *= 4;
    if (ai.KiTurnState != 0) step = FrameTime * 0.2f;
  } else {
    limit *= 0.5f;
  }
  // 3. Progress: far enough ahead (along the car's heading) of where the
  // last progress was. Only headway counts: a leg driven backwards (the
  // turning manoeuvre's, a hunter's reversing) would otherwise count as
  // progress, and a car that rocks back and forth where it stands, or
  // backs along the road after the car it hunts, would go on for ever.
  ai.KiNoProgressTime += step;
  const Vec3 body = CarPosition(*car) * 0.1f;
  const float ahead = Dot(body - Vec(ai.KiProgressPos), CarForward(*car));
  if (ahead > ai.KiNoProgressTime * std::min(ai.KiSpeedCap, 5.0f) * 0.7f) {
    ai.KiProgressPos[0] = body.x, ai.KiProgressPos[1] = body.y, ai.KiProgressPos[2] = body.z;
    ai.KiNoProgressTime = 0;
  }
  // 4. Back on the road.
  const CarResetPoint& reset = car->Race.Reset;
  const bool noWheelDown = !KiWheelsDown(*car);
  const bool fallen = noWheelDown && reset.Present && car->Pos[1] < reset.Pos[1] - kFallenBelowResetPoint;
  const bool wedged = ai.KiTurnTime > kTurnRoundLimit;
  const auto transform = wedged ? g_KiRoadHooks.getCarRoadTransform : g_KiRoadHooks.getCarResetTransform;
  if ((ai.KiNoProgressTime > limit || fallen || wedged) && transform) {
    float position[3], rotation[9];
    transform(car, position, rotation);
    PlaceCarAt(car, position[0], position[1], position[2], rotation, car->Track.Point);
  }
}
