#pragma once

// A scenario "T", variant 1, with a 2 x 2 object grid and three object
// types, in a temp folder that is the current folder; every track record is
// freed afterwards.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../render/models/demo_tree.h"
#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "render/models/instance_queue.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "support/temp_dir.h"
#include "traffic/rail_paths.h"
#include "world/scenario_test_util.h"
#include "writers/scenario_tree_writer.h"
#include "writers/track_writer.h"

namespace track_fixture {

using testsupport::TempDir;

const std::vector<std::array<float, 3>> kSquare = {
    {-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
const std::string kTracks = "Scenarios/T/V1/Tracks/";

// `n` points `step` units apart along +z from the origin.
inline std::vector<std::array<float, 3>> StraightAlongZ(int n, float step) {
  std::vector<std::array<float, 3>> line;
  for (int i = 0; i < n; ++i) line.push_back({0, 0, float(i) * step});
  return line;
}

class TrackDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(ScenarioName, "T");
    ScenarioVariant = 1;
    ScenarioDataVersion = 0x10003;
    QuadGrid = QuadGridRecord{2, 2, 4, new Quad[4]()};
    ObjectTypes = new ObjectType[3]();
    ObjectTypeCount = 3;
    ResetRaceInfo();
    DirectionArrowType = -1;
    FrameTime = 0.02f;
  }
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
    ResetRaceInfo();
    DirectionArrowType = -1;
    ModelInstanceQueue.Count = 0;
    for (int32_t& slot : StartGantryModels) slot = -1;
  }
  void Put(const std::string& rel, const std::string& bytes) { dir_.Write(rel, bytes); }
  // Writes and loads a road network.
  void LoadRoads(const testsupport::RoadNetFile& file) {
    Put("Roads.net", testsupport::BuildRoadNet(file));
    ASSERT_TRUE(LoadRoadNet("Roads.net")) << log_.All();
  }
  // Writes and loads track 1's race line the way the track loader does.
  void LoadLine(const testsupport::TrkFile& file, int32_t track = 1) {
    char name[16];
    std::snprintf(name, sizeof name, "T_%02d.trk", track);
    Put(kTracks + name, testsupport::BuildTrk(file));
    ASSERT_TRUE(RoadLengthKi("T", track)) << log_.All();
  }

  TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  scenario_test::LogCapture log_;
};

// The demo tree's track 1 with its road network, waypoints and rail paths,
// loaded from the demo tree as the current folder.
class DemoTrackTest : public TrackDataTest {
 protected:
  void SetUp() override {
    TrackDataTest::SetUp();
    const std::filesystem::path& demo = model_fixture::DemoTree();
    ASSERT_FALSE(demo.empty()) << "the demo-data tool did not run";
    inDemo_ = std::make_unique<testsupport::ScopedCurrentDir>(demo);
    std::strcpy(ScenarioName, "Demo");
    delete[] QuadGrid.cells;
    QuadGrid = QuadGridRecord{4, 4, 16, new Quad[16]()};
    delete[] ObjectTypes;
    ObjectTypes = new ObjectType[11]();
    ObjectTypeCount = 11;
    DirectionArrowType = 10;  // "Richtungspf", the demo's last object type
    ASSERT_TRUE(LoadRoadNet("Scenarios\\Demo\\V1\\Tracks\\Roads.net")) << log_.All();
    ASSERT_TRUE(LoadWaypointFile("Scenarios\\Demo\\V1\\Demo.wyp")) << log_.All();
    ASSERT_TRUE(LoadRailPathFiles("Demo")) << log_.All();
    ASSERT_TRUE(RoadLengthKi("Demo", 1)) << log_.All();
  }
  void TearDown() override {
    TrackDataTest::TearDown();
    inDemo_.reset();
  }
  std::unique_ptr<testsupport::ScopedCurrentDir> inDemo_;
};

}  // namespace track_fixture
