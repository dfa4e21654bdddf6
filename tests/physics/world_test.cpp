/*
 * Puts the physics world through adding, removing, clearing, growing and stepping, and checks the
 * records it keeps about its bodies, explosions and joints. The fixture hands each test a world
 * that already holds the level and four walls, so body counts include those five and the first
 * ball added takes slot 5. Tests change the world, then walk its three linked slot lists with the
 * shared helpers to see that no slot was lost, doubled or put out of order. Two tests also make
 * allocations fail or replace the world itself, to check that a refused body leaves nothing
 * behind.
 */
#include "physics/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "physics/phys_memory.h"
#include "physics_fixture.h"

namespace {

// Follows the next links until a negative index ends the list. The size limit stops the walk at
// slotCapacity + 1 entries, so a list that loops back on itself ends here and then fails the order
// check instead of hanging the test.
std::vector<int32_t> ListOf(const PhysicsWorld* w, int32_t head) {
  std::vector<int32_t> out;
  for (int32_t s = head; s >= 0 && int(out.size()) <= w->slotCapacity; s = w->slots[s].next) out.push_back(s);
  return out;
}

// The three slot lists are ascending and together hold every slot once; a
// slot holds a body exactly when it is active, and the body knows its slot.
void ExpectSlotListsConsistent(const PhysicsWorld* w) {
  auto active = ListOf(w, w->firstActiveSlot);
  auto freeList = ListOf(w, w->firstFreeSlot);
  auto released = ListOf(w, w->firstReleasedSlot);
  // Sorted with no equal neighbours means strictly ascending, so no slot can appear twice within
  // one list.
  for (const auto* list : {&active, &freeList, &released})
    ASSERT_TRUE(std::is_sorted(list->begin(), list->end()) &&
                std::adjacent_find(list->begin(), list->end()) == list->end());
  ASSERT_EQ(int(active.size()), w->bodyCount);
  ASSERT_EQ(int(active.size() + freeList.size() + released.size()), w->slotCapacity);
  // The sizes already add up to the capacity. A slot in two lists would count once in the set and
  // make it smaller, so equal sizes prove that the lists do not overlap.
  std::set<int32_t> all(active.begin(), active.end());
  all.insert(freeList.begin(), freeList.end());
  all.insert(released.begin(), released.end());
  ASSERT_EQ(int(all.size()), w->slotCapacity);
  for (int32_t s : active) ASSERT_TRUE(w->slots[s].body && w->slots[s].body->worldSlot == s);
  for (int32_t s : freeList) ASSERT_EQ(w->slots[s].body, nullptr);
  for (int32_t s : released) ASSERT_EQ(w->slots[s].body, nullptr);
}

class World : public phystest::WorldFixture {};

}  // namespace

// The other tests build on these slot numbers: with 0 to 4 taken, the next body lands in slot 5.
TEST_F(World, ResetHoldsLevelAndWallsInSlotsZeroToFour) {
  EXPECT_EQ(world->bodyCount, 5);
  EXPECT_EQ(world->slots[0].body, PhysLevelBody);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(world->slots[1 + i].body, PhysWallBodies[i]) << i;
  EXPECT_EQ(PhysLevelBody->shapes, static_cast<CollBase*>(PhysLevelMesh));
  EXPECT_EQ(PhysLevelBody->ownerKind, kOwnerLevel);
  EXPECT_EQ(PhysLevelBody->groupBits, 4u);
  EXPECT_EQ(PhysLevelBody->collisionMask, 127u);
  // The walls face -x, +x, -z and +z.
  const Vec3 normals[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    // Row 1 of the rotation is the wall's own y axis in world space, and its facing is read from
    // there.
    Vec3 n = Row(PhysWallBodies[i]->rotation, 1);
    EXPECT_NEAR(n.x, normals[i].x, 1e-6);
    EXPECT_NEAR(n.y, normals[i].y, 1e-6);
    EXPECT_NEAR(n.z, normals[i].z, 1e-6);
    EXPECT_EQ(PhysWallBodies[i]->groupBits, 4u);
    EXPECT_EQ(PhysWallBodies[i]->wheelHits, 0);
    EXPECT_EQ(PhysWallBodies[i]->shapes, static_cast<CollBase*>(PhysWallPlanes[i]));
  }
  EXPECT_EQ(world->gravity, (Vec3{0, -9.81f, 0}));
  EXPECT_EQ(world->airborneGravityFactor, 2.0f);
  ExpectSlotListsConsistent(world);

  // A second creation keeps the first world.
  EXPECT_TRUE(CreatePhysicsWorld(nullptr));
  EXPECT_EQ(CurrentPhysicsWorld, world);
}

