#pragma once

#include <cstdint>

#include "state/rigid_body.h"

// The obstacle lists of the race: everything the AI and the traffic must
// reckon with, listed once per simulation step by the obstacle tracker
// (traffic/obstacle_tracker.h), each under its key kind x 0x10000 + index,
// in ascending key order. The previous step's list stays beside it so the
// tracker can report what appeared and what vanished; the path planner reads
// the current one.

struct ObstacleItem {
  int32_t Key;
  IObstacleBase* Obstacle;
  // The obstacle's state when it was listed: the next step compares it with
  // the state then (the obstacle itself only knows its present one).
  int32_t State;
};

// Keys: the list a kind of object is registered in, times 0x10000, plus its
// index there.
enum : int32_t {
  kObstacleKeyCar = 0x10000,
  kObstacleKeyTrafficCar = 0x20000,
  kObstacleKeyTrailer = 0x30000,
  kObstacleKeyProp = 0x40000,
  kObstacleKeyHelicopter = 0x50000,
  kObstacleKeyTrigger = 0x60000,
};

// Two arrays of `Capacity` items; `Current` is this step's list, `Previous`
// the last step's. Both null (capacity 0) before the first race start.
struct ObstacleGridRecord {
  ObstacleItem* Current = nullptr;
  int32_t CurrentCount = 0;
  ObstacleItem* Previous = nullptr;
  int32_t PreviousCount = 0;
  int32_t Capacity = 0;
};
extern ObstacleGridRecord ObstacleGrid;
