// The track loader: track objects, the race line by race type, the courses
// of checkpoint and point-to-point races, the direction-arrow link.

#include <cmath>

#include "track_fixture.h"

namespace {

using namespace testsupport;
using namespace track_fixture;

TEST_F(TrackDataTest, TrackObjectsAreSortedByCell) {
  std::vector<TobObject> objects(5);
  const float positions[5][2] = {{500, 500}, {-500, -500}, {0, 0}, {-3000, 90000}, {-10, 700}};
  for (int i = 0; i < 5; ++i) {
    objects[size_t(i)].type = int16_t(i % 3);
    objects[size_t(i)].pos[0] = positions[i][0];
    objects[size_t(i)].pos[2] = positions[i][1];
    objects[size_t(i)].objectWord = uint32_t(i);
    objects[size_t(i)].param = int16_t(100 + i);
  }
  objects[4].type = 7;  // not a type of the scenario
  objects[1].scale = 0;
  Put(kTracks + "T_02.tob", BuildTob(objects));
  ASSERT_TRUE(RoadLengthKi("T", 2));
  ASSERT_EQ(TrackObjectCount, 5);
  // Cells: 0 (-,-), 1 (+,-), 2 (-,+), 3 (+,+); a point on a border (0, 0)
  // lies in the cell on its positive side; outside the grid counts to its
  // edge.
  const int32_t expected[4] = {1, 0, 2, 2};
  int32_t first = 0;
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(QuadGrid.cells[c].trackObjectCount, expected[c]);
    if (expected[c] > 0) {
      EXPECT_EQ(QuadGrid.cells[c].firstTrackObject, first);
    }
    first += expected[c];
  }
  for (int32_t i = 0; i < TrackObjectCount; ++i) {
    const TrackObject& o = TrackObjects[i];
    EXPECT_GE(o.Type, -1);
    EXPECT_LT(o.Type, ObjectTypeCount);
    EXPECT_EQ(o.LinkWord, -1);
    EXPECT_EQ(o.LinePoint, -1);
    EXPECT_EQ(o.ParamWord, int16_t(100 + o.ObjectWord));
    if (o.ObjectWord == 1) {
      EXPECT_EQ(o.Scale, 1.0f);
    }
    if (o.ObjectWord == 4) {
      EXPECT_EQ(o.Type, -1);
    }
  }
  EXPECT_TRUE(log_.Has("T_02.tob: 1 objects of an unknown object type")) << log_.All();
  EXPECT_TRUE(log_.Has("T_02.tob: 1 objects outside the scenario's grid")) << log_.All();

  // Older scenarios have 112-byte records with a yaw.
  ScenarioDataVersion = 0x10001;
  objects.resize(1);
  objects[0].yaw = 1.5f;
  Put(kTracks + "T_02.tob", BuildTob(objects, false));
  ASSERT_TRUE(RoadLengthKi("T", 2));
  ASSERT_EQ(TrackObjectCount, 1);
  EXPECT_NEAR(TrackObjects[0].Orient.y, std::sin(-0.75f), 1e-6f);
  EXPECT_EQ(QuadGrid.cells[3].trackObjectCount, 1);
  EXPECT_EQ(QuadGrid.cells[0].trackObjectCount, 0);

  // A file holding fewer records than it counts loads none.
  Put(kTracks + "T_02.tob", BuildTob(objects).substr(0, 100));
  ASSERT_TRUE(RoadLengthKi("T", 2));
  EXPECT_EQ(TrackObjectCount, 0);
  EXPECT_TRUE(log_.Has("file ends before its objects"));
}

TEST_F(TrackDataTest, ShadowedKindsTakeTheirShadowFromTheShadowMap) {
  // A 2 x 2 map whose depth is 50 everywhere, u = x, v = z, depth = y: a
  // point lies in shadow above 51.
  float depth[4] = {50, 50, 50, 50};
  ShadowMap.depth = depth;
  ShadowMap.header = ShadowMapHeader{2, 2, 0, 1, 0, 1, 0, 1, {1, 0, 0, 0, 0, 1, 0, 1, 0}};
  ObjectTypes[1].kind = 5;
  ObjectTypes[2].kind = 4;
  std::vector<TobObject> objects(4);
  objects[0].type = 1, objects[0].pos[1] = 100;
  objects[1].type = 1, objects[1].pos[1] = 0, objects[1].inShadow = 1;
  objects[2].type = 2, objects[2].pos[1] = 100;  // kind 4: tested only in older scenarios
  objects[3].type = 0, objects[3].pos[1] = 100, objects[3].inShadow = 7;
  for (int i = 0; i < 4; ++i) objects[size_t(i)].objectWord = uint32_t(i);
  Put(kTracks + "T_02.tob", BuildTob(objects));
  ASSERT_TRUE(RoadLengthKi("T", 2));
  ShadowMap.depth = nullptr;
  ShadowMap.header = ShadowMapHeader{};
  ASSERT_EQ(TrackObjectCount, 4);
  const uint16_t expected[4] = {1, 0, 0, 7};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(TrackObjects[i].InShadow, expected[TrackObjects[i].ObjectWord]) << i;
}

