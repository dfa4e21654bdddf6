#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "level_scene.h"
#include "physics/collision/level_mesh.h"
#include "physics_fixture.h"
#include "render/models/mox_model.h"
#include "state/views.h"

namespace {

using phystest::LevelPlan;
using phystest::TestLevel;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kHouse = 0, kPylon = 1, kNever = 2, kTree = 3, kNoModel = 4;
constexpr int32_t kFirstSlot = 4000;

class Scenery : public phystest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    house = Own(new Convex);
    house->MakeBox(2, 2, 2);
    ComputeChainMassProperties(house);
    pylon = Own(new Convex);
    pylon->MakeBox(0.4f, 1, 0.4f);
    ComputeChainMassProperties(pylon);
    plan.types = {{"Haus01", 0, 0, 0, "", ""},
                  {"Pylon01", 0, 3, 0, "", ""},
                  {"Never01", 0, 0xFFFF, 0, "", ""},
                  {"Tree01", 16, 0, 0, "", ""},
                  {"Bare01", 0, 0, 0, "", ""}};
    for (float x = -1024; x < 1024; x += 256)
      for (float z = -1024; z < 1024; z += 256) plan.FlatSquare(x, z, x + 256, z + 256, 0);
    ResetQueues();
    // One camera at the origin looking along +z.
    ViewCount = 1;
    Views[0] = ViewRecord{};
  }
  void TearDown() override {
    for (int i = 0; i < 5; ++i) ModelHullTable[kFirstSlot + i] = nullptr;
    ResetQueues();
    ViewCount = 1;
    for (ViewRecord& v : Views) v = ViewRecord{};
  }
  static void ResetQueues() {
    for (int32_t& c : PropTouchQueue.count) c = 0;
  }
  // Loads the plan and gives the types their collision: every type but the
  // last has a model slot; the house and the tree a collision shape.
  void Load(const std::vector<testsupport::QadNamedObject>& named = {}) {
    auto files = TestLevel::Make(plan);
    files.second.named = named;
    level = std::make_unique<TestLevel>(files);
    ASSERT_TRUE(level->loaded());
    for (int t = 0; t < ObjectTypeCount; ++t)
      ObjectTypes[t].modelSlot = int16_t(t == kNoModel ? -1 : kFirstSlot + t);
    ModelHullTable[kFirstSlot + kHouse] = house;
    ModelHullTable[kFirstSlot + kPylon] = pylon;
    ModelHullTable[kFirstSlot + kNever] = pylon;
    ModelHullTable[kFirstSlot + kTree] = house;  // a tree keeps its collision with the vegetation
    // The boxes the props code gives the placed objects: 2 units around them.
    for (int32_t i = 0; i < PlacedObjectCount; ++i) {
      PlacedObject& o = PlacedObjects[i];
      o.boxMin = o.position * 0.1f - Vec3{1, 0, 1};
      o.boxMax = o.position * 0.1f + Vec3{1, 2, 1};
    }
  }
  // A body of the owner kind at p (body units) whose box reaches 1.5 around it.
  RigidBody* Toucher(int32_t ownerKind, const Vec3& p, float density = 1.0f) {
    RigidBody* b = AddBall(p, 1.5f, density, false);
    b->ownerKind = ownerKind;
    b->UpdateBounds();
    return b;
  }
  void Activate(RigidBody* b) {
    PhysLevelMesh->CollectTriangles(b, 1.5f);
    PhysLevelMesh->ActivateProxies(b, 1.5f);
  }

  LevelPlan plan;
  std::unique_ptr<TestLevel> level;
  Convex* house = nullptr;
  Convex* pylon = nullptr;
};

}  // namespace

