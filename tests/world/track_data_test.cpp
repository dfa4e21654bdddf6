// The track data a scenario load reads after its own files: the road
// network, waypoint routes, track objects, the race line and rail paths.

#include <gtest/gtest.h>

#include <cstring>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "scenario_test_util.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "support/temp_dir.h"
#include "support/writers/track_writer.h"
#include "traffic/rail_paths.h"

namespace {

using namespace testsupport;

// These tests write small binary and text files into a temporary directory, run the loaders on
// them and check the global tables that result. The fixture sets the scenario globals which the
// loaders read and empties the tables again after a test. Most checks go through RoadLengthKi,
// which picks its files by scenario name and track number and fills track objects, race line or
// active route according to RaceType. Waypoint files must be loaded before a route can be built
// from them, and the road network before rail paths, which name its edges by index. Damaged input
// is expected to return false and leave an empty table, except that one bad rail path does not
// discard the others.
const std::vector<std::array<float, 3>> kSquare = {
    {-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
// Must agree with the name "T" and variant 1 from SetUp, since the loaders build their paths from
// those globals.
const std::string kTracks = "Scenarios/T/V1/Tracks/";

// A scenario "T", variant 1, with a 2 x 2 grid and three object types.
class TrackDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(ScenarioName, "T");
    ScenarioVariant = 1;
    ScenarioDataVersion = 0x10003;
    // The trailing parentheses zero the cells, so object counts start at 0. The fixture owns this
    // array and the object types below, and TearDown deletes both.
    QuadGrid = QuadGridRecord{2, 2, 4, new Quad[4]()};
    ObjectTypes = new ObjectType[3]();
    ObjectTypeCount = 3;
    RaceType = 0;
  }
  // The tables are globals and outlive a test. GoogleTest runs TearDown even when an ASSERT ends
  // the body early, so the release stands here and not at the end of the tests.
  void TearDown() override {
    FreeTrackObjects();
    FreeRaceLine();
    FreeWaypoints();
    FreeActiveRoute();
    FreeRailPaths();
    RoadNetwork.Clear();
    delete[] QuadGrid.cells;
    QuadGrid = QuadGridRecord{};
    delete[] ObjectTypes;
    ObjectTypes = nullptr;
    ObjectTypeCount = 0;
    std::strcpy(ScenarioName, "nix");
    RaceType = 0;
  }
  void Put(const std::string& rel, const std::string& bytes) { dir_.Write(rel, bytes); }

  // Declared before cwd_, which is built from its path. Members are destroyed in reverse order, so
  // cwd_ ends while the directory object still exists.
  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
  scenario_test::LogCapture log_;
};

TEST_F(TrackDataTest, RoadNetworkLoadsAndRejectsDamagedFiles) {
  // Four corners give four nodes, four segments and eight edges. Edge 2i runs segment i forwards
  // from node i, and edge 2i + 1 runs the segment before it backwards, so edge 3 is segment 0
  // reversed.
  const RoadNetFile loop = MakeRoadLoop(kSquare);
  Put("Roads.net", BuildRoadNet(loop));
  ASSERT_TRUE(LoadRoadNet("Roads.net"));
  EXPECT_EQ(RoadNetwork.nodeCount, 4);
  EXPECT_EQ(RoadNetwork.edgeCount, 8);
  EXPECT_EQ(RoadNetwork.edges[3].segment, 0);
  EXPECT_EQ(RoadNetwork.edges[3].reversed, 1);
  EXPECT_EQ(RoadNetwork.segments[2].end[0], -500.0f);
  // Differs from the 1000 that is expected after a failed load.
  RoadNetwork.classLimit = 3;

  struct Case {
    const char* name;
    void (*damage)(RoadNetFile&);
  };
  for (const Case& c : {
           // Each entry damages one thing. Nodes run from 0 to 3 and edges from 0 to 7, so toNode
           // 4 is the first bad index, and node 3, whose edges begin at 6, would reach 6 + 3 = 9
           // with three of them. The cut falls at byte 48 + 96 + 1584 + 100 = 1828.
           Case{"version", [](RoadNetFile& f) { f.version = 0x1000B; }},
           Case{"magic", [](RoadNetFile& f) { f.magic = 0; }},
           Case{"no edges", [](RoadNetFile& f) { f.edges.clear(); }},
           Case{"cut in the edges", [](RoadNetFile& f) { f.cutAt = 48 + 4 * 24 + 4 * 396 + 100; }},
           Case{"edge to a missing node", [](RoadNetFile& f) { f.edges[1].toNode = 4; }},
           Case{"edge on a missing segment", [](RoadNetFile& f) { f.edges[0].segment = -2; }},
           Case{"node edges past the edges", [](RoadNetFile& f) { f.nodes[3].edgeCount = 3; }},
           Case{"segment to a missing node", [](RoadNetFile& f) { f.segments[1].nodeB = 9; }},
       }) {
    SCOPED_TRACE(c.name);
    // A good network is loaded before each bad one, so the empty tables checked below come from
    // the failed load itself and not from the case before.
    ASSERT_TRUE(LoadRoadNet("Roads.net"));
    RoadNetFile f = loop;
    c.damage(f);
    Put("Bad.net", BuildRoadNet(f));
    EXPECT_FALSE(LoadRoadNet("Bad.net"));
    EXPECT_EQ(RoadNetwork.nodeCount, 0);
    EXPECT_EQ(RoadNetwork.edges, nullptr);
    EXPECT_EQ(RoadNetwork.classLimit, 1000.0f);
  }
  // Connectors and transitions are optional and read when counted.
  RoadNetFile more = loop;
  more.connectorCount = 2;
  more.transitionCount = 3;
  Put("More.net", BuildRoadNet(more));
  ASSERT_TRUE(LoadRoadNet("More.net"));
  EXPECT_EQ(RoadNetwork.transitionCount, 3);
  // A file that cannot be found also clears the network, here the four nodes of the load just
  // above.
  EXPECT_FALSE(LoadRoadNet("Missing.net"));
  EXPECT_EQ(RoadNetwork.nodeCount, 0);
}

TEST_F(TrackDataTest, WaypointRoutesAndTheActiveRoute) {
  WypFile f;
  // The numbers are first waypoint and count. With four waypoints "Ring" takes 0 to 2 and "One"
  // takes 3, while "Past" would need 2 + 5 = 7.
  f.routes = {WypRoute{"Ring", 0, 3}, WypRoute{"One", 3, 1}, WypRoute{"Past", 2, 5}};
  for (int i = 0; i < 4; ++i) {
    WypWaypoint w;
    w.model = int16_t(10 + i);
    w.pos[0] = float(i) * 100;
    w.axes[1] = 2;  // row 0, column 1
    w.roadSegment = int16_t(i);
    w.roadT = 0.5f;
    f.waypoints.push_back(w);
  }
  Put("T.wyp", BuildWyp(f));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));
  ASSERT_EQ(WaypointTables.routeCount, 3);
  EXPECT_STREQ(WaypointTables.routes[0].Name, "Ring");
  EXPECT_EQ(WaypointTables.waypoints[2].RoadSegment, 2);
  // Element 1 (row 0, column 1) moves to index 3 (row 1, column 0). Building the active route
  // turns it back, so Axes[1] is 2 again below.
  EXPECT_EQ(WaypointTables.waypoints[1].AxesT[3], 2.0f);  // stored transposed

  ASSERT_TRUE(BuildWaypointRoute(0, 0));
  ASSERT_EQ(ActiveRouteCount, 3);
  EXPECT_EQ(ActiveRoute[0].WaypointModel, 10);
  EXPECT_EQ(ActiveRoute[0].LinkWord, -1);
  EXPECT_EQ(ActiveRoute[0].Axes[1], 2.0f);
  EXPECT_EQ(ActiveRoute[1].HasNext, 1);
  // The position of waypoint 2, copied from the following entry; the last entry of the route has
  // no next.
  EXPECT_EQ(ActiveRoute[1].NextPos[0], 200.0f);
  EXPECT_EQ(ActiveRoute[2].HasNext, 0);
  EXPECT_EQ(ActiveRoute[2].PassTime, -1.0f);
  // Route 1 holds only waypoint 3, whose model in the file is 13. With 5 as the second argument
  // the entry gets model -1 and LinkWord 0, where 0 kept the model and gave LinkWord -1.
  ASSERT_TRUE(BuildWaypointRoute(1, 5));
  EXPECT_EQ(ActiveRouteCount, 1);
  EXPECT_EQ(ActiveRoute[0].WaypointModel, -1);
  EXPECT_EQ(ActiveRoute[0].LinkWord, 0);
  EXPECT_FALSE(BuildWaypointRoute(3, 0));  // no such route
  EXPECT_FALSE(BuildWaypointRoute(2, 0));  // its waypoints run past the table
  EXPECT_EQ(ActiveRouteCount, 0);
  EXPECT_EQ(RouteCountOffset, 1);

  f.version = 0x10000;  // road positions come from the road queries, not the file
  Put("T.wyp", BuildWyp(f));
  ASSERT_TRUE(LoadWaypointFile("T.wyp"));
  // The file still says segment 2, but this version ignores it, and with no road network loaded in
  // this test the result is -1.
  EXPECT_EQ(WaypointTables.waypoints[2].RoadSegment, -1);
  f.version = 0x10002;
  Put("T.wyp", BuildWyp(f));
  // A version that is refused also drops the routes of the load before it.
  EXPECT_FALSE(LoadWaypointFile("T.wyp"));
  EXPECT_EQ(WaypointTables.routeCount, 0);
}

