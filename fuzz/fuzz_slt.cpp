// Feeds arbitrary bytes to the street-list loader as
// "Traffic\Streets\Fuzz.slt", then builds the traffic of that list from the
// one small type "A" of the tree: every name must stay inside its field, the
// counts inside their arrays, and the slot draws must end whatever the list
// asks for.
#include <cstdint>
#include <cstring>

#include "cars/trailers.h"
#include "fuzz_support.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "traffic/traffic_load.h"
#include "writers/traffic_writer.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Terminated(const char* field, size_t size) {
  return std::memchr(field, 0, size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  testsupport::TrafficTypeFiles a;
  a.name = "A";
  a.definition = testsupport::MakeTrafficDefinition("A");
  a.medium = a.low = false;
  for (const auto& [rel, bytes] : testsupport::TrafficTypeFileSet(a)) fuzz_support::WriteTreeFile(rel, bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("Traffic/Streets/Fuzz.slt", data, size)) return 0;
  RaceType = 1;  // at most 250 cars
  const int32_t lines = LoadStreetList("Fuzz");
  Check(lines == StreetTypeCount);
  Check(TrafficCarCapacity >= 0 && TrafficCarCapacity <= 250);
  Check(TrafficDensity <= 100);
  for (int32_t i = 0; i < lines; ++i) {
    const StreetListEntry& e = StreetListEntries[i];
    Check(Terminated(e.typeName, sizeof e.typeName) && Terminated(e.hornSound, sizeof e.hornSound) &&
          Terminated(e.sirenSound, sizeof e.sirenSound));
    Check(!e.usable || (std::strstr(e.typeName, "..") == nullptr && !std::strpbrk(e.typeName, "\\/:")));
  }
  // The whole load of the list, at most 64 cars (the slots must all end).
  if (TrafficCarCapacity <= 64) {
    std::strcpy(RaceInfo.ScenarioName, "Fuzz");
    RaceInfo.TrafficDensity = 100;
    LoadTraffic(RaceInfo);
    Check(TrafficCarsBuilt >= 0 && TrafficCarsBuilt <= TrafficCarCapacity);
    Check(TrafficTypeCount == TrafficCarsBuilt);
    Check(TrafficCarCount <= TrafficCarsBuilt);
    for (int32_t i = 0; i < TrafficCarsBuilt; ++i) Check(TrafficCarArray[i].TypeIndex == i);
  }
  FreeTrafficTypes();
  FreeTrafficBuffers();
  FreeAllTrailers();
  return 0;
}
