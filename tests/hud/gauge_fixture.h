#pragma once

// The gauges without a device: a view of 800 x 600 units watching car 0,
// combi.lua written into a temporary game folder and read by the real
// loader, and the race line and road network of that folder loaded by
// theirs.

#include <string>
#include <vector>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "hud/gauges/combi.h"
#include "hud/hud_startup.h"
#include "hud_fixture.h"
#include "support/temp_dir.h"
#include "writers/track_writer.h"

namespace gauge_fixture {

class GaugeTest : public hud_fixture::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    CombiLayout = CombiLayoutRecord{};
    Metrics(Views[0], 0, 0, 800, 600);
    Views[0].WatchedCar = 0;
    CarCount = 1;
    HUDList& list = Views[0].ViewHud;
    list.Visible = 1;
    list.Alpha = 1;
  }
  void TearDown() override {
    Views[0].ViewHud.DeleteElements();
    FreeRaceLine();
    RoadNetwork.Clear();
    CombiLayout = CombiLayoutRecord{};
    HudTest::TearDown();
  }

  void LoadLayout(const std::string& source) {
    dir_.Write("stdstuff/tachos/combi.lc", source);
    LoadCombiLayout();
  }

  // The gauge as the single-view factory places it; its Start adds the
  // speed-limit display after it.
  HUDElement_Combi* AddGauge() {
    auto* gauge = new HUDElement_Combi;
    gauge->X0 = 150, gauge->Y0 = 595 - CombiLayout.ElementHeight, gauge->X1 = 650, gauge->Y1 = 595;
    EXPECT_TRUE(Views[0].ViewHud.Insert(gauge, nullptr));
    return gauge;
  }

  // A closed race line round a square of 2000 units whose points all carry
  // the speed limit `limit` (metres per second).
  void LoadRaceLine(uint8_t limit) {
    testsupport::TrkFile trk = testsupport::MakeRaceLine(Square(), true);
    for (testsupport::TrkPoint& p : trk.points) p.speedLimits = limit;
    dir_.Write("line.trk", testsupport::BuildTrk(trk));
    ASSERT_EQ(LoadRaceLineFile("line.trk"), RaceLineLoad::kLoaded);
  }

  // Four straight roads round the same square, 14 m/s each; node i's edges
  // are 2i (toward node i + 1) and 2i + 1 (back).
  void LoadRoads(int restrictedEdge = -1) {
    testsupport::RoadNetFile net = testsupport::MakeRoadLoop(Square(4));
    if (restrictedEdge >= 0) net.edges[size_t(restrictedEdge)].category = 1;
    dir_.Write("Roads.net", testsupport::BuildRoadNet(net));
    ASSERT_TRUE(LoadRoadNet("Roads.net"));
  }

  // Car 0 at (x, 0, z) heading along +x or -x, its place on the race line
  // and on the nearest road found by the real queries.
  void PlaceCar(float x, float z, bool towardPlusX = true) {
    AutoStruct& car = CarArray[0];
    car.Pos[0] = x, car.Pos[1] = 0, car.Pos[2] = z;
    const float s = towardPlusX ? 1.0f : -1.0f;
    const float rot[9] = {0, 0, s, 0, 1, 0, s, 0, 0};  // third row: the heading
    for (int i = 0; i < 9; ++i) car.Body.rotation.m[i] = rot[i];
    if (RaceLineLoaded()) UpdateTrackPos(car.Track, x, 0, z);
    if (RoadNetwork.segmentCount > 0) {
      float t = 0;
      car.Ai.KiRoadPos.segment = RoadNetwork.FindNearestSegment(car.Pos, nullptr, 0, &t);
      car.Ai.KiRoadPos.t = t;
    }
  }

  static std::vector<std::array<float, 3>> Square(size_t corners = 5) {
    std::vector<std::array<float, 3>> p = {{0, 0, 0}, {2000, 0, 0}, {2000, 0, 2000}, {0, 0, 2000}, {0, 0, 0}};
    p.resize(corners);
    return p;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

}  // namespace gauge_fixture