TEST_F(TrackDataTest, TrackObjectsAreBinnedByCell) {
  std::vector<TobObject> objects(5);
  // Pairs of x and z. A positive x adds 1 to the cell number and a positive z adds 2, so objects 0
  // and 2 go to cell 3, object 1 to cell 0, and objects 3 and 4 to cell 2.
  const float positions[5][2] = {{500, 500}, {-500, -500}, {1024, 1024}, {-3000, 90000}, {-10, 700}};
  for (int i = 0; i < 5; ++i) {
    objects[size_t(i)].type = int16_t(i % 3);
    objects[size_t(i)].pos[0] = positions[i][0];
    objects[size_t(i)].pos[2] = positions[i][1];
    // Binning reorders the objects, so this word carries the index in the file and lets the checks
    // below find objects 1 and 4 again.
    objects[size_t(i)].objectWord = uint32_t(i);
  }
  objects[4].type = 7;  // not a type of the scenario
  objects[1].scale = 0;
  Put(kTracks + "T_02.tob", BuildTob(objects));
  ASSERT_TRUE(RoadLengthKi("T", 2));
  ASSERT_EQ(TrackObjectCount, 5);
  // Cells: 0 (-,-), 1 (+,-), 2 (-,+), 3 (+,+); outside the grid counts to its edge.
  const int32_t expected[4] = {1, 0, 2, 2};
  int32_t first = 0;
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(QuadGrid.cells[c].trackObjectCount, expected[c]);
    if (expected[c] > 0) {
      // Objects of one cell lie together and the cells follow in order, so the first index is the
      // sum of the counts before it: 0 for cell 0, 1 for cell 2, 3 for cell 3. An empty cell's
      // first index is not checked.
      EXPECT_EQ(QuadGrid.cells[c].firstTrackObject, first);
    }
    first += expected[c];
  }
  for (int32_t i = 0; i < TrackObjectCount; ++i) {
    const TrackObject& o = TrackObjects[i];
    EXPECT_GE(o.objectType, -1);
    EXPECT_LT(o.objectType, ObjectTypeCount);
    EXPECT_EQ(o.linkWord, -1);
    EXPECT_EQ(o.raceLinePoint, -1);
    if (o.objectWord == 1) {
      EXPECT_EQ(o.scale, 1.0f);
    }
    if (o.objectWord == 4) {
      // An object of unknown type stays in the table and in its cell's count; only its type
      // becomes -1.
      EXPECT_EQ(o.objectType, -1);
    }
  }
  EXPECT_TRUE(log_.Has("1 objects of an unknown object type"));

  // Older scenarios have 112-byte records with a yaw.
  ScenarioDataVersion = 0x10001;
  objects.resize(1);
  objects[0].yaw = 1.5f;
  Put(kTracks + "T_02.tob", BuildTob(objects, false));
  ASSERT_TRUE(RoadLengthKi("T", 2));
  ASSERT_EQ(TrackObjectCount, 1);
  // The y part of a rotation quaternion about the vertical axis, the sine of half the negated yaw:
  // -1.5 / 2 = -0.75.
  EXPECT_NEAR(TrackObjects[0].orientation.y, std::sin(-0.75f), 1e-6f);
  EXPECT_EQ(QuadGrid.cells[3].trackObjectCount, 1);
  // Cell 0 held one object after the first load, so a reload has to reset the counts as well as
  // the objects.
  EXPECT_EQ(QuadGrid.cells[0].trackObjectCount, 0);
}

