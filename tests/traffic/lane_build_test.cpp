// The lane graph: its slot pools, and the build from small road networks
// (a T junction, a crossing, a split connector, a merge, a lane drop, lanes
// joined through a node without connectors) checked against lane counts,
// moves, turn kinds and conflicts worked out by hand.

#include <algorithm>
#include <cmath>
#include <vector>

#include "traffic_fixture.h"

namespace {

using testsupport::LaneJunction;
using testsupport::LaneNetwork;
using testsupport::LaneRoad;
using traffic_fixture::TrafficTest;

TEST(SlotPoolTest, GrowsByHalfAndHandsOutReleasedSlotsFirst) {
  SlotPool<LaneObstacle> pool;
  EXPECT_EQ(pool.Begin(), pool.End()) << "a new pool iterates nothing";
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(pool.Take(new LaneObstacle), i);
    capacities.push_back(pool.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 7, 7, 7, 11}));
  // A record that could not be made takes no slot (a used slot never holds
  // nothing).
  EXPECT_EQ(pool.Take(nullptr), -1);
  EXPECT_EQ(pool.count, 8);
  pool.Release(5);
  pool.Release(2);
  EXPECT_EQ(pool.Take(new LaneObstacle), 2) << "the last slot released is the next one handed out";
  EXPECT_EQ(pool.Take(new LaneObstacle), 5);
  EXPECT_EQ(pool.Take(new LaneObstacle), 8) << "then the pool's own free slots";
  // Releasing the lowest used slot moves the iteration start on; releasing
  // every slot leaves nothing to iterate.
  pool.Release(0);
  EXPECT_EQ(pool.Begin(), 1);
  std::vector<int32_t> visited;
  for (int32_t i = pool.Begin(); i < pool.End(); i = pool.NextUsed(i + 1)) visited.push_back(i);
  EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  for (int32_t i : visited) pool.Release(i);
  pool.Release(3);  // already free: nothing happens
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(pool.Begin(), pool.End());
  EXPECT_EQ(pool.Take(new LaneObstacle), 8);
}

// Points: 0 the junction, 1 west, 2 east, 3 south. The main road runs west
// to east through the junction, the side road (no right of way) leaves it
// to the south. Eastbound lanes lie at z = -20, westbound at z = +20; the
// side road's southbound lane at x = -20, northbound at x = +20.
LaneNetwork TJunction() {
  LaneNetwork n;
  n.points = {{0, 0, 0}, {-500, 0, 0}, {500, 0, 0}, {0, 0, -500}};
  n.roads = {LaneRoad{.from = 1, .to = 0}, LaneRoad{.from = 0, .to = 2},
             LaneRoad{.from = 0, .to = 3, .laneKind = 0}};
  return n;
}

class LaneBuildTest : public TrafficTest {
 protected:
  // The connector lane through `node` from one road lane into another.
  Lane* Connector(LaneNode* node, Lane* from, Lane* to) {
    const std::vector<LaneTransition>* moves = GetSuccessorList(*node, *from);
    if (!moves) return nullptr;
    for (const LaneTransition& m : *moves) {
      Lane* c = Graph().LaneAt(m.lane);
      if (c && c->nextLane == to) return c;
    }
    return nullptr;
  }
  // The move into connector lane `c` at the node (from its entering lane).
  const LaneTransition* MoveInto(LaneNode* node, Lane* c) {
    for (const auto& [lane, moves] : node->successors)
      for (const LaneTransition& m : moves)
        if (m.lane == c->index) return &m;
    return nullptr;
  }
  bool Conflicts(LaneNode* node, Lane* a, Lane* b) {
    const LaneTransition* m = MoveInto(node, a);
    return m && std::count(m->conflicts.begin(), m->conflicts.end(), b->index) > 0;
  }
  int32_t Count(bool (*pick)(const Lane&)) {
    int32_t n = 0;
    Graph().lanes.ForEach([&](const Lane& l) { n += pick(l); });
    return n;
  }
};

