// The road driver's manoeuvres: the hunt's distance keeping, reversing and
// the U-turn of a hunter facing away, the turning manoeuvre's states, the
// spin reaction of a car the player must stop, and the stuck detection's
// respawn.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "road_ki_fixture.h"

namespace {

using road_ki_fixture::EdgeOf;
using road_ki_fixture::Roads;
using road_ki_fixture::SegmentPoint;
using testsupport::LaneRoad;

constexpr float kEast = std::numbers::pi_v<float> / 2;
constexpr float kWest = -kEast;

class RoadManoeuvreTest : public road_ki_fixture::RoadKiTest {
 protected:
  // A straight road of 100 m along +x (segment 0) and a second one on
  // beyond it (segment 1).
  void LoadStraight() {
    LoadRoads(Roads({{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}},
                    {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}}));
  }
  // A hunter on segment 0 at `ownT` heading `heading`, hunting a car at
  // `targetT` of the same segment moving `speed` m/s along +x; the path and
  // the request as the driver builds them.
  RoadRouteRequest Hunt(float ownT, float heading, float targetT, float speed, float distance = 10) {
    hunted_ = &AddRoadCar(SegmentPoint(0, targetT), kEast, speed);
    hunter_ = &AddRoadCar(SegmentPoint(0, ownT), heading);
    SetModule(*hunter_, "Hunt", float(hunted_->SlotIndex), distance, 2);
    RoadRouteRequest r = Search(*hunter_, hunted_->Ai.KiRoadPos.segment, hunted_->Ai.KiRoadPos.t);
    HuntApproach(hunter_, r);
    return r;
  }
  AutoStruct* hunter_ = nullptr;
  AutoStruct* hunted_ = nullptr;
};

// The hunted car stands 30 m ahead: 20 m too far become 18, the car comes
// up at 9 m/s and stops 10 m (100 units) short; at 11 m it stops.
TEST_F(RoadManoeuvreTest, TheHunterClosesToItsHuntDistance) {
  LoadStraight();
  struct Case {
    float targetT;
    float arrive;
    bool stop;
  } cases[] = {{0.5f, 9, false}, {0.31f, 0, true}, {0.41f, 4.5f, false}};
  for (const Case& c : cases) {
    CarCount = 0;
    const RoadRouteRequest r = Hunt(0.2f, kEast, c.targetT, 0);
    EXPECT_NEAR(r.arriveSpeed, c.arrive, 0.02f) << c.targetT;
    EXPECT_FLOAT_EQ(r.stopOffset, 100.0f);
    EXPECT_EQ(r.extendPast, 1);
    EXPECT_EQ(hunter_->Ai.KiSpeedCap == 0 && hunter_->Ai.KiObstacleBrake == 1, c.stop) << c.targetT;
    EXPECT_EQ(hunter_->Ai.KiReverse, 0);
    for (AutoStruct* car : {hunter_, hunted_}) {
      FreeCarAiModule(car->Ai.AiModule);
      car->Ai.AiModule = nullptr;
    }
  }
}

// Far ahead along a path of several roads (1200 and 900 units, then more)
// the distance is summed only until it passes 2000 units: 210 m, and with
// the hunted car's 10 m/s the arrive speed is 99 + 10.
TEST_F(RoadManoeuvreTest, TheHuntDistanceIsSummedToJustPastTwoThousandUnits) {
  LoadRoads(Roads({{0, 0, 0}, {1200, 0, 0}, {2100, 0, 0}, {3000, 0, 0}, {4000, 0, 0}},
                  {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}, LaneRoad{.from = 2, .to = 3},
                   LaneRoad{.from = 3, .to = 4}}));
  AutoStruct& hunted = AddRoadCar(SegmentPoint(3, 0.5f), kEast, 10);
  AutoStruct& hunter = AddRoadCar(SegmentPoint(0, 0.0f), kEast);
  SetModule(hunter, "Hunt", float(hunted.SlotIndex), 10, 2);
  ASSERT_EQ(hunter.Ai.KiRoadPos.segment, 0);
  RoadRouteRequest r = Search(hunter, 3, hunted.Ai.KiRoadPos.t);
  ASSERT_EQ(PathEdges(hunter), std::vector<int>({EdgeOf(0), EdgeOf(1), EdgeOf(2), EdgeOf(3)}));
  HuntApproach(&hunter, r);
  EXPECT_NEAR(r.arriveSpeed, 109.0f, 0.02f);
}

