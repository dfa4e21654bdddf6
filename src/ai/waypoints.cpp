/*
 * Keeps a scenario's waypoint routes in two tables and turns one route at a time into the active
 * route of the race. A load fills the tables from the file, and a route names its waypoints by
 * first index and count. Building a route copies those waypoints into a separate array, so the
 * active route stays valid if the tables are freed, and each of the two has its own free function.
 */
#include "ai/waypoints.h"

#include <cstring>
#include <new>

#include "ai/road_net.h"
#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"

WaypointTablesRecord WaypointTables;

namespace {

constexpr uint32_t kWaypointMagic = 0x57415950;  // "PYAW"
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kRouteRecordSize = 68;
constexpr uint32_t kWaypointRecordSize = 84;

// For failures once the file is open: it also frees whatever tables were already allocated, so the
// caller is left with empty ones.
bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Waypoint file %s: %s\n", path, why);
  CloseGameFile(f);
  FreeWaypoints();
  return false;
}

}  // namespace

bool LoadWaypointFile(const char* path) {
  FreeWaypoints();
  GameFile* f = OpenGameFile(path);
  if (!f) return false;
  uint8_t h[kHeaderSize];
  if (ReadGameFile(f, h, kHeaderSize) != kHeaderSize) return Fail(f, path, "header cut short");
  const ByteReader header(h);
  const int32_t version = header.S32(4), routes = header.S32(8), waypoints = header.S32(12);
  if (header.U32(0) != kWaypointMagic || version > 0x10001)
    return Fail(f, path, "not a waypoint file of a known version");
  // Negative counts are ruled out first, and the sizes are added in 64 bits, so huge counts cannot
  // wrap round to a small total.
  if (routes < 0 || waypoints < 0 ||
      uint64_t(routes) * kRouteRecordSize + uint64_t(waypoints) * kWaypointRecordSize > f->left)
    return Fail(f, path, "file ends before its records");
  WaypointTablesRecord& t = WaypointTables;
  t.routes = routes > 0 ? new (std::nothrow) WaypointRoute[size_t(routes)]() : nullptr;
  t.waypoints = waypoints > 0 ? new (std::nothrow) Waypoint[size_t(waypoints)]() : nullptr;
  if ((routes > 0 && !t.routes) || (waypoints > 0 && !t.waypoints)) return Fail(f, path, "no memory");
  t.routeCount = routes;
  t.waypointCount = waypoints;
  uint8_t r[kWaypointRecordSize];
  // Both readers look into the same buffer, which each read below refills; a route record uses its
  // first 68 bytes.
  const ByteReader routeRecord(r, kRouteRecordSize), record(r);
  int32_t badSegments = 0;
  for (int32_t i = 0; i < routes; ++i) {
    ReadGameFile(f, r, kRouteRecordSize);
    WaypointRoute& route = t.routes[i];
    routeRecord.Copy(route.Name, 0, 31);
    route.Name[31] = 0;
    route.WaypointCount = routeRecord.S16(32);
    route.FirstWaypoint = routeRecord.S16(34);
  }
  for (int32_t i = 0; i < waypoints; ++i) {
    ReadGameFile(f, r, kWaypointRecordSize);
    Waypoint& w = t.waypoints[i];
    w.WaypointModel = record.S16(0);
    w.ParamWord = record.S16(2);
    record.Floats(w.Pos, 4, 3);
    float axes[9];
    record.Floats(axes, 16, 9);
    // Transposes the frame: the file's element at row 0, column 2 (axes[2]) goes to AxesT[6].
    // BuildWaypointRoute turns it back.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) w.AxesT[col * 3 + row] = axes[row * 3 + col];
    // The road network must be loaded before a file of this version, as the lookup searches it
    // now.
    if (version == 0x10000) {  // these files store no road position: look it up
      w.RoadSegment = int16_t(RoadNetwork.FindNearestSegment(w.Pos, nullptr, 0, &w.RoadT));
    } else {
      w.RoadSegment = record.S16(52);
      w.RoadT = record.F32(56);
      if (w.RoadSegment < -1 || w.RoadSegment >= RoadNetwork.segmentCount) {
        w.RoadSegment = -1;
        ++badSegments;
      }
    }
  }
  CloseGameFile(f);
  if (badSegments > 0)
    DebugLog("Waypoint file %s: %d waypoints name a road segment the network lacks; they have none\n", path,
             badSegments);
  // Bad routes are only reported here, so the numbers of the other routes do not shift;
  // BuildWaypointRoute repeats the test and refuses them.
  for (int32_t i = 0; i < routes; ++i) {
    const WaypointRoute& route = t.routes[i];
    if (route.WaypointCount < 0 || route.FirstWaypoint < 0 ||
        route.FirstWaypoint + route.WaypointCount > waypoints)
      DebugLog("Waypoint file %s: route %d (\"%s\") names waypoints %d + %d of %d; it cannot be driven\n",
               path, i, route.Name, route.FirstWaypoint, route.WaypointCount, waypoints);
  }
  return true;
}