TEST_F(LaneBuildTest, TJunctionMovesKindsAndConflicts) {
  BuildLanes(TJunction());
  // Four nodes; three roads and six connectors; a lane per lane slot and
  // per connector.
  EXPECT_EQ(Graph().nodes.count, 4);
  EXPECT_EQ(Graph().links.count, 9);
  EXPECT_EQ(Graph().lanes.count, 12);
  LaneNode* c = NodeOfRoadNode(0);
  Lane* east[2] = {RoadLane(0, 0), RoadLane(1, 0)};  // eastbound in, out
  Lane* west[2] = {RoadLane(1, 1), RoadLane(0, 1)};  // westbound in, out
  Lane* side[2] = {RoadLane(2, 1), RoadLane(2, 0)};  // northbound in, southbound out
  Lane* m1 = Connector(c, east[0], east[1]);         // straight on, eastbound
  Lane* m2 = Connector(c, east[0], side[1]);         // eastbound into the side road
  Lane* m3 = Connector(c, west[0], west[1]);         // straight on, westbound
  Lane* m4 = Connector(c, west[0], side[1]);         // westbound across into the side road
  Lane* m5 = Connector(c, side[0], west[1]);         // out of the side road across, westbound
  Lane* m6 = Connector(c, side[0], east[1]);         // out of the side road, eastbound
  for (Lane* m : {m1, m2, m3, m4, m5, m6}) {
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isConnector);
    EXPECT_EQ(m->fromNode, c);
  }
  // Straight on from the main road 1; its turns 2 and 3; the side road's
  // turns 5 and 6 (the same sides plus 3).
  const int32_t kinds[] = {m1->turnKind, m2->turnKind, m3->turnKind,
                           m4->turnKind, m5->turnKind, m6->turnKind};
  EXPECT_EQ(std::vector<int32_t>(kinds, kinds + 6), (std::vector<int32_t>{1, 2, 1, 3, 6, 5}));
  EXPECT_EQ(MoveInto(c, m4)->kind, 3);
  // Moves into one lane conflict both ways; moves out of one lane never;
  // the westbound turn crosses the eastbound lane.
  EXPECT_TRUE(Conflicts(c, m2, m4) && Conflicts(c, m4, m2));
  EXPECT_TRUE(Conflicts(c, m1, m6) && Conflicts(c, m6, m1));
  EXPECT_TRUE(Conflicts(c, m3, m5) && Conflicts(c, m5, m3));
  EXPECT_TRUE(Conflicts(c, m1, m4) && Conflicts(c, m4, m1));
  EXPECT_FALSE(Conflicts(c, m1, m2) || Conflicts(c, m2, m1));
  EXPECT_FALSE(Conflicts(c, m5, m6) || Conflicts(c, m3, m4));
  EXPECT_FALSE(Conflicts(c, m2, m3) || Conflicts(c, m6, m3));
  // Lanes into a junction end there; the connectors run on into their
  // road lane.
  EXPECT_TRUE(east[0]->endsAtJunction);
  EXPECT_EQ(m1->nextLane, east[1]);
  EXPECT_FALSE(m1->endsAtJunction);
  // The far ends are dead ends: the lanes into them end at 60 % of their
  // span (a lane against its curve from 1 down to 0.4).
  EXPECT_EQ(Count([](const Lane& l) { return l.noSuccessor != 0; }), 3);
  EXPECT_FLOAT_EQ(east[1]->tEnd, 0.6f);
  EXPECT_FLOAT_EQ(west[1]->tStart, 1.0f);
  EXPECT_FLOAT_EQ(west[1]->tEnd, 0.4f);
  EXPECT_NE(log_.find("Traffic: lane graph of 9 links, 12 lanes, 4 nodes: 6 connector lanes"),
            std::string::npos)
      << log_;
}

