// Lane choice and right of way at a crossing: the main road (west to east)
// has the right of way over the side road (south to north). A move of kind
// 1 waits only while a conflicting move is driven; any other move also
// waits while an agent has chosen a conflicting move of a lower kind.

#include <algorithm>

#include "traffic_fixture.h"

namespace {

using testsupport::LaneNetwork;
using testsupport::LaneRoad;

// Points: 0 the crossing, 1 west, 2 east, 3 south, 4 north.
LaneNetwork Crossing() {
  LaneNetwork n;
  n.points = {{0, 0, 0}, {-500, 0, 0}, {500, 0, 0}, {0, 0, -500}, {0, 0, 500}};
  n.roads = {LaneRoad{.from = 1, .to = 0}, LaneRoad{.from = 0, .to = 2},
             LaneRoad{.from = 0, .to = 3, .laneKind = 0}, LaneRoad{.from = 4, .to = 0, .laneKind = 0}};
  return n;
}

class LaneJunctionsTest : public traffic_fixture::TrafficTest {
 protected:
  void SetUp() override {
    TrafficTest::SetUp();
    BuildLanes(Crossing());
    RegisterCars(4);
    node_ = NodeOfRoadNode(0);
    eastIn_ = RoadLane(0, 0);
    northIn_ = RoadLane(2, 1);
    southIn_ = RoadLane(3, 0);
  }
  // The connector from `in` that leads into `out`.
  int32_t Move(Lane* in, Lane* out) {
    for (const LaneTransition& m : *GetSuccessorList(*node_, *in))
      if (Graph().LaneAt(m.lane)->nextLane == out) return m.lane;
    return -1;
  }
  const LaneTransition& Transition(Lane* in, int32_t target) {
    const std::vector<LaneTransition>& moves = *GetSuccessorList(*node_, *in);
    return *std::find_if(moves.begin(), moves.end(),
                         [&](const LaneTransition& m) { return m.lane == target; });
  }
  // Agent `a` approaching on `in` picks `target` (drawing until it does).
  void Choose(int32_t a, Lane* in, int32_t target) {
    for (int i = 0; i < 200; ++i)
      if (ChooseNextLane(Graph(), *node_, *Agent(a), *in, false) == target) return;
    FAIL() << "never chose " << target;
  }
  LaneNode* node_ = nullptr;
  Lane *eastIn_ = nullptr, *northIn_ = nullptr, *southIn_ = nullptr;
};

TEST_F(LaneJunctionsTest, StraightOnIsDrawnFiveTimesAsOftenAsATurnOfKind3Or6) {
  // Eastbound: straight on (1) and a turn of kind 2, equally; northbound
  // out of the side road: straight on (4), kind 5 and kind 6.
  const int32_t straight = Move(northIn_, RoadLane(3, 1));
  int32_t counts[3] = {};
  const int32_t turn6 = Move(northIn_, RoadLane(0, 1));
  ASSERT_EQ(Transition(northIn_, straight).kind, 4);
  ASSERT_EQ(Transition(northIn_, turn6).kind, 6);
  for (int i = 0; i < 1100; ++i) {
    const int32_t lane = ChooseNextLane(Graph(), *node_, *Agent(0), *northIn_, false);
    counts[lane == straight ? 0 : lane == turn6 ? 2 : 1]++;
  }
  // Weights 5, 5 and 1 of 11.
  EXPECT_NEAR(counts[0], 500, 60);
  EXPECT_NEAR(counts[1], 500, 60);
  EXPECT_NEAR(counts[2], 100, 35);
  // The choice is recorded, one per agent.
  EXPECT_EQ(node_->choices.size(), 1u);
  EXPECT_EQ(node_->choices.at(0).targetLane, node_->choices.at(0).transition->lane);
  // Changing lanes, an agent takes the fastest move (the first of equals).
  Agent(1)->laneChanging = 1;
  EXPECT_EQ(ChooseNextLane(Graph(), *node_, *Agent(1), *northIn_, false),
            GetSuccessorList(*node_, *northIn_)->front().lane);
}

TEST_F(LaneJunctionsTest, RightOfWayByOccupiedAndChosenMoves) {
  const int32_t eastStraight = Move(eastIn_, RoadLane(1, 0));    // kind 1
  const int32_t northStraight = Move(northIn_, RoadLane(3, 1));  // kind 4
  const int32_t northLeft = Move(northIn_, RoadLane(0, 1));      // kind 6, across the southbound lane
  const int32_t southStraight = Move(southIn_, RoadLane(2, 0));  // kind 4
  ASSERT_EQ(Transition(northIn_, northLeft).kind, 6);
  const std::vector<int32_t>& leftConflicts = Transition(northIn_, northLeft).conflicts;
  ASSERT_TRUE(std::count(leftConflicts.begin(), leftConflicts.end(), southStraight));

  // A turn of kind 6 waits for an agent that has only chosen the crossing
  // straight move of kind 4; that one does not wait for it.
  Choose(0, northIn_, northLeft);
  Choose(1, southIn_, southStraight);
  EXPECT_EQ(EnterJunction(*node_, *Agent(0)), southStraight);
  EXPECT_TRUE(node_->occupiedTargets.empty()) << "waiting marks nothing";
  EXPECT_EQ(EnterJunction(*node_, *Agent(1)), -1);
  EXPECT_EQ(node_->occupiedTargets.at(southStraight), (std::vector<int32_t>{1}));
  EXPECT_EQ(EnterJunction(*node_, *Agent(0)), southStraight) << "now the move is driven";
  LeaveJunction(*node_, *Agent(1));
  LeaveJunction(*node_, *Agent(0));
  EXPECT_TRUE(node_->occupiedTargets.empty() && node_->choices.empty());

  // A kind-1 move does not wait for a chosen move, only for a driven one;
  // the side road's straight move then waits for it.
  Choose(3, northIn_, northStraight);
  Choose(2, eastIn_, eastStraight);
  EXPECT_EQ(EnterJunction(*node_, *Agent(2)), -1);
  EXPECT_EQ(EnterJunction(*node_, *Agent(3)), eastStraight);
  // With every move of the side road blocked, a free choice finds none and
  // the old one stays.
  EXPECT_EQ(ChooseNextLane(Graph(), *node_, *Agent(3), *northIn_, true), -1);
  EXPECT_EQ(node_->choices.at(3).targetLane, northStraight);

  // Two agents on one move are both listed; the entry goes with the last.
  Choose(0, eastIn_, eastStraight);
  EXPECT_EQ(EnterJunction(*node_, *Agent(0)), -1);
  EXPECT_EQ(node_->occupiedTargets.at(eastStraight), (std::vector<int32_t>{2, 0}));
  LeaveJunction(*node_, *Agent(2));
  EXPECT_EQ(node_->occupiedTargets.at(eastStraight), (std::vector<int32_t>{0}));
  LeaveJunction(*node_, *Agent(0));
  EXPECT_EQ(node_->occupiedTargets.count(eastStraight), 0u);
  // Leaving without having entered only drops the choice.
  Choose(1, southIn_, southStraight);
  EXPECT_EQ(EnterJunction(*node_, *Agent(1)), -1);
  LeaveJunction(*node_, *Agent(3));
  EXPECT_EQ(node_->choices.count(3), 0u);
  EXPECT_EQ(node_->occupiedTargets.at(southStraight), (std::vector<int32_t>{1}));
  // An agent with no choice here is not held and marks nothing.
  EXPECT_EQ(EnterJunction(*node_, *Agent(3)), -1);
  EXPECT_EQ(node_->occupiedTargets.size(), 1u);
}

TEST_F(LaneJunctionsTest, ALaneWithoutMovesHereHasNothingToChoose) {
  // The lane out of the crossing has no move at the crossing.
  EXPECT_EQ(ChooseNextLane(Graph(), *node_, *Agent(0), *RoadLane(1, 0), false), -1);
  EXPECT_TRUE(node_->choices.empty());
}

}  // namespace
