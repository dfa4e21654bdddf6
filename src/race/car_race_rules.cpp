// The per-car race rules: timers, laps and lap times, the race types' rules,
// pending wrecks, the nitro refill, the three penalties and the reset point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/dyn_race_line.h"
#include "ai/ki_driver.h"
#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "audio/race_sounds.h"
#include "cars/car_damage.h"
#include "cars/trailers.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "hud/event_text.h"
#include "race/car_resets.h"
#include "race/car_zones.h"
#include "race/race_rules.h"
#include "race/race_rules_start.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/effects/explosions.h"

// Advances one car's race state by a step, then judges it. UpdateCarRaceRules runs timers, a
// pending wreck, the race type's rules, lap counting and penalties in a fixed order, because later
// stages read flags and clocks that earlier ones set. Lap counting compares car->Track with
// car->PrevTrack, and UpdatePassTimes then copies one onto the other. Wrecks take two stages:
// ScheduleCarWreck stores kind and delay, and ProcessPendingWreck carries them out.
// TrackCarResetPoint separately remembers the last place fit for putting the car back. Outcomes
// are shared through globals such as RaceWinnerFlag, WonByRule and HandoverDone, while the host is
// reached through optional hooks.
int32_t CheckpointSample = -1;

namespace {

// Passing times of the 8 cars at every race-line point (race clock).
std::vector<float> g_PassTimes;

// Not the opposite of IsComputer: this compares the slot with PlayerCarIndex, that one reads a
// flag, so a car can be neither. The answer can change during a race, because the hand-over moves
// PlayerCarIndex.
bool IsPlayer(const AutoStruct* car) {
  return car->SlotIndex == PlayerCarIndex;
}

bool IsComputer(const AutoStruct* car) {
  return car->Flags & CF_Computer;
}

void Ticker(AutoStruct* car, const char* text) {
  if (g_RaceRulesHooks.addTickerMessage) g_RaceRulesHooks.addTickerMessage(car, text);
}

// The table is flat, indexed point * kCarSlots + car. A changed line length refills it with -1,
// which stands for "not passed yet"; with an unchanged size the recorded times stay.
void EnsurePassTimes() {
  const size_t n = size_t(std::max(RaceLineCount, 0)) * kCarSlots;
  if (g_PassTimes.size() != n) g_PassTimes.assign(n, -1.0f);
}

// Needs at least one line point: with RaceLineCount 0 the clamp's upper bound would be -1, below
// its lower one, which std::clamp does not allow. Callers therefore test RaceLineLoaded first.
float PointDist(int32_t p) {
  return RaceLine[std::clamp(p, 0, RaceLineCount - 1)].Dist;
}

// The text numbers of 1..4 penalty points.
constexpr int kClumsyTexts[4] = {553, 553, 554, 555};
constexpr int kShortcutTexts[4] = {563, 564, 564, 565};
constexpr int kUnfairTexts[4] = {566, 566, 567, 568};

// A remaining gate blows up when the time runs out (type 3, gate mode 2).
void ExplodeGate(RouteWaypoint& gate, int param) {
  AddBigExplosion(ExplosionTemplateMedium, gate.Pos, gate.Axes, 8.0f, float(param));
}

// The points pick the text, clamped to the four entries: 10 shortcut points become 4, index 3,
// text 565. Computer cars keep their points but get no message.
void PenaltyTicker(AutoStruct* car, const int* texts, int points) {
  if (IsComputer(car)) return;
  Ticker(car, RaceText(texts[std::clamp(points, 1, 4) - 1]));
}

// Setting RaceWinnerFlag also affects the other cars: where laps decide the race, CountLapsClosed
// finishes each of them at its next new lap, even with laps left to drive.
void FinishCar(AutoStruct* car) {
  car->Flags |= CF_Finished;
  RaceWinnerFlag = 1;
  car->Race.Outcome = 1;
  RaceOnRaceFinished(car->SlotIndex);
}

// The player finished by a rule of the race type.
void FinishByRule(AutoStruct* car) {
  const float lap = RaceLapLength();
  car->Race.Position = 1;
  // One lap beyond the total marks the race as driven to its end.
  car->Race.Lap = RaceInfo.TotalLaps + 1;
  if (RaceLineLoaded()) {
    // Both distances move to the end of the line together. The lap count that follows in the same
    // step then sees only a small difference between them, not a jump of half a lap that would
    // count as a crossing.
    car->Track.Dist = PointDist(RaceLineCount - 1);
    car->PrevTrack.Dist = RaceLineLength - 1.0f;
  }
  car->Rules.Progress = float(car->Race.LapCounter) * lap + lap;
  // Keeps RaceLineBookkeeping from blowing up finished cars under ExplodeFinished when a rule, not
  // the laps, ended the race.
  WonByRule = 1;
  if (RaceType == 8)
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags |= CF_Finished;
}

// A best time of 0 means none yet, so it is replaced by whatever comes first. Race type 6 keeps
// the car's own best but leaves the race's best alone. The caller must zero LapTime only
// afterwards.
void RecordLapTime(AutoStruct* car) {
  CarRules& r = car->Rules;
  r.LapTimeShow = 4.99f;
  r.LastLapTime = r.LapTime;
  if (r.BestLapTime == 0.0f || r.BestLapTime > r.LapTime) {
    r.BestLapTime = r.LapTime;
    if (RaceType != 6 && (RaceInfo.BestLapTime == 0.0f || RaceInfo.BestLapTime > r.LapTime)) {
      RaceInfo.BestLapTime = r.LapTime;
      RaceInfo.BestLapCar = car->SlotIndex;
    }
  }
  r.SlowestLapTime = std::max(r.SlowestLapTime, r.LastLapTime);
}

// LapCounter follows the crossings of the line both ways, while Lap only rises. On a line of 5000,
// going from 4990 to 10 gives -4980, below -2500, so one lap more; rolling back gives +4980 and
// takes it away again. A lap is handled only when LapCounter exceeds Lap, so crossing to and fro
// does not count it twice.
void CountLapsClosed(AutoStruct* car) {
  CarRace& race = car->Race;
  CarRules& r = car->Rules;
  const float d = car->Track.Dist - car->PrevTrack.Dist;
  if (d < -0.5f * RaceLineLength) {
    ++race.LapCounter;
  } else if (d > 0.5f * RaceLineLength) {
    // The floor of Lap - 1 means that however often the car backs over the line, one forward
    // crossing restores the count and the next one is a new lap.
    race.LapCounter = std::max(race.LapCounter - 1, race.Lap - 1);
  }
  if (race.LapCounter > race.Lap) {
    race.Lap = race.LapCounter;
    if (!IsComputer(car)) RaceStartSwitches.TrafficStartTime = 0.0f;
    RaceOnLapDone(car->SlotIndex, race.Lap);
    // The crossing from lap 0 to lap 1 only starts the clock, so there is no time to record.
    // SkipNextLapTime discards one lap time and is then cleared.
    if (race.Lap > 1 && !race.SkipNextLapTime) RecordLapTime(car);
    race.SkipNextLapTime = 0;
    // Must come before the nitro test below: the flag set here denies a refill to a car that has
    // just finished.
    if (LapsFinishRace && (race.Lap > RaceInfo.TotalLaps || RaceWinnerFlag)) {
      car->Flags |= CF_Finished;
      RaceWinnerFlag = 1;
      if (IsPlayer(car)) ClearRewindRequest();
      race.Outcome = 1;
      RaceOnRaceFinished(car->SlotIndex);
    }
    if (RaceInfo.NitroAllowed && (race.Lap <= RaceInfo.TotalLaps || RaceType == 2) && race.Lap > 1 &&
        !RaceWinnerFlag)
      StartNitroRefill(car);
    if (ActiveRoute && ActiveRouteCount > 0) {
      // With no gate passed, the route's gates start over for the new lap.
      race.LastGate = -1;
      r.GateLapTime = 0.0f;
    }
    r.LapTime = 0.0f;
  }
  r.Progress = CourseProgress(*car);
}

// On an open line LapCounter is a state: 0 before the start, 1 on the course, 2 past the finish.
// Rolling back behind the finish returns it to 1 unless the car has finished, but Lap stays at 2,
// so the time is recorded once. With StopAtFinish, crossing is not enough; the gate-stop test in
// UpdateCarRaceRules ends the race instead.
void CountLapsOpen(AutoStruct* car) {
  CarRace& race = car->Race;
  CarRules& r = car->Rules;
  const float startD = PointDist(RaceStartPoint);
  const float finishD = PointDist(RaceFinishPoint);
  const float d = car->Track.Dist;
  if (race.LapCounter == 0 && d >= startD) {
    race.LapCounter = 1;
    if (!IsComputer(car)) RaceStartSwitches.TrafficStartTime = 0.0f;
  }
  if (race.LapCounter == 1 && d >= finishD) {
    race.LapCounter = 2;
    if (!RaceInfo.StopAtFinish) FinishCar(car);
  } else if (race.LapCounter == 2 && !(car->Flags & CF_Finished) && d < finishD) {
    race.LapCounter = 1;
  }
  if (race.LapCounter > race.Lap) {
    race.Lap = race.LapCounter;
    if (race.Lap == 2) {
      RecordLapTime(car);
      r.LapTime = 0.0f;
    }
  }
  r.Progress = CourseProgress(*car);
}

// Gives each line point passed in this step a time, interpolated between the last step's clock and
// now. With 1000 points, going from 998 to 1 is -997 + 1000 = 3 steps: points 999, 0 and 1. A
// point halfway along the distance, with clocks 10.0 and 10.1, gets 10.05.
void UpdatePassTimes(AutoStruct* car) {
  EnsurePassTimes();
  CarRules& r = car->Rules;
  const int32_t n = RaceLineCount;
  const int32_t prev = std::clamp(car->PrevTrack.Point, 0, n - 1);
  const int32_t cur = std::clamp(car->Track.Point, 0, n - 1);
  int32_t steps = cur - prev;
  if (steps < 0) steps += n;
  // Half the line or more counts as driving backwards or being moved, and leaves the recorded
  // times alone.
  if (steps > 0 && steps < n / 2) {
    float span = car->Track.Dist - car->PrevTrack.Dist;
    if (span < 0.0f) span += RaceLineLength;
    for (int32_t k = 1; k <= steps; ++k) {
      const int32_t p = (prev + k) % n;
      float along = RaceLine[p].Dist - car->PrevTrack.Dist;
      if (along < 0.0f) along += RaceLineLength;
      // Without any distance covered, the point gets the current clock instead of a division by
      // zero.
      const float f = span > 0.0f ? std::clamp(along / span, 0.0f, 1.0f) : 1.0f;
      g_PassTimes[size_t(p) * kCarSlots + size_t(car->SlotIndex)] =
          r.PassClock + f * (RaceClock - r.PassClock);
    }
  }
  // Ends the step for the race line. The lap counters compare Track with PrevTrack, so they have
  // to run before this copy, or they would see no movement.
  car->PrevTrack = car->Track;
  r.PassClock = RaceClock;
}

// Runs for the player's car alone, ahead of the lap count, though some cases loop over the other
// cars and change them.
void PlayerTypeRules(AutoStruct* car) {
  const float dt = FrameTime;
  CarRules& r = car->Rules;
  switch (RaceType) {
    case 8: {
      // LeadLost latches, so the message and the finish below happen once.
      if (LeadLost) break;
      for (int32_t i = 0; i < CarCount; ++i) {
        AutoStruct& lead = CarArray[i];
        if (RaceInfo.Entries[i].StartPos != 1) continue;
        // The timer belongs to the car that started first and measures an unbroken loss of the
        // lead; regaining it starts over. With CatchTime 5 the lead is lost for good after 6
        // seconds.
        if (lead.Race.Position == 1 || !RaceRunning ||
            (car->Race.Position == 1 && (car->Flags & CF_Finished))) {
          lead.Rules.LeadLossTimer = 0.0f;
          continue;
        }
        lead.Rules.LeadLossTimer += dt;
        if (lead.Rules.LeadLossTimer >= RaceInfo.CatchTime + 1.0f) {
          LeadLost = 1;
          LeadLostPosition = car->Race.Position;
          const int32_t own = RaceInfo.Entries[car->SlotIndex].StartPos;
          PostCarEventText(car, RaceText(own > 1 ? 573 : 574));
        }
      }
      if (LeadLost) FinishByRule(car);
      break;
    }
    case 13:
    case 15:
    case 18: {
      // Stays true only if each opponent looked at is already wrecked. One scheduled for a wreck
      // in this step still clears it, since Wrecked is set later by ProcessPendingWreck, so the
      // race ends in a later step.
      bool all = true;
      int32_t counted = 0;
      for (int32_t i = 0; i < CarCount; ++i) {
        if (i == car->SlotIndex) continue;
        // An OpponentCount of 0 sets no limit, and all other cars have to be caught.
        if (RaceInfo.OpponentCount > 0 && counted >= RaceInfo.OpponentCount) break;
        ++counted;
        AutoStruct& o = CarArray[i];
        if (o.Wrecked) continue;
        // Type 13 has no catching by standing close: the wrecks must come from elsewhere.
        if (RaceType == 13) {
          all = false;
          continue;
        }
        const float dx = o.Pos[0] - car->Pos[0], dy = o.Pos[1] - car->Pos[1], dz = o.Pos[2] - car->Pos[2];
        // 6400 is 80 units squared, which saves the root. An opponent counts as held when it is
        // that near, has begun its first lap and is slower than 1 m/s.
        if (dx * dx + dy * dy + dz * dz < 6400.0f && o.Race.Lap > 0 && o.State.Speed < 1.0f) {
          car->Race.CatchTimer += dt;
          o.Camera.ChaseState = 0;
          if (car->Race.CatchTimer > RaceInfo.CatchTime) {
            // Kind 6 makes ProcessPendingWreck skip the ticker message about the wreck.
            ScheduleCarWreck(&o, 0.0f, 6);
            o.Flags |= CF_Out;
          }
        } else if (!(o.Flags & CF_StartHold)) {
          car->Race.CatchTimer = 0.0f;
        }
        all = false;
      }
      // Every opponent caught: the player's race ends here, once, as a
      // landing in the jump zone ends it.
      if (all && !(car->Flags & CF_Finished)) {
        car->Flags |= CF_Finished;
        car->Race.Outcome = 1;
        FinishByRule(car);
      }
      break;
    }
    case 16:
      // Started only while it is not running and the hand-over has not happened, so a condition
      // that stays true does not keep restarting the 2 seconds.
      if (!HandoverDone && IsRelayHandoverDue(car) && !(HandoverTimer > 0.0f)) HandoverTimer = 2.0f;
      break;
    case 17: {
      if (!RaceRunning) break;
      // Has to be fresh before the landing check: in the very step that arms it, being inside the
      // zone wins and being outside blows the car up.
      r.InJumpZone = CarInJumpZone(car);
      // The landing check arms once the car has come as far as the zone.
      if (!r.JumpArmed && JumpZoneReached(car)) r.JumpArmed = 1;
      if (r.JumpArmed && !(car->Flags & CF_Finished) && !car->Wrecked) {
        if (r.InJumpZone) {
          car->Flags |= CF_Finished;
          car->Race.Outcome = 1;
          r.JumpLanded = 1;
          FinishByRule(car);
        } else {
          StartCarExplosion(car, 0.0f);
          car->Flags |= CF_Out;
        }
      }
      if (car->Wrecked || r.JumpLanded) break;
      // Rounds to whole km/h: 27.7 m/s gives 99.72 + 0.5, cut to 100, which satisfies a minimum of
      // 100.
      const int32_t kmh = int32_t(car->State.Speed * 3.6f + 0.5f);
      if (kmh < MinimumSpeedKmh()) {
        // The third slow step in a row blows the car up; one fast enough step clears the count, so
        // brief dips are forgiven. With the water more than 10 units above the car's position, the
        // explosion waits 2 seconds.
        if (++r.TooSlowSteps > 2) {
          const bool water = car->WaterLevel > kNoWaterLevel && car->WaterLevel > car->Pos[1] + 10.0f;
          StartCarExplosion(car, water ? 2.0f : 0.0f);
          if (!(car->Flags & CF_Finished)) car->Flags |= CF_Out;
        }
      } else {
        r.TooSlowSteps = 0;
      }
      break;
    }
    default:
      break;
  }
}

// The hand-over race: a car whose AI race mode is 1 with the hand-over flag
// ends the player's race and gives the player the next car, once; with the
// explode flag it blows up.
void ContactRaceCarRules(AutoStruct* car) {
  if (car->Ai.KiState != kKiRaceMode1) return;
  if (car->Rules.HandoverInMode1 && !HandoverDone && CarCount > 0) {
    const int32_t p = std::clamp(PlayerCarIndex, 0, CarCount - 1);
    CarArray[p].Flags |= CF_Finished | CF_Out;
    HandoverDone = 1;
    const int32_t n = (p + 1) % CarCount;
    // From here on IsPlayer answers for the next car in slot order, the last slot being followed
    // by slot 0. HandoverDone, set above, keeps this from running again for another car.
    RaceInfo.PlayerCar = PlayerCarIndex = ViewedCarIndex = n;
    Views[0].WatchedCar = n;
    CarArray[n].Rules.GateArrival = 0;
    // The view and its camera follow the new car at once.
    Views[0].CameraCut = 1;
    const int32_t player = RaceInfo.ControlPlayer[p];
    // ControlPlayer can hold a value that is no player slot, hence the range test before indexing.
    if (player >= 0 && player < kPlayerSlots) PrevCameraMode[player] = -1;
  }
  if (car->Rules.ExplodeInMode1) {
    StartCarExplosion(car, 0.0f);
    car->Flags |= CF_Out;
  }
}

// A computer-driven car on a waypoint route of the road network: the
// waypoint passed on its road segment (at or beyond its place when the car
// moves along the segment, before it when against), the wait there and the
// next one, the route's end.
void FollowWaypointRoute(AutoStruct* car) {
  CarAi& ai = car->Ai;
  if (!(car->Flags & CF_Computer) || (car->Flags & CF_Finished) || RoadNetwork.segmentCount <= 0) return;
  if (!ai.KiScripted || ai.KiMode != kKiModeWaypoints || ai.KiRoute < 0 || ai.KiState != 0) return;
  if (ai.KiRoute >= WaypointTables.routeCount) {
    // State 7 also ends the work here for later steps, since the test above lets only state 0
    // through.
    ai.KiState = 7;
    return;
  }
  const WaypointRoute& route = WaypointTables.routes[ai.KiRoute];
  const int32_t w = route.FirstWaypoint + ai.KiRoutePos;
  if (ai.KiRoutePos < 0 || ai.KiRoutePos >= route.WaypointCount || w < 0 ||
      w >= WaypointTables.waypointCount) {
    // A waypoint outside the route: the car idles instead of reading on.
    ai.KiState = 7;
    return;
  }
  const Waypoint& wp = WaypointTables.waypoints[w];
  const RoadPos& at = ai.KiRoadPos;
  // Positions along different segments cannot be compared, so nothing is judged until the car is
  // on the waypoint's own segment.
  if (wp.RoadSegment < 0 || at.segment != wp.RoadSegment) return;
  const bool along = IsAlongSegmentDirection(at, car->Vel);
  const bool passed = along ? at.t >= wp.RoadT : at.t < wp.RoadT;
  if (!passed) return;
  // The old position is kept because the hooks report the waypoint just passed, while
  // AdvanceWaypoint needs the route position already moved on.
  const int32_t before = ai.KiRoutePos++;
  if (AdvanceWaypoint(car)) {
    ai.KiStopTimer = ai.WaypointStopTime;
    RaceOnWaypointDone(car->SlotIndex, before);
    return;
  }
  if (!ai.WaypointCruise) {
    car->Flags |= CF_Finished;
    ai.KiState = 7;
  } else {
    // The route ends in cruising: the mode set anew, the planner reset.
    SetKiModule(car, "Cruising", KiModuleArgs{});
    car->Flags &= ~uint32_t(CF_Finished);
  }
  RaceOnWaypointDone(car->SlotIndex, before);
  // Reported for both endings, so a car that goes on cruising also counts as having finished its
  // route.
  RaceOnRaceFinished(car->SlotIndex);
}

// The order matters: the type rules may finish the player and move its distances before laps are
// counted, and UpdatePassTimes comes last because it overwrites PrevTrack.
void RaceLineBookkeeping(AutoStruct* car) {
  if (IsPlayer(car)) PlayerTypeRules(car);
  if (RaceLineClosed)
    CountLapsClosed(car);
  else
    CountLapsOpen(car);
  if (RaceInfo.ExplodeFinished && !IsPlayer(car) && (car->Flags & CF_Finished) && !WonByRule)
    StartCarExplosion(car, 0.0f);
  UpdatePassTimes(car);
}

// An impact is judged only once its record is more than 2 seconds old. Strength is then zeroed
// whether it scored or not, so one impact is rated once and does not score later if StyleScoring
// is switched on.
void ClumsyPoints(AutoStruct* car) {
  for (int k = 0; k < 2; ++k) {
    CarImpactRecord& rec = car->Rules.Impacts[k];
    if (!(rec.Timer > 2.0f)) continue;
    if (rec.Strength > 20.0f && (k == 0 || !RaceStartSwitches.ClumsySecondImpact) &&
        RaceStartSwitches.StyleScoring) {
      const int p = ClumsyPointsFor(rec.Strength);
      int32_t& total = RaceInfo.Entries[car->SlotIndex].ClumsyPoints;
      total += p;
      DebugLog("*** Score: MissGeschickPt: +%i (%i)\n", p, total);
      PenaltyTicker(car, kClumsyTexts, p);
    }
    rec.Strength = 0.0f;
  }
}

// Measures an excursion beyond the track limits and, on return, compares its time with what the
// same stretch would have taken along the line. Points are given for the time saved.
void ShortcutPoints(AutoStruct* car) {
  CarRules& r = car->Rules;
  if (!RaceLineLoaded()) return;
  const int32_t n = RaceLineCount;
  const int32_t p = std::clamp(car->Track.Point, 0, n - 1);
  // The limits are used by magnitude, so the sign in the data does not matter. Off course means
  // more than 25 units beyond the limit, which ignores cutting close.
  const float left = -std::fabs(float(RaceLine[p].LeftLimit)) * 0.1f;
  const float right = std::fabs(float(RaceLine[p].RightLimit)) * 0.1f;
  const float x = car->Track.Lateral;
  const bool off = x < left - 25.0f || x > right + 25.0f;
  const float odo = car->State.Distance;
  if (off && !r.OffCourse) {
    r.OffCourse = 1;
    r.OffDistance = 0.0f;
    r.OffTopSpeed = car->State.Speed;
    r.OffTime = 0.0f;
    r.OffLapDist = car->Track.Dist;
    r.OffPoint = p;
  } else if (off) {
    // Uses the odometer of the previous step, so UpdateCarRaceRules may store the new reading only
    // after this method has run.
    r.OffDistance += odo - car->Race.OdometerAtLastStep;
    r.OffTopSpeed = std::max(r.OffTopSpeed, car->State.Speed);
    r.OffTime += FrameTime;
  } else if (r.OffCourse) {
    r.OffCourse = 0;
    // Very short trips outside score nothing, which also keeps OffTime well above zero for the
    // division below.
    if (r.OffTime > 0.2f && r.OffDistance > 4.0f) {
      const float lap = RaceLapLength();
      float gain = car->Track.Dist - r.OffLapDist;
      // Undoes the jump at the start line: on a lap of 5000, leaving at 4900 and returning at 100
      // gives -4800, corrected to 200 and scaled to 20. A gain of 1 or less after scaling scores
      // nothing.
      if (RaceLineClosed && gain > 0.5f * lap) gain -= lap;
      if (RaceLineClosed && gain < -0.5f * lap) gain += lap;
      gain *= 0.1f;
      if (gain > 1.0f) {
        const float v = r.OffDistance / r.OffTime;
        int32_t count = p - r.OffPoint;
        // Wraps likewise: leaving at point 990 and returning at 10 of 1000 gives 20, plus one for
        // the starting point.
        if (count < 0) count += n;
        count += 1;
        float len = 0.0f, time = 0.0f;
        const float grip = std::max(car->Handling.GripBase, 0.0f);
        for (int32_t k = 0; k < count; ++k) {
          const int32_t a = (r.OffPoint + k) % n;
          const int32_t b = (a + 1) % n;
          float L = RaceLine[b].Dist - RaceLine[a].Dist;
          if (L < 0.0f) L += lap;
          float vk = v;
          const float radius = RaceLine[a].CornerRadius;
          // The stored value enters as 1/value, and 0 means no corner limit. A value of 0.01 with
          // grip 1 gives sqrt(100 * 12), about 34.6, so a faster average is cut to that: the line
          // is not credited with a speed its corners would not allow.
          if (radius != 0.0f) vk = std::min(v, std::sqrt(std::fabs(1.0f / radius) * grip * 12.0f));
          len += L;
          if (vk > 0.0f) time += L / vk;
        }
        if (len > 0.0f) {
          // time / len is the average time per unit of distance, so the scale of L cancels out. At
          // a steady 40 it is 0.025; a gain of 200 would take 5 seconds, and 3 seconds outside
          // save 2. That gives floor(2.66 + 0.25) = 2 points.
          const float saved = time / len * gain - r.OffTime;
          int points = int(std::floor(saved * 1.33f + 0.25f));
          if (points >= 1) {
            points = std::min(points, 10);
            int32_t& total = RaceInfo.Entries[car->SlotIndex].ShortcutPoints;
            total += points;
            DebugLog("*** Score:    MogelPunkte: +%i (%i)\n", points, total);
            PenaltyTicker(car, kShortcutTexts, points);
          }
        }
      }
    }
  }
}

// Each other racing car has a rear and a side rating against this car. A window below 2 seconds is
// still open; the rating is judged in the one step in which it closes, and afterwards fades by 1
// per second.
void UnfairPoints(AutoStruct* car) {
  const float dt = FrameTime;
  int points = 0;
  for (int32_t j = 0; j < CarCount; ++j) {
    if (j == car->SlotIndex || !CarArray[j].Racing) continue;
    CarCollisionRating& c = car->Rules.Ratings[j];
    c.VictimTimer = std::min(c.VictimTimer + dt, 10.0f);
    float* ratings[2] = {&c.Rear, &c.Side};
    float* windows[2] = {&c.RearWindow, &c.SideWindow};
    for (int k = 0; k < 2; ++k) {
      float& rating = *ratings[k];
      float& window = *windows[k];
      if (window < 2.0f) {
        window += dt;
        if (window >= 2.0f) {
          if (car->SlotIndex == ViewedCarIndex)
            DebugLog(k == 0 ? "Wertung CollV: %.1f\n" : "Wertung CollS: %.1f\n", rating);
          // A rating that closes while VictimTimer is 4 seconds or less is not judged again for
          // this window; it just fades.
          if (c.VictimTimer > 4.0f) {
            const int p = UnfairPointsFor(rating);
            if (p > 0) {
              points += p;
              rating = 0.0f;
            }
          }
        }
      } else {
        rating = std::max(rating - dt, 0.0f);
      }
    }
  }
  if (points > 0) {
    // The cap covers the sum over all cars and both ratings in one step, not each of them.
    points = std::min(points, 4);
    int32_t& total = RaceInfo.Entries[car->SlotIndex].UnfairPoints;
    total += points;
    DebugLog("*** Score:         Unfair: +%i (%i)\n", points, total);
    PenaltyTicker(car, kUnfairTexts, points);
  }
}

}  // namespace

