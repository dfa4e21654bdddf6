// Props: touched scenery turning into loose bodies, breaking, points,
// recycling with the hidden set and its log, the body set-up and the
// release paths.

#include <algorithm>
#include <cmath>

#include "physics/joint.h"
#include "props_fixture.h"
#include "render/models/instance_queue.h"
#include "state/profile.h"
#include "state/race_info.h"

namespace {

using namespace props_fixture;

std::vector<std::pair<int32_t, int32_t>> g_Points;
std::vector<std::pair<int32_t, int32_t>> g_Hits;

class Props : public PropsTest {
 protected:
  void SetUp() override {
    PropsTest::SetUp();
    g_Points.clear();
    g_Hits.clear();
    g_WorldHooks.addCarPoints = [](int32_t car, int32_t points) { g_Points.push_back({car, points}); };
    g_WorldHooks.growHitCombo = [](int32_t car, int32_t hits) { g_Hits.push_back({car, hits}); };
  }
};

TEST_F(Props, BreakingByModelAndKickClass) {
  struct Case {
    const char* what;
    uint16_t type;
    int props;  // made from the one object
  } cases[] = {
      {"one part", kCrate, 1},
      {"three parts break apart", kFence, 3},
      {"kick class 4 never breaks", kBarrier, 1},
      {"static objects never come loose", kWall, 0},
  };
  for (const Case& c : cases) plan.Place(c.type, {float(&c - cases) * 100, 0, 50});
  Load();
  for (const Case& c : cases) {
    ResetPropPool();
    const int32_t index = int32_t(&c - cases);
    QueueTouch(index);
    UpdateProps();
    EXPECT_EQ(PropsInUse(), c.props) << c.what;
    EXPECT_EQ(PlacedObjects[index].inUse, c.props > 0 ? 1 : 0) << c.what;
    for (const SinglePylon& p : PropPool.records) {
      if (!p.inUse) continue;
      EXPECT_EQ(p.originKind, kStaticPlacedObject) << c.what;
      EXPECT_EQ(p.originIndex, index) << c.what;
      if (c.props == 1) {
        EXPECT_EQ(p.partIndex, -1) << c.what;
      }
      EXPECT_GE(p.body.worldSlot, 0) << c.what;
    }
    // A touched object that is already loose is left alone.
    QueueTouch(index);
    UpdateProps();
    EXPECT_EQ(PropsInUse(), c.props) << c.what;
  }
  // The fence's parts stand where the object's pose puts its nodes.
  ResetPropPool();
  QueueTouch(1);
  UpdateProps();
  std::vector<float> xs;
  for (const SinglePylon& p : PropPool.records)
    if (p.inUse) xs.push_back(p.position.x - PlacedObjects[1].position.x);
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_NEAR(xs[0], -10, 1e-4f);
  EXPECT_NEAR(xs[1], 0, 1e-4f);
  EXPECT_NEAR(xs[2], 10, 1e-4f);
}

TEST_F(Props, AnExplosionLeavesHalfThePoints) {
  plan.Place(kCrate, {0, 0, 50});
  plan.Place(kFence, {200, 0, 50});
  Load();
  QueueTouch(0);
  QueueTouch(1);
  UpdateProps();
  int32_t crate = 0, parts = 0, remaining = 0;
  for (const SinglePylon& p : PropPool.records) {
    if (!p.inUse) continue;
    if (p.originIndex == 0) {
      ++crate;
      EXPECT_EQ(p.points, kCrateValue);
      EXPECT_EQ(p.remainingPoints, kCrateValue / 2);
    } else {
      ++parts;
      EXPECT_EQ(p.points, 10);
      remaining += p.remainingPoints;
    }
    EXPECT_EQ(p.responsibleCar, -1);
  }
  EXPECT_EQ(crate, 1);
  EXPECT_EQ(parts, 3);
  EXPECT_EQ(remaining, 15);
  // Nobody is answerable for an explosion: no points, no hits.
  EXPECT_TRUE(g_Points.empty());
  EXPECT_TRUE(g_Hits.empty());
}

TEST_F(Props, ACarKnockingAnObjectOverScores) {
  plan.Place(kCrate, {0, 0, 50});
  plan.Place(kFence, {200, 0, 50});
  plan.Place(kCrate, {400, 0, 50});
  Load();
  CarCount = 2;
  CarArray[1].SlotIndex = 1;
  CarArray[1].Flags = 0;  // a player's car
  Profile profile;
  CurrentProfile = &profile;
  RaceInfo.SplitScreen = 0;
  CarPhysic car;
  car.Init();
  car.Car = &CarArray[1];
  Convex* hull = Own(new Convex);
  hull->MakeBox(2, 1, 2);
  car.shapes = hull;
  car.ownerKind = kOwnerCar;
  car.SetMassFromShapes(250, 1);  // mass 1000
  car.linearVelocity = Vec3{0, 0, 20};
  // Strength = 1000 x 20 x 0.000018 = 0.36.
  const float strength = 1000 * 20 * 0.000018f;
  auto touch = [&](int32_t index) {
    car.position = PlacedObjects[index].position * 0.1f + Vec3{0, 0.5f, -0.9f};
    car.UpdateMatrices();
    car.UpdateShapeInstances();
    QueueTouch(index, &car, kTouchQueueCars);
    UpdateProps();
  };
  touch(0);
  ASSERT_EQ(PropsInUse(), 1);
  const int32_t left = int32_t(std::floor((1 - strength) * kCrateValue));
  ASSERT_EQ(g_Points.size(), 1u);
  EXPECT_EQ(g_Points[0], (std::pair<int32_t, int32_t>{1, kCrateValue - left}));
  EXPECT_EQ(g_Hits, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
  EXPECT_EQ(profile.slots[39], 1);
  // A broken model: hits for its parts, points for what came off.
  touch(1);
  ASSERT_EQ(g_Points.size(), 2u);
  EXPECT_EQ(g_Points[1].second, 30 - 3 * int32_t(std::floor((1 - strength) * 10)));
  EXPECT_EQ(g_Hits.back(), (std::pair<int32_t, int32_t>{1, 3}));
  EXPECT_EQ(profile.slots[39], 2);
  // A computer-driven car scores but raises no statistic.
  CarArray[1].Flags = CF_Computer;
  touch(2);
  EXPECT_EQ(g_Points.size(), 3u);
  EXPECT_EQ(profile.slots[39], 2);
  // A body that does not reach the object is no touch at all.
  ResetPropPool();
  car.position = PlacedObjects[0].position * 0.1f + Vec3{0, 1, -6};
  car.UpdateMatrices();
  car.UpdateShapeInstances();
  QueueTouch(0, &car, kTouchQueueCars);
  UpdateProps();
  EXPECT_EQ(PropsInUse(), 0);
  EXPECT_EQ(PlacedObjects[0].inUse, 0);
  CurrentProfile = nullptr;
  CarCount = 0;
  CarArray[1].Flags = 0;
  car.FreeShapeInstances();
}

TEST_F(Props, RecyclingHidesTheSourceUntilTheCameraIsFarAway) {
  plan.Place(kCrate, {0, 0, 50});
  Load();
  QueueTouch(0);
  UpdateProps();
  ASSERT_EQ(PropsInUse(), 1);
  // The pool fills with debris; the crate's prop is the oldest.
  Mat3 upright = IdentityMat3();
  for (int i = 1; i < kPropPoolSize; ++i)
    ASSERT_NE(SpawnPylon(-1, kFirstSlot + kCrate, -1, float(i) * 30, 50, 0, upright, 1), nullptr);
  EXPECT_EQ(PropPool.inUseCount, kPropPoolSize);
  ReplayRecordClock = 5;
  SinglePylon* newest = SpawnPylon(-1, kFirstSlot + kCrate, -1, 0, 80, 0, upright, 1);
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->originKind, kOriginNone);
  EXPECT_EQ(PropPool.inUseCount, kPropPoolSize);
  // The crate stays hidden while the camera is near ...
  EXPECT_EQ(PlacedObjects[0].inUse, 1);
  ASSERT_EQ(HiddenStaticObjects.count, 1);
  const uint32_t id = StaticObjectId(kStaticPlacedObject, 0);
  ASSERT_EQ(PropEventLog.count, 1);
  EXPECT_EQ(PropEventLog.entries[0].id, id | kPropEventHidden);
  EXPECT_EQ(PropEventLog.entries[0].time, 5.0f);
  Views[0].CamPos[0] = PlacedObjects[0].position.x + 1990;
  ReleaseTouchedProps(false);
  EXPECT_EQ(PlacedObjects[0].inUse, 1);
  // ... and comes back once it is 2000 away.
  ReplayRecordClock = 7;
  Views[0].CamPos[0] = PlacedObjects[0].position.x + 2010;
  ReleaseTouchedProps(false);
  EXPECT_EQ(PlacedObjects[0].inUse, 0);
  EXPECT_EQ(HiddenStaticObjects.count, 0);
  ASSERT_EQ(PropEventLog.count, 2);
  EXPECT_EQ(PropEventLog.entries[1].id, id);

  // The hiding and its showing leave the log together, 30 s after the showing.
  ReplayRecordClock = 36.9f;  // the hiding alone is older than 30 s
  ReleaseTouchedProps(false);
  EXPECT_EQ(PropEventLog.count, 2);
  ReplayRecordClock = 37;
  ReleaseTouchedProps(false);
  EXPECT_EQ(PropEventLog.count, 0);
}

TEST_F(Props, AReplayRebuildsTheHiddenObjectsFromTheLog) {
  plan.Place(kCrate, {0, 0, 50});
  plan.Place(kCrate, {100, 0, 50});
  Load();
  const uint32_t a = StaticObjectId(kStaticPlacedObject, 0), b = StaticObjectId(kStaticPlacedObject, 1);
  PropEventLog.entries[0] = PropEvent{1, a | kPropEventHidden};
  PropEventLog.entries[1] = PropEvent{2, b | kPropEventHidden};
  PropEventLog.entries[2] = PropEvent{3, a};
  PropEventLog.count = 3;
  PlacedObjects[0].inUse = 0;
  PlacedObjects[1].inUse = 1;
  ReplayMode = 1;
  struct Case {
    float time;
    int16_t a, b;
  } cases[] = {{0.5f, 0, 0}, {1.5f, 1, 0}, {2.5f, 1, 1}, {3.5f, 0, 1}};
  for (const Case& c : cases) {
    ReplayTime = c.time;
    ResetTouchedProps();
    EXPECT_EQ(PlacedObjects[0].inUse, c.a) << c.time;
    EXPECT_EQ(PlacedObjects[1].inUse, c.b) << c.time;
  }
  EXPECT_EQ(PropEventLog.count, 3);  // the replay leaves the log alone
}

TEST_F(Props, BoxesOfModelsWithoutCollision) {
  Load();
  SinglePylon& p = PropPool.records[0];
  static_cast<PropFields&>(p) = PropFields{};
  // A 0.05 box is widened to 1 unit a side before the mass is worked out.
  p.modelSlot = kFirstSlot + kTinyBox;
  ASSERT_TRUE(BuildPropBody(&p, 1, false));
  EXPECT_NEAR(p.mass, std::sqrt(0.001f * 50) * 8, 1e-5f);
  EXPECT_NEAR(p.corners[7].x - p.corners[0].x, 1, 1e-5f);
  EXPECT_NEAR(p.corners[7].y - p.corners[0].y, 1, 1e-5f);
  ASSERT_NE(p.ownedShape, nullptr);
  EXPECT_EQ(p.body.shapes, p.ownedShape);
  // Kick class 4 stands on a bottom raised by a tenth of the height, at most 2 / scale.
  p.modelSlot = kFirstSlot + kCrate;
  p.kickClass = 4;
  ASSERT_TRUE(BuildPropBody(&p, 1, false));
  EXPECT_NEAR(p.corners[0].y, 2, 1e-5f);
  ASSERT_TRUE(BuildPropBody(&p, 2, false));
  EXPECT_NEAR(p.corners[0].y, 1, 1e-5f);
  // The shared box is only reshaped.
  ASSERT_TRUE(BuildPropBody(&p, 1, true));
  EXPECT_EQ(p.body.shapes, PropUnitBox);
  EXPECT_NEAR(PropUnitBox->halfExtents.y, 0.9f, 1e-5f);
  // A model with a collision file keeps the file's shape.
  Convex* hull = Own(new Convex);
  hull->MakeBox(2, 2, 2);
  hull->SetBoxCorners({-1, 0, -1}, {1, 2, 1});
  ModelHullTable[kFirstSlot + kCrate] = hull;
  ASSERT_TRUE(BuildPropBody(&p, 1, false));
  EXPECT_EQ(p.body.shapes, hull);
  EXPECT_EQ(p.localCentre, (Vec3{0, 10, 0}));
  p.body.shapes = nullptr;
  delete p.ownedShape;
  p.ownedShape = nullptr;
}

// A prop's own box, made from its model's bounds, reaches the water with
// its bottom: 0.1 under the surface it is pushed up, though its middle is a
// metre above the water.
TEST_F(Props, APropJustInTheWaterIsPushedUp) {
  Load();
  SinglePylon* p = SpawnPylon(-1, kFirstSlot + kCrate, -1, 0, 100, 0, IdentityMat3(), 1);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->ownedShape, nullptr);
  PropStateToBody(p);
  p->waterHeight = 101;
  ApplyPropWaterForces(1.0f / 50.0f);
  EXPECT_GT(p->body.linearVelocity.y, 0.0f);
}