TEST_F(TrackDataTest, RaceLineByRaceType) {
  std::vector<std::array<float, 3>> line;
  for (int i = 0; i < 40; ++i) line.push_back({0, 0, float(i) * 50});
  Put(kTracks + "T_01.trk", BuildTrk(MakeRaceLine(line, false)));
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
  // The order matters: a table filled by one case must be gone in the next that does not want it,
  // such as the objects between types 0 and 6 or the race line between 6 and 3.
  for (const Case& c : {Case{0, true, true, false}, Case{6, false, true, false}, Case{3, false, false, true},
                        Case{4, true, false, true}, Case{20, false, false, false}}) {
    SCOPED_TRACE(c.raceType);
    RaceType = c.raceType;
    ASSERT_TRUE(RoadLengthKi("T", 1));
    EXPECT_EQ(TrackObjectCount > 0, c.trackObjects);
    EXPECT_EQ(RaceLine != nullptr, c.raceLine);
    EXPECT_EQ(ActiveRouteCount > 0, c.route);
  }
  RaceType = 0;
  ASSERT_TRUE(RoadLengthKi("T", 1));
  EXPECT_EQ(RaceLineCount, 38);  // open: N - 2
  EXPECT_FALSE(RaceLineClosed);
  // The line begins at the file's second point, z = 50, and ends at 1950: 38 steps of 50. Point 9
  // lies 450 along it and point 10 lies 500, while point 18 at 900 leaves exactly 1000.
  EXPECT_EQ(RaceLineLength, 1900.0f);
  EXPECT_EQ(RaceStartPoint, 10);   // first at 480 or more
  EXPECT_EQ(RaceFinishPoint, 18);  // last at most 1000 before the end
  EXPECT_EQ(StartPose.Pos[2], 50.0f);
  EXPECT_TRUE(log_.Has("RoadSize: 38"));
  RaceType = 20;
  // Type 20 builds no active route, yet the track number must still name a route in the waypoint
  // table, which holds one.
  EXPECT_FALSE(RoadLengthKi("T", 2));  // no route 2
}

