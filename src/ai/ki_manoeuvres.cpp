// The road driver's manoeuvres: turning round a car that faces away from
// its path, the hunt's distance keeping behind the hunted car, and the
// handbrake reaction of a car the player must stop once it is spun round.

#include <algorithm>
#include <cmath>

#include "ai/dyn_race_line.h"
#include "ai/ki_car.h"
#include "ai/ki_road.h"
#include "ai/ki_road_detail.h"
#include "cars/steering.h"
#include "state/engine_frame.h"

using namespace ki_road;

namespace {

constexpr float kHuntLongestSum = 2000.0f;  // path units summed at most
constexpr float kHuntAppendLength = 500.0f;

void StopRequest(CarAi& ai) {
  ai.KiSpeedCap = ai.KiTargetSpeed = 0;
  ai.KiObstacleBrake = 1;
}

void Creep(CarAi& ai) {
  ai.KiSpeedCap = ai.KiTargetSpeed = 5;
  ai.KiObstacleBrake = 0;
}

// k of a leg: the speed term, 1 when it comes out above 1 or below 0.
float LegTerm(float k) {
  return k > 1 || k < 0 || !std::isfinite(k) ? 1.0f : k;
}

// The unit tangent of an edge's segment at t, the way the edge runs.
Vec3 EdgeTangent(const RoadEdge& e, float t) {
  const Vec3 d = NormalizeSafe(SegmentDerivative(e.segment, t));
  return e.reversed ? d * -1.0f : d;
}

}  // namespace

void KiTurnAround(AutoStruct* car) {
  CarAi& ai = car->Ai;
  CarControls& c = car->Controls;
  const DynRaceLine* planner = ai.AiModule;
  if (!planner || planner->mergedCount < 2) {
    ai.KiTurnState = 0;
    return;
  }
  const PathStation& s0 = planner->merged[0];
  const PathStation& s1 = planner->merged[1];
  const Vec3 d = NormalizeSafe(Vec(s1.roadPoint) - Vec(s0.roadPoint));
  const Vec3 lat = NormalizeSafe(Vec3{d.z, 0, -d.x});
  const Vec3 forward = CarForward(*car), velocity = CarVelocity(*car);
  const float L = Dot(forward, d);
  const float M = Dot(velocity, d);
  const float P = Dot(forward, velocity);
  const float O = Dot(forward, lat);
  const float N = Dot(lat, CarPosition(*car) - Vec(s0.roadPoint));
  const float middle = (s0.leftLimit + s0.rightLimit) * 0.5f;
  const float front = car->Contacts.FrontContactTime, rear = car->Contacts.RearContactTime;
  auto lockSide = [&] { ai.KiTurnSteer = N > middle ? 0.6f : -0.6f; };

  // Pointing along the path (within 45 degrees): done.
  if (L > 0.707f) {
    ai.KiTurnState = 0;
    return;
  }
  // The states; a change of state runs the next one in the same step.
  for (int pass = 0; pass < 8; ++pass) {
    switch (ai.KiTurnState) {
      case 1:  // the start
        if (M > 5) {
          ai.KiTurnState = 3;
          lockSide();
        } else if (M < -10) {
          ai.KiTurnState = 2;
        } else {
          ai.KiTurnState = 4;
        }
        continue;
      case 2:  // rolling back fast
        if (std::fabs(M) < 5) {
          ai.KiTurnState = 4;
          continue;
        }
        StopRequest(ai);
        UpdateSteering(&car->Body, false);
        return;
      case 3:  // rolling forward
        if (M > 1) {
          ai.KiSpeedCap = ai.KiTargetSpeed = 0;
          ai.KiObstacleBrake = 0;
          car->Drive.Clutch = 0;
          c.SteerTarget = L < 0 ? ai.KiTurnSteer : -O;
          UpdateSteering(&car->Body, false);
          return;
        }
        ai.KiTurnState = 4;
        continue;
      case 4:  // the forward leg begins
        lockSide();
        ai.KiTurnMark = front + 0.2f;
        ai.KiTurnState = 5;
        ai.KiTurnWait = 1;
        [[fallthrough]];
      case 5: {  // the forward leg
        if (ai.KiTurnWait && P < -0.5f) {
          StopRequest(ai);
        } else {
          ai.KiTurnWait = 0;
          Creep(ai);
        }
        if (L > 0) ai.KiTurnSteer = -O;
        c.SteerTarget = ai.KiTurnSteer;
        if (ai.KiSpinTimer > 0) {
          UpdateSteering(&car->Body, false);
          return;
        }
        if (front > ai.KiTurnMark + LegTerm(P * 0.2f)) {
          ai.KiTurnState = 7;
          ai.KiTurnMark = rear + 0.2f;
          ai.KiTurnWait = 1;
          continue;
        }
        UpdateSteering(&car->Body, false);
        return;
      }
      case 7: {  // the backward leg
        if (ai.KiTurnWait && P > 0.5f) {
          StopRequest(ai);
        } else {
          ai.KiTurnWait = 0;
          Creep(ai);
          ai.KiReverse = 1;
        }
        if (L > 0) ai.KiTurnSteer = -O;
        c.SteerTarget = -ai.KiTurnSteer;
        if (rear > ai.KiTurnMark + LegTerm(P * -0.2f)) {
          ai.KiTurnState = 5;
          ai.KiTurnMark = front + 0.2f;
          ai.KiTurnWait = 1;
          continue;
        }
        UpdateSteering(&car->Body, false);
        return;
      }
      default:  // no manoeuvre state: start again
        ai.KiTurnState = 1;
        continue;
    }
  }
  UpdateSteering(&car->Body, false);
}

