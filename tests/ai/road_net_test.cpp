// The road network file and the queries on it: path search, edges, nearest
// segment, road positions, direction and lane profile.

#include <cmath>

#include "track_fixture.h"

namespace {

using namespace testsupport;
using namespace track_fixture;

// A network of straight roads: one node per position and one segment per
// edge (each edge its own segment, run forward). Edges are grouped by their
// start node in the order given.
struct EdgeSpec {
  int from, to;
  float cost;
  float classValue = 0;
};
RoadNetFile Graph(const std::vector<std::array<float, 3>>& positions, const std::vector<EdgeSpec>& specs) {
  RoadNetFile f;
  for (size_t n = 0; n < positions.size(); ++n) {
    RoadNodeRecord node;
    std::copy(positions[n].begin(), positions[n].end(), node.position);
    node.firstEdge = int16_t(f.edges.size());
    for (const EdgeSpec& e : specs) {
      if (e.from != int(n)) continue;
      RoadSegmentRecord s;
      s.nodeA = int16_t(e.from);
      s.nodeB = int16_t(e.to);
      for (int k = 0; k < 3; ++k) {
        s.start[k] = positions[size_t(e.from)][size_t(k)];
        s.end[k] = positions[size_t(e.to)][size_t(k)];
        s.startTangent[k] = s.endTangent[k] = s.end[k] - s.start[k];
      }
      s.length = std::hypot(s.end[0] - s.start[0], s.end[1] - s.start[1], s.end[2] - s.start[2]);
      RoadEdgeRecord edge;
      edge.fromNode = int16_t(e.from);
      edge.toNode = int16_t(e.to);
      edge.segment = int16_t(f.segments.size());
      edge.cost = e.cost;
      edge.classValue = e.classValue;
      f.segments.push_back(s);
      f.edges.push_back(edge);
      ++node.edgeCount;
    }
    f.nodes.push_back(node);
  }
  return f;
}

// A loop of `n` nodes on a circle whose edges cost their lengths.
RoadNetFile CircleLoop(int n, float radius) {
  RoadNetFile f = MakeRoadLoop(CirclePoints(n, radius));
  for (RoadEdgeRecord& e : f.edges) e.cost = e.length;
  return f;
}

TEST_F(TrackDataTest, RoadNetworkLoadsAndRejectsDamagedFiles) {
  const RoadNetFile loop = MakeRoadLoop(kSquare);
  LoadRoads(loop);
  EXPECT_EQ(RoadNetwork.nodeCount, 4);
  EXPECT_EQ(RoadNetwork.edgeCount, 8);
  EXPECT_EQ(RoadNetwork.connectorCount, 8);
  EXPECT_EQ(RoadNetwork.transitionCount, 4);
  EXPECT_EQ(RoadNetwork.edges[3].segment, 0);
  EXPECT_EQ(RoadNetwork.edges[3].reversed, 1);
  EXPECT_EQ(RoadNetwork.segments[2].end[0], -500.0f);
  EXPECT_EQ(RoadNetwork.segments[1].lanes[1].laneKey, 1u << 16 | 1);
  EXPECT_EQ(RoadNetwork.segments[1].profile[7][4], 60.0f);
  EXPECT_EQ(RoadNetwork.transitions[2].segmentA, 1);
  RoadNetwork.classLimit = 3;

  struct Case {
    const char* name;
    void (*damage)(RoadNetFile&);
  };
  for (const Case& c : {
           Case{"version", [](RoadNetFile& f) { f.version = 0x1000B; }},
           Case{"magic", [](RoadNetFile& f) { f.magic = 0; }},
           Case{"no edges", [](RoadNetFile& f) { f.edges.clear(); }},
           Case{"cut in the edges", [](RoadNetFile& f) { f.cutAt = 48 + 4 * 24 + 4 * 396 + 100; }},
           Case{"edge to a missing node", [](RoadNetFile& f) { f.edges[1].toNode = 4; }},
           Case{"edge on a missing segment", [](RoadNetFile& f) { f.edges[0].segment = -2; }},
           Case{"node edges past the edges", [](RoadNetFile& f) { f.nodes[3].edgeCount = 3; }},
           Case{"a node's edge leaving another node", [](RoadNetFile& f) { f.edges[2].fromNode = 0; }},
           Case{"segment to a missing node", [](RoadNetFile& f) { f.segments[1].nodeB = 9; }},
           Case{"connector from a missing lane", [](RoadNetFile& f) { f.connectors[5].fromLane = 4u << 16; }},
           Case{"transition to a missing segment", [](RoadNetFile& f) { f.transitions[0].segmentB = 4; }},
       }) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadRoadNet("Roads.net"));
    RoadNetFile f = loop;
    c.damage(f);
    Put("Bad.net", BuildRoadNet(f));
    EXPECT_FALSE(LoadRoadNet("Bad.net"));
    EXPECT_EQ(RoadNetwork.nodeCount, 0);
    EXPECT_EQ(RoadNetwork.edges, nullptr);
    EXPECT_EQ(RoadNetwork.classLimit, 1000.0f);
    EXPECT_TRUE(log_.Has("Bad.net")) << log_.All();
  }
  // Connectors and transitions are optional.
  RoadNetFile bare = loop;
  bare.connectors.clear();
  bare.transitions.clear();
  for (RoadNodeRecord& n : bare.nodes) n.connectorCount = n.transitionCount = 0;
  LoadRoads(bare);
  EXPECT_EQ(RoadNetwork.connectors, nullptr);
  EXPECT_FALSE(LoadRoadNet("Missing.net"));
  EXPECT_EQ(RoadNetwork.nodeCount, 0);
}

