// The demo race's traffic cars through the real load and step: the street
// list and both types load and every slot gets its car (the trucks with
// their tankers); cars placed on the town's roads drive off through the
// engine step, are drawn with their shadows, and one rammed by the player's
// car blows up and burns.

#include <gtest/gtest.h>

#include <cstring>

#include "ai/road_net.h"
#include "cars/car_body_state.h"
#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "game/frame_order.h"
#include "race/replay_playback.h"
#include "race/replay_ring.h"
#include "race/rewind.h"
#include "race_load_fixture.h"
#include "render/models/instance_queue.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/lane_graph.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_draw.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"

namespace {

class TrafficCarsE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    ReplayMode = ReplayFromRing = 0;
    FrameTime = 0.0f;
    CurrentView = nullptr;
    DemoDrivingTest::TearDown();
  }
  // The demo race with its traffic at full density.
  bool Start() {
    SetRace({1});
    RaceInfo.TrafficDensity = StartRaceInfo.TrafficDensity = 100;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load()) return false;
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
    FrameTime = 0.02f;
    return true;
  }
  // The town's straight road from the crossing north (the segment that
  // leaves the crossing along +z).
  const RoadSegment* NorthRoad() const {
    for (int32_t s = 0; s < RoadNetwork.segmentCount; ++s) {
      const RoadSegment& r = RoadNetwork.segments[s];
      if (std::fabs(r.start[0]) < 1 && r.start[2] > 0 && r.end[2] > 600 && std::fabs(r.end[0]) < 1) return &r;
    }
    return nullptr;
  }
  TrafficCar* FirstOf(const char* type) {
    for (int32_t i = 0; i < TrafficCarsBuilt; ++i)
      if (std::strcmp(TrafficTypeArray[TrafficCarArray[i].TypeIndex].Name, type) == 0)
        return &TrafficCarArray[i];
    return nullptr;
  }
};

