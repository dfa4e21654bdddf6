// The AI driver on short race lines: the start, the finish, the progress
// check, the script's module settings, the speed limit and control, nitro,
// steering and the obstacle logic.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "ai/ki_obstacles.h"
#include "ki_fixture.h"
#include "race/car_resets.h"
#include "state/traffic_car.h"
#include "traffic/traffic_load.h"

namespace {

using ki_fixture::KiTest;
using testsupport::TrkFile;

// ---- Start ----------------------------------------------------------------------

TEST_F(KiTest, HeldAtTheStartTheCarStandsBrakedAndRevsOnlyInTheLastThreeSeconds) {
  LoadStraight(20, 100);
  AutoStruct& car = AddCar(2, 0, 0, 0);
  car.Flags |= CF_StartHold;
  car.Race.StartCountdown = 5.0f;
  bool revvedEarly = false, revvedLate = false;
  for (int step = 0; step < 250; ++step) {  // 5 s
    Step();
    EXPECT_EQ(car.Controls.Brake, 1.0f);
    const bool late = car.Race.StartCountdown <= 3.0f;
    if (car.Throttle > 0) (late ? revvedLate : revvedEarly) = true;
    if (!late) {
      EXPECT_EQ(car.Ai.KiRevPhase, 0);
    }
  }
  EXPECT_FALSE(revvedEarly);
  EXPECT_TRUE(revvedLate);
  EXPECT_LT(car.State.Speed, 0.01f);
}

TEST_F(KiTest, AtAFlyingStartOddSlotsKeepRightAndEvenSlotsLeftWithinTheLane) {
  struct Case {
    float left, right;
    int slot;
    float target;
  };
  const Case cases[] = {
      {-60, 60, 1, 25},  {-60, 60, 2, -25}, {-60, 60, 3, 25},
      {-60, 60, 4, -25}, {-15, 20, 1, 20},  {-15, 20, 2, -15},
  };
  for (const Case& c : cases) {
    LoadStraight(40, 100, c.left, c.right);
    CarCount = 0;
    AutoStruct& car = AddCar(2, 0, 0, 20);
    car.Flags |= CF_StartHold;
    RaceInfo.FlyingStart = 1;
    RaceInfo.Entries[0].StartPos = uint16_t(c.slot);
    Step();
    EXPECT_FLOAT_EQ(car.Ai.KiLateralTarget, c.target) << c.slot << " " << c.right;
    EXPECT_EQ(car.Ai.KiLateralSet, 1);
    EXPECT_GE(car.Drive.Gear, 1);
  }
}

// ---- Finish, progress ------------------------------------------------------------

TEST_F(KiTest, AFinishedThirdPlaceStopsTwoHundredTenUnitsBeforeTheEndOfAnOpenLine) {
  LoadStraight(60, 100);  // 5900 units
  AutoStruct& car = AddCar(30, 0, 0, 15);
  car.Flags |= CF_Finished;
  car.Race.Position = 3;
  for (int step = 0; step < 3000 && !(car.State.Speed < 0.01f && step > 100); ++step) Step();
  EXPECT_FLOAT_EQ(car.Ai.KiStopDist, RaceLineKiLength - 210.0f);
  EXPECT_LT(car.State.Speed, 0.01f);
  EXPECT_LE(car.Track.KiDist, car.Ai.KiStopDist);
  EXPECT_GT(car.Track.KiDist, car.Ai.KiStopDist - 150.0f);
  // It pulled over to the left (odd position).
  EXPECT_LT(car.Track.Lateral, -10.0f);
}

TEST_F(KiTest, ACarWithoutProgressIsHandedToTheRespawnAfterItsLimit) {
  struct Case {
    float speed, lateral, contact, seconds;
  };
  const Case cases[] = {{0.2f, 0, 0, 2}, {1.0f, 0, 0, 5}, {1.0f, 66, 2, 1}, {1.0f, 66, 0.5f, 5}};
  LoadStraight(40, 100);
  for (const Case& c : cases) {
    CarCount = 0;
    AutoStruct& car = AddCar(5, 0, c.lateral, c.speed);
    car.Vel[0] = car.Vel[1] = car.Vel[2] = 0;  // it does not move
    car.Contacts.ContactTime = c.contact;
    car.Ai.KiTargetSpeed = 1000;
    float respawnedAt = -1;
    for (int step = 1; step <= 400 && respawnedAt < 0; ++step) {
      UpdateRaceLineExtents(&car);
      UpdateKiDriver(&car);
      if (car.Race.AirborneTimer == 20.0f) respawnedAt = float(step) * FrameTime;
    }
    EXPECT_NEAR(respawnedAt, c.seconds, 0.05f) << c.speed << " " << c.lateral << " " << c.contact;
  }
}

// The race control's resets put a computer car handed over so back on the
// ideal line two points on, rounded down to an even point, facing along the
// line, in the same step; a car below the limit stays.
TEST_F(KiTest, ACarHandedToTheResetsIsPutBackOnTheLineAhead) {
  LoadStraight(40, 100);
  struct Case {
    int32_t from;
    int32_t to;
  };
  const Case cases[] = {{5, 6}, {6, 8}, {30, 32}};
  for (const Case& c : cases) {
    CarCount = 0;
    AutoStruct& car = AddCar(c.from, 0, 30, 0);
    AutoStruct& other = AddCar(20, 0, 0, 0);
    car.Racing = other.Racing = 1;
    car.Flags |= CF_Computer;
    other.Flags |= CF_Computer;
    car.Race.AirborneTimer = 20;
    other.Race.AirborneTimer = kAirborneRespawnLimit;  // not past the limit
    UpdateCarResets();
    EXPECT_EQ(car.Race.AirborneTimer, 0.0f);
    EXPECT_NEAR(car.Pos[2], RaceLine[c.to].Pos[2], 1.0f) << c.from;
    EXPECT_NEAR(car.Pos[0], RaceLine[c.to].Pos[0], 1.0f);
    EXPECT_GT(car.Rot[8], 0.99f) << "facing along the line";
    EXPECT_NEAR(other.Pos[2], RaceLine[20].Pos[2], 1.0f) << "the other car stays";
  }
}

// Near the end of a lap on a closed line, two points on lie over the start:
// the car is put back there, ahead of where it was taken from, never on the
// last even point behind it (where it would meet again whatever held it).
// At the end of an open line the last even point stays the place.
TEST_F(KiTest, NearTheEndOfALapACarIsPutBackOverTheStart) {
  struct Case {
    bool closed;
    int32_t from, to;
  };
  const Case cases[] = {{true, 36, 38}, {true, 38, 0}, {true, 39, 0}, {false, 36, 36}, {false, 37, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.closed ? "closed " : "open ") << c.from);
    std::vector<std::array<float, 3>> points;
    if (c.closed) {
      points = testsupport::CirclePoints(40, 640);
      points.push_back(points[0]);  // the lap ends where it began
    } else {
      points = track_fixture::StraightAlongZ(40, 100);
    }
    Load(testsupport::MakeRaceLine(points, c.closed));
    ASSERT_EQ(RaceLineCount, c.closed ? 40 : 38);
    ASSERT_EQ(RaceLineClosed, c.closed);
    CarCount = 0;
    AutoStruct& car = AddCar(c.from, 0, 0, 0);
    car.Racing = 1;
    car.Flags |= CF_Computer;
    car.Race.AirborneTimer = 20;
    UpdateCarResets();
    EXPECT_NEAR(car.Pos[0], RaceLine[c.to].Pos[0], 1.0f);
    EXPECT_NEAR(car.Pos[2], RaceLine[c.to].Pos[2], 1.0f);
    EXPECT_EQ(car.Track.Point, c.to);
  }
}

