// Lane queries: the agents on a lane in order of travel, the searches
// ahead and behind, lengths along chains of lanes (and a ring without a
// junction, where every search must end), and the search for a free place
// to spawn a car.

#include <cfloat>
#include <cmath>

#include "cars/car_record.h"
#include "traffic_fixture.h"

namespace {

using testsupport::LaneJunction;
using testsupport::LaneNetwork;
using testsupport::LaneRoad;

// Roads 0 -> 1 -> 2 ... along x through the points, lanes joined straight
// through every point between two roads (no connectors), dead ends at both
// ends.
LaneNetwork Straight(std::vector<float> xs, int forward = 1, int back = 1) {
  LaneNetwork n;
  for (float x : xs) {
    n.points.push_back({x, 0, 0});
    n.junctions.push_back(LaneJunction{.connectors = false});
  }
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    n.roads.push_back(LaneRoad{.from = int(i), .to = int(i) + 1, .forward = forward, .back = back});
  return n;
}

class LaneQueriesTest : public traffic_fixture::TrafficTest {
 protected:
  void TearDown() override {
    CarCount = 0;
    InitCarArray();
    TrafficTest::TearDown();
  }
  // Agent i on the lane at t.
  TrafficAgent& Place(int32_t i, Lane* lane, float t) {
    TrafficAgent& a = *Agent(i);
    a.t = t;
    AddAgent(*lane, a);
    return a;
  }
  // The player standing at (x, z), the spawn zones around it.
  void PlayerAt(float x, float z) {
    CarCount = 1;
    RaceInfo.PlayerCar = 0;
    CarArray[0].Body.position = Vec3{x * 0.1f, 0, z * 0.1f};
    CarArray[0].Body.linearVelocity = Vec3{0, 0, 0};
    Manager().UpdateSpawnZones();
  }
};

TEST_F(LaneQueriesTest, AgentsKeepTheOrderOfTravelAndTheSearchesHopOnlyAlongPlainLanes) {
  BuildLanes(Straight({-1000, 0, 1000, 2000}));
  RegisterCars(5);
  Lane* along = RoadLane(0, 0);
  Lane* against = RoadLane(0, 1);
  Place(0, along, 0.5f);
  Place(1, along, 0.2f);
  Place(2, along, 0.5f);  // level with agent 0: behind it in the list
  Place(3, along, 0.8f);
  Place(0, along, 0.5f);  // listed once only
  EXPECT_EQ(along->occupants, (std::vector<TrafficAgent*>{Agent(1), Agent(0), Agent(2), Agent(3)}));
  EXPECT_EQ(AgentAhead(*along, 0.5f, false), Agent(3));
  EXPECT_EQ(AgentBehind(*along, 0.5f, false), Agent(1));
  EXPECT_EQ(LastAgent(*along), Agent(3));
  // Against the curve, ahead is toward smaller t.
  Place(0, against, 0.5f);
  Place(3, against, 0.8f);
  Place(1, against, 0.2f);
  EXPECT_EQ(against->occupants, (std::vector<TrafficAgent*>{Agent(3), Agent(0), Agent(1)}));
  EXPECT_EQ(AgentAhead(*against, 0.6f, false), Agent(0));
  // Leaving every lane but one.
  UnregisterAgentFromLanes(*Agent(0), against);
  EXPECT_EQ(along->occupants, (std::vector<TrafficAgent*>{Agent(1), Agent(2), Agent(3)}));
  EXPECT_EQ(Agent(0)->registeredLanes, (std::vector<Lane*>{against}));
  // Across a node without a junction the searches hop to the next lane.
  Lane* next = RoadLane(1, 0);
  ASSERT_EQ(along->nextLane, next);
  Place(4, next, 0.3f);
  EXPECT_EQ(AgentAhead(*along, 0.9f, true), Agent(4));
  EXPECT_EQ(AgentAhead(*along, 0.9f, false), nullptr);
  EXPECT_EQ(AgentBehind(*next, 0.3f, true), nullptr) << "its own lane has an agent: no hop";
  RemoveAgent(*Agent(4), *next);
  EXPECT_EQ(AgentBehind(*next, 0.3f, true), Agent(3));
  float t = 0.9f;
  TrafficAgent* found = nullptr;
  EXPECT_NEAR(DistanceToAgentBehind(next, t, found), 0.9f * 1000.0f + 0.2f * 1000.0f, 0.5f);
  EXPECT_EQ(found, Agent(3));
  EXPECT_FLOAT_EQ(t, 0.8f);
}

TEST_F(LaneQueriesTest, AtAJunctionTheSearchAheadDoesNotHop) {
  // Two one-way roads merge: each ends in a single move that conflicts with
  // the other, so it ends at the junction though it has a next lane.
  LaneNetwork n;
  n.points = {{-500, 0, -300}, {-500, 0, 300}, {0, 0, 0}, {500, 0, 0}};
  n.roads = {LaneRoad{.from = 0, .to = 2, .back = 0}, LaneRoad{.from = 1, .to = 2, .back = 0},
             LaneRoad{.from = 2, .to = 3, .back = 0}};
  BuildLanes(n);
  RegisterCars(1);
  Lane* in = RoadLane(0, 0);
  ASSERT_TRUE(in->endsAtJunction);
  ASSERT_NE(in->nextLane, nullptr);
  Place(0, in->nextLane, 0.5f);
  EXPECT_EQ(AgentAhead(*in, 0.5f, true), nullptr);
  EXPECT_EQ(JunctionNodeAhead(*in), NodeOfRoadNode(2)->index);
}

TEST_F(LaneQueriesTest, OnARingWithoutJunctionsEverySearchEnds) {
  LaneNetwork n;
  n.points = {{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
  for (int i = 0; i < 4; ++i) {
    n.roads.push_back(LaneRoad{.from = i, .to = (i + 1) % 4});
    n.junctions.push_back(LaneJunction{.connectors = false});
  }
  BuildLanes(n);
  RegisterCars(1);
  Lane* lane = RoadLane(0, 0);
  EXPECT_EQ(JunctionNodeAhead(*lane), -1);
  EXPECT_EQ(lane->nextLane->nextLane->nextLane->nextLane, lane);
  float t = 0.5f;
  TrafficAgent* found = nullptr;
  EXPECT_EQ(DistanceToAgentAhead(lane, t, found), FLT_MAX);
  EXPECT_EQ(DistanceToAgentBehind(lane, t, found), FLT_MAX);
  EXPECT_EQ(found, nullptr);
  EXPECT_NEAR(RemainingLength(*lane, 0.5f, 0), 500.0f + 33 * 1000.0f, 5.0f) << "32 lanes deep at most";
  // The agent behind on the ring is found ahead, all the way round.
  Place(0, lane, 0.25f);
  EXPECT_NEAR(DistanceToAgentAhead(lane, t, found), 0.5f * 1000.0f + 3000.0f + 0.25f * 1000.0f, 1.0f);
  EXPECT_EQ(found, Agent(0));
}

TEST_F(LaneQueriesTest, ASpawnKeepsItsDistanceToTheCarsOnTheLaneAndStaysInTheRing) {
  BuildLanes(Straight({-1000, 0, 1000}));
  RegisterCars(2);
  // The player 1570 units beside the lane: most of it lies in the ring
  // (1300 to 1800 units away).
  PlayerAt(0, 1550);
  Lane* lane = RoadLane(0, 0);
  int spawned = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    g_RandomState = seed * 7919;
    const float t = FindSpawnT(Graph(), *Agent(0), *lane);
    if (t < 0) continue;
    ++spawned;
    EXPECT_GE(t, 0.05f);
    EXPECT_TRUE(Manager().InSpawnRing(LanePoint(*lane, t)));
  }
  EXPECT_GT(spawned, 30);
  // With a car in the middle of the lane the new one keeps 125 units, its
  // own length to either side and the other car's half length away.
  Place(1, lane, 0.5f);
  spawned = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    g_RandomState = seed * 7919;
    const float t = FindSpawnT(Graph(), *Agent(0), *lane);
    if (t < 0) continue;
    ++spawned;
    EXPECT_GE(std::fabs(t - 0.5f) * 1000.0f, 125.0f + 20.0f + 2 * 20.0f - 0.5f) << t;
  }
  EXPECT_GT(spawned, 30);
  // A car longer than the lane never fits.
  TypeOf(0).BoxMin[2] = -600;
  TypeOf(0).BoxMax[2] = 600;
  EXPECT_EQ(FindSpawnT(Graph(), *Agent(0), *lane), -1.0f);
}

// A road whose two lanes run 110 units out to either side of its curve,
// the player beside it: the scan and the spawn ask the ring about the
// lanes' own points, where the cars will stand. With the curve in the ring
// and the far lane beyond it, no car is placed on the far lane; with the
// curve beyond the ring and the near lane in it, the near lane is found
// and cars are placed on it, in the ring.
TEST_F(LaneQueriesTest, ASpawnOnALaneFarOutFromItsCurveLiesInTheRing) {
  LaneNetwork road = Straight({-300, 300});
  road.median = 180;  // lanes at +-(90 + 20): along the curve at z = -110, against it at z = 110
  struct Case {
    const char* what;
    float playerZ;
    bool nearFound, farFound;
  };
  const Case cases[] = {
      {"the curve in the ring, the far lane beyond it", 1770, true, false},
      {"the curve beyond the ring, the near lane in it", 1880, true, false},
      {"the curve inside the inner zone, the far lane in the ring", -1220, false, true},
  };
  for (const Case& c : cases) {
    BuildLanes(road);
    RegisterCars(1);
    PlayerAt(0, c.playerZ);
    Lane* along = RoadLane(0, 0);
    Lane* against = RoadLane(0, 1);
    ASSERT_NE(along, nullptr);
    ASSERT_NE(against, nullptr);
    ASSERT_NEAR(LanePoint(*along, 0.5f).z, -110.0f, 1e-3f);
    ASSERT_NEAR(LanePoint(*against, 0.5f).z, 110.0f, 1e-3f);
    EXPECT_TRUE(Manager().LinkInSpawnRing(*along->link)) << c.what;
    for (Lane* lane : {along, against}) {
      const bool found = (lane == against) == (c.playerZ > 0) ? c.nearFound : c.farFound;
      int spawned = 0;
      for (uint32_t seed = 1; seed <= 20; ++seed) {
        g_RandomState = seed * 7919;
        const float t = FindSpawnT(Graph(), *Agent(0), *lane);
        if (t < 0) continue;
        ++spawned;
        EXPECT_TRUE(Manager().InSpawnRing(LanePoint(*lane, t))) << c.what << ", t " << t;
      }
      if (found)
        EXPECT_GT(spawned, 15) << c.what << ", lane at z " << LanePoint(*lane, 0.5f).z;
      else
        EXPECT_EQ(spawned, 0) << c.what << ", lane at z " << LanePoint(*lane, 0.5f).z;
    }
    TearDown();
    SetUp();
  }
  // The player far from the road: neither lane is in the ring.
  BuildLanes(road);
  RegisterCars(1);
  PlayerAt(0, 4000);
  EXPECT_FALSE(Manager().LinkInSpawnRing(*RoadLane(0, 0)->link));
}

TEST_F(LaneQueriesTest, LanesTheSpawnRefuses) {
  struct Case {
    const char* what;
    LaneNetwork roads;
    int slot;
    float rear;  // the spawning car's length behind its centre
    float playerX, playerZ;
  };
  const Case cases[] = {
      // 0.6 x 248.33: 149 units of lane before its dead end.
      {"a chain of 149 units", Straight({0, 248.33f}), 0, 20, 124, 1550},
      {"a long car beside a lane to its right", Straight({-1000, 0, 1000}, 2, 0), 0, 40, 0, 1550},
      {"a lane inside the player's inner zone", Straight({-1000, 0, 1000}), 0, 20, -500, 100},
  };
  for (const Case& c : cases) {
    BuildLanes(c.roads);
    RegisterCars(1);
    TypeOf(0).BoxMin[2] = -c.rear;
    PlayerAt(c.playerX, c.playerZ);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      g_RandomState = seed * 7919;
      EXPECT_EQ(FindSpawnT(Graph(), *Agent(0), *RoadLane(0, c.slot)), -1.0f) << c.what;
    }
    TearDown();
    SetUp();
  }
  // The long car fits on the outer lane (no lane beyond it).
  BuildLanes(Straight({-1000, 0, 1000}, 2, 0));
  RegisterCars(1);
  TypeOf(0).BoxMin[2] = -40;
  PlayerAt(0, 1550);
  EXPECT_GE(FindSpawnT(Graph(), *Agent(0), *RoadLane(0, 1)), 0.0f);
}

}  // namespace