TEST_F(TrafficCarsE2ETest, TheDemoTrafficLoadsDrivesAndBlowsUp) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Start()) << log_;

  // Every slot of the street list has its car; at most four trucks, nearly
  // all towing the tanker.
  ASSERT_EQ(TrafficCarCapacity, 24);
  ASSERT_EQ(TrafficCarsBuilt, 24) << log_;
  EXPECT_EQ(TrafficCarCount, 24);
  int32_t trucks = 0, trailers = 0;
  for (int32_t i = 0; i < TrafficCarsBuilt; ++i) {
    const TrafficCar& car = TrafficCarArray[i];
    const TrafficType& type = TrafficTypeArray[car.TypeIndex];
    EXPECT_EQ(car.worldSlot >= 0, true);
    EXPECT_EQ(car.InUse, 0);
    if (std::strcmp(type.Name, "DemoTruck") == 0) {
      ++trucks;
      EXPECT_EQ(car.wheelCount, 6) << "three axles";
      trailers += car.TrailerIndex >= 0;
    } else {
      EXPECT_EQ(car.wheelCount, 4);
      EXPECT_GE(type.MediumModel, 0);
    }
  }
  EXPECT_GE(trucks, 1);
  EXPECT_LE(trucks, 4);
  EXPECT_GE(trailers, 1);

  // A car and a truck on the north road, side by side, rolling off.
  const RoadSegment* road = NorthRoad();
  ASSERT_NE(road, nullptr);
  TrafficCar* car = FirstOf("DemoCar");
  TrafficCar* truck = FirstOf("DemoTruck");
  ASSERT_TRUE(car && truck);
  TrafficPlacement p;
  p.t = 0.2f;
  p.lateralOffset = -40;
  p.speed = 5;
  car->PlaceAt(p, road->start);
  p.t = 0.5f;
  p.lateralOffset = 40;
  truck->PlaceAt(p, road->start);
  car->SetThrottle(1);
  truck->SetThrottle(1);
  const float carStart = car->Pos.z, truckStart = truck->Pos.z;
  // Placed by hand, driven by hand: the spawning finds no lane to place
  // the traffic on, so no agent drives them and nobody else comes.
  GetLaneGraph()->links.ForEach([](LaneLink& l) { l.noSpawn = 1; });
  RaceTotalTime = 3;  // past the traffic's start time
  for (int step = 0; step < 150; ++step) {
    car->SetThrottle(1);
    truck->SetThrottle(1);
    SimulationStep();
  }
  EXPECT_EQ(TrafficSpawningOn, 1);
  EXPECT_GT(car->Pos.z - carStart, 60.0f) << "the car drove off";
  EXPECT_GT(truck->Pos.z - truckStart, 30.0f) << "the truck drove off";
  EXPECT_GT(car->Speed, 5.0f) << "it sped up";
  EXPECT_GT(car->EngineRpm, 1500.0f);
  EXPECT_EQ(car->GetWheelsOnGround(), 4);
  EXPECT_LT(std::fabs(car->Rot.m[1]), 0.2f) << "it stays upright";
  if (truck->TrailerIndex >= 0) {
    const Haenger& tanker = TrailerArray[truck->TrailerIndex];
    EXPECT_LT(tanker.Body.position.z * 10.0f, truck->Pos.z) << "the tanker follows behind";
    EXPECT_GT(tanker.Body.position.z * 10.0f - truckStart, -200.0f);
  }

  // Drawn from behind: bodies and wheels queued, shadows under all four
  // wheels on the ground.
  float eye[3] = {car->Pos.x, car->Pos.y + 40, car->Pos.z - 150};
  const float at[3] = {car->Pos.x, car->Pos.y, car->Pos.z};
  render_fixture::LookAt(Views[0], eye, at);
  CurrentView = &Views[0];
  ModelInstanceQueue.Count = 0;
  QueueTrafficCarModels();
  EXPECT_GE(ModelInstanceQueue.Count, 5);
  float corners[5][3];
  EXPECT_TRUE(TrafficCarShadowQuad(*car, corners));
  EXPECT_NEAR(corners[4][1], car->Pos.y - car->WheelRadius, 3.0f) << "the shadow lies on the road";
  auto* null = static_cast<platform::gfx::NullDevice*>(DeviceD3D);
  null->ClearDraws();
  DeviceD3D->BeginScene();
  DrawNearTrafficCarShadows();
  DeviceD3D->EndScene();
  EXPECT_GE(null->draws().size(), 2u) << "the car's and the truck's";
  ModelInstanceQueue.Count = 0;

  // The player's car rams the car head-on: the fuse, the explosion, the
  // fire.
  AutoStruct& player = CarArray[0];
  const Vec3 from = car->position + Vec3{0, 0.3f, 8.0f};
  player.Pos[0] = from.x * 10, player.Pos[1] = from.y * 10, player.Pos[2] = from.z * 10;
  const float facing[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};  // columns right, up, heading -z
  std::copy(facing, facing + 9, player.Rot);
  std::fill(player.Vel, player.Vel + 3, 0.0f);
  PushCarStateToBody(&player.Body);
  player.Body.linearVelocity = Vec3{0, 0, -50.0f};
  car->SetThrottle(0);
  car->SetBrake(1);
  int steps = 0;
  while (!car->Exploded && steps < 200) SimulationStep(), ++steps;
  EXPECT_EQ(car->Exploded, 1) << "the rammed car blew up (hit by " << car->HitBy << ")";
  EXPECT_EQ(car->HitBy, 0);
  EXPECT_GT(car->BurnTime, 0.0f);
  EXPECT_EQ(car->HeavyHit, 1);
  const int32_t particles = ParticleTable.liveCount;
  SimulationStep();
  EXPECT_GT(ParticleTable.liveCount, 0);
  (void)particles;
}

// A replay gives every traffic car the type its frames recorded: a slot
// that the spawner has meanwhile filled with a car of the other type shows
// the car it held then.
TEST_F(TrafficCarsE2ETest, AReplayGivesATrafficCarItsRecordedType) {
  ASSERT_TRUE(Start()) << log_;
  ASSERT_GT(ReplayLayout.Traffic, 0) << "the frames hold the traffic";
  ASSERT_GE(TrafficTypeCount, 2);
  TrafficCar& car = TrafficCarArray[0];
  const int32_t recorded = car.TypeIndex;
  ASSERT_GE(recorded, 0);
  for (int s = 0; s < 60; ++s) {
    SimulationStep();
    RecordReplayFrames();
  }
  ASSERT_EQ(car.TypeIndex, recorded);
  ASSERT_GT(ReplayFrameCount, 20);
  car.TypeIndex = (recorded + 1) % TrafficTypeCount;
  RewindCamera = 2;
  RewindFromTime = 0.0f;
  StartRewind();
  ASSERT_EQ(ReplayMode, 1);
  UpdateReplayPlayback();
  EXPECT_EQ(car.TypeIndex, recorded);
}

}  // namespace
