#pragma once

// Race lines for the AI driver's tests and cars on them: every car is a
// stand-in (tests/support/stand_in_driving.h) driven by the AI unless it is
// the player's; the race records start as at program start.

#include <cmath>

#include "ai/ki_driver.h"
#include "cars/car_record.h"
#include "frame/random.h"
#include "state/race_rules.h"
#include "support/stand_in_driving.h"
#include "track_fixture.h"

namespace ki_fixture {

using testsupport::TrkFile;

// Every point of the line gets the lane limits `left`..`right` (units).
inline void SetLimits(TrkFile& f, float left, float right) {
  for (testsupport::TrkPoint& p : f.points) {
    p.leftLimit = int16_t(left * 10);
    p.rightLimit = int16_t(right * 10);
  }
}

// The race records as at program start, no car.
inline void ResetKiRace() {
  InitCarArray();
  CarCount = 0;
  PlayerCarIndex = -1;
  RaceType = 1;
  WonByRule = 0;
  RacingCarCount = 0;
  g_RandomState = 7;
}

// Adds a car driven by the AI to the race, on the line `along` units past
// `point`, `lateral` to the right, at `speed`; its race position is its
// number.
inline AutoStruct& AddKiCar(int32_t point, float along, float lateral, float speed) {
  AutoStruct& car = CarArray[CarCount];
  car.SlotIndex = CarCount;
  testsupport::MakeStandInCar(car);
  car.Race = CarRace{};
  car.Ai = CarAi{};
  car.Ai.KiFollow = -1;
  car.Ai.KiStopDist = -1;
  car.Ai.MaxSpeed = car.Ai.KiSpeedCap = 1000;
  car.Ai.AiGripFactor = 1;
  car.Ai.NitroMaxShots = 15;
  car.Race.OnRaceLine = 1;
  testsupport::PlaceStandInOnLine(car, point, along, lateral, speed);
  car.Race.Position = CarCount + 1;
  car.Ai.KiPerf = car.Ai.GegPerf = 1.0f;
  car.Ai.KiProgressDist = car.Track.Dist;
  car.Ai.KiLateralSmoothed = car.Track.Lateral;
  ++CarCount;
  RacingCarCount = CarCount;
  return car;
}

// Whether the AI drives car `i` (as the simulation step decides on a race
// line in race type 1): every car but the player's, and the player's once
// it has finished or while a flying start holds it.
inline bool AiDrives(const AutoStruct& car, int32_t i) {
  return i != PlayerCarIndex || (car.Flags & CF_Finished) ||
         ((car.Flags & CF_StartHold) && RaceInfo.FlyingStart);
}

// One simulation step of every car: extents, the AI of the cars it drives,
// then the stand-in moves them all.
inline void StepKiCars() {
  for (int32_t i = 0; i < CarCount; ++i) UpdateRaceLineExtents(&CarArray[i]);
  for (int32_t i = 0; i < CarCount; ++i)
    if (AiDrives(CarArray[i], i)) UpdateKiDriver(&CarArray[i]);
  for (int32_t i = 0; i < CarCount; ++i) testsupport::StepStandInCar(CarArray[i], FrameTime);
}

class KiTest : public track_fixture::TrackDataTest {
 protected:
  void SetUp() override {
    TrackDataTest::SetUp();
    ResetKiRace();
  }
  void TearDown() override {
    ResetKiRace();
    PlayerCarIndex = 0;
    TrackDataTest::TearDown();
  }

  // An open straight line of `n` points `step` units apart along +z, lanes
  // `left`..`right` units.
  void LoadStraight(int n, float step, float left = -60, float right = 60) {
    TrkFile f = testsupport::MakeRaceLine(track_fixture::StraightAlongZ(n, step), false);
    SetLimits(f, left, right);
    Load(f);
  }
  // Loads the line as a track of its own (the loader keeps a line it has
  // already loaded).
  void Load(const TrkFile& f) { LoadLine(f, ++track_); }
  int32_t track_ = 0;

  AutoStruct& AddCar(int32_t point, float along, float lateral, float speed) {
    return AddKiCar(point, along, lateral, speed);
  }
  void Step() { StepKiCars(); }
  // A car the AI drives (its flag set) on a straight of 20 points, moving
  // at `speed`, for the speed control's own tests.
  AutoStruct& AddAiCarOnStraight(float speed) {
    LoadStraight(20, 100);
    AutoStruct& car = AddCar(2, 0, 0, speed);
    car.Flags |= CF_Computer;
    return car;
  }
};

}  // namespace ki_fixture
