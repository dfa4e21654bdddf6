// The AI driver's per-step dispatch: the start, idle, halt, scripted,
// finish and progress behaviours around race-line driving; the waypoint
// target of a route; the script's module settings.

#include "ai/ki_driver.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/dyn_race_line.h"
#include "ai/ki_car.h"
#include "ai/ki_road.h"
#include "ai/waypoints.h"
#include "cars/car_body_state.h"
#include "cars/car_record.h"
#include "cars/steering.h"
#include "frame/random.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"

namespace {

// A random target in [low, high): low + (r mod max(10, high - low)).
float RandomRevTarget(int32_t low, int32_t high) {
  // The floor of 10 keeps the modulus positive when high is at or below low. The result can then
  // lie above high: 1500 and 1400 give up to 1509.
  const int32_t span = std::max(10, high - low);
  return float(low + RandomInt() % span);
}

// Callers apply the cap only when it is above 0, so zero or less means no cap.
float OpponentSpeedCap() {
  return RaceInfo.OpponentTopSpeed;
}

bool IsCarIndex(int32_t i) {
  return i >= 0 && i < CarCount;
}

// The route the car follows, or null when its index names none the
// waypoint tables hold.
const WaypointRoute* CarRoute(const CarAi& ai) {
  if (ai.KiRoute < 0 || ai.KiRoute >= WaypointTables.routeCount || !WaypointTables.routes) return nullptr;
  return &WaypointTables.routes[ai.KiRoute];
}

// The AI reads its own controls back: a value that is not a number never
// reaches the body (the steering stands still, the throttle is off and the
// brake holds).
void KeepControlsFinite(AutoStruct* car) {
  CarControls& c = car->Controls;
  if (!std::isfinite(c.SteerTarget)) c.SteerTarget = 0;
  if (!std::isfinite(c.SteerAngle)) {
    c.SteerAngle = 0;
    UpdateSteering(&car->Body, false);
  }
  if (!std::isfinite(car->Throttle)) car->Throttle = 0;
  if (!std::isfinite(c.Brake)) c.Brake = 1;
  if (!std::isfinite(c.Handbrake)) c.Handbrake = 1;
}

// Step 15: a car that gains no ground on the race line for too long is
// handed to the race control, which puts it back on the road.
void CheckProgress(AutoStruct* car, bool skip) {
  CarAi& ai = car->Ai;
  const TrackPos& tp = car->Track;
  if (skip) return;
  // Written as a negation so that a target speed that is not a number also lands here. A car that
  // is meant to stand still collects no waiting time.
  if (!(ai.KiTargetSpeed > 0)) {
    ai.KiProgressDist = tp.Dist;
    ai.KiNoProgressTime = 0;
    return;
  }
  float p = tp.Dist - ai.KiProgressDist;
  // Crossing the start of a closed line makes Dist jump back. With a length of 5000, a mark at
  // 4950 and the car now at 60, p is -4890 and becomes 110, which counts as progress.
  if (RaceLineClosed && p < -RaceLineLength * 0.5f) p += RaceLineLength;
  const Vec3 up = KiAxis(tp.LineAxes, 1);
  const float height = Dot(KiVec(car->Pos) - KiVec(tp.LinePos), up);
  // The mark moves only after more than 100 has been gained, so creeping does not restart the
  // timer. A car 15 or more below the line keeps waiting even if it moves forward.
  if ((ai.KiState == kKiEscorting && ai.KiSpeedCap < 2) || (p > 100 && height > -15)) {
    ai.KiProgressDist = tp.Dist;
    ai.KiNoProgressTime = 0;
    return;
  }
  // Time counts double here: the limit of 10 is passed once FrameTime has added up to more than 5.
  ai.KiNoProgressTime += 2 * FrameTime;
  float limit = KiSpeed(*car) > 0.3f ? 10.0f : 4.0f;
  const bool outside = tp.Lateral < tp.LeftLimit - 5 || tp.Lateral > tp.RightLimit + 5;
  if (outside && car->Contacts.ContactTime > 1) limit = 2;
  // The caller zeroes AirborneTimer before this check, so the 20 survives this step. The waiting
  // time is not reset here, so the request is repeated on later checks until the car progresses.
  if (ai.KiNoProgressTime > limit) car->Race.AirborneTimer = 20;
}

// Step 10 with a flying start: roll to the line on the car's side of the
// grid.
void RollToTheLine(AutoStruct* car) {
  CarAi& ai = car->Ai;
  const TrackPos& tp = car->Track;
  ai.KiRevPhase = -1;
  car->Controls.NitroActive = 0;
  const int32_t slot = RaceInfo.Entries[std::clamp(car->SlotIndex, 0, kRaceCarSlots - 1)].StartPos;
  // Odd start positions go right and even ones left, at most 25 from the centre and never past the
  // lane limit: a RightLimit of 8 gives 8.
  ai.KiLateralTarget = (slot & 1) ? std::min(25.0f, tp.RightLimit) : std::max(-25.0f, tp.LeftLimit);
  ai.KiLateralSet = 1;
  ai.KiLateralTime = 2;
  KiEngageLowestGear(*car);
  ai.KiPerf = 0.8f;
  ai.KiSpeedCap = kFlyingStartCap;
  ComputeRaceLineSpeedLimit(car, false);
  // Only the first rolling step removes the overspeed at once, by setting the car's speed and
  // handing it to the body. Later steps leave speed to ControlSpeed.
  if (ai.KiStartRoll) {
    if (ai.KiOverspeed > 0) {
      SetCarRollingSpeed(car, car->Rot, KiSpeed(*car) - ai.KiOverspeed);
      PushCarStateToBody(&car->Body);
    }
    ai.KiStartRoll = 0;
  }
  ai.KiFollow = -1;
  SteerToLateralTarget(car, false);
  ControlSpeed(car);
}

// Step 13: a finished car pulls aside and stops further along the line.
void DriveAfterFinish(AutoStruct* car) {
  CarAi& ai = car->Ai;
  car->Controls.NitroActive = 0;
  const int32_t position = car->Race.Position;
  ai.KiLateralTarget = (position & 1) ? -25.0f : 25.0f;
  ai.KiLateralSet = 1;
  ai.KiLateralTime = 2;
  if (RaceInfo.StopAtFinish) {
    KiBrakeToStop(car, 1.0f);
    return;
  }
  // Later finishers stop shorter, 80 apart: first place stops 50 before the reference point, third
  // place 210 before it.
  const float back = 50.0f + 80.0f * float(position - 1);
  if (RaceLineClosed) {
    // On a closed line of length 8000 the winner's stop lies at min(5000, 4000) - 50 = 3950, or at
    // 950 in race type 8.
    ai.KiStopDist = std::min(RaceType == 8 ? 1000.0f : 5000.0f, RaceLineKiLength * 0.5f) - back;
  } else {
    ai.KiStopDist = RaceLineKiLength - back;
  }
  KiEngageLowestGear(*car);
  ComputeRaceLineSpeedLimit(car, false);
  ai.KiFollow = -1;
  SteerToLateralTarget(car, false);
  // Near the stop and almost standing, the car is held by the handbrake, since KiBrakeToStop uses
  // it at this speed.
  if (KiSpeed(*car) < 0.5f && car->Track.KiDist + 100 >= ai.KiStopDist) {
    KiBrakeToStop(car, 1.0f);
    return;
  }
  if (RaceType == 17) {
    car->Throttle = 1;
    car->Controls.Brake = 0;
  } else {
    ControlSpeed(car);
  }
}

// The steps depend on their order: state changes come before the strength is chosen, and the
// limits before steering and speed control. Each early return has already had its throttle and
// brake dealt with, and starts from the zeroed steering target.
void DriveRaceLine(AutoStruct* car) {
  CarAi& ai = car->Ai;

  // 7. The escort state's target.
  ai.KiAvoiding = 0;
  bool skipProgress = false;
  if (ai.KiState == kKiEscorting && IsCarIndex(ai.KiTargetCar)) {
    AutoStruct& target = CarArray[ai.KiTargetCar];
    if (RaceType == 17) target.Ai.SpeedTarget = 1;  // the car the others escort
    if (target.Wrecked) {
      if (RaceType == 17) {
        skipProgress = true;
      } else {
        ai.KiState = kKiEvading;
        ai.KiTargetCar = PlayerCarIndex;
      }
    }
  }

  // 8. The strength of this step.
  ai.KiPerf = ai.GegPerf;
  // A car following another gets 15% more strength, capped at 1: 0.7 becomes 0.805 and 0.9 becomes
  // 1. The escort and speed cap cases below override this.
  if (ai.KiFollow >= 0 && ai.KiFollow < kCarSlots && ai.KiLateralBlend > 0)
    ai.KiPerf = std::min(1.0f, ai.GegPerf * 1.15f);
  if (ai.KiState == kKiEscorting) {
    ai.KiPerf = 0.9f;
  } else if (OpponentSpeedCap() > 0) {
    // This is below the 0.92 tested in step 18, so a capped opponent is also held to 0.9 of its
    // top speed.
    ai.KiPerf = 0.8f;
  }

  // 9.
  ai.KiObstacleBrake = 0;
  ai.KiLateralTime = 4;
  car->Controls.SteerTarget = 0;
  car->Controls.Handbrake = 0;

  // 10. Held at the start.
  if ((car->Flags & CF_StartHold) && !ai.SpeedTarget) {
    if (!RaceInfo.FlyingStart) {
      KiRevAtStart(car);
    } else {
      RollToTheLine(car);
    }
    return;
  }

  // 11. In the air.
  if (!KiWheelsDown(*car)) {
    car->Throttle = 0;
    car->Controls.Brake = 0;
    car->Race.AirborneTimer += 2 * FrameTime;
    return;
  }
  car->Race.AirborneTimer = 0;

  // 12.
  if (WonByRule) {
    KiBrakeToStop(car, 1.0f);
    return;
  }
  if (car->Drive.Gear == 0) car->Drive.Gear = 1;

  // 13.
  if (car->Flags & CF_Finished) {
    DriveAfterFinish(car);
    return;
  }

  // 14. and 15.
  KiEngageLowestGear(*car);
  // Must run before the racing defaults below, because it judges the car by the target speed and
  // speed cap left from the previous step.
  CheckProgress(car, skipProgress);

  // 16. and 17. Racing.
  ai.KiSpeedCap = 1000;
  ai.KiLateralTarget = car->Track.KiOffset;
  ai.KiLateralSet = 0;
  ai.KiAvoiding = 0;
  ComputeRaceLineSpeedLimit(car, false);
  KiAvoidObstacles(car);

  // 18. The caps.
  if (ai.KiState != kKiEscorting) {
    const float cap = OpponentSpeedCap();
    if (cap > 0 && cap < ai.KiSpeedCap) ai.KiSpeedCap = cap;
    if (ai.KiPerf < 0.92f) ai.KiSpeedCap = std::min(ai.KiSpeedCap, 0.9f * KiTopSpeed(*car));
  }
  ai.KiSpeedCap = std::max(0.0f, ai.KiSpeedCap);

  // 19.
  SteerToLateralTarget(car, false);
  ControlSpeed(car);

  // 20.
  if (ai.KiState == kKiAttacking) car->Controls.Brake = std::min(car->Controls.Brake, 0.19f);
}

}  // namespace

