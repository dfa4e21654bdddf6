// The race start and the start grid: spacing, the lateral places, the grid
// order, the race info restored at every start, drones and the AI modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../cars/straight_line.h"
#include "ai/track_loader.h"
#include "cars/car_handling.h"
#include "cars/car_record.h"
#include "game/frame_order.h"
#include "race/race_start.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"

namespace {

class RaceStartTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetRaceInfo();
    ResetRaceRules();
    ResetFrameClocks();
  }
  void TearDown() override {
    FreeRaceLine();
    InitCarArray();  // fresh records for the next test, as the test main left them
    ResetRaceInfo();
    ResetRaceRules();
  }
  // `count` cars of the default box (45.625 long) with the given grid positions.
  void Cars(std::initializer_list<int> startPositions) {
    CarCount = int32_t(startPositions.size());
    StartRaceInfo = RaceInfoRecord{};
    StartRaceInfo.CarCount = CarCount;
    StartRaceInfo.RaceMode = 1;
    int i = 0;
    for (int pos : startPositions) {
      AutoStruct& car = CarArray[i];
      car.Models.BodyModel = -1;
      car.Models.WheelCount = 4;
      car.Identity.TrailerIndex = -1;
      car.Drone.Owner = car.Drone.Drone = -1;
      for (AxlePart& a : car.Models.AxleParts) a.NodeA = -1;
      car.Body.Init();
      car.Body.wheels = car.Wheels;
      car.Params->ReifRadV = car.Params->ReifRadH = 7;
      car.Params->FederMin = -3;
      car.Params->ReifYpos = 7;
      ComputeCarHandling(&car, false);
      StartRaceInfo.Entries[i].CarId = 1;
      StartRaceInfo.Entries[i].StartPos = uint16_t(pos);
      StartRaceInfo.Entries[i].StartSlot = -1;
      ++i;
    }
  }
};

TEST(GridGeometry, SpacingAndLateralPlaces) {
  EXPECT_FLOAT_EQ(GridSpacing(45), 42.5f);
  EXPECT_FLOAT_EQ(GridSpacing(2), 21.0f);
  EXPECT_FLOAT_EQ(GridSpacing(-100), 4.0f);
  EXPECT_FLOAT_EQ(GridLateralOffset(30), 25.0f);  // half of 30 raised to 25
  EXPECT_FLOAT_EQ(GridLateralOffset(20), 20.0f);  // but never beyond the edge
  EXPECT_FLOAT_EQ(GridLateralOffset(80), 40.0f);
}

TEST_F(RaceStartTest, GridOrderFollowsTheStartPositions) {
  Cars({2, 1, 1});
  ResetRaceStart();
  // Equal positions keep car order: car 1, car 2, car 0.
  EXPECT_EQ(CarArray[1].Race.Position, 1);
  EXPECT_EQ(CarArray[2].Race.Position, 2);
  EXPECT_EQ(CarArray[0].Race.Position, 3);
  EXPECT_EQ(RaceInfo.Entries[0].StartPos, 3);
  // Without a race line they stand one behind the other: the leader in front.
  EXPECT_GT(CarArray[1].Pos[2], CarArray[2].Pos[2]);
  EXPECT_GT(CarArray[2].Pos[2], CarArray[0].Pos[2]);
  EXPECT_EQ(RaceState, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(CarArray[i].Flags & CF_StartHold) << i;
    EXPECT_FLOAT_EQ(CarArray[i].Controls.Brake, 1.0f);
    EXPECT_EQ(CarArray[i].Body.triggerFlag, 0);  // the grid's cars collide again
  }
}

TEST_F(RaceStartTest, GridOnARaceLine) {
  // A closed course whose left edge is 30 units from the line and right edge 20.
  car_fixture::MakeStraightRaceLine(200, 30, 20);
  RaceLineClosed = true;
  RaceLineCount = 199;
  Cars({1, 2, 3});
  ResetRaceStart();
  EXPECT_EQ(RaceStartPoint, 0);
  const float spacing = GridSpacing(45.625f);
  // Car k lies 120 + (k - 1) spacing behind the start (wrapping round the
  // closed line), even places to the right, odd ones to the left.
  const float length = RaceLineLength;
  const float front = -CarArray[0].Handling.LocalBox[5];
  for (int k = 0; k < 3; ++k) {
    const float along = length - 120.0f - spacing * float(k) + front;
    EXPECT_NEAR(CarArray[k].Pos[2], along, 1e-2f) << k;
  }
  EXPECT_FLOAT_EQ(CarArray[0].Pos[0], 20.0f);   // right edge 20: at the edge
  EXPECT_FLOAT_EQ(CarArray[1].Pos[0], -25.0f);  // left edge 30: 25 out
  EXPECT_FLOAT_EQ(CarArray[2].Pos[0], 20.0f);
}