bool BuildWaypointRoute(int32_t route, int32_t style) {
  FreeActiveRoute();
  // Set before the checks, so it holds the requested number even when the build fails.
  ActiveRouteIndex = route;
  const WaypointTablesRecord& t = WaypointTables;
  if (route < 0 || route >= t.routeCount) return false;
  const WaypointRoute& r = t.routes[route];
  const int32_t first = r.FirstWaypoint, count = r.WaypointCount;
  if (count < 0 || first < 0 || first + count > t.waypointCount) {
    DebugLog("Waypoint route %d (\"%s\") names waypoints %d + %d of %d\n", route, r.Name, first, count,
             t.waypointCount);
    return false;
  }
  // A route without waypoints succeeds and leaves no active route, so callers must look at
  // ActiveRouteCount.
  if (count == 0) return true;
  ActiveRoute = new (std::nothrow) RouteWaypoint[size_t(count)]();
  if (!ActiveRoute) return false;
  ActiveRouteCount = count;
  for (int32_t k = 0; k < count; ++k) {
    const Waypoint& w = t.waypoints[first + k];
    RouteWaypoint& e = ActiveRoute[k];
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) e.Axes[row * 3 + col] = w.AxesT[col * 3 + row];
    e.WaypointModel = style == 0 ? w.WaypointModel : int16_t(-1);
    e.LinkWord = style == 0 ? int16_t(-1) : int16_t(0);
    e.Marker = -1;
    e.ParamWord = w.ParamWord;
    std::memcpy(e.Pos, w.Pos, sizeof(e.Pos));
    e.Active = 0;
    e.Anim = 0;
    e.PassTime = -1;
  }
  for (int32_t k = 0; k + 1 < count; ++k) {
    ActiveRoute[k].HasNext = 1;
    std::memcpy(ActiveRoute[k].NextPos, ActiveRoute[k + 1].Pos, sizeof(float) * 3);
  }
  // The last entry has no successor; its NextPos stays zero from the allocation.
  ActiveRoute[count - 1].HasNext = 0;
  return true;
}

void FreeWaypoints() {
  delete[] WaypointTables.routes;
  delete[] WaypointTables.waypoints;
  // Null pointers and zero counts make a second call harmless, as happens when a load or the exit
  // clean-up follows a free.
  WaypointTables = WaypointTablesRecord{};
}

void FreeActiveRoute() {
  delete[] ActiveRoute;
  ActiveRoute = nullptr;
  ActiveRouteCount = 0;
  RouteCountOffset = 1;
}

void FreeWaypointsAtExit() {
  FreeWaypoints();
}

namespace {

// The tables go with the program, like the road network.
struct WaypointsAtExit {
  // The tables record has no destructor of its own, so its pointers still hold when this one runs
  // at exit.
  ~WaypointsAtExit() { FreeWaypointsAtExit(); }
} g_WaypointsAtExit;

}  // namespace