// ---- Script settings and routes ----------------------------------------------------

TEST_F(KiTest, ModuleSettingsKeepTheirBounds) {
  struct Case {
    const char* module;
    bool has;
    float arg;
    float gegPerf, maxSpeed;
  };
  const Case cases[] = {
      {"GegPerf", true, 20, 0.4f, 1000},    {"GegPerf", true, 150, 1.0f, 1000},
      {"GegPerf", true, 70, 0.7f, 1000},    {"GegPerf", false, 0, 1.0f, 1000},
      {"MaxSpeed", true, 0, 1.0f, 1000},    {"MaxSpeed", true, 36, 1.0f, 10},
      {"MaxSpeed", true, -5, 1.0f, 1000},   {"MaxSpeed", false, 0, 1.0f, 1000},
      {"MaxSpeed", true, 1e9f, 1.0f, 1000},
  };
  LoadStraight(10, 100);
  AutoStruct& car = AddCar(2, 0, 0, 0);
  for (const Case& c : cases) {
    car.Ai.GegPerf = 1.0f;
    car.Ai.MaxSpeed = 1000;
    KiModuleArgs args;
    args.HasArg3 = c.has;
    args.Arg3 = c.arg;
    SetKiModule(&car, c.module, args);
    EXPECT_NEAR(car.Ai.GegPerf, c.gegPerf, 1e-6f) << c.module << " " << c.arg;
    EXPECT_NEAR(car.Ai.MaxSpeed, c.maxSpeed, 1e-3f) << c.module << " " << c.arg;
  }
}

