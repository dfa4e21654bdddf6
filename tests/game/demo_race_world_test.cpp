// The demo race's world in play: the race load makes the physics world for
// the demo scenario, the script's work (the added crates, the barrel blowing
// up, the door rising) runs, and 10 s of simulation steps later everything
// that moved has come to rest on the ground.

#include <gtest/gtest.h>

#include <cmath>

#include "../render/models/demo_tree.h"
#include "../world/loader_fixture.h"
#include "game/race_load.h"
#include "physics/world.h"
#include "race/race_frame.h"
#include "render/models/mox_model.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "world/dyn_objects.h"
#include "world/effects/debris_bursts.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"
#include "world/named_objects.h"
#include "world/props.h"
#include "world/terrain_height.h"

namespace {

using loader_fixture::ScenarioLoaderTest;

constexpr float kDt = 0.02f;

class DemoRaceWorld : public ScenarioLoaderTest {
 protected:
  void TearDown() override {
    UnloadRaceWorldObjects();
    ResetFrameClocks();
    ClearParticles(true);
    ScenarioLoaderTest::TearDown();
  }
  // One simulation step's share of the world.
  static void Step() {
    FrameTime = kDt;
    StepRacePhysics();
    StepRaceEffects();
    ReplayRecordClock += kDt;
  }
};

TEST_F(DemoRaceWorld, TenSecondsAfterTheBlastEverythingRestsOnTheGround) {
  const std::filesystem::path& demo = model_fixture::DemoTree();
  ASSERT_FALSE(demo.empty()) << "the demo-data tool did not run";
  testsupport::ScopedCurrentDir inDemo(demo);
  ASSERT_TRUE(Load("Demo", 1)) << log_;
  ASSERT_TRUE(LoadRaceWorld());
  ASSERT_NE(CurrentPhysicsWorld, nullptr);
  ASSERT_GE(DebrisModelIndex, 0);
  // The level body and the four walls on the grid's edges.
  EXPECT_EQ(CurrentPhysicsWorld->bodyCount, 5);
  EXPECT_EQ(PhysWallBodies[0]->position.x, 4 * 51.2f);
  // Every placed object that collides has its world box.
  int32_t boxes = 0;
  for (int32_t i = 0; i < PlacedObjectCount; ++i) {
    const PlacedObject& o = PlacedObjects[i];
    const ObjectType& t = ObjectTypes[o.objectType];
    if (t.modelSlot < 0 || (t.KickClass < 0 && !ModelHullTable[t.modelSlot])) continue;
    ++boxes;
    EXPECT_LT(o.boxMin.y, o.boxMax.y) << i;
    EXPECT_LE(o.boxMin.x, o.position.x * 0.1f) << i;
  }
  EXPECT_GT(boxes, 16);

  // The script's part: the crates, the blast beside them, the door rising.
  ASSERT_TRUE(AddDynObjectsNamed("Kisten"));
  const int32_t crates = DynPropCount;
  EXPECT_EQ(crates, 7);
  const int32_t barrel = FindNamedObject("Barrel"), door = FindNamedObject("Door");
  ASSERT_GE(barrel, 0);
  ASSERT_GE(door, 0);
  NamedObjExplode(barrel, 0.2f, false);
  ASSERT_TRUE(NamedObjMoveToPos(door, 0, 8, 0, 2, 1));

  int32_t mostProps = 0, mostBursts = 0;
  for (int i = 0; i < int(10.0f / kDt); ++i) {
    Step();
    mostProps = std::max(mostProps, PropPool.inUseCount);
    mostBursts = std::max(mostBursts, DebrisBurstList.Count);
  }
  // The blast knocked the added crates and the second fence loose and threw debris.
  EXPECT_GE(mostProps, crates);
  EXPECT_EQ(mostBursts, 1);
  EXPECT_EQ(ExplosionList.Count, 0);
  EXPECT_EQ(DebrisBurstList.Count, 0);
  int32_t loose = 0;
  for (int32_t i = 0; i < DynPropCount; ++i) loose += DynProps[i].inUse != 0;
  EXPECT_EQ(loose, crates);

  // Every body rests, and none is under the terrain.
  const PhysicsWorld& world = *CurrentPhysicsWorld;
  int32_t dynamic = 0;
  for (int32_t s = world.firstActiveSlot; s >= 0; s = world.slots[s].next) {
    const RigidBody& b = *world.slots[s].body;
    if (b.motionType != kMotionDynamic) continue;
    ++dynamic;
    EXPECT_GE(b.sleepState, kSleepAsleep) << "body in slot " << s;
    EXPECT_LT(Length(b.linearVelocity), 0.05f) << "body in slot " << s;
    const Vec3 p = b.position * 10.0f;
    EXPECT_GT(p.y, GroundHeightAt(p.x, p.z, -1e9f) - 1.0f) << "body in slot " << s;
  }
  EXPECT_EQ(dynamic, PropPool.inUseCount);
  EXPECT_EQ(PropPool.awakeCount, 0);

  // The door stands 80 units higher, and its body with it.
  const MovedObject& m = MovedObjects[door];
  EXPECT_EQ(m.moveState, 0);
  EXPECT_NEAR(PlacedObjects[m.objectIndex].position.y, m.referencePosition.y + 80, 1e-3f);
  EXPECT_NEAR(MovedObjectBody[door].position.y * 10, m.referencePosition.y + 80, 1e-3f);
}

}  // namespace
