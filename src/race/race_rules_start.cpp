#include "race/race_rules_start.h"

#include <algorithm>

#include "state/car_record.h"
#include "state/race_rules.h"

void ResetStyleEvents() {}

void TrackCarResetPoint(AutoStruct* car) {
  CarResetPoint& r = car->Race.Reset;
  std::copy(car->Pos, car->Pos + 3, r.Pos);
  std::copy(car->Rot, car->Rot + 9, r.Rot);
}

void CreateStartFlightPath() {}

void BuildStartFlightKeys() {}

void ResetStartCountdowns() {
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
    CarArray[i].Race.StartCountdown = CarArray[i].Racing ? kStartCountdownSeconds : 0.0f;
}

void StepStartCountdown(float seconds) {
  if (RaceState != 0) return;
  bool waiting = false;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    float& left = CarArray[i].Race.StartCountdown;
    if (left <= 0.0f) continue;
    left = std::max(left - seconds, 0.0f);
    waiting = waiting || left > 0.0f;
  }
  if (waiting) return;
  RaceState = 1;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) CarArray[i].Flags &= ~CF_StartHold;
}
