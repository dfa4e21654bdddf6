#pragma once

#include <cstdint>

// The race's active route: the gates, flags and arrows of a waypoint or
// checkpoint course, one entry per gate. The AI's route builders make it
// (from a route of the scenario's waypoint file, or from the race line);
// race control switches the gates on and off and fades them, the race's
// marker choice and the waypoint objective give them their models; the
// scenario drawing shows them and the HUD points at them. The race-line
// point of each gate of a race-line course stands in RaceInfo.Checkpoints.
struct RouteWaypoint {
  int16_t WaypointModel;  // model of the gate, -1 none
  int16_t ParamWord;
  int16_t LinkWord;
  int16_t Marker;   // model of the flag over the gate, -1 none
  uint8_t Active;   // the gate currently targeted
  uint8_t HasNext;  // every entry but the last: the flag's arrow points at NextPos
  float Pos[3];
  float NextPos[3];
  // Row-major, columns right, up, forward. Its element in row 1, column 1
  // also scales the height of the next-checkpoint arrow.
  float Axes[9];
  float Anim;  // the gate's visibility, 0..1
  float PassTime;
};

extern RouteWaypoint* ActiveRoute;
extern int32_t ActiveRouteCount;
extern int32_t ActiveRouteIndex;  // route number last requested, -1 none
extern int32_t RouteCountOffset;  // 1 after every build
