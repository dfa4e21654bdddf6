// The demo tree's track: a car driven once round the loop is followed by its
// race-line and road positions, and the track's files hold what the demo
// shows (lanes, junctions, gates, arrow signs, rail paths).

#include <cmath>

#include "track_fixture.h"

namespace {

using track_fixture::DemoTrackTest;

TEST_F(DemoTrackTest, TheTrackFilesHoldTheirParts) {
  // The road loop's 4 roads, 8 connectors and 4 transitions come first; the
  // town's 13 roads with their junctions follow, then the train's line and
  // the helicopter's round (4 rail roads each, no junctions).
  EXPECT_EQ(RoadNetwork.segmentCount, 4 + 13 + 4 + 4);
  EXPECT_EQ(RoadNetwork.connectorCount, 8 + 38);
  EXPECT_EQ(RoadNetwork.transitionCount, 4 + 23);
  EXPECT_EQ(RoadNetwork.nodes[3].firstConnector, 6);
  EXPECT_EQ(RoadNetwork.segments[0].lanes[0].present, 1);
  EXPECT_TRUE(RaceLineClosed);
  EXPECT_EQ(RaceLineCount, 32);
  EXPECT_EQ(TrackSectionCount, 4);
  EXPECT_EQ(RailPathCount, 2);
  EXPECT_TRUE(RailPaths[0]->Closed);   // the helicopter's round
  EXPECT_FALSE(RailPaths[1]->Closed);  // the train's line: it shuttles
  ASSERT_GT(TrackObjectCount, 0);
  // Every arrow sign stands before a corner and is linked to the point it
  // stands at.
  int arrows = 0;
  for (int32_t i = 0; i < TrackObjectCount; ++i) {
    const TrackObject& o = TrackObjects[i];
    if (o.Type != DirectionArrowType) continue;
    ++arrows;
    ASSERT_GE(o.LinePoint, 0);
    EXPECT_EQ(o.LinePoint % 8, 7);
  }
  EXPECT_EQ(arrows, 4);
  // The corner analysis finds the square's corners ahead of the points:
  // left turns, so the radii are negative.
  for (int32_t i = 0; i < RaceLineCount; ++i) EXPECT_EQ(RaceLine[i].CornerAhead % 8, 0) << i;
  EXPECT_EQ(RaceLine[3].CornerAhead, 8);
  EXPECT_LT(RaceLine[8].KiRadius, 0.0f);
}

TEST_F(DemoTrackTest, ACarDrivenRoundTheLoopIsFollowedOnTheLineAndTheRoads) {
  TrackPos track;
  RoadPos road;
  int32_t lastPoint = 0, pointSteps = 0, segmentChanges = 0, lastSegment = -1;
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
      if (i % 8 != 7 && i % 8 != 0) {  // off the corners: right on the line
        ASSERT_NEAR(track.Lateral, 0.0f, 0.01f);
        ASSERT_TRUE(track.OnRoad);
      }
      ASSERT_GE(road.segment, 0);
      ASSERT_EQ(road.searching, 0) << "lost at point " << i;
      ASSERT_LT(road.distance, 100.0f);
      // Round a corner the position keeps the segment before it until it
      // is more than 80 units past its end.
      if (s >= 100) {
        ASSERT_TRUE(IsAlongSegmentDirection(road, heading)) << i;
      }
      if (road.segment != lastSegment) {
        ++segmentChanges;
        lastSegment = road.segment;
      }
    }
    pointSteps += track.Point != lastPoint;
    lastPoint = track.Point;
  }
  EXPECT_EQ(pointSteps, RaceLineCount - 1);
  EXPECT_EQ(segmentChanges, 4);

  // The route from the first corner to the one across the loop is two
  // edges either way; the race course of a track-checkpoint race is one.
  int16_t nodes[kMaxPathEdges + 1], edges[kMaxPathEdges];
  EXPECT_EQ(RoadNetwork.FindPath(0, 2, nodes, edges), 3);
  EXPECT_EQ(RoadNetwork.FindEdge(nodes[0], nodes[1]), edges[0]);
  RaceType = 5;
  ASSERT_TRUE(RoadLengthKi("Demo", 1));
  EXPECT_EQ(ActiveRouteCount, 1);
}

}  // namespace
