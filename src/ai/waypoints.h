#pragma once

#include <cstdint>

#include "state/active_route.h"

// Waypoint routes of a scenario ("<name>.wyp"): named point-to-point courses
// through the open world, and the active route of the race built from one of
// them (or from the race line).

struct WaypointRoute {
  char Name[32];
  int16_t FirstWaypoint;
  int16_t WaypointCount;
};

struct Waypoint {
  float Pos[3];
  float AxesT[9];  // the file's frame, transposed
  int16_t WaypointModel;
  int16_t ParamWord;
  int16_t RoadSegment;  // nearest road-network segment, -1 none
  float RoadT;
};

struct WaypointTablesRecord {
  WaypointRoute* routes = nullptr;
  int32_t routeCount = 0;
  Waypoint* waypoints = nullptr;
  int32_t waypointCount = 0;
};
extern WaypointTablesRecord WaypointTables;

// Reads the routes and waypoints (the tables are freed first). False (and
// empty tables) on a missing file, a wrong magic, a version above 0x10001, a
// file that does not hold its records or no memory. Version 0x10000 files
// carry no road positions: each waypoint's nearest segment of the loaded
// road network is looked up. A stored segment the network lacks reads as
// none (-1); a route whose waypoints run past the table is kept but cannot
// be built (both logged with the file's name).
bool LoadWaypointFile(const char* path);
// Builds the race's active route (state/active_route.h) from route `route`: style 0 shows the waypoints'
// models, any other style none. False for a route outside the table or one
// whose waypoints lie outside the waypoint table.
bool BuildWaypointRoute(int32_t route, int32_t style);
void FreeWaypoints();
// FreeWaypoints at program exit (run by the static clean-up).
void FreeWaypointsAtExit();
// Frees the active route: count 0, offset 1.
void FreeActiveRoute();
