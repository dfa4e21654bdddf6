// Rail paths of trains and helicopters: the path lists, "RAIL" files and
// distances along a path.

#include <cmath>

#include "ai/road_curve.h"
#include "ai/track_fixture.h"

namespace {

using namespace testsupport;
using namespace track_fixture;

class RailPathTest : public TrackDataTest {
 protected:
  void SetUp() override {
    TrackDataTest::SetUp();
    LoadRoads(MakeRoadLoop(kSquare));
  }
  void TearDown() override {
    DestroyHeliPathReader();
    DestroyTrainPathReader();
    TrackDataTest::TearDown();
  }
  // The distance of a parameter along the path's curves.
  static Vec3 PointOf(const RailPath& p, float u) {
    const int i = std::min(int(u), int(p.EdgeCount));
    return RoadCurvePoint(p.Segments[i].Start, u - float(i));
  }
};

TEST_F(RailPathTest, ListsNameThePathsThatLoadOnce) {
  Put("Scenarios/T/V1/default.trn", "#Track Ring\r\n#Track Back\r\n#Track RING\r\n#Train Zug\r\n");
  Put("Scenarios/T/V1/default.hli", "#Object Heli\r\n#Track Ring\r\n#track Missing\r\n");
  Put(kTracks + "Ring", BuildRail({0, 2, 4, 6}, 3));
  Put(kTracks + "Back", BuildRail({1}));
  EXPECT_FALSE(LoadRailPathFiles("T"));  // "Missing" does not load
  ASSERT_EQ(RailPathCount, 2);
  const RailPath& ring = *RailPaths[0];
  EXPECT_EQ(FindRailPath("scenarios\\t\\v1\\tracks\\ring"), &ring);
  EXPECT_EQ(FindRailPath("Scenarios\\T\\V1\\Tracks\\Missing"), nullptr);
  EXPECT_EQ(ring.NameCount, 3);
  EXPECT_EQ(ring.EdgeCount, 4);
  EXPECT_TRUE(ring.Closed);
  EXPECT_EQ(ring.ParamRange, 4.0f);
  EXPECT_NEAR(ring.TotalLength, 4000.0f, 1e-2f);
  EXPECT_NEAR(ring.Segments[2].RunDist, 2000.0f, 1e-2f);
  EXPECT_EQ(ring.Segments[4].Start[0], ring.Segments[0].Start[0]);  // the closing entry
  EXPECT_NEAR(ring.Segments[4].RunDist, 4000.0f, 1e-2f);
  // Edge 1 runs segment 3 backwards: from (-500, -500) to (-500, 500).
  const RailPath& back = *RailPaths[1];
  EXPECT_FALSE(back.Closed);
  EXPECT_EQ(back.Segments[0].Start[2], -500.0f);
  EXPECT_EQ(back.Segments[0].End[2], 500.0f);
  EXPECT_EQ(back.Segments[0].StartTangent[2], 1000.0f);
  EXPECT_NEAR(back.ParamRange, 0.999f, 1e-6f);
  EXPECT_EQ(back.Segments[1].Start[2], 500.0f);  // straight on
  EXPECT_EQ(back.Segments[1].End[2], 1500.0f);
  // The lists stay for the train and helicopter loaders.
  EXPECT_NE(TrainPathReader.text, nullptr);
  EXPECT_NE(HeliPathReader.text, nullptr);
  FreeRailPaths();
  EXPECT_EQ(RailPathCount, 0);
  EXPECT_EQ(FindRailPath("Scenarios\\T\\V1\\Tracks\\Ring"), nullptr);
}

// A name in a list that leads out of the game folder is refused with the
// list named, even when a path file waits there; climbing inside is fine.
TEST_F(RailPathTest, ANameLeadingOutsideTheGameFolderIsRefused) {
  TempDir outside;
  outside.Write("Ring", BuildRail({0, 2, 4, 6}, 3));
  const std::string out = "..\\..\\..\\..\\..\\" + outside.path().filename().string() + "\\Ring";
  Put("Scenarios/T/V1/default.trn", "#Track " + out + "\r\n#Track ..\\Tracks\\Back\r\n");
  Put(kTracks + "Back", BuildRail({1}));
  EXPECT_FALSE(LoadRailPathFiles("T"));
  ASSERT_EQ(RailPathCount, 1);
  EXPECT_EQ(FindRailPath("Scenarios\\T\\V1\\Tracks\\..\\Tracks\\Back"), RailPaths[0]);
  EXPECT_TRUE(log_.Has("Scenarios\\T\\V1\\default.trn: the file name \"" + out +
                       "\" leads outside the game folder; refused"))
      << log_.All();
}

TEST_F(RailPathTest, DamagedPathsAreRefusedWithTheFileNamed) {
  std::string cut = BuildRail({0, 2, 4, 6});
  cut.resize(cut.size() - 2);
  std::vector<int16_t> tooMany(257, 0);
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"no edges", BuildRail({}), "edge list outside"},
      {"257 edges", BuildRail(tooMany), "edge list outside"},
      {"257 names", BuildRail({0}, 257), "name table outside"},
      {"negative names", BuildRail({0}, 0xFFFF), "name table outside"},
      {"an edge past the network", BuildRail({0, 8}), "an edge the road network lacks"},
      {"a negative edge", BuildRail({0, -1}), "an edge the road network lacks"},
      {"another magic", BuildRail({0}, 0, 0x5241494D), "not a rail path"},
      {"cut in the edges", cut, "file cut short"},
      {"cut in the header", std::string("LIAR", 4), "header cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(kTracks + "Bad", c.bytes);
    RailPath p{};
    EXPECT_FALSE(LoadRailPath("Scenarios\\T\\V1\\Tracks\\Bad", &p));
    EXPECT_EQ(p.Segments, nullptr);
    EXPECT_TRUE(log_.Has(std::string("Bad: ") + c.why)) << log_.All();
  }
  // Without a road network no path loads.
  RoadNetwork.Clear();
  Put(kTracks + "Ring", BuildRail({0, 2}));
  RailPath p{};
  EXPECT_FALSE(LoadRailPath("Scenarios\\T\\V1\\Tracks\\Ring", &p));
  EXPECT_TRUE(log_.Has("no road network"));
}

