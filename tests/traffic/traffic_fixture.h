#pragma once

// The traffic manager on a road network written to a temp folder: the
// network loaded as the scenario loader does, the manager made and
// initialised as the traffic load does (it builds the lane graph), and
// built traffic cars registered with it. Everything goes back to its start
// afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/road_net.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "support/temp_dir.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_main.h"
#include "writers/lane_network_writer.h"
#include "writers/track_writer.h"

namespace traffic_fixture {

class TrafficTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRaceInfo();
    log_.clear();
    DebugLogSetCapture([this](std::string_view line) { log_ += line; });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    ClearTrafficMain();
    DeleteTrafficMain();
    DeleteLaneGraph();
    TrafficCarArray = nullptr;
    TrafficCarCount = 0;
    TrafficCarCapacity = 0;
    TrafficCarsBuilt = 0;
    TrafficTypeArray = nullptr;
    TrafficTypeCount = 0;
    cars_.reset();
    types_.reset();
    RoadNetwork.Clear();
    ResetRaceInfo();
    g_RandomState = 7;
  }

  // Loads the road network and has a new manager build its lane graph for
  // a race with `capacity` traffic car slots.
  void BuildLanes(const testsupport::RoadNetFile& roads, int32_t capacity = 4) {
    dir_.Write("Roads.net", testsupport::BuildRoadNet(roads));
    testsupport::ScopedCurrentDir cwd(dir_.path());
    ASSERT_TRUE(LoadRoadNet("Roads.net")) << log_;
    TrafficCarCapacity = capacity;
    CreateTrafficMain();
    ASSERT_NE(TrafficManagerOwner, nullptr);
    TrafficManagerOwner->Init();
  }
  void BuildLanes(const testsupport::LaneNetwork& network, int32_t capacity = 4) {
    BuildLanes(testsupport::BuildLaneNetwork(network), capacity);
  }

  // `count` built traffic cars (own indices 0 ..) parked as the traffic load
  // leaves them, registered with the manager (made when there is none).
  // Car i has type i, a box 40 units long with the car's centre in its
  // middle and no models.
  TrafficCar* RegisterCars(int32_t count) {
    cars_ = std::make_unique<TrafficCar[]>(size_t(count));
    types_ = std::make_unique<TrafficType[]>(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      TrafficType& t = types_[size_t(i)];
      t = TrafficType{};
      t.BodyModel = t.MediumModel = t.LowModel = t.FrontWheelModel = t.RearWheelModel = -1;
      t.TrailerType = -1;
      const float box[6] = {-9, 0, -20, 9, 14, 20};
      std::copy(box, box + 3, t.BoxMin);
      std::copy(box + 3, box + 6, t.BoxMax);
      TrafficCar& c = cars_[size_t(i)];
      c.OwnIndex = i;
      c.TypeIndex = i;
      c.Built = 1;
      c.enabled = 0;
    }
    TrafficTypeArray = types_.get();
    TrafficTypeCount = count;
    TrafficCarArray = cars_.get();
    TrafficCarCapacity = count;
    TrafficCarsBuilt = count;
    TrafficCarCount = count;
    if (!TrafficManagerOwner) CreateTrafficMain();
    ResetTrafficCars();
    return cars_.get();
  }

  LaneGraph& Graph() { return *GetLaneGraph(); }
  ITrafficMain& Manager() { return *TrafficManagerOwner; }
  // The lane of a road segment's lane slot.
  Lane* RoadLane(int segment, int slot) {
    auto it = Manager().laneKeyToLane.find(segment << 16 | slot);
    return it == Manager().laneKeyToLane.end() ? nullptr : Graph().LaneAt(it->second);
  }
  LaneNode* NodeOfRoadNode(int node) { return Graph().nodes.Get(Manager().roadNodeToLaneNode.at(node)); }
  TrafficAgent* Agent(int32_t i) { return Graph().agents.Get(i); }

  testsupport::TempDir dir_;
  std::string log_;
  // The type of car i.
  TrafficType& TypeOf(int32_t i) { return types_[size_t(i)]; }

  std::unique_ptr<TrafficCar[]> cars_;
  std::unique_ptr<TrafficType[]> types_;
};

}  // namespace traffic_fixture
