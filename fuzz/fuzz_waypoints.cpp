// Feeds arbitrary bytes to the waypoint loader (".wyp") beside a loaded
// road network: every stored or looked-up road segment must be one of the
// network's, and every route must build into an active route within the
// waypoint table or fail.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "track_fuzz.h"

namespace {

// A square loop of four straight roads, 1000 units a side, each way.
std::string LoopNetwork() {
  std::string f;
  auto put = [&f](const void* p, size_t n) { f.append(static_cast<const char*>(p), n); };
  const uint32_t header[12] = {0x52444E54, 0x0001000A, 4, 4, 8, 0, 0, 0, 0, 0, 0, 0};
  put(header, sizeof header);
  const float corner[4][3] = {{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
  for (int i = 0; i < 4; ++i) {
    put(corner[i], 12);
    const int16_t words[6] = {int16_t(2 * i), 2, 0, 0, 0, 0};
    put(words, sizeof words);
  }
  for (int i = 0; i < 4; ++i) {
    uint8_t s[396] = {};
    const int16_t ends[2] = {int16_t(i), int16_t((i + 1) % 4)};
    std::memcpy(s, ends, 4);
    float curve[13];
    for (int k = 0; k < 3; ++k) {
      curve[k] = corner[i][k];
      curve[3 + k] = corner[(i + 1) % 4][k];
      curve[6 + k] = curve[9 + k] = curve[3 + k] - curve[k];
    }
    curve[12] = 1000;
    std::memcpy(s + 4, curve, sizeof curve);
    put(s, sizeof s);
  }
  for (int i = 0; i < 4; ++i)
    for (int back = 0; back < 2; ++back) {
      uint8_t e[40] = {};
      const int16_t words[2] = {int16_t(i), int16_t(back ? (i + 3) % 4 : (i + 1) % 4)};
      std::memcpy(e, words, 4);
      const int16_t segment[2] = {int16_t(back ? (i + 3) % 4 : i), int16_t(back)};
      std::memcpy(e + 8, segment, 4);
      const float cost = 1000;
      std::memcpy(e + 36, &cost, 4);
      put(e, sizeof e);
    }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  track_fuzz::SetUpScenario();
  if (RoadNetwork.segmentCount == 0) {
    track_fuzz::Write("Scenarios/F/V1/Tracks/Roads.net", LoopNetwork());
    if (!LoadRoadNet("Scenarios\\F\\V1\\Tracks\\Roads.net")) __builtin_trap();
  }
  track_fuzz::Write("Scenarios/F/V1/F.wyp", data, size);
  if (!LoadWaypointFile("Scenarios\\F\\V1\\F.wyp")) {
    if (WaypointTables.routeCount != 0 || WaypointTables.waypoints) __builtin_trap();
    return 0;
  }
  const WaypointTablesRecord& t = WaypointTables;
  for (int32_t i = 0; i < t.waypointCount; ++i)
    if (t.waypoints[i].RoadSegment < -1 || t.waypoints[i].RoadSegment >= RoadNetwork.segmentCount)
      __builtin_trap();
  for (int32_t r = 0; r < t.routeCount && r < 64; ++r) {
    if (std::strlen(t.routes[r].Name) > 31) __builtin_trap();
    if (!BuildWaypointRoute(r, r % 2)) continue;
    if (ActiveRouteCount > t.waypointCount) __builtin_trap();
    for (int32_t k = 0; k < ActiveRouteCount; ++k)
      if (ActiveRoute[k].Pos[0] != t.waypoints[t.routes[r].FirstWaypoint + k].Pos[0] &&
          ActiveRoute[k].Pos[0] == ActiveRoute[k].Pos[0])
        __builtin_trap();
  }
  FreeActiveRoute();
  return 0;
}
