#include "traffic/race_traffic.h"

namespace {
int32_t g_ActiveTrafficCars = 0;
}  // namespace

void LoadTraffic(const RaceInfoRecord&) {
  g_ActiveTrafficCars = 0;
}

void ResetTrafficCars() {}

void ResetTrafficCarVoices() {}

void StopAllTrafficCarVoices() {}

void ClearTrafficMain() {}

void InitTrafficMain() {}

void SetActiveTrafficCarCount(int32_t count) {
  g_ActiveTrafficCars = count;
}

int32_t SpawnedTrafficCarCount() {
  return 0;
}

int32_t TrafficCarCapacity() {
  return 0;
}

void FreeTrafficBuffers() {}

int32_t TrafficTypeTotal() {
  return 0;
}

bool TrafficTypeReplayFacts(int32_t, float*, float*, int32_t*) {
  return false;
}

void FreeTrafficTypes() {
  g_ActiveTrafficCars = 0;
}

void LoadTrains(const char*) {}

void LoadHelis(const char*) {}

void FreeTrains() {}

void FreeHelis() {}