// Returns an empty text instead of null, so the result can go straight into the "%s" formats
// below.
const char* RaceText(int n) {
  const char* t = g_RaceRulesHooks.text ? g_RaceRulesHooks.text(n) : nullptr;
  return t ? t : "";
}

void RaceScriptEvent(const char* name) {
  if (g_RaceRulesHooks.scriptEvent) g_RaceRulesHooks.scriptEvent(name);
}

void RaceOnWaypointDone(int32_t car, int32_t waypoint) {
  if (g_RaceRulesHooks.onWaypointDone) g_RaceRulesHooks.onWaypointDone(car, waypoint);
}

void RaceOnRaceFinished(int32_t car) {
  if (g_RaceRulesHooks.onRaceFinished) g_RaceRulesHooks.onRaceFinished(car);
}

void RaceOnLapDone(int32_t car, int32_t lap) {
  if (g_RaceRulesHooks.onLapDone) g_RaceRulesHooks.onLapDone(car, lap);
}

float RaceLapLength() {
  if (!RaceLineLoaded()) return 0.0f;
  if (RaceLineClosed) return RaceLineLength;
  return PointDist(RaceFinishPoint) - PointDist(RaceStartPoint);
}

// Uses LapCounter, not Lap, so progress falls again when a car backs over the line. Closed, with
// counter 2, length 5000 and distance 300, it is 10300; on an open line it is negative before the
// start.
float CourseProgress(const AutoStruct& car) {
  if (!RaceLineLoaded()) return 0.0f;
  if (RaceLineClosed) return float(car.Race.LapCounter) * RaceLineLength + car.Track.Dist;
  return car.Track.Dist - PointDist(RaceStartPoint);
}