void KiBrakeToStop(AutoStruct* car, float brake) {
  car->Throttle = 0;
  if (KiSpeed(*car) > 1) {
    car->Controls.Brake = brake;
  } else {
    car->Controls.Handbrake = 1;
    car->Controls.Brake = 0;
  }
}

// Phase 0 picks a first target, phase 1 holds full throttle until the engine reaches it, and any
// other phase waits off the throttle until the revs fall below a lower target.
void KiRevAtStart(AutoStruct* car) {
  CarAi& ai = car->Ai;
  car->Controls.Brake = 1;
  car->Throttle = 0;
  if (car->Race.StartCountdown > 3) return;
  const int32_t top = int32_t(car->Drive.MaxRpm - 1000);
  const float rpm = car->Drive.EngineRpm;
  switch (ai.KiRevPhase) {
    case 0:
      ai.KiRevPhase = 1;
      ai.KiRevTarget = RandomRevTarget(1500, top);
      break;
    case 1:
      if (ai.KiRevTarget > rpm) {
        car->Throttle = 1;
      } else {
        ai.KiRevPhase = -1;
        // With MaxRpm 8000 and the engine at 6000, top is 7000 and the low target is drawn from
        // 1500 up to just under 3750.
        ai.KiRevTarget = RandomRevTarget(1500, (std::min(top, int32_t(rpm)) + 1500) / 2);
      }
      break;
    default:
      if (rpm < ai.KiRevTarget) {
        ai.KiRevPhase = 1;
        // The next peak lies in the upper half of what is left: at 2000 rpm with top 7000 it is
        // drawn from 4500 up to just under 7000.
        ai.KiRevTarget = RandomRevTarget((std::max(int32_t(rpm), 1500) + top) / 2, top);
      }
      break;
  }
}