TEST_F(RailPathTest, AtMost32PathsAndNoPathNameLongerThanItsField) {
  std::string list;
  for (int i = 0; i < 33; ++i) {
    const std::string name = "P" + std::to_string(i);
    Put(kTracks + name, BuildRail({0, 2}));
    list += "#Track " + name + "\r\n";
  }
  Put("Scenarios/T/V1/default.trn", list);
  EXPECT_FALSE(LoadRailPathFiles("T"));
  EXPECT_EQ(RailPathCount, 32);
  EXPECT_EQ(FindRailPath("Scenarios\\T\\V1\\Tracks\\P32"), nullptr);
  EXPECT_TRUE(log_.Has("P32: more than 32 paths")) << log_.All();
  // (A list's token is at most 127 characters, so a listed path fits; a
  // longer one is refused all the same.)
  RailPath p{};
  EXPECT_FALSE(LoadRailPath(("Scenarios\\T\\V1\\Tracks\\" + std::string(250, 'x')).c_str(), &p));
  EXPECT_TRUE(log_.Has("path too long")) << log_.All();
}

TEST_F(RailPathTest, DistancesWrapOnALoopAndStayInsideAnOpenPath) {
  Put(kTracks + "Ring", BuildRail({0, 2, 4, 6}));
  Put(kTracks + "Back", BuildRail({1}));
  Put("Scenarios/T/V1/default.trn", "#Track Ring\r\n#Track Back\r\n");
  ASSERT_TRUE(LoadRailPathFiles("T"));
  const RailPath& ring = *FindRailPath("Scenarios\\T\\V1\\Tracks\\Ring");
  const RailPath& back = *FindRailPath("Scenarios\\T\\V1\\Tracks\\Back");
  EXPECT_EQ(RailParamAtDistance(ring, 2.37f, 0), 2.37f);
  // A parameter that is no number starts from the path's start.
  EXPECT_NEAR(RailParamAtDistance(ring, NAN, 300), 0.3f, 2e-4f);

  struct Case {
    const char* name;
    const RailPath* path;
    float u, d, expected;
  };
  // Ring: segment 3 runs from (-500, 500) to (-500, -500), segment 0 on to
  // (500, -500). From 100 units before the corner, 300 units ahead in a
  // straight line is 282.8 units along segment 0.
  const Case cases[] = {
      {"within a segment", &ring, 0.2f, 300, 0.5f},
      {"ahead across the end of a loop", &ring, 3.9f, 300, 0.28284f},
      {"behind across the start of a loop", &ring, 0.1f, -300, 3.71716f},
      {"ahead past the end of an open path", &back, 0.5f, 2000, 0.999f},
      {"behind past its start", &back, 0.5f, -2000, 0.001f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float u = RailParamAtDistance(*c.path, c.u, c.d);
    EXPECT_NEAR(u, c.expected, 2e-4f);
    if (c.path == &ring) {
      EXPECT_NEAR(Length(PointOf(ring, u) - PointOf(ring, c.u)), std::fabs(c.d), 0.05f);
    }
  }
}

}  // namespace