TEST_F(TrackDataTest, FindPathFollowsTheCheapestOpenEdges) {
  // 0 -> 1 -> 3 and 0 -> 2 -> 3 around a square, and 0 -> 3 straight across.
  const std::vector<std::array<float, 3>> at = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {100, 0, 100}};
  struct Case {
    const char* name;
    std::vector<EdgeSpec> edges;
    std::vector<int16_t> nodes;  // empty: no path
  };
  const std::vector<Case> cases = {
      {"straight across", {{0, 3, 141}, {0, 1, 100}, {0, 2, 100}, {1, 3, 100}, {2, 3, 100}}, {0, 3}},
      {"class above the limit is never used", {{0, 3, 141, 1000.5f}, {0, 1, 100}, {1, 3, 100}}, {0, 1, 3}},
      {"class at the limit is used", {{0, 3, 141, 1000.0f}, {0, 1, 100}, {1, 3, 100}}, {0, 3}},
      {"negative cost closes the edge", {{0, 3, -1}, {0, 2, 100}, {2, 3, 100}}, {0, 2, 3}},
      {"zero cost is used", {{0, 1, 100}, {1, 3, 100}, {0, 3, 0}}, {0, 3}},
      {"no way to the goal", {{0, 1, 100}, {3, 0, 100}}, {}},
      // 1 and 2 lie alike toward the goal: an equal cost never replaces the
      // first way found, which is the first edge of the start node.
      {"equal costs keep the first way", {{0, 1, 100}, {0, 2, 100}, {1, 3, 100}, {2, 3, 100}}, {0, 1, 3}},
      {"equal costs keep the first way, swapped",
       {{0, 2, 100}, {0, 1, 100}, {1, 3, 100}, {2, 3, 100}},
       {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadRoads(Graph(at, c.edges));
    int16_t nodes[kMaxPathEdges + 1], edges[kMaxPathEdges];
    const int n = RoadNetwork.FindPath(0, 3, nodes, edges);
    ASSERT_EQ(n, int(c.nodes.size()));
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(nodes[k], c.nodes[size_t(k)]) << k;
      if (k + 1 < n) {
        const RoadEdge& e = RoadNetwork.edges[edges[k]];
        EXPECT_EQ(e.fromNode, nodes[k]);
        EXPECT_EQ(e.toNode, nodes[k + 1]);
      }
    }
  }
}

TEST_F(TrackDataTest, FindPathToItselfAndItsLimits) {
  LoadRoads(CircleLoop(508, 20000));
  int16_t nodes[kMaxPathEdges + 2] = {}, edges[kMaxPathEdges + 1] = {};
  // A node to itself: the node alone, with or without an edge list.
  EXPECT_EQ(RoadNetwork.FindPath(7, 7, nodes, nullptr), 1);
  EXPECT_EQ(nodes[0], 7);
  EXPECT_EQ(RoadNetwork.FindPath(9, 9, nodes, edges), 1);
  EXPECT_EQ(nodes[0], 9);
  // 253 edges are a path; 254 either way round are none, and nothing is written.
  ASSERT_EQ(RoadNetwork.FindPath(0, 253, nodes, edges), 254);
  EXPECT_EQ(nodes[253], 253);
  EXPECT_EQ(edges[252], 2 * 252);
  nodes[0] = edges[0] = -7;
  EXPECT_EQ(RoadNetwork.FindPath(0, 254, nodes, edges), 0);
  EXPECT_EQ(nodes[0], -7);
  EXPECT_EQ(edges[0], -7);
  EXPECT_EQ(RoadNetwork.FindPath(-1, 3, nodes, edges), 0);
  EXPECT_EQ(RoadNetwork.FindPath(0, 508, nodes, edges), 0);
}