bool RaceTypeCountsLaps() {
  return RaceType != 3 && RaceType != 4 && RaceType != 6;
}

// Answers -1 for a bad index as well as for a point not passed. The size is tested too, because
// the line can change before EnsurePassTimes has rebuilt the table.
float CarPassTime(int32_t car, int32_t point) {
  if (car < 0 || car >= kCarSlots || point < 0 || point >= RaceLineCount) return -1.0f;
  const size_t i = size_t(point) * kCarSlots + size_t(car);
  return i < g_PassTimes.size() ? g_PassTimes[i] : -1.0f;
}

// One point from 20, two from 28, three from 36, four from 44. Weaker impacts would also give 1,
// so the caller has to test the threshold itself.
int ClumsyPointsFor(float strength) {
  return std::clamp(1 + int((strength - 20.0f) / 8.0f), 1, 4);
}

// Each doubling is worth a point more: 8 gives 1, 16 gives 2, 32 gives 3, and anything below 8
// gives 0. The negated test also turns away a NaN.
int UnfairPointsFor(float rating) {
  if (!(rating >= 8.0f)) return 0;
  const float p = std::log2(rating) - 2.0f;
  return p > 0.0f ? int(std::floor(p)) : 0;
}

// Expects the car's position, race position and odometer to be set already, since it copies them
// as starting values.
void ResetCarRaceRules(AutoStruct* car) {
  car->Rules = CarRules{};
  // A new race counts its hits from none.
  for (float& c : car->Contacts.OpponentHitCooldown) c = 0.0f;
  for (int32_t& n : car->Contacts.OpponentHits) n = 0;
  CarRules& r = car->Rules;
  r.GateSideDist = 1.0f;
  for (CarCollisionRating& c : r.Ratings) c = CarCollisionRating{0.0f, 10.0f, 0.0f, 10.0f, 10.0f};
  for (CarImpactRecord& i : r.Impacts) i = CarImpactRecord{10.0f, 0.0f};
  r.PassClock = RaceClock;
  std::copy(car->Pos, car->Pos + 3, r.LastCountedPos);
  std::copy(car->Pos, car->Pos + 3, r.LastGroundPos);
  // Takes over the current count, so ramps done before are not credited to the statistics again.
  r.RampsCounted = RaceInfo.RampsDone;
  r.Style.PrevPosition = car->Race.Position;
  ResetCarStyleEvents(car);
  car->Race.OdometerAtLastStep = car->State.Distance;
  // Clears the passing times of all cars, not just this one's, so resetting a single car during a
  // race loses the others' too.
  g_PassTimes.clear();
  EnsurePassTimes();
}