// Each batch ends one body past a boundary: 5 + 1020 = 1025, then 1537, one more than the capacity
// of 1536, then 2049, one more than 2048. The last ball of the second and third batch therefore
// forces a growth.
TEST_F(World, SlotCapacityGrowsInSteps) {
  std::vector<RigidBody*> added;
  for (int i = 0; i < 1020; ++i) added.push_back(AddBall({float(i), 1, 0}, 0.4f));
  EXPECT_EQ(world->bodyCount, 1025);
  EXPECT_EQ(world->slotCapacity, 1536);
  for (int i = 0; i < 512; ++i) added.push_back(AddBall({float(i), 3, 0}, 0.4f));
  EXPECT_EQ(world->slotCapacity, 2048);
  EXPECT_EQ(world->bodyCount, 1537);
  for (int i = 0; i < 512; ++i) added.push_back(AddBall({float(i), 5, 0}, 0.4f));
  EXPECT_EQ(world->slotCapacity, 3072);
  ExpectSlotListsConsistent(world);
  // The end points added before each growth survived it.
  world->Step(1.0f / 60);
  // Each body has two end points, so 2 x 2049 = 4098 are expected here.
  EXPECT_EQ(world->endPointCount, 2 * world->bodyCount);
}

TEST_F(World, VacatedSlotIsReusedLowestFirst) {
  RigidBody* a = AddBall({0, 1, 0}, 0.5f);  // slot 5
  RigidBody* b = AddBall({2, 1, 0}, 0.5f);  // slot 6
  EXPECT_EQ(a->worldSlot, 5);
  world->Step(1.0f / 60);
  // Slot 3 lies below those of both balls, so the next add must pick it rather than slot 7, which
  // has not been used yet.
  world->RemoveBody(PhysWallBodies[2]);  // slot 3
  EXPECT_EQ(PhysWallBodies[2]->worldSlot, -1);
  EXPECT_EQ(PhysWallBodies[2]->shapeInstanceCount, 0);
  EXPECT_EQ(world->bodyCount, 6);
  RigidBody* c = AddBall({4, 1, 0}, 0.5f);
  EXPECT_EQ(c->worldSlot, 3);
  EXPECT_EQ(b->worldSlot, 6);
  ExpectSlotListsConsistent(world);

  // Removing a body that is not in the world changes nothing.
  RigidBody* outside = AddBall({0, 9, 0}, 0.5f, 1.0f, false);
  // One of these was built without being added, the other was taken out above. The count stays at
  // 5 - 1 + 3 = 7.
  world->RemoveBody(outside);
  world->RemoveBody(PhysWallBodies[2]);
  EXPECT_EQ(world->bodyCount, 7);
  ExpectSlotListsConsistent(world);
}

TEST_F(World, ClearLeavesEveryRemovedBodyOutsideTheWorld) {
  RigidBody* a = AddBall({0, 1, 0}, 0.5f);
  world->Step(1.0f / 60);
  world->Clear();
  EXPECT_EQ(a->worldSlot, -1);
  EXPECT_EQ(PhysLevelBody->worldSlot, -1);
  EXPECT_EQ(a->shapeInstanceCount, 0);
  EXPECT_EQ(world->bodyCount, 0);
  // Clear gives up the slots themselves, not just the bodies in them. The ball's record outlives
  // it and can be added again.
  EXPECT_EQ(world->slotCapacity, 0);
  EXPECT_EQ(world->pairCount, 0);
  // The owners add their bodies again.
  ResetPhysicsWorld();
  // The reset has put the level and walls back into slots 0 to 4, so the ball gets slot 5 as
  // before.
  EXPECT_EQ(world->AddBody(a), a);
  EXPECT_EQ(a->worldSlot, 5);
}

TEST_F(World, FailedAllocationLeavesTheBodyOut) {
  // A world created without a reset has no slots yet, so the first add has to allocate them. The
  // fixture's pointer must be set again because the old world is gone.
  DestroyPhysicsWorld();
  ASSERT_TRUE(CreatePhysicsWorld(nullptr));
  world = CurrentPhysicsWorld;
  RigidBody* body = AddBall({0, 1, 0}, 0.5f, 1.0f, false);
  // Failing after 0 to 4 successful allocations breaks the add at its first to fifth one. Capacity
  // must be 0 after each try: a growth that only partly succeeds is undone as a whole.
  for (long allowed : {0L, 1L, 2L, 3L, 4L}) {
    SetPhysAllocFailAfter(allowed);
    EXPECT_EQ(world->AddBody(body), nullptr) << allowed;
    SetPhysAllocFailAfter(-1);
    EXPECT_EQ(body->worldSlot, -1);
    EXPECT_EQ(world->slotCapacity, 0);
    EXPECT_EQ(world->bodyCount, 0);
  }
  EXPECT_EQ(world->AddBody(body), body);

  // Shape instances that cannot be allocated are not written.
  RigidBody* other = AddBall({3, 1, 0}, 0.5f, 1.0f, false);
  // Dropping the instances first forces the update to allocate.
  other->FreeShapeInstances();
  SetPhysAllocFailAfter(0);
  EXPECT_FALSE(other->UpdateShapeInstances());
  SetPhysAllocFailAfter(-1);
  EXPECT_EQ(other->shapeInstanceCount, 0);
  EXPECT_EQ(other->shapeInstances, nullptr);
}

