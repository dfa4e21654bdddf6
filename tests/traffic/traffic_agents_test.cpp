// The traffic agents: braking distances, the planned path along the lanes
// (growing up to the junction, a ring it must not circle without end), the
// gap kept to the leader, obstacles in the way, a lane change worked off 10
// units a step, giving way to the player's siren, the spawn set-up, and a
// synthetic town of 250 agents driving ten minutes on cars that move
// kinematically by their controls.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cars/car_record.h"
#include "traffic/traffic_agent.h"
#include "traffic/traffic_load.h"
#include "traffic_fixture.h"

namespace {

using testsupport::LaneJunction;
using testsupport::LaneNetwork;
using testsupport::LaneRoad;

LaneNetwork Straight(std::vector<float> xs, int forward = 1, int back = 1, float width = 40) {
  LaneNetwork n;
  n.laneWidth = width;
  for (float x : xs) {
    n.points.push_back({x, 0, 0});
    n.junctions.push_back(LaneJunction{.connectors = false});
  }
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    n.roads.push_back(LaneRoad{.from = int(i), .to = int(i) + 1, .forward = forward, .back = back});
  return n;
}

// The body frame of a car heading along the horizontal direction f: rows
// are its axes (x lateral, z forward).
Mat3 Heading(Vec3 f) {
  f.y = 0;
  f = NormalizeSafe(f);
  Mat3 m{};
  m(0, 0) = f.z;
  m(0, 2) = -f.x;
  m(1, 1) = 1;
  m(2, 0) = f.x;
  m(2, 2) = f.z;
  return m;
}

// A box in the way: kind, mass, velocity and a box of ±9 x ±20 units.
struct BoxObstacle final : IObstacleBase {
  int kind = kObstacleCar;
  Vec3 at{0, 0, 0}, velocity{0, 0, 0};
  Mat3 axes = Heading(Vec3{0, 0, 1});
  float mass = 1000;
  int GetObstacleType() const override { return kind; }
  Vec3 GetPosition() const override { return at; }
  Vec3 GetVelocity() const override { return velocity; }
  const Mat3* GetOrientation() const override { return &axes; }
  float GetMass() const override { return mass; }
  void GetLocalBounds(float* b) const override {
    const float box[6] = {-9, 0, -20, 9, 14, 20};
    std::memcpy(b, box, sizeof box);
  }
};

// Moves a traffic car by its controls on flat ground: throttle and brake
// change its speed, the steering turns it about a 30-unit wheelbase.
void MoveKinematic(TrafficCar& car, float dt) {
  if (!car.enabled) return;
  float speed = car.Speed;
  speed += (car.Throttle * 4.0f - car.Brake * 9.0f - 0.05f * speed) * dt;
  speed = std::max(speed, 0.0f);
  Vec3 f = Row(car.rotation, 2);
  const float yawRate = speed * std::tan(std::clamp(car.SteeringInput, -0.6f, 0.6f)) / 3.0f;
  const float a = yawRate * dt;
  const Vec3 x = Row(car.rotation, 0);
  f = NormalizeSafe(f * std::cos(a) + x * std::sin(a));
  car.rotation = Heading(f);
  car.Speed = speed;
  car.linearVelocity = f * speed;
  car.angularVelocity = Vec3{0, yawRate, 0};
  car.position = car.position + f * (speed * dt);
}

class TrafficAgentsTest : public traffic_fixture::TrafficTest {
 protected:
  void TearDown() override {
    CarCount = 0;
    InitCarArray();
    TrafficDensity = 50;
    TrafficTest::TearDown();
  }
  // The car of agent i placed on the lane at t, `beside` units off its
  // lane line, rolling at `speed` m/s along the lane.
  void PutCar(int32_t i, const Lane& lane, float t, float speed, float beside = 0) {
    TrafficCar& car = cars_[size_t(i)];
    const Vec3 d = lane.link->curve.Derivative(t);
    const Vec3 travel = NormalizeSafe(lane.direction == 0 ? d : -d);
    const Vec3 side = NormalizeSafe(Vec3{d.z, 0, -d.x});
    const Vec3 p =
        lane.link->curve.At(t) + side * (lane.lateralOffset + (lane.direction == 0 ? beside : -beside));
    car.position = p * 0.1f;
    car.rotation = Heading(travel);
    car.linearVelocity = travel * speed;
    car.Speed = speed;
    car.angularVelocity = Vec3{0, 0, 0};
    car.enabled = 1;
  }
  // Agent i set up for a spawn on the lane at t, its car there.
  TrafficAgent& Spawn(int32_t i, Lane* lane, float t, float speed = 0) {
    TrafficAgent& a = *Agent(i);
    ResetAgentForSpawn(a, i, lane, t);
    PutCar(i, *lane, t, speed);
    a.path->StopPoint();
    return a;
  }
  void GiveObstacle(int32_t i) { Agent(i)->ownObstacle = AddLaneObstacle(Graph(), &cars_[size_t(i)], false); }
  void PlayerAt(float x, float z) {
    CarCount = 1;
    RaceInfo.PlayerCar = 0;
    CarArray[0].Body.position = Vec3{x * 0.1f, 0, z * 0.1f};
    CarArray[0].Body.linearVelocity = Vec3{0, 0, 0};
    Manager().UpdateSpawnZones();
  }
};

TEST(TrafficBrakeDistance, GrowsFromOnceToThriceTheSpeed) {
  const struct {
    float v, distance;
  } cases[] = {{0, 0},           {5, 50},   {8.33f, 83.3f}, {14.58f, 145.8f * 2.0f},
               {20.83f, 624.9f}, {25, 750}, {40, 1200}};
  for (const auto& c : cases) EXPECT_NEAR(BrakeDistance(c.v), c.distance, 0.05f) << c.v;
}

TEST_F(TrafficAgentsTest, ThePathRunsToTheJunctionAndStopsRoundARing) {
  // A lead-in lane running into a ring of four roads with no junction
  // anywhere: the path must stop once it has gone round the ring. (The
  // lead-in is joined to the ring by hand: where three roads meet the town
  // builds a junction.)
  LaneNetwork n;
  n.points = {{-500, 0, -500}, {500, 0, -500},   {500, 0, 500},
              {-500, 0, 500},  {-2500, 0, -500}, {-1500, 0, -500}};
  for (int i = 0; i < 4; ++i) n.roads.push_back(LaneRoad{.from = i, .to = (i + 1) % 4, .back = 0});
  n.roads.push_back(LaneRoad{.from = 4, .to = 5, .back = 0});
  for (int i = 0; i < 6; ++i) n.junctions.push_back(LaneJunction{.connectors = false});
  BuildLanes(n);
  RegisterCars(1);
  Lane* leadIn = RoadLane(4, 0);
  ASSERT_NE(leadIn, nullptr);
  leadIn->nextLane = RoadLane(0, 0);
  leadIn->endsAtJunction = leadIn->noSuccessor = 0;
  TrafficAgent& a = Spawn(0, leadIn, 0.5f);
  EXPECT_LE(a.path->lanes.size(), size_t(Graph().lanes.count));
  EXPECT_EQ(a.path->lanes.size(), 5u) << "the lead-in and the ring once";
  // No lane twice.
  for (size_t i = 0; i < a.path->lanes.size(); ++i)
    for (size_t j = i + 1; j < a.path->lanes.size(); ++j) EXPECT_NE(a.path->lanes[i], a.path->lanes[j]);
  EXPECT_FALSE(a.path->DeadEndWithin(1e9f));

  // A straight road ending in a dead end: the stop point is the lane's end
  // with stop speed 0, and a car within its braking distance sees the dead
  // end.
  TearDown();
  SetUp();
  BuildLanes(Straight({-1000, 0, 1000}));
  RegisterCars(1);
  TrafficAgent& b = Spawn(0, RoadLane(0, 0), 0.5f);
  ASSERT_EQ(b.path->lanes.size(), 2u) << "joined straight through the middle point";
  // The last lane is longer than the braking distance from its speed: the
  // stop point is its start, at its speed.
  float D = b.path->StopPoint();
  EXPECT_NEAR(D, 500, 1.0f);
  EXPECT_EQ(b.path->limitSpeed, 14.0f);
  EXPECT_NEAR(b.path->plannedLength, 1100, 1.0f);
  EXPECT_TRUE(b.path->DeadEndWithin(1101));
  EXPECT_FALSE(b.path->DeadEndWithin(1099));
  // Advancing past the first lane's end moves the car onto the next lane
  // and keeps the driven distance continuous.
  float lateral = 0, lookT = b.lookT, look = 0;
  const Vec3 point = Vec3{100, 0, -20};
  b.path->Advance(point, point + Vec3{50, 0, 0}, b.t, lateral, lookT, look);
  EXPECT_EQ(b.path->lanes.size(), 1u);
  EXPECT_NEAR(b.t, 0.1f, 0.001f);
  EXPECT_NEAR(b.path->plannedLength, 1100 - 600, 1.0f);
  EXPECT_NEAR(lateral, 0, 0.01f);
  // On the last lane the stop point is its end, at speed 0.
  D = b.path->StopPoint();
  EXPECT_NEAR(D, 500, 1.0f);
  EXPECT_EQ(b.path->limitSpeed, 0.0f);
}

TEST_F(TrafficAgentsTest, ACarBesideItsLaneSteersBackOntoIt) {
  BuildLanes(Straight({-3000, 0, 3000}));
  RegisterCars(1);
  TypeOf(0).TopSpeed = 20;
  TypeOf(0).SpeedFactor = 1;
  for (int slot : {0, 1}) {
    for (float beside : {-15.0f, 15.0f}) {
      Lane* lane = RoadLane(0, slot);
      TrafficAgent& a = Spawn(0, lane, slot == 0 ? 0.2f : 0.8f, 8);
      PutCar(0, *lane, a.t, 8, beside);
      float worst = 0;
      for (int step = 0; step < 250; ++step) {
        DriveTrafficAgent(a, 0.02f);
        MoveKinematic(cars_[0], 0.02f);
        if (step > 150) worst = std::max(worst, std::fabs(a.carOffset));
      }
      EXPECT_EQ(a.stoppedForGood, 0) << slot << " " << beside;
      EXPECT_LT(worst, 3.0f) << slot << " " << beside;
      EXPECT_GT(cars_[0].Speed, 8.0f) << "it speeds up toward the lane's speed";
      DeactivateAgent(a);
    }
  }
}

TEST_F(TrafficAgentsTest, AFollowerKeepsItsHeadwayBehindTheLeader) {
  BuildLanes(Straight({-2000, 0, 2000}));
  RegisterCars(2);
  Lane* lane = RoadLane(0, 0);
  struct Case {
    const char* what;
    float v, leaderV, distance;
    bool lowers;
    float stopDistance;
  };
  // Cars 40 long (20 each side of the centre), headway 3, standstill gap 5.
  const Case cases[] = {
      {"fast behind a stopped leader: 20 units gap", 10, 0, 400, true, 400 - 40 - 20 - (30 + 126.72f)},
      {"creeping: the standstill gap", 1, 0, 100, true, 100 - 40 - 5 - 13},
      {"a faster leader far enough ahead", 10, 15, 400, false, 0},
      {"a faster leader too close", 10, 15, 50, true, 50 - 40 - 20},
  };
  for (const Case& c : cases) {
    TrafficAgent& leader = Spawn(1, lane, 0.3f + c.distance / 2000.0f, c.leaderV);
    TrafficAgent& a = Spawn(0, lane, 0.3f, c.v);
    a.headway = 3;
    a.standstillGap = 5;
    a.path->StopPoint();
    a.leader = a.path->FindLeader();
    ASSERT_EQ(a.leader, &leader) << c.what;
    float S = 14, D = 1e6f;
    const Vec3 at = cars_[0].GetPosition();
    EXPECT_EQ(FollowLeader(a, at, c.v, S, D), c.lowers) << c.what;
    if (c.lowers) {
      EXPECT_NEAR(D, c.stopDistance, 0.5f) << c.what;
      EXPECT_EQ(S, c.leaderV) << c.what;
    }
  }
}

TEST_F(TrafficAgentsTest, AnObstacleAheadStopsTheCarOrLetsItCreepOrSwerve) {
  BuildLanes(Straight({-2000, 0, 2000}));
  RegisterCars(1);
  Lane* lane = RoadLane(0, 0);  // along +x at z = -20
  struct Case {
    const char* what;
    int kind;
    float mass, ahead, beside;  // units ahead of the car and beside its lane line
    float swerve, stopSpeed, stopDistance;
  };
  const Case cases[] = {
      {"a car straight ahead, 8 units into the way: creep past", kObstacleCar, 1000, 60, 10, 8, 3.6f, 0},
      {"a car 15 units into the way: stop", kObstacleCar, 1000, 60, 3, 15, 0, 0},
      {"a light object: drive on at 20 km/h", kObstacleProp, 150, 60, 3, 15, 5.55556f, 0},
      {"a trigger volume: stop without swerving", kObstacleTrigger, 0, 60, 3, 0.01f, 0, 0},
      {"a car behind: not seen", kObstacleCar, 1000, -60, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    TrafficAgent& a = Spawn(0, lane, 0.25f, 10);
    GiveObstacle(0);
    BoxObstacle o;
    o.kind = c.kind;
    o.mass = c.mass;
    o.axes = Heading(Vec3{1, 0, 0});
    // The lane's lateral side is -z.
    o.at = cars_[0].GetPosition() + Vec3{c.ahead, 0, -c.beside};
    AddLaneObstacle(Graph(), &o, true);
    float S = 14, D = 1e6f;
    const float w = ScanObstacles(a, S, D);
    if (c.stopSpeed < 0) {
      EXPECT_EQ(w, 0.0f) << c.what;
      EXPECT_EQ(D, 1e6f) << c.what;
    } else {
      EXPECT_NEAR(std::fabs(w), c.swerve, 0.05f) << c.what;
      EXPECT_NEAR(S, c.stopSpeed, 1e-4f) << c.what;
      EXPECT_EQ(D, c.stopDistance) << c.what;
    }
    Graph().obstacles.FreeAll();
  }
  // A train behind the car is still considered.
  TrafficAgent& a = Spawn(0, lane, 0.25f, 10);
  GiveObstacle(0);
  BoxObstacle train;
  train.kind = kObstacleTrainWagon;
  train.axes = Heading(Vec3{1, 0, 0});
  train.at = cars_[0].GetPosition() + Vec3{-60, 0, -5};
  AddLaneObstacle(Graph(), &train, true);
  float S = 14, D = 1e6f;
  ScanObstacles(a, S, D);
  EXPECT_EQ(D, 0.0f) << "a wagon's box reaches 100 units further";
}

// A race car in the car's way is followed at its own speed only while it
// goes the car's way: one that comes toward the car is a standing obstacle
// (stop, or creep past a small overlap), one that touches the car's front
// is not pushed along, also at a front corner off the car's straight
// course where the two move alike; one that pulls away is followed, one
// passing in the other lane is no obstacle at all, one close and straight
// ahead that reaches not into its way is passed by, and one touching the
// car's side from beside its way is not in it.
TEST_F(TrafficAgentsTest, ARaceCarComingTowardOrTouchingTheCarIsNotDrivenInto) {
  BuildLanes(Straight({-2000, 0, 2000}));
  RegisterCars(1);
  Lane* lane = RoadLane(0, 0);  // along +x at z = -20
  struct Case {
    const char* what;
    float ahead, beside, speed;  // units ahead and beside the lane line; m/s along +x
    bool seen;
    float stopSpeed, stopDistance;  // stop distance -1: some distance ahead
  };
  // The car drives at 10 m/s; both boxes are 18 units wide and 40 long.
  const Case cases[] = {
      {"coming toward it, 15 units into the way: stop", 150, 3, -12, true, 0, -1},
      {"coming toward it, 8 units into the way: creep past", 150, 10, -12, true, 3.6f, -1},
      {"touching its front, moving with it: stop, not push", 40, 0, 10, true, 0, 0},
      {"touching a front corner, moving with it: stop, not push", 35, 17, 10, true, 0, 0},
      {"touching its front, pulling away: followed", 40, 0, 13, true, 13, 0},
      {"coming toward it in the other lane: no obstacle", 150, 40, -12, false, 0, 0},
      // So straight ahead and so close that the scan takes it as met now,
      // but 0.4 m beside its way, on either side: passed by, no stop point.
      {"standing close ahead just right of its way: passed by", 60, 22, 0, false, 0, 0},
      {"standing close ahead just left of its way: passed by", 60, -22, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    TrafficAgent& a = Spawn(0, lane, 0.25f, 10);
    GiveObstacle(0);
    BoxObstacle o;
    o.axes = Heading(Vec3{c.speed < 0 ? -1.0f : 1.0f, 0, 0});
    o.velocity = Vec3{c.speed, 0, 0};
    o.at = cars_[0].GetPosition() + Vec3{c.ahead, 0, -c.beside};  // the lane's lateral side is -z
    AddLaneObstacle(Graph(), &o, true);
    float S = 14, D = 1e6f;
    const float w = ScanObstacles(a, S, D);
    if (!c.seen) {
      EXPECT_EQ(w, 0.0f) << c.what;
      EXPECT_EQ(D, 1e6f) << c.what;
    } else {
      EXPECT_NE(w, 0.0f) << c.what;
      EXPECT_NEAR(S, c.stopSpeed, 1e-4f) << c.what;
      if (c.stopDistance < 0)
        EXPECT_GT(D, 0.0f) << c.what;
      else
        EXPECT_EQ(D, c.stopDistance) << c.what;
    }
    Graph().obstacles.FreeAll();
  }
  // A standing race car touching the car's side from beside its way, on
  // either side, is not in it: no swerve (the driving step takes nothing
  // from the scan), and the scan's speed is the creep past a standing
  // obstacle beside the way, not a stop.
  for (const float beside : {18.5f, -18.5f}) {
    TrafficAgent& a = Spawn(0, lane, 0.25f, 10);
    GiveObstacle(0);
    BoxObstacle o;
    o.axes = Heading(Vec3{1, 0, 0});
    o.at = cars_[0].GetPosition() + Vec3{10, 0, -beside};
    AddLaneObstacle(Graph(), &o, true);
    float S = 14, D = 1e6f;
    EXPECT_EQ(ScanObstacles(a, S, D), 0.0f) << beside;
    EXPECT_NEAR(S, 3.6f, 1e-4f) << beside;
    Graph().obstacles.FreeAll();
  }
  // Nor does one standing there, nearer, hide one standing in the way
  // farther ahead (it asks for no swerve, so taken for the nearest thing
  // ahead it would have the driving step take nothing from the scan):
  // whichever the scan meets first, the car stops for the one in its way.
  for (const bool besideFirst : {false, true}) {
    TrafficAgent& a = Spawn(0, lane, 0.25f, 10);
    GiveObstacle(0);
    BoxObstacle inWay, beside;
    inWay.axes = beside.axes = Heading(Vec3{1, 0, 0});
    inWay.at = cars_[0].GetPosition() + Vec3{150, 0, -3};
    beside.at = cars_[0].GetPosition() + Vec3{30, 0, -22};
    if (besideFirst) AddLaneObstacle(Graph(), &beside, true);
    AddLaneObstacle(Graph(), &inWay, true);
    if (!besideFirst) AddLaneObstacle(Graph(), &beside, true);
    float S = 14, D = 1e6f;
    EXPECT_NE(ScanObstacles(a, S, D), 0.0f) << besideFirst;
    EXPECT_EQ(S, 0.0f) << besideFirst;
    EXPECT_LT(D, 1e6f) << besideFirst;
    Graph().obstacles.FreeAll();
  }
}

// The headlight flash and the horn read the flags of the last obstacle the
// scan side-tests. A race car standing in the way 12.5 m ahead of a car at
// 20 m/s (met in 1.25 s) is flashed and honked at, beside another one
// standing 6 m beside the car's line (the margin at 20 m/s reaches that
// far, so its side test runs; it passes it by, 4 m clear of the lane):
// farther off, the one beside comes after the one in the way and takes
// neither flag from it, whichever of the two the scan meets first; nearer,
// it comes first and hides none in the way, and the car stops for, flashes
// at and honks at the one in its way.
TEST_F(TrafficAgentsTest, TheCarInTheWayIsFlashedAndHonkedAtBesideOneStandingBesideTheWay) {
  BuildLanes(Straight({-2000, 0, 2000}));
  RegisterCars(4);
  Lane* lane = RoadLane(0, 0);  // along +x at z = -20; its lateral side is -z
  const struct {
    const char* what;
    float besideAhead;  // units ahead of the car
    bool besideFirst;   // the scan meets the one beside first
  } cases[] = {
      {"one beside the way farther off, met after the one in the way", 600, false},
      {"one beside the way farther off, met first", 600, true},
      {"one beside the way nearer, met after the one in the way", 150, false},
      {"one beside the way nearer, met first", 150, true},
  };
  int32_t i = 0;  // a car and driver of its own for each case
  for (const auto& c : cases) {
    TrafficAgent& a = Spawn(i, lane, 0.25f, 20);
    GiveObstacle(i);
    TrafficCar& car = cars_[size_t(i++)];
    BoxObstacle inWay, beside;
    inWay.axes = beside.axes = Heading(Vec3{1, 0, 0});
    inWay.at = car.GetPosition() + Vec3{250, 0, -3};
    beside.at = car.GetPosition() + Vec3{c.besideAhead, 0, -60};
    if (c.besideFirst) AddLaneObstacle(Graph(), &beside, true);
    const LaneObstacle* inWayRecord = Graph().obstacles.Get(AddLaneObstacle(Graph(), &inWay, true));
    if (!c.besideFirst) AddLaneObstacle(Graph(), &beside, true);
    float S = 20, D = 1e6f;
    ObstacleScanChoice choice;
    EXPECT_NE(ScanObstacles(a, S, D, &choice), 0.0f) << c.what;
    EXPECT_EQ(choice.obstacle, inWayRecord) << c.what;
    EXPECT_NEAR(choice.time, 1.25f, 1e-3f) << c.what;
    EXPECT_TRUE(choice.near) << c.what;
    EXPECT_TRUE(choice.overlapNear) << c.what;
    // A second of driving steps (the cars held where they are): the
    // headlights flash once the flash timer has run down, the horn sounds.
    int flashing = 0, sounding = 0;
    for (int step = 0; step < 50; ++step) {
      DriveTrafficAgent(a, 0.02f);
      flashing += car.signals[3];
      sounding += car.signals[4];
    }
    EXPECT_GT(flashing, 0) << c.what << ": no headlight flash at the car in the way";
    EXPECT_GT(sounding, 0) << c.what << ": no horn at the car in the way";
    Graph().obstacles.FreeAll();
  }
}

TEST_F(TrafficAgentsTest, AStandingObstacleStopsTheDrivingCarAndASwerveIsLimitedTo12Units) {
  BuildLanes(Straight({-2000, 0, 2000}));
  RegisterCars(1);
  Lane* lane = RoadLane(0, 0);
  TrafficAgent& a = Spawn(0, lane, 0.25f, 10);
  GiveObstacle(0);
  BoxObstacle o;
  o.axes = Heading(Vec3{1, 0, 0});
  o.at = cars_[0].GetPosition() + Vec3{60, 0, -3};
  AddLaneObstacle(Graph(), &o, true);
  DriveTrafficAgent(a, 0.02f);
  EXPECT_EQ(cars_[0].Brake, 1.0f) << "full brake: the obstacle is within the front reach";
  EXPECT_EQ(cars_[0].Throttle, 0.0f);
  EXPECT_EQ(a.debugValues[1], 0.0f) << "stop distance";
  EXPECT_NEAR(std::fabs(a.debugValues[2]), 15.0f, 0.05f) << "the swerve value";
  EXPECT_EQ(a.stoppedForGood, 0);
}

// A car standing a little into the way on the car's right (its +x side)
// is passed on the left, whichever way the lane runs along its curve: the
// swerve is measured across the direction of travel.
TEST_F(TrafficAgentsTest, ACarSwervesAwayFromAnObstacleOnLanesEitherWayAlongTheirCurve) {
  const struct {
    const char* what;
    int forward, back, slot;
  } cases[] = {{"a lane along its curve", 1, 0, 0}, {"a lane against its curve", 0, 1, 0}};
  std::vector<float> swerves;
  for (const auto& c : cases) {
    BuildLanes(Straight({-2000, 0, 2000}, c.forward, c.back));
    RegisterCars(1);
    Lane* lane = RoadLane(0, c.slot);
    ASSERT_NE(lane, nullptr) << c.what;
    ASSERT_EQ(lane->direction, c.back) << c.what;
    TrafficAgent& a = Spawn(0, lane, 0.5f, 10);
    GiveObstacle(0);
    const Vec3 forward = Row(cars_[0].rotation, 2), right = Row(cars_[0].rotation, 0);
    BoxObstacle o;
    o.axes = cars_[0].rotation;
    o.at = cars_[0].GetPosition() + forward * 60.0f + right * 10.0f;
    AddLaneObstacle(Graph(), &o, true);
    const Vec3 start = cars_[0].position;
    DriveTrafficAgent(a, 0.05f);
    swerves.push_back(a.debugValues[2]);
    EXPECT_NEAR(a.debugValues[2], -8.0f, 0.5f) << c.what << ": 8 units to pass on the car's left";
    EXPECT_LT(cars_[0].SteeringInput, 0.0f) << c.what << ": steering to the left";
    for (int step = 0; step < 5; ++step) {
      MoveKinematic(cars_[0], 0.05f);
      DriveTrafficAgent(a, 0.05f);
    }
    EXPECT_LT(Dot(cars_[0].position - start, right), 0.0f) << c.what << ": the car moved to its left";
    EXPECT_EQ(a.stoppedForGood, 0) << c.what;
    TearDown();
    SetUp();
  }
  EXPECT_FLOAT_EQ(swerves[0], swerves[1]) << "the same swerve both ways";
}

TEST_F(TrafficAgentsTest, ALaneChangeWorksOffItsShift10UnitsAStep) {
  BuildLanes(Straight({-2000, 0, 2000}, 2, 0, 35));
  RegisterCars(1);
  Lane* outer = RoadLane(0, 1);
  Lane* inner = RoadLane(0, 0);
  ASSERT_EQ(outer->neighbourA, inner);
  TrafficAgent& a = Spawn(0, outer, 0.25f, 10);
  // Refused while a connector is pending.
  a.pendingConnector = 3;
  EXPECT_FALSE(TryLaneChangeA(a));
  a.pendingConnector = -1;
  ASSERT_TRUE(TryLaneChangeA(a));
  EXPECT_EQ(a.currentLane, inner);
  EXPECT_EQ(a.previousLane, outer);
  EXPECT_EQ(a.path->pendingShift, 35.0f);
  EXPECT_EQ(cars_[0].signals[0], 1) << "blinker toward neighbour A";
  EXPECT_EQ(outer->occupants.size(), 1u) << "listed on both lanes while it moves across";
  EXPECT_EQ(inner->occupants.size(), 1u);
  // The car follows the shift: it stays within 10 units of where the path
  // wants it.
  std::vector<float> shifts;
  for (int step = 0; step < 4; ++step) {
    PutCar(0, *inner, a.t, 10, a.path->pendingShift);
    DriveTrafficAgent(a, 0.02f);
    shifts.push_back(a.path->pendingShift);
  }
  EXPECT_EQ(shifts, (std::vector<float>{25, 15, 5, 0}));
  EXPECT_EQ(a.laneChanging, 0);
  EXPECT_EQ(a.laneChangeA, 0);
  EXPECT_EQ(cars_[0].signals[0], 0) << "blinkers off";
  EXPECT_TRUE(outer->occupants.empty());
  EXPECT_EQ(inner->occupants.size(), 1u);
  // Between lanes of opposite direction there is no change.
  TearDown();
  SetUp();
  BuildLanes(Straight({-2000, 0, 2000}));
  RegisterCars(1);
  TrafficAgent& b = Spawn(0, RoadLane(0, 0), 0.25f, 10);
  EXPECT_FALSE(CanChangeToLane(b, *RoadLane(0, 1)));
}

TEST_F(TrafficAgentsTest, OffItsLaneForMoreThanAFifthOfASecondACarStopsForGood) {
  BuildLanes(Straight({-2000, 0, 2000}, 2, 2, 35));
  RegisterCars(1);
  struct Case {
    const char* what;
    int slot;
    bool changing;
    float offset;  // carOffset held
    bool stops;
  };
  // Slots 0, 1 along the curve, 2, 3 against it.
  const Case cases[] = {
      {"29 units off a lane", 0, false, 29, false},
      {"30 units off a lane", 0, false, -30, true},
      {"changing lanes, 90 units to the side", 0, true, -90, false},
      {"changing lanes along the curve, 101 units to the left", 0, true, -101, true},
      {"changing lanes along the curve, 101 units to the right", 0, true, 101, false},
      {"changing lanes against the curve, 101 units to the right", 2, true, 101, true},
      {"changing lanes against the curve, 101 units to the left", 2, true, -101, false},
  };
  for (const Case& c : cases) {
    TrafficAgent& a = Spawn(0, RoadLane(0, c.slot), 0.25f, 0);
    for (int step = 0; step < 12; ++step) {
      a.carOffset = c.offset;
      a.laneChanging = c.changing;
      DriveTrafficAgent(a, 0.02f);
    }
    EXPECT_EQ(a.stoppedForGood, c.stops ? 1 : 0) << c.what;
    EXPECT_EQ(cars_[0].signals[2], c.stops ? 1 : 0) << c.what << ": hazard lights";
    DeactivateAgent(a);
    cars_[0].ClearSignals();
  }
}

TEST_F(TrafficAgentsTest, TheHornMakesTheNearestYieldAndTheSirenEveryoneWithin600) {
  BuildLanes(Straight({-1000, 0, 1000}));
  RegisterCars(4);
  Lane* along = RoadLane(0, 0);
  Lane* against = RoadLane(0, 1);
  LaneLink* link = along->link;
  // The player at t = 0.2 (x = -800) heading +x; cars 200, 500 and 750
  // ahead in its lane, one coming the other way 250 ahead.
  const float ts[4] = {0.4f, 0.7f, 0.95f, 0.45f};
  for (int i = 0; i < 4; ++i) Spawn(i, i < 3 ? along : against, ts[i], 10);
  const float direction[2] = {1, 0};
  for (bool wide : {false, true}) {
    for (int i = 0; i < 4; ++i) Agent(i)->yieldSeconds = 0;
    YieldToPlayer(*link, direction, 0.2f, wide);
    EXPECT_EQ(Agent(0)->yieldSeconds, 5.0f) << wide;
    EXPECT_EQ(Agent(1)->yieldSeconds, wide ? 5.0f : 0.0f) << wide;
    EXPECT_EQ(Agent(2)->yieldSeconds, 0.0f) << wide;
    EXPECT_EQ(Agent(3)->yieldSeconds, 5.0f) << wide;
  }
  // Yielding steers 15 units aside and runs out.
  TrafficAgent& a = *Agent(0);
  DriveTrafficAgent(a, 0.5f);
  EXPECT_EQ(a.yieldSeconds, 4.5f);
}

TEST_F(TrafficAgentsTest, TheSpawnSetUpDrawsATemperamentByTheCarsLength) {
  BuildLanes(Straight({-2000, 0, 2000}));
  RegisterCars(1);
  struct Case {
    float rear;
    float brakeZone, curve, headwayFrom;
  };
  const Case cases[] = {{81, 3.5f, 0.63f, 10}, {80, 3, 0.7f, 8}, {31, 3, 0.7f, 8}, {30, 2, 0.75f, 3}};
  for (const Case& c : cases) {
    TypeOf(0).BoxMin[2] = -c.rear;
    TrafficAgent& a = Spawn(0, RoadLane(0, 0), 0.25f);
    EXPECT_EQ(a.brakeZoneFactor, c.brakeZone) << c.rear;
    EXPECT_EQ(a.curveFactor, c.curve) << c.rear;
    EXPECT_GE(a.headway, c.headwayFrom) << c.rear;
    EXPECT_LT(a.headway, c.headwayFrom + 0.2f) << c.rear;
    EXPECT_GE(a.speedFactor, 0.85f);
    EXPECT_LT(a.speedFactor, 0.95f);
    EXPECT_GE(a.sideOffset, -5.0f);
    EXPECT_LT(a.sideOffset, 5.0f);
    EXPECT_GE(a.standstillGap, 0.2f);
    EXPECT_LT(a.standstillGap, 8.2f);
    EXPECT_EQ(a.active, 1);
    EXPECT_EQ(a.lookAhead, 12.0f);
    EXPECT_EQ(a.lastConnector, -1);
  }
  // The spawn speed: at most 27.7 m/s on a fast lane; 2.08 x the speed
  // factor right at a stop point.
  RoadLane(0, 0)->speed = 40;
  RoadLane(1, 0)->speed = 40;
  TrafficAgent& a = Spawn(0, RoadLane(0, 0), 0.1f);
  EXPECT_NEAR(ComputeSpawnSpeed(a, cars_[0].GetPosition()), a.speedFactor * 27.7f, 1e-3f);
  TrafficAgent& b = Spawn(0, RoadLane(1, 0), 0.6f);
  EXPECT_NEAR(ComputeSpawnSpeed(b, cars_[0].GetPosition()), b.speedFactor * 2.08f, 1e-3f);
  // The draws come from the traffic's own sequence: the shared one is left
  // alone.
  const uint32_t shared = g_RandomState;
  Spawn(0, RoadLane(0, 0), 0.25f);
  EXPECT_EQ(g_RandomState.load(), shared);
}

TEST_F(TrafficAgentsTest, SpawningPlacesCarsInTheRingAndParksThoseLeftBehind) {
  BuildLanes(Straight({-3000, -1000, 1000, 3000, 5000, 7000}));
  RegisterCars(6);
  g_RandomState = 7;
  PlayerAt(0, 0);
  TrafficDensity = 50;
  Manager().EnableSpawning();
  // Each completed pass places up to three cars; W = 50 % of 6.
  Manager().UpdateSpawning(0.02f);
  EXPECT_EQ(Manager().activeCount, 3);
  EXPECT_EQ(TrafficSpawnCount, Manager().activeCount);
  for (int i = 0; i < 6; ++i) {
    if (!cars_[size_t(i)].IsActive()) continue;
    EXPECT_TRUE(Manager().InSpawnRing(cars_[size_t(i)].Pos)) << i;
    EXPECT_EQ(Agent(i)->active, 1);
    EXPECT_EQ(cars_[size_t(i)].agentIndex, i);
  }
  Manager().UpdateSpawning(0.02f);
  EXPECT_LE(Manager().activeCount, 4) << "one over the wanted number at most, then parked";
  // The player moves on: the cars left behind vanish, and cars appear in
  // the ring around the player's new place.
  PlayerAt(5000, 0);
  for (int i = 0; i < 4; ++i) Manager().UpdateSpawning(0.02f);
  EXPECT_GT(TrafficDespawnCount, 0);
  EXPECT_GT(Manager().activeCount, 0);
  for (int i = 0; i < 6; ++i) {
    const TrafficCar& car = cars_[size_t(i)];
    if (car.IsActive()) {
      EXPECT_FALSE(Manager().OutsideDespawnZone(car.Pos)) << i;
    }
    EXPECT_EQ(Agent(i)->active, car.IsActive() ? 1 : 0) << i;
  }
}

// ---- A town of 250 agents ---------------------------------------------------------

class TrafficTownTest : public TrafficAgentsTest {
 protected:
  // 250 agents spawned on a 10 x 10 town, then `seconds` of `dt` steps.
  // Returns a hash of every car's position; `stuckLong` counts the driving
  // agents that once stood still for more than a minute, `longest_` is the
  // longest such standstill and `standingAtEnd_` how many stand at the end
  // after more than a minute.
  uint64_t Run(float seconds, float dt, int* stuckLong, int* nans, int* stopped) {
    BuildLanes(testsupport::MakeLaneCity(10, 10, 600), 250);
    RegisterCars(250);
    g_RandomState = 7;
    PlayerAt(0, 0);
    for (int32_t i = 0; i < 250; ++i) {
      TypeOf(i).TopSpeed = 20;
      TypeOf(i).SpeedFactor = 1;
    }
    // Every car on a lane of its own: the spawn search of the spawning.
    std::vector<Lane*> lanes;
    Graph().lanes.ForEach([&](Lane& l) {
      if (Manager().SpawnableLane(l)) lanes.push_back(&l);
    });
    int placed = 0;
    for (int32_t i = 0; i < 250; ++i) {
      Lane* lane = lanes[size_t(i) % lanes.size()];
      const float t =
          lane->tStart + (lane->tEnd - lane->tStart) * (0.2f + 0.6f * float(i / lanes.size()) / 3.0f);
      TrafficAgent& a = Spawn(i, lane, t, 0);
      GiveObstacle(i);
      (void)a;
      ++placed;
    }
    EXPECT_EQ(placed, 250);
    Manager().firstPassDone = 1;
    std::vector<float> still(250, 0.0f), most(250, 0.0f);
    *nans = *stopped = *stuckLong = 0;
    for (int step = 0; step < int(seconds / dt); ++step) {
      UpdateTrafficAgents(Graph(), dt);
      if (afterStep_) afterStep_(step);
      for (int32_t i = 0; i < 250; ++i) {
        TrafficCar& car = cars_[size_t(i)];
        MoveKinematic(car, dt);
        const TrafficAgent& a = *Agent(i);
        if (!a.active || a.stoppedForGood) continue;
        still[size_t(i)] = car.Speed < 0.3f ? still[size_t(i)] + dt : 0.0f;
        most[size_t(i)] = std::max(most[size_t(i)], still[size_t(i)]);
      }
    }
    for (float m : most) *stuckLong += m > 60.0f;
    longest_ = *std::max_element(most.begin(), most.end());
    standingAtEnd_ = int(std::count_if(still.begin(), still.end(), [](float s) { return s > 60.0f; }));
    uint64_t hash = 1469598103934665603ull;
    for (int32_t i = 0; i < 250; ++i) {
      const TrafficCar& car = cars_[size_t(i)];
      const Vec3 p = car.position;
      if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(car.Speed)) ++*nans;
      *stopped += Agent(i)->stoppedForGood;
      uint32_t bits[3];
      std::memcpy(bits, &p, sizeof bits);
      for (uint32_t b : bits) hash = (hash ^ b) * 1099511628211ull;
    }
    return hash;
  }
  float longest_ = 0;
  int standingAtEnd_ = 0;
  std::function<void(int)> afterStep_;
};

// What every spot within reach gives: the old way of the range query.
std::vector<const ObstacleSpot*> EverySpotWithinReach(const LaneGraph& g, const Vec3& point) {
  std::vector<const ObstacleSpot*> out;
  for (const ObstacleSpot& spot : g.obstacleSpots)
    if (LengthSq(spot.position - point) <= 1700.0f * 1700.0f && spot.record->active) out.push_back(&spot);
  return out;
}

std::vector<const ObstacleSpot*> Query(LaneGraph& g, const Vec3& point) {
  std::vector<ObstacleSpot> live;
  std::vector<const ObstacleSpot*> out;
  CollectObstacleSpotsNear(g, point, live, out);
  return out;
}

TEST_F(TrafficTownTest, TheObstacleQueriesFindWhatTestingEverySpotFinds) {
  int checked = 0, found = 0, madeActive = 0;
  afterStep_ = [&](int step) {
    if (step % 25 != 0) return;
    LaneGraph& g = Graph();
    TakeObstacleSpots(g);
    // At every car and where the reach ends round every spot.
    std::vector<Vec3> points;
    for (const ObstacleSpot& spot : g.obstacleSpots) {
      points.push_back(spot.position);
      for (const Vec3 d : {Vec3{1700, 0, 0}, Vec3{0, 0, -1700}, Vec3{1202.1f, 0, 1202.1f}, Vec3{0, 1700, 0}})
        points.push_back(spot.position + d);
    }
    for (const Vec3& p : points) {
      const auto want = EverySpotWithinReach(g, p);
      ASSERT_EQ(Query(g, p), want) << "step " << step << " at " << p.x << " " << p.z;
      ++checked;
      found += int(want.size());
    }
    // A traffic car's record made active while the spots are taken (as a
    // car entering a crossing does) is found, in slot order; made inactive
    // again, it is not.
    const ObstacleSpot* quiet = nullptr;
    for (const ObstacleSpot& spot : g.obstacleSpots)
      if (!spot.record->active) quiet = &spot;
    if (quiet) {
      SetLaneObstacleActive(g, quiet->record->index, 1);
      const auto with = Query(g, quiet->position);
      EXPECT_EQ(with, EverySpotWithinReach(g, quiet->position));
      EXPECT_NE(std::find(with.begin(), with.end(), quiet), with.end());
      SetLaneObstacleActive(g, quiet->record->index, 0);
      EXPECT_EQ(Query(g, quiet->position), EverySpotWithinReach(g, quiet->position));
      ++madeActive;
    }
    DropObstacleSpots(g);
  };
  int stuck = 0, nans = 0, stopped = 0;
  Run(30, 0.05f, &stuck, &nans, &stopped);
  std::printf("[          ] %d queries compared, %d spots found, %d records made active\n", checked, found,
              madeActive);
  EXPECT_GT(checked, 10000);
  EXPECT_GT(found, checked) << "most queries find something";
  EXPECT_GT(madeActive, 10);
}

// ---- The obstacle scan as written, beside the game's ---------------------------------

// The obstacle scan's rule read step by step: what it chooses (the last
// obstacle met no later than the time it holds, which that one's time of
// closest approach becomes), the time, whether its choice's side test
// found it in the way, and the two flags, those of the last obstacle whose
// side test ran. Beside it, the obstacles in the car's way (their side test
// passes, whatever time is held), and whether one of them is one the scan
// acts on: met straight ahead now or within 10 s. The side test measures across the
// direction of travel, as the game does (on a lane that runs against its
// curve, the offsets from the curve are mirrored). Left out: the race
// cars' own rules and the trigger volumes' debug colour (the town has
// neither).
struct ScanAsWritten {
  const LaneObstacle* chosen = nullptr;
  float best = FLT_MAX;
  bool hit = false, near = false, overlapNear = false;
  const LaneObstacle* flagsOf = nullptr;  // whose side test set the flags
  bool chosenInWay = false;
  std::vector<const LaneObstacle*> inWay;
  bool wayActedOn = false;
};

bool SideTestAsWritten(const TrafficAgent& agent, const IObstacleBase& o, const IObstacleBase& own, float c,
                       bool& near, bool& overlapNear) {
  float oc[8], cc[8];
  BoxCorners(o, oc);
  BoxCorners(own, cc);
  const float across = agent.path->lanes.front()->direction == 1 ? -1.0f : 1.0f;
  std::vector<float> theirs, mine;
  for (int i = 0; i < 4; ++i) {
    const float a = agent.path->LateralOffsetOf(Vec3{oc[2 * i], 0, oc[2 * i + 1]});
    if (a != FLT_MAX) theirs.push_back(across * a);
    const float b = agent.path->LateralOffsetOf(Vec3{cc[2 * i], 0, cc[2 * i + 1]});
    if (b != FLT_MAX) mine.push_back(across * b);
  }
  if (c < 0.0f) {
    const float m = theirs.empty() ? FLT_MAX : *std::min_element(theirs.begin(), theirs.end());
    const float M = mine.empty() ? -FLT_MAX : *std::max_element(mine.begin(), mine.end());
    near = std::fabs(m) < 25.0f;
    if (m > M) return false;
    overlapNear = std::fabs(m) < 25.0f;
    return true;
  }
  const float m = theirs.empty() ? -FLT_MAX : *std::max_element(theirs.begin(), theirs.end());
  const float M = mine.empty() ? FLT_MAX : *std::min_element(mine.begin(), mine.end());
  near = std::fabs(m) < 25.0f;
  if (M > m) return false;
  overlapNear = std::fabs(m) < 25.0f;
  return true;
}

ScanAsWritten ScanObstaclesAsWritten(const TrafficAgent& agent) {
  ScanAsWritten r;
  LaneGraph& g = *ExistingLaneGraph();
  const LaneObstacle* ownRecord = agent.ownObstacle == -1 ? nullptr : g.obstacles.Get(agent.ownObstacle);
  const Ai2CarInterFace* car = agent.Car();
  // 1.
  if (!ownRecord || !ownRecord->obstacle || !car || !agent.path || agent.path->Empty()) return r;
  const IObstacleBase& own = *ownRecord->obstacle;
  const Vec3 P = car->GetPosition();
  std::vector<ObstacleSpot> live;
  std::vector<const ObstacleSpot*> near;
  if (CollectObstacleSpotsNear(g, P, live, near) == 0) return r;
  // 2.
  const Vec3 velocity = car->GetVelocity();
  float V[2] = {velocity.x, velocity.z};
  if (V[0] * V[0] + V[1] * V[1] < 1.0f) {
    const Vec3 d = agent.path->DirectionAt(agent.lookT);
    V[0] = d.x;
    V[1] = d.z;
    Normalize2D(V);
  }
  const float v = GetSignedSpeed(*car);
  // 4.
  for (const ObstacleSpot* spot : near) {
    const IObstacleBase* obstacle = spot->record->obstacle;
    if (!obstacle) continue;
    const IObstacleBase& o = *obstacle;
    // a. to e.
    const Vec3 at = o.GetPosition();
    if (std::fabs(at.y - P.y) > 50.0f) continue;
    const Vec3 ov = o.GetVelocity();
    float Vi[2] = {ov.x, ov.z};
    if (Vi[0] * Vi[0] + Vi[1] * Vi[1] < 0.01f) Vi[0] = Vi[1] = 0.0f;
    const float R[2] = {Vi[0] - V[0], Vi[1] - V[1]};
    const float D[2] = {(at.x - P.x) * 0.1f, (at.z - P.z) * 0.1f};
    if (D[0] == 0.0f && D[1] == 0.0f) continue;
    const float r2 = R[0] * R[0] + R[1] * R[1];
    const float dr = D[0] * R[0] + D[1] * R[1];
    if (D[0] * V[0] + D[1] * V[1] < 0.0f && o.GetObstacleType() != kObstacleTrainWagon) continue;
    // g.
    const float toward[2] = {-D[0], -D[1]};
    float t1 = 0, t2 = 0;
    if (!BoxReach(o, toward, t1) || !BoxReach(own, D, t2)) continue;
    const float distance = std::sqrt(D[0] * D[0] + D[1] * D[1]);
    const float speedV = std::sqrt(V[0] * V[0] + V[1] * V[1]);
    const float cosine = (D[0] * V[0] + D[1] * V[1]) / (distance * speedV);
    const float c = D[1] * V[0] - V[1] * D[0];
    // h. Two bodies moving alike are taken as meeting now.
    if ((t1 + t2) * 0.1f + 4.0f >= distance && cosine > 0.9f && cosine < 1.1f) {
      r.near = r.overlapNear = false;
      r.flagsOf = spot->record;
      if (SideTestAsWritten(agent, o, own, c, r.near, r.overlapNear)) {
        r.best = r2 > 0.0f ? -dr / r2 : 0.0f;
        r.chosen = spot->record;
        r.hit = r.chosenInWay = r.wayActedOn = true;
        r.inWay.push_back(spot->record);
      }
      continue;
    }
    // i. A relative velocity of 0: neither earlier nor close.
    if (r2 == 0.0f) continue;
    const float tca = -dr / r2;
    float rear = 0;
    if (!BoxRearReach(o, rear)) rear = 0;
    float s = std::sqrt(Vi[0] * Vi[0] + Vi[1] * Vi[1]);
    if (s == 0.0f) s = 1e-6f;
    if (tca < -rear * 0.1f / s) continue;
    const float Q[2] = {P.x * 0.1f + V[0] * tca, P.z * 0.1f + V[1] * tca};
    const float Qi[2] = {at.x * 0.1f + Vi[0] * tca, at.z * 0.1f + Vi[1] * tca};
    const Vec3 U{Qi[0] - Q[0], 0.0f, Qi[1] - Q[1]};
    if (!BoxReach3(o, -U, t1) || !BoxReach3(own, U, t2)) continue;
    const float k = v > 16.6667f ? (v - 16.6667f) * 0.015015f : 0.0f;
    const float margin = (t1 + t2) * 0.1f + 132.0f * k + 0.5f;
    if (margin * margin < LengthSq(U)) continue;
    // The side test, whatever time is held, to know what is in the way;
    // the rule takes from it only what is met no later than that time.
    bool sideNear = false, sideOverlap = false;
    const bool way = SideTestAsWritten(agent, o, own, c, sideNear, sideOverlap);
    if (way) {
      r.inWay.push_back(spot->record);
      r.wayActedOn = r.wayActedOn || tca < 10.0f;
    }
    if (tca > r.best) continue;
    r.best = tca;
    r.chosen = spot->record;
    r.chosenInWay = way;
    r.flagsOf = spot->record;
    r.near = sideNear;
    r.overlapNear = sideOverlap;
  }
  return r;
}

// Over a minute of the town, every driving agent's obstacle scan beside
// the scan as written (between two steps, on the same obstacles): where
// the game chooses what the rule chooses, its flags are the rule's; it
// chooses otherwise exactly where the rule's choice is one its side test
// passes by while one in the car's way is there that the scan acts on (a
// car beside the way hides one in it), and it then chooses one in the way.
TEST_F(TrafficTownTest, TheScanChoosesAndFlagsAsWrittenSaveWhereOneBesideTheWayHidesOneInIt) {
  int scans = 0, chosen = 0, same = 0, nearSame = 0, flagsOfAnother = 0, differing = 0;
  int wrongFlags = 0, wrongChoice = 0, notInWay = 0;
  std::string first;  // the first scan that is not as it should be
  auto wrong = [&first](int& count, int step, const TrafficAgent& a, const char* what) {
    ++count;
    if (first.empty())
      first = "step " + std::to_string(step) + ", agent " + std::to_string(a.index) + ": " + what;
  };
  afterStep_ = [&](int step) {
    LaneGraph& g = Graph();
    TakeObstacleSpots(g);
    const uint32_t random = g_RandomState;
    g.agents.ForEach([&](TrafficAgent& a) {
      if (!a.active || a.stoppedForGood) return;
      const ScanAsWritten want = ScanObstaclesAsWritten(a);
      // The scan's flash and horn timers and the debug colour are put back,
      // so the town drives on as it would.
      const float flash = a.flashSeconds, horn = a.hornSeconds;
      const uint32_t colour = a.debugColour;
      float S = FLT_MAX, D = FLT_MAX;
      ObstacleScanChoice got;
      ScanObstacles(a, S, D, &got);
      a.flashSeconds = flash;
      a.hornSeconds = horn;
      a.debugColour = colour;
      ++scans;
      if (!want.chosen) {
        if (got.obstacle) wrong(wrongChoice, step, a, "a choice where the rule has none");
        return;
      }
      ++chosen;
      const bool hides = !want.chosenInWay && (want.hit || want.wayActedOn);
      if (got.obstacle == want.chosen) {
        ++same;
        nearSame += want.near;
        flagsOfAnother += want.flagsOf != want.chosen;
        if (hides) wrong(wrongChoice, step, a, "the rule's choice, passed by, over one in the way");
        if (got.near != want.near || got.overlapNear != want.overlapNear)
          wrong(wrongFlags, step, a, "flags not the rule's");
        return;
      }
      ++differing;
      if (!hides) wrong(wrongChoice, step, a, "another choice than the rule's where nothing is hidden");
      if (std::find(want.inWay.begin(), want.inWay.end(), got.obstacle) == want.inWay.end())
        wrong(notInWay, step, a, "a choice not in the way");
    });
    g_RandomState = random;
    DropObstacleSpots(g);
  };
  int stuck = 0, nans = 0, stopped = 0;
  Run(60, 0.05f, &stuck, &nans, &stopped);
  std::printf(
      "[          ] %d scans, %d with a choice: %d choose as the rule does (%d with near set, %d with the "
      "flags of another obstacle than the choice), %d choose one in the way that one beside it hides\n",
      scans, chosen, same, nearSame, flagsOfAnother, differing);
  EXPECT_EQ(wrongFlags, 0) << "the first scan not as written: " << first;
  EXPECT_EQ(wrongChoice, 0) << "the first scan not as written: " << first;
  EXPECT_EQ(notInWay, 0) << "the first scan not as written: " << first;
  // What the minute holds: enough of each kind of scan to show the rule.
  EXPECT_GT(same, 10000);
  EXPECT_GT(nearSame, 1000);
  EXPECT_GT(flagsOfAnother, 100);
  EXPECT_GT(differing, 10);
}

TEST_F(TrafficTownTest, TwoHundredFiftyAgentsDriveTenMinutesWithoutNaNOrJam) {
  int stuck = 0, nans = 0, stopped = 0;
  Run(600, 0.1f, &stuck, &nans, &stopped);
  std::printf(
      "[          ] %d of 250 agents stood still for more than a minute (the longest %.0f s, %d at the "
      "end), %d stopped for good\n",
      stuck, longest_, standingAtEnd_, stopped);
  EXPECT_EQ(nans, 0);
  EXPECT_LE(stopped, 2) << "a car leaves its lane for good only rarely";
  // The town keeps moving: no crossing locks up. What waits remain are the
  // right of way's: a move waits while a conflicting move is driven, and
  // where the avenues end, three lanes merge into the streets.
  EXPECT_LT(stuck, 50) << "agents that once stood for more than a minute";
  EXPECT_LT(standingAtEnd_, 25) << "agents standing for more than a minute at the end";
  EXPECT_LT(longest_, 420.0f) << "every agent moves on again";
}

TEST_F(TrafficTownTest, TheSameMinuteGivesTheSamePositions) {
  int stuck = 0, nans = 0, stopped = 0;
  const uint64_t first = Run(60, 0.05f, &stuck, &nans, &stopped);
  TearDown();
  SetUp();
  int stopped2 = 0;
  EXPECT_EQ(Run(60, 0.05f, &stuck, &nans, &stopped2), first);
  EXPECT_EQ(stopped2, stopped);
  // Pinned: a change to how the agents decide shows here. To re-pin, put
  // the hash this prints into the line below.
  EXPECT_EQ(first, 0xc4a95235fe0b5518ull) << "the town's minute hash is now 0x" << std::hex << first << "ull";
}

}  // namespace