bool AdvanceWaypoint(AutoStruct* car) {
  CarAi& ai = car->Ai;
  if (ai.KiRoute < 0) return false;
  const WaypointRoute* route = CarRoute(ai);
  if (!route) return false;  // a route index from a script or an entry that names no route
  const int32_t count = route->WaypointCount;
  if (count <= 0) return false;
  bool result = true;
  // A position of 5 on a route of 5 waypoints becomes 4. The target is still set, and only the
  // return value tells that the end was passed.
  if (ai.KiRoutePos >= count) {
    ai.KiRoutePos = count - 1;
    result = false;
  }
  ai.KiTarget = route->FirstWaypoint + ai.KiRoutePos;
  // The final waypoint counts as last unless the car cruises on, and a stop time above 0 makes any
  // waypoint count as last.
  ai.KiLastWaypoint = (ai.KiRoutePos == count - 1 && !ai.WaypointCruise) || ai.WaypointStopTime > 0;
  return result;
}

// Exactly one branch drives the car in a step, and the order of the tests is the priority: idle
// beats halted, halted beats scripted, scripted beats the race line. The finite check runs after
// whichever branch was taken.
void UpdateKiDriver(AutoStruct* car) {
  CarAi& ai = car->Ai;

  // 1.
  car->Flags |= CF_Computer;
  ai.AiGripFactor = 1.2f;
  // Released every step, so a standing car stays held only because its branch sets the handbrake
  // again.
  car->Controls.Handbrake = 0;
  ai.KiAccelFree = 0;
  ai.KiBoostNeeded = 0;

  if (RaceInfo.FlyingStartWaypoints && (car->Flags & CF_StartHold) && !ai.KiScripted) {
    // 2. A waypoint race with a flying start: off along the route.
    ai.KiState = kKiRacing;
    // Setting this makes the branch run once; the following steps reach the scripted branch.
    ai.KiScripted = 1;
    ai.WaypointStopTime = 0;
    ai.KiMode = kKiModeWaypoints;
    AdvanceWaypoint(car);
  } else if (ai.KiState == kKiIdle) {
    // 3.
    car->Throttle = 0;
    if (KiSpeed(*car) > 1) {
      car->Controls.Brake = 0.5f;
    } else {
      car->Controls.Handbrake = 1;
      car->Controls.Brake = 0;
    }
    car->Controls.SteerTarget = 0;
    UpdateSteering(&car->Body, false);
  } else if (car->Flags & CF_Out) {
    // 4. Halted: brake only.
    KiBrakeToStop(car, 1.0f);
  } else if (ai.KiScripted) {
    // 5.
    if (ai.AiModule) {
      DriveOnRoadNet(car);
    } else {
      KiBrakeToStop(car, 1.0f);
    }
  } else if (!RaceLineLoaded() || !car->Race.OnRaceLine) {
    // 6.
    KiBrakeToStop(car, 1.0f);
  } else {
    DriveRaceLine(car);
  }
  KeepControlsFinite(car);
}