// Only stores the request, and a later call replaces one still waiting. A car already wrecked
// keeps the kind it was wrecked with.
void ScheduleCarWreck(AutoStruct* car, float delay, int kind) {
  if (car->Wrecked) return;
  car->Race.WreckKind = kind;
  car->Rules.WreckFlag = 0;
  car->Race.WreckDelay = delay;
}

void ProcessPendingWreck(AutoStruct* car) {
  if (car->Race.WreckKind == 0) return;
  if (car->Race.WreckDelay > 0.0f) {
    // The step that uses up the delay still returns, so the wreck follows in the next one. With a
    // delay of 0 it happens in the first call.
    car->Race.WreckDelay -= FrameTime;
    return;
  }
  // WreckKind is not cleared by the wreck, because the statistics still read it; this test is what
  // keeps the wreck from repeating each step.
  if (car->Wrecked) return;
  car->Wrecked = 1;
  car->Controls.NitroActive = 0;
  if (IsPlayer(car) && car->Race.WreckKind == 3) RaceScriptEvent("OnWrecked");
  // Follows the flag above, so the count no longer includes this car when the race rules compare
  // it with positions.
  RecountRacingCars();
  if (RaceInfo.SplitScreen || car->Race.WreckKind == 6) return;
  char line[160];
  std::snprintf(line, sizeof line, "%s %s", RaceInfo.Entries[car->SlotIndex].DriverName, RaceText(540));
  for (int32_t i = 0; i < CarCount; ++i)
    if (!CarArray[i].Wrecked) Ticker(&CarArray[i], line);
}

