#pragma once

#include <cstdint>

struct TriggerEntry;

// What the traffic asks of the subsystems above it (the mission scripts'
// trigger volumes). The game fills these in at start-up; a hook left empty
// is skipped.
struct TrafficHooks {
  // Queries the trigger volumes the segment from `from` to `to` touched for
  // an object of `category`, keeps its entry list (`*count` of at most
  // `capacity`) and raises the triggers' events with the object
  // `objectIndex` of the script table `tableName`.
  void (*testObjectTriggers)(const float* from, const float* to, uint32_t category, TriggerEntry* entries,
                             int32_t* count, int32_t capacity, const char* tableName,
                             int32_t objectIndex) = nullptr;
};
extern TrafficHooks g_TrafficHooks;
