#pragma once

#include <gtest/gtest.h>

#include "physics_scene.h"

namespace phystest {

// A test with a fresh race world and helpers that build bodies in it.
class WorldFixture : public ::testing::Test, public PhysicsScene {
 public:
  void SetUp() override { ASSERT_NE(world, nullptr); }
};

}  // namespace phystest
