// The demo race with its town's traffic through the real load and step: a
// minute of race with the player's car driven by script, during which the
// traffic appears around it, drives its lanes through the crossings, and
// vanishes behind it; the same minute run twice gives the same positions.
// With a street list of 250 cars the traffic decides as it always has: its
// decisions and places are pinned.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "frame/random.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "support/demo_race.h"
#include "support/temp_dir.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"
#include "writers/traffic_writer.h"

namespace {

struct RunResult {
  uint64_t hash = 0;
  int32_t mostActive = 0;
  int32_t spawned = 0;
  int32_t despawned = 0;
  int32_t nans = 0;
  float longestDrive = 0;  // the farthest a traffic car got from where it appeared
  int32_t junctionsPassed = 0;
};

class TrafficAgentsE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  bool Load() {
    SetRace({1, 2});
    RaceInfo.TrafficDensity = 100;
    return LoadRepeatableRace();
  }
  // `seconds` of race time with the player driving along the race line at
  // up to 15 m/s.
  RunResult Run(float seconds) {
    RunResult r;
    Vec3 from[64] = {};
    bool was[64] = {};
    int32_t connectorOf[64];
    for (int32_t& c : connectorOf) c = -1;
    const int steps = int(seconds / FrameTime);
    for (int step = 0; step < steps; ++step) {
      AutoStruct& player = CarArray[0];
      PlayerInput[0].steering = testsupport::SteerAlongRaceLine(player);
      PlayerInput[0].throttle = player.State.Speed < 15 ? 1.0f : 0.0f;
      PlayerInput[0].brake = 0;
      PlayerInput[0].actions = PlayerInput[0].actionsChanged = player.Drive.Gear == 0 ? 1u : 0u;
      SimulationStep();
      if (TrafficManagerOwner) r.mostActive = std::max(r.mostActive, TrafficManagerOwner->activeCount);
      const LaneGraph* g = ExistingLaneGraph();
      for (int32_t i = 0; i < TrafficCarCount && i < 64; ++i) {
        const TrafficCar& car = TrafficCarArray[i];
        const bool on = car.IsActive();
        if (on && !was[i]) from[i] = car.Pos;
        if (on) r.longestDrive = std::max(r.longestDrive, Length(car.Pos - from[i]));
        was[i] = on;
        const TrafficAgent* a = g ? g->agents.Get(i) : nullptr;
        const int32_t connector =
            a && a->currentLane && a->currentLane->isConnector ? a->currentLane->index : -1;
        if (connector >= 0 && connector != connectorOf[i]) ++r.junctionsPassed;
        connectorOf[i] = connector;
      }
    }
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const Vec3& p) {
      uint32_t bits[3];
      std::memcpy(bits, &p, sizeof bits);
      for (uint32_t b : bits) hash = (hash ^ b) * 1099511628211ull;
    };
    for (int32_t i = 0; i < TrafficCarCount; ++i) {
      const Vec3 p = TrafficCarArray[i].Pos;
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) ++r.nans;
      mix(p);
    }
    mix(Vec3{CarArray[0].Pos[0], CarArray[0].Pos[1], CarArray[0].Pos[2]});
    r.hash = hash;
    r.spawned = TrafficSpawnCount;
    r.despawned = TrafficDespawnCount;
    return r;
  }
};

TEST_F(TrafficAgentsE2ETest, TheTownsTrafficDrivesAroundThePlayerTheSameWayEveryTime) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  ASSERT_EQ(TrafficCarCount, 24);
  const RunResult first = Run(60);
  std::printf(
      "[          ] traffic: at most %d driving, %d placed, %d vanished, %d junction moves, %.0f units\n",
      int(first.mostActive), int(first.spawned), int(first.despawned), int(first.junctionsPassed),
      double(first.longestDrive));
  EXPECT_EQ(first.nans, 0);
  EXPECT_GT(first.spawned, 3) << "traffic appeared";
  EXPECT_GT(first.mostActive, 3);
  EXPECT_GT(first.longestDrive, 300.0f) << "some traffic car drove off along its lanes";
  EXPECT_GT(first.junctionsPassed, 0) << "some drove through a crossing";

  // The race again from its load: the same minute.
  UnloadRace(0);
  WaitForLoader();
  testsupport::ResetRaceRecords();
  ASSERT_TRUE(Load()) << log_;
  const RunResult second = Run(60);
  EXPECT_EQ(second.hash, first.hash);
  EXPECT_EQ(second.spawned, first.spawned);
}

// The demo race on a copy of the demo tree whose street list asks for 250
// cars (the traffic benchmark's list), eight cars racing.
class CrowdedTrafficE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  bool Load() {
    std::error_code error;
    std::filesystem::copy(model_fixture::DemoTree(), copy_.path(), std::filesystem::copy_options::recursive,
                          error);
    if (error) return false;
    copy_.Write("Traffic/Streets/Demo.slt",
                testsupport::BuildStreetList(testsupport::CrowdedDemoStreetList()));
    // The copy is the game folder until the fixture's tear-down.
    demoCwd_.reset();
    demoCwd_ = std::make_unique<testsupport::ScopedCurrentDir>(copy_.path());
    SetRace({1, 2, 1, 2, 1, 2, 1, 2});
    RaceInfo.TrafficDensity = 100;
    return LoadRepeatableRace();
  }
  testsupport::TempDir copy_;
};

TEST_F(CrowdedTrafficE2ETest, TwoHundredFiftyCarsDecideAsPinned) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  ASSERT_EQ(TrafficCarCount, 250);
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](const void* data, size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  };
  int32_t mostActive = 0, decisions = 0, swerves = 0;
  for (int step = 0; step < 600; ++step) {
    AutoStruct& player = CarArray[0];
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(player);
    PlayerInput[0].throttle = player.State.Speed < 15 ? 1.0f : 0.0f;
    PlayerInput[0].brake = 0;
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = player.Drive.Gear == 0 ? 1u : 0u;
    SimulationStep();
    const LaneGraph* g = ExistingLaneGraph();
    ASSERT_NE(g, nullptr);
    mostActive = std::max(mostActive, TrafficManagerOwner ? TrafficManagerOwner->activeCount : 0);
    // What every driving agent decided this step: its stop distance and
    // swerve (the obstacle scan's), its leader and the controls it set.
    g->agents.ForEach([&](const TrafficAgent& a) {
      if (!a.active) return;
      const TrafficCar& car = TrafficCarArray[a.index];
      const int32_t leader = a.leader ? a.leader->index : -1;
      mix(&a.index, sizeof a.index);
      mix(a.debugValues, sizeof a.debugValues);
      mix(&leader, sizeof leader);
      mix(&car.SteeringInput, sizeof car.SteeringInput);
      mix(&car.Throttle, sizeof car.Throttle);
      mix(&car.Brake, sizeof car.Brake);
      ++decisions;
      swerves += a.debugValues[2] != 0.0f;
    });
  }
  for (int32_t i = 0; i < TrafficCarCount; ++i) mix(&TrafficCarArray[i].Pos, sizeof(Vec3));
  std::printf("[          ] %d decisions of at most %d driving cars, %d with a swerve or a trigger\n",
              int(decisions), int(mostActive), int(swerves));
  EXPECT_GT(mostActive, 8);
  // A change to how the traffic decides, or to what it drives among, shows
  // here. To re-pin, put the hash this prints into the line below.
  EXPECT_EQ(hash, 0xec17e5d9e8338f3dull)
      << "the crowded traffic's hash is now 0x" << std::hex << hash << "ull";
}

}  // namespace