TEST_F(Scenery, StaticObjectsNearABodyBecomeProxies) {
  plan.Place(kHouse, {100, 0, 100}, 0.5f, 1.5f);
  plan.Place(kHouse, {130, 0, 100});  // also within reach
  plan.Place(kHouse, {300, 0, 100});  // too far
  plan.Place(kTree, {100, 0, 120});   // no collision shape yet
  plan.Place(kNoModel, {100, 0, 80});
  Load();
  RigidBody* car = Toucher(kOwnerCar, {11.5f, 1, 10});
  Activate(car);
  ASSERT_EQ(PhysLevelMesh->proxyCount, 2);
  const RigidBody* p = PhysLevelMesh->proxies[0];
  EXPECT_EQ(p->shapes, house);
  EXPECT_EQ(p->position, (Vec3{10, 0, 10}));
  EXPECT_NEAR(p->orientation.y, std::sin(0.25f), 1e-6f);
  EXPECT_EQ(p->scale, 1.5f);
  EXPECT_EQ(p->ownerKind, kOwnerLevel);
  EXPECT_EQ(p->groupBits, 4u);
  EXPECT_EQ(p->collisionMask, 0x7Fu);
  EXPECT_EQ(p->wheelHits, 1);
  EXPECT_EQ(p->actsAsStatic, 1);
  ASSERT_EQ(p->shapeInstanceCount, 1);
  EXPECT_NEAR(Length(p->shapeInstances[0].centre - Vec3{10, 0, 10}), 0.0f, 1e-6f);
  EXPECT_EQ(PhysLevelMesh->proxies[1]->position, (Vec3{13, 0, 10}));
  // Static objects queue nothing.
  for (int32_t c : PropTouchQueue.count) EXPECT_EQ(c, 0);

  // The triangle query empties the proxies again.
  PhysLevelMesh->CollectTriangles(car, 1.5f);
  EXPECT_EQ(PhysLevelMesh->proxyCount, 0);
  // Bodies of other owners meet no scenery.
  RigidBody* other = Toucher(kOwnerLevel, {11.5f, 1, 10});
  Activate(other);
  EXPECT_EQ(PhysLevelMesh->proxyCount, 0);
}

TEST_F(Scenery, AtMostSixteenProxiesInWalkOrder) {
  for (int i = 0; i < 20; ++i) plan.Place(kHouse, {100 + float(i % 5) * 4, 0, 100 + float(i / 5) * 4});
  Load();
  RigidBody* car = Toucher(kOwnerCar, {10.8f, 1, 10.6f});
  Activate(car);
  ASSERT_EQ(PhysLevelMesh->proxyCount, kMeshMaxProxies);
  for (int i = 0; i < kMeshMaxProxies; ++i)
    EXPECT_EQ(PhysLevelMesh->proxies[i]->position, PlacedObjects[i].position * 0.1f) << i;
}

TEST_F(Scenery, ObjectsThatNeverCollideAsScenery) {
  plan.Place(kHouse, {100, 0, 100});
  plan.Place(kHouse, {110, 0, 100});
  plan.Place(kNever, {100, 0, 110});
  plan.Place(kHouse, {100, 0, 90});
  Load();
  PlacedObjects[1].inUse = 1;                                 // a prop stands in for it
  PlacedObjects[3].boxMin.y = PlacedObjects[3].boxMax.y = 5;  // box above the body
  Activate(Toucher(kOwnerCar, {10.5f, 1, 10}));
  ASSERT_EQ(PhysLevelMesh->proxyCount, 1);
  EXPECT_EQ(PhysLevelMesh->proxies[0]->position, (Vec3{10, 0, 10}));
  for (int32_t c : PropTouchQueue.count) EXPECT_EQ(c, 0);
}

TEST_F(Scenery, NamedObjectsCollideThroughTheirOwnBody) {
  plan.Place(kHouse, {100, 0, 100});
  Load({{0, "Gate", {}}});
  ASSERT_EQ(MovedObjectCount, 1);
  Activate(Toucher(kOwnerCar, {10.5f, 1, 10}));
  ASSERT_EQ(PhysLevelMesh->proxyCount, 1);
  EXPECT_EQ(PhysLevelMesh->proxies[0], &MovedObjectBody[0]);
}