TEST_F(TrackDataTest, FindPathServesNetworksOfMoreThan2048Nodes) {
  LoadRoads(MakeRoadGrid(60, 60, 200));
  ASSERT_EQ(RoadNetwork.nodeCount, 3600);
  int16_t nodes[kMaxPathEdges + 1], edges[kMaxPathEdges];
  // Corner to corner: 59 steps right and 59 up.
  const int n = RoadNetwork.FindPath(0, 3599, nodes, edges);
  ASSERT_EQ(n, 119);
  EXPECT_EQ(nodes[0], 0);
  EXPECT_EQ(nodes[118], 3599);
}

TEST_F(TrackDataTest, FindEdgeGivesMinusOneForNodesNoEdgeJoins) {
  LoadRoads(MakeRoadLoop(kSquare));
  EXPECT_EQ(RoadNetwork.FindEdge(1, 2), 2);
  EXPECT_EQ(RoadNetwork.FindEdge(1, 0), 3);
  EXPECT_EQ(RoadNetwork.FindEdge(0, 2), -1);  // across the square
  EXPECT_EQ(RoadNetwork.FindEdge(0, 0), -1);
  EXPECT_EQ(RoadNetwork.FindEdge(4, 0), -1);
}

TEST_F(TrackDataTest, NearestSegmentCountsHeightThreeTimes) {
  // Road 0 at height 0 along x; road 1 at height 10, 25 units to the side.
  LoadRoads(Graph({{-100, 0, 0}, {100, 0, 0}, {-100, 10, 25}, {100, 10, 25}}, {{0, 1, 1}, {2, 3, 1}}));
  const float above[3] = {30, 10, 0};  // 10 above road 0 (counts 30), 25 beside road 1
  float t = -1;
  EXPECT_EQ(RoadNetwork.FindNearestSegment(above, nullptr, 0, &t), 1);
  EXPECT_NEAR(t, 0.65f, 1e-4f);
  const float beside[3] = {-50, 0, 5};
  EXPECT_EQ(RoadNetwork.FindNearestSegment(beside, nullptr, 0, &t), 0);
  EXPECT_NEAR(t, 0.25f, 1e-4f);
  // Only the segments of the listed edges are candidates.
  const int16_t list[1] = {1};
  EXPECT_EQ(RoadNetwork.FindNearestSegment(beside, list, 1, nullptr), 1);
  // Beyond both ends of every road: none, and t is left alone.
  const float away[3] = {500, 0, 0};
  t = 9;
  EXPECT_EQ(RoadNetwork.FindNearestSegment(away, nullptr, 0, &t), -1);
  EXPECT_EQ(t, 9.0f);

  RoadNetFile rails = MakeRoadLoop(kSquare);
  for (RoadSegmentRecord& s : rails.segments) s.kind = 2;
  LoadRoads(rails);
  const float onIt[3] = {0, 0, -500};
  EXPECT_EQ(RoadNetwork.FindNearestSegment(onIt, nullptr, 0, &t), -1);
}

TEST_F(TrackDataTest, RoadPositionTakesTheNextEdgePastAnEnd) {
  LoadRoads(MakeRoadLoop(kSquare));
  RoadPos pos;
  const float east[3] = {1, 0, 0};
  const float onFirst[3] = {200, 0, -490};
  UpdateRoadPos(pos, onFirst, east);
  ASSERT_EQ(pos.segment, 0);
  EXPECT_NEAR(pos.t, 0.7f, 1e-4f);
  EXPECT_NEAR(pos.distance, 10.0f, 1e-3f);
  // Past the end of segment 0 (t 1.01): the corner node's edge on, segment 1.
  const float pastEnd[3] = {510, 0, -480};
  UpdateRoadPos(pos, pastEnd, east);
  EXPECT_EQ(pos.segment, 1);
  EXPECT_NEAR(pos.t, 0.02f, 1e-4f);
  EXPECT_EQ(pos.searching, 0);
  const float north[3] = {0, 0, 1};
  EXPECT_TRUE(IsAlongSegmentDirection(pos, north));
  EXPECT_FALSE(IsAlongSegmentDirection(pos, east));  // across: not forward
  const float south[3] = {0, 0, -1};
  EXPECT_FALSE(IsAlongSegmentDirection(pos, south));
}

