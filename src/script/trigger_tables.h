#pragma once

#include <cstdint>

#include "state/trigger_records.h"

// Trigger tables: after a trigger file's chunk or a mission script has run,
// the script table that bears each trigger's name becomes the extension of
// the trigger's handle, and three of its fields give the trigger a role:
// `Group` puts the dynamic props inside the volume into an object group
// (0..255), `Obstacle = true` makes the volume an obstacle for the AI and
// the traffic (TriggerObstacles), `Marker` makes the race frame draw a marker
// of that kind (0..5) at it while it is active (TriggerMarkers).

// Program start: every obstacle slot empty.
void InitTriggerObstacles();
// Empties the obstacle and the marker list.
void ClearTriggerObstaclesAndMarkers();
// The record array moved: obstacles and markers follow their records.
void RepointTriggerObstaclesAndMarkers(const TriggerRecord* oldRecords, TriggerRecord* newRecords,
                                       int32_t count);

// Binds every trigger's script table and rebuilds the obstacle and marker
// lists and the props' group tags from the tables' fields.
void BindTriggerTables();