TEST_F(Props, StateGoesToTheBodyAndBack) {
  Load();
  Mat3 turn;
  const float q[4] = {0, std::sin(0.3f), 0, std::cos(0.3f)};
  QuatToMatrix3(turn.m, q);
  SinglePylon* p = SpawnPylon(-1, kFirstSlot + kCrate, -1, 100, 30, -50, turn, 1.5f);
  ASSERT_NE(p, nullptr);
  p->linearVelocity = Vec3{1, 2, 3};
  p->angularVelocity = Vec3{0.5f, -0.25f, 2};
  PropStateToBody(p);
  const RigidBody& b = p->body;
  EXPECT_EQ(b.position, (Vec3{10, 3, -5}));
  EXPECT_EQ(b.scale, 1.5f);
  // The body's quaternion is the one the pose came from.
  EXPECT_NEAR(b.orientation.y, q[1], 1e-6f);
  EXPECT_NEAR(b.orientation.w, q[3], 1e-6f);
  EXPECT_EQ(b.ownerKind, kOwnerProp);
  EXPECT_EQ(b.groupBits, 8u);
  EXPECT_EQ(b.collisionMask, 0x7Fu);
  EXPECT_EQ(b.airDrag, 1.5f);
  EXPECT_GT(b.mass, 40.0f);
  EXPECT_EQ(b.wheelHits, 1);  // heavy and 30 units a side
  EXPECT_EQ(PropOfBody(&b), p);
  const Vec3 linear = p->linearVelocity, angular = p->angularVelocity;
  p->linearVelocity = p->angularVelocity = Vec3{0, 0, 0};
  PropStateFromBody(p);
  EXPECT_EQ(p->linearVelocity, linear);
  EXPECT_NEAR(p->angularVelocity.x, angular.x, 1e-5f);
  EXPECT_NEAR(p->angularVelocity.y, angular.y, 1e-5f);
  EXPECT_NEAR(p->angularVelocity.z, angular.z, 1e-5f);
  EXPECT_NEAR(p->position.x, 100, 1e-4f);
  EXPECT_EQ(p->prevPosition, (Vec3{100, 30, -50}));
}