TEST_F(Scenery, KickableObjectsAreQueuedWhileTheBodyIsInView) {
  plan.Place(kPylon, {0, 0, 500});
  plan.Place(kHouse, {5, 0, 500});
  Load();
  struct Case {
    const char* what;
    int32_t owner;
    float density;  // of the toucher's ball (volume 14.1)
    Vec3 camera;    // world units, looking along +z
    int32_t queue;  // -1: nothing queued
  } cases[] = {
      {"car in view", kOwnerCar, 1, {0, 0, 0}, kTouchQueueCars},
      {"car behind the camera", kOwnerCar, 1, {0, 0, 1000}, -1},
      {"traffic car in view", kOwnerTrafficCar, 1, {0, 0, 0}, kTouchQueueTraffic},
      {"trailer in view", kOwnerTrailer, 1, {0, 0, 0}, kTouchQueueTrailers},
      {"prop of mass 28", kOwnerProp, 2, {0, 0, 0}, kTouchQueueProps},
      {"prop of mass 21", kOwnerProp, 1.5f, {0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    ResetQueues();
    Views[0].CamPos[0] = c.camera.x;
    Views[0].CamPos[1] = c.camera.y;
    Views[0].CamPos[2] = c.camera.z;
    RigidBody* b = Toucher(c.owner, {0.3f, 1, 50}, c.density);
    Activate(b);
    EXPECT_EQ(PhysLevelMesh->proxyCount, 1) << c.what;  // the house, seen or not
    for (int q = 0; q < kPropTouchQueues; ++q) {
      ASSERT_EQ(PropTouchQueue.count[q], q == c.queue ? 1 : 0) << c.what << " queue " << q;
      if (q != c.queue) continue;
      const PropTouch& t = PropTouchQueue.entries[q][0];
      EXPECT_EQ(t.toucher, b);
      EXPECT_EQ(t.list, kSceneryPlacedObject);
      EXPECT_EQ(t.index, 0);
    }
  }
}

TEST_F(Scenery, SplitScreenViewsSeeASmallerRegion) {
  plan.Place(kPylon, {0, 0, 500});
  Load();
  // The body at the pylon, the cameras `ahead` behind it: 180 lies inside one
  // full view (200) and outside 5/6 of it (166.7).
  struct Case {
    int32_t views;
    float ahead;  // body units
    bool seen;
  } cases[] = {{1, 180, true}, {2, 180, false}, {2, 160, true}, {4, 110, false}, {4, 90, true}};
  for (const Case& c : cases) {
    ResetQueues();
    ViewCount = c.views;
    for (ViewRecord& v : Views) {
      v = ViewRecord{};
      v.CamPos[2] = (50 - c.ahead) * 10;
    }
    if (c.views > 1) Views[0].CamPos[2] = 400;  // the full-screen view is not used
    Activate(Toucher(kOwnerCar, {0, 1, 50}));
    EXPECT_EQ(PropTouchQueue.count[kTouchQueueCars], c.seen ? 1 : 0) << c.views << " views, " << c.ahead;
  }
}

TEST_F(Scenery, FullQueuesDropTheRest) {
  for (int i = 0; i < 3; ++i) plan.Place(kPylon, {float(i) * 5, 0, 500});
  Load();
  PropTouchQueue.count[kTouchQueueCars] = kPropTouchQueueSize - 1;
  Activate(Toucher(kOwnerCar, {0.5f, 1, 50}));
  EXPECT_EQ(PropTouchQueue.count[kTouchQueueCars], kPropTouchQueueSize);
  EXPECT_EQ(PropTouchQueue.entries[kTouchQueueCars][kPropTouchQueueSize - 1].index, 0);
}

TEST_F(Scenery, ExplosionsActivateKickableObjectsInTheirCube) {
  plan.Place(kPylon, {100, 0, 100});
  plan.Place(kPylon, {100, 0, 200});  // box from 19 to 21: outside a cube of 5 around (10, 0, 10)
  plan.Place(kHouse, {110, 0, 100});
  plan.Place(kNever, {90, 0, 100});
  Load();
  ActivatePropsNearExplosion({10, 0, 14}, 5.0f);
  ASSERT_EQ(PropTouchQueue.count[kTouchQueueExplosions], 1);
  const PropTouch& t = PropTouchQueue.entries[kTouchQueueExplosions][0];
  EXPECT_EQ(t.toucher, nullptr);
  EXPECT_EQ(t.index, 0);

  // Through the world: an explosion queued with its activate flag.
  ResetQueues();
  PhysExplosion ex;
  ex.position = Vec3{10, 0, 14};
  ex.radius = 5;
  ex.remainingTime = 0.2f;
  world->AddExplosion(&ex);
  world->Step(kDt);
  EXPECT_EQ(PropTouchQueue.count[kTouchQueueExplosions], 1);
  EXPECT_EQ(ex.activate, 0);
  world->Step(kDt);
  EXPECT_EQ(PropTouchQueue.count[kTouchQueueExplosions], 1);  // once only
}

TEST_F(Scenery, ABodyCollidesWithAProxyLikeWithTheLevel) {
  plan.Place(kHouse, {200, 0, 100});  // a box of 2 from x = 19 to 21, standing on the ground
  Load();
  PlacedObjects[0].position.y = 10;  // its centre 1 above the ground
  PlacedObjects[0].boxMin = Vec3{19, 0, 9};
  PlacedObjects[0].boxMax = Vec3{21, 2, 11};
  RigidBody* ball = AddBall({15, 0.5f, 10}, 0.5f);
  ball->ownerKind = kOwnerCar;
  ball->linearVelocity = Vec3{6, 0, 0};
  float furthest = 0;
  for (int i = 0; i < 120; ++i) {
    world->Step(kDt);
    furthest = std::max(furthest, ball->position.x);
  }
  // Met once the boxes overlap, within one step's travel of the face, and
  // pushed back out of it.
  EXPECT_LT(furthest, 18.5f + 6 * kDt);
  EXPECT_GT(furthest, 18.3f);
  EXPECT_LT(ball->position.x, 18.51f);
  EXPECT_LE(ball->linearVelocity.x, 0.01f);
}
