// The quicker ways of the contact solver (batches four and eight wide, radix
// sorts, islands on worker threads) against the reference: one contact at a
// time in the order of plain heap sorts. Every body bit for bit, every few
// steps, in scenes with what the solver treats apart: wheel contacts, light
// bodies beside vehicles, restitution, bodies moved by code that touch two
// islands, joints, resting stacks with equal sort keys.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "physics/joint.h"
#include "physics/solver_internal.h"

namespace {

using phystest::kBenchDt;

// A small race-like world: stacks, cars circling and one driving into props,
// bouncing balls, a slab moved by code between two stacks, and optionally a
// pendulum on a ball joint.
struct MixedScene : phystest::BenchScene {
  explicit MixedScene(bool withJoint) {
    AddGround(0);
    // Stacks of boxes, a few turned: resting contacts, many with equal keys.
    for (int s = 0; s < 6; ++s) {
      const float x = -20.0f + 8.0f * float(s);
      for (int k = 0; k < 3; ++k) {
        RigidBody* b = AddBox({x, 0.5f + 1.0f * float(k), -10}, {1, 1, 1});
        b->friction = s % 2 ? 0.5f : 0.9f;
        if (s >= 4) {
          b->orientation = QuatFromRotationVector(Vec3{0.0f, 0.3f * float(k), 0.02f});
          b->UpdateMatrices();
        }
        moving.push_back(b);
      }
    }
    // Balls that bounce (the collision passes) onto boxes and the ground.
    for (int i = 0; i < 4; ++i) {
      RigidBody* ball = AddBall({-20.0f + 8.0f * float(i) + 0.2f, 5.0f + float(i), -10.3f}, 0.4f);
      ball->restitution = 0.6f;
      moving.push_back(ball);
    }
    // A slab moved by code pushing into two stacks at once: one body
    // without mass shared by two islands.
    slab = AddBox({30, 0.6f, 0}, {0.5f, 1.2f, 6}, 0.0f);
    slab->motionType = 1;
    slab->linearVelocity = Vec3{1, 0, 0};
    for (int k = 0; k < 2; ++k) {
      moving.push_back(AddBox({30.8f, 0.5f, -2.0f + 4.0f * float(k)}, {1, 1, 1}));
      moving.push_back(AddBox({30.8f, 1.5f, -2.0f + 4.0f * float(k)}, {1, 1, 1}));
    }
    // Cars: two circling, one driving into a row of light props.
    cars.resize(3);
    for (int i = 0; i < 3; ++i) {
      phystest::TestCar& car = cars[size_t(i)];
      phystest::BuildTestCar(*this, &car,
                             {-30.0f + 20.0f * float(i), phystest::TestCar::RestHeight() + 0.01f, 15});
      if (i < 2)
        for (int w : {0, 1}) car.wheels[size_t(w)].axleDirection = Vec3{std::cos(0.5f), 0, -std::sin(0.5f)};
      moving.push_back(car.body);
    }
    for (int k = 0; k < 4; ++k) {
      RigidBody* prop = AddBox({10.0f + 0.7f * float(k), 0.3f, 20.0f}, {0.6f, 0.6f, 0.6f}, 20.0f);
      prop->ownerKind = kOwnerProp;
      moving.push_back(prop);
    }
    if (withJoint) {
      RigidBody* post = AddBox({-40, 5, 0}, {0.2f, 0.2f, 0.2f}, 0.0f);
      RigidBody* bob = AddBall({-38, 5, 0}, 0.3f);
      joint.bodyA = post;
      joint.bodyB = bob;
      joint.anchorB = Vec3{-2, 0, 0};
      world->AddJoint(&joint);
      moving.push_back(bob);
      // Something for the bob to hit.
      moving.push_back(AddBox({-40, 0.5f, 0}, {1, 1, 1}));
    }
  }
  ~MixedScene() override { world->RemoveJointOf(&joint); }
  void BeforeStep() override {
    for (size_t i = 0; i < cars.size(); ++i) cars[i].SetRearDrive(cars[i].Speed() < 3.0f ? 900.0f : 0.0f);
    slab->position += slab->linearVelocity * kBenchDt;
    slab->UpdateMatrices();
  }