void HuntApproach(AutoStruct* car, RoadRouteRequest& r) {
  CarAi& ai = car->Ai;
  const int32_t edges = ai.KiPathEdgeCount;
  if (edges <= 0 || ai.KiTarget < 0 || ai.KiTarget >= CarCount) return;
  const AutoStruct& hunted = CarArray[ai.KiTarget];
  const RoadEdge& first = RoadNetwork.edges[ai.KiPathEdges[0]];
  const RoadEdge& last = RoadNetwork.edges[ai.KiPathEdges[edges - 1]];

  // 1. Which way the car faces along its path; the hunted car's speed
  // along it.
  const float V = Dot(CarForward(*car), EdgeTangent(first, r.ownT));
  float W = Dot(CarVelocity(hunted), EdgeTangent(last, r.targetT));

  // 2. The distance along the path (world units), summed to at most just
  // beyond 2000.
  float Y = 0;
  if (edges == 1) {
    const float a = Length(SegmentDerivative(first.segment, r.ownT));
    const float b = Length(SegmentDerivative(first.segment, r.targetT));
    Y = (a + b) * 0.5f * (r.targetT - r.ownT);
    if (first.reversed) Y = -Y;
  } else {
    for (int32_t k = 0; k < edges && Y <= kHuntLongestSum; ++k) {
      const RoadEdge& e = RoadNetwork.edges[ai.KiPathEdges[k]];
      const float length = RoadNetwork.segments[e.segment].length;
      if (k == 0)
        Y += length * (e.reversed ? r.ownT : 1.0f - r.ownT);
      else if (k == edges - 1)
        Y += length * (e.reversed ? 1.0f - r.targetT : r.targetT);
      else
        Y += length;
    }
  }

  // 3. and 4. Metres, from the car's way of facing; the speed to close the
  // gap to HuntDistance.
  Y *= 0.1f;
  if (V < 0) {
    Y = -Y;
    W = -W;
  }
  float D = Y - ai.HuntDistance;
  if (std::fabs(D) < 2)
    D = 0;
  else
    D -= std::copysign(2.0f, D);
  D = KiClamp(D, -20.0f, 500.0f);
  float s = D * 0.5f + W;
  if (std::fabs(s) < 1 || !std::isfinite(s)) s = 0;

  // 5. to 7.
  r.arriveSpeed = std::max(0.0f, s);
  r.stopOffset = ai.HuntDistance * 10.0f;
  bool stopped = false;
  if (s == 0) {
    StopRequest(ai);
    stopped = true;
  } else if (ai.HuntDistance != 0 && s * V < 0) {
    StopRequest(ai);
    stopped = true;
  } else if (V < 0 && Y > -15) {
    if (s < 0) {
      ai.KiReverse = 1;
      r.arriveSpeed = -s;
    } else {
      StopRequest(ai);
      stopped = true;
    }
  }
  r.extendPast = 1;

  // 8. Stopped facing away: a U-turn on the own segment.
  if (stopped && V < 0) {
    const int32_t back = RoadNetwork.FindEdge(first.toNode, first.fromNode);
    if (ValidEdge(back)) {
      const int16_t from = first.toNode, to = first.fromNode;
      ai.KiPathNodes[0] = from;
      ai.KiPathNodes[1] = to;
      ai.KiPathEdges[0] = int16_t(back);
      ai.KiPathNodeCount = 2;
      ai.KiPathEdgeCount = 1;
      return;
    }
  }

  // 9. Close behind: the path runs on along the hunted car's (its edges
  // only, the node list stays).
  const CarAi& h = hunted.Ai;
  if (Y > 0 && Y < 2000 && h.KiPathEdgeCount > 1 && h.KiPathEdges[0] == ai.KiPathEdges[edges - 1]) {
    float added = 0;
    for (int32_t k = 1;
         k < h.KiPathEdgeCount && ai.KiPathEdgeCount < kMaxPathEdges && added < kHuntAppendLength; ++k) {
      const int32_t e = h.KiPathEdges[k];
      if (!ValidEdge(e)) break;
      ai.KiPathEdges[ai.KiPathEdgeCount++] = int16_t(e);
      added += RoadNetwork.segments[RoadNetwork.edges[e].segment].length;
    }
  }
}

bool KiSpinReaction(AutoStruct* car) {
  CarAi& ai = car->Ai;
  const float touch = car->Contacts.TimeSinceHumanContact;
  // 1. The spin phase.
  if (KiSpeed(*car) > 1) {
    const float q = Dot(NormalizeSafe(CarVelocity(*car)), CarForward(*car));
    if (q > 0.8f) {
      ai.KiSpinPhase = 0;
    } else {
      const RigidBody& body = car->Body;
      const bool allWheels = body.wheelCount > 0 && body.wheelsOnGround >= body.wheelCount;
      if (ai.KiSpinPhase == 0 && q > 0.5f && touch < 0.5f && allWheels) ai.KiSpinPhase = 1;
      if (q < 0 && ai.KiSpinPhase == 1) ai.KiSpinPhase = 2;
    }
  } else {
    ai.KiSpinPhase = 0;
  }
  // 2.
  if (ai.KiSpinPhase == 2) ai.KiSpinTimer = ai.KiReactionTime + 1;
  // 3.
  if (ai.KiSpinTimer <= 0) return true;
  ai.KiSpinTimer -= FrameTime;
  if (ai.KiSpinTimer < 1) {
    if (ai.KiSpinTimer > 0.66f) return true;
    if (touch > 0.5f) return true;
    if (ai.KiSpinTimer < 0) ai.KiSpinTimer += 1;
  }
  car->Throttle = 0;
  car->Controls.Brake = 0;
  car->Controls.Handbrake = 0.5f;
  car->Drive.Clutch = 0;
  return false;
}