TEST_F(LaneBuildTest, CrossingStraightMovesCrossAndTheSideRoadWaitsItsTurn) {
  LaneNetwork n = TJunction();
  n.points.push_back({0, 0, 500});
  n.roads.push_back(LaneRoad{.from = 4, .to = 0, .laneKind = 0});
  BuildLanes(n);
  EXPECT_EQ(Graph().nodes.count, 5);
  EXPECT_EQ(Graph().links.count, 4 + 12);
  EXPECT_EQ(Graph().lanes.count, 8 + 12);
  LaneNode* c = NodeOfRoadNode(0);
  Lane* eastbound = Connector(c, RoadLane(0, 0), RoadLane(1, 0));
  Lane* southbound = Connector(c, RoadLane(3, 0), RoadLane(2, 0));
  Lane* northbound = Connector(c, RoadLane(2, 1), RoadLane(3, 1));
  ASSERT_TRUE(eastbound && southbound && northbound);
  EXPECT_EQ(eastbound->turnKind, 1);
  EXPECT_EQ(southbound->turnKind, 4) << "straight on without the right of way";
  EXPECT_TRUE(Conflicts(c, eastbound, southbound) && Conflicts(c, southbound, eastbound));
  EXPECT_FALSE(Conflicts(c, northbound, southbound)) << "opposite straight moves pass each other";
  EXPECT_FALSE(c->simple);
}

TEST_F(LaneBuildTest, AConnectorSplitAtItsStopPoint) {
  // A bend at point 1 whose two connectors stop at 0.3 of their curve.
  LaneNetwork n;
  n.points = {{-500, 0, 0}, {0, 0, 0}, {0, 0, 500}};
  n.roads = {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}};
  n.junctions = {LaneJunction{}, LaneJunction{.junctionValue = 0.3f}};
  BuildLanes(n);
  // Three road nodes and a stop node per connector; two roads, two
  // approaches and two connector links; four road lanes, two approach
  // lanes and two connector lanes.
  EXPECT_EQ(Graph().nodes.count, 5);
  EXPECT_EQ(Graph().links.count, 6);
  EXPECT_EQ(Graph().lanes.count, 8);
  Lane* in = RoadLane(0, 0);
  LaneNode* junction = NodeOfRoadNode(1);
  ASSERT_NE(in->toNode, junction) << "the road lane now ends at the stop node";
  Lane* approach = in->nextLane;
  ASSERT_NE(approach, nullptr);
  EXPECT_FALSE(approach->isConnector);
  EXPECT_EQ(approach->fromNode, in->toNode);
  EXPECT_EQ(approach->toNode, junction);
  EXPECT_FLOAT_EQ(approach->tStart, 0.0f);
  EXPECT_FLOAT_EQ(approach->tEnd, 0.3f);
  Lane* crossing = approach->nextLane;
  ASSERT_NE(crossing, nullptr);
  // Nothing crosses this bend: the crossing part is a plain lane on from
  // its approach, no connector.
  EXPECT_FALSE(crossing->isConnector);
  EXPECT_FALSE(approach->endsAtJunction);
  EXPECT_FLOAT_EQ(crossing->tStart, 0.3f);
  EXPECT_FLOAT_EQ(crossing->tEnd, 1.0f);
  EXPECT_EQ(crossing->nextLane, RoadLane(1, 0));
  EXPECT_EQ(approach->link->curve.length, crossing->link->curve.length)
      << "both run on the connector's curve";
  EXPECT_EQ(Manager().laneToConnector.at(approach->index), Manager().laneToConnector.at(crossing->index));
  // The length left on the approach is its share of the curve.
  EXPECT_NEAR(LengthToLaneEnd(*approach, -1.0f), 0.3f * approach->link->curve.length, 0.01f);
  EXPECT_NEAR(RemainingLength(*in, 0.5f, 0),
              0.5f * in->link->curve.length + approach->link->curve.length +
                  RoadLane(1, 0)->link->curve.length * 0.6f,
              0.5f)
      << "along the road lane, the split connector and the dead end behind it";
}

