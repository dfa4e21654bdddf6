/*
 * Checks which body pairs produce contacts in a step and how the world stores them. The first
 * tests place overlapping boxes with gravity off, so that they stay where they were put, step the
 * world and count contacts or read the touch flags and pair counts. The later ones call AddContact
 * and AddWheelContact directly, without a step, to pin how an entry is clamped, turned round,
 * linked, replaced, or refused when the array cannot grow.
 */
#include <gtest/gtest.h>

#include "physics/collision/contact.h"
#include "physics/phys_memory.h"
#include "physics/wheel.h"
#include "physics_fixture.h"

namespace {

class Collide : public phystest::WorldFixture {
 public:
  void SetUp() override {
    WorldFixture::SetUp();
    world->gravity = Vec3{0, 0, 0};
  }
  int ContactsBetween(const RigidBody* a, const RigidBody* b) const {
    // Either order of the bodies counts. Passing nullptr for b finds contacts with the static
    // ground, which are stored with no second body.
    int n = 0;
    for (int i = 0; i < world->contactCount; ++i) {
      const PhysContact& c = world->contacts[i];
      if ((c.bodyA == a && c.bodyB == b) || (c.bodyA == b && c.bodyB == a)) ++n;
    }
    return n;
  }
};

constexpr float kDt = 1.0f / 60.0f;

}  // namespace

TEST_F(Collide, PairFilters) {
  struct Case {
    const char* what;
    void (*setup)(RigidBody* a, RigidBody* b);
    bool contacts;
  } cases[] = {
      {"plain", [](RigidBody*, RigidBody*) {}, true},
      {"same compound id", [](RigidBody* a, RigidBody* b) { a->compoundId = b->compoundId = 7; }, false},
      {"different compound ids", [](RigidBody* a, RigidBody* b) { a->compoundId = 7, b->compoundId = 8; },
       true},
      {"mask without the other's group", [](RigidBody* a, RigidBody*) { a->collisionMask = ~1u; }, false},
      {"other group in the mask", [](RigidBody* a, RigidBody* b) { b->groupBits = 2, a->collisionMask = 2; },
       true},
      {"disabled", [](RigidBody* a, RigidBody*) { a->enabled = 0; }, false},
      {"both asleep", [](RigidBody* a, RigidBody* b) { a->sleepState = b->sleepState = kSleepAsleep; },
       false},
      {"one asleep", [](RigidBody* a, RigidBody*) { a->sleepState = kSleepAsleep; }, true},
  };
  // The pairs stay in the world, so each case moves 10 units along x to keep clear of the earlier
  // ones. Within a pair the unit boxes overlap by 0.1 on x and 0.8 on y.
  float x = 0;
  for (const Case& c : cases) {
    RigidBody* a = AddBox({x, 3, 0}, {1, 1, 1});
    RigidBody* b = AddBox({x + 0.9f, 3.2f, 0}, {1, 1, 1});
    c.setup(a, b);
    world->Step(kDt);
    EXPECT_EQ(ContactsBetween(a, b) > 0, c.contacts) << c.what;
    x += 10;
  }
}

TEST_F(Collide, StaticGroundNeverTestsASleepingBody) {
  AddGround(0);
  // Sunk by 0.001 into the plane, so there is a contact from the first step on although gravity is
  // off.
  RigidBody* box = AddBox({0, 0.499f, 0}, {1, 1, 1});
  world->Step(kDt);
  EXPECT_GT(ContactsBetween(box, nullptr), 0);
  for (int i = 0; i < 150 && box->sleepState != kSleepAsleep; ++i) world->Step(kDt);
  ASSERT_EQ(box->sleepState, kSleepAsleep);
  world->Step(kDt);
  EXPECT_EQ(ContactsBetween(box, nullptr), 0);
  // An awake body still collides with it and wakes it.
  RigidBody* other = AddBox({0.5f, 1.45f, 0}, {1, 1, 1});
  world->Step(kDt);
  EXPECT_GT(ContactsBetween(box, other), 0);
  world->Step(kDt);
  EXPECT_EQ(box->sleepState, kSleepAwake);
}