  RigidBody* slab = nullptr;
  std::vector<phystest::TestCar> cars;
  PhysJoint joint;
};

struct Way {
  int lanes, threads;
};

struct Outcome {
  std::vector<uint64_t> hashes;  // every 20 steps
  int32_t mostShares = 0;
  int32_t heapSorts = 0, replayedSorts = 0;
};

Outcome RunScene(bool withJoint, Way way, int steps) {
  MixedScene scene(withJoint);
  scene.keepAwake = true;
  scene.world->solverLanes = way.lanes;
  scene.world->solverThreads = way.threads;
  Outcome out;
  for (int i = 1; i <= steps; ++i) {
    scene.Step();
    const SolverWork& work = *scene.world->solverWork;
    if (work.shareCount > out.mostShares) out.mostShares = work.shareCount;
    if (i % 20 == 0) out.hashes.push_back(scene.Hash());
  }
  out.heapSorts = scene.world->solverWork->heapSorts;
  out.replayedSorts = scene.world->solverWork->replayedSorts;
  return out;
}

}  // namespace

TEST(SolverPaths, QuickerWaysMatchTheReferenceBitForBit) {
  for (bool withJoint : {false, true}) {
    const Outcome reference = RunScene(withJoint, Way{1, 1}, 240);
    for (Way way : {Way{4, 1}, Way{8, 1}, Way{16, 1}, Way{0, 2}, Way{4, 4}, Way{8, 3}}) {
      const Outcome quick = RunScene(withJoint, way, 240);
      ASSERT_EQ(quick.hashes.size(), reference.hashes.size());
      for (size_t k = 0; k < quick.hashes.size(); ++k)
        ASSERT_EQ(quick.hashes[k], reference.hashes[k])
            << "joint " << withJoint << " lanes " << way.lanes << " threads " << way.threads << " step "
            << 20 * (k + 1);
      if (way.threads > 1) {
        EXPECT_GT(quick.mostShares, 1) << way.threads;
      }
      // The scene has sorts with equal keys of both kinds: some orders taken
      // from the radix sort, some rebuilt with the heap sort.
      EXPECT_GT(quick.heapSorts, 0);
      EXPECT_GT(quick.replayedSorts, 0);
    }
  }
}

// After the sorts the batched passes number the solver bodies by their first
// contact in the order of the passes (share by share), so that neighbouring
// batches read neighbouring bodies; the results above stay those of the
// reference, which keeps the first numbering.
TEST(SolverPaths, BatchedPassesNumberBodiesInTheOrderOfThePasses) {
  for (Way way : {Way{8, 1}, Way{8, 3}}) {
    MixedScene scene(true);
    scene.keepAwake = true;
    scene.world->solverLanes = way.lanes;
    scene.world->solverThreads = way.threads;
    for (int i = 0; i < 30; ++i) scene.Step();
    const SolverWork& work = *scene.world->solverWork;
    ASSERT_TRUE(work.batched);
    int32_t next = 1, contacts = 0;
    std::vector<bool> seen(size_t(work.bodyCount), false);
    for (int32_t s = 0; s < work.shareCount; ++s)
      for (int32_t k = 0; k < work.shares[s].contactCount; ++k, ++contacts) {
        const SolverContact& c = work.contacts[work.shares[s].contacts[k]];
        for (int32_t body : {c.a, c.b}) {
          if (body == 0 || seen[size_t(body)]) continue;
          ASSERT_EQ(body, next) << "threads " << way.threads << " share " << s << " contact " << k;
          seen[size_t(body)] = true;
          ++next;
        }
      }
    EXPECT_GT(contacts, 20);
    EXPECT_GT(next, 20);
  }
}

// Many islands and many bodies: the contact preparation and the integration
// run in parts on the workers as well.
TEST(SolverPaths, ManyIslandsOnWorkersMatchOneThread) {
  std::vector<uint64_t> hashes[2];
  for (int k = 0; k < 2; ++k) {
    phystest::IslandScene scene;
    scene.keepAwake = true;
    scene.world->solverThreads = k == 0 ? 1 : 4;
    for (int i = 1; i <= 90; ++i) {
      scene.Step();
      if (i % 30 == 0) hashes[k].push_back(scene.Hash());
    }
    if (k == 1) {
      EXPECT_EQ(scene.world->solverWork->shareCount, 4);
      EXPECT_GE(scene.world->liveCount, 256);
    }
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}