TEST_F(LaneBuildTest, TwoRoadsMergingIntoOneConflictAtTheirCommonEnd) {
  LaneNetwork n;
  n.points = {{-500, 0, -300}, {-500, 0, 300}, {0, 0, 0}, {500, 0, 0}};
  n.roads = {LaneRoad{.from = 0, .to = 2, .back = 0}, LaneRoad{.from = 1, .to = 2, .back = 0},
             LaneRoad{.from = 2, .to = 3, .back = 0}};
  BuildLanes(n);
  LaneNode* m = NodeOfRoadNode(2);
  Lane* a = Connector(m, RoadLane(0, 0), RoadLane(2, 0));
  Lane* b = Connector(m, RoadLane(1, 0), RoadLane(2, 0));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(Conflicts(m, a, b) && Conflicts(m, b, a));
  EXPECT_EQ(GetPredecessorList(*m, *RoadLane(2, 0))->size(), 2u);
  EXPECT_EQ(RoadLane(2, 0)->prevLane, nullptr) << "no unique predecessor";
}

TEST_F(LaneBuildTest, ALaneDropBecomesAParallelLaneBesideTheConnector) {
  // Two lanes one way into one: the outer lane's connector yields.
  LaneNetwork n;
  n.points = {{-500, 0, 0}, {0, 0, 0}, {500, 0, 0}};
  n.roads = {LaneRoad{.from = 0, .to = 1, .forward = 2, .back = 0}, LaneRoad{.from = 1, .to = 2, .back = 0}};
  n.junctions = {LaneJunction{}, LaneJunction{.yieldExtraLanes = true}};
  const testsupport::RoadNetFile roads = testsupport::BuildLaneNetwork(n);
  ASSERT_EQ(roads.connectors.size(), 2u);
  ASSERT_TRUE(!roads.connectors[0].yield && roads.connectors[1].yield);
  BuildLanes(roads);
  LaneNode* m = NodeOfRoadNode(1);
  EXPECT_TRUE(m->mergeJunction);
  Lane* inner = RoadLane(0, 0);
  Lane* outer = RoadLane(0, 1);
  Lane* out = RoadLane(1, 0);
  EXPECT_EQ(inner->neighbourB, outer);
  EXPECT_TRUE(Graph().links.Get(Manager().segmentToLink.at(0))->multiLaneOneWay);
  // The inner lane's connector: kind 1 (both lanes marked), and no longer a
  // connector (it spawns traffic like a road lane).
  Lane* main = inner->nextLane;
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->turnKind, 1);
  EXPECT_FALSE(main->isConnector);
  EXPECT_EQ(main->nextLane, out);
  // The outer lane runs into a lane laid on the main connector's curve one
  // lane width out, at 0.8 of its speed; it ends (a lane change is the only
  // way on) at 60 %.
  const std::vector<LaneTransition>* moves = GetSuccessorList(*m, *outer);
  ASSERT_TRUE(moves && moves->size() == 1);
  EXPECT_EQ(moves->front().kind, 1);
  Lane* beside = Graph().LaneAt(moves->front().lane);
  EXPECT_NEAR(beside->lateralOffset, 40.0f, 0.01f);
  EXPECT_FLOAT_EQ(beside->speed, 0.8f * 8.0f);
  EXPECT_EQ(beside->link->curve.points[0], main->link->curve.points[0]);
  EXPECT_TRUE(beside->noSuccessor);
  EXPECT_FLOAT_EQ(beside->tEnd, 0.6f);
  EXPECT_EQ(main->neighbourB, beside);
  EXPECT_EQ(beside->neighbourA, main);
  // Both lanes map to the connector whose curve they run on.
  EXPECT_EQ(Manager().laneToConnector.at(beside->index), Manager().laneToConnector.at(main->index));
  EXPECT_EQ(Manager().laneToConnector.size(), 2u);
  EXPECT_EQ(Manager().laneToConnector.count(inner->index), 0u) << "no entry under a road lane's index";
}