TEST_F(TrackDataTest, RaceTypeDecidesWhatLoads) {
  Put(kTracks + "T_01.trk", BuildTrk(MakeRaceLine(StraightAlongZ(40, 50), false)));
  Put(kTracks + "T_01.tob", BuildTob({TobObject{}}));
  WypFile wyp;
  wyp.routes = {WypRoute{"R", 0, 2}};
  wyp.waypoints.resize(2);
  Put("T.wyp", BuildWyp(wyp));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));

  struct Case {
    int32_t raceType;
    bool trackObjects, raceLine, route;
  };
  for (const Case& c : {Case{0, true, true, false}, Case{6, false, true, false}, Case{3, false, false, true},
                        Case{4, true, false, true}, Case{20, false, false, false}}) {
    SCOPED_TRACE(c.raceType);
    RaceType = c.raceType;
    StartRaceInfo.Checkpoints[3].Point = 77;
    ASSERT_TRUE(RoadLengthKi("T", 1));
    EXPECT_EQ(TrackObjectCount > 0, c.trackObjects);
    EXPECT_EQ(RaceLine != nullptr, c.raceLine);
    EXPECT_EQ(ActiveRouteCount > 0, c.route);
    // Waypoint and checkpoint races clear the checkpoint table.
    EXPECT_EQ(StartRaceInfo.Checkpoints[3].Point, c.route ? 0xFFFF : 77);
  }
  RaceType = 0;
  ASSERT_TRUE(RoadLengthKi("T", 1));
  EXPECT_EQ(RaceStartPoint, 10);   // the first point 480 units in
  EXPECT_EQ(RaceFinishPoint, 18);  // the last point 1000 units before the end
  RaceType = 20;
  EXPECT_FALSE(RoadLengthKi("T", 2));  // no route 2
  RaceType = 3;
  EXPECT_FALSE(RoadLengthKi("T", 2));
}

TEST_F(TrackDataTest, AMissingRaceLineIsATwoPointLineWithItsEndsAsStartAndFinish) {
  StartPose.Pos[0] = 7;
  ASSERT_TRUE(RoadLengthKi("T", 3));
  ASSERT_EQ(RaceLineCount, 1);
  EXPECT_EQ(RaceLine[1].Pos[2], RaceLine[0].Pos[2] + 32);
  EXPECT_EQ(RaceLine[0].Pos[0], 7.0f);
  EXPECT_EQ(RaceLineLength, 32.0f);
  // Too short for a point 480 units in or 1000 before the end.
  EXPECT_EQ(RaceStartPoint, 0);
  EXPECT_EQ(RaceFinishPoint, 1);
}