// Facing against its path with the hunted car just behind it, the hunter
// backs up; when it must stop instead, its path turns round on its own
// road.
TEST_F(RoadManoeuvreTest, AHunterFacingAwayReversesOrTurnsRound) {
  LoadStraight();
  // 10 m behind the car: D = -20 becomes -18, s = -9: backwards at 9 m/s.
  RoadRouteRequest r = Hunt(0.5f, kWest, 0.6f, 0);
  EXPECT_EQ(hunter_->Ai.KiReverse, 1);
  EXPECT_NEAR(r.arriveSpeed, 9.0f, 0.02f);
  EXPECT_EQ(PathEdges(*hunter_), std::vector<int>{EdgeOf(0)});

  // The hunted car comes at it at 20 m/s: it stops, and its path becomes
  // the way back along its own road.
  CarCount = 0;
  for (AutoStruct* car : {hunter_, hunted_}) {
    FreeCarAiModule(car->Ai.AiModule);
    car->Ai.AiModule = nullptr;
  }
  r = Hunt(0.5f, kWest, 0.6f, -20);
  EXPECT_EQ(hunter_->Ai.KiReverse, 0);
  EXPECT_EQ(hunter_->Ai.KiSpeedCap, 0.0f);
  EXPECT_EQ(PathEdges(*hunter_), std::vector<int>{EdgeOf(0, true)});
  EXPECT_EQ(PathNodes(*hunter_), std::vector<int>({1, 0}));
}

// Close behind a car that drives on, the hunter's path runs on along the
// hunted car's next roads (its nodes stay as they were).
TEST_F(RoadManoeuvreTest, TheHuntersPathRunsOnAlongTheHuntedCars) {
  LoadStraight();
  hunted_ = &AddRoadCar(SegmentPoint(0, 0.8f), kEast, 10);
  hunted_->Ai.KiPathEdges[0] = int16_t(EdgeOf(0));
  hunted_->Ai.KiPathEdges[1] = int16_t(EdgeOf(1));
  hunted_->Ai.KiPathEdgeCount = 2;
  hunter_ = &AddRoadCar(SegmentPoint(0, 0.2f), kEast);
  SetModule(*hunter_, "Hunt", float(hunted_->SlotIndex), 10, 2);
  RoadRouteRequest r = Search(*hunter_, 0, hunted_->Ai.KiRoadPos.t);
  HuntApproach(hunter_, r);
  EXPECT_EQ(PathEdges(*hunter_), std::vector<int>({EdgeOf(0), EdgeOf(1)}));
  EXPECT_EQ(hunter_->Ai.KiPathNodeCount, 2);
}

// The manoeuvre's first step: a car rolling forward fast locks and rolls
// on; one rolling back fast brakes; one standing begins its forward leg,
// creeping on full lock; pointing along the path ends it.
TEST_F(RoadManoeuvreTest, TheTurningManoeuvreStartsByHowTheCarRolls) {
  LoadStraight();
  struct Case {
    float heading, speed;  // speed along the heading
    int state;
    float cap;
  } cases[] = {
      {kWest + 0.3f, -6, 3, 0},   // rolling on along the path, facing away
      {kWest, 12, 2, 0},          // rolling back against the path
      {kWest, 0, 5, 5},           // standing
      {kEast - 0.5f, 0, 0, 1000}  // within 45 degrees: no manoeuvre
  };
  for (const Case& c : cases) {
    CarCount = 0;
    AutoStruct& car = AddRoadCar(SegmentPoint(0, 0.5f), c.heading, c.speed);
    SetModule(car, "Cruising");
    car.Ai.KiSpeedCap = car.Ai.KiTargetSpeed = 1000;
    Search(car, 1, 0.5f);
    PlanRequest plan;
    plan.pathEdges = car.Ai.KiPathEdges;
    plan.pathEdgeCount = car.Ai.KiPathEdgeCount;
    std::copy(car.Pos, car.Pos + 3, plan.position);
    plan.heading[0] = car.Rot[2], plan.heading[1] = car.Rot[5], plan.heading[2] = car.Rot[8];
    car.Ai.AiModule->Plan(plan);
    ASSERT_GE(car.Ai.AiModule->mergedCount, 3);
    car.Ai.KiTurnState = 1;
    KiTurnAround(&car);
    EXPECT_EQ(car.Ai.KiTurnState, c.state) << c.heading << " " << c.speed;
    EXPECT_EQ(car.Ai.KiSpeedCap, c.cap) << c.heading << " " << c.speed;
    if (c.state == 5) {
      EXPECT_FLOAT_EQ(std::fabs(car.Ai.KiTurnSteer), 0.6f);
      EXPECT_EQ(car.Controls.SteerTarget, car.Ai.KiTurnSteer);
      EXPECT_EQ(car.Ai.KiTurnWait, 0);
    }
    FreeCarAiModule(car.Ai.AiModule);
    car.Ai.AiModule = nullptr;
  }
}

