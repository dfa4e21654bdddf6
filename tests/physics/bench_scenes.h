#pragma once

// The scenes of the physics benchmarks, shared with the tests that pin their
// results: a pile of 1,000 boxes, a pyramid 20 boxes high, and a race-like
// scene of many small islands (cars driving in circles, stacks of props).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "physics/rigid_body.h"
#include "physics/shapes.h"
#include "physics/wheel.h"
#include "physics/world.h"
#include "physics_scene.h"
#include "vehicle_scene.h"

namespace phystest {

constexpr float kBenchDt = 1.0f / 60.0f;

struct BoxPose {
  float x, y, z;
  float rx, ry, rz;  // rotation vector
};

// 1,000 unit boxes on a 10 x 10 x 10 lattice above the plane, slightly turned.
inline std::vector<BoxPose> PileScene() {
  std::vector<BoxPose> poses;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
  for (int i = 0; i < 1000; ++i) {
    // One statement per draw: the order of the draws is fixed.
    const float jx = jitter(rng);
    const float jz = jitter(rng);
    const float rx = jitter(rng);
    const float ry = jitter(rng);
    const float rz = jitter(rng);
    poses.push_back({float(i % 10) * 1.3f - 5.85f + jx, 1.0f + float(i / 100) * 1.3f,
                     float((i / 10) % 10) * 1.3f - 5.85f + jz, rx, ry, rz});
  }
  return poses;
}

// A pyramid 20 boxes high: row r holds 20 - r unit boxes side by side.
inline std::vector<BoxPose> PyramidScene() {
  std::vector<BoxPose> poses;
  for (int row = 0; row < 20; ++row)
    for (int i = 0; i < 20 - row; ++i)
      poses.push_back({(float(i) - float(19 - row) * 0.5f) * 1.02f, 0.5f + float(row), 0, 0, 0, 0});
  return poses;
}

// FNV-1a over the pose, velocities and sleep state of every body.
inline uint64_t HashBodies(const std::vector<RigidBody*>& bodies) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](float f) {
    uint32_t bits = std::bit_cast<uint32_t>(f);
    for (int i = 0; i < 4; ++i) {
      h ^= (bits >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (const RigidBody* b : bodies) {
    for (float f : {b->position.x, b->position.y, b->position.z, b->orientation.x, b->orientation.y,
                    b->orientation.z, b->orientation.w, b->linearVelocity.x, b->linearVelocity.y,
                    b->linearVelocity.z, b->angularVelocity.x, b->angularVelocity.y, b->angularVelocity.z})
      mix(f);
    mix(float(b->sleepState));
  }
  return h;
}

// A benchmark scene in our world. With `keepAwake` the bodies' sleep timers
// are cleared before every step, so that nothing falls asleep (the settled
// windows of the comparison).
struct BenchScene : PhysicsScene {
  virtual ~BenchScene() = default;
  virtual void BeforeStep() {}
  void Step() {
    if (keepAwake)
      for (RigidBody* b : moving) b->sleepTimer = 0;
    BeforeStep();
    world->Step(kBenchDt);
  }
  uint64_t Hash() const { return HashBodies(moving); }
  float MaxHeight() const {
    float h = 0;
    for (const RigidBody* b : moving) h = std::max(h, b->position.y);
    return h;
  }

  bool keepAwake = false;
  std::vector<RigidBody*> moving;  // in the order they were added
};

// Unit boxes of friction 0.5 at the given poses on a ground plane.
struct BoxScene : BenchScene {
  explicit BoxScene(const std::vector<BoxPose>& poses) {
    box.MakeBox(1, 1, 1);
    AddGround(0);
    for (const BoxPose& p : poses) {
      RigidBody* b = AddBody(&box, Vec3{p.x, p.y, p.z}, 1.0f, false);
      b->friction = 0.5f;
      b->orientation = QuatFromRotationVector(Vec3{p.rx, p.ry, p.rz});
      b->UpdateMatrices();
      b->UpdateShapeInstances();
      b->UpdateBounds();
      world->AddBody(b);
      moving.push_back(b);
    }
  }

  Convex box;
};

// Cars circling on the ground, each in a cell of its own, and stacks of four
// props in cells of their own: every car and every stack is an island.
struct IslandScene : BenchScene {
  static constexpr float kCell = 16.0f;
  static constexpr float kSteer = 0.5f;
  static constexpr float kRadius = 5.0f;

  explicit IslandScene(int cars = 64, int stacks = 64) {
    AddGround(0);
    prop.MakeBox(0.6f, 0.6f, 0.6f);
    int side = 1;
    while (side * side < cars + stacks) ++side;
    // Cars in the first cells, stacks in the rest.
    auto cellCentre = [side](int i) {
      return Vec3{(float(i % side) - float(side) * 0.5f) * kCell, 0,
                  (float(i / side) - float(side) * 0.5f) * kCell};
    };
    this->cars.resize(size_t(cars));
    for (int i = 0; i < cars; ++i) {
      TestCar& car = this->cars[size_t(i)];
      // Front wheels steered by 0.5 rad: the car drives round a circle of
      // about 5 units radius, started so that the circle's centre is the
      // cell's centre.
      const float steer = i % 2 ? kSteer : -kSteer;
      BuildTestCar(*this, &car,
                   cellCentre(i) + Vec3{i % 2 ? -kRadius : kRadius, TestCar::RestHeight() + 0.01f, 0});
      car.body->friction = 0.5f;
      for (int w : {0, 1}) car.wheels[size_t(w)].axleDirection = Vec3{std::cos(steer), 0, -std::sin(steer)};
      moving.push_back(car.body);
    }
    for (int i = 0; i < stacks; ++i) {
      const Vec3 c = cellCentre(cars + i);
      for (int k = 0; k < 4; ++k) {
        RigidBody* b =
            AddBody(&prop, c + Vec3{0.02f * float(k % 2), 0.3f + 0.61f * float(k), 0}, 50.0f, false);
        b->friction = 0.5f;
        b->ownerKind = kOwnerProp;
        world->AddBody(b);
        moving.push_back(b);
      }
    }
  }
  // The drivers hold a walking pace.
  void BeforeStep() override {
    for (TestCar& car : cars) car.SetRearDrive(car.Speed() < 3.0f ? 900.0f : 0.0f);
  }

  Convex prop;
  std::vector<TestCar> cars;
};

}  // namespace phystest
