// The start flight: the path taken from the race line ahead of the player's
// car (read from a ".trk" file), lifted above the track, and the flight it
// becomes, which holds the countdown back by its length.

#include "race/start_flight.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "ai/race_line.h"
#include "cars/car_record.h"
#include "race/stunt_camera.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "support/temp_dir.h"
#include "writers/track_writer.h"

namespace {

class StartFlightTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetRaceInfo();
    ResetRaceState();
    ResetRaceRules();
    CarCount = 1;
    PlayerCarIndex = 0;
    RaceType = 1;
  }
  void TearDown() override {
    ReleaseStuntCameraPath();
    EndStuntCameraFlight(false);
    FreeStuntCameraKeys();
    FreeRaceLine();
    ResetRaceRules();
    ResetRaceState();
    ResetRaceInfo();
    ResetFrameClocks();
    InitCarArray();  // fresh records for the next test, as the test main left them
  }

  // Loads the line and puts the player's car at its point `at`.
  void LoadLine(testsupport::TrkFile file, int32_t at) {
    dir_.Write("line.trk", testsupport::BuildTrk(file));
    ASSERT_EQ(LoadRaceLineFile((dir_ / "line.trk").string().c_str()), RaceLineLoad::kLoaded);
    AutoStruct& car = CarArray[0];
    const float* p = RaceLine[at].Pos;
    UpdateTrackPos(car.Track, p[0], p[1], p[2]);
    ASSERT_EQ(car.Track.Point, at);
  }

  // A flat straight open line along +z, `n` points `step` apart, no point in
  // a track zone except `zones`.
  static testsupport::TrkFile Straight(int n, float step, std::vector<int> zones = {}) {
    std::vector<std::array<float, 3>> points;
    for (int i = 0; i < n; ++i) points.push_back({0, 0, float(i) * step});
    testsupport::TrkFile f = testsupport::MakeRaceLine(points, false);
    for (testsupport::TrkPoint& p : f.points) p.onRoad = 0;
    for (int z : zones) f.points[size_t(z)].onRoad = 1;
    return f;
  }

  testsupport::TempDir dir_;
};

TEST_F(StartFlightTest, AShortLineIsWalkedAroundHoweverFarAheadThePathStarts) {
  // Ten points on a circle of 1000; a rolling start at 27.8 m/s puts the
  // path 23 + 17 points ahead of the car, four times round the line.
  std::vector<std::array<float, 3>> circle = testsupport::CirclePoints(10, 1000.0f);
  circle.push_back(circle[0]);
  LoadLine(testsupport::MakeRaceLine(circle, true), 7);
  ASSERT_EQ(RaceLineCount, 10);
  RaceInfo.FlyingStart = 1;
  StartSpeed = 27.8f;
  CreateStartFlightPath();
  ASSERT_TRUE(StartFlightActive);
  const StartFlightPoint* p = StartFlightPath.Points;
  ASSERT_NE(p, nullptr);
  const int32_t s = 7 + 23 + 17;
  // The first two points are the line's own, the rest means of its points:
  // all inside the circle.
  for (int k = 0; k < 2; ++k) {
    EXPECT_FLOAT_EQ(p[k].Position[0], RaceLine[(s - k) % 10].Pos[0]) << k;
    EXPECT_FLOAT_EQ(p[k].Position[2], RaceLine[(s - k) % 10].Pos[2]) << k;
  }
  for (int k = 0; k < kStartFlightPoints; ++k)
    EXPECT_LE(std::hypot(p[k].Position[0], p[k].Position[2]), 1000.01f) << k;
  // The path runs back toward the car: point 19 is line point s - 19.
  EXPECT_LT(std::hypot(p[19].Position[0] - RaceLine[(s - 19) % 10].Pos[0],
                       p[19].Position[2] - RaceLine[(s - 19) % 10].Pos[2]),
            1000.0f);
}

TEST_F(StartFlightTest, ThePathIsLiftedLowNearZonesAndHighAwayFromThem) {
  // The path starts 23 points ahead of the car at point 0: path point k is
  // line point 23 - k; line point 18 (path point 5) lies in a zone.
  LoadLine(Straight(60, 1000.0f, {18}), 0);
  CreateStartFlightPath();
  ASSERT_TRUE(StartFlightActive);
  const StartFlightPoint* p = StartFlightPath.Points;
  struct Case {
    int point;
    float lift;
  };
  // c = 320 far from any zone: (3.2^2 x 0.08 + 0.25) x 100; in a zone c = 0
  // and near: (0.25 + 0.1) x 100.
  for (const Case& c : {Case{0, 106.92f}, Case{5, 35.0f}}) {
    EXPECT_NEAR(p[c.point].Position[1], c.lift, 1e-3f) << c.point;
    EXPECT_NEAR(p[c.point].Pitch, std::asin(c.lift * 0.002f), 1e-6f) << c.point;
  }
  // Toward the car the path comes down.
  EXPECT_LT(p[4].Position[1], p[0].Position[1]);
  for (int k = 0; k < kStartFlightPoints; ++k) {
    EXPECT_GT(p[k].Position[1], 0.0f) << k;
    EXPECT_LE(p[k].Position[1], 200.0f) << k;
  }
}

