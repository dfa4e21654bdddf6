// The race line: reading ".trk" files, the corner analysis, track positions
// and the start-light gantry.

#include <cmath>
#include <utility>

#include "render/models/mox_model.h"
#include "track_fixture.h"

namespace {

using namespace testsupport;
using namespace track_fixture;

TEST_F(TrackDataTest, PointCountsOfClosedAndOpenLines) {
  TrkFile closed = MakeCircleRaceLine(40, 1000);
  LoadLine(closed);
  EXPECT_TRUE(RaceLineClosed);
  EXPECT_EQ(RaceLineCount, 40);  // N - 1: the last point closes the loop
  EXPECT_EQ(RaceLineLength, closed.points[40].dist);
  EXPECT_EQ(StartPose.Pos[0], closed.points[1].pos[0]);

  TrkFile open = MakeRaceLine(StraightAlongZ(40, 50), false);
  open.points[38].kiDist = 1234;
  LoadLine(open, 2);
  EXPECT_FALSE(RaceLineClosed);
  EXPECT_EQ(RaceLineCount, 38);  // N - 2
  EXPECT_EQ(RaceLineLength, 1900.0f);
  EXPECT_EQ(RaceLineKiLength, 1234.0f);
  EXPECT_TRUE(log_.Has("RoadSize: 38"));
}

TEST_F(TrackDataTest, RecordSizeAndSectionBlockFollowTheVersion) {
  TrkFile f = MakeRaceLine(kSquare, true);
  f.points[2].speedLimits = 0x1E05;
  f.sections = {TrkSection{0, 2, 0, 1, 7}};
  f.gates.resize(1);
  for (const int32_t version : {0xFFFF, 0x10000, 0x10001}) {
    SCOPED_TRACE(version);
    f.version = version;
    std::string bytes = BuildTrk(f);
    if (version == 0x10000) {  // the same bytes as 0x10001: the section block is not read
      f.version = 0x10001;
      bytes = BuildTrk(f);
      const int32_t v = 0x10000;
      bytes.replace(8, 4, reinterpret_cast<const char*>(&v), 4);
    }
    FreeRaceLine();
    Put(kTracks + "T_01.trk", bytes);
    ASSERT_TRUE(RoadLengthKi("T", 1)) << log_.All();
    EXPECT_EQ(RaceLineCount, 3);
    EXPECT_EQ(RaceLine[2].SpeedLimits, version < 0x10000 ? 0 : 0x1E05);
    EXPECT_EQ(RaceLine[3].Pos[2], 500.0f);  // every point read whole
    EXPECT_EQ(TrackSectionCount, version >= 0x10001 ? 1 : 0);
  }
}

TEST_F(TrackDataTest, SectionsWithoutGatesAreDroppedAndGatesNameTheirSection) {
  TrkFile trk = MakeRaceLine(kSquare, true);
  trk.sections = {TrkSection{0, 1, 0, 1, 0}, TrkSection{1, 2, 1, 0, 0}, TrkSection{2, 4, 1, 2, 0}};
  trk.gates.resize(3);
  trk.gates[0].delay = 2;
  trk.gates[2].delay = 5;
  trk.gates[2].flags = 1 | 0xABC00000u;
  LoadLine(trk, 5);
  EXPECT_EQ(RaceLineCount, 3);  // closed: N - 1
  ASSERT_EQ(TrackSectionCount, 2);
  EXPECT_EQ(TrackSections[1].FirstPoint, 2);
  EXPECT_EQ(TrackSections[1].MaxDelay, 5.0f);
  EXPECT_EQ(TrackSections[1].GateColour[3], 0xFF00FF00u);
  EXPECT_EQ(TrackSections[1].Phase[7], -1.0f);
  EXPECT_EQ(SectionGates[2].GateFlags, 1u | 1u << 20);
  EXPECT_EQ(SectionGates[0].GateFlags >> 20, 0u);
  // On the road the gates stand 15 units aside: to the right with bit 0 set.
  EXPECT_EQ(SectionGates[2].Pos[0], 15.0f);
  EXPECT_EQ(SectionGates[0].Pos[0], -15.0f);
}

TEST_F(TrackDataTest, DamagedRaceLinesAreRefusedWithTheFileNamed) {
  struct Case {
    const char* name;
    void (*damage)(TrkFile&);
    const char* why;
  };
  const Case cases[] = {
      {"one closed point", [](TrkFile& f) { f.points.resize(1); }, "too few points"},
      {"two open points",
       [](TrkFile& f) {
         f.closed = false;
         f.points.resize(2);
       },
       "too few points"},
      {"negative count", [](TrkFile& f) { f.pointCountOverride = -5; }, "too few points"},
      {"count past the file", [](TrkFile& f) { f.pointCountOverride = 400; }, "file ends before its points"},
      {"count past 16-bit indices", [](TrkFile& f) { f.pointCountOverride = 40000; }, "more than 32767"},
      {"section past the points", [](TrkFile& f) { f.sections[0].firstPoint = 4; }, "past the points"},
      {"gates past the gates", [](TrkFile& f) { f.sections[0].gateCount = 3; }, "past the gates"},
      {"more sections than 12 bits name",
       [](TrkFile& f) {
         f.sections.resize(4097, TrkSection{0, 1, 0, 1, 0});
       },
       "more than 4096 sections"},
      {"sections cut short",
       [](TrkFile& f) {
         f.gates.resize(1);
         f.sections.resize(300);
       },
       "cut short"},
      // Distances the AI wraps round the loop: one of them would have it
      // subtract the line's length forever.
      {"a distance of 1e30", [](TrkFile& f) { f.points[2].dist = 1e30f; }, "point 2 has a distance"},
      {"an infinite ideal-line distance", [](TrkFile& f) { f.points[1].kiDist = INFINITY; },
       "point 1 has a distance"},
      {"a distance that is not a number", [](TrkFile& f) { f.points[3].dist = NAN; }, "not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrkFile f = MakeRaceLine(kSquare, true);
    f.sections = {TrkSection{0, 2, 0, 2, 0}};
    f.gates.resize(2);
    c.damage(f);
    std::string bytes = BuildTrk(f);
    if (std::string(c.name) == "sections cut short") bytes.resize(bytes.size() - 100);
    Put(kTracks + "T_04.trk", bytes);
    EXPECT_FALSE(RoadLengthKi("T", 4));
    EXPECT_EQ(RaceLine, nullptr);
    EXPECT_EQ(RaceLineCount, 0);
    EXPECT_TRUE(log_.Has("T_04.trk")) << log_.All();
    EXPECT_TRUE(log_.Has(c.why)) << log_.All();
  }
  // The least lines: two closed points and three open ones.
  TrkFile two = MakeRaceLine({{0, 0, 0}, {0, 0, 100}}, true);
  LoadLine(two, 7);
  EXPECT_EQ(RaceLineCount, 1);
  TrackPos pos;
  UpdateTrackPos(pos, 3, 0, 40);
  EXPECT_EQ(pos.Point, 0);
  TrkFile three = MakeRaceLine(StraightAlongZ(3, 100), false);
  LoadLine(three, 8);
  EXPECT_EQ(RaceLineCount, 1);
  UpdateTrackPos(pos, 3, 0, 40);
  EXPECT_NEAR(pos.Frac, 0.4f, 1e-6f);
}

// Distances along a loop are brought into half a lap either way in one
// step, also from far away, where subtracting the length changes nothing
// any more in single precision.
TEST(RaceLineWrapTest, ADistanceFarRoundTheLoopWrapsInOneStep) {
  struct Case {
    float d, length, wrapped;
  };
  const Case cases[] = {
      {100, 1000, 100}, {600, 1000, -400}, {-501, 1000, 499}, {2600, 1000, -400}, {7, 0, 7}};
  for (const Case& c : cases) EXPECT_NEAR(WrapLineDistance(c.d, c.length), c.wrapped, 1e-3f) << c.d;
  for (const float d : {1e9f, -3e12f}) {
    const float far = WrapLineDistance(d, 1000);
    EXPECT_GE(far, -500.0f) << d;
    EXPECT_LT(far, 500.0f) << d;
  }
}

TEST_F(TrackDataTest, KiRadiusIsTheSignedRadiusOfTheLineTimesATenth) {
  LoadLine(MakeCircleRaceLine(200, 1500));
  for (int32_t i : {0, 57, 199}) EXPECT_NEAR(RaceLine[i].KiRadius, -150.0f, 0.5f) << i;
  // Driven the other way round the centre lies to the right.
  std::vector<std::array<float, 3>> back = CirclePoints(200, 1500, true);
  LoadLine(MakeRaceLine(back, true), 2);
  EXPECT_NEAR(RaceLine[57].KiRadius, 150.0f, 0.5f);
  // Three points in a row are straight.
  LoadLine(MakeRaceLine(StraightAlongZ(30, 50), false), 3);
  for (int32_t i = 0; i <= RaceLineCount; ++i) EXPECT_EQ(RaceLine[i].KiRadius, 0.0f) << i;
}

// An open straight line of 100 points 10 units apart whose ideal-line radii
// and frames are then set by hand: the analysis reads nothing else.
class CornerAnalysisTest : public TrackDataTest {
 protected:
  void SetUp() override {
    TrackDataTest::SetUp();
    LoadLine(MakeRaceLine(StraightAlongZ(102, 10), false));
    ASSERT_EQ(RaceLineCount, 100);
    for (int32_t i = 0; i <= RaceLineCount; ++i) {
      RaceLine[i].KiRadius = RaceLine[i].CornerRadius = 0;
      Heading(i, 0);
    }
  }
  // Forward axis turned by `degrees` about the vertical.
  void Heading(int32_t i, float degrees) { RotationY3(RaceLine[i].Axes, degrees * 3.14159265f / 180); }
  // A corner of radius r at `apex`, 30 at its two neighbours, turning 20
  // degrees per point.
  void Corner(int32_t apex, float r, float startHeading) {
    const float sign = r > 0 ? 1.0f : -1.0f;
    RaceLine[apex - 1].KiRadius = RaceLine[apex + 1].KiRadius = 30 * sign;
    RaceLine[apex].KiRadius = r;
    for (int k = -1; k <= 1; ++k) Heading(apex + k, startHeading + sign * 20.0f * float(k + 1));
  }
};

TEST_F(CornerAnalysisTest, OppositeCornersCloseBehindEachOtherAreAQuickChange) {
  Corner(40, 20, 0);
  Corner(50, -20, 40);
  AnalyseRaceLineCorners();
  EXPECT_EQ(RaceLine[10].CornerAhead, 40);
  EXPECT_EQ(RaceLine[40].CornerAhead, 40);
  EXPECT_EQ(RaceLine[41].CornerAhead, 50);
  // Apexes 10 points (100 units, 10 after the tenth) apart, within 1.5 x 20.
  EXPECT_EQ(RaceLine[30].CornerClass, 5);
  // After it nothing follows: a sharp left, radius 20.
  EXPECT_EQ(RaceLine[45].CornerClass, -3);
  // Behind the last apex no corner lies ahead.
  EXPECT_EQ(RaceLine[60].CornerAhead, 0);
  EXPECT_EQ(RaceLine[60].CornerClass, 0);
  // Both are bends too.
  EXPECT_EQ(RaceLine[35].BendAhead, 40);
  EXPECT_EQ(RaceLine[45].BendAhead, 50);
}

TEST_F(CornerAnalysisTest, ClassesFollowTheRadiusAndApexesNeedTurnAndPeak) {
  struct Case {
    const char* name;
    float r, cornerRadius, turn;  // turn: degrees per point
    int16_t corner;               // CornerAhead of point 10
    int16_t cornerClass;
  };
  const Case cases[] = {
      {"sharp right", 20, 0, 20, 40, -3},                      // no centre-line radius: the sign is minus
      {"sharp right, centre line wider", 20, 100, 20, 40, 2},  // mean of 20 and 100 is 33
      {"medium", 60, 100, 20, 40, 2},                          // mean of 60 and 100 is 75
      {"wide", 200, 200, 20, 40, 1},
      {"turning less than 30 degrees", 20, 0, 14, 0, 0},
      {"too wide for a corner", 260, 0, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t i = 0; i <= RaceLineCount; ++i) {
      RaceLine[i].KiRadius = RaceLine[i].CornerRadius = 0;
      Heading(i, 0);
    }
    RaceLine[39].KiRadius = RaceLine[41].KiRadius = std::max(c.r, 30.0f) + 10;
    RaceLine[40].KiRadius = c.r;
    RaceLine[40].CornerRadius = c.cornerRadius;
    for (int k = -1; k <= 1; ++k) Heading(40 + k, c.turn * float(k + 1));
    AnalyseRaceLineCorners();
    EXPECT_EQ(RaceLine[10].CornerAhead, c.corner);
    EXPECT_EQ(RaceLine[10].CornerClass, c.cornerClass);
  }
  // Nor is a radius that is no number.
  RaceLine[40].KiRadius = NAN;
  AnalyseRaceLineCorners();
  EXPECT_EQ(RaceLine[10].CornerAhead, 0);
  // A point whose radius is 0 is never an apex, whatever its neighbours.
  for (int32_t i = 0; i <= RaceLineCount; ++i) RaceLine[i].KiRadius = 0;
  RaceLine[39].KiRadius = RaceLine[41].KiRadius = 30;
  AnalyseRaceLineCorners();
  EXPECT_EQ(RaceLine[10].CornerAhead, 0);
}

TEST_F(TrackDataTest, AnApexAtTheStartOfALoopIsSpreadOnceAround) {
  // The apex index 0 reads like "no apex yet" while the marks are spread;
  // spreading must still end.
  TrkFile circle = MakeCircleRaceLine(64, 5000);
  LoadLine(circle);
  for (int32_t i = 0; i <= RaceLineCount; ++i) RaceLine[i].KiRadius = 0;
  RaceLine[63].KiRadius = RaceLine[1].KiRadius = 30;
  RaceLine[0].KiRadius = 20;
  // The loop turns 360 degrees; make the apex's neighbours face apart.
  RaceLine[63].Axes[2] = 1, RaceLine[63].Axes[8] = 0;
  RaceLine[1].Axes[2] = 0, RaceLine[1].Axes[8] = 1;
  AnalyseRaceLineCorners();
  for (int32_t i = 0; i < RaceLineCount; ++i) ASSERT_EQ(RaceLine[i].CornerAhead, 0) << i;
}

TEST_F(TrackDataTest, TrackPositionAlongTheLine) {
  TrkFile f = MakeRaceLine(StraightAlongZ(40, 50), false);
  for (TrkPoint& p : f.points) p.kiOffset = 4;
  LoadLine(f);
  TrackPos pos;
  UpdateTrackPos(pos, 5, 1, 175);
  EXPECT_EQ(pos.Point, 3);
  EXPECT_NEAR(pos.Frac, 0.5f, 1e-6f);
  EXPECT_NEAR(pos.Dist, 175.0f, 1e-4f);
  EXPECT_NEAR(pos.Lateral, 5.0f, 1e-5f);  // the right axis of a line along +z is +x
  EXPECT_NEAR(pos.KiLateral, 1.0f, 1e-5f);
  EXPECT_NEAR(pos.LeftLimit, -6.0f, 1e-5f);
  EXPECT_NEAR(pos.DriveAxes[8], 1.0f, 1e-5f);  // forward along +z
  EXPECT_NEAR(pos.DriveAxes[0], 1.0f, 1e-5f);  // right along +x
  EXPECT_TRUE(pos.OnRoad);
  UpdateTrackPos(pos, 40, 1, 175);  // 31 off the centre: 25 beyond the edge at 6
  EXPECT_FALSE(pos.OnRoad);
  // On the road from 20 below the line to 40 above it, both ends counted.
  for (const auto& [height, onRoad] :
       {std::pair{40.0f, true}, {40.5f, false}, {-20.0f, true}, {-20.5f, false}, {45.0f, false}}) {
    UpdateTrackPos(pos, 0, height, 175);
    EXPECT_EQ(pos.OnRoad, onRoad) << height;
  }
  // Walking back and forward point by point.
  UpdateTrackPos(pos, 0, 0, 60);
  EXPECT_EQ(pos.Point, 1);
  UpdateTrackPos(pos, 0, 0, 1440);
  EXPECT_EQ(pos.Point, 28);
  // Beyond the end of an open line: the last usable point and a fraction
  // above 1.
  UpdateTrackPos(pos, 0, 0, 2500);
  EXPECT_EQ(pos.Point, RaceLineCount - 1);
  EXPECT_GT(pos.Frac, 1.0f);
  UpdateTrackPos(pos, 0, 0, -300);
  EXPECT_EQ(pos.Point, 0);
  EXPECT_LT(pos.Frac, 0.0f);
}

TEST_F(TrackDataTest, ALostTrackPositionSearchesTheNearest64Points) {
  // Up along x = 0 and back down along x = 300.
  std::vector<std::array<float, 3>> u;
  for (int i = 0; i <= 20; ++i) u.push_back({0, 0, float(i) * 50});
  for (int i = 0; i <= 20; ++i) u.push_back({300, 0, 1000 - float(i) * 50});
  LoadLine(MakeRaceLine(u, false));
  TrackPos pos;
  pos.Point = 5;
  UpdateTrackPos(pos, 300, 0, 150);  // tracked: it walks along the way up
  EXPECT_EQ(pos.Point, 3);
  EXPECT_NEAR(pos.Lateral, 300.0f, 1e-3f);
  pos.Point = 5;
  UpdateTrackPos(pos, 300, 0, 150);  // lost: the nearest point is on the way down
  EXPECT_EQ(pos.Point, 38);
  EXPECT_NEAR(pos.Lateral, 0.0f, 1e-3f);
}

TEST_F(TrackDataTest, TheTrackPositionWalkEndsOnALoopOfPointsFacingNowhere) {
  TrkFile f = MakeCircleRaceLine(50, 500);
  for (TrkPoint& p : f.points) std::fill(p.axes, p.axes + 9, 0.0f);
  LoadLine(f);
  TrackPos pos;
  UpdateTrackPos(pos, 0, 0, 0);
  EXPECT_GE(pos.Point, 0);
  EXPECT_LT(pos.Point, RaceLineCount);
}

TEST_F(TrackDataTest, StartLightGantryStandsAcrossTheLine) {
  MoxModel model;
  ModelTable[200] = &model;
  for (int k = 0; k < kGantryModelCount; ++k) StartGantryModels[k] = 200;
  TrkFile f = MakeRaceLine(StraightAlongZ(20, 50), false);
  f.points[4].leftLimit = -80;
  f.points[4].rightLimit = 120;
  LoadLine(f);
  ModelInstanceQueue.Count = 0;
  DrawRaceLineMarkers(4, true);
  ModelTable[200] = nullptr;
  ASSERT_EQ(ModelInstanceQueue.Count, 5);
  const ModelInstance* e = ModelInstanceQueue.Entries;
  EXPECT_EQ(e[0].Position[0], -8.0f);  // the supports at the road's edges
  EXPECT_EQ(e[1].Position[0], 12.0f);
  EXPECT_EQ(e[2].Position[0], -4.0f);  // the lights halfway, 45 up
  EXPECT_EQ(e[3].Position[1], 45.0f);
  EXPECT_EQ(e[4].Position[0], 2.0f);  // the beam in the middle, stretched over 20 units
  EXPECT_NEAR(e[4].Rotation[0], 0.25f, 1e-6f);
  EXPECT_EQ(e[4].Position[2], 200.0f);
  RaceType = 6;
  DrawRaceLineMarkers(4, false);
  EXPECT_EQ(ModelInstanceQueue.Count, 5);  // none in a free ride
}

}  // namespace
