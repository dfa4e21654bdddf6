#pragma once

#include <cstdint>

#include "state/race_info.h"
#include "traffic/helis.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_load.h"
#include "traffic/trains.h"

// The traffic, train and helicopter steps of a race load, a quick restart
// and an unload, and the traffic globals.
//
// The traffic load (traffic_load.h) builds the traffic cars from the
// scenario's street list and their types and has the traffic manager build
// its lane graph. Trains (trains.h) and helicopters (helis.h) run on the
// rail paths.

// Every traffic car's voices stopped and its siren off (race start).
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
// The traffic types of the race: their number, and what the replay reads of
// one (its suspension travel limits in world units and its body model slot,
// -1 none); false for a type that does not exist.
int32_t TrafficTypeTotal();
bool TrafficTypeReplayFacts(int32_t type, float* travelMin, float* travelMax, int32_t* model);