// Facing away from its road, a standing car turns round in legs at walking
// pace and drives off along its path.
TEST_F(RoadManoeuvreTest, ACarFacingAwayTurnsRoundAndDrivesOn) {
  LoadRoads(Roads({{0, 0, 0}, {3000, 0, 0}, {6000, 0, 0}},
                  {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}}));
  AutoStruct& car = AddRoadCar(Vec3{1500, 0, 0}, kWest);
  SetModule(car, "Cruising");
  car.Ai.KiTurnState = 1;  // as the cruise's path begins behind it
  car.Ai.KiPathEdges[0] = int16_t(EdgeOf(0));
  car.Ai.KiPathEdgeCount = 1;
  bool turned = false;
  float fastest = 0;
  for (int step = 0; step < 1000 && !turned; ++step) {
    Step();
    if (car.Ai.KiTurnState != 0) fastest = std::max(fastest, car.State.Speed);
    turned = car.Ai.KiTurnState == 0 && car.Rot[2] > 0.7f;
  }
  EXPECT_TRUE(turned);
  EXPECT_LE(fastest, 5.5f) << "the manoeuvre creeps";
  for (int step = 0; step < 100; ++step) Step();
  EXPECT_GT(car.Vel[0], 3.0f) << "off along the road";
  EXPECT_LT(road_ki_fixture::DistanceFromRoads(car.Pos), 120.0f);
}

// Once a player's car has spun it round (touched, then sliding backwards)
// the stop objective's target handbrakes for its reaction time and a
// second, then drives on.
TEST_F(RoadManoeuvreTest, ASpunTargetHandbrakesForItsReactionTime) {
  LoadStraight();
  AutoStruct& car = AddRoadCar(SegmentPoint(0, 0.5f), kEast, 10);
  car.Ai.KiSpinEnabled = 1;
  car.Ai.KiReactionTime = 0.5f;
  car.Body.wheelCount = car.Body.wheelsOnGround = 4;
  auto moving = [&](float angle) {  // the motion's angle from the heading
    car.Vel[0] = 10 * std::sin(kEast + angle), car.Vel[2] = 10 * std::cos(kEast + angle);
  };
  // Touched a moment ago, the motion 50 degrees off the heading: phase 1.
  car.Contacts.TimeSinceHumanContact = 0.2f;
  moving(0.87f);
  EXPECT_TRUE(KiSpinReaction(&car));
  EXPECT_EQ(car.Ai.KiSpinPhase, 1);
  // Sliding backwards: phase 2, the timer set, the handbrake on.
  moving(2.5f);
  EXPECT_FALSE(KiSpinReaction(&car));
  EXPECT_EQ(car.Ai.KiSpinPhase, 2);
  EXPECT_FLOAT_EQ(car.Controls.Handbrake, 0.5f);
  EXPECT_EQ(car.Throttle, 0.0f);
  // Straight again and no longer touched: it handbrakes for its reaction
  // time, then drives.
  moving(0);
  car.Contacts.TimeSinceHumanContact = 2;
  int held = 1;
  while (!KiSpinReaction(&car) && held < 100) ++held;
  EXPECT_NEAR(float(held) * FrameTime, 0.5f, 0.05f);
  EXPECT_TRUE(KiSpinReaction(&car));
  // Touched on and on: the handbrake pulses, two thirds of each second.
  car.Contacts.TimeSinceHumanContact = 0.2f;
  int handbraking = 0;
  for (int step = 0; step < 100; ++step) handbraking += !KiSpinReaction(&car);
  EXPECT_NEAR(float(handbraking) / 100, 0.66f, 0.05f);
}

