/*
 * Steps a small world one 1/60 s frame at a time and checks how a PhysJoint holds two bodies: a
 * ball joint on a static post or between two free balls, and an attached part that follows its
 * carrier until twist or load breaks the joint. Each test fills the fixture's single joint record,
 * by hand or through AttachPart, passes its address to AddJoint, then reads the bodies and the
 * record after Step. The world's list refers to that record, so it has to be removed before it is
 * reset or destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/joint.h"
#include "physics_fixture.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class Joints : public phystest::WorldFixture {
 protected:
  void TearDown() override {
    // The records belong to the test: take them out of the world first.
    world->RemoveJointOf(&joint);
  }
  void StepFor(float seconds) {
    for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) world->Step(kDt);
  }
  Vec3 WorldAnchor(const RigidBody* b, const Vec3& anchor) const {
    return MulRow(anchor, b->rotation) + b->position;
  }
  // An attached part: a small ball hung 1.5 above a carrier box's centre.
  void AttachPart(RigidBody* carrier, float partDensity = 1.0f) {
    part = AddBall(carrier->position + Vec3{0, 1.5f, 0}, 0.2f, partDensity);
    joint.bodyA = carrier;
    joint.bodyB = part;
    joint.type = kJointAttached;
    joint.anchorA = Vec3{0, 1.5f, 0};
    joint.anchorB = Vec3{0, 0, 0};
    joint.axisA = joint.axisB = Vec3{0, 1, 0};
    ASSERT_TRUE(world->AddJoint(&joint));
  }

  PhysJoint joint;
  RigidBody* part = nullptr;
};

}  // namespace

TEST_F(Joints, BallJointHoldsAPendulumOnAStaticBody) {
  RigidBody* post = AddBox({0, 5, 0}, {0.2f, 0.2f, 0.2f}, 0.0f);
  RigidBody* bob = AddBall({2, 5, 0}, 0.2f);
  joint.bodyA = post;
  joint.bodyB = bob;
  // From the bob at (2, 5, 0) this anchor lands on (0, 5, 0), the post's centre, which makes the
  // pendulum 2 long.
  joint.anchorB = Vec3{-2, 0, 0};
  ASSERT_TRUE(world->AddJoint(&joint));
  // Released level, a pendulum of length 2 reaches its bottom at y = 3 after about 0.84 s, well
  // within the 120 steps.
  float lowest = 5;
  for (int i = 0; i < 120; ++i) {
    world->Step(kDt);
    lowest = std::min(lowest, bob->position.y);
    EXPECT_NEAR(Length(bob->position - Vec3{0, 5, 0}), 2.0f, 0.05f) << i;
  }
  EXPECT_LT(lowest, 3.2f);  // swung down through the bottom
  EXPECT_TRUE(joint.active);
  // The static body is not moved.
  EXPECT_EQ(post->position, (Vec3{0, 5, 0}));
  EXPECT_EQ(post->linearVelocity, (Vec3{0, 0, 0}));
  EXPECT_EQ(world->contactPasses, 30);
}

TEST_F(Joints, CoincidentAnchorsOnlyMatchTheVelocities) {
  world->gravity = Vec3{0, 0, 0};
  RigidBody* a = AddBall({0, 5, 0}, 0.3f);
  RigidBody* b = AddBall({2, 5, 0}, 0.3f);
  // Both balls have the same radius and density, so equal masses let the momentum check below
  // simply add their y speeds.
  b->linearVelocity = Vec3{0, 1, 0};
  joint.bodyA = a;
  joint.bodyB = b;
  joint.anchorA = Vec3{1, 0, 0};
  joint.anchorB = Vec3{-1, 0, 0};
  ASSERT_TRUE(world->AddJoint(&joint));
  world->Step(kDt);
  EXPECT_EQ(joint.separation, 0.0f);
  EXPECT_EQ(joint.separationDirection, (Vec3{0, 0, 0}));
  const Vec3 p = joint.jointPoint;
  // The arm comes first in the cross product; swapping the operands would flip the sign of the
  // spin term.
  const Vec3 va = a->linearVelocity + Cross(p - a->position, a->angularVelocity);
  const Vec3 vb = b->linearVelocity + Cross(p - b->position, b->angularVelocity);
  EXPECT_LT(Length(vb - va), 0.01f);
  // Momentum is kept: the two share the push.
  EXPECT_NEAR(a->linearVelocity.y + b->linearVelocity.y, 1.0f, 1e-4f);
}

TEST_F(Joints, AttachedPartFollowsItsCarrierWithoutForcesOfItsOwn) {
  AddGround(0);
  RigidBody* carrier = AddBox({0, 0.5f, 0}, {2, 1, 3}, 1.0f);
  carrier->friction = 0.2f;
  AttachPart(carrier);
  carrier->linearVelocity = Vec3{4, 0, 0};
  for (int i = 0; i < 90; ++i) {
    world->Step(kDt);
    EXPECT_LT(Length(part->position - WorldAnchor(carrier, joint.anchorA)), 0.06f) << i;
  }
  EXPECT_TRUE(joint.active);
  EXPECT_GT(carrier->position.x, 1.0f);
  EXPECT_LT(LengthSq(joint.accumulatedLoad), kJointBreakLoadSq);
}

TEST_F(Joints, AttachedPartBreaksWhenTwistedPastThirtyDegrees) {
  struct Case {
    float degrees;
    bool breaks;
  } cases[] = {{29.0f, false}, {31.0f, true}};
  float x = 0;
  for (const Case& c : cases) {
    RigidBody* carrier = AddBox({x, 5, 0}, {1, 1, 1}, 0.0f);
    AttachPart(carrier);
    // The turn is about z while both joint axes are y, so the angle between the axes equals
    // c.degrees.
    part->orientation = QuatFromRotationVector(Vec3{0, 0, c.degrees * 3.1415927f / 180});
    world->Step(kDt);
    EXPECT_EQ(!joint.active, c.breaks) << c.degrees;
    // In the step that breaks it the part still had no forces ...
    EXPECT_NEAR(part->linearVelocity.y, 0.0f, 1e-4f) << c.degrees;
    world->Step(kDt);
    // ... from the next one on it falls.
    if (c.breaks) {
      EXPECT_NEAR(part->linearVelocity.y, -9.81f * kDt, 1e-3f);
    } else {
      EXPECT_NEAR(part->linearVelocity.y, 0.0f, 1e-3f);
    }
    world->RemoveJointOf(&joint);
    // AttachPart sets only some fields, so a fresh record keeps the broken state of one case out
    // of the next.
    joint = PhysJoint{};
    x += 10;
  }
}

TEST_F(Joints, AttachedPartBreaksUnderTooMuchLoad) {
  struct Case {
    float jerk;  // sudden change of the carrier's speed
    bool breaks;
  } cases[] = {{5.0f, false}, {60.0f, false}, {200.0f, true}};
  float x = 0;
  for (const Case& c : cases) {
    world->gravity = Vec3{0, 0, 0};
    RigidBody* carrier = AddBox({x, 5, 0}, {1, 1, 1}, 2000.0f);
    AttachPart(carrier, 2000.0f);  // part mass 67: a jerk of 125 asks for the breaking load
    world->Step(kDt);
    ASSERT_TRUE(joint.active);
    // Setting the speed directly leaves the part behind, and the joint must make up the whole
    // difference in one step; without gravity that is its only load.
    carrier->linearVelocity = Vec3{0, 0, c.jerk};
    world->Step(kDt);
    EXPECT_EQ(!joint.active, c.breaks) << c.jerk;
    if (!c.breaks) {
      EXPECT_NEAR(part->linearVelocity.z, carrier->linearVelocity.z, 0.02f * c.jerk) << c.jerk;
    }
    world->RemoveJointOf(&joint);
    joint = PhysJoint{};
    x += 10;
  }
}

TEST_F(Joints, ABrokenJointStaysInTheListUntilItsOwnerRemovesIt) {
  RigidBody* carrier = AddBox({0, 5, 0}, {1, 1, 1}, 0.0f);
  AttachPart(carrier);
  joint.active = 0;
  world->Step(kDt);
  // An inactive joint still counts here: 30 passes while the list holds a record, 5 once it is
  // empty.
  EXPECT_EQ(world->contactPasses, 30);
  EXPECT_NEAR(part->linearVelocity.y, -9.81f * kDt, 1e-3f);  // free: gravity acts
  ASSERT_NE(world->jointHead, nullptr);
  EXPECT_EQ(world->jointHead->joint, &joint);
  // TearDown removes the same record again, so RemoveJointOf has to accept a joint that is no
  // longer listed.
  world->RemoveJointOf(&joint);
  EXPECT_EQ(world->jointHead, nullptr);
  world->Step(kDt);
  EXPECT_EQ(world->contactPasses, 5);
}
