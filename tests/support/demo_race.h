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
#include "game/demo_drive.h"
#include "race/stunt_camera.h"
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

// Every race opens with the start flight along the track to the grid; a
// test whose subject starts at the countdown skips it after the load, as a
// player does with the skip key (both race timers then stand where a race
// without the flight would have them).
inline void SkipStartFlight() {
  SkipStuntCameraFlight();
}

// A scripted driver's steering axis: toward the race line three points
// ahead of the car (the game's scripted drive steers the same way).
inline float SteerAlongRaceLine(const AutoStruct& car) {
  return ::SteerAlongRaceLine(car);
}

}  // namespace testsupport
