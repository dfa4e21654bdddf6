#pragma once

#include <cstdint>

// A position on the race line; every car keeps one (and a copy from the
// step before). The AI's track code (UpdateTrackPos) keeps it current; the
// car and race code read it.
struct TrackPos {
  int32_t Point = 0;  // the race-line point behind the position
  float Dist = 0;
  float Frac = 0;  // weight toward Point + 1, not clamped
  float Lateral = 0;
  float KiLateral = 0;
  float KiDist = 0;
  float KiOffset = 0;
  float LeftLimit = 0;  // units
  float RightLimit = 0;
  float LinePos[3] = {};
  float LineAxes[9] = {};   // interpolated Axes, orthonormalised
  float DriveAxes[9] = {};  // row-major; columns right, up, toward the ideal line ahead
  float SideMargin = 0;
  bool OnRoad = false;
};