// Clears Racing for wrecked cars before counting. DoneMarker is only ever set here, so a repaired
// car keeps it.
void RecountRacingCars() {
  int32_t racing = 0;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    if (car.Wrecked) {
      car.Racing = 0;
      if (RaceType == 7) car.Race.DoneMarker = 1;
    }
    if (car.Flags & CF_Finished) car.Race.DoneMarker = 1;
    if (car.Racing) ++racing;
  }
  RacingCarCount = racing;
}

void AddCheckpointTime(int32_t gate, AutoStruct* car) {
  if (gate < 0 || gate >= kCheckpointSlots) return;
  const float b = RaceInfo.Checkpoints[gate].Time;
  const bool first = car->Race.Lap <= 1;
  // From the second lap on, gate 0 gives 3.5 seconds less: a gate worth 10 adds 6.5, and the
  // message shows that figure. On the first lap gate 0 adds its full time without a message.
  const float bonus = gate == 0 && !first ? b - 3.5f : b;
  if (b > 0.0f && IsPlayer(car) && !(gate == 0 && first)) {
    char line[160];
    std::snprintf(line, sizeof line, "%s +%.2f %s", RaceText(529), bonus, RaceText(1074));
    PostCarEventText(car, line);
  }
  car->Race.TimeLeft += bonus;
}