TEST_F(Collide, TriggerBodiesOnlyGetTouched) {
  RigidBody* trigger = AddBox({0, 3, 0}, {1, 1, 1});
  trigger->triggerFlag = 1;
  trigger->triggerMask = 1;  // meets the box's group
  RigidBody* box = AddBox({0.8f, 3, 0}, {1, 1, 1});
  world->Step(kDt);
  EXPECT_EQ(trigger->touched, 1);
  EXPECT_EQ(box->touched, 0);
  EXPECT_EQ(ContactsBetween(trigger, box), 0);
  EXPECT_EQ(trigger->touchingPairs, 1);
  EXPECT_EQ(box->linearVelocity, (Vec3{0, 0, 0}));  // passed through

  trigger->triggerMask = 2;  // does not meet the group: an ordinary pair
  world->Step(kDt);
  // touched speaks for the last step alone: the 1 from the step before is gone, although the boxes
  // still overlap.
  EXPECT_EQ(trigger->touched, 0);
  EXPECT_GT(ContactsBetween(trigger, box), 0);
}

TEST_F(Collide, TouchingPairCountCountsPairsNotContacts) {
  AddGround(0);
  RigidBody* box = AddBox({0, 0.499f, 0}, {1, 1, 1});
  RigidBody* top = AddBox({0, 1.497f, 0}, {1, 1, 1});
  world->Step(kDt);
  // The two touching faces give at least 8 contacts, yet box counts 2 pairs, ground and top, and
  // top counts 1.
  EXPECT_GE(world->contactCount, 8);
  EXPECT_EQ(box->touchingPairs, 2);
  EXPECT_EQ(top->touchingPairs, 1);
}

TEST_F(Collide, AddContactClampsSwapsAndLinksThePairOnce) {
  RigidBody* a = AddBox({0, 3, 0}, {1, 1, 1});
  RigidBody* b = AddBox({5, 3, 0}, {1, 1, 1});
  RigidBody* c = AddBox({10, 3, 0}, {1, 1, 1});
  const uint32_t flags = ContactTopByte(kFeatureHull, kFeatureSphere) | 7;
  ASSERT_TRUE(world->AddContact(flags, a, b, {1, 2, 3}, {0, 1, 0}, -3.0f));
  ASSERT_TRUE(world->AddContact(flags, a, b, {1, 2, 3}, {0, 1, 0}, 0.5f));
  ASSERT_TRUE(world->AddContact(flags, nullptr, c, {4, 5, 6}, {1, 0, 0}, -0.2f));
  ASSERT_TRUE(world->AddContact(flags, PhysLevelBody, a, {4, 5, 6}, {1, 0, 0}, -0.2f));
  const PhysContact* k = world->contacts;
  // The depth is held between -1 and 0: -3 becomes -1, and the positive 0.5 becomes 0.
  EXPECT_EQ(k[0].depth, -1.0f);
  EXPECT_EQ(k[1].depth, 0.0f);
  // The static world as the first body: stored the other way round.
  EXPECT_EQ(k[2].bodyA, c);
  EXPECT_EQ(k[2].bodyB, nullptr);
  EXPECT_EQ(k[2].normal, (Vec3{-1, 0, 0}));
  // Turning a contact round swaps the two feature kinds as well as negating the normal; the low
  // bits, here 7, stay.
  EXPECT_EQ(k[2].flags, ContactTopByte(kFeatureSphere, kFeatureHull) | 7);
  EXPECT_EQ(k[3].bodyA, a);
  EXPECT_EQ(k[3].bodyB, PhysLevelBody);
  // Only the first contact of the pair is linked into the per-slot lists.
  const int32_t lo = a->worldSlot, hi = b->worldSlot;
  EXPECT_EQ(k[0].lowerSlot, lo);
  EXPECT_EQ(k[0].higherSlot, hi);
  EXPECT_EQ(world->slots[lo].firstContactLower, 0);
  EXPECT_EQ(world->slots[hi].firstContactHigher, 0);
  EXPECT_EQ(k[0].nextLower, -1);
  EXPECT_EQ(k[1].nextLower, -1);
  EXPECT_EQ(k[2].lowerSlot, -1);

  // A body acting as the static world is stored as none.
  c->actsAsStatic = 1;
  ASSERT_TRUE(world->AddContact(flags, c, a, {0, 0, 0}, {0, 0, 1}, -0.1f));
  EXPECT_EQ(world->contacts[4].bodyA, a);
  EXPECT_EQ(world->contacts[4].bodyB, nullptr);
  EXPECT_EQ(world->contacts[4].normal, (Vec3{0, 0, -1}));
}

