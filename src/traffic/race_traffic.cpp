#include "traffic/race_traffic.h"

#include <cmath>

ObstacleGridRecord ObstacleGrid;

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

void FreeTrafficTypes() {
  g_ActiveTrafficCars = 0;
}

void LoadTrains(const char*) {}

void LoadHelis(const char*) {}

void FreeTrains() {}

void FreeHelis() {}

void CreateObstacleGrid(float minX, float maxX, float minZ, float maxZ, int32_t capacity) {
  ObstacleGridRecord& g = ObstacleGrid;
  g.MinX = minX, g.MaxX = maxX, g.MinZ = minZ, g.MaxZ = maxZ;
  g.Width = maxX > minX ? int32_t(std::ceil((maxX - minX) / 512.0f)) : 0;
  g.Height = maxZ > minZ ? int32_t(std::ceil((maxZ - minZ) / 512.0f)) : 0;
  g.Capacity = capacity;
  g.CurrentCount = g.PreviousCount = 0;
}

void SwapObstacleGrid() {
  ObstacleGrid.PreviousCount = ObstacleGrid.CurrentCount;
  ObstacleGrid.CurrentCount = 0;
}

void ReportObstacleChanges() {
  ObstacleGrid.PreviousCount = ObstacleGrid.CurrentCount;
}

void ClearObstacleTracker() {
  ObstacleGrid.CurrentCount = 0;
}

void FreeObstacleTracker() {
  ObstacleGrid = ObstacleGridRecord{};
}