TEST_F(TrackDataTest, MissingRaceLineGivesATwoPointLineAndADamagedOneFails) {
  StartPose.Pos[0] = 7;
  ASSERT_TRUE(RoadLengthKi("T", 3));
  // The count is the index of the last point, so 1 means two points. They start at StartPose,
  // hence the 7 in x, and lie 32 apart.
  ASSERT_EQ(RaceLineCount, 1);
  EXPECT_EQ(RaceLine[1].Pos[2], RaceLine[0].Pos[2] + 32);
  EXPECT_EQ(RaceLine[0].Pos[0], 7.0f);
  EXPECT_EQ(RaceLineLength, 32.0f);

  TrkFile trk = MakeRaceLine(kSquare, true);
  // Unlike a missing file, a bad one is an error: one point is too few for a line, and 400 is more
  // than the file's four.
  trk.pointCountOverride = 1;
  Put(kTracks + "T_04.trk", BuildTrk(trk));
  EXPECT_FALSE(RoadLengthKi("T", 4));
  EXPECT_EQ(RaceLine, nullptr);
  trk.pointCountOverride = 400;
  Put(kTracks + "T_04.trk", BuildTrk(trk));
  EXPECT_FALSE(RoadLengthKi("T", 4));
  EXPECT_EQ(RaceLine, nullptr);
}