TEST_F(Collide, WheelKeepsItsLongestHit) {
  PhysWheel wheels[2];
  RigidBody* car = AddBox({0, 3, 0}, {1, 1, 1});
  car->wheels = wheels;
  car->wheelCount = 2;
  world->BeginContacts();
  // The low bits choose the wheel: 1 means wheels[1], and wheels[0] stays without a contact.
  const uint32_t flags = ContactTopByte(kFeaturePlane, kFeatureWheel) | 1;
  ASSERT_TRUE(world->AddWheelContact(car, nullptr, {0, 0, 0}, {0, -1, 0}, 0.3f, flags, 0, 0, -1));
  EXPECT_EQ(wheels[1].contactIndex, 0);
  EXPECT_FALSE(world->AddWheelContact(car, nullptr, {0, 1, 0}, {0, -1, 0}, 0.2f, flags, 0, 0, -1));
  // An equal length still replaces the held hit, while the shorter 0.2 above was refused. The
  // replacement reuses contact 0, so contactCount stays 1 and the wheel's index stays valid.
  EXPECT_TRUE(
      world->AddWheelContact(car, PhysLevelBody, {0, 2, 0}, {0, -1, 0}, 0.3f, flags, 0.25f, 0.5f, 77));
  EXPECT_EQ(world->contactCount, 1);
  EXPECT_EQ(world->contacts[0].point, (Vec3{0, 2, 0}));
  EXPECT_EQ(world->contacts[0].bodyB, PhysLevelBody);
  EXPECT_EQ(world->contacts[0].depth, 0.0f);
  EXPECT_EQ(wheels[1].surfaceId, 77);
  EXPECT_EQ(wheels[1].hitV, 0.5f);
  EXPECT_EQ(wheels[1].suspensionLength, 0.3f);
  EXPECT_EQ(wheels[0].contactIndex, -1);
  // The wheels are a local array and the body lives until the fixture is torn down, so the pointer
  // is cleared before the array goes.
  car->wheels = nullptr;
  car->wheelCount = 0;
}

TEST_F(Collide, ContactArrayThatCannotGrowKeepsWhatItHolds) {
  RigidBody* a = AddBox({0, 3, 0}, {1, 1, 1});
  PhysWheel wheel;
  a->wheels = &wheel;
  a->wheelCount = 1;
  world->BeginContacts();
  ASSERT_TRUE(world->AddWheelContact(a, nullptr, {0, 1, 0}, {0, -1, 0}, 0.5f,
                                     ContactTopByte(kFeaturePlane, kFeatureWheel), 0, 0, -1));
  // Starts at 1 since the wheel's contact holds entry 0. Writing i into x lets the checks below
  // recognise the last entry.
  for (int i = 1; i < world->contactCapacity; ++i)
    ASSERT_TRUE(world->AddContact(ContactTopByte(kFeaturePlane, kFeatureHull), a, nullptr, {float(i), 0, 0},
                                  {0, -1, 0}, -0.01f));
  const int full = world->contactCount;
  ASSERT_EQ(full, world->contactCapacity);
  // From here the next allocation fails. Adding twice shows that a first refusal leaves the world
  // able to refuse again without losing its contacts.
  SetPhysAllocFailAfter(0);
  EXPECT_FALSE(world->AddContact(ContactTopByte(kFeaturePlane, kFeatureHull), a, nullptr, {}, {0, -1, 0}, 0));
  EXPECT_FALSE(world->AddContact(ContactTopByte(kFeaturePlane, kFeatureHull), a, nullptr, {}, {0, -1, 0}, 0));
  // Restored before the ASSERT below, which could otherwise leave the test early with allocations
  // still failing for later tests.
  SetPhysAllocFailAfter(-1);
  EXPECT_EQ(world->contactCount, full);
  ASSERT_NE(world->contacts, nullptr);
  EXPECT_EQ(world->contacts[wheel.contactIndex].point, (Vec3{0, 1, 0}));
  EXPECT_EQ(world->contacts[full - 1].point, (Vec3{float(full - 1), 0, 0}));
  // Growth works again once memory is back.
  EXPECT_TRUE(world->AddContact(ContactTopByte(kFeaturePlane, kFeatureHull), a, nullptr, {}, {0, -1, 0}, 0));
  a->wheels = nullptr;
  a->wheelCount = 0;
}
