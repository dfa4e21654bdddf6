// The traffic load of a race: the traffic manager, the scenario's street
// list and, when the list asks for cars, the manager's lane graph.
//
// Street list "Traffic\Streets\<scenario>.slt" (text reader format). The
// first line: car count, view radius, type line count, spawn distance, near
// distance (each distance x 10, 0 for the default), a value kept unread and
// optionally the density percent. Then one line per type: name, speed
// factor, a second value, a byte value, the most cars of the type (0 or
// less: no limit), optionally a horn sound name and a siren sound name with
// its tag.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/debug_log.h"
#include "frame/text_reader.h"
#include "state/traffic_car.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_main.h"

int32_t TrafficCarCapacity = 0;
int32_t StreetTypeCount = 0;
float TrafficViewRadius = 0;
float TrafficSpawnDistance = 0;
float TrafficNearDistance = 0;
int32_t TrafficSpareValue = 0;
int32_t TrafficDensity = 50;
StreetListEntry* StreetListEntries = nullptr;
int32_t TrafficCarsBuilt = 0;

namespace {

// Most cars a street list may ask for; in the single race and the training
// a scenario has at most 250.
constexpr int32_t kMaxTrafficCars = 32767;
constexpr int32_t kMaxOpenRaceTrafficCars = 250;

// A name cut to its field.
void CopyName(char* out, size_t size, const char* name) {
  size_t n = 0;
  for (; n + 1 < size && name[n]; ++n) out[n] = name[n];
  out[n] = 0;
}

}  // namespace

void FreeStreetList() {
  delete[] StreetListEntries;
  StreetListEntries = nullptr;
}

int32_t LoadStreetList(const char* scenarioName) {
  // 1.
  TrafficCarCapacity = 0;
  StreetTypeCount = 0;
  FreeStreetList();
  char path[260];
  std::snprintf(path, sizeof path, "Traffic\\Streets\\%s.slt", scenarioName);
  TextReader reader;
  if (!reader.Load(path) || !reader.NextLine()) {
    RaceInfo.TrafficDensity = 0;
    return 0;
  }
  // 2. The header.
  reader.NextToken();
  int32_t cars = reader.TokenInt();
  reader.NextToken();
  TrafficViewRadius = reader.TokenFloat() * 10.0f;
  reader.NextToken();
  const int32_t types = reader.TokenInt();
  reader.NextToken();
  TrafficSpawnDistance = reader.TokenFloat() * 10.0f;
  if (TrafficSpawnDistance == 0.0f) TrafficSpawnDistance = 2.0f * TrafficViewRadius;
  reader.NextToken();
  TrafficNearDistance = reader.TokenFloat() * 10.0f;
  if (TrafficNearDistance == 0.0f) TrafficNearDistance = 1.25f * TrafficViewRadius;
  reader.NextToken();
  TrafficSpareValue = reader.TokenInt();
  if (reader.NextToken()) TrafficDensity = std::min(reader.TokenInt(), 100);
  if (cars < 0 || cars > kMaxTrafficCars) {
    DebugLog("Traffic: %s asks for %d cars; it gets %d\n", path, cars, std::clamp(cars, 0, kMaxTrafficCars));
    cars = std::clamp(cars, 0, kMaxTrafficCars);
  }
  if ((RaceType == 1 || RaceType == 2) && cars > kMaxOpenRaceTrafficCars) cars = kMaxOpenRaceTrafficCars;
  TrafficCarCapacity = cars;
  // 3.
  if (types >= 1 && types <= kMaxTrafficCars)
    StreetListEntries = new (std::nothrow) StreetListEntry[size_t(types)];
  if (!StreetListEntries) {
    if (types >= 1) DebugLog("Traffic: %s: %d type lines cannot be kept\n", path, types);
    RaceInfo.TrafficDensity = 0;
    TrafficCarCapacity = 0;
    return 0;
  }
  // 4. The type lines; a list that ends early has as many types as lines.
  for (int32_t i = 0; i < types && reader.NextLine(); ++i) {
    StreetListEntry& e = StreetListEntries[i];
    reader.NextToken();
    CopyName(e.typeName, sizeof e.typeName, reader.token);
    reader.NextToken();
    e.speedFactor = reader.TokenFloat();
    reader.NextToken();
    e.secondValue = reader.TokenFloat() + 1.0f;
    reader.NextToken();
    e.byteValue = uint8_t(reader.TokenInt());
    reader.NextToken();
    e.maxCount = int16_t(std::clamp(reader.TokenInt(), -1, int32_t(INT16_MAX)));
    if (reader.NextToken()) CopyName(e.hornSound, sizeof e.hornSound, reader.token);
    if (reader.NextToken()) {
      CopyName(e.sirenSound, sizeof e.sirenSound, reader.token);
      reader.NextToken();
      e.sirenTag = int16_t(std::clamp(reader.TokenInt(), -1, int32_t(INT16_MAX)));
    }
    StreetTypeCount = i + 1;
  }
  if (StreetTypeCount < types)
    DebugLog("Traffic: %s names %d types but has %d type lines\n", path, types, StreetTypeCount);
  if (StreetTypeCount == 0) {
    FreeStreetList();
    RaceInfo.TrafficDensity = 0;
    TrafficCarCapacity = 0;
  }
  return StreetTypeCount;
}

void LoadTraffic(const RaceInfoRecord& info) {
  // 1. and 2.
  CreateTrafficMain();
  TrafficCarsBuilt = 0;
  TrafficCarCount = 0;
  LoadStreetList(info.ScenarioName);
  if (TrafficCarCapacity == 0) {
    FreeStreetList();
    return;
  }
  // 3. to 7. The cars come from their types; none is built yet.
  // 8. and 9.
  FreeStreetList();
  if (TrafficManagerOwner) TrafficManagerOwner->Init();
}
