/*
 * Turns the state of the cars at the end of a race into the result rows of CurrentRaceSetup and,
 * for a mission, into goal results and a success flag. CompileRaceResults ranks the cars by final
 * position, corrects the records the race type calls for, then writes the rows and last evaluates
 * the goals. That order matters, because the rows and goals read the Wrecked flags and driving
 * times set by the earlier steps. The goal evaluation also writes to RaceInfo and, after a relay
 * hand-over, to a car record.
 */
#include "race/race_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/data/idataset.h"
#include "frame/debug_log.h"
#include "race/race_hooks.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_setup.h"
#include "state/race_state.h"

namespace {

const char* Text(RaceSetup& setup, int n) {
  return setup.DataSet ? setup.DataSet->GetText(n) : "";
}

// Seconds as whole tenths, rounded up.
int32_t Tenths(float seconds) {
  // For example 12.31 seconds becomes 124. A negative value moves towards zero: -1.25 becomes -12.
  return int32_t(std::ceil(double(seconds) * 10.0));
}

// The position stored in the race entry takes precedence; zero there falls back to the car's own.
int32_t FinalPosition(int i) {
  const int32_t position = RaceInfo.Entries[i].RacePosition;
  return position > 0 ? position : CarArray[i].Race.Position;
}

// The defaults are what a goal that is not evaluated reports: passed, with -1 as its value.
struct GoalResult {
  bool passed = true;
  int32_t achieved = -1;
};

// Goal 10: the opponents the player took out, by race type.
GoalResult OpponentsTakenOut(int n, int p, int32_t target) {
  GoalResult g;
  // The bound is inclusive and capped at the last car, and the player's car p is skipped.
  auto counted = [&](int last, auto&& takesPart) {
    int32_t count = 0;
    for (int i = 0; i <= std::min(last, n - 1); ++i)
      if (i != p && takesPart(CarArray[i])) ++count;
    return count;
  };
  switch (RaceType) {
    case 13: {
      // With a target of 3 only cars 0 to 3 are looked at, which leaves three opponents when the
      // player is among them. Without a positive target all cars are counted.
      const int last = target > 0 ? target : n - 1;
      g.achieved = counted(last, [](const AutoStruct& c) {
        return (c.Flags & CF_Out) && c.Race.Damage >= RaceInfo.Goal11Damage;
      });
      g.passed = g.achieved >= target;
      break;
    }
    case 8:
      // Starting first, the player must not have lost the lead; from any other place the lead must
      // have been lost with LeadLostPosition at 1.
      if (RaceInfo.Entries[p].StartPos == 1)
        g.passed = !LeadLost;
      else
        g.passed = LeadLost && LeadLostPosition == 1;
      break;
    case 16:
      g.passed = HandoverDone != 0;
      break;
    case 15:
    case 18:
      g.achieved = counted(target, [](const AutoStruct& c) { return c.Wrecked && c.Race.WreckKind == 6; });
      g.passed = g.achieved >= target;
      break;
    case 3:
    case 20:
      break;  // not evaluated here
    default:
      g.achieved = counted(n - 1, [](const AutoStruct& c) { return c.Wrecked != 0; });
      // A target below 1 passes whatever the count.
      g.passed = target < 1 || g.achieved >= target;
      break;
  }
  return g;
}

// The mission goals for the player's car p into the setup, and the success.
void EvaluateMissionGoals(RaceSetup& setup, int n) {
  const RaceInfoRecord& info = RaceInfo;
  // Keeps the index usable for CarArray even when PlayerCar is out of range.
  const int p = std::clamp(info.PlayerCar, 0, std::max(n - 1, 0));
  AutoStruct& player = CarArray[p];
  const bool relayed = RaceType == 16 && HandoverDone;
  // After the relay hand-over the car before the player's counts as the
  // player's for the damage goals.
  const int before = (p + n - 1) % std::max(n, 1);
  // Written into the record itself, before the loop, so that goal 2 reads the hand-over damage.
  if (relayed) CarArray[before].Race.Damage = HandoverDamage;
  const int32_t* target = info.GoalValue;
  GoalResult goals[kGoalCount];
  for (int i = 0; i < kGoalCount; ++i) {
    if (!info.GoalEnabled[i]) continue;
    GoalResult& g = goals[i];
    switch (i) {
      case 0:
        g.achieved = FinalPosition(p);
        g.passed = g.achieved <= target[0] && !player.Wrecked;
        break;
      case 1: {
        // The place just behind the target, or behind the player when goal 0 is off. With a target
        // of 3 the gap is measured to the car in place 4.
        const int32_t behind = (info.GoalEnabled[0] ? target[0] : FinalPosition(p)) + 1;
        int found = -1;
        for (int k = 0; k < n && found < 0; ++k)
          if (FinalPosition(k) == behind) found = k;
        if (found >= 0) g.achieved = Tenths(CarArray[found].Race.RaceTime - player.Race.RaceTime);
        // The gap and its target are in tenths of a second. A player in last place, or no car at
        // the wanted place, fails the goal.
        g.passed = found >= 0 && FinalPosition(p) < n && g.achieved >= target[1];
        break;
      }
      case 2:
        g.achieved = int32_t(std::floor(CarArray[relayed ? before : p].Race.Damage));
        g.passed = g.achieved <= target[2];
        break;
      case 3:
        g.achieved = Tenths(player.Race.DrivingTime);
        // A wreck fails the time goal except in race type 17.
        g.passed = g.achieved <= target[3] && (!player.Wrecked || RaceType == 17);
        break;
      case 4:
        g.achieved = Tenths(player.Rules.SlowestLapTime);
        // A slowest lap of exactly 0 would meet any time limit, so it is ruled out separately.
        g.passed = g.achieved <= target[4] && player.Rules.SlowestLapTime != 0.0f;
        break;
      case 5:
        // Goals 5 and 7 take one result; goal 7 shows the count.
        g.achieved = int32_t(player.Rules.AirHoldTimer);
        g.passed = player.Race.AirCount >= target[7];
        goals[7].passed = g.passed;
        goals[7].achieved = player.Race.AirCount;
        break;
      case 6: {
        // Converts metres per second to miles or kilometres per hour, then rounds to the nearest
        // whole number: 30 becomes 67 or 108.
        const float factor = GameSwitches.SpeedUnitMph ? 2.2371364f : 3.6f;
        g.achieved = int32_t(std::floor(player.Rules.MaxSpeed * factor + 0.5f));
        g.passed = g.achieved >= info.Goal6SpeedLimit;
        break;
      }
      case 7:
        break;  // through goal 5
      case 8: {
        int32_t hits = 0;
        for (int k = 0; k < n; ++k) hits += player.Contacts.OpponentHits[k];
        g.achieved = hits;
        g.passed = hits >= target[8];
        break;
      }
      case 9:
        g.achieved = info.GoalStats[21];
        g.passed = g.achieved >= target[9];
        break;
      case 10:
        g = OpponentsTakenOut(n, p, target[10]);
        break;
      case 11:
        for (int k = 0; k < n; ++k) {
          // After a hand-over the car before the player's is not an opponent, so its damage is
          // left out.
          if (k == p || (relayed && k == before)) continue;
          const int32_t damage = int32_t(std::floor(CarArray[k].Race.Damage));
          // The first opponent above the limit fails the goal and supplies the value shown; if
          // none is, the value stays -1.
          if (damage > target[11]) {
            g.achieved = damage;
            g.passed = false;
            break;
          }
        }
        break;
      case 13:
        g.achieved = info.RampsDone;
        g.passed = g.achieved >= target[13];
        break;
      case 14:
        g.achieved = info.TankBooms;
        g.passed = g.achieved >= target[14];
        break;
      case 15:
        g.achieved = info.DamageCaused;
        g.passed = g.achieved <= target[15];
        break;
      default:
        if (i >= 16) {
          g.achieved = info.GoalStats[i];
          g.passed = g.achieved >= target[i];
        }
        break;
    }
  }
  // Goal 12: the landing of the jump race, whether enabled or not.
  goals[12].passed = RaceType != 17 || player.Rules.JumpLanded;

  // Being out fails the mission whatever the goals say, except in race type 17.
  uint8_t success = (player.Flags & CF_Out) && RaceType != 17 ? 0 : 1;
  for (int i = 0; i < kGoalCount; ++i) {
    // Stored for all goals, but only the enabled ones can take the success away.
    setup.GoalMet[i] = goals[i].passed ? 1 : 0;
    setup.GoalResults[i] = goals[i].achieved;
    if (info.GoalEnabled[i] && !goals[i].passed) success = 0;
  }
  setup.MissionPassed = success;
  RaceInfo.MissionSuccess = success;
}

}  // namespace

