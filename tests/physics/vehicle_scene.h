#pragma once

#include <array>
#include <cmath>

#include "physics/wheel.h"
#include "physics_scene.h"

namespace phystest {

// A car-like body: a box of 1.8 x 0.5 x 4 body units, 1440 mass units, on
// four wheels (0 front left, 1 front right, 2 rear left, 3 rear right) whose
// springs hold it at half their travel. Forward is +z.
struct TestCar {
  RigidBody* body = nullptr;
  std::array<PhysWheel, 4> wheels;

  static constexpr float kMass = 1440.0f;
  static constexpr float kRadius = 0.35f;
  static constexpr float kExtended = -0.3f;
  static constexpr float kCompressed = 0.0f;
  static constexpr float kMountY = -0.25f;
  static constexpr float kSpring = 7064.0f;

  // The spring compression (fraction of the travel) at which the four
  // springs carry the body's weight: spring rate x 2 k^2 = m g / 4.
  static float RestFraction() { return std::sqrt(kMass * 9.81f / 4.0f / (2.0f * kSpring)); }
  // The suspension length of that compression.
  static float RestLength() { return kExtended + RestFraction() * (kCompressed - kExtended); }
  // The body height above flat ground at which the wheels rest at that length.
  static float RestHeight() { return -(kMountY + RestLength()) + kRadius; }
  Vec3 Forward() const { return Row(body->rotation, 2); }
  float Speed() const { return Dot(body->linearVelocity, Forward()); }
  void SetBrake(float torque) {
    for (PhysWheel& w : wheels) w.brakeTorque = torque;
  }
  void SetRearDrive(float torque) { wheels[2].driveTorque = wheels[3].driveTorque = torque; }
};

inline void BuildTestCar(PhysicsScene& scene, TestCar* car, const Vec3& position) {
  Convex* hull = scene.Own(new Convex);
  hull->MakeBox(1.8f, 0.5f, 4.0f);
  car->body = scene.AddBody(hull, position, TestCar::kMass / (1.8f * 0.5f * 4.0f), false);
  RigidBody* b = car->body;
  b->ownerKind = kOwnerCar;
  b->friction = 0.5f;
  for (int i = 0; i < 4; ++i) {
    PhysWheel& w = car->wheels[size_t(i)];
    w = PhysWheel{};
    w.mountPoint = Vec3{(i & 1) ? 0.8f : -0.8f, TestCar::kMountY, (i & 2) ? -1.4f : 1.4f};
    w.radius = TestCar::kRadius;
    w.extendedLength = TestCar::kExtended;
    w.compressedLength = TestCar::kCompressed;
    w.springRestLength = TestCar::kExtended;
    w.springRate = TestCar::kSpring;
    w.damperRate = 4000.0f;
    w.antiRollRate = 0.0f;
    w.skidFactor = 2.0f;
    w.grip = 1.0f;
    w.inertia = 1.5f;
    w.rollingResistance = 0.0f;
    w.skidLiftFactor = 0.0f;
    w.suspensionLength = w.extendedLength;
  }
  b->wheelCount = 4;
  b->wheels = car->wheels.data();
  for (PhysWheel& w : car->wheels) UpdatePhysWheel(&w, b, 0);
  b->UpdateBounds();
  scene.world->AddBody(b);
}

}  // namespace phystest
