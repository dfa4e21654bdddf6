#pragma once

// The demo race as the front end hands it over: the demo scenario, track 1,
// a single race with the cars of the catalogue columns `ids` on grid
// positions 1, 2, ... (the first one the player's).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <thread>
#include <vector>

#include "ai/race_line.h"
#include "cars/car_record.h"
#include "cars/player_controls.h"
#include "frame/input.h"
#include "frame/random.h"
#include "game/demo_drive.h"
#include "race/stunt_camera.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"

namespace testsupport {

inline RaceInfoRecord DemoRaceInfo(const std::vector<int32_t>& ids) {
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
inline RaceInfoRecord DemoRaceInfo(std::initializer_list<int32_t> ids) {
  return DemoRaceInfo(std::vector<int32_t>(ids));
}

// The car records and the race's records as at program start, the shared
// random generator too: the wear, the gearbox and the effects draw from it,
// so a race must not depend on what ran before it in the process.
inline void ResetRaceRecords() {
  InitCarArray();
  ResetRaceInfo();
  ResetRaceState();
  ResetRaceRules();
  ResetFrameClocks();
  g_RandomState = 7;
}

// Waits (without a clock) until the race loader thread has written its
// result. A full load clears LoaderBusy before it sets RaceLoaded, so the
// busy flag alone can read clear while neither RaceLoaded nor LoaderFailed
// is set yet. The thread stays open for the engine frame to close.
inline void WaitForRaceLoader() {
  while (LoaderBusy.load() || !(RaceLoaded.load() || LoaderFailed.load())) std::this_thread::yield();
}

// Every race opens with the start flight along the track to the grid; a
// test whose subject starts at the countdown skips it after the load, as a
// player does with the skip key (both race timers then stand where a race
// without the flight would have them).
inline void SkipStartFlight() {
  SkipStuntCameraFlight();
}

// A scripted driver's steering axis: toward the race line three points
// ahead of the car, or `lane` units to the right of it (the game's scripted
// drive steers the same way).
inline float SteerAlongRaceLine(const AutoStruct& car, float lane = 0.0f) {
  return ::SteerAlongRaceLine(car, lane);
}

// The scripted driver of the race tests: steers along the race line, holds
// `speed` (m/s) with the throttle alone and takes first gear out of neutral
// (the automatic gearbox does the rest).
inline void ScriptedDriverInput(const AutoStruct& car, PlayerInputRecord& in, float speed = 15.0f) {
  in.steering = ::SteerAlongRaceLine(car);
  in.throttle = car.State.Speed < speed ? 1.0f : 0.0f;
  in.brake = 0.0f;
  in.actions = in.actionsChanged = car.Drive.Gear == 0 ? uint32_t(kActGearUp) : 0u;
}

}  // namespace testsupport