void ShowCheckpointSplit(AutoStruct* car, float seconds) {
  char line[160];
  std::snprintf(line, sizeof line, "%s %.2f %s", RaceText(125), seconds, RaceText(1074));
  PostCarEventText(car, line);
}

void StartNitroRefill(AutoStruct* car) {
  car->Rules.NitroUseCounter = 0;
  if (RaceInfo.NitroAmount > 0.0f) {
    car->Rules.NitroRefillTimer = 2.0f;
    car->Rules.NitroRefillPending = RaceInfo.NitroAmount - car->Race.NitroAmount;
  }
}

// Fills at 0.5 per second until the missing amount is in or the 2-second timer runs out, so a
// refill adds about 1 at most. Missing 0.4 takes 0.8 seconds; missing 2 still ends after 2
// seconds. A tank above the allowance is cut back to it in one step.
void UpdateNitroRefill(AutoStruct* car) {
  CarRules& r = car->Rules;
  if (!(r.NitroRefillTimer > 0.0f) || !(RaceInfo.NitroAmount > 0.0f)) return;
  const float c = std::min(FrameTime * 0.5f, r.NitroRefillPending);
  car->Race.NitroAmount += c;
  r.NitroRefillPending -= c;
  if (!(r.NitroRefillPending > 0.0f)) r.NitroRefillTimer = 0.0f;
  r.NitroRefillTimer -= FrameTime;
  if (r.NitroRefillTimer <= 0.0f) {
    r.NitroRefillTimer = 0.0f;
    if (!IsComputer(car)) PostCarEventText(car, RaceText(206));
  }
}

