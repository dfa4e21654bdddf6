// The demo race's world in play: the race loader (one car) makes the
// physics world for the demo scenario and runs the race's script, which adds crates from an
// added-object file, raises and lowers the named door every 10 s and blows
// up the named barrel at 20 s; 10 s of simulation steps after the blast
// everything that moved has come to rest on the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/frame_order.h"
#include "game/race_load.h"
#include "game/race_restart.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "render/models/mox_model.h"
#include "render/models/tree_table.h"
#include "script/script_world.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/views.h"
#include "world/dyn_objects.h"
#include "world/effects/debris_bursts.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"
#include "world/named_objects.h"
#include "world/props.h"
#include "world/terrain_height.h"

namespace {

constexpr float kDt = 0.02f;

class DemoRaceWorld : public race_load_fixture::DemoRaceTest {
 protected:
  void SetUp() override {
    InitScriptWorld();
    DemoRaceTest::SetUp();
  }
  void TearDown() override {
    DemoRaceTest::TearDown();
    DestroyScriptWorld();
    ResetFrameClocks();
    ClearParticles(true);
  }
  // Simulation steps up to race time `until`.
  void RunTo(float until) {
    FrameTime = kDt;
    while (ReplayRecordClock < until - kDt / 2) {
      SimulationStep();
      ReplayRecordClock += kDt;
      mostProps = std::max(mostProps, PropPool.inUseCount);
      mostBursts = std::max(mostBursts, DebrisBurstList.Count);
    }
  }
  int32_t mostProps = 0, mostBursts = 0;
};

TEST_F(DemoRaceWorld, TenSecondsAfterTheBlastEverythingRestsOnTheGround) {
  // The front end's mission state, which the race's scripts join.
  ASSERT_TRUE(RunMissionScript("Missions\\DialogFunctions.lua")) << log_;
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  ASSERT_NE(CurrentPhysicsWorld, nullptr);
  ASSERT_GE(DebrisModelIndex, 0);
  // The four walls on the grid's edges.
  EXPECT_EQ(PhysWallBodies[0]->position.x, 4 * 51.2f);
  // Every placed object that collides has its world box; the others (the
  // forest's impostor trees) stand as a point.
  int32_t boxes = 0;
  for (int32_t i = 0; i < PlacedObjectCount; ++i) {
    const PlacedObject& o = PlacedObjects[i];
    const ObjectType& t = ObjectTypes[o.objectType];
    if (t.modelSlot < 0) continue;
    bool collides = t.KickClass >= 0 || ModelHullTable[t.modelSlot];
    if (t.kind == 16) collides = TreeModelTable[t.modelSlot] && TreeModelTable[t.modelSlot]->Collision;
    if (t.kind == 17) collides = TreeImpostorTable[t.modelSlot] && TreeImpostorTable[t.modelSlot]->Collision;
    if (!collides) {
      EXPECT_EQ(o.boxMin, o.position * 0.1f) << t.name;
      continue;
    }
    ++boxes;
    EXPECT_LT(o.boxMin.y, o.boxMax.y) << t.name;
    EXPECT_LE(o.boxMin.x, o.position.x * 0.1f) << t.name;
  }
  EXPECT_GT(boxes, 16);

  // The race's script added the crates of the added-object file at load.
  EXPECT_TRUE(LogHas("Script: Objects: crates added true")) << log_;
  EXPECT_FALSE(LogHas("Script error")) << log_;
  const int32_t crates = DynPropCount;
  EXPECT_EQ(crates, 7);
  const int32_t door = FindNamedObject("Door");
  ASSERT_GE(door, 0);
  const MovedObject& m = MovedObjects[door];
  const float doorY = m.referencePosition.y;

  // The door goes up at 10 s and down again at 20 s, when the barrel blows up.
  RunTo(19.5f);
  EXPECT_NEAR(PlacedObjects[m.objectIndex].position.y, doorY + 80, 1e-3f);
  EXPECT_NEAR(MovedObjectBody[door].position.y * 10, doorY + 80, 1e-3f);
  EXPECT_EQ(mostBursts, 0);
  RunTo(29.9f);  // about 10 s after the blast
  EXPECT_NEAR(PlacedObjects[m.objectIndex].position.y, doorY, 1e-3f);
  // The blast knocked the added crates loose and threw debris.
  EXPECT_GE(mostProps, crates);
  EXPECT_EQ(mostBursts, 1);
  EXPECT_EQ(ExplosionList.Count, 0);
  EXPECT_EQ(DebrisBurstList.Count, 0);
  int32_t loose = 0;
  for (int32_t i = 0; i < DynPropCount; ++i) loose += DynProps[i].inUse != 0;
  EXPECT_EQ(loose, crates);

  // Every body rests, and none is under the terrain (the parked traffic
  // cars and their trailers wait out of the race, disabled at the origin).
  const PhysicsWorld& world = *CurrentPhysicsWorld;
  int32_t dynamic = 0;
  for (int32_t s = world.firstActiveSlot; s >= 0; s = world.slots[s].next) {
    const RigidBody& b = *world.slots[s].body;
    if (b.motionType != kMotionDynamic || !b.enabled) continue;
    ++dynamic;
    // The car on the grid stands on its springs, which keep it awake.
    if (&b != &CarArray[0].Body) {
      EXPECT_GE(b.sleepState, kSleepAsleep) << "body in slot " << s;
    }
    EXPECT_LT(Length(b.linearVelocity), 0.05f) << "body in slot " << s;
    const Vec3 p = b.position * 10.0f;
    EXPECT_GT(p.y, GroundHeightAt(p.x, p.z, -1e9f) - 1.0f) << "body in slot " << s;
  }
  EXPECT_EQ(dynamic, PropPool.inUseCount + CarCount);
  EXPECT_EQ(PropPool.awakeCount, 0);
}

// A crate dropped on the fence beside the road in view of the camera: the
// level's scenery contact finds the fence by its world box, and the fence
// breaks into its three planks, which come to rest beside the crate.
TEST_F(DemoRaceWorld, ACrateDroppedOnTheFenceBreaksIt) {
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  int32_t fence = -1;
  int16_t crateSlot = -1;
  for (int32_t i = 0; i < PlacedObjectCount && fence < 0; ++i)
    if (std::strcmp(ObjectTypes[PlacedObjects[i].objectType].name, "Zaun01") == 0) fence = i;
  for (int32_t t = 0; t < ObjectTypeCount; ++t)
    if (std::strcmp(ObjectTypes[t].name, "Crate") == 0) crateSlot = ObjectTypes[t].modelSlot;
  ASSERT_GE(fence, 0);
  ASSERT_GE(crateSlot, 0);
  const Vec3 at = PlacedObjects[fence].position;
  // Kickable objects are woken only in front of a camera: the view looks
  // along +z at the fence from 300 units away.
  const float camera[3] = {at.x, at.y + 20, at.z - 300}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(camera, camera + 3, Views[0].CamPos);
  std::copy(axes, axes + 9, Views[0].CamRot);
  SinglePylon* crate = SpawnPylon(-1, crateSlot, -1, at.x, at.y + 30, at.z, IdentityMat3(), 1);
  ASSERT_NE(crate, nullptr);
  crate->linearVelocity = Vec3{0, -5, 0};
  PropStateToBody(crate);

  RunTo(1.0f);
  EXPECT_EQ(PlacedObjects[fence].inUse, 1);
  EXPECT_EQ(mostProps, 4);  // the crate and three planks
  RunTo(8.0f);
  int32_t planks = 0;
  for (const SinglePylon& p : PropPool.records) {
    if (!p.inUse) continue;
    planks += p.originIndex == fence && p.originKind == kStaticPlacedObject;
    EXPECT_EQ(p.asleep, 1);
    EXPECT_GT(p.position.y, GroundHeightAt(p.position.x, p.position.z, -1e9f) - 1.0f);
  }
  EXPECT_EQ(planks, 3);
}

// The barrel's shock wave is in the world's list when the race restarts in
// place, and another is when the race is unloaded and loaded again: the
// world keeps no node of either (a node left behind would be walked by the
// next step), the list of explosions starts empty, and a blast after each
// still pushes what stands near it and leaves the list again.
TEST_F(DemoRaceWorld, AShockWaveInFlightGoesWithARestartAndASecondLoad) {
  ASSERT_TRUE(RunMissionScript("Missions\\DialogFunctions.lua")) << log_;
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  RunTo(19.5f);
  for (int i = 0; i < 100 && !CurrentPhysicsWorld->explosionHead; ++i) RunTo(ReplayRecordClock + kDt);
  ASSERT_NE(CurrentPhysicsWorld->explosionHead, nullptr) << "the barrel did not blow up";

  // A blast beside the car (the medium template, as the named objects'), and
  // one more that waits; then as many steps as the shock wave lasts.
  auto blastAtTheCar = [](float delay) {
    const RigidBody& body = CarArray[0].Body;
    const float at[3] = {body.position.x * 10.0f + 20.0f, body.position.y * 10.0f, body.position.z * 10.0f};
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    AddExplosion(ExplosionTemplateMedium, at, axes, 5.0f, delay);
  };
  auto pushesTheCar = [&] {
    blastAtTheCar(0.0f);
    if (!CurrentPhysicsWorld->explosionHead) return false;
    const Vec3 before = CarArray[0].Body.linearVelocity;
    FrameTime = kDt;
    SimulationStep();
    return Length(CarArray[0].Body.linearVelocity - before) > 0.1f;
  };

  RestartRace();
  EXPECT_EQ(CurrentPhysicsWorld->explosionHead, nullptr);
  EXPECT_EQ(ExplosionList.Count, 0);
  FrameTime = kDt;
  for (int i = 0; i < 20; ++i) SimulationStep();
  EXPECT_TRUE(pushesTheCar());
  blastAtTheCar(0.1f);
  FrameTime = kDt;
  SimulationStep();
  ASSERT_NE(CurrentPhysicsWorld->explosionHead, nullptr);

  RaceUnloaded = false;
  UnloadRace(0);
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  EXPECT_EQ(CurrentPhysicsWorld->explosionHead, nullptr);
  EXPECT_EQ(ExplosionList.Count, 0);
  FrameTime = kDt;
  for (int i = 0; i < 20; ++i) SimulationStep();
  EXPECT_TRUE(pushesTheCar());
  for (int i = 0; i < 200 && ExplosionList.Count; ++i) SimulationStep();
  EXPECT_EQ(ExplosionList.Count, 0);
  EXPECT_EQ(CurrentPhysicsWorld->explosionHead, nullptr);
}

}  // namespace
