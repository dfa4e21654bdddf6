// The demo race's traffic: the race load reads the demo scenario's street
// list, makes the traffic manager and builds the lane graph of the town's
// roads, with every kind of junction; the quick restart builds it afresh
// and the unload takes it down with the manager.

#include <algorithm>
#include <set>

#include "race_load_fixture.h"
#include "state/obstacle_grid.h"
#include "traffic/lane_graph.h"
#include "traffic/obstacle_tracker.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_main.h"

namespace {

using race_load_fixture::DemoRaceTest;

TEST_F(DemoRaceTest, TheDemoRaceBuildsTheLaneGraphOfTheTownAtLoad) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  EXPECT_EQ(TrafficCarCapacity, 24);
  ASSERT_NE(TrafficManagerOwner, nullptr);
  EXPECT_EQ(TrafficInterface, static_cast<ITraffic*>(TrafficManagerOwner.get()));
  EXPECT_EQ(ActiveObstacleReporter, static_cast<IObstacleReporter*>(TrafficManagerOwner.get()));
  LaneGraph* g = ExistingLaneGraph();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->owner, TrafficManagerOwner.get());
  EXPECT_TRUE(LogHas("Traffic: lane graph of ")) << log_;

  // Every kind of junction: connector lanes, split connectors (a lane that
  // ends at its stop node), a parallel lane beside a connector at a lane
  // drop, lanes joined through a node without connectors, and crossing and
  // merging moves.
  int32_t connectors = 0, stops = 0, parallel = 0, joined = 0, conflicts = 0;
  g->lanes.ForEach([&](const Lane& l) {
    connectors += l.isConnector;
    stops += !l.isConnector && l.link->subkind == 3 && l.tEnd < 1.0f && l.tEnd > 0.0f && !l.noSuccessor;
    parallel += l.link->startNode == l.link->endNode && l.fromNode->mergeJunction && l.lateralOffset != 0.0f;
  });
  g->nodes.ForEach([&](const LaneNode& n) {
    for (const auto& [lane, moves] : n.successors)
      for (const LaneTransition& m : moves) {
        joined += m.kind == 0 && !g->LaneAt(m.lane)->isConnector &&
                  g->LaneAt(lane)->link != g->LaneAt(m.lane)->link && g->LaneAt(m.lane)->link->subkind != 3 &&
                  g->LaneAt(lane)->link->subkind != 3;
        conflicts += int32_t(m.conflicts.size());
      }
  });
  EXPECT_GT(connectors, 20);
  EXPECT_EQ(stops, 2) << "the bend's two split connectors";
  EXPECT_EQ(parallel, 1) << "the lane drop";
  EXPECT_GT(joined, 0);
  EXPECT_GT(conflicts, 0);

  // Every lane is reached from some other lane, and only the lane of the
  // lane drop ends without a way on (its cars change lanes).
  std::set<int32_t> reached;
  g->nodes.ForEach([&](const LaneNode& n) {
    for (const auto& [lane, moves] : n.successors)
      for (const LaneTransition& m : moves)
        if (m.lane != lane && g->LaneAt(lane)->toNode == &n) reached.insert(m.lane);
  });
  int32_t deadEnds = 0;
  g->lanes.ForEach([&](const Lane& l) {
    EXPECT_TRUE(reached.count(l.index)) << "lane " << l.index << " is never reached";
    if (l.noSuccessor) {
      ++deadEnds;
      EXPECT_TRUE(l.fromNode->mergeJunction) << "lane " << l.index << " ends nowhere";
    }
  });
  EXPECT_EQ(deadEnds, 1);

  // The unload takes the graph and the manager down; the tracker's reports
  // go nowhere again.
  WaitForLoader();
  UnloadRace(0);
  EXPECT_EQ(ExistingLaneGraph(), nullptr);
  EXPECT_EQ(TrafficManagerOwner, nullptr);
  EXPECT_EQ(TrafficInterface, nullptr);
  EXPECT_NE(ActiveObstacleReporter, nullptr);
}

TEST_F(DemoRaceTest, TheQuickRestartBuildsTheLaneGraphAfresh) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  const int32_t lanes = ExistingLaneGraph()->lanes.count;
  MinQuickLoadMs = 0;
  SetRace({1});
  StartRaceLoader(1);
  WaitForLoader();
  ASSERT_NE(ExistingLaneGraph(), nullptr);
  EXPECT_EQ(ExistingLaneGraph()->lanes.count, lanes);
  EXPECT_EQ(ExistingLaneGraph()->owner, TrafficManagerOwner.get());
}

}  // namespace
