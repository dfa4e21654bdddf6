/*
 * Checks the contact solver by its effects: small scenes are stepped at 60 Hz and read back
 * through body state, the world's pass counts and its contact list. Where contact is wanted at
 * once, bodies start slightly inside each other, so the first step already has something to solve.
 * Gravity is switched off where it would blur the speed or force under test. The memory test
 * builds a fresh scene for each point at which allocation starts to fail, so that one failure
 * cannot influence the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/collision/contact.h"
#include "physics/phys_memory.h"
#include "physics/wheel.h"
#include "physics_fixture.h"

namespace {

class Solver : public phystest::WorldFixture {};

constexpr float kDt = 1.0f / 60.0f;

// Half is added before the cut to an integer, so a product landing just under a whole number loses
// no step: 4.0 s gives 240.5 and so 240 steps.
void StepFor(PhysicsWorld* w, float seconds) {
  for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) w->Step(kDt);
}

}  // namespace

TEST_F(Solver, PassCountsWithoutContacts) {
  AddBall({0, 50, 0}, 0.5f);
  world->Step(kDt);
  EXPECT_EQ(world->collisionPasses, 1);
  EXPECT_EQ(world->contactPasses, 5);
  // Any joint node, even a broken one, makes every solve run all 30 passes.
  ASSERT_TRUE(world->AddJoint(nullptr));
  world->Step(kDt);
  EXPECT_EQ(world->contactPasses, 30);
}

TEST_F(Solver, BoxComesToRestOnAPlaneWithinTheMargin) {
  AddGround(0);
  RigidBody* box = AddBox({0, 1.2f, 0}, {1, 1, 1});
  box->orientation = QuatFromRotationVector(Vec3{0.05f, 0, 0.03f});
  StepFor(world, 4.0f);
  EXPECT_NEAR(box->position.y, 0.5f, 0.005f);
  EXPECT_LT(Length(box->linearVelocity), 1e-3f);
  // w is the cosine of half the angle, so 1e-4 allows a turn of about 0.028 radians, yaw included.
  // A quaternion and its negative are the same rotation, hence the absolute value.
  EXPECT_NEAR(std::fabs(box->orientation.w), 1.0f, 1e-4);  // lies flat
  EXPECT_EQ(box->sleepState, kSleepAsleep);
}

TEST_F(Solver, StackOfFiveBoxesStandsForTenSeconds) {
  AddGround(0);
  std::vector<RigidBody*> stack;
  // Unit boxes with centres 0.5 to 4.5 just touch from the start, so the checks below measure
  // drift, not a drop.
  for (int i = 0; i < 5; ++i) stack.push_back(AddBox({0, 0.5f + 1.0f * float(i), 0}, {1, 1, 1}));
  StepFor(world, 10.0f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(stack[i]->position.y, 0.5f + 1.0f * float(i), 0.03f) << i;
    EXPECT_LT(std::hypot(stack[i]->position.x, stack[i]->position.z), 0.05f) << i;
    EXPECT_EQ(stack[i]->sleepState, kSleepAsleep) << i;
  }
}

TEST_F(Solver, RestitutionBounces) {
  AddGround(0);
  struct Case {
    // The ball falls 2.5 before it touches. Keeping 0.8 of its speed it would rise 0.64 x 2.5 =
    // 1.6, to a centre height of 2.1; with no bounce the centre stays near 0.5.
    float restitution, minApex, maxApex;
  } cases[] = {{0.8f, 1.2f, 2.3f}, {0.0f, 0.0f, 0.52f}};
  float x = 0;
  for (const Case& c : cases) {
    RigidBody* ball = AddBall({x, 3.0f, 0}, 0.5f);
    ball->restitution = c.restitution;
    bool bounced = false;
    float apex = 0;
    for (int i = 0; i < 240; ++i) {
      const float vy = ball->linearVelocity.y;
      world->Step(kDt);
      // Gravity only makes vy more negative, so losing over half the falling speed in one step
      // takes a contact. This also holds for the ball that does not bounce.
      if (vy < -1 && ball->linearVelocity.y > vy * 0.5f) bounced = true;  // the impact
      if (bounced && i < 200) apex = std::max(apex, ball->position.y);
    }
    EXPECT_GE(apex, c.minApex) << c.restitution;
    EXPECT_LE(apex, c.maxApex) << c.restitution;
    x += 10;
  }
}

TEST_F(Solver, FrictionlessContactsLeaveTheSlideAlone) {
  AddGround(0);
  RigidBody* ice = AddBox({0, 0.499f, 0}, {1, 1, 1});
  ice->friction = 0;
  ice->linearVelocity = Vec3{2, 0, 0};
  RigidBody* rough = AddBox({0, 0.499f, 10}, {1, 1, 1});
  rough->linearVelocity = Vec3{2, 0, 0};
  StepFor(world, 1.0f);
  EXPECT_NEAR(ice->linearVelocity.x, 2.0f, 1e-3);
  EXPECT_NEAR(ice->angularVelocity.z, 0.0f, 1e-3);
  EXPECT_LT(std::fabs(rough->linearVelocity.x), 0.05f);
}

TEST_F(Solver, CollisionPassesOnlyForClosingSpeedsAboveFiveHundredths) {
  world->gravity = Vec3{0, 0, 0};
  AddGround(0);
  // The two speeds lie on either side of the threshold. Each ball is removed after its step, so
  // the count belongs to one contact speed.
  for (float speed : {0.04f, 0.06f}) {
    RigidBody* ball = AddBall({speed * 100, 0.499f, 0}, 0.5f);
    ball->restitution = 0.5f;
    ball->linearVelocity = Vec3{0, -speed, 0};
    world->Step(kDt);
    EXPECT_EQ(world->collisionPasses > 1, speed > 0.05f) << speed;
    world->RemoveBody(ball);
  }
}

TEST_F(Solver, LightWheellessBodyWedgedAgainstAVehicleSlides) {
  world->gravity = Vec3{0, 0, 0};
  PhysWheel wheel;
  RigidBody* car = AddBox({0, 3, 0}, {2, 1, 4}, 200.0f);
  car->wheels = &wheel;
  car->wheelCount = 1;
  // The prop spans x 0.99 to 1.99, between the car's side at 1.0 and the wall's at 1.98: an
  // overlap of 0.01 with each.
  RigidBody* prop = AddBox({1.49f, 3, 0}, {1, 1, 1}, 20.0f);
  RigidBody* wall = AddBox({2.48f, 3, 0}, {1, 1, 1}, 20.0f);
  world->Step(kDt);
  ASSERT_EQ(prop->touchingPairs, 2);
  bool sawFrictionless = false;
  for (int i = 0; i < world->contactCount; ++i) {
    const PhysContact& c = world->contacts[i];
    // Either body may come first in a contact, so both orders are tested.
    if ((c.bodyA == car && c.bodyB == prop) || (c.bodyA == prop && c.bodyB == car)) {
      EXPECT_EQ(c.friction, 0.0f);
      sawFrictionless = true;
    } else if (c.bodyA == prop || c.bodyB == prop) {
      EXPECT_EQ(c.friction, 1.0f);
    }
  }
  EXPECT_TRUE(sawFrictionless);
  (void)wall;
  // The wheel is a local of this test and goes before the fixture does, so the body must not keep
  // its address.
  car->wheels = nullptr;
  car->wheelCount = 0;
}

TEST_F(Solver, BodiesMovedByCodeCarryAndPushWithTheirVelocity) {
  // Bodies moved by code (neither dynamic nor with mass) slide along x: friction
  // carries a box resting on one, the front face of another pushes a box ahead.
  auto movedByCode = [&](const Vec3& p, const Vec3& e) {
    RigidBody* b = AddBox(p, e, 0.0f);
    b->motionType = 1;
    b->linearVelocity = Vec3{2, 0, 0};
    return b;
  };
  // The mover is shifted by hand after each step, and its matrices must follow its position before
  // the next one. Thirty steps move it 1 unit.
  auto stepAndMove = [&](RigidBody* mover) {
    for (int i = 0; i < 30; ++i) {
      world->Step(kDt);
      mover->position += mover->linearVelocity * kDt;
      mover->UpdateMatrices();
    }
  };
  RigidBody* platform = movedByCode({0, 0, 0}, {6, 0.5f, 6});
  RigidBody* rider = AddBox({0, 0.749f, 0}, {1, 1, 1});
  stepAndMove(platform);
  EXPECT_NEAR(rider->linearVelocity.x, 2.0f, 0.05f);
  EXPECT_NEAR(rider->position.x - platform->position.x, 0.0f, 0.3f);  // the lag of its start

  world->gravity = Vec3{0, 0, 0};
  RigidBody* pusher = movedByCode({0, 20, 20}, {1, 1, 1});
  RigidBody* ahead = AddBox({0.999f, 20, 20}, {1, 1, 1});
  stepAndMove(pusher);
  EXPECT_GT(ahead->linearVelocity.x, 1.9f);
  EXPECT_GT(ahead->position.x - pusher->position.x, 0.95f);
}

// A step whose allocations fail from some point on drops contacts but keeps
// gravity, and the next step has its memory again: after a step that made
// the solver's work arrays, with 80 more boxes to grow them, and at the very
// first step, where they are made (a pair the broadphase could not keep
// stays untested then, as it would).
TEST(SolverMemory, AStepWithoutMemoryDropsContactsButKeepsGravity) {
  for (bool first : {false, true}) {
    // Each round lets one more allocation through before the rest fail, so the failure reaches a
    // later point of the step.
    for (long allowed = 0; allowed < (first ? 24 : 7); ++allowed) {
      phystest::PhysicsScene scene;
      scene.AddGround(0);
      RigidBody* resting = scene.AddBox({0, 0.499f, 0}, {1, 1, 1});
      RigidBody* falling = scene.AddBall({20, 30, 0}, 0.5f);
      if (!first) {
        scene.world->Step(kDt);
        for (int i = 0; i < 80; ++i)
          scene.AddBox({float(i % 9) * 1.01f, 1.497f, float(i / 9) * 1.01f}, {1, 1, 1});
      }
      const float vy = falling->linearVelocity.y;
      SetPhysAllocFailAfter(allowed);
      scene.world->Step(kDt);
      SetPhysAllocFailAfter(-1);
      // The ball at x = 20 is clear of the boxes, which end near x = 8.6, so only gravity can
      // change its speed.
      EXPECT_LT(falling->linearVelocity.y, vy) << first << " " << allowed;
      EXPECT_LE(scene.world->contactCount, scene.world->contactCapacity);
      EXPECT_TRUE(std::isfinite(resting->position.y));
      const float vy2 = falling->linearVelocity.y;
      scene.world->Step(kDt);  // and the next step has its memory again
      EXPECT_LT(falling->linearVelocity.y, vy2) << first << " " << allowed;
      if (!first) {
        EXPECT_GT(scene.world->contactCount, 0) << allowed;
      }
    }
  }
}
