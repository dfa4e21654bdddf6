// The demo tree's track: a car driven once round the loop is followed by its
// race-line and road positions, and the track's files hold what the demo
// shows (lanes, junctions, gates, arrow signs, rail paths).

#include <cmath>
#include <set>

#include "track_fixture.h"

namespace {

using track_fixture::DemoTrackTest;

TEST_F(DemoTrackTest, TheTrackFilesHoldTheirParts) {
  // The road loop comes first: 36 roads (eight pieces along each side and a
  // curve round each corner) that run on into each other without a
  // junction, a transition at each of its 36 points; the town's 16 roads
  // with their junctions follow, then the train's line and the helicopter's
  // round (4 rail roads each, no junctions).
  EXPECT_EQ(RoadNetwork.segmentCount, 36 + 16 + 4 + 4);
  EXPECT_EQ(RoadNetwork.connectorCount, 38);
  EXPECT_EQ(RoadNetwork.transitionCount, 36 + 26);
  for (int32_t n = 0; n < 36; ++n) EXPECT_EQ(RoadNetwork.nodes[n].connectorCount, 0) << n;
  EXPECT_EQ(RoadNetwork.nodes[36].firstConnector, 0);
  EXPECT_EQ(RoadNetwork.segments[0].lanes[0].present, 1);
  EXPECT_TRUE(RaceLineClosed);
  EXPECT_EQ(RaceLineCount, 32);
  EXPECT_EQ(TrackSectionCount, 4);
  EXPECT_EQ(RailPathCount, 2);
  EXPECT_TRUE(RailPaths[0]->Closed);   // the helicopter's round
  EXPECT_FALSE(RailPaths[1]->Closed);  // the train's line: it shuttles
  ASSERT_GT(TrackObjectCount, 0);
  // The line begins on a straight, two points before the first of the
  // square's corners, every eighth point from there.
  constexpr int32_t kFirstCorner = 2;
  // Every arrow sign stands before a corner and is linked to the point it
  // stands at.
  int arrows = 0;
  for (int32_t i = 0; i < TrackObjectCount; ++i) {
    const TrackObject& o = TrackObjects[i];
    if (o.Type != DirectionArrowType) continue;
    ++arrows;
    ASSERT_GE(o.LinePoint, 0);
    EXPECT_EQ(o.LinePoint % 8, kFirstCorner - 1);
  }
  EXPECT_EQ(arrows, 4);
  // The corner analysis finds the square's corners ahead of the points:
  // left turns, so the radii are negative.
  for (int32_t i = 0; i < RaceLineCount; ++i) EXPECT_EQ(RaceLine[i].CornerAhead % 8, kFirstCorner) << i;
  EXPECT_EQ(RaceLine[3].CornerAhead, kFirstCorner + 8);
  EXPECT_LT(RaceLine[kFirstCorner + 8].KiRadius, 0.0f);
}

TEST_F(DemoTrackTest, ACarDrivenRoundTheLoopIsFollowedOnTheLineAndTheRoads) {
  TrackPos track;
  RoadPos road;
  int32_t lastPoint = 0, pointSteps = 0;
  std::set<int32_t> segments;
  // 2 units per step along the race line's points, once round.
  for (int32_t i = 0; i < RaceLineCount; ++i) {
    const RaceLinePoint& a = RaceLine[i];
    const RaceLinePoint& b = RaceLine[i + 1];
    const float length = std::hypot(b.Pos[0] - a.Pos[0], b.Pos[2] - a.Pos[2]);
    const float heading[3] = {(b.Pos[0] - a.Pos[0]) / length, 0, (b.Pos[2] - a.Pos[2]) / length};
    for (float s = 0; s < length; s += 2) {
      const float at[3] = {a.Pos[0] + heading[0] * s, a.Pos[1], a.Pos[2] + heading[2] * s};
      UpdateTrackPos(track, at[0], at[1], at[2]);
      UpdateRoadPos(road, at, heading);
      ASSERT_EQ(track.Point, i) << s;
      // Between two points that both face along the straight joining them
      // (off the corners and their approaches): right on the line.
      const auto along = [&](const RaceLinePoint& p) {
        return p.Axes[2] * heading[0] + p.Axes[8] * heading[2] > 0.99999f;
      };
      if (along(a) && along(b)) {
        ASSERT_NEAR(track.Lateral, 0.0f, 0.01f);
        ASSERT_TRUE(track.OnRoad);
      }
      // On the roads of the loop all the way, round its corners' curves
      // as along its straights.
      ASSERT_GE(road.segment, 0) << "point " << i;
      ASSERT_EQ(road.searching, 0) << "lost at point " << i;
      ASSERT_LT(road.distance, 100.0f) << "point " << i;
      ASSERT_TRUE(IsAlongSegmentDirection(road, heading)) << "point " << i;
      segments.insert(road.segment);
    }
    pointSteps += track.Point != lastPoint;
    lastPoint = track.Point;
  }
  EXPECT_EQ(pointSteps, RaceLineCount - 1);
  EXPECT_EQ(segments.size(), 4u * 8u + 4u) << "every road of the loop, its corners' curves too";

  // The route from the start of the first straight to the end of the
  // third corner's curve, across the loop, is 18 edges either way; the race
  // course of a track-checkpoint race is one.
  int16_t nodes[kMaxPathEdges + 1], edges[kMaxPathEdges];
  EXPECT_EQ(RoadNetwork.FindPath(0, 18, nodes, edges), 19);
  EXPECT_EQ(RoadNetwork.FindEdge(nodes[0], nodes[1]), edges[0]);
  RaceType = 5;
  ASSERT_TRUE(RoadLengthKi("Demo", 1));
  EXPECT_EQ(ActiveRouteCount, 1);
}

}  // namespace
