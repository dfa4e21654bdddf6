#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "level_scene.h"
#include "physics/collision/contact.h"
#include "physics/collision/level_mesh.h"
#include "physics/collision/narrowphase.h"
#include "physics_fixture.h"
#include "vehicle_scene.h"

using phystest::ExpectVec;

namespace {

using phystest::LevelPlan;
using phystest::TestLevel;

constexpr float kDt = 1.0f / 60.0f;

class MeshContacts : public phystest::WorldFixture {
 protected:
  // Collects the level triangles near the body and runs the test of its
  // first shape against them; returns the number of contacts added.
  int Touch(RigidBody* body, float radius) {
    body->UpdateMatrices();
    body->UpdateShapeInstances();
    world->contactCount = 0;
    PhysLevelMesh->CollectTriangles(body, radius);
    FillShapeInstance(&mesh, PhysLevelMesh, PhysLevelBody);
    ShapeInstance* inst = &body->shapeInstances[0];
    if (inst->shape->type == kShapeBall)
      SphereMeshContacts(world, &mesh, inst);
    else
      HullMeshContacts(world, inst, &mesh);
    return world->contactCount;
  }
  void StepFor(float seconds) {
    for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) world->Step(kDt);
  }

  ShapeInstance mesh;
};

// A flat level at height 0 over the whole grid, two triangles per 128 units.
LevelPlan FlatPlan() {
  LevelPlan plan;
  for (float x = -1024; x < 1024; x += 128)
    for (float z = -1024; z < 1024; z += 128) plan.FlatSquare(x, z, x + 128, z + 128, 0);
  return plan;
}

}  // namespace

TEST_F(MeshContacts, SphereOnTheSharedEdgeOfTwoTrianglesTouchesOnce) {
  TestLevel level(FlatPlan());
  ASSERT_TRUE(level.loaded());
  // The diagonal of the square from (0, 0) to (128, 128) runs from (12.8, 0) to (0, 12.8).
  RigidBody* ball = AddBall({6.4f, 0.498f, 6.4f}, 0.5f, 1.0f, false);
  ASSERT_EQ(Touch(ball, 0.5f), 1);
  const PhysContact& c = world->contacts[0];
  ExpectVec(c.point, {6.4f, 0, 6.4f}, 1e-5f, "foot");
  ExpectVec(c.normal, {0, -1, 0}, 1e-6f, "into the ground");
  EXPECT_NEAR(c.depth, 0.498f - 0.505f, 1e-5f);
  EXPECT_EQ(c.bodyA, ball);
  EXPECT_EQ(c.bodyB, nullptr);
  EXPECT_EQ(c.flags, ContactTopByte(kFeatureTriangle, kFeatureSphere));

  // Touching: a contact; just clear of the ground: none (the query reaches
  // the radius); centre sunk below the plane: none.
  struct Case {
    float y;
    int contacts;
  } cases[] = {{0.4999f, 1}, {0.5001f, 0}, {-0.01f, 0}};
  for (const Case& k : cases) {
    ball->position = Vec3{3, k.y, 5};
    EXPECT_EQ(Touch(ball, 0.5f), k.contacts) << k.y;
  }
}

TEST_F(MeshContacts, SphereBesideATriangleTouchesItsEdge) {
  LevelPlan plan;
  plan.FlatSquare(0, 0, 100, 100, 0);
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  // Centre beyond the edge x = 0, a little above: the nearest point is on the edge.
  RigidBody* ball = AddBall({-0.3f, 0.3f, 5}, 0.5f, 1.0f, false);
  ASSERT_EQ(Touch(ball, 0.5f), 1);
  const PhysContact& c = world->contacts[0];
  ExpectVec(c.point, {0, 0, 5}, 1e-5f, "edge point");
  ExpectVec(c.normal, NormalizeSafe(Vec3{0.3f, -0.3f, 0}), 1e-5f, "toward the edge");
  EXPECT_NEAR(c.depth, std::sqrt(0.18f) - 0.505f, 1e-5f);
}