TEST_F(KiTest, ARouteTheWaypointTablesDoNotHoldCountsAsNone) {
  LoadStraight(10, 100);
  AutoStruct& car = AddCar(2, 0, 0, 0);
  const int32_t routes[] = {-1, 0, 5, 1 << 30};
  for (int32_t route : routes) {
    car.Ai.KiRoute = route;
    car.Ai.KiRoutePos = 2;
    car.Ai.KiTarget = 77;
    EXPECT_FALSE(AdvanceWaypoint(&car)) << route;
    EXPECT_EQ(car.Ai.KiTarget, 77) << route;
    EXPECT_EQ(car.Ai.KiRoutePos, 2) << route;
  }
  // "Waypoint" without a route leaves the car idle.
  car.Ai.KiRoute = -1;
  SetKiModule(&car, "Waypoint", KiModuleArgs{});
  EXPECT_EQ(car.Ai.KiState, kKiIdle);
}

// ---- Speed -------------------------------------------------------------------------

TEST_F(KiTest, OnAStraightOpenLineTheCarStopsAtTheEnd) {
  LoadStraight(50, 100);  // 4900 units
  AutoStruct& car = AddCar(1, 0, 0, 0);
  float fastest = 0;
  for (int step = 0; step < 3000; ++step) {
    Step();
    fastest = std::fmax(fastest, car.State.Speed);
    // Only near the end does the limit ahead fall to 0.
    if (car.Ai.KiTargetSpeed == 0) {
      EXPECT_GT(car.Track.KiDist, 4900.0f - 1200.0f) << step;
    }
  }
  EXPECT_GT(fastest, 20.0f);
  EXPECT_LT(car.State.Speed, 0.1f);
  EXPECT_LT(car.Track.KiDist, 4900.0f);
  EXPECT_GT(car.Track.KiDist, 4900.0f - 300.0f);
}

TEST_F(KiTest, DegeneratePointsGiveFiniteLimits) {
  // A point banked to the vertical, and two points at one distance.
  TrkFile f = testsupport::MakeRaceLine(track_fixture::StraightAlongZ(20, 100), false);
  ki_fixture::SetLimits(f, -60, 60);
  f.points[6].axes[3] = 1.0f;  // the right axis points straight up
  f.points[6].cornerRadius = 30;
  f.points[8].kiDist = f.points[9].kiDist;
  Load(f);
  AutoStruct& car = AddCar(4, 0, 0, 25);
  ComputeRaceLineSpeedLimit(&car, false);
  EXPECT_TRUE(std::isfinite(car.Ai.KiTargetSpeed));
  EXPECT_TRUE(std::isfinite(car.Ai.KiBrakeNeed));
  EXPECT_TRUE(std::isfinite(car.Ai.KiLookedAhead));
  ComputeRaceLineSpeedLimit(&car, true);
  EXPECT_TRUE(std::isfinite(car.Ai.KiTargetSpeed));
}