TEST_F(TrackDataTest, TheTestCentreIsTracks1And17OfItsScenario) {
  struct Case {
    const char* name;
    int32_t track;
    bool testCentre;
  };
  for (const Case& c : {Case{"TESTCENTER", 17, true}, Case{"testcenter", 1, true},
                        Case{"TestCenter", 2, false}, Case{"T", 1, false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RoadLengthKi(c.name, c.track));
    EXPECT_EQ(TestCenterTrack, c.testCentre);
  }
}

TEST_F(TrackDataTest, CoursesOfTrackCheckpointRacesAndRallies) {
  struct Case {
    bool closed;
    int points;  // in the file
    int32_t raceType;
    int32_t entries;
    int32_t lastPoint;
  };
  for (const Case& c : {Case{false, 1002, 5, 11, 949}, Case{true, 941, 9, 10, 939}}) {
    SCOPED_TRACE(c.entries);
    RaceType = c.raceType;
    TrkFile f = c.closed ? MakeCircleRaceLine(c.points - 1, 20000)
                         : MakeRaceLine(StraightAlongZ(c.points, 10), false);
    FreeRaceLine();
    LoadLine(f);
    ASSERT_EQ(ActiveRouteCount, c.entries);
    EXPECT_EQ(RouteCountOffset, 1);
    for (int32_t k = 0; k < c.entries; ++k) {
      const RouteWaypoint& e = ActiveRoute[k];
      const int32_t point = k + 1 < c.entries ? 94 * k : c.lastPoint;
      EXPECT_EQ(StartRaceInfo.Checkpoints[k].Point, point) << k;
      EXPECT_EQ(e.Pos[2], RaceLine[point].Pos[2]) << k;
      EXPECT_EQ(e.Axes[8], RaceLine[point].Axes[8]) << k;
      EXPECT_EQ(e.LinkWord, k == 0 || k + 1 == c.entries ? -1 : 0) << k;
      EXPECT_EQ(e.WaypointModel, -1);
      EXPECT_EQ(e.PassTime, -1.0f);
      EXPECT_EQ(e.HasNext, k + 1 < c.entries ? 1 : 0);
    }
    EXPECT_EQ(StartRaceInfo.Checkpoints[c.entries].Point, 0xFFFF);
    EXPECT_EQ(ActiveRoute[0].NextPos[2], ActiveRoute[1].Pos[2]);
  }
  // A course of more gates than the checkpoint table holds fills the table
  // and says so.
  RaceType = 5;
  FreeRaceLine();
  LoadLine(MakeCircleRaceLine(5000, 40000));
  EXPECT_EQ(ActiveRouteCount, 54);
  EXPECT_EQ(StartRaceInfo.Checkpoints[47].Point, 94 * 47);
  EXPECT_TRUE(log_.Has("a course of 54 gates; the checkpoint table holds the first 48")) << log_.All();
  // An open line of 50 usable points or fewer has no course.
  FreeRaceLine();
  LoadLine(MakeRaceLine(StraightAlongZ(52, 10), false));
  EXPECT_EQ(ActiveRouteCount, 0);
  EXPECT_EQ(StartRaceInfo.Checkpoints[0].Point, 0xFFFF);
}

TEST_F(TrackDataTest, PointToPointRunsTheOpenLineFromEndToEnd) {
  RaceInfo.PointToPoint = StartRaceInfo.PointToPoint = 1;
  LoadLine(MakeRaceLine(StraightAlongZ(30, 50), false));
  ASSERT_EQ(ActiveRouteCount, 2);
  EXPECT_EQ(ActiveRoute[0].Pos[2], 0.0f);
  EXPECT_EQ(ActiveRoute[1].Pos[2], RaceLine[RaceLineCount].Pos[2]);
  EXPECT_EQ(ActiveRoute[0].LinkWord, 0);
  EXPECT_EQ(ActiveRoute[1].LinkWord, 0);
  EXPECT_EQ(ActiveRoute[0].HasNext, 1);
  EXPECT_EQ(RaceInfo.WaypointObj, 5);
  EXPECT_EQ(StartRaceInfo.WaypointObj, 5);
  EXPECT_EQ(RaceInfo.PointToPoint, 1);
  EXPECT_EQ(StartRaceInfo.PointToPoint, 1);
  // On a loop there is no end: the flag is cleared.
  LoadLine(MakeRaceLine(kSquare, true), 2);
  EXPECT_EQ(ActiveRouteCount, 0);
  EXPECT_EQ(RaceInfo.PointToPoint, 0);
  EXPECT_EQ(StartRaceInfo.PointToPoint, 0);
}

TEST_F(TrackDataTest, DirectionArrowsLinkToTheNearestPointTheyFace) {
  DirectionArrowType = 2;
  std::vector<TobObject> objects(4);
  objects[0].type = 2, objects[0].pos[0] = 30, objects[0].pos[2] = 510;  // facing along +z
  objects[1].type = 2, objects[1].pos[2] = 510;
  objects[1].axes[8] = -1;                                                // facing back
  objects[2].type = 2, objects[2].pos[0] = 500, objects[2].pos[2] = 510;  // too far aside
  objects[3].type = 1, objects[3].pos[2] = 500;                           // no arrow
  for (int i = 0; i < 4; ++i) objects[size_t(i)].objectWord = uint32_t(i);
  Put(kTracks + "T_01.tob", BuildTob(objects));
  LoadLine(MakeRaceLine(StraightAlongZ(40, 50), false));
  auto linked = [](uint32_t word) {
    for (int32_t i = 0; i < TrackObjectCount; ++i)
      if (TrackObjects[i].ObjectWord == word) return TrackObjects[i].LinePoint;
    return -2;
  };
  EXPECT_EQ(linked(0), 10);
  EXPECT_EQ(linked(1), -1);
  EXPECT_EQ(linked(2), -1);
  EXPECT_EQ(linked(3), -1);

  // The same track again keeps its race line as it is (the file is not read
  // again, nothing is smoothed) but links the reloaded arrows anew.
  const RaceLinePoint* line = RaceLine;
  RaceLine[5].KiRadius = 12345;
  Put(kTracks + "T_01.trk", BuildTrk(MakeRaceLine(StraightAlongZ(10, 50), false)));
  ASSERT_TRUE(RoadLengthKi("T", 1));
  EXPECT_EQ(RaceLine, line);
  EXPECT_EQ(RaceLineCount, 38);
  EXPECT_EQ(RaceLine[5].KiRadius, 12345.0f);
  EXPECT_EQ(linked(0), 10);
}

}  // namespace