TEST_F(MeshContacts, BoxFlatOnTwoTrianglesIsOneGroup) {
  TestLevel level(FlatPlan());
  ASSERT_TRUE(level.loaded());
  RigidBody* box = AddBox({6.4f, 0.49f, 6.4f}, {1, 1, 1}, 1.0f, false);  // 0.01 into the ground
  const int n = Touch(box, 0.9f);
  ASSERT_GE(n, 4);
  for (int i = 0; i < n; ++i) {
    const PhysContact& c = world->contacts[i];
    ExpectVec(c.normal, {0, -1, 0}, 1e-5f, "the common normal");
    EXPECT_NEAR(c.point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(c.depth, -0.01f - 0.0025f, 1e-4f);  // the hull's projection is widened by 0.0025
    EXPECT_LE(std::fabs(c.point.x - 6.4f), 0.5f + 1e-5f);
    EXPECT_LE(std::fabs(c.point.z - 6.4f), 0.5f + 1e-5f);
    EXPECT_EQ(c.flags, ContactTopByte(kFeatureTriangle, kFeatureHull));
    for (int j = 0; j < i; ++j) EXPECT_GT(Length(world->contacts[j].point - c.point), 0.01f);
  }
  // Above the ground: the triangles do not reach into the box.
  box->position.y = 0.51f;
  EXPECT_EQ(Touch(box, 0.9f), 0);
}

TEST_F(MeshContacts, SteepKerbsPushStraightUp) {
  LevelPlan plan;
  // A kerb face rising at 60 degrees along +x, from x = 0.
  const float rise = std::tan(1.0471976f);
  plan.CellAt(50, 50).push_back({{{0, 0, 0}, {0, 0, 100}, {100, 100 * rise, 0}}, phystest::kKerbMaterial});
  plan.CellAt(50, 50).push_back(
      {{{100, 100 * rise, 0}, {0, 0, 100}, {100, 100 * rise, 100}}, phystest::kKerbMaterial});
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  RigidBody* box = AddBox({0.2f, 0.8f, 5}, {1, 1, 1}, 1.0f, false);
  ASSERT_GT(Touch(box, 0.9f), 0);
  for (int i = 0; i < world->contactCount; ++i)
    ExpectVec(world->contacts[i].normal, {0, -1, 0}, 1e-5f, "kerb pushes up");
  RigidBody* ball = AddBall({-0.1f, 0.6f, 5}, 0.5f, 1.0f, false);  // 0.39 in front of the face
  ASSERT_EQ(Touch(ball, 0.5f), 1);
  ExpectVec(world->contacts[0].normal, {0, -1, 0}, 0, "kerb pushes the sphere up");
}

TEST_F(MeshContacts, PointsOnTheFarSideOfTheCentreMakeNoContact) {
  LevelPlan plan;
  plan.FlatSquare(0, 0, 100, 100, 3);  // a shelf 0.3 above the box's centre
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  RigidBody* box = AddBox({5, 0, 5}, {1, 1, 1}, 1.0f, false);
  EXPECT_EQ(Touch(box, 0.9f), 0);
  box->position.y = 0.5f;  // the shelf now cuts 0.3 above the bottom face, below the centre
  EXPECT_GT(Touch(box, 0.9f), 0);
}

TEST_F(MeshContacts, ContactInvariantsOverRandomPoses) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  LevelPlan plan;
  // One bumpy patch of triangles around the origin, all facing up.
  for (int i = 0; i < 40; ++i) {
    const Vec3 c{unit(rng) * 60, unit(rng) * 8, unit(rng) * 60};
    phystest::LevelTriangle t{{c, c + Vec3{unit(rng) * 15, unit(rng) * 10, 25 + unit(rng) * 5},
                               c + Vec3{25 + unit(rng) * 5, unit(rng) * 10, unit(rng) * 15}},
                              uint16_t(i % 7 == 0 ? phystest::kKerbMaterial : phystest::kGroundMaterial)};
    plan.CellAt(c.x, c.z).push_back(t);
  }
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  Convex* wedge = Own(new Convex);
  const float v[] = {-0.6f, -0.4f, -0.5f, 0.6f, -0.4f, -0.5f, 0, 0.5f, -0.5f,
                     -0.6f, -0.4f, 0.5f,  0.6f, -0.4f, 0.5f,  0, 0.5f, 0.5f};
  const uint16_t rings[] = {3, 0, 2, 1, 3, 3, 4, 5, 4, 0, 1, 4, 3, 4, 1, 2, 5, 4, 4, 2, 0, 3, 5};
  ASSERT_TRUE(wedge->SetHull(6, v, rings, 23, 5, true, 1.0f));
  ComputeChainMassProperties(wedge);
  int total = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const Vec3 p{unit(rng) * 6, unit(rng) * 1.2f, unit(rng) * 6};
    const Quat q = QuatFromRotationVector(Vec3{unit(rng) * 3, unit(rng) * 3, unit(rng) * 3});
    RigidBody* body =
        trial % 2 ? AddBody(wedge, p, 1.0f, false) : AddBall(p, 0.3f + 0.4f * (unit(rng) + 1), 1.0f, false);
    body->orientation = q;
    const bool sphere = trial % 2 == 0;
    const float reach = sphere ? static_cast<Ball*>(body->shapes)->radius : wedge->hullRadius;
    const int n = Touch(body, reach);
    total += n;
    const ShapeInstance& inst = body->shapeInstances[0];
    for (int i = 0; i < n; ++i) {
      const PhysContact& c = world->contacts[i];
      EXPECT_NEAR(Length(c.normal), 1.0f, 1e-4f);
      EXPECT_GE(c.depth, -1.0f);
      EXPECT_LE(c.depth, 0.0f);
      EXPECT_EQ(c.bodyA, body);
      EXPECT_EQ(c.bodyB, nullptr);
      if (sphere) {
        // On or in the sphere, the normal from its centre through the point
        // (straight down for a kerb), the depth the distance left to the surface.
        const float dist = Length(c.point - inst.centre);
        EXPECT_LE(dist, inst.radiusOrScale + kContactMargin + 1e-4f);
        EXPECT_NEAR(c.depth, std::max(-1.0f, dist - inst.radiusOrScale - kContactMargin), 1e-4f);
        if (c.normal.x != 0 || c.normal.z != 0 || c.normal.y != -1) {
          ExpectVec(c.normal, NormalizeSafe(c.point - inst.centre), 1e-3f, "from the centre");
        }
      } else {
        EXPECT_TRUE(IsPointInsideHull(&inst, c.point));
        // Every triangle faces up: the push is never downward.
        EXPECT_LE(c.normal.y, 1e-4f);
      }
    }
  }
  EXPECT_GT(total, 100);
}