// A divider in the middle of the road starts 50 m ahead of a car doing
// 40 m/s on its right side (and, mirrored, on its left). The speed limit
// plans a way round it only where the ideal line runs into the divider's
// band: an ideal line already clear of it on the car's side is left alone.
TEST_F(KiTest, ADividerAheadIsPlannedForOnlyWhereTheIdealLineMeetsIt) {
  struct Case {
    const char* name;
    float idealAtStart;  // the ideal line's offset where the divider starts
    bool planned;
  };
  const Case cases[] = {{"ideal line right of the divider", 20, false},
                        {"ideal line in the divider, leaving it to the right", 1, true}};
  for (const float side : {1.0f, -1.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (side > 0 ? ", car on the right" : ", car on the left"));
      ki_fixture::ResetKiRace();
      TrkFile f = testsupport::MakeRaceLine(track_fixture::StraightAlongZ(40, 50), false);
      ki_fixture::SetLimits(f, -60, 60);
      for (size_t i = 0; i < f.points.size(); ++i) {
        testsupport::TrkPoint& p = f.points[i];
        p.kiOffset = 20 * side;
        if (i >= 12 && i < 34) p.sideMargin = 30;  // a divider 3 units either side of the centre
      }
      f.points[12].kiOffset = c.idealAtStart * side;
      Load(f);
      AutoStruct& car = AddCar(2, 0, 15 * side, 40);
      car.Flags |= CF_Computer;
      car.Ai.KiLateralSet = 0;
      ComputeRaceLineSpeedLimit(&car, false);
      EXPECT_EQ(car.Ai.KiLateralSet != 0, c.planned);
      if (c.planned) {
        EXPECT_GE(car.Ai.KiLateralTarget * side, 3.0f) << "the car keeps to its side of the divider";
      }
    }
  }
}

TEST_F(KiTest, BrakingStartsAboveNinetyEightPercentAndHoldsDownToAQuarter) {
  AutoStruct& car = AddAiCarOnStraight(30);
  car.Ai.KiTargetSpeed = 10;
  // need, brake expected on or off, in this order.
  const std::vector<std::pair<float, bool>> sequence = {
      {0.9f, false}, {0.98f, false}, {0.99f, true}, {0.5f, true},
      {0.26f, true}, {0.25f, false}, {0.5f, false},
  };
  for (const auto& [need, braking] : sequence) {
    car.Ai.KiBrakeNeed = need;
    ControlSpeed(&car);
    EXPECT_EQ(car.Controls.Brake > 0, braking) << need;
    if (braking) {
      EXPECT_EQ(car.Throttle, 0.0f) << need;
    }
  }
}

TEST_F(KiTest, ThrottleEasesOffWithinFiveKmhBelowTheAimSpeed) {
  AutoStruct& car = AddAiCarOnStraight(0);
  car.Ai.KiSpeedCap = 20;
  car.Ai.KiBrakeNeed = 0;
  const float cases[][2] = {{20 - 3 / 3.6f, 1 - 2.0f / 6}, {20 + 1 / 3.6f, 0}, {10, 1}};
  for (const auto& c : cases) {
    car.State.Speed = c[0];
    car.Ai.KiThrottleHold = 0;
    ControlSpeed(&car);
    EXPECT_NEAR(car.Throttle, c[1], 1e-4f) << c[0];
  }
}

TEST_F(KiTest, NitroFiresBurstsOfTwoToFiveSecondsAndAtMostFifteen) {
  AutoStruct& car = AddAiCarOnStraight(30);
  RaceInfo.NitroAllowed = 1;
  car.Race.NitroAmount = 1.0f;
  car.Ai.NitroMaxShots = 15;
  car.Drive.Gear = 3;
  car.Throttle = 1;
  car.Race.Position = 4;
  RacingCarCount = 4;
  std::vector<float> bursts;
  float running = 0;
  for (int step = 0; step < 60000; ++step) {  // 20 min at 50 steps a second
    car.Ai.KiAccelFree = 1;
    NitroDecision(&car);
    if (car.Controls.NitroActive) {
      running += FrameTime;
    } else if (running > 0) {
      bursts.push_back(running);
      running = 0;
    }
  }
  EXPECT_EQ(bursts.size(), 15u);
  EXPECT_EQ(car.Ai.NitroShots, 15);
  for (float b : bursts) {
    EXPECT_GE(b, 2.0f - 0.03f);
    EXPECT_LE(b, 5.0f + 0.03f);
  }
}

// ---- Steering -----------------------------------------------------------------------

