#include "race/race_rules_start.h"

#include <algorithm>

#include "state/car_record.h"

void ResetStyleEvents() {}

void TrackCarResetPoint(AutoStruct* car) {
  CarResetPoint& r = car->Race.Reset;
  std::copy(car->Pos, car->Pos + 3, r.Pos);
  std::copy(car->Rot, car->Rot + 9, r.Rot);
}

void CreateStartFlightPath() {}

void BuildStartFlightKeys() {}
