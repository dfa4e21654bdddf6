#pragma once

#include <cstdint>

#include "state/rigid_body.h"

// Helicopters: kinematic bodies that fly along a rail path, hidden until a
// mission script shows them (the body's enabled flag). So far the records
// hold what the obstacle tracker reads; no race loads a helicopter yet.

struct AniXBody final : RigidBody, IObstacleBase {
  // Obstacle: 5; the body's position times 10, its velocity, rotation and
  // mass; Box.
  int GetObstacleType() const override { return kObstacleHelicopter; }
  Vec3 GetPosition() const override { return RigidBodyObstacle::GetPosition(*this); }
  Vec3 GetVelocity() const override { return RigidBodyObstacle::GetVelocity(*this); }
  const Mat3* GetOrientation() const override { return RigidBodyObstacle::GetOrientation(*this); }
  float GetMass() const override { return RigidBodyObstacle::GetMass(*this); }
  void GetLocalBounds(float* bounds) const override {
    for (int i = 0; i < 6; ++i) bounds[i] = Box[i];
  }

  float Box[6] = {};  // the model's box: min x, y, z, max x, y, z
};

constexpr int kHeliSlots = 64;
extern AniXBody HeliArray[kHeliSlots];
extern int32_t HeliCount;
