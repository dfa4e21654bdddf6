/*
 * Checks what a whole world step does around the solver: the limits on its time, gravity,
 * explosions, disabling, and the way bodies and islands fall asleep and wake. The tests set body
 * state directly, step at 60 Hz and compare counts of steps with the waits in seconds, so 1.5 s is
 * 90 steps and 0.5 s is 30. Loops that wait for a sleep state have an upper limit, so a body that
 * stays awake fails a check instead of hanging the run. The last test hashes a mixed scene to
 * catch changes too small for the tolerances elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "bench_scenes.h"
#include "physics/wheel.h"
#include "physics_fixture.h"

namespace {

class Step : public phystest::WorldFixture {};

constexpr float kDt = 1.0f / 60.0f;

}  // namespace

TEST_F(Step, LongFramesAreSteppedAsOneTwelfthOfASecond) {
  RigidBody* b = AddBall({0, 50, 0}, 0.5f);
  world->Step(0.2f);
  EXPECT_EQ(world->dt, 0.083333336f);
  EXPECT_FLOAT_EQ(world->invDt, 12.0f);
  EXPECT_FLOAT_EQ(b->linearVelocity.y, -9.81f * 0.083333336f);
  // The position moves with the velocity already updated in this step, so the first step drops the
  // ball by g x dt x dt, about 0.068. Using the old velocity would leave it at 50.
  EXPECT_FLOAT_EQ(b->position.y, 50.0f - 9.81f * 0.083333336f * 0.083333336f);
  world->Step(0.05f);
  EXPECT_EQ(world->dt, 0.05f);
}

TEST_F(Step, NoTimeMeansNoCollisionSolveOrIntegration) {
  AddGround(0);
  RigidBody* b = AddBox({0, 0.49f, 0}, {1, 1, 1});
  b->linearVelocity = Vec3{1, -1, 0};
  world->Step(kDt);
  const int contacts = world->contactCount;
  ASSERT_GT(contacts, 0);
  const Vec3 v = b->linearVelocity, p = b->position;
  // Its two end points stay in the waiting list through the steps without time, which shows that
  // no collision phase ran; the real step at the end takes them in.
  RigidBody* late = AddBall({5, 5, 5}, 0.5f);  // waits for the next collision phase
  for (float dt : {0.0f, -0.1f}) {
    world->Step(dt);
    EXPECT_EQ(world->dt, dt);
    // With no positive dt there is no inverse to take, so it is set to 0 instead of dividing by
    // zero or going negative.
    EXPECT_EQ(world->invDt, 0.0f);
    EXPECT_EQ(b->linearVelocity, v);
    EXPECT_EQ(b->position, p);
    EXPECT_EQ(world->contactCount, contacts);
    EXPECT_EQ(world->newEndPointCount, 2);
    EXPECT_EQ(late->position, (Vec3{5, 5, 5}));
  }
  world->Step(kDt);
  EXPECT_EQ(world->newEndPointCount, 0);
}

TEST_F(Step, BodyAtTheExactOriginIsDisabledForGood) {
  RigidBody* origin = AddBall({0, 0, 0}, 0.5f);
  // Only a position of exactly zero counts: a thousandth of a unit away the body stays enabled.
  RigidBody* near = AddBall({0, 0.001f, 0}, 0.5f);
  origin->linearVelocity = Vec3{3, 0, 0};
  world->Step(kDt);
  EXPECT_EQ(origin->enabled, 0);
  EXPECT_EQ(near->enabled, 1);
  EXPECT_EQ(origin->linearVelocity, (Vec3{0, 0, 0}));
  // Moving the body away does not bring it back: it stays disabled, and gravity leaves it where it
  // was put.
  origin->position = Vec3{5, 5, 5};
  world->Step(kDt);
  EXPECT_EQ(origin->enabled, 0);
  EXPECT_EQ(origin->position, (Vec3{5, 5, 5}));
}

TEST_F(Step, SleepyAfterOneAndAHalfSecondsAsleepHalfASecondLater) {
  world->gravity = Vec3{0, 0, 0};
  RigidBody* b = AddBox({0, 3, 0}, {1, 1, 1});
  int steps = 0;
  while (b->sleepState == kSleepAwake && steps < 200) {
    world->Step(kDt);
    ++steps;
  }
  EXPECT_EQ(b->sleepState, kSleepSleepy);
  EXPECT_GE(steps, 90);  // more than 1.5 s of low motion
  // The spare step allows for rounding in the summed time and for a limit that must be passed, not
  // just reached.
  EXPECT_LE(steps, 91);
  int more = 0;
  while (b->sleepState == kSleepSleepy && more < 200) {
    world->Step(kDt);
    ++more;
  }
  EXPECT_EQ(b->sleepState, kSleepAsleep);
  EXPECT_GE(more, 30);  // the island timer reaches 0.5 s
  EXPECT_LE(more, 31);
  EXPECT_EQ(world->islandCount, 1);
  EXPECT_EQ(world->islands[0].state, 2);

  // An owner waking the body sends it through the whole wait again.
  b->sleepState = kSleepAwake;
  b->linearVelocity = Vec3{0, 1, 0};
  world->Step(kDt);
  // Both waits had run out before, yet one step after waking the body is still awake, so the old
  // times do not put it straight back to sleep.
  EXPECT_EQ(b->sleepState, kSleepAwake);
}

TEST_F(Step, FallenOutBodySleepsHoweverFastItMoves) {
  RigidBody* b = AddBall({0, -3000, 0}, 0.5f);
  b->linearVelocity = Vec3{40, 0, 0};
  // 95 steps are 1.58 s, just past the first wait, and the 35 after them 0.58 s, just past the
  // second. At 40 units a second the body would otherwise not count as being at rest.
  for (int i = 0; i < 95; ++i) world->Step(kDt);
  EXPECT_EQ(b->sleepState, kSleepSleepy);
  for (int i = 0; i < 35; ++i) world->Step(kDt);
  EXPECT_EQ(b->sleepState, kSleepAsleep);
  EXPECT_EQ(b->linearVelocity, (Vec3{0, 0, 0}));
  const Vec3 p = b->position;
  world->Step(kDt);
  EXPECT_EQ(b->position, p);  // asleep: no gravity, no integration
}

TEST_F(Step, AirborneWheeledBodiesFeelUpToDoubleGravity) {
  struct Case {
    // The factor is the gain in speed over one step divided by that of plain gravity. At -12 it is
    // 1.5, so vy changes by about -0.245 instead of -0.164; a rising body gets the full double.
    float vy, factor;
  } cases[] = {{-5, 2.0f}, {-12, 1.5f}, {-20, 1.0f}, {3, 2.0f}};
  for (const Case& c : cases) {
    PhysWheel wheel;
    RigidBody* b = AddBox({float(c.vy) * 3, 500, 0}, {1, 1, 1});
    b->wheels = &wheel;
    b->wheelCount = 1;
    b->linearVelocity = Vec3{0, c.vy, 0};
    world->Step(kDt);
    float dv = b->linearVelocity.y - c.vy;
    EXPECT_NEAR(dv / (-9.81f * kDt), c.factor, 1e-4) << c.vy;
    EXPECT_EQ(b->wheelsAttached, 1);
    world->RemoveBody(b);
    // The wheel lives for one round of the loop only, so the body is taken out of the world and
    // let go of it before the round ends.
    b->wheels = nullptr;
    b->wheelCount = 0;
  }
}

TEST_F(Step, ExplosionsPushOnlyWithinFiftyUnits) {
  world->gravity = Vec3{0, 0, 0};
  RigidBody* near = AddBall({10, 100, 0}, 0.5f);
  near->SetMass(8);
  near->UpdateMatrices();
  RigidBody* far = AddBall({60, 100, 0}, 0.5f);
  far->sleepState = kSleepAsleep;
  PhysExplosion ex;
  ex.position = Vec3{0, 100, 0};
  ex.remainingTime = 0.2f;
  ex.strength = 50;
  ex.radius = 12;
  world->AddExplosion(&ex);
  world->Step(kDt);
  // Nine samples, every one closer than the radius (distance counts as 1).
  const float k = float(std::pow(8.0, 0.6666) * 0.75);
  // For mass 8 the factor k is about 4 x 0.75 = 3, so the sum comes to about 1350.
  EXPECT_NEAR(near->explosionImpulseSum, 9 * 50 * k, 1e-3);
  EXPECT_GT(near->linearVelocity.x, 0);
  EXPECT_NEAR(near->linearVelocity.y, 0, 1e-4);
  EXPECT_EQ(far->explosionImpulseSum, 0.0f);
  EXPECT_EQ(far->linearVelocity, (Vec3{0, 0, 0}));
  EXPECT_EQ(far->sleepState, kSleepAsleep);

  // A force over its whole remaining time, then gone.
  const float v1 = near->linearVelocity.x;
  world->Step(kDt);
  EXPECT_GT(near->linearVelocity.x, v1);
  // The push lasts 0.2 s, or 12 steps, and two have run already, so these twelve go past its end.
  // With gravity off the speed must then stay exactly the same.
  for (int i = 0; i < 12; ++i) world->Step(kDt);
  const float v2 = near->linearVelocity.x;
  world->Step(kDt);
  EXPECT_EQ(near->linearVelocity.x, v2);
  EXPECT_EQ(world->explosionHead, nullptr);
}

TEST_F(Step, AnIslandWokenThroughOneMemberWakesWhole) {
  AddGround(0);
  RigidBody* low = AddBox({0, 0.499f, 0}, {1, 1, 1});
  RigidBody* high = AddBox({0, 1.497f, 0}, {1, 1, 1});
  for (int i = 0; i < 200 && high->sleepState != kSleepAsleep; ++i) world->Step(kDt);
  ASSERT_EQ(low->sleepState, kSleepAsleep);
  ASSERT_EQ(high->sleepState, kSleepAsleep);
  ASSERT_EQ(world->islandCount, 1);

  // The owner wakes the lower box and pushes it out: the upper one falls.
  high->friction = 0;
  low->sleepState = kSleepAwake;
  low->linearVelocity = Vec3{10, 0, 0};
  for (int i = 0; i < 60; ++i) world->Step(kDt);
  EXPECT_LT(high->position.y, 0.6f);
  EXPECT_GT(low->position.x, 1.5f);
  // Both come to rest and fall asleep again.
  for (int i = 0; i < 240; ++i) world->Step(kDt);
  EXPECT_EQ(low->sleepState, kSleepAsleep);
  EXPECT_EQ(high->sleepState, kSleepAsleep);
}

TEST_F(Step, ABodyWokenByAnExplosionSleepsAgainOnceAtRest) {
  AddGround(0);
  RigidBody* box = AddBox({0, 0.499f, 0}, {1, 1, 1});
  for (int i = 0; i < 200 && box->sleepState != kSleepAsleep; ++i) world->Step(kDt);
  ASSERT_EQ(box->sleepState, kSleepAsleep);
  PhysExplosion ex;
  ex.position = Vec3{-3, 0.2f, 0};
  ex.remainingTime = 0.2f;
  ex.strength = 3;
  ex.radius = 5;
  world->AddExplosion(&ex);
  world->Step(kDt);
  EXPECT_EQ(box->sleepState, kSleepAwake);
  // Six seconds cover the 0.2 s push, the slide and the two waits before sleep, 2 s together.
  for (int i = 0; i < 360; ++i) world->Step(kDt);
  EXPECT_GT(box->position.x, 0.05f);
  EXPECT_EQ(box->sleepState, kSleepAsleep);
}

namespace {

// A small scene with stacking, tumbling, a ball and an explosion.
uint64_t RunSmallScene(phystest::PhysicsScene& f, int steps) {
  f.AddGround(0);
  std::vector<RigidBody*> bodies;
  // Each box starts 0.01 above the one below and 0.05 further along x, so the stack has small
  // drops and a lean of 0.15 to work through.
  for (int i = 0; i < 4; ++i) bodies.push_back(f.AddBox({0.05f * i, 0.5f + 1.01f * i, 0}, {1, 1, 1}));
  RigidBody* tumbler = f.AddBox({3, 2, 0.5f}, {2, 0.5f, 1});
  tumbler->orientation = QuatFromRotationVector(Vec3{0.3f, 0.2f, 0.7f});
  tumbler->angularVelocity = Vec3{1, 2, 0};
  tumbler->restitution = 0.3f;
  bodies.push_back(tumbler);
  RigidBody* ball = f.AddBall({-2, 4, 0}, 0.4f);
  ball->linearVelocity = Vec3{1.5f, 0, 0};
  bodies.push_back(ball);
  PhysExplosion ex;
  ex.position = Vec3{1, 0.2f, -1};
  ex.strength = 400;
  ex.radius = 5;
  for (int i = 0; i < steps; ++i) {
    // The explosion joins after 4 s, and its time is set only then, leaving 360 of the 600 steps
    // to carry its effect into the hash.
    if (i == 240) {
      ex.remainingTime = 0.2f;
      f.world->AddExplosion(&ex);
    }
    f.world->Step(kDt);
  }
  return phystest::HashBodies(bodies);
}

}  // namespace

TEST_F(Step, SameSceneSteppedTwiceIsBitIdentical) {
  const uint64_t first = RunSmallScene(*this, 600);
  // A new world keeps end points, contacts and timers of the first run out of the second.
  Destroy();
  Create();
  const uint64_t second = RunSmallScene(*this, 600);
  EXPECT_EQ(first, second);
  // Pinned: any change to the step's arithmetic or order shows here.
  EXPECT_EQ(first, 5450264877406289270ull) << first;
}