// A rolling start whose distance is far longer than the course (a speed
// race with a huge minimum speed) on a short line: the grid still stands on
// the line, at finite places, open or closed.
TEST_F(RaceStartTest, ALongRollingStartOnAShortLineStaysOnTheLine) {
  struct Case {
    int points;
    bool closed;
    int32_t speedLimit;  // km/h; the rolling start runs 70 x the start speed
  };
  const Case cases[] = {{4, true, 2000000000}, {4, false, 2000000000}, {200, true, 5000}, {3, true, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points, closed " << c.closed << ", " << c.speedLimit);
    car_fixture::MakeStraightRaceLine(c.points, 30, 20);
    RaceLineClosed = c.closed;
    RaceLineCount = c.closed ? c.points - 1 : c.points - 2;
    Cars({1, 2, 3});
    StartRaceInfo.RaceMode = 17;
    StartRaceInfo.FlyingStart = 1;
    StartRaceInfo.Goal6SpeedLimit = c.speedLimit;
    ResetRaceStart();
    EXPECT_GE(RaceStartPoint, 0);
    EXPECT_LT(RaceStartPoint, RaceLineCount + 1);
    for (int k = 0; k < 3; ++k) {
      const AutoStruct& car = CarArray[k];
      for (int r = 0; r < 3; ++r) EXPECT_TRUE(std::isfinite(car.Pos[r])) << k;
      EXPECT_GE(car.Pos[2], -50.0f) << k;
      EXPECT_LE(car.Pos[2], RaceLineLength + 50.0f) << k;
    }
    FreeRaceLine();
  }
}

TEST_F(RaceStartTest, EveryStartBeginsFromTheHandedOverRaceInfo) {
  Cars({1, 2});
  StartRaceInfo.TotalLaps = 3;
  ResetRaceStart();
  RaceInfo.TotalLaps = 99;  // a script changed it during the race
  RaceInfo.Entries[1].CarId = 7;
  ResetRaceStart();
  EXPECT_EQ(RaceInfo.TotalLaps, 3);
  EXPECT_EQ(RaceInfo.Entries[1].CarId, 1);
}

TEST_F(RaceStartTest, EnemyDroneNeverBelongsToThePlayer) {
  Cars({1, 2, 3});
  StartRaceInfo.PlayerCar = 0;
  for (int i : {1, 2}) CarArray[i].Models.IsDrone = CarArray[i].Models.DroneActive = 1;
  std::strcpy(StartRaceInfo.Entries[2].DriverName, "EnemyDrone");
  ResetRaceStart();
  EXPECT_EQ(CarArray[0].Drone.Drone, 1);
  EXPECT_EQ(CarArray[1].Drone.Owner, 0);
  EXPECT_EQ(CarArray[1].Body.enabled, 0);
  EXPECT_EQ(CarArray[1].Ai.KiState, 7);
  EXPECT_EQ(CarArray[2].Drone.Owner, -1);
  EXPECT_TRUE(CarArray[2].Drone.EnemyDrone);
  // The player's drone starts docked; the enemy's flies free.
  EXPECT_EQ(CarArray[1].Models.DroneActive, 0);
  EXPECT_EQ(CarArray[2].Models.DroneActive, 1);
  // A restart in place pairs them again.
  CarArray[1].Models.DroneActive = 1;  // it was launched during the race
  ResetRaceStart();
  EXPECT_EQ(CarArray[0].Drone.Drone, 1);
  EXPECT_EQ(CarArray[1].Drone.Owner, 0);
  EXPECT_EQ(CarArray[1].Models.DroneActive, 0);
  // The step carries the docked drone on its car.
  FrameTime = 0.02f;
  CarArray[0].Body.position = Vec3{100.0f, 0.0f, 50.0f};
  SimulationStep();
  const Vec3 d = CarArray[1].Body.position - CarArray[0].Body.position;
  EXPECT_LT(Length(d), 3.0f) << "the docked drone rides on its car";
}

TEST_F(RaceStartTest, AiModesByRaceType) {
  struct Case {
    int type;
    int modes[3];
    int target[3];
  } cases[] = {
      {1, {0, 0, 0}, {-1, -1, -1}},  {8, {2, 3, 3}, {-1, 0, 0}}, {14, {5, 5, 5}, {-1, -1, -1}},
      {15, {2, 2, 2}, {-1, -1, -1}}, {18, {6, 6, 6}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Cars({1, 2, 3});
    StartRaceInfo.RaceMode = c.type;
    ResetRaceStart();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(CarArray[i].Ai.KiState, c.modes[i]) << "type " << c.type << " car " << i;
      EXPECT_EQ(CarArray[i].Ai.KiTargetCar, c.target[i]) << "type " << c.type << " car " << i;
    }
  }
  // A car that only stands in the scene is idle and not held.
  Cars({1, 2});
  StartRaceInfo.Entries[1].DriveMode = kDriveIdle;
  ResetRaceStart();
  EXPECT_EQ(CarArray[1].Ai.KiState, 7);
  EXPECT_FALSE(CarArray[1].Flags & CF_StartHold);
  EXPECT_FALSE(CarArray[1].Racing);
  EXPECT_EQ(RacingCarCount, 2);
}

}  // namespace
