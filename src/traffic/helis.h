#pragma once

#include <cstdint>

#include "state/rigid_body.h"

// Helicopters: kinematic bodies that fly along a rail path, hidden until a
// mission script shows them (the body's enabled flag). So far the records
// hold what the obstacle tracker reads and what mission scripts ask of a
// helicopter; no race loads a helicopter yet.

struct AniXBody final : RigidBody, BodyObstacle<AniXBody> {
  // Obstacle: 5, moving with its own body; Box.
  const RigidBody& ObstacleBody() const { return *this; }
  int GetObstacleType() const override { return kObstacleHelicopter; }
  void GetLocalBounds(float* bounds) const override {
    for (int i = 0; i < 6; ++i) bounds[i] = Box[i];
  }

  float Box[6] = {};  // the model's box: min x, y, z, max x, y, z
  // What a script asks for: the speed to reach (m/s) with this acceleration
  // (m/s^2), and a pending show (+1) or hide (-1), 0 when none is pending.
  float TargetSpeed = 0.0f;
  float Accel = 5.0f;
  int32_t VisibilityCommand = 0;
};

constexpr int kHeliSlots = 64;
extern AniXBody HeliArray[kHeliSlots];
extern int32_t HeliCount;
