// The traffic manager: its life with the obstacle tracker, the obstacle
// records the tracker's reports make (traffic cars and their trailers stay
// out of the traffic's way), registering the traffic cars, the car events
// that stop a car for good, the player's siren and horn, and the spawn
// zones around a standing player.

#include <cmath>

#include "cars/car_damage.h"
#include "cars/car_record.h"
#include "cars/trailers.h"
#include "state/obstacle_grid.h"
#include "traffic/obstacle_tracker.h"
#include "traffic/traffic_agent.h"
#include "traffic_fixture.h"

namespace {

using testsupport::LaneNetwork;
using testsupport::LaneRoad;

LaneNetwork ShortRoad() {
  LaneNetwork n;
  n.points = {{-500, 0, 0}, {500, 0, 0}};
  n.roads = {LaneRoad{.from = 0, .to = 1}};
  return n;
}

class TrafficMainTest : public traffic_fixture::TrafficTest {
 protected:
  void SetUp() override {
    TrafficTest::SetUp();
    CreateObstacleGrid(64);
  }
  void TearDown() override {
    // The race unload: every obstacle reported gone, then the manager.
    SwapObstacleGrid();
    ReportObstacleChanges();
    FreeObstacleGrid();
    for (Haenger& t : TrailerArray) {
      t.Free = 1;
      t.Body.enabled = 0;
    }
    CarCount = 0;
    InitCarArray();
    TrafficTest::TearDown();
  }
  // Traffic car `car` tows trailer `trailer`; both are in the world.
  void Tow(TrafficCar& car, int32_t trailer) {
    car.TrailerIndex = trailer;
    car.enabled = 1;
    TrailerArray[trailer].Free = 0;
    TrailerArray[trailer].Body.enabled = 1;
  }
  LaneObstacle* RecordOf(int32_t key) {
    auto it = Manager().obstacleKeyToRecord.find(key);
    return it == Manager().obstacleKeyToRecord.end() ? nullptr : Graph().obstacles.Get(it->second);
  }
};

TEST_F(TrafficMainTest, TrafficCarsAndTheirTrailersAreNoObstacleForTheTrafficWhicheverComesFirst) {
  BuildLanes(ShortRoad());
  TrafficCar* cars = RegisterCars(3);
  // Car 0 and its trailer appear in one step (the car is listed first);
  // car 1's trailer appears a step before car 1; trailer 2 is coupled to
  // nothing; race car 0 drives.
  Tow(cars[0], 0);
  Tow(cars[1], 1);
  cars[1].enabled = 0;
  TrailerArray[2].Free = 0;
  TrailerArray[2].Body.enabled = 1;
  CarCount = 1;
  CarArray[0].Body.enabled = 1;
  UpdateObstacleTracker(false);
  EXPECT_EQ(RecordOf(kObstacleKeyTrafficCar + 0)->active, 0);
  EXPECT_EQ(RecordOf(kObstacleKeyTrailer + 0)->active, 0) << "inactive from its creation";
  EXPECT_EQ(Agent(0)->ownObstacle, RecordOf(kObstacleKeyTrafficCar + 0)->index);
  EXPECT_EQ(Agent(0)->trailerObstacle, RecordOf(kObstacleKeyTrailer + 0)->index);
  EXPECT_EQ(RecordOf(kObstacleKeyTrailer + 1)->active, 1) << "its car is not there yet";
  EXPECT_EQ(RecordOf(kObstacleKeyTrailer + 2)->active, 1);
  EXPECT_EQ(RecordOf(kObstacleKeyCar + 0)->active, 1);
  cars[1].enabled = 1;
  UpdateObstacleTracker(false);
  EXPECT_EQ(RecordOf(kObstacleKeyTrailer + 1)->active, 0) << "its car has come";
  EXPECT_EQ(Agent(1)->trailerObstacle, RecordOf(kObstacleKeyTrailer + 1)->index);
  EXPECT_EQ(RecordOf(kObstacleKeyTrailer + 2)->active, 1) << "a free trailer stays an obstacle";
  // Only the active records near a point are collected: the race car and
  // the free trailer, in slot order.
  std::vector<LaneObstacle*> near;
  EXPECT_EQ(CollectObstaclesNear(Graph(), Vec3{0, 0, 0}, near), 2);
  std::vector<LaneObstacle*> far;
  EXPECT_EQ(CollectObstaclesNear(Graph(), Vec3{1701, 0, 0}, far), 0) << "1700 units at most";
  // A car that goes leaves its trailer's record and tie in place.
  cars[0].enabled = 0;
  UpdateObstacleTracker(false);
  EXPECT_EQ(RecordOf(kObstacleKeyTrafficCar + 0), nullptr);
  EXPECT_EQ(Agent(0)->ownObstacle, -1);
  EXPECT_EQ(Agent(0)->trailerObstacle, RecordOf(kObstacleKeyTrailer + 0)->index);
  EXPECT_EQ(Manager().trailerKeyToAgent.at(kObstacleKeyTrailer + 0), 0);
  // Its trailer going unties it.
  TrailerArray[0].Body.enabled = 0;
  UpdateObstacleTracker(false);
  EXPECT_EQ(Agent(0)->trailerObstacle, -1);
  EXPECT_EQ(Manager().trailerKeyToAgent.count(kObstacleKeyTrailer + 0), 0u);
  // The records of gone obstacles are handed out again.
  EXPECT_EQ(Graph().obstacles.count, int32_t(Manager().obstacleKeyToRecord.size()));
}

TEST_F(TrafficMainTest, CarEventsStopACarForGoodAndMakeItAnObstacle) {
  BuildLanes(ShortRoad());
  TrafficCar* cars = RegisterCars(2);
  cars[0].enabled = 1;
  UpdateObstacleTracker(false);
  struct Case {
    int32_t kind;
    float value;
    bool stops;
  };
  const Case cases[] = {{0, 0, true},   {1, 0, true},  {2, 0, true},     {3, 0, true},   {4, 9, false},
                        {5, 30, false}, {6, 0, false}, {7, 1.0f, false}, {7, 1.5f, true}};
  for (const Case& c : cases) {
    ResetTrafficCars();  // registered again: nobody stopped
    cars[0].SetSignal(4, 1);
    // Sent as the car contact code sends it.
    g_DamageHooks.trafficCarEvent(0, c.kind, c.value, 0);
    EXPECT_EQ(Agent(0)->stoppedForGood, c.stops ? 1 : 0) << c.kind << " " << c.value;
    EXPECT_EQ(cars[0].signals[2], c.stops ? 1 : 0) << "hazard lights";
    EXPECT_EQ(cars[0].signals[4], c.stops ? 0 : 1) << "horn";
    EXPECT_EQ(RecordOf(kObstacleKeyTrafficCar)->active, c.stops ? 1 : 0) << "an obstacle for the others";
    cars[0].ClearSignals();
  }
  // A stopped car only brakes.
  cars[0].Throttle = 1.0f;
  Agent(0)->active = 1;
  TrafficManagerOwner->firstPassDone = 1;
  TrafficInterface->Update(0.02f);
  EXPECT_EQ(cars[0].Throttle, 0.0f);
  EXPECT_EQ(cars[0].Brake, 1.0f);
  // Ignored: a car still settling after its placement, a car out of range.
  ResetTrafficCars();
  cars[0].PlacementGrace = 0.3f;
  g_DamageHooks.trafficCarEvent(0, 0, 0, 0);
  EXPECT_EQ(Agent(0)->stoppedForGood, 0);
  g_DamageHooks.trafficCarEvent(2, 0, 0, 0);
  g_DamageHooks.trafficCarEvent(-1, 0, 0, 0);
  EXPECT_EQ(Agent(1)->stoppedForGood, 0);
}

TEST_F(TrafficMainTest, RegisteringAgainKeepsTheAgentsAndParksEveryCar) {
  BuildLanes(ShortRoad());
  RegisterCars(3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Manager().carToAgent.at(i), i);
  EXPECT_EQ(Manager().parkedCars, (std::list<int32_t>{0, 1, 2}));
  EXPECT_TRUE(Manager().zonesDirty);
  TrafficAgent* first = Agent(0);
  Agent(1)->active = 1;
  Agent(2)->stoppedForGood = 1;
  Manager().firstPassDone = 1;
  Manager().EnableSpawning();
  ResetTrafficCars();
  EXPECT_EQ(Agent(0), first);
  EXPECT_EQ(Graph().agents.count, 3);
  EXPECT_EQ(CountActiveAgents(Graph()), 0);
  EXPECT_EQ(Agent(2)->stoppedForGood, 0);
  EXPECT_EQ(Manager().parkedCars, (std::list<int32_t>{0, 1, 2}));
  EXPECT_FALSE(Manager().firstPassDone || Manager().spawningEnabled);
  // The quick restart: Clear, then Init builds the graph afresh and the
  // cars register as new agents.
  ClearTrafficMain();
  EXPECT_EQ(ExistingLaneGraph(), nullptr);
  EXPECT_TRUE(Manager().carToAgent.empty() && Manager().parkedCars.empty());
  InitTrafficMain();
  EXPECT_EQ(Graph().links.count, 1);
  ResetTrafficCars();
  EXPECT_EQ(Graph().agents.count, 3);
  EXPECT_EQ(Manager().carToAgent.at(2), 2);
}

TEST_F(TrafficMainTest, TheManagerLeavesNoReporterOrGraphOwnerBehind) {
  BuildLanes(ShortRoad());
  TrafficCar* cars = RegisterCars(1);
  cars[0].enabled = 1;
  const IObstacleReporter* manager = TrafficManagerOwner.get();
  EXPECT_EQ(ActiveObstacleReporter, manager);
  EXPECT_EQ(TrafficInterface, static_cast<ITraffic*>(TrafficManagerOwner.get()));
  EXPECT_EQ(Graph().owner, TrafficManagerOwner.get());
  UpdateObstacleTracker(false);
  // Deleted without the unload's reports (a failed load): the next reports
  // go nowhere instead of to freed memory.
  DeleteTrafficMain();
  EXPECT_NE(ActiveObstacleReporter, manager);
  EXPECT_EQ(TrafficInterface, nullptr);
  EXPECT_EQ(ExistingLaneGraph()->owner, nullptr);
  cars[0].enabled = 0;
  UpdateObstacleTracker(false);
  ClearTrafficMain();  // no manager: nothing
}

TEST_F(TrafficMainTest, SirenAndHornMakeTheTrafficYieldOnlyWhileTheSirenIsOn) {
  BuildLanes(ShortRoad());
  ITraffic& traffic = *TrafficInterface;
  EXPECT_EQ(traffic.SetPlayerSiren(1), 1);
  EXPECT_TRUE(Manager().yieldToPlayer);
  traffic.SetPlayerHorn(1);
  EXPECT_TRUE(Manager().yieldToPlayer);
  EXPECT_EQ(traffic.SetPlayerSiren(2), 0) << "lamps only";
  traffic.SetPlayerHorn(1);
  EXPECT_FALSE(Manager().yieldToPlayer);
  EXPECT_EQ(Manager().playerHorn, 1);
  EXPECT_EQ(Manager().playerSiren, 2);
  // Init starts quiet with the spawn parameters.
  traffic.Init();
  EXPECT_EQ(Manager().playerSiren, 0);
  EXPECT_EQ(Manager().playerHorn, 0);
  EXPECT_EQ(Manager().spawnRadius, 1300.0f);
  EXPECT_EQ(Manager().ringWidth, 500.0f);
  EXPECT_FLOAT_EQ(Manager().focusShift, 1.0f / 3.0f);
  traffic.SetSpawnDistance(10.0f, 50.0f);
  EXPECT_FLOAT_EQ(Manager().spawnRadius, 10.0f * 3.090909f + 1300.0f + 50.0f);
}

TEST_F(TrafficMainTest, AStandingPlayersZoneIsACircleWithItsRingAround) {
  BuildLanes(ShortRoad());
  CarCount = 1;
  CarArray[0].Body.position = Vec3{100, 0, 50};
  CarArray[0].Body.linearVelocity = Vec3{0, 0, 0};
  Manager().UpdateSpawnZones();
  EXPECT_NEAR(Manager().zoneInnerSum[0], 2600.11f, 0.02f);
  EXPECT_NEAR(Manager().zoneOuterSum[0], 3600.11f, 0.02f);
  const Vec3 centre{1000, 0, 500};
  const float r = Manager().zoneOuterSum[0] * 0.5f;
  EXPECT_FALSE(Manager().OutsideDespawnZone(centre + Vec3{r, 0, 0})) << "on the outer ellipse";
  EXPECT_TRUE(Manager().OutsideDespawnZone(centre + Vec3{r + 1, 0, 0}));
  EXPECT_TRUE(Manager().InSpawnRing(centre + Vec3{0, 0, 1500}));
  EXPECT_FALSE(Manager().InSpawnRing(centre + Vec3{0, 0, 1200}));
  EXPECT_TRUE(Manager().InsideInnerZone(centre + Vec3{0, 0, 1200}));
  // Moving at 10 m/s the zone reaches 3000 units ahead, its foci moved back
  // by a third.
  CarArray[0].Body.linearVelocity = Vec3{10, 0, 0};
  Manager().UpdateSpawnZones();
  EXPECT_NEAR(Manager().zoneFocusNear[0].x, 1000 - 1000, 0.01f);
  EXPECT_NEAR(Manager().zoneFocusFar[0].x, 1000 + 2000, 0.01f);
  EXPECT_TRUE(Manager().InSpawnRing(Vec3{3500, 0, 500}));
  EXPECT_FALSE(Manager().InSpawnRing(Vec3{4700, 0, 500})) << "beyond the ring ahead";
}

}  // namespace