TEST_F(KiTest, OutOfTheLaneTheTargetIsTheIdealLineWithinOneSecond) {
  LoadStraight(20, 100);
  struct Case {
    float lateral;
    bool setBefore;
    float timeBefore, target;
    float wantTarget, wantTime;
  };
  const Case cases[] = {
      {70, false, 4, 0, 0, 1},         // right of the lane, nothing wanted: back to the line
      {70, true, 0.5f, 40, 40, 0.5f},  // right of it with a quicker wish of its own: kept
      {-70, true, 3, -40, 0, 1},       // left of it: the ideal line in any case
  };
  for (const Case& c : cases) {
    CarCount = 0;
    AutoStruct& car = AddCar(5, 0, c.lateral, 20);
    car.Ai.KiLateralSet = c.setBefore;
    car.Ai.KiLateralTime = c.timeBefore;
    car.Ai.KiLateralTarget = c.target;
    SteerToLateralTarget(&car, false);
    EXPECT_FLOAT_EQ(car.Ai.KiLateralTarget, c.wantTarget) << c.lateral;
    EXPECT_FLOAT_EQ(car.Ai.KiLateralTime, c.wantTime) << c.lateral;
    EXPECT_EQ(car.Ai.KiLateralSet, 1);
  }
}

TEST_F(KiTest, TheSteeredPositionLeadsTheCarByFortyEightUnitsOverTheResponseTime) {
  LoadStraight(20, 100, -400, 400);
  const float cases[][2] = {{4, 12}, {0.2f, 240}, {1, 48}};
  for (const auto& c : cases) {
    CarCount = 0;
    AutoStruct& car = AddCar(5, 0, 0, 20);
    car.Ai.KiLateralBlend = 1;
    car.Ai.KiLateralRampRight = 1;
    car.Ai.KiLateralTimeSmoothed = c[0];
    car.Ai.KiLateralTime = c[0];
    car.Ai.KiLateralSet = 1;
    car.Ai.KiLateralTarget = 390;
    SteerToLateralTarget(&car, false);
    EXPECT_NEAR(car.Ai.KiLateralSmoothed - car.Track.Lateral, c[1], 1e-3f) << c[0];
  }
}

TEST_F(KiTest, TheSteeringTargetStaysWithinSixTenthsOfARadian) {
  TrkFile f = testsupport::MakeCircleRaceLine(24, 300);
  ki_fixture::SetLimits(f, -60, 60);
  for (testsupport::TrkPoint& p : f.points) p.cornerRadius = 3;
  Load(f);
  const float headings[] = {0, 1.5f, -1.5f, 3.1f, -3.1f};
  const float laterals[] = {-90, 0, 90};
  const float speeds[] = {0, 5, 60};
  for (float h : headings)
    for (float lat : laterals)
      for (float v : speeds) {
        CarCount = 0;
        AutoStruct& car = AddCar(3, 0, lat, v);
        testsupport::SetStandInHeading(car, testsupport::StandInHeading(car) + h);
        car.AngVel[1] = 4;
        UpdateRaceLineExtents(&car);
        UpdateKiDriver(&car);
        EXPECT_TRUE(std::isfinite(car.Controls.SteerTarget));
        EXPECT_LE(std::fabs(car.Controls.SteerTarget), 0.6f) << h << " " << lat << " " << v;
      }
}

TEST_F(KiTest, AYawCorrectionEasesTheThrottleTheSameTurningEitherWay) {
  LoadStraight(20, 100);
  float lift[2];
  for (int side = 0; side < 2; ++side) {
    const float sign = side == 0 ? 1.0f : -1.0f;
    CarCount = 0;
    AutoStruct& car = AddCar(5, 0, 20 * sign, 20);
    car.AngVel[1] = -3 * sign;  // spinning toward the line faster than it wants
    car.Ai.KiLateralSet = 1;
    car.Ai.KiLateralTarget = 0;
    SteerToLateralTarget(&car, false);
    lift[side] = car.Ai.KiThrottleLift;
  }
  EXPECT_GT(lift[0], 0.0f);
  EXPECT_FLOAT_EQ(lift[0], lift[1]);
}

// ---- Obstacles ------------------------------------------------------------------------

TEST_F(KiTest, OnAnEmptyRoadTheCarFollowsNothing) {
  LoadStraight(40, 100);
  AutoStruct& car = AddCar(3, 0, 0, 20);
  car.Ai.KiFollow = 3;
  Step();
  EXPECT_EQ(car.Ai.KiFollow, -1);
  EXPECT_EQ(car.Ai.KiAvoiding, 0);
}