TEST_F(StartFlightTest, TheFlightLastsItsLengthAt200UnitsASecondAndHoldsTheCountdownBack) {
  LoadLine(Straight(60, 300.0f), 4);
  RaceStateTimer = 0.5f;
  RaceTotalTime = 0.25f;
  CreateStartFlightPath();
  ASSERT_TRUE(StartFlightActive);
  float length = 0.0f;
  const StartFlightPoint* p = StartFlightPath.Points;
  for (int k = 1; k < kStartFlightPoints; ++k)
    length += std::hypot(p[k].Position[0] - p[k - 1].Position[0], p[k].Position[1] - p[k - 1].Position[1],
                         p[k].Position[2] - p[k - 1].Position[2]);
  const float firstY = p[0].Position[1];

  BuildStartFlightKeys();
  EXPECT_FALSE(StartFlightActive);
  EXPECT_EQ(StartFlightPath.Points, nullptr);
  ASSERT_TRUE(StuntCamActive);
  EXPECT_EQ(StuntCamStart, 0.0f);
  EXPECT_TRUE(StuntCamNoSuccessor);
  const StuntCameraTrack& t = StuntCamTrack;
  ASSERT_EQ(t.Count, kStartFlightPoints);
  EXPECT_NEAR(t.EndTime, length / 200.0f, 1e-4f);
  EXPECT_FLOAT_EQ(RaceStateTimer, 0.5f - t.EndTime);
  EXPECT_FLOAT_EQ(RaceTotalTime, 0.25f - t.EndTime);
  // Every key absolute and zoomed in; the first looks back along the line
  // toward the car, down at the track.
  for (int k = 0; k < t.Count; ++k) {
    EXPECT_EQ(t.Keys[k].RelBlend, 0.0f) << k;
    EXPECT_FLOAT_EQ(t.Keys[k].Zoom, 0.45f) << k;
  }
  EXPECT_FLOAT_EQ(t.Keys[0].Position[1], firstY);
  float m[9];
  const float* q = t.Keys[0].Orientation;
  QuatToColumnRotation3(m, Quat{q[0], q[1], q[2], q[3]});
  EXPECT_LT(m[8], -0.9f);  // forward z: back along the line
  EXPECT_LT(m[5], 0.0f);   // forward y: down

  // The player skips half way: the countdown stands where a race without
  // the flight would have it.
  ReplayRecordClock = t.EndTime * 0.5f;
  SkipStuntCameraFlight();
  EXPECT_FALSE(StuntCamActive);
  EXPECT_NEAR(RaceStateTimer, 0.5f - t.EndTime * 0.5f, 1e-5f);
  EXPECT_NEAR(RaceTotalTime, 0.25f - t.EndTime * 0.5f, 1e-5f);
}

TEST_F(StartFlightTest, SomeRacesHaveNoStartFlight) {
  struct Case {
    const char* what;
    int32_t type;
    uint8_t split;
    bool line;
  };
  for (const Case& c : {Case{"split screen", 1, 1, true}, Case{"no race line", 1, 0, false},
                        Case{"type 3", 3, 0, true}, Case{"type 4", 4, 0, true}, Case{"type 6", 6, 0, true}}) {
    SCOPED_TRACE(c.what);
    LoadLine(Straight(40, 300.0f), 0);
    if (!c.line) FreeRaceLine();
    RaceType = c.type;
    RaceInfo.SplitScreen = c.split;
    RaceStateTimer = 0.0f;
    CreateStartFlightPath();
    EXPECT_FALSE(StartFlightActive);
    BuildStartFlightKeys();
    EXPECT_FALSE(StuntCamActive);
    EXPECT_EQ(RaceStateTimer, 0.0f);
  }
  // A race of type 1 without split screen has one.
  RaceType = 1;
  RaceInfo.SplitScreen = 0;
  LoadLine(Straight(40, 300.0f), 0);
  CreateStartFlightPath();
  EXPECT_TRUE(StartFlightActive);
}

}  // namespace
