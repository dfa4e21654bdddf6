#include "ai/dyn_race_line.h"

#include <new>

#include "ai/road_net.h"
#include "state/car_record.h"

void DynRaceLine::Init() {
  Free();
  Reset();
}

bool DynRaceLine::Allocate(RoadNet* net) {
  Free();
  Net = net;
  for (auto& p : Paths) p.reset(new (std::nothrow) DynPathEntry[kPathEntries]());
  Merged.reset(new (std::nothrow) DynPathEntry[kPathEntries]());
  Pool.reset(new (std::nothrow) DynPathNode[kPoolNodes]());
  bool ok = Merged && Pool;
  for (auto& p : Paths) ok = ok && p;
  if (!ok) Free();
  return ok;
}

void DynRaceLine::Free() {
  for (auto& p : Paths) p.reset();
  Merged.reset();
  Pool.reset();
  for (int32_t& c : PathCounts) c = 0;
  MergedCount = 0;
  Net = nullptr;
}

DynRaceLine* DynRaceLine::Reset() {
  for (float& v : TargetMatrix) v = 0.0f;
  for (float& v : TargetOffsets) v = 0.0f;
  for (float& v : Values) v = 0.0f;
  Counters[0] = Counters[1] = 0;
  Blend = 0.5f;
  LookAhead = 2000.0f;
  LookAheadSteps = 10.0f;
  return this;
}

DynRaceLine* CreateCarAiModule() {
  if (RoadNetwork.nodeCount <= 0) return nullptr;
  DynRaceLine* module = new (std::nothrow) DynRaceLine;
  if (!module) return nullptr;
  module->Init();
  if (!module->Allocate(&RoadNetwork)) {
    delete module;
    return nullptr;
  }
  return module;
}

void FreeCarAiModule(DynRaceLine* module) {
  if (!module) return;
  module->Free();
  delete module;
}

void UpdateRoadPosition(AutoStruct* car) {
  if (RoadNetwork.segmentCount <= 0) car->Ai.RoadSegment = -1;
}