TEST_F(World, SlotListsStaySortedUnderRandomAddAndRemove) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::vector<RigidBody*> pool;
  for (int i = 0; i < 300; ++i)
    pool.push_back(AddBall({float(i % 20), 1.0f + float(i / 20), 0}, 0.3f, 1.0f, false));
  std::vector<RigidBody*> in;
  for (int round = 0; round < 3000; ++round) {
    RigidBody* b = pool[rng() % pool.size()];
    // Each round flips one body in or out, and the vector mirrors what the world should hold.
    if (b->worldSlot >= 0) {
      world->RemoveBody(b);
      in.erase(std::find(in.begin(), in.end(), b));
    } else {
      ASSERT_EQ(world->AddBody(b), b);
      in.push_back(b);
    }
    if (round % 7 == 0) world->Step(1.0f / 60);
    // Rounds divisible by both 7 and 50 come every 350, so most checks see the lists between
    // steps, with changes still waiting, and a few right after one.
    if (round % 50 == 0) ExpectSlotListsConsistent(world);
  }
  world->Step(1.0f / 60);
  ExpectSlotListsConsistent(world);
  EXPECT_EQ(world->bodyCount, 5 + int(in.size()));
}

TEST_F(World, BodiesRemovedAndAddedAgainBetweenStepsAllMove) {
  // A quick restart: every owner takes its body out and puts it back, maybe
  // more than once, before the next step.
  std::vector<RigidBody*> balls;
  for (int i = 0; i < 700; ++i) balls.push_back(AddBall({float(i % 30) * 2, 5, float(i / 30) * 2}, 0.4f));
  world->Step(1.0f / 60);
  for (int round = 0; round < 3; ++round) {
    for (RigidBody* b : balls) world->RemoveBody(b);
    for (RigidBody* b : balls) ASSERT_EQ(world->AddBody(b), b);
  }
  // The 2100 repeated adds must not pile up more live entries than there are slots.
  EXPECT_LE(world->liveCount, world->slotCapacity);
  // With the speed set to zero, only gravity in the next step can make it negative. A ball the
  // step passed over would stay at exactly 0 and fail.
  for (RigidBody* b : balls) b->linearVelocity = Vec3{0, 0, 0};
  world->Step(1.0f / 60);
  for (RigidBody* b : balls) ASSERT_LT(b->linearVelocity.y, 0.0f);
  ExpectSlotListsConsistent(world);
}

TEST_F(World, ExplosionsQueueAndExpire) {
  PhysExplosion ex;
  ex.remainingTime = 0.05f;
  world->AddExplosion(&ex);
  EXPECT_EQ(ex.activate, 1);
  world->Step(1.0f / 60);
  EXPECT_EQ(ex.activate, 0);
  EXPECT_NE(world->explosionHead, nullptr);
  // 0.05 s is about three steps of 1/60 s. Four are run in all, so rounding in the countdown does
  // not matter.
  for (int i = 0; i < 3; ++i) world->Step(1.0f / 60);
  EXPECT_EQ(world->explosionHead, nullptr);  // dropped; the record stays the owner's
  EXPECT_EQ(world->explosionTail, nullptr);
}

TEST_F(World, JointNodes) {
  // These addresses point at nothing. They work because adding and removing only store and compare
  // the pointers, so the world must not be stepped while they are listed.
  auto* j1 = reinterpret_cast<PhysJoint*>(0x1000);
  auto* j2 = reinterpret_cast<PhysJoint*>(0x2000);
  ASSERT_TRUE(world->AddJoint(j1));
  ASSERT_TRUE(world->AddJoint(j2));
  world->RemoveJointOf(reinterpret_cast<PhysJoint*>(0x3000));  // not listed: ignored
  world->RemoveJointOf(j1);
  ASSERT_NE(world->jointHead, nullptr);
  // The head was removed, so the one node left must be both head and tail, with no link back.
  EXPECT_EQ(world->jointHead->joint, j2);
  EXPECT_EQ(world->jointTail, world->jointHead);
  EXPECT_EQ(world->jointHead->prev, nullptr);
  world->RemoveJointOf(j2);
  EXPECT_EQ(world->jointHead, nullptr);
  EXPECT_EQ(world->jointTail, nullptr);
}
