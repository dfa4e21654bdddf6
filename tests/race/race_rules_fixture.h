#pragma once

// Cars on a closed loop of race-line points for the race rules: every
// point 10 units apart along +z, course edges 50 units to each side; the
// cars are moved by hand (their race-line position set directly).

#include <gtest/gtest.h>

#include "ai/race_line.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "race/race_rules.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"
#include "support/demo_race.h"

namespace race_rules_fixture {

class RulesTest : public testing::Test {
 protected:
  static constexpr int kPoints = 100;  // a lap of 1000 units

  void SetUp() override {
    testsupport::ResetRaceRecords();
    saved_ = g_RaceRulesHooks;
    g_RaceRulesHooks = RaceRulesHooks{};
    g_RaceRulesHooks.addTickerMessage = [](AutoStruct*, const char* text) { Tickers().push_back(text); };
    Tickers().clear();
    FrameTime = 0.1f;
  }
  void TearDown() override {
    g_RaceRulesHooks = saved_;
    FreeRaceLine();
    if (ownRoute_) {
      delete[] ActiveRoute;
      ActiveRoute = nullptr;
      ActiveRouteCount = 0;
    }
    ResetRaceRules();
    ResetRaceInfo();
    InitCarArray();  // fresh records for the next test, as the test main left them
  }

  static std::vector<std::string>& Tickers() {
    static std::vector<std::string> lines;
    return lines;
  }

  void MakeLoop() {
    FreeRaceLine();
    RaceLine = new RaceLinePoint[kPoints + 1]();
    for (int i = 0; i <= kPoints; ++i) {
      RaceLinePoint& p = RaceLine[i];
      p.Pos[2] = 10.0f * float(i);
      p.Dist = 10.0f * float(i);
      const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      for (int k = 0; k < 9; ++k) p.Axes[k] = axes[k];
      p.LeftLimit = -500;
      p.RightLimit = 500;
    }
    RaceLineCount = kPoints;
    RaceLineClosed = true;
    RaceLineLength = 10.0f * kPoints;
  }

  // `count` racing cars on grid positions 1.., held at the start.
  void MakeCars(int count, int type) {
    CarCount = count;
    RaceType = type;
    RaceInfo.RaceMode = type;
    PlayerCarIndex = ViewedCarIndex = 0;
    for (int i = 0; i < count; ++i) {
      AutoStruct& car = CarArray[i];
      car.SlotIndex = i;
      car.Present = car.Racing = 1;
      car.Flags = CF_StartHold | 0xF;
      if (i != 0) car.Flags |= CF_Computer;
      car.Race.Position = i + 1;
      car.Race.Reset.TrackPoint = car.Race.Reset.RoadSegment = -1;
      car.WaterLevel = kNoWaterLevel;
      car.Rot[0] = car.Rot[4] = car.Rot[8] = 1.0f;
      RaceInfo.Entries[i].StartPos = uint16_t(i + 1);
      ResetCarRaceRules(&car);
    }
    RaceState = 0;
    RaceStateTimer = 0.0f;
    RaceRunning = LapsFinishRace = StartDelayApplied = 0;
    AfterRaceWait = -1.0f;
  }

  // Puts the car at distance `d` along the loop (the race-line position as
  // the track code would keep it).
  void PlaceOnLine(AutoStruct& car, float d, float lateral = 0.0f) {
    const float lap = 10.0f * kPoints;
    while (d < 0) d += lap;
    while (d >= lap) d -= lap;
    car.Track.Point = int32_t(d / 10.0f);
    car.Track.Dist = d;
    car.Track.Lateral = lateral;
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) car.Track.LineAxes[k] = axes[k];
    car.Pos[0] = lateral;
    car.Pos[2] = d;
  }

  void OwnRoute(int count) {
    if (ownRoute_) delete[] ActiveRoute;
    ActiveRoute = new RouteWaypoint[size_t(count)]();
    ActiveRouteCount = count;
    ownRoute_ = true;
    for (int g = 0; g < count; ++g) {
      RouteWaypoint& w = ActiveRoute[g];
      const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      for (int k = 0; k < 9; ++k) w.Axes[k] = axes[k];
      w.PassTime = -1.0f;
    }
  }

  RaceRulesHooks saved_;
  bool ownRoute_ = false;
};

}  // namespace race_rules_fixture
