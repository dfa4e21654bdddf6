// Waypoint routes (".wyp") and the active route built from one of them.

#include "track_fixture.h"

namespace {

using namespace testsupport;
using namespace track_fixture;

WypFile FourWaypoints() {
  WypFile f;
  f.routes = {WypRoute{"Ring", 0, 3}, WypRoute{"One", 3, 1}, WypRoute{"Past", 2, 5}, WypRoute{"None", 1, 0}};
  for (int i = 0; i < 4; ++i) {
    WypWaypoint w;
    w.model = int16_t(10 + i);
    w.pos[0] = float(i) * 100;
    w.pos[2] = -490;
    w.axes[1] = 2;  // row 0, column 1
    w.roadSegment = int16_t(i);
    w.roadT = 0.25f;
    f.waypoints.push_back(w);
  }
  return f;
}

TEST_F(TrackDataTest, WaypointRoutesAndTheActiveRoute) {
  LoadRoads(MakeRoadLoop(kSquare));
  Put("T.wyp", BuildWyp(FourWaypoints()));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));
  ASSERT_EQ(WaypointTables.routeCount, 4);
  EXPECT_STREQ(WaypointTables.routes[0].Name, "Ring");
  EXPECT_EQ(WaypointTables.waypoints[2].RoadSegment, 2);
  EXPECT_EQ(WaypointTables.waypoints[2].RoadT, 0.25f);
  EXPECT_EQ(WaypointTables.waypoints[1].AxesT[3], 2.0f);  // stored transposed
  EXPECT_TRUE(log_.Has("T.wyp: route 2 (\"Past\") names waypoints 2 + 5 of 4")) << log_.All();

  ASSERT_TRUE(BuildWaypointRoute(0, 0));
  ASSERT_EQ(ActiveRouteCount, 3);
  EXPECT_EQ(ActiveRouteIndex, 0);
  EXPECT_EQ(ActiveRoute[0].WaypointModel, 10);
  EXPECT_EQ(ActiveRoute[0].LinkWord, -1);
  EXPECT_EQ(ActiveRoute[0].Marker, -1);
  EXPECT_EQ(ActiveRoute[0].Axes[1], 2.0f);  // the file's frame again
  EXPECT_EQ(ActiveRoute[1].HasNext, 1);
  EXPECT_EQ(ActiveRoute[1].NextPos[0], 200.0f);
  EXPECT_EQ(ActiveRoute[2].HasNext, 0);
  EXPECT_EQ(ActiveRoute[2].PassTime, -1.0f);
  // Any other style: no models, link word 0; one waypoint has no next.
  ASSERT_TRUE(BuildWaypointRoute(1, 5));
  EXPECT_EQ(ActiveRouteCount, 1);
  EXPECT_EQ(ActiveRoute[0].WaypointModel, -1);
  EXPECT_EQ(ActiveRoute[0].LinkWord, 0);
  EXPECT_EQ(ActiveRoute[0].HasNext, 0);
  EXPECT_TRUE(BuildWaypointRoute(3, 0));  // no waypoints: an empty route
  EXPECT_EQ(ActiveRouteCount, 0);
  EXPECT_FALSE(BuildWaypointRoute(4, 0));  // no such route
  EXPECT_EQ(ActiveRouteIndex, 4);
  EXPECT_FALSE(BuildWaypointRoute(2, 0));  // its waypoints run past the table
  EXPECT_EQ(ActiveRouteCount, 0);
  EXPECT_EQ(RouteCountOffset, 1);
}

TEST_F(TrackDataTest, WaypointRoadPositionsByVersion) {
  LoadRoads(MakeRoadLoop(kSquare));
  WypFile f = FourWaypoints();
  f.waypoints[3].roadSegment = 9;  // the network has 4 segments
  f.waypoints[1].roadSegment = -1;
  Put("T.wyp", BuildWyp(f));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));
  EXPECT_EQ(WaypointTables.waypoints[3].RoadSegment, -1);
  EXPECT_EQ(WaypointTables.waypoints[1].RoadSegment, -1);
  EXPECT_EQ(WaypointTables.waypoints[2].RoadSegment, 2);
  EXPECT_TRUE(log_.Has("T.wyp: 1 waypoints name a road segment the network lacks")) << log_.All();

  // Version 0x10000 stores no road positions: they are looked up. The
  // waypoints lie 10 units beside segment 0 (x from -500 to 500).
  f.version = 0x10000;
  Put("T.wyp", BuildWyp(f));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WaypointTables.waypoints[i].RoadSegment, 0);
    EXPECT_NEAR(WaypointTables.waypoints[i].RoadT, 0.5f + 0.1f * float(i), 1e-4f);
  }
  // Versions below keep what they store.
  f.version = 0xFFFF;
  Put("T.wyp", BuildWyp(f));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));
  EXPECT_EQ(WaypointTables.waypoints[2].RoadSegment, 2);
  f.version = 0x10002;
  Put("T.wyp", BuildWyp(f));
  EXPECT_FALSE(LoadWaypointFile("T.wyp"));
  EXPECT_EQ(WaypointTables.routeCount, 0);
  EXPECT_EQ(WaypointTables.waypoints, nullptr);
}

TEST_F(TrackDataTest, WaypointFileEdgeCases) {
  WypFile f = FourWaypoints();
  f.routes[0].name = std::string(32, 'N');  // no room for a terminator in the file
  Put("T.wyp", BuildWyp(f));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));
  EXPECT_EQ(std::string(WaypointTables.routes[0].Name), std::string(31, 'N'));
  // Without a road network no stored segment is one of its segments.
  EXPECT_EQ(WaypointTables.waypoints[0].RoadSegment, -1);

  f.magic = 0x57415951;
  Put("T.wyp", BuildWyp(f));
  EXPECT_FALSE(LoadWaypointFile("T.wyp"));
  f.magic = 0x57415950;
  std::string cut = BuildWyp(f);
  cut.resize(cut.size() - 10);
  Put("T.wyp", cut);
  EXPECT_FALSE(LoadWaypointFile("T.wyp"));
  EXPECT_TRUE(log_.Has("file ends before its records"));
  EXPECT_FALSE(LoadWaypointFile("Missing.wyp"));
  EXPECT_EQ(WaypointTables.routeCount, 0);
}

}  // namespace
