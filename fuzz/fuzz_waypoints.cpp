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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  track_fuzz::SetUpScenario();
  if (RoadNetwork.segmentCount == 0) {
    track_fuzz::Write(
        "Scenarios/F/V1/Tracks/Roads.net",
        track_fuzz::LoopRoadNetwork({{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}}));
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