TEST_F(Props, PropsFallAndComeToRestOnTheGround) {
  plan.Place(kCrate, {0, 0, 50});
  plan.Place(kFence, {300, 0, 50});
  Load();
  for (int32_t i = 0; i < PlacedObjectCount; ++i) QueueTouch(i);
  UpdateProps();
  // Thrown a little, then left to settle.
  for (SinglePylon& p : PropPool.records)
    if (p.inUse) p.body.linearVelocity = Vec3{0.5f, 3, 0};
  Step(8);
  ASSERT_EQ(PropsInUse(), 4);
  for (const SinglePylon& p : PropPool.records) {
    if (!p.inUse) continue;
    EXPECT_EQ(p.asleep, 1);
    EXPECT_GE(p.position.y, -0.5f);  // standing on the ground, not in it
    EXPECT_LT(p.position.y, 10.0f);
    EXPECT_EQ(p.responsibleCar, -1);
  }
  EXPECT_EQ(PropPool.awakeCount, 0);
}

TEST_F(Props, PropsNearTheCameraAreQueuedForDrawing) {
  Load();
  const Mat3 upright = IdentityMat3();
  ASSERT_NE(SpawnPylon(-1, kFirstSlot + kFence, 2, 100, 0, 0, upright, 1), nullptr);
  ASSERT_NE(SpawnPylon(-1, kFirstSlot + kCrate, -1, 4100, 0, 0, upright, 1), nullptr);
  ModelInstanceQueue.Count = 0;
  QueuePropsForDraw();
  ASSERT_EQ(ModelInstanceQueue.Count, 1);
  const ModelInstance& e = ModelInstanceQueue.Entries[0];
  EXPECT_EQ(e.Slot, kFirstSlot + kFence);
  EXPECT_EQ(e.StartNode, 2);
  EXPECT_EQ(e.Level, 4);  // the kickable variant
  EXPECT_EQ(e.Position[0], 100.0f);
  ModelInstanceQueue.Count = 0;
}

