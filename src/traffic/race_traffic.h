#pragma once

#include <cstdint>

#include "state/race_info.h"

// The traffic, train and helicopter steps of a race load, a quick restart
// and an unload, and the obstacle tracker's grid. The traffic manager, the
// trains and the helicopters are not part of this build yet: a race has no
// traffic car, train or helicopter, and these entry points keep what little
// state there is (the obstacle grid's extent and capacity).

// The traffic of the race (street list, traffic cars and their types).
void LoadTraffic(const RaceInfoRecord& info);
// Every traffic car respawned and registered with the manager.
void ResetTrafficCars();
// Per traffic car: its sound voice slots back to none.
void ResetTrafficCarVoices();
// Stops every traffic car's voices.
void StopAllTrafficCarVoices();
// The traffic manager's lane graph and lists freed / rebuilt; the number of
// active traffic cars.
void ClearTrafficMain();
void InitTrafficMain();
void SetActiveTrafficCarCount(int32_t count);
int32_t SpawnedTrafficCarCount();
// The capacity of the traffic car array.
int32_t TrafficCarCapacity();
void FreeTrafficBuffers();
void FreeTrafficTypes();

// Trains and helicopters of the scenario folder "Scenarios\<name>\V<n>".
void LoadTrains(const char* scenarioFolder);
void LoadHelis(const char* scenarioFolder);
void FreeTrains();
void FreeHelis();

// The obstacle tracker's grid of 512-unit cells over the level, with room for
// `capacity` items.
struct ObstacleGridRecord {
  float MinX = 0, MaxX = 0, MinZ = 0, MaxZ = 0;
  int32_t Width = 0, Height = 0;
  int32_t Capacity = 0;
  int32_t CurrentCount = 0, PreviousCount = 0;
};
extern ObstacleGridRecord ObstacleGrid;
void CreateObstacleGrid(float minX, float maxX, float minZ, float maxZ, int32_t capacity);
// This step's items become the previous ones; the cells are emptied.
void SwapObstacleGrid();
// Reports the obstacles that appeared and vanished since the last report.
void ReportObstacleChanges();
// Empties the tracker's lists (every obstacle counts as gone at the next
// report) / frees its arrays.
void ClearObstacleTracker();
void FreeObstacleTracker();