void FormatResultTime(float seconds, char* buffer, size_t size) {
  // A gap can be negative: a car that finished ranked behind the leader,
  // but before it (a finished car keeps its place), or a car that never
  // took part. Its sign goes in front of the time.
  const int t = int(std::clamp(seconds * 100.0f, -2e9f, 2e9f));
  const int a = t < 0 ? -t : t;
  const int minutes = a / 6000;
  std::snprintf(buffer, size, "%s%i:%02d.%02d", t < 0 ? "-" : "", minutes, a / 100 - minutes * 60, a % 100);
}

void CompileRaceResults() {
  RaceSetup* setup = CurrentRaceSetup;
  if (!setup) return;
  // 1. and 2.
  if (g_RaceHooks.finishCurrentObjective) g_RaceHooks.finishCurrentObjective();
  if (RaceType == 6) return;
  // Limits the count to both car counts and to the size of the setup's fixed arrays, which the
  // loops below index without further checks.
  const int n = std::clamp(std::min(CarCount, RaceInfo.CarCount), 0, kSetupCarSlots);

  // 3. The one-lap checkpoint races: the driving time is the lap.
  if ((RaceType == 3 || RaceType == 4) && n > 0) {
    AutoStruct& car = CarArray[0];
    if (car.Wrecked) {
      car.Race.DrivingTime = -1.0f;
    } else {
      car.Rules.BestLapTime = car.Race.DrivingTime;
      // Zero means no best lap is recorded yet, so it has to be tested before the comparison.
      if (RaceInfo.BestLapTime == 0.0f || RaceInfo.BestLapTime > car.Race.DrivingTime) {
        RaceInfo.BestLapTime = car.Race.DrivingTime;
        RaceInfo.BestLapCar = 0;
      }
    }
  }

  // 4. The ranking by the final positions.
  int32_t ranking[kSetupCarSlots][2];
  for (int i = 0; i < n; ++i) {
    ranking[i][0] = FinalPosition(i);
    ranking[i][1] = i;
  }
  // Each pair is position and car index; sorting by the first lets ranking[k][1] give the car in
  // rank k.
  if (n >= 2) SortPairsByKey(n, ranking);

  // 5. The knock-out race: the last cars of the ranking were eliminated.
  if (RaceType == 7)
    for (int k = std::max(n - RaceInfo.TotalLaps, 0); k < n; ++k) {
      AutoStruct& car = CarArray[ranking[k][1]];
      car.Wrecked = 1;
      car.Race.WreckKind = 2;
    }

  // 6. and 7. One row per car.
  char text[64];
  setup->BestLapCar = -1;
  float fastest = 0.0f;
  // Null only without cars, and then the loop that uses it does not run.
  const CarRace* leader = n > 0 ? &CarArray[ranking[0][1]].Race : nullptr;
  for (int k = 0; k < n; ++k) {
    const int i = ranking[k][1];
    const AutoStruct& car = CarArray[i];
    RaceSetupCarSlot& slot = setup->Cars[i];
    slot.OrderValue = ranking[k][0];
    slot.Points = car.Rules.CarPoints;
    // Tested before the rank, so even a wrecked leader gets the text instead of a time.
    if (car.Wrecked) {
      slot.ResultTime = Text(*setup, 534);
    } else if (k == 0) {
      FormatResultTime(car.Race.RaceTime, text, sizeof text);
      slot.ResultTime = text;
    } else if (car.Race.Lap >= leader->Lap) {
      FormatResultTime(car.Race.RaceTime - leader->RaceTime, text, sizeof text);
      slot.ResultTime = std::string(text) + "+";
    } else {
      std::snprintf(text, sizeof text, "%i %s+", leader->Lap - car.Race.Lap, Text(*setup, 81));
      slot.ResultTime = text;
    }
    const float best = car.Rules.BestLapTime;
    if (best > 0.0f) {
      FormatResultTime(best, text, sizeof text);
      slot.ResultBestLap = text;
      // The strict comparison leaves a tied best lap with the better-ranked car.
      if (setup->BestLapCar < 0 || best < fastest) {
        setup->BestLapCar = i;
        fastest = best;
      }
    } else {
      slot.ResultBestLap = "-:--.--";
    }
  }

  for (int k = 0; k < n; ++k) {
    const int i = ranking[k][1];
    const RaceSetupCarSlot& slot = setup->Cars[i];
    DebugLog("Results: %d. car %d \"%s\" %s, best lap %s, %d points\n", slot.OrderValue, i,
             RaceInfo.Entries[i].DriverName, slot.ResultTime.c_str(), slot.ResultBestLap.c_str(),
             slot.Points);
  }

  // 8. and 9. The mission's goals.
  if (RaceInfo.Mission) EvaluateMissionGoals(*setup, std::max(n, 1));
}