void UpdateCarRaceRules(AutoStruct* car) {
  const float dt = FrameTime;
  CarRace& race = car->Race;
  CarRules& r = car->Rules;
  // The state at the start of the step. A car that finishes further down still gets this step's
  // race time; the later stages read the flag afresh.
  const bool finished = car->Flags & CF_Finished;

  // 1. Nitro recharge.
  if (RaceInfo.NitroAllowed) {
    if (car->Controls.NitroActive)
      r.NitroIdleTimer = 0.0f;
    else
      r.NitroIdleTimer += dt;
    // After more than 5 seconds without nitro the tank regains 1 per minute, up to the race's
    // allowance.
    if (r.NitroIdleTimer > 5.0f)
      race.NitroAmount = std::min(race.NitroAmount + dt / 60.0f, RaceInfo.NitroAmount);
  }
  // 2. Timers.
  r.LapTimeShow = std::max(r.LapTimeShow - dt, 0.0f);
  race.MustAvoidTimer = std::max(race.MustAvoidTimer - dt, 0.0f);
  for (float& t : race.ImpactTimers) t += dt;
  for (CarImpactRecord& i : r.Impacts) i.Timer += dt;
  // 3. Reset blinking: a car put back passes through the others (its body's
  // trigger mode, the ghost) while it blinks. A pulled trailer that
  // overlaps something in its own trigger mode holds the blinking on, so
  // the trailer does not turn solid inside another body. When the blinking
  // ends, the car and its trailer collide again.
  if (race.ResetBlinkTime > 0.0f) {
    if (car->Body.triggerFlag) {
      const Haenger* pulled = CarTrailer(*car);
      r.ResetBlocked = pulled && pulled->Body.triggerFlag && pulled->Body.touched;
      if (r.ResetBlocked && race.ResetBlinkTime < 1.0f) race.ResetBlinkTime += 1.0f;
      if (car->Models.IsDrone && !r.ResetBlocked) race.ResetBlinkTime = 0.0f;
      race.ResetBlinkTime = std::max(race.ResetBlinkTime - dt, 0.0f);
    } else {
      race.ResetBlinkTime = 0.0f;
    }
    if (race.ResetBlinkTime <= 0.0f) {
      car->Body.triggerFlag = 0;
      if (Haenger* trailer = TrailerInSlot(car->Identity.TrailerIndex)) trailer->Body.triggerFlag = 0;
      r.ResetBlocked = 0;
    }
  }
  // A docked drone blinks with the car it belongs to.
  const int32_t owner = car->Drone.Owner;
  if (car->Models.IsDrone && !car->Models.DroneActive && owner >= 0 && owner < CarCount)
    race.ResetBlinkTime = CarArray[owner].Race.ResetBlinkTime;
  // 4. and 5. The pending wreck, then the wear.
  ProcessPendingWreck(car);
  if ((RaceType == 5 || RaceType == 7) && car->Wrecked && car->DrawMark == -1) {
    car->Present = 0;
    StopCarEffectVoices(car);
  }
  RecordSubsystemCall("UpdateCarWear");
  UpdateCarWear(car);
  // 6.
  if (car->Racing && RaceRunning) {
    if (!finished) race.RaceTime += dt;
    if (race.Lap > 0 || !RaceLineLoaded()) {
      race.DrivingTime += dt;
      // TimeLeft is below zero for one step only: 0.01 less 0.02 gives -0.01, and the next step
      // makes it 0. The time-out rules below test for less than zero and so fire once, and a car
      // whose time was 0 from the start does not time out.
      race.TimeLeft = race.TimeLeft <= 0.0f ? 0.0f : race.TimeLeft - dt;
      r.SpeedSum += car->State.Speed * dt;
      r.SpeedTime += dt;
      // Waits for a tenth of a second of driving, so the average is not a division by almost
      // nothing.
      if (r.SpeedTime > 0.1f) r.AvgSpeed = r.SpeedSum / r.SpeedTime;
    }
  }
  // 7.
  const bool gatesType = RaceType == 3 || RaceType == 4 || RaceType == 5 || RaceType == 9;
  if (!AllPlayersOut && !(gatesType && (finished || (car->Flags & CF_StartHold)))) r.LapTime += dt;
  // 8. and 9.
  UpdateNitroRefill(car);
  if (RaceRunning) {
    if (!r.CooldownHold)
      for (float& c : car->Contacts.OpponentHitCooldown) c = std::max(c - dt, 0.0f);
    // The hold lasts one step and has to be set again to go on.
    r.CooldownHold = 0;
  }
  // 10. Mission goal 5.
  if (RaceInfo.Mission && RaceInfo.GoalEnabled[5]) {
    // Needs all four wheel bits and the speed held for 0.5 seconds. The timer then drops to -4.5,
    // so the next count takes 5 more seconds; a break sets it to 0, and 0.5 seconds suffice again.
    if (float(race.AirCount) >= 0.0f && RaceInfo.Goal5Limit > 0 && (car->Flags & 0xF) == 0xF &&
        car->State.Speed * 3.6f >= float(RaceInfo.Goal5Limit)) {
      r.AirHoldTimer += dt;
      if (r.AirHoldTimer >= 0.5f) {
        ++race.AirCount;
        r.AirHoldTimer = -4.5f;
      }
    } else {
      r.AirHoldTimer = 0.0f;
    }
  }
  // 11. Waypoint routes.
  FollowWaypointRoute(car);
  // 12. Gate fading.
  if (IsPlayer(car) && ActiveRoute) {
    // Limited to the player's car because the gates are shared: run for each car, they would fade
    // several times as fast.
    for (int32_t g = 0; g < ActiveRouteCount; ++g) {
      float& a = ActiveRoute[g].Anim;
      a = ActiveRoute[g].Active ? std::min(a + dt, 1.0f) : std::max(a - dt, 0.0f);
    }
  }
  // 13. Stop-at-gate finish.
  if (RaceInfo.StopAtFinish && !(car->Flags & CF_Finished) && CheckGateStop(car)) FinishCar(car);
  // 14. The race types' rules.
  const bool held = (car->Flags & CF_StartHold) && !RaceInfo.HeldStartGates;
  // Read before UpdateCheckpointRace, so a change to TimeLeft there does not alter the verdict of
  // this step.
  const bool runsOut = race.TimeLeft < 0.0f;
  switch (RaceType) {
    case 3:
    case 4:
      if (!held && !AllPlayersOut && IsPlayer(car)) UpdateCheckpointRace(car);
      if (RaceRunning && !(car->Flags & CF_Finished) && runsOut) {
        if (RaceType == 4) {
          if (!RaceInfo.TimeOutOff) {
            if (!car->Wrecked) ScheduleCarWreck(car, 0.0f, 1);
            car->Flags |= CF_Out;
          }
        } else {
          if (RaceInfo.GateMode == 2 && ActiveRoute) {
            int param = 0;
            // Starts with the gate after the last one passed; with none passed, -1 + 1 is gate 0.
            for (int32_t g = std::max(race.LastGate + 1, 0); g < ActiveRouteCount; ++g) {
              ExplodeGate(ActiveRoute[g], param++);
              ActiveRoute[g].Active = 0;
            }
          }
          if (!car->Wrecked) ScheduleCarWreck(car, 1.0f, 1);
          car->Flags |= CF_Out;
        }
      }
      // This branch returns early, skipping lap count and penalties, so the odometer has to be
      // stored here as well.
      race.OdometerAtLastStep = car->State.Distance;
      return;
    case 6:
      return;
    case 16:
      ContactRaceCarRules(car);
      break;
    case 7:
      // The last car drops out when the leaving order falls behind its laps. With 8 cars and
      // counter 1, 8 < 8 is false; with counter 2, 7 < 8 puts position 8 out. The seventh then
      // stays in until its counter is 3.
      if (race.Position == RacingCarCount && CarCount - race.LapCounter + 1 < race.Position) {
        if (!car->Wrecked) ScheduleCarWreck(car, 0.0f, 2);
        car->Flags |= CF_Out;
      }
      break;
    default:
      break;
  }
  // 15. Mission damage limits.
  if (RaceInfo.Mission) {
    // A limit of 0 means none, and damage equal to the limit is still allowed.
    if (RaceInfo.GoalEnabled[kGoalMaxCarDamage] && RaceInfo.DamageGoalSwitch && !IsComputer(car) &&
        RaceInfo.GoalValue[kGoalMaxCarDamage] > 0 &&
        int32_t(race.Damage) > RaceInfo.GoalValue[kGoalMaxCarDamage]) {
      StartCarExplosion(car, 0.0f);
      car->Flags |= CF_Out;
    }
    if (RaceInfo.GoalEnabled[kGoalMaxOppDamage] && RaceInfo.OppDamageGoalSwitch &&
        !(car->Flags & CF_Finished) && IsComputer(car) && RaceInfo.GoalValue[kGoalMaxOppDamage] > 0 &&
        int32_t(race.Damage) > RaceInfo.GoalValue[kGoalMaxOppDamage]) {
      StartCarExplosion(car, 0.0f);
      car->Flags |= CF_Out;
    }
  }
  // 16. Race line bookkeeping.
  if (RaceLineLoaded()) RaceLineBookkeeping(car);
  // 17. Timed checkpoints.
  if ((RaceType == 5 || RaceType == 9) && !(car->Flags & CF_StartHold) && !AllPlayersOut) {
    UpdateTimeCheckpoints(car);
    // Unlike types 3 and 4, this reads TimeLeft after the checkpoints were handled.
    if (RaceType == 5 && race.TimeLeft < 0.0f && RaceRunning && !(car->Flags & CF_Finished) &&
        !RaceInfo.TimeOutOff) {
      ScheduleCarWreck(car, 0.0f, 1);
      car->Flags |= CF_Out;
    }
  }
  // 18. to 20. The penalties.
  ClumsyPoints(car);
  if (RaceStartSwitches.StyleScoring && !RaceStartSwitches.TestCentre) ShortcutPoints(car);
  race.OdometerAtLastStep = car->State.Distance;
  if (RaceStartSwitches.StyleScoring) UnfairPoints(car);
}

