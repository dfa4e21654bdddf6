#pragma once

// The demo race as the front end hands it over: the demo scenario, track 1,
// a single race with the cars of the catalogue columns `ids` on grid
// positions 1, 2, ... (the first one the player's).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "ai/race_line.h"
#include "cars/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"

namespace testsupport {

inline RaceInfoRecord DemoRaceInfo(std::initializer_list<int32_t> ids) {
  RaceInfoRecord r;
  std::snprintf(r.ScenarioName, sizeof r.ScenarioName, "Demo");
  r.ScenarioVariant = -1;
  r.TrackNumber = 1;
  r.StartColumn = 1;
  r.RaceMode = 1;
  r.TotalLaps = 1;
  r.CarCount = int32_t(ids.size());
  int i = 0;
  for (int32_t id : ids) {
    RaceInfoEntry& e = r.Entries[i];
    e.CarId = id;
    e.PaintVariant = -1;
    std::snprintf(e.VinylName, sizeof e.VinylName, "none");
    std::snprintf(e.RimName, sizeof e.RimName, "none");
    e.StartPos = uint16_t(i + 1);
    e.StartSlot = -1;
    r.ControlPlayer[i] = i == 0 ? 0 : -1;
    ++i;
  }
  return r;
}

// The car records and the race's records as at program start.
inline void ResetRaceRecords() {
  InitCarArray();
  ResetRaceInfo();
  ResetRaceState();
  ResetRaceRules();
  ResetFrameClocks();
}

// A scripted driver's steering axis: toward the race line three points
// ahead of the car.
inline float SteerAlongRaceLine(const AutoStruct& car) {
  if (RaceLineCount <= 0) return 0.0f;
  const RaceLinePoint& p = RaceLine[(car.Track.Point + 3) % RaceLineCount];
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = p.Pos[i] - car.Pos[i];
  const float x = d[0] * car.Rot[0] + d[1] * car.Rot[3] + d[2] * car.Rot[6];
  const float z = d[0] * car.Rot[2] + d[1] * car.Rot[5] + d[2] * car.Rot[8];
  return std::clamp(2.0f * std::atan2(x, z), -1.0f, 1.0f);
}

}  // namespace testsupport
