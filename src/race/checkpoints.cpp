// Checkpoint gates: passing them (drive through, hold in the zone, stop at
// the last), timed gates with bonuses and split times, the stop at a gate
// and free-order gates.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "audio/mixer.h"
#include "audio/volumes.h"
#include "race/race_markers.h"
#include "race/race_rules.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"

namespace {

// In world units; a straight-line distance for gates that are driven through, a horizontal one for
// gates with a zone.
constexpr float kGateReach = 72.0f;

float DistTo(const AutoStruct* car, const RouteWaypoint& g) {
  const float dx = car->Pos[0] - g.Pos[0], dy = car->Pos[1] - g.Pos[1], dz = car->Pos[2] - g.Pos[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Signed distance of the car to the gate's plane (along its forward axis).
float PlaneSide(const AutoStruct* car, const RouteWaypoint& g) {
  // The third column is the gate's forward axis, so the result is positive beyond the gate and
  // negative before it. A change of sign between two frames means the plane was crossed.
  const float* a = g.Axes;
  return (car->Pos[0] - g.Pos[0]) * a[2] + (car->Pos[1] - g.Pos[1]) * a[5] + (car->Pos[2] - g.Pos[2]) * a[8];
}

// Does nothing without a loaded sample or a spare voice; with a null gate the sound plays without
// a position. Positions are scaled by 0.1 for the mixer, so world x 250 becomes 25.
void PlayCheckpointSample(const RouteWaypoint* at) {
  if (CheckpointSample < 0) return;
  const int32_t v = PlaySampleSpare(CheckpointSample, 0, 0);
  if (v < 0) return;
  if (at) SetVoicePosition(v, at->Pos[0] * 0.1f, at->Pos[1] * 0.1f, at->Pos[2] * 0.1f);
  SetVoiceVolume(v, EffectsVolume);
  SetVoiceRefDistance(v, 30.0f);
}

// The route and the race info's checkpoints run in parallel, so both are swapped to keep the same
// index on the same gate. Indices past the checkpoint slots exist only in the route.
void SwapGates(int32_t a, int32_t b) {
  std::swap(ActiveRoute[a], ActiveRoute[b]);
  if (a < kCheckpointSlots && b < kCheckpointSlots)
    std::swap(RaceInfo.Checkpoints[a], RaceInfo.Checkpoints[b]);
}

// A gate held in its zone: the hold time at a gate on the way, a stop at
// the last one (too fast there sets the must-stop flag). Leaving the zone
// starts the hold again.
bool HoldInZone(AutoStruct* car, bool inZone, bool last) {
  if (!inZone) {
    car->Race.CatchTimer = 0.0f;
    return false;
  }
  if (!last) {
    // The timer gathers frame time over successive calls, so this must run once per frame for the
    // hold time to be in seconds.
    car->Race.CatchTimer += FrameTime;
    return car->Race.CatchTimer >= RaceInfo.GateHoldTime;
  }
  // The last gate asks for no hold time: the first frame in the zone below speed 1 passes it.
  if (car->State.Speed < 1.0f) return true;
  car->Rules.MustStop = 1;
  return false;
}

// Records the pass and moves the car on. LastGate is set before the notifications and before
// PickNearestGate, which takes LastGate + 1 as the gate to choose next.
void PassGate(AutoStruct* car, int32_t c, bool last) {
  car->Race.CatchTimer = 0.0f;
  RouteWaypoint& g = ActiveRoute[c];
  g.Active = 0;
  g.PassTime = ReplayRecordClock;
  if (!last && c + 1 < ActiveRouteCount) ActiveRoute[c + 1].Active = 1;
  car->Race.LastGate = c;
  // Gate 0 is the start: it is passed without a report or a sound.
  if (c > 0) RaceOnWaypointDone(car->SlotIndex, c);
  car->Rules.GateArrival = 0;
  if (last) {
    // The flag is set before the race is told, so the handler already finds the car finished.
    car->Flags |= CF_Finished;
    RaceOnRaceFinished(car->SlotIndex);
  }
  if (c > 0) PlayCheckpointSample(&g);
  if (RaceType == 4) AddCheckpointTime(c, car);
  if (RaceInfo.FreeWaypoint) PickNearestGate(car);
}

}  // namespace

void UpdateCheckpointRace(AutoStruct* car) {
  if (!ActiveRoute || ActiveRouteCount <= 0) return;
  // Repeated in each frame once the first gate is passed, because the nearest open gate changes as
  // the car moves.
  if (RaceInfo.FreeWaypoint && car->Race.LastGate >= 0) PickNearestGate(car);
  CarRules& r = car->Rules;
  int32_t c = car->Race.LastGate + 1;
  // Cleared on each call and set again by HoldInZone, so the flag lasts only while the car is too
  // fast in the last zone.
  r.MustStop = 0;
  // All gates are passed: with five gates and LastGate 4, c is 5. Race type 5 begins again at gate
  // 0, other types have nothing left to check.
  if (c >= ActiveRouteCount) {
    if (RaceType != 5) {
      car->Race.CatchTimer = 0.0f;
      return;
    }
    c = 0;
  }
  c = std::max(c, 0);
  const bool last = c == ActiveRouteCount - 1;
  const RouteWaypoint& g = ActiveRoute[c];
  const float e = DistTo(car, g);
  bool pass = false;
  switch (RaceInfo.GateMode) {
    case 0: {
      // The plane counts as crossed when this frame's side and the last one's differ in sign or
      // one is zero: 3 and then -2 give -6. The reach keeps crossings of the endless plane far
      // from the gate from counting.
      const float side = PlaneSide(car, g);
      if (c == 0)
        pass = true;
      else
        pass = side * r.GateSideDist <= 0.0f && e < kGateReach;
      // Stored after the test and also when the gate is out of reach, so the next frame compares
      // against this one.
      r.GateSideDist = side;
      break;
    }
    case 1:
    case 4:
    case 5: {
      if (c == 0) {
        pass = true;
        break;
      }
      // The zone is an upright cylinder: a radius of 72 on the ground plane, from 5 below the gate
      // to 50 above it.
      const float dx = car->Pos[0] - g.Pos[0], dz = car->Pos[2] - g.Pos[2];
      const float dy = car->Pos[1] - g.Pos[1];
      const bool inZone = std::sqrt(dx * dx + dz * dz) < kGateReach && dy < 50.0f && dy > -5.0f;
      // The zone marker pulses from blue to cyan while the car is in it.
      uint32_t colour = 0;
      if (inZone) {
        const float t = car->Race.DrivingTime;
        // A triangle wave over one second, with green and blue adding up to 255: t = 3.0 gives
        // 0xFF00FF00, t = 3.5 gives 0xFF0000FF.
        const uint32_t l = uint32_t(std::fabs(t - std::floor(t) - 0.5f) * 2.0f * 255.0f);
        colour = 0xFF000000u | (l << 8) | (255u - l);
      }
      SetZoneMarkerColour(colour);
      // Called outside the zone too, since that is what resets the hold timer.
      pass = HoldInZone(car, inZone, last);
      break;
    }
    case 2:
      if (c == 0) {
        pass = true;
        break;
      }
      // Here the zone is a sphere with the race info's radius, and the marker's colour is left
      // alone.
      pass = HoldInZone(car, e < RaceInfo.GateZoneRadius, last);
      break;
    default:
      break;
  }
  if (pass) PassGate(car, c, last);
}

void UpdateTimeCheckpoints(AutoStruct* car) {
  if (!ActiveRoute || ActiveRouteCount <= 0) return;
  CarRules& r = car->Rules;
  const int32_t lastIndex = ActiveRouteCount - 1;
  int32_t b = car->Race.LastGate + 1;
  // After the last gate a closed course continues with gate 0, while an open one stays at the last
  // gate.
  if (b > lastIndex) b = RaceLineClosed ? 0 : lastIndex;
  b = std::max(b, 0);
  RouteWaypoint& g = ActiveRoute[b];
  const float s = PlaneSide(car, g);
  bool inside = false;
  if (s * r.GateSideDist <= 0.0f) {
    float half = 0.0f;
    if (b < kCheckpointSlots && RaceLine && RaceLineCount > 0) {
      // The checkpoint names its race-line point, whose limits give the track's width there; the
      // index is clamped to the line.
      const int32_t p = std::clamp<int32_t>(RaceInfo.Checkpoints[b].Point, 0, RaceLineCount - 1);
      const float left = std::fabs(float(RaceLine[p].LeftLimit));
      const float right = float(RaceLine[p].RightLimit);
      // The wider side counts, scaled to world units: limits of -80 and 60 give 8.0, so the car
      // passes within 18 of the gate. Without a race-line point the reach is 10.
      half = (left > right ? left : std::fabs(right)) * 0.1f;
    }
    inside = DistTo(car, g) - half < 10.0f;
  }
  if (inside) {
    g.Active = 0;
    g.PassTime = ReplayRecordClock;
    if (b < ActiveRouteCount - 2) ActiveRoute[b + 1].Active = 1;
    car->Race.LastGate = b;
    // Only for cars not driven by the computer, and not for the start line before the first lap.
    if (!(car->Flags & CF_Computer) && (b != 0 || car->Race.Lap > 0)) PlayCheckpointSample(&g);
    if (RaceType == 5) {
      if (car->Race.Lap <= RaceInfo.TotalLaps) AddCheckpointTime(b, car);
    } else if (car->SlotIndex == PlayerCarIndex && b < kCheckpointSlots) {
      float reference = RaceInfo.Checkpoints[b].Time;
      if (b == 0) reference -= 3.5f;
      // Time since the previous gate minus the reference for this leg: 62.0 - 40.0 - 20.5 gives
      // 1.5, positive when the car is slower.
      const float split = r.LapTime - r.GateLapTime - reference;
      if (!(b == 0 && car->Race.Lap <= 1)) ShowCheckpointSplit(car, split);
      // Updated even when no split is shown, so the next leg is measured from this gate.
      r.GateLapTime = r.LapTime;
    }
  }
  r.GateSideDist = s;
}

bool CheckGateStop(AutoStruct* car) {
  car->Rules.MustStop = 0;
  if (!RaceInfo.StopAtFinish || !ActiveRoute || ActiveRouteCount <= 0) return false;
  // Once the last gate is passed, the check stays on it instead of running past the route.
  const int32_t a = std::min(car->Race.LastGate + 1, ActiveRouteCount - 1);
  if (a < 0) return false;
  RouteWaypoint& g = ActiveRoute[a];
  if (DistTo(car, g) > 50.0f) return false;
  if (car->State.Speed > 1.0f) {
    car->Rules.MustStop = 1;
    return false;
  }
  // The pass time is written only on the first stop, while the gate is still active; computer cars
  // leave the gate as it is.
  if (g.Active && !(car->Flags & CF_Computer)) {
    g.Active = 0;
    g.PassTime = ReplayRecordClock;
  }
  RaceOnWaypointDone(car->SlotIndex, a);
  return true;
}

// Brings the nearest open gate to the next place in the route, then sets NextTarget to the
// waypoint nearest to it. Without a usable waypoint route NextTarget stays the gate index.
void PickNearestGate(AutoStruct* car) {
  if (!ActiveRoute || ActiveRouteCount <= 0) return;
  const int32_t next = car->Race.LastGate + 1;
  car->Race.NextTarget = next;
  if (next >= 0 && next < ActiveRouteCount - 2) {
    int32_t best = next;
    float bestD = -1.0f;
    // The last gate is left out, so the finish keeps its place: with six gates and next = 1, gates
    // 1 to 4 compete.
    for (int32_t g = next; g <= ActiveRouteCount - 2; ++g) {
      const float d = DistTo(car, ActiveRoute[g]);
      // The best value is kept squared, with -1 for none yet; of two equally near gates the
      // earlier one stays.
      if (bestD < 0.0f || d * d < bestD) {
        bestD = d * d;
        best = g;
      }
    }
    if (best != next) SwapGates(next, best);
  }
  // The nearest waypoint of the route the race follows.
  if (ActiveRouteIndex >= 0 && ActiveRouteIndex < WaypointTables.routeCount && next >= 0 &&
      next != ActiveRouteCount - 1 && next < ActiveRouteCount) {
    const WaypointRoute& route = WaypointTables.routes[ActiveRouteIndex];
    if (route.WaypointCount >= 2) {
      int32_t best = -1;
      float bestD = 0.0f;
      // Leaves out the route's last waypoint; the count of at least two guarantees one candidate.
      for (int32_t k = 0; k < route.WaypointCount - 1; ++k) {
        const int32_t w = route.FirstWaypoint + k;
        if (w < 0 || w >= WaypointTables.waypointCount) break;
        const float* p = WaypointTables.waypoints[w].Pos;
        // Read after the swap, so this is the gate just chosen.
        const float* q = ActiveRoute[next].Pos;
        const float d =
            (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
        if (best < 0 || d < bestD) {
          // Kept as an index within the route, not within the waypoint table.
          best = k;
          bestD = d;
        }
      }
      if (best >= 0) car->Race.NextTarget = best;
    }
  }
}
