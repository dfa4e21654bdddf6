/*
 * Sets the cars' start countdowns, zero for cars that do not race, and chooses between two
 * minimum-speed settings.
 */
#include "race/race_rules_start.h"

#include "state/car_record.h"
#include "state/race_info.h"

void ResetStartCountdowns() {
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
    CarArray[i].Race.StartCountdown = CarArray[i].Racing ? kStartCountdownSeconds : 0.0f;
}

int32_t MinimumSpeedKmh() {
  return RaceInfo.GoalEnabled[6] ? RaceInfo.GoalValue[6] : RaceInfo.Goal6SpeedLimit;
}