// A car that makes no progress is put back at its reset point after 10 s,
// after 5 s when it has been hit, after five times as long while it turns
// round (25 s when hit), at once when it fell far below it; never while it aims at walking
// pace or the stop objective holds it.
TEST_F(RoadManoeuvreTest, AStuckCarIsPutBackAfterItsLimit) {
  LoadStraight();
  struct Case {
    float level;
    int turnState;
    float setSpeed;
    uint8_t noRespawn;
    bool air;
    float fall;
    float seconds;  // -1: never within 60 s
  } cases[] = {
      {0, 0, 10, 0, false, 0, 10}, {1, 0, 10, 0, false, 0, 5},      {1, 3, 10, 0, false, 0, 25},
      {0, 0, 10, 0, true, 0, 5},   {0, 0, 10, 0, true, 800, 0.04f}, {0, 0, 1, 0, false, 0, -1},
      {0, 0, 10, 1, false, 0, -1},
  };
  for (const Case& c : cases) {
    CarCount = 0;
    AutoStruct& car = AddRoadCar(SegmentPoint(0, 0.5f), kEast);
    car.Race.Reset.Present = 1;
    car.Race.Reset.Pos[0] = 100, car.Race.Reset.Pos[1] = 0, car.Race.Reset.Pos[2] = 30;
    std::copy(car.Rot, car.Rot + 9, car.Race.Reset.Rot);
    car.Pos[1] = -c.fall;
    if (c.air)
      car.Flags &= ~uint32_t(CF_WheelContact0 | CF_WheelContact1 | CF_WheelContact2 | CF_WheelContact3);
    for (int k = 0; k < 3; ++k) car.Ai.KiProgressPos[k] = car.Pos[k] * 0.1f;
    float respawned = -1;
    for (int step = 1; step <= 1500 && respawned < 0; ++step) {
      car.Contacts.ContactTime = c.level;
      car.Ai.KiTurnState = c.turnState;
      car.Ai.KiSetSpeed = c.setSpeed;
      car.Ai.KiSpeedCap = 10;
      car.Ai.KiNoRespawn = c.noRespawn;
      DetectStuck(&car);
      if (car.Pos[0] == 100) respawned = float(step) * FrameTime;
    }
    if (c.seconds < 0) {
      EXPECT_LT(respawned, 0) << c.setSpeed << " " << int(c.noRespawn);
    } else {
      EXPECT_NEAR(respawned, c.seconds, 0.1f) << c.level << " " << c.turnState << " " << c.air;
      EXPECT_EQ(car.Ai.KiTurnState, 0) << "placing ends a manoeuvre";
    }
    FreeCarAiModule(car.Ai.AiModule);
    car.Ai.AiModule = nullptr;
  }
}