TEST_F(MeshContacts, BodiesComeToRestOnTheLevel) {
  TestLevel level(FlatPlan());
  ASSERT_TRUE(level.loaded());
  RigidBody* box = AddBox({20, 2, 20}, {1, 1, 1});
  box->orientation = QuatFromRotationVector(Vec3{0.3f, 0.2f, 0.1f});
  RigidBody* ball = AddBall({-20, 2, 20}, 0.5f);
  StepFor(4.0f);
  EXPECT_NEAR(box->position.y, 0.5f, 0.01f);
  // Lying on a face: one of its axes is vertical.
  float upright = 0;
  for (int k = 0; k < 3; ++k) upright = std::max(upright, std::fabs(Row(box->rotation, k).y));
  EXPECT_GT(upright, 0.999f);
  EXPECT_NEAR(ball->position.y, 0.5f, 0.01f);
  EXPECT_LT(Length(box->linearVelocity), 0.01f);
}

TEST_F(MeshContacts, CarRollsAndBrakesOnTheLevel) {
  TestLevel level(FlatPlan());
  ASSERT_TRUE(level.loaded());
  phystest::TestCar car;
  phystest::BuildTestCar(*this, &car, {0, car.RestHeight() + 0.01f, -30});
  StepFor(1.0f);
  EXPECT_NEAR(car.body->position.y, car.RestHeight(), 0.01f);
  for (const PhysWheel& w : car.wheels) {
    EXPECT_TRUE(w.onGround);
    EXPECT_GE(w.surfaceId, 0);  // a level triangle
  }
  car.body->linearVelocity = Vec3{0, 0, 10};
  for (PhysWheel& w : car.wheels) w.spinRate = 10 / phystest::TestCar::kRadius;
  StepFor(1.0f);
  EXPECT_NEAR(car.Speed(), 10.0f, 0.2f);
  EXPECT_NEAR(car.body->position.x, 0.0f, 0.02f);
  car.SetBrake(20000);
  float stopTime = -1;
  for (int i = 0; i < 240 && stopTime < 0; ++i) {
    world->Step(kDt);
    if (car.Speed() < 0.05f) stopTime = float(i + 1) * kDt;
  }
  EXPECT_GT(stopTime, 0.8f);
  EXPECT_LT(stopTime, 1.6f);
  EXPECT_NEAR(car.body->position.y, car.RestHeight(), 0.02f);
}