void SetKiModule(AutoStruct* car, const char* module, const KiModuleArgs& args) {
  CarAi& ai = car->Ai;
  ai.KiWasCruising = 0;
  // Shared start of the road modes. CF_Out must be cleared because UpdateKiDriver tests it before
  // KiScripted, and emptying the path drops the edges of the previous target.
  auto startRoadDriving = [car, &ai](int32_t mode) {
    ai.KiState = kKiRacing;
    ai.KiScripted = 1;
    ai.KiMode = mode;
    if (ai.AiModule) ai.AiModule->Reset();
    car->Flags &= ~(CF_Out | CF_Finished);
    ai.KiPathNodeCount = ai.KiPathEdgeCount = 0;
  };
  if (strcasecmp(module, "Cruising") == 0) {
    startRoadDriving(kKiModeCruise);
    ai.KiRecentIndex = 0;
    for (int16_t& s : ai.KiRecentSegments) s = -1;
  } else if (strcasecmp(module, "Idle") == 0) {
    ai.KiState = kKiIdle;
  } else if (strcasecmp(module, "Waypoint") == 0 || strcasecmp(module, "WaypointCruise") == 0) {
    if (ai.KiRoute < 0) {
      ai.KiState = kKiIdle;
      return;
    }
    ai.WaypointCruise = strcasecmp(module, "WaypointCruise") == 0;
    // Read before startRoadDriving overwrites KiMode.
    ai.KiWasCruising = ai.KiMode == kKiModeCruise;
    startRoadDriving(kKiModeWaypoints);
    ai.WaypointStopTime = args.HasArg3 && std::isfinite(args.Arg3) ? args.Arg3 : 0.0f;
    ai.KiStopTimer = 0;
    // Comes last because it reads WaypointCruise and WaypointStopTime to decide whether this is a
    // last waypoint.
    AdvanceWaypoint(car);
  } else if (strcasecmp(module, "WaypointStopTime") == 0) {
    if (!ai.KiScripted || ai.KiMode != kKiModeWaypoints) return;
    if (args.HasArg3 && std::isfinite(args.Arg3)) ai.WaypointStopTime = args.Arg3;
    AdvanceWaypoint(car);
  } else if (strcasecmp(module, "MaxSpeed") == 0) {
    // Converts km/h to m/s: 90 gives 25. A missing, zero, negative or non-finite value, or a
    // result above 1000, gives 1000.
    const float v = args.HasArg3 ? args.Arg3 * 0.2777778f : 0.0f;
    ai.MaxSpeed = v > 0 && v <= 1000 ? v : 1000.0f;
  } else if (strcasecmp(module, "Visibility") == 0) {
    car->Present = args.HasArg3 ? uint8_t(args.Truth3) : 1;
  } else if (strcasecmp(module, "AllowBypassRoads") == 0) {
    ai.AllowBypassRoads = args.HasArg3 ? uint8_t(args.Truth3) : 1;
  } else if (strcasecmp(module, "GegPerf") == 0) {
    // The script passes a percentage: 75 gives 0.75, and 20 is raised to 0.4.
    if (args.HasArg3 && std::isfinite(args.Arg3)) ai.GegPerf = KiClamp(args.Arg3 * 0.01f, 0.4f, 1.0f);
  } else if (strcasecmp(module, "Hunt") == 0) {
    // Set first, so a hunt with an invalid target or the car itself as target leaves the car idle.
    ai.KiState = kKiIdle;
    // The script's number, truncated toward zero, becomes a car index only
    // when it is one.
    const float t = args.HasArg3 ? std::trunc(args.Arg3) : -1.0f;
    // The range is tested on the float, before the cast, and the negated form also rejects a value
    // that is not a number.
    if (!(t >= 0 && t < float(CarCount))) return;
    const int32_t target = int32_t(t);
    if (&CarArray[target] == car) return;
    startRoadDriving(kKiModeHunt);
    ai.KiTarget = target;
    ai.HuntDistance = args.HasArg4 && std::isfinite(args.Arg4) ? args.Arg4 : 10.0f;
  }
}