TEST_F(LaneBuildTest, LanesJoinStraightThroughANodeWithoutConnectors) {
  // Point 0 is where two roads start head to head; point 3 where one road
  // runs on into the next.
  LaneNetwork n;
  n.points = {{0, 0, 0}, {-500, 0, 0}, {500, 0, 0}, {1000, 0, 0}};
  n.roads = {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 0, .to = 2}, LaneRoad{.from = 2, .to = 3}};
  n.junctions = {LaneJunction{.connectors = false}, LaneJunction{}, LaneJunction{.connectors = false}};
  BuildLanes(n);
  // Head to head: the lane at -20 on one road runs on at +20 on the other.
  EXPECT_EQ(RoadLane(0, 1)->lateralOffset, -20.0f);
  EXPECT_EQ(RoadLane(0, 1)->nextLane, RoadLane(1, 0));
  EXPECT_EQ(RoadLane(1, 1)->nextLane, RoadLane(0, 0));
  EXPECT_EQ(RoadLane(1, 0)->prevLane, RoadLane(0, 1));
  // Tail to head: the same offset.
  EXPECT_EQ(RoadLane(1, 0)->nextLane, RoadLane(2, 0));
  EXPECT_EQ(RoadLane(2, 1)->nextLane, RoadLane(1, 1));
  EXPECT_FALSE(RoadLane(1, 0)->endsAtJunction);
  EXPECT_EQ(NodeOfRoadNode(0)->successors.size(), 2u);
}

// A lane whose segment traffic does not drive: no link, no lanes, and the
// connectors that name its lanes are left out with a log line instead of
// being wired to lane 0.
TEST_F(LaneBuildTest, SegmentsTrafficDoesNotDriveAndConnectorsToThemAreLeftOut) {
  for (int variant = 0; variant < 2; ++variant) {
    testsupport::RoadNetFile roads = testsupport::BuildLaneNetwork(TJunction());
    if (variant == 0)
      roads.segments[2].kind = 1;
    else
      for (auto& lane : roads.segments[2].lanes) lane.present = 0;
    BuildLanes(roads);
    EXPECT_EQ(Manager().segmentToLink.count(2), 0u);
    EXPECT_EQ(Graph().nodes.count, 4) << "its nodes are still lane nodes";
    EXPECT_EQ(Graph().lanes.count, 4 + 2);
    EXPECT_NE(log_.find("4 junction connectors of the road network name no traffic lane"), std::string::npos)
        << log_;
    // Lane 0 (eastbound into the junction) has exactly its own move.
    Lane* lane0 = Graph().LaneAt(0);
    EXPECT_EQ(GetSuccessorList(*lane0->toNode, *lane0)->size(), 1u);
    EXPECT_EQ(GetPredecessorList(*lane0->fromNode, *lane0), nullptr);
    TearDown();
    SetUp();
  }
}

// A forward lane given the range 1 -> 0 runs 0 -> 1; a lane against the
// curve given 0 -> 1 runs 1 -> 0.
TEST_F(LaneBuildTest, LaneRangesAreNormalisedByDirection) {
  LaneNetwork n;
  n.points = {{0, 0, 0}, {500, 0, 0}, {1000, 0, 0}, {1500, 0, 0}};
  n.roads = {LaneRoad{.from = 0, .to = 1}, LaneRoad{.from = 1, .to = 2}, LaneRoad{.from = 2, .to = 3}};
  testsupport::RoadNetFile roads = testsupport::BuildLaneNetwork(n);
  roads.segments[1].sideValueStart = 1;
  roads.segments[1].sideValueEnd = 0;
  BuildLanes(roads);
  EXPECT_EQ(RoadLane(1, 0)->tStart, 0.0f);
  EXPECT_EQ(RoadLane(1, 0)->tEnd, 1.0f);
  EXPECT_EQ(RoadLane(1, 1)->tStart, 1.0f);
  EXPECT_EQ(RoadLane(1, 1)->tEnd, 0.0f);
}

}  // namespace
