#pragma once

// Road networks for the road driver's tests and cars on them: the network
// written by the lane-network writer and loaded as the game loads it, and
// stand-in cars (tests/support/stand_in_driving.h) with their own path
// planners, driven by the AI when it drives them. The race records start as
// at program start; the obstacle list holds the cars of the step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ai/dyn_race_line.h"
#include "ai/ki_driver.h"
#include "ai/ki_road.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "ki_fixture.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "support/stand_in_driving.h"
#include "support/temp_dir.h"
#include "traffic/obstacle_tracker.h"
#include "writers/lane_network_writer.h"
#include "writers/track_writer.h"

namespace road_ki_fixture {

// Roads that meet at their points without junction boxes (the curves end
// at the points).
inline testsupport::LaneNetwork Roads(std::vector<std::array<float, 3>> points,
                                      std::vector<testsupport::LaneRoad> roads) {
  testsupport::LaneNetwork net;
  net.points = std::move(points);
  net.roads = std::move(roads);
  net.junctions.resize(net.points.size());
  for (testsupport::LaneJunction& j : net.junctions) j.connectors = false;
  return net;
}

// The edge that runs `segment` forward (or backward).
inline int EdgeOf(int segment, bool backward = false) {
  for (int e = 0; e < RoadNetwork.edgeCount; ++e)
    if (RoadNetwork.edges[e].segment == segment && (RoadNetwork.edges[e].reversed != 0) == backward) return e;
  return -1;
}

inline Vec3 At(const AutoStruct& car) {
  return Vec3{car.Pos[0], car.Pos[1], car.Pos[2]};
}

inline Vec3 SegmentPoint(int segment, float t) {
  return RoadCurvePoint(RoadNetwork.segments[segment].start, t);
}

// The horizontal distance of a point from the nearest road curve (through
// a junction's box too, where no curve's end reaches): the nearest of 64
// points on each segment.
inline float DistanceFromRoads(const float* point) {
  float best = 1e9f;
  for (int s = 0; s < RoadNetwork.segmentCount; ++s)
    for (int k = 0; k <= 64; ++k) {
      const Vec3 c = SegmentPoint(s, float(k) / 64);
      best = std::min(best, std::hypot(c.x - point[0], c.z - point[2]));
    }
  return best;
}

class RoadKiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ki_fixture::ResetKiRace();
    ResetRaceInfo();
    CreateObstacleGrid(64);
    FrameTime = 0.04f;
  }
  void TearDown() override {
    for (AutoStruct& car : CarArray) {
      FreeCarAiModule(car.Ai.AiModule);
      car.Ai.AiModule = nullptr;
    }
    ki_fixture::ResetKiRace();
    PlayerCarIndex = 0;
    FreeObstacleGrid();
    RoadNetwork.Clear();
    FreeWaypoints();
  }

  void LoadRoads(const testsupport::RoadNetFile& file) {
    dir_.Write("Roads.net", testsupport::BuildRoadNet(file));
    ASSERT_TRUE(LoadRoadNet("Roads.net"));
  }
  void LoadRoads(const testsupport::LaneNetwork& net) { LoadRoads(testsupport::BuildLaneNetwork(net)); }

  // A car the AI drives at `at`, heading `heading` radians from +z toward
  // +x, moving at `speed` along it, with its planner and its road position.
  AutoStruct& AddRoadCar(Vec3 at, float heading, float speed = 0) {
    AutoStruct& car = CarArray[CarCount];
    FreeCarAiModule(car.Ai.AiModule);
    car.~AutoStruct();
    new (&car) AutoStruct();
    car.SlotIndex = CarCount++;
    testsupport::MakeStandInCar(car);
    car.Race.OnRaceLine = 0;
    car.Flags |= CF_Computer;
    car.Ai.AiModule = CreateCarAiModule();
    EXPECT_NE(car.Ai.AiModule, nullptr);
    Place(car, at, heading, speed);
    return car;
  }
  static void Place(AutoStruct& car, Vec3 at, float heading, float speed = 0) {
    car.Pos[0] = at.x, car.Pos[1] = at.y, car.Pos[2] = at.z;
    for (int k = 0; k < 3; ++k) car.State.PrevPos[k] = car.Pos[k];
    testsupport::SetStandInHeading(car, heading);
    car.State.Speed = std::fabs(speed);
    car.Vel[0] = std::sin(heading) * speed, car.Vel[1] = 0, car.Vel[2] = std::cos(heading) * speed;
    car.Ai.KiRoadPos = RoadPos{};
    if (car.Ai.AiModule) car.Ai.AiModule->Reset();
    UpdateRoadPosition(&car);
  }
  // Hands the car to the road driver in `module` ("Cruising", "Hunt", ...).
  static void SetModule(AutoStruct& car, const char* module, float a = 0, float b = 0, int args = 0) {
    KiModuleArgs m;
    m.HasArg3 = args >= 1;
    m.Arg3 = a;
    m.Truth3 = a != 0;
    m.HasArg4 = args >= 2;
    m.Arg4 = b;
    SetKiModule(&car, module, m);
  }

  // One step: the cars on the obstacle list, the AI of the cars it drives,
  // the stand-in moves them all, their road positions.
  void Step() {
    SwapObstacleGrid();
    for (int32_t i = 0; i < CarCount; ++i) AddObstacleItem(0x10000 + i, &CarArray[i]);
    for (int32_t i = 0; i < CarCount; ++i)
      if (CarArray[i].Flags & CF_Computer) UpdateKiDriver(&CarArray[i]);
    for (int32_t i = 0; i < CarCount; ++i) testsupport::StepStandInCar(CarArray[i], FrameTime);
    for (int32_t i = 0; i < CarCount; ++i) UpdateRoadPosition(&CarArray[i]);
  }

  // The request of a step for the car: its own road position, nothing else.
  static RoadRouteRequest Request(const AutoStruct& car) {
    RoadRouteRequest r;
    r.ownSegment = car.Ai.KiRoadPos.segment;
    r.ownT = car.Ai.KiRoadPos.t;
    return r;
  }
  // The path searched anew to (segment, t) as the driver asks for it.
  static RoadRouteRequest Search(AutoStruct& car, int segment, float t, int useHeading = 0) {
    RoadRouteRequest r = Request(car);
    r.rebuild = 1;
    r.targetSegment = segment;
    r.targetT = t;
    r.useHeading = useHeading;
    BuildRoadPath(&car, r);
    return r;
  }
  static std::vector<int> PathEdges(const AutoStruct& car) {
    return std::vector<int>(car.Ai.KiPathEdges, car.Ai.KiPathEdges + car.Ai.KiPathEdgeCount);
  }
  static std::vector<int> PathNodes(const AutoStruct& car) {
    return std::vector<int>(car.Ai.KiPathNodes, car.Ai.KiPathNodes + car.Ai.KiPathNodeCount);
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

}  // namespace road_ki_fixture