void TrackCarResetPoint(AutoStruct* car) {
  CarResetPoint& rp = car->Race.Reset;
  // Fills in a first track point and road place, so there is something to fall back on before a
  // good place is found.
  if (rp.TrackPoint < 0) rp.TrackPoint = car->Track.Point;
  if (rp.RoadSegment < 0) {
    rp.RoadSegment = car->Ai.KiRoadPos.segment;
    rp.Param = car->Ai.KiRoadPos.t;
    std::copy(car->Rot, car->Rot + 9, rp.Rot);
  }
  if (!car->Present) return;
  const bool pending = car->Race.PendingStore;
  bool good = true;
  const float* t = car->Race.ImpactTimers;
  // A place waiting to be stored is judged more mildly: two impact timers need just 0.01 seconds,
  // not 0.5 and 1.
  if (pending) {
    if (t[0] < 0.01f || t[1] < 0.01f) good = false;
  } else if (t[1] < 1.0f || t[0] < 0.5f) {
    good = false;
  }
  for (int w = 0; w < 4 && good; ++w) {
    if (!(car->Flags & (1u << w))) good = false;
  }
  // Upright to within about 26 degrees, the angle whose cosine is 0.9.
  if (car->Rot[4] < 0.9f) good = false;
  const float speed = car->State.Speed;
  // The car must also move where it points, within the same angle, which rules out sliding and
  // reversing. At 1 m/s or less the direction says too little and is not tested.
  if (good && speed > 1.0f) {
    const float vl =
        std::sqrt(car->Vel[0] * car->Vel[0] + car->Vel[1] * car->Vel[1] + car->Vel[2] * car->Vel[2]);
    if (vl > 0.0f) {
      const float dot =
          (car->Vel[0] * car->Rot[2] + car->Vel[1] * car->Rot[5] + car->Vel[2] * car->Rot[8]) / vl;
      if (dot < 0.9f) good = false;
    }
  }
  if (car->WaterLevel > kNoWaterLevel) good = false;
  // A road segment closed to reset points, unless the car is cleared for it.
  const int32_t segment = car->Ai.KiRoadPos.segment;
  if (RoadNetwork.segments && segment >= 0 && segment < RoadNetwork.segmentCount &&
      RoadNetwork.segments[segment].restricted != 0 && !car->Script.RespawnAltMode)
    good = false;
  // A place to put the car back to lies on its road, in its lane, and the
  // car faces along it there. Where it only stood upright (on the grass,
  // across the road) the car would be put back where it cannot go on, again
  // and again.
  if (good && !InItsLaneFacingAlong(*car)) good = false;
  // Takes effect on the impact test from the next step, since `pending` was read above.
  if (car->Script.NoRespawnHere) car->Race.PendingStore = 1;
  if (!good) {
    rp.Timer = 0.0f;
    return;
  }
  rp.Timer += FrameTime;
  // Needs over a second of unbroken good steps, or a single one if a store is pending. The timer
  // is not cleared after storing, so the place is then refreshed each good step. Inside a
  // no-respawn zone nothing is stored, and the pending mark makes the first good step outside
  // count.
  if ((rp.Timer > 1.0f || car->Race.PendingStore) && !car->Script.NoRespawnHere) {
    if (car->Race.PendingStore) {
      std::copy(car->Pos, car->Pos + 3, rp.Pos);
      std::copy(car->Rot, car->Rot + 9, rp.Rot);
    } else {
      std::copy(car->State.PrevPos, car->State.PrevPos + 3, rp.Pos);
      std::copy(car->State.PrevRot, car->State.PrevRot + 9, rp.Rot);
    }
    rp.TrackPoint = car->Track.Point;
    // The car's place on the line is still the one of the previous step,
    // where the stored position lies.
    rp.Progress = CourseProgress(*car);
    rp.RoadSegment = car->Ai.KiRoadPos.segment;
    rp.Param = car->Ai.KiRoadPos.t;
    rp.Present = 1;
    car->Race.PendingStore = 0;
  }
}