TEST_F(KiTest, CarsSideBySideNeverTouch) {
  LoadStraight(80, 100);
  AutoStruct& a = AddCar(3, 0, -14, 20);
  AutoStruct& b = AddCar(3, 5, 14, 21);
  b.Ai.GegPerf = 0.8f;
  for (int step = 0; step < 500; ++step) {
    Step();
    const float along = std::fabs(a.Track.Dist - b.Track.Dist);
    if (along < 40) {
      EXPECT_GT(std::fabs(a.Track.Lateral - b.Track.Lateral), 18.0f) << step;
    }
  }
}

// Abreast of another car, a car needs the room of its own box beside it:
// a trailer swung out behind it (its extents along the line reaching far
// to one side) takes no room beside the other car, so the corridor there
// does not close.
TEST_F(KiTest, AbreastOfAnotherCarACarNeedsTheRoomOfItsOwnBox) {
  LoadStraight(80, 100);
  AutoStruct& car = AddCar(3, 0, -20, 20);
  AutoStruct& other = AddCar(3, 5, 20, 20);
  UpdateRaceLineExtents(&car);
  UpdateRaceLineExtents(&other);
  const float room = car.Handling.LocalBox[3] * 0.1f - other.Ai.KiExtentLatMin * 0.1f + 0.6f;
  KiObstacleList list;
  CollectKiObstacles(&car, &list);
  ASSERT_EQ(list.Count, 1);
  EXPECT_NEAR(list.Items[0].Clearance, room, 1e-4f);
  EXPECT_TRUE(list.Items[0].LongOverlap);
  // Its trailer swung 5 m out to the right, 12 m behind it.
  car.Ai.KiExtentLatMax += 50;
  car.Ai.KiExtentLongMin -= 120;
  CollectKiObstacles(&car, &list);
  ASSERT_EQ(list.Count, 1);
  EXPECT_NEAR(list.Items[0].Clearance, room, 1e-4f);
}

TEST_F(KiTest, ACarCatchingAnotherPassesIt) {
  LoadStraight(120, 100);
  AutoStruct& fast = AddCar(3, 0, 0, 30);
  AutoStruct& slow = AddCar(8, 0, 0, 12);
  slow.Ai.KiSpeedCap = 12;
  RaceInfo.OpponentTopSpeed = 0;
  bool passed = false;
  for (int step = 0; step < 1500 && !passed; ++step) {
    Step();
    slow.Throttle = slow.State.Speed < 12 ? 1.0f : 0.0f;  // the slow car holds 12 m/s
    slow.Controls.Brake = 0;
    const float dx = std::fabs(fast.Track.Dist - slow.Track.Dist);
    const float dy = std::fabs(fast.Track.Lateral - slow.Track.Lateral);
    ASSERT_FALSE(dx < 40 && dy < 18) << "they touched at step " << step << " dy " << dy;
    passed = fast.Track.Dist > slow.Track.Dist + 60;
  }
  EXPECT_TRUE(passed);
}

// An escort behind the car it is tied to (the drone's owner, the link the
// race start sets) keeps station 50 m back and never brakes hard for it;
// behind any other car it closes to 20 m. Both add 12 m per race position
// they stand behind the target.
TEST_F(KiTest, AnEscortKeepsFiftyMetresBehindTheCarItIsTiedToAndTwentyBehindOthers) {
  auto stationGap = [&](bool tied, bool* braked) {
    ki_fixture::ResetKiRace();
    LoadStraight(400, 100);
    PlayerCarIndex = 0;
    AutoStruct& target = AddCar(60, 0, 0, 15);  // race position 1, held at 15 m/s
    AutoStruct& escort = AddCar(3, 0, 0, 15);   // race position 2
    escort.Flags |= CF_Computer;
    escort.Ai.KiState = kKiEscorting;
    escort.Ai.KiTargetCar = 0;
    escort.Ai.KiBehind = 1;
    escort.Drone.Owner = tied ? 0 : -1;
    *braked = false;
    FrameTime = 0.02f;
    for (int step = 0; step < 4000; ++step) {
      Step();
      target.Throttle = target.State.Speed < 15 ? 1.0f : 0.0f;
      target.Controls.Brake = 0;
      if (step > 3000) *braked |= escort.Ai.KiObstacleBrake > 0;
    }
    EXPECT_NEAR(escort.State.Speed, target.State.Speed, 0.5f) << (tied ? "tied" : "not tied");
    const float free =
        (target.Track.Dist - escort.Track.Dist + (target.Ai.KiExtentLongMin - escort.Ai.KiExtentLongMax)) *
        0.1f;
    return free;
  };
  bool tiedBraked = false, otherBraked = false;
  const float tiedGap = stationGap(true, &tiedBraked);
  const float otherGap = stationGap(false, &otherBraked);
  EXPECT_NEAR(tiedGap, 50.0f + 12.0f, 3.0f);
  EXPECT_NEAR(otherGap, 20.0f + 12.0f, 3.0f);
  EXPECT_FALSE(tiedBraked);
}

