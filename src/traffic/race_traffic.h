#pragma once

#include <cstdint>

#include "state/race_info.h"

// The traffic, train and helicopter steps of a race load, a quick restart
// and an unload, and the traffic globals.
//
// The traffic load reads the scenario's street list
// ("Traffic\Streets\<scenario>.slt"), whose car count decides whether the race has traffic,
// creates the traffic manager and has it build its lane graph. Building the
// traffic cars from their types comes with the traffic cars themselves:
// until then no car is built. Trains and helicopters are not part of this
// build yet.

// One type line of the street list.
struct StreetListEntry {
  char typeName[16] = {};
  float speedFactor = 0;
  float secondValue = 0;  // file value + 1.0
  uint8_t byteValue = 0;
  char hornSound[64] = {};
  char sirenSound[65] = {};
  int16_t sirenTag = -1;  // -1: no siren
  int16_t builtCount = 0;
  int16_t maxCount = 0;  // 0 or less: no limit
};

extern int32_t TrafficCarCapacity;  // the street list's car count (0: no traffic)
extern int32_t StreetTypeCount;     // type lines read
extern float TrafficViewRadius;     // world units
extern float TrafficSpawnDistance;
extern float TrafficNearDistance;
extern int32_t TrafficSpareValue;
extern int32_t TrafficDensity;              // density percent of the street list, 50 at start
extern StreetListEntry* StreetListEntries;  // alive only while the traffic loads
extern int32_t TrafficCarsBuilt;            // cars built from their types

// The traffic of the race: the manager, the street list, the cars, the
// manager's lane graph.
void LoadTraffic(const RaceInfoRecord& info);
// Reads "Traffic\Streets\<scenario>.slt" into the street globals and
// StreetListEntries; the number of type lines (0: no traffic, and the race
// info's traffic density becomes 0).
int32_t LoadStreetList(const char* scenarioName);
void FreeStreetList();
// Every traffic car respawned and registered with the manager.
void ResetTrafficCars();
// Per traffic car: its sound voice slots back to none.
void ResetTrafficCarVoices();
// Stops every traffic car's voices.
void StopAllTrafficCarVoices();
// The manager's Clear and Init, when there is a manager.
void ClearTrafficMain();
void InitTrafficMain();
// The number of traffic cars the simulation works on (at most the built
// ones), and the number built.
void SetActiveTrafficCarCount(int32_t count);
int32_t SpawnedTrafficCarCount();
void FreeTrafficBuffers();
// The traffic types of the race: their number, and what the replay reads of
// one (its suspension travel limits in world units and its body model slot,
// -1 none); false for a type that does not exist.
int32_t TrafficTypeTotal();
bool TrafficTypeReplayFacts(int32_t type, float* travelMin, float* travelMax, int32_t* model);
// Frees the types and cars and deletes the traffic manager.
void FreeTrafficTypes();

// Trains and helicopters of the scenario folder "Scenarios\<name>\V<n>".
void LoadTrains(const char* scenarioFolder);
void LoadHelis(const char* scenarioFolder);
void FreeTrains();
void FreeHelis();
