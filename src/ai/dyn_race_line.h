#pragma once

#include <cstdint>
#include <memory>

class RoadNet;
struct AutoStruct;

// A car's path planner on the road network: four candidate path levels and
// a merged path of 96 entries each, and a pool of 128 nodes. The planning
// itself follows with the AI driver; so far the planner is made, bound to the
// road network, reset and freed with its car.
struct DynPathEntry {
  int32_t Segment;
  float T;
  float Pos[3];
};
struct DynPathNode {
  int32_t Node;
  int32_t Parent;
  float Cost;
};

class DynRaceLine {
 public:
  static constexpr int kPathLevels = 4;
  static constexpr int kPathEntries = 96;
  static constexpr int kPoolNodes = 128;

  // Defaults: blend factor 0.5, look-ahead 2000 and 10, no paths.
  void Init();
  // Frees earlier paths, binds the planner to `net` and allocates its paths
  // and node pool; false when memory runs out (the planner is then empty).
  bool Allocate(RoadNet* net);
  // Frees the paths and the pool.
  void Free();
  // The planning state back to its start (targets, timers, blend factor,
  // look-ahead).
  DynRaceLine* Reset();

  RoadNet* Net = nullptr;
  std::unique_ptr<DynPathEntry[]> Paths[kPathLevels];
  std::unique_ptr<DynPathEntry[]> Merged;
  std::unique_ptr<DynPathNode[]> Pool;
  int32_t PathCounts[kPathLevels] = {};
  int32_t MergedCount = 0;
  float TargetMatrix[9] = {};
  float TargetOffsets[3] = {};
  float Blend = 0.5f;
  float Values[3] = {};
  int32_t Counters[2] = {};
  float LookAhead = 2000.0f;
  float LookAheadSteps = 10.0f;
};

// A planner for a car of the race when the scenario's road network holds
// nodes, else null.
DynRaceLine* CreateCarAiModule();
void FreeCarAiModule(DynRaceLine* module);

// Tracks the car's position on the road network (segment and t). Without a
// road network the car has none.
void UpdateRoadPosition(AutoStruct* car);
