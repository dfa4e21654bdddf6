// The race state machine: the race clocks, the start countdown of the race
// type, the release from the start, the finish and the wait after the race.
#include <algorithm>
#include <cmath>

#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "ai/track_loader.h"
#include "race/car_resets.h"
#include "race/race_rules.h"
#include "race/race_rules_start.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"

RaceRulesHooks g_RaceRulesHooks;

namespace {

bool RollingStartAsked() {
  return RaceInfo.FlyingStart || RaceInfo.FlyingStartWaypoints;
}

// The types whose countdown is worked out per car, with an optional interval between starts, and
// in which laps finish the race.
bool GridCountdownType(int32_t t) {
  switch (t) {
    case 1:
    case 5:
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
      return true;
    default:
      return false;
  }
}

// The extra seconds a rolling start gives every car. Without a start speed
// (type 17 with no minimum speed) the cars stand: no extra time.
float RollingStartTerm() {
  if (!(StartSpeed > 0.0f)) return 0.0f;
  // With a roll of 1946 units at 27.8 m/s this is 182.6 / 27.8 - 6, about 0.57 s.
  return (StartRollDistance - 120.0f) / StartSpeed * 0.1f - 6.0f;
}

// A rolling car keeps its gear, while a standing one is put into first.
void ReleaseCar(AutoStruct& car, bool rolling) {
  car.Flags &= ~uint32_t(CF_StartHold);
  if (rolling)
    car.Ai.StartWord = 0;
  else
    car.Drive.Gear = 1;
}

void ReleaseAll() {
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    if (!(car.Flags & CF_StartHold)) continue;
    car.Flags &= ~uint32_t(CF_StartHold);
    car.Drive.Gear = 1;
  }
}

void EnterState(int32_t state) {
  RaceState = state;
  RaceStateTimer = 0.0f;
}

void UpdateOffCourse() {
  if (!RaceLineLoaded() || RaceType == 6) return;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    if (!car.Racing) continue;
    const int32_t p = std::clamp(car.Track.Point, 0, RaceLineCount - 1);
    const float left = -std::fabs(float(RaceLine[p].LeftLimit)) * 0.1f;
    const float right = std::fabs(float(RaceLine[p].RightLimit)) * 0.1f;
    const float x = car.Track.Lateral;
    // How far the car is outside the nearer edge, negative while on the course. Two thresholds
    // stop the flag from flickering: with an edge at 100 it is set above 340 and cleared at 220 or
    // less.
    const float beyond = std::max(left - x, x - right);
    if (!car.Rules.FarOffCourse && beyond > 240.0f)
      car.Rules.FarOffCourse = 1;
    else if (car.Rules.FarOffCourse && beyond <= 120.0f)
      car.Rules.FarOffCourse = 0;
  }
}

void CountdownState() {
  const float dt = FrameTime;
  const bool rolling = RollingStartAsked();
  // Runs once per race. A long roll to the start point begins the timer below zero and so delays
  // the countdown: 2780 units at 27.8 m/s take 10 s, less 4.5 gives -5.5.
  if (!StartDelayApplied && rolling && RaceLineLoaded()) {
    StartDelayApplied = 1;
    if (StartSpeed > 0.0f && PlayerCarIndex >= 0 && PlayerCarIndex < CarCount) {
      const int32_t s = std::clamp(RaceStartPoint, 0, RaceLineCount - 1);
      const float d = (RaceLine[s].Dist - CarArray[PlayerCarIndex].Track.Dist) * 0.1f / StartSpeed - 4.5f;
      if (d > 0.0f) RaceStateTimer = -d;
    }
  }
  RaceStateTimer += dt;
  const float t = RaceStateTimer;

  const bool grid = GridCountdownType(RaceType);
  if (grid || RaceType == 17) {
    LapsFinishRace = grid;
    const float interval = RaceInfo.StartInterval;
    const bool staggered = grid && interval > 0.0f;
    for (int32_t i = 0; i < CarCount; ++i) {
      float c = kStartCountdownSeconds - t;
      // With no lead position each place starts one interval after the one before: at 2 s,
      // position 3 waits 4 s longer. Otherwise all cars from the lead position on wait a single
      // interval.
      if (staggered) {
        const int32_t pos = RaceInfo.Entries[i].StartPos;
        if (RaceInfo.LeadPosition == 0)
          c += float(std::max(pos - 1, 0)) * interval;
        else if (pos >= RaceInfo.LeadPosition)
          c += interval;
      }
      if (rolling) c += RollingStartTerm();
      CarArray[i].Race.StartCountdown = c;
    }
    int32_t racing = 0, released = 0;
    for (int32_t i = 0; i < CarCount; ++i) {
      AutoStruct& car = CarArray[i];
      if (car.Race.StartCountdown <= 0.0f && (car.Flags & CF_StartHold)) ReleaseCar(car, rolling);
      if (!car.Racing) continue;
      ++racing;
      if (!(car.Flags & CF_StartHold)) ++released;
    }
    RacingCarCount = racing;
    // The race runs from the first release, but the state changes only when every racing car is
    // free, so late starters still get their countdown. With no racing car it changes at once.
    if (released > 0) RaceRunning = 1;
    if (released == racing) EnterState(1);
    return;
  }
  if (RaceType == 2 || RaceType == 10 || RaceType == 6) {
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Race.StartCountdown = -1.0f;
    LapsFinishRace = RaceType == 10;
    if (t > 1.0f) {
      ReleaseAll();
      // Type 6 goes to state -1, where RaceStateStep only advances the clocks and the off-course
      // flags and does not end the race.
      EnterState(RaceType == 6 ? -1 : 1);
      RaceRunning = 1;
    }
    return;
  }
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Race.StartCountdown = kStartCountdownSeconds - t;
  if (t > kStartCountdownSeconds) {
    LapsFinishRace = 0;
    ReleaseAll();
    EnterState(1);
    RaceRunning = 1;
  }
}

