#include "traffic/race_traffic.h"

#include <algorithm>

#include "state/traffic_car.h"
#include "traffic/traffic_main.h"

void ResetTrafficCars() {
  if (TrafficInterface) TrafficInterface->RegisterCars();
}

void ResetTrafficCarVoices() {}

void StopAllTrafficCarVoices() {}

void ClearTrafficMain() {
  if (TrafficInterface) TrafficInterface->Clear();
}

void InitTrafficMain() {
  if (TrafficInterface) TrafficInterface->Init();
}

void SetActiveTrafficCarCount(int32_t count) {
  TrafficCarCount = TrafficCarArray ? std::clamp(count, 0, TrafficCarsBuilt) : 0;
}

int32_t SpawnedTrafficCarCount() {
  return TrafficCarsBuilt;
}

void FreeTrafficBuffers() {}

int32_t TrafficTypeTotal() {
  return 0;
}

bool TrafficTypeReplayFacts(int32_t, float*, float*, int32_t*) {
  return false;
}

void FreeTrafficTypes() {
  TrafficCarCount = 0;
  TrafficCarsBuilt = 0;
  DeleteTrafficMain();
}

void LoadTrains(const char*) {}

void LoadHelis(const char*) {}

void FreeTrains() {}

void FreeHelis() {}