class KiTrafficTest : public KiTest {
 protected:
  void TearDown() override {
    TrafficCarArray = nullptr;
    TrafficCarCount = 0;
    TrafficTypeArray = nullptr;
    TrafficTypeCount = 0;
    KiTest::TearDown();
  }
  // A standing traffic car at `z` (units) and `x` across the straight, of a
  // type 44 units long without models.
  void AddTraffic(float x, float z) {
    if (TrafficTypeCount == 0) {
      type_.BodyModel = type_.MediumModel = type_.LowModel = -1;
      const float box[6] = {-9, 0, -22, 9, 14, 22};
      std::copy(box, box + 3, type_.BoxMin);
      std::copy(box + 3, box + 6, type_.BoxMax);
      TrafficTypeArray = &type_;
      TrafficTypeCount = 1;
    }
    TrafficCar& t = traffic_[size_t(TrafficCarCount)];
    t.InUse = 1;
    t.enabled = 1;
    t.OwnIndex = TrafficCarCount;
    t.TypeIndex = 0;
    t.position = Vec3{x * 0.1f, 0, z * 0.1f};
    t.mass = 1500;
    ++TrafficCarCount;
    TrafficCarArray = traffic_.data();
  }
  std::vector<TrafficCar> traffic_ = std::vector<TrafficCar>(24);
  TrafficType type_{};
};

TEST_F(KiTrafficTest, TheSeventeenthObstacleIsNotConsidered) {
  LoadStraight(80, 100);
  AutoStruct& car = AddCar(2, 0, 0, 10);
  for (int i = 0; i < 20; ++i) AddTraffic(i % 2 ? 30.0f : -30.0f, 400.0f + 60.0f * float(i));
  UpdateRaceLineExtents(&car);
  KiObstacleList list;
  CollectKiObstacles(&car, &list);
  ASSERT_EQ(list.Count, kKiObstacleSlots);
  // The nearest sixteen, in the order the walk met them.
  for (int32_t i = 0; i < list.Count; ++i) EXPECT_EQ(list.Items[i].Index, kCarSlots + i);
  // Sorted by time to contact: nearest first.
  for (int32_t r = 1; r < list.Count; ++r)
    EXPECT_LE(list.Items[list.Order[r - 1]].Ttc, list.Items[list.Order[r]].Ttc);
}

TEST_F(KiTrafficTest, BehindTrafficBlockingTheLaneTheCarQueuesSlowlyOnTheFreeSide) {
  LoadStraight(80, 100, -20, 20);
  AutoStruct& car = AddCar(2, 0, 0, 20);
  AddTraffic(0, 2000);  // standing in the middle; no gap beside it is wide enough
  float slowest = 1000;
  // It may nudge the traffic car (the stand-in has no collisions: the run
  // ends at the touch), but only slowly.
  const float touch = 2000.0f - 22.0f - 20.0f;
  for (int step = 0; step < 1500 && car.Track.Dist < touch; ++step) {
    Step();
    if (car.Track.Dist > touch - 30.0f) {
      ASSERT_LE(car.State.Speed, 7.0f) << step;
    }
    if (car.Track.Dist > 1700.0f) slowest = std::fmin(slowest, car.Ai.KiSpeedCap);
  }
  EXPECT_GE(car.Ai.KiFollow, kCarSlots);
  // The cap: three quarters of the cap, at most max(4, its speed): 4 m/s
  // behind a car that stands, no less.
  EXPECT_NEAR(slowest, 4.0f, 1e-3f);
  // Queued on the side away from it: it stands right of the centre line.
  EXPECT_LT(car.Ai.KiLateralTarget, 0.0f);
}

}  // namespace