TEST_F(TrackDataTest, SectionsWithoutGatesAreDroppedAndGatesNameTheirSection) {
  TrkFile trk = MakeRaceLine(kSquare, true);
  // The third and fourth numbers are first gate and gate count. The middle section has no gates
  // and is dropped, so the section at point 2 moves from index 2 to index 1.
  trk.sections = {TrkSection{0, 1, 0, 1, 0}, TrkSection{1, 2, 1, 0, 0}, TrkSection{2, 4, 1, 2, 0}};
  trk.gates.resize(3);
  trk.gates[0].delay = 2;
  trk.gates[2].delay = 5;
  trk.gates[2].flags = 1 | 0xABC00000u;
  Put(kTracks + "T_05.trk", BuildTrk(trk));
  ASSERT_TRUE(RoadLengthKi("T", 5));
  EXPECT_EQ(RaceLineCount, 3);  // closed: N - 1
  ASSERT_EQ(TrackSectionCount, 2);
  EXPECT_EQ(TrackSections[1].FirstPoint, 2);
  EXPECT_EQ(TrackSections[1].MaxDelay, 5.0f);
  // The bits from 20 up are overwritten with the section's index after dropping, so 0xABC gives
  // way to 1 while bit 0 stays.
  EXPECT_EQ(SectionGates[2].GateFlags, 1u | 1u << 20);
  EXPECT_EQ(SectionGates[0].GateFlags >> 20, 0u);
  // On the road the gates stand 15 units aside: to the right with bit 0 set.
  EXPECT_EQ(SectionGates[2].Pos[0], 15.0f);
  EXPECT_EQ(SectionGates[0].Pos[0], -15.0f);

  // Gates 1 to 3 would be needed and the last is 2.
  trk.sections[2].gateCount = 3;  // past the gates
  Put(kTracks + "T_06.trk", BuildTrk(trk));
  EXPECT_FALSE(RoadLengthKi("T", 6));
}

TEST_F(TrackDataTest, RailPathsFollowTheRoadEdges) {
  Put("Roads.net", BuildRoadNet(MakeRoadLoop(kSquare)));
  ASSERT_TRUE(LoadRoadNet("Roads.net"));
  // Names are compared without regard to case, so "RING" adds no second path, nor does the "Ring"
  // of the other list.
  Put("Scenarios/T/V1/default.trn", "#Track Ring\r\n#Track Back\r\n#Track RING\r\n#Track Bad\r\n");
  Put("Scenarios/T/V1/default.hli", "#Object Heli\r\n#Track Ring\r\n");
  // The even edges run forwards round the square, 1000 units each, and return to the start, which
  // makes the path closed. RunDist is the length before a segment, 2000 for the third.
  Put(kTracks + "Ring", BuildRail({0, 2, 4, 6}));
  Put(kTracks + "Back", BuildRail({1}));
  Put(kTracks + "Bad", BuildRail({0, 8}));
  EXPECT_FALSE(LoadRailPathFiles("T"));  // "Bad" names an edge the network lacks
  ASSERT_EQ(RailPathCount, 2);
  const RailPath& ring = *RailPaths[0];
  EXPECT_TRUE(ring.Closed);
  EXPECT_EQ(ring.ParamRange, 4.0f);
  EXPECT_NEAR(ring.TotalLength, 4000.0f, 1e-2f);
  EXPECT_NEAR(ring.Segments[2].RunDist, 2000.0f, 1e-2f);
  EXPECT_EQ(ring.Segments[4].Start[0], ring.Segments[0].Start[0]);  // the closing entry
  // Edge 1 runs segment 3 backwards: from (-500, -500) to (-500, 500).
  const RailPath& back = *RailPaths[1];
  EXPECT_FALSE(back.Closed);
  EXPECT_EQ(back.Segments[0].Start[2], -500.0f);
  EXPECT_EQ(back.Segments[0].End[2], 500.0f);
  // The tangent spans the whole edge, 500 - (-500) = 1000, and points along the direction of
  // travel, not that of the stored segment.
  EXPECT_EQ(back.Segments[0].StartTangent[2], 1000.0f);
  EXPECT_NEAR(back.ParamRange, 0.999f, 1e-6f);
  // An open path also has one entry past its last edge, continuing it by the same 1000 units from
  // 500 to 1500.
  EXPECT_EQ(back.Segments[1].Start[2], 500.0f);  // straight on
  EXPECT_EQ(back.Segments[1].End[2], 1500.0f);
}

}  // namespace
