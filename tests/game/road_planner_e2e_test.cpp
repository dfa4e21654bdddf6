// The path planners of the demo race: built with the cars by the real race
// load, they plan along the demo road network from wherever the cars drive,
// round the other cars the obstacle tracker lists each step.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/dyn_race_line.h"
#include "ai/road_net.h"
#include "cars/trailers.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"

namespace {

class RoadPlannerTest : public race_load_fixture::DemoDrivingTest {
 protected:
  // The road path the car's driver would take from where it stands: the
  // edge of its nearest segment (or, off the roads' ends at a corner, the
  // one nearest to a point 30 m ahead of it) that runs along its heading,
  // then on round the loop the same way.
  static std::vector<int16_t> PathAhead(const AutoStruct& car, int edges) {
    const Vec3 forward = Row(*car.GetOrientation(), 2);
    std::vector<int16_t> path;
    int segment = -1;
    for (float reach : {0.0f, 300.0f}) {
      const Vec3 at = car.GetPosition() + forward * reach;
      const float position[3] = {at.x, at.y, at.z};
      float t = 0;
      if (segment < 0) segment = RoadNetwork.FindNearestSegment(position, nullptr, 0, &t);
    }
    if (segment < 0) return path;
    const RoadSegment& s = RoadNetwork.segments[segment];
    const Vec3 along{s.end[0] - s.start[0], s.end[1] - s.start[1], s.end[2] - s.start[2]};
    const bool backward = Dot(forward, along) < 0;
    int edge = backward ? RoadNetwork.FindEdge(s.nodeB, s.nodeA) : RoadNetwork.FindEdge(s.nodeA, s.nodeB);
    while (edge >= 0 && int(path.size()) < edges) {
      path.push_back(int16_t(edge));
      const RoadNode& next = RoadNetwork.nodes[RoadNetwork.edges[edge].toNode];
      edge = -1;
      for (int e = next.firstEdge; e < next.firstEdge + next.edgeCount; ++e)
        if ((RoadNetwork.edges[e].reversed != 0) == backward) edge = e;
    }
    return path;
  }