TEST_F(TrackDataTest, APlannedPathDecidesTheJunction) {
  // A fork: from node 1 one road bends left to node 2, one right to node 3.
  LoadRoads(
      Graph({{-500, 0, 0}, {0, 0, 0}, {500, 0, 300}, {500, 0, -300}}, {{0, 1, 1}, {1, 2, 1}, {1, 3, 1}}));
  const float pastFork[3] = {8, 0, 2};
  const float heading[3] = {0.8f, 0, 0.6f};  // leaning toward the left road
  RoadPos free;
  free.segment = 0;
  free.t = 0.99f;
  UpdateRoadPos(free, pastFork, heading);
  EXPECT_EQ(free.segment, 1);
  // With a planned path of two or more edges its second edge is the only
  // candidate.
  RoadPos planned;
  const int16_t path[2] = {0, 2};
  const int16_t count = 2;
  planned.pathEdges = path;
  planned.pathEdgeCount = &count;
  planned.segment = 0;
  planned.t = 0.99f;
  UpdateRoadPos(planned, pastFork, heading);
  EXPECT_EQ(planned.segment, 2);
}

TEST_F(TrackDataTest, RoadPositionSearchesTheWholeNetworkAtMostOnceASecond) {
  LoadRoads(MakeRoadLoop(kSquare));
  const float heading[3] = {1, 0, 0};
  RoadPos pos;
  const float nearNorth[3] = {0, 0, 3000};
  UpdateRoadPos(pos, nearNorth, heading);
  ASSERT_EQ(pos.segment, 2);
  // Far off every road: one full search found segment 2; the next one waits
  // until more than a second of frame time has passed.
  const float nearSouth[3] = {0, 0, -3000};
  FrameTime = 0.25f;
  for (int i = 0; i < 4; ++i) {
    UpdateRoadPos(pos, nearSouth, heading);
    EXPECT_EQ(pos.segment, 2) << i;
    EXPECT_EQ(pos.searching, 1);
  }
  UpdateRoadPos(pos, nearSouth, heading);
  EXPECT_EQ(pos.segment, 0);
}

// Inside a junction a car lies past the ends of the roads there, where the
// nearest-segment search does not see them; a road far away whose span the
// car lies beside does not take the position from the road it is on.
TEST_F(TrackDataTest, InsideAJunctionTheRoadPositionKeepsItsRoad) {
  LoadRoads(Graph({{0, 0, 0}, {1000, 0, 0}, {0, 0, 3000}, {2000, 0, 3000}}, {{0, 1, 1}, {2, 3, 1}}));
  const float east[3] = {1, 0, 0};
  const float inJunction[3] = {1030, 0, 5};
  ASSERT_EQ(RoadNetwork.FindNearestSegment(inJunction, nullptr, 0, nullptr), 1) << "the far road";
  RoadPos pos;
  pos.segment = 0;
  pos.t = 0.99f;
  UpdateRoadPos(pos, inJunction, east);
  EXPECT_EQ(pos.segment, 0);
  EXPECT_EQ(pos.searching, 1);
  EXPECT_NEAR(pos.t, 1.03f, 1e-3f);
}

TEST_F(TrackDataTest, LaneProfileIsInterpolatedAndMirroredAgainstTheSegment) {
  RoadNetFile f = MakeRoadLoop(kSquare);
  for (int k = 0; k < 8; ++k) {
    const float w = float(k);
    f.segments[0].profile[k][0] = -60 - w;
    f.segments[0].profile[k][1] = -5 - w;
    f.segments[0].profile[k][2] = 5 + w;
    f.segments[0].profile[k][3] = 60 + w;
  }
  LoadRoads(f);
  float out[4], mirrored[4];
  SampleLaneProfile(0, false, 1.0f, out);  // samples 6 and 7, weight 0.9999
  EXPECT_NEAR(out[0], -66.9999f, 1e-4f);
  EXPECT_NEAR(out[3], 66.9999f, 1e-4f);
  SampleLaneProfile(0, true, 0.0f, mirrored);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(mirrored[j], -out[3 - j]) << j;
  SampleLaneProfile(0, false, 0.5f, out);  // halfway between samples 3 and 4
  EXPECT_NEAR(out[1], -8.5f, 1e-5f);
  SampleLaneProfile(0, false, -3.0f, out);  // before the start: sample 0
  EXPECT_EQ(out[2], 5.0f);
  // The acceptance distance follows the profile: 100 + 20 units off the
  // curve still counts as on the segment.
  f.segments[0].profile[3][0] = f.segments[0].profile[4][0] = -100;
  LoadRoads(f);
  RoadPos pos;
  const float wide[3] = {0, 0, -500 - 110};
  const float heading[3] = {1, 0, 0};
  UpdateRoadPos(pos, wide, heading);
  EXPECT_EQ(pos.segment, 0);
  EXPECT_EQ(pos.searching, 0);
}

}  // namespace