TEST_F(Props, RelinkingTwiceAddsEachBodyAndJointOnce) {
  Load();
  // Props whose model has a collision shape own none: those are relinked.
  Convex* hull = Own(new Convex);
  hull->MakeBox(2, 2, 2);
  ModelHullTable[kFirstSlot + kCrate] = hull;
  const Mat3 upright = IdentityMat3();
  SinglePylon* a = SpawnPylon(-1, kFirstSlot + kCrate, -1, 0, 20, 50, upright, 1);
  SinglePylon* hanging = SpawnPylon(-1, kFirstSlot + kCrate, -1, 0, 60, 50, upright, 1);
  ASSERT_TRUE(a && hanging);
  hanging->joint = new PhysJoint;
  hanging->joint->bodyA = &a->body;
  hanging->joint->bodyB = &hanging->body;
  world->AddJoint(hanging->joint);
  // A prop whose body is out of the world (the replay takes them out) and one in it.
  world->RemoveBody(&a->body);
  const int32_t bodies = world->bodyCount;
  auto joints = [&] {
    int n = 0;
    for (PhysJointNode* j = world->jointHead; j; j = j->next) ++n;
    return n;
  };
  RelinkPropBodies();
  RelinkPropBodies();
  EXPECT_EQ(world->bodyCount, bodies + 1);
  EXPECT_EQ(joints(), 1);
  EXPECT_EQ(PropPool.inUseCount, 2);
  ResetTouchedProps();
  EXPECT_EQ(joints(), 0);
  EXPECT_EQ(world->bodyCount, bodies - 1);
}

}  // namespace
