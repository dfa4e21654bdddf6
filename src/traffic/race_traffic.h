#pragma once

#include <cstdint>

#include "state/race_info.h"

// The traffic, train and helicopter steps of a race load, a quick restart
// and an unload. The traffic manager, the trains and the helicopters are not
// part of this build yet: a race has no traffic car, train or helicopter,
// and these entry points keep what little state there is.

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
// The traffic types of the race: their number, and what the replay reads of
// one (its suspension travel limits in world units and its body model slot,
// -1 none); false for a type that does not exist.
int32_t TrafficTypeTotal();
bool TrafficTypeReplayFacts(int32_t type, float* travelMin, float* travelMax, int32_t* model);
void FreeTrafficTypes();

// Trains and helicopters of the scenario folder "Scenarios\<name>\V<n>".
void LoadTrains(const char* scenarioFolder);
void LoadHelis(const char* scenarioFolder);
void FreeTrains();
void FreeHelis();
