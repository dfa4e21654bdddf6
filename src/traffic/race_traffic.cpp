/*
 * Forwards to the traffic manager and reads the traffic arrays, doing nothing or answering zero or
 * false where the pointer it needs is null.
 */
#include "traffic/race_traffic.h"

#include <algorithm>

#include "state/traffic_car.h"
#include "traffic/traffic_main.h"

void ClearTrafficMain() {
  if (TrafficInterface) TrafficInterface->Clear();
}

void InitTrafficMain() {
  if (TrafficInterface) TrafficInterface->Init();
}

void SetActiveTrafficCarCount(int32_t count) {
  // With 12 cars built, a request for 20 gives 12 and one for -3 gives 0.
  TrafficCarCount = TrafficCarArray ? std::clamp(count, 0, TrafficCarsBuilt) : 0;
}

int32_t SpawnedTrafficCarCount() {
  return TrafficCarsBuilt;
}

int32_t TrafficTypeTotal() {
  return TrafficTypeArray ? TrafficTypeCount : 0;
}

bool TrafficTypeReplayFacts(int32_t type, float* travelMin, float* travelMax, int32_t* model) {
  if (!TrafficTypeArray || type < 0 || type >= TrafficTypeCount) return false;
  const TrafficType& t = TrafficTypeArray[type];
  *travelMin = t.SuspensionLower;
  *travelMax = t.SuspensionUpper;
  *model = t.BodyModel;
  return true;
}