  // One plan for the car as its driver sets it up; checks what any plan on
  // the demo roads must give. Returns the number of other cars it plans
  // round.
  int PlanAndCheck(int32_t index) {
    AutoStruct& car = CarArray[index];
    DynRaceLine* planner = car.Ai.AiModule;
    EXPECT_NE(planner, nullptr) << "car " << index;
    if (!planner) return 0;
    const std::vector<int16_t> path = PathAhead(car, 8);
    EXPECT_FALSE(path.empty());
    if (path.empty()) return 0;
    float box[6];
    car.GetLocalBounds(box);
    planner->margin = std::fmax(std::fabs(box[0]), std::fabs(box[3])) + 2;
    planner->lookahead = 2000;
    planner->ownBody = &car;
    planner->ownTrailer = nullptr;
    PlanRequest r;
    r.pathEdges = path.data();
    r.pathEdgeCount = int32_t(path.size());
    const Vec3 at = car.GetPosition(), forward = Row(*car.GetOrientation(), 2);
    r.position[0] = at.x, r.position[1] = at.y, r.position[2] = at.z;
    r.heading[0] = forward.x, r.heading[1] = forward.y, r.heading[2] = forward.z;
    planner->Plan(r);

    const DynRaceLine& p = *planner;
    EXPECT_GE(p.mergedCount, 3) << "car " << index;
    if (p.mergedCount < 3) return 0;
    // It starts at the car (or, for a car still behind the road's start on
    // the grid, at that start) and keeps inside the road.
    const PathStation& first = p.merged[0];
    const float ahead = Dot(at - Vec3{first.roadPoint[0], first.roadPoint[1], first.roadPoint[2]},
                            Vec3{first.forward[0], first.forward[1], first.forward[2]});
    EXPECT_LT(ahead, 60.0f) << "car " << index;
    if (ahead < 0) {
      EXPECT_EQ(first.roadDistance, 0.0f) << "car " << index;
    }
    // The road loop's half width: how far its lanes' profile reaches.
    float profile[4];
    SampleLaneProfile(0, false, 0.5f, profile);
    const float half = std::fmax(std::fabs(profile[0]), std::fabs(profile[3]));
    EXPECT_GT(half, 0.0f);
    for (int k = 0; k < p.mergedCount; ++k) {
      const PathStation& s = p.merged[k];
      EXPECT_TRUE(std::isfinite(s.linePoint[0] + s.linePoint[1] + s.linePoint[2] + s.turnRadius)) << k;
      // (A corridor an obstacle closes wholly is the middle of what closed it.)
      if (s.leftLimit < s.rightLimit) {
        EXPECT_LE(std::fabs(s.lineOffset), half - 5.0f) << "car " << index << ", station " << k;
      }
      EXPECT_GE(s.lineOffset, s.workLeft - 1e-3f) << "car " << index << ", station " << k;
      EXPECT_LE(s.lineOffset, s.workRight + 1e-3f) << "car " << index << ", station " << k;
    }
    // The obstacles are the other cars the tracker listed, the trailers the
    // haulers tow and the props it meets on the road (the crates by the road
    // loop's corner), never this one.
    int others = 0;
    for (int i = 0; i < p.obstacleCount; ++i) {
      const IObstacleBase* o = p.obstacles[i].obstacle;
      EXPECT_NE(o, static_cast<const IObstacleBase*>(&car));
      bool raceCar = false;
      for (int32_t j = 0; j < CarCount; ++j) {
        const int32_t trailer = CarArray[j].Identity.TrailerIndex;
        raceCar = raceCar || o == &CarArray[j] ||
                  (trailer >= 0 && trailer < kTrailerSlots && o == &TrailerArray[trailer]);
      }
      const bool prop = o->GetObstacleType() == kObstacleProp;
      EXPECT_TRUE(raceCar || prop) << "obstacle " << i << " of car " << index;
      if (p.obstacles[i].distance > 0) ++others;
    }
    // The speed plan and the way back to the road.
    SpeedQuery q;
    q.speed = std::sqrt(Dot(car.GetVelocity(), car.GetVelocity()));
    q.grip = 1;
    p.PlanSpeed(q);
    EXPECT_TRUE(std::isfinite(q.targetSpeed) && std::isfinite(q.brake));
    PathProjection back;
    back.position[0] = at.x, back.position[1] = at.y, back.position[2] = at.z;
    if (p.ProjectOntoPath(back)) {
      EXPECT_EQ(back.segment, RoadNetwork.edges[path[0]].segment) << "car " << index;
      EXPECT_TRUE(std::isfinite(back.t + back.sideOffset));
    }
    return others;
  }
};

TEST_F(RoadPlannerTest, EveryCarPlansAlongTheDemoRoadsRoundTheOthers) {
  ASSERT_TRUE(LoadDemoRace({1, 2, 1, 2})) << log_;
  ASSERT_GT(RoadNetwork.edgeCount, 0);
  ASSERT_TRUE(CurrentPhysicsWorld);
  CurrentPhysicsWorld->solverThreads = 1;
  FrameTime = 0.02f;
  for (int32_t i = 0; i < CarCount; ++i) {
    ASSERT_NE(CarArray[i].Ai.AiModule, nullptr) << "BuildCar gives every car of the race its planner";
    EXPECT_EQ(CarArray[i].Ai.AiModule->capacity, 96);
  }
  // On the grid, then every half second of the race as the cars leave it.
  int planRoundOthers = 0;
  for (int step = 0; step <= 200; ++step) {
    SimulationStep();
    if (step == 1)
      for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
    if (step % 25 != 0) continue;
    for (int32_t i = 0; i < CarCount; ++i) {
      SCOPED_TRACE(::testing::Message() << "step " << step);
      planRoundOthers += PlanAndCheck(i) > 0;
    }
  }
  EXPECT_GT(planRoundOthers, 0) << "some plan meets another car on the road";
}

}  // namespace