// Cars that move without getting anywhere are put back on the road:
// - a hunter backing and filling (forward and backward legs of 4 m at
//   2 m/s, no manoeuvre) makes no headway although every leg takes it more
//   than the progress distance from where the last leg began: put back
//   at its reset point after the 10 s of a car that stands;
// - a turning manoeuvre rocking the same way is given up at its limit of
//   30 s, before the 50 s its slowed-down stuck count would take, and the
//   car put on its road where it is, facing the way it drives there (its
//   reset point would have it turn round again);
// - a turning manoeuvre whose forward leg grinds along the scenery at
//   1 m/s, hitting it all the while (headway at the slowed-down count), is
//   given up at the same 30 s;
// - two manoeuvres of 20 s each, with driving on between them, are each
//   left to finish: the limit counts one manoeuvre.
TEST_F(RoadManoeuvreTest, ACarThatGetsNowhereIsPutBack) {
  LoadStraight();
  enum class Pattern { kRocking, kGrinding, kTwoTurns };
  struct Case {
    const char* name;
    Pattern pattern;
    bool turning;
    float seconds;  // put back after; below 0 never within 80 s
    float at;       // put back at this x: the reset point's, or its road's at its road position
  } cases[] = {
      {"a hunter backing and filling", Pattern::kRocking, false, 10, 100},
      {"a turn-round rocking where it stands", Pattern::kRocking, true, 30, 500},
      {"a turn-round grinding along the scenery", Pattern::kGrinding, true, 30, 500},
      {"two turn-rounds of 20 s with driving between", Pattern::kTwoTurns, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarCount = 0;
    AutoStruct& car = AddRoadCar(SegmentPoint(0, 0.5f), kEast);
    car.Race.Reset.Present = 1;
    car.Race.Reset.Pos[0] = 100, car.Race.Reset.Pos[1] = 0, car.Race.Reset.Pos[2] = 30;
    std::copy(car.Rot, car.Rot + 9, car.Race.Reset.Rot);
    for (int k = 0; k < 3; ++k) car.Ai.KiProgressPos[k] = car.Pos[k] * 0.1f;
    const float start = car.Pos[0];
    float respawned = -1;
    for (int step = 1; step <= int(80 / FrameTime) && respawned < 0; ++step) {
      const float t = float(step) * FrameTime;
      bool turning = c.turning, backward = false;
      float move = 0;  // world units along +x this step
      switch (c.pattern) {
        case Pattern::kRocking:  // two seconds forward, two back, facing +x
          backward = (step / 50) % 2 == 1;
          move = (backward ? -20.0f : 20.0f) * FrameTime;
          break;
        case Pattern::kGrinding:
          move = 10.0f * FrameTime;
          break;
        case Pattern::kTwoTurns:  // 20 s turning at 1 m/s, 5 s driving on at 5 m/s
          turning = std::fmod(t, 25.0f) < 20.0f;
          move = (turning ? 10.0f : 50.0f) * FrameTime;
          break;
      }
      car.Ai.KiTurnState = turning ? (backward ? 7 : 5) : 0;
      car.Ai.KiReverse = backward;
      car.Ai.KiSetSpeed = car.Ai.KiSpeedCap = 5;
      car.Contacts.ContactTime = c.pattern == Pattern::kGrinding ? 5.0f : 0.0f;
      car.State.Speed = std::fabs(move) / FrameTime * 0.1f;
      const float moved = car.Pos[0] + move;
      car.Pos[0] = moved;
      DetectStuck(&car);
      if (car.Pos[0] != moved) respawned = t;
    }
    if (c.seconds < 0) {
      EXPECT_LT(respawned, 0);
      EXPECT_GT(car.Pos[0], start + 1000) << "it drove on";
    } else {
      EXPECT_NEAR(respawned, c.seconds, 0.1f);
      EXPECT_NEAR(car.Pos[0], c.at, 0.01f);
      EXPECT_GT(car.Rot[2], 0.99f) << "facing along the road, east";
    }
    FreeCarAiModule(car.Ai.AiModule);
    car.Ai.AiModule = nullptr;
  }
}

// Without a stored reset point the car is put on its road beside the
// middle, facing the way it pointed along the road.
TEST_F(RoadManoeuvreTest, WithoutAResetPointTheRoadGivesThePlace) {
  LoadStraight();
  AutoStruct& car = AddRoadCar(Vec3{400, 0, 70}, kWest + 0.4f);
  car.Race.Reset.Present = 0;
  float position[3], rotation[9];
  ASSERT_NE(g_KiRoadHooks.getCarResetTransform, nullptr);
  g_KiRoadHooks.getCarResetTransform(&car, position, rotation);
  EXPECT_NEAR(position[0], 400, 1.0f);
  // Facing -x: its right is +z; the lane's inner edge (1) + half width (9)
  // + 2 to the right.
  EXPECT_NEAR(position[2], 12, 0.5f);
  EXPECT_NEAR(rotation[2], -1, 1e-5f);  // forward x
  EXPECT_NEAR(rotation[8], 0, 1e-5f);   // forward z
  EXPECT_NEAR(rotation[6], 1, 1e-5f);   // right z
}

}  // namespace
