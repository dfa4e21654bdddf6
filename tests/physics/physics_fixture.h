#pragma once

#include <gtest/gtest.h>

#include "physics_scene.h"

namespace phystest {

// A test with a fresh race world and helpers that build bodies in it.
class WorldFixture : public ::testing::Test, public PhysicsScene {
 public:
  void SetUp() override { ASSERT_NE(world, nullptr); }
};

inline void ExpectVec(const Vec3& a, const Vec3& b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace phystest
