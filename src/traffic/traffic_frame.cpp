/*
 * Forwards lamp, horn and debug label requests to the cars or the manager, skipping them while the
 * pointer is null.
 */
#include "traffic/traffic_frame.h"

#include <algorithm>

#include "state/traffic_car.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"

uint8_t TrafficDebugLabels = 0;

void UpdateTrafficLampFlags() {
  if (!TrafficCarArray) return;
  // The smaller count bounds the walk: 40 cars built at density 50 leave 20.
  for (int32_t i = 0; i < std::min(TrafficCarCount, TrafficCarsBuilt); ++i)
    if (TrafficCarArray[i].InUse) UpdateTrafficLampFlags(&TrafficCarArray[i]);
}

void SetTrafficPlayerHorn(bool on) {
  if (TrafficInterface) TrafficInterface->SetPlayerHorn(on ? 1 : 0);
}

void DrawTrafficDebugLabels() {
  if (TrafficInterface) TrafficInterface->DrawDebugLabels();
}