// Cars that do not race count as done. Split screen waits for all cars; otherwise the player's
// finish is enough.
void RunningState() {
  int32_t done = 0;
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& car = CarArray[i];
    if ((car.Flags & CF_Finished) || !car.Racing) ++done;
  }
  if (RaceInfo.SplitScreen) {
    if (done == CarCount) EnterState(2);
    return;
  }
  const bool playerValid = PlayerCarIndex >= 0 && PlayerCarIndex < CarCount;
  if ((playerValid && (CarArray[PlayerCarIndex].Flags & CF_Finished)) || done == CarCount) {
    EnterState(2);
    return;
  }
  if (RaceInfo.CareerMission && g_RaceRulesHooks.missionResultPending &&
      g_RaceRulesHooks.missionResultPending()) {
    // The player's car is marked finished too, as the after-race wait counts finished cars.
    if (playerValid) CarArray[PlayerCarIndex].Flags |= CF_Finished;
    EnterState(2);
  }
}

bool AfterRaceState() {
  RaceStateTimer += FrameTime;
  const float t = RaceStateTimer;
  // A wait set from elsewhere, 0 or more, replaces all the times below.
  if (AfterRaceWait >= 0.0f) return t > AfterRaceWait;
  if (RaceInfo.SplitScreen) return t > 5.0f;
  switch (RaceType) {
    case 1:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 17:
      break;
    default:
      return t > 4.0f;
  }
  int32_t racing = 0, finished = 0;
  bool wrecked = false, out = false;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    if (!car.Racing) continue;
    ++racing;
    if (car.Flags & CF_Finished) ++finished;
    if (i == PlayerCarIndex) {
      wrecked = car.Wrecked;
      out = car.Flags & CF_Out;
    }
    // No reset after the race: the on-road byte, the grace time off the
    // road, the reset countdown and the reset request that the chase
    // camera and the player controls write.
    car.Race.OnRoad = 0;
    car.Race.OffRoadTimer = 0.0f;
    car.Controls.ResetTimer = 0.0f;
    car.Controls.ResetRequested = 0;
  }
  RacingCarCount = racing;
  float h = 4.0f;
  // From here h is the number of seconds still to show once the outcome is settled; a wreck gets
  // longer.
  if (RaceType == 3 && RaceInfo.GateMode == 2 && wrecked) h = 8.0f;
  if (RaceType == 17) {
    if (wrecked) h = 8.0f;
    if (PlayerCarIndex >= 0 && PlayerCarIndex < CarCount) {
      AutoStruct& p = CarArray[PlayerCarIndex];
      // The first test rules out cars with no water at all; the second needs the surface more than
      // 10 units above the car's origin.
      if (p.WaterLevel > kNoWaterLevel && p.WaterLevel > p.Pos[1] + 10.0f) {
        StartCarExplosion(&p, 2.0f);
        h = 8.0f;
      }
    }
  }
  // Moves the timer forward so that h seconds remain: with h = 4 it jumps to 6 and the race ends
  // past 10. It is not moved back, so repeating this each step does not prolong the wait.
  if ((finished == racing || wrecked || out) && RaceStateTimer < 10.0f - h) RaceStateTimer = 10.0f - h;
  return RaceStateTimer > 10.0f;
}

}  // namespace

bool RaceStateStep() {
  const float dt = FrameTime;
  RaceClock += dt;
  UpdateOffCourse();
  RaceTotalTime += dt;
  if (RaceState == -1) return false;
  ApplyRubberBanding();
  bool result = false;
  switch (RaceState) {
    case 0:
      CountdownState();
      break;
    case 1:
      RunningState();
      break;
    case 2:
      result = AfterRaceState();
      break;
    default:
      break;
  }
  RaceSkipState = 0;
  RaceSkipHint = 0;
  // Worked out anew each step: 1 while the player's countdown still shows its full 4 s or more, 2
  // after the race, else 0.
  if (RaceState == 0 && PlayerCarIndex >= 0 && PlayerCarIndex < CarCount &&
      CarArray[PlayerCarIndex].Race.StartCountdown >= kStartCountdownSeconds) {
    RaceSkipState = 1;
    if (!RaceInfo.Mission && StuntCamActive && (StuntCamCountdown < 0.0f || StuntCamCountdown > 1.0f))
      RaceSkipHint = 1;
  } else if (RaceState == 2) {
    RaceSkipState = 2;
  }
  return result;
}
