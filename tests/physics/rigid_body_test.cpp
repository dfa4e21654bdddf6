/*
 * Tests RigidBody on its own, with no physics world. Most of its state is derived, so the calls
 * have an order: Init, then shapes and SetMassFromShapes, then UpdateMatrices, which turns
 * orientation into the rotation, the world centre of mass offset and the world inertia.
 * UpdateShapeInstances places the shapes with that rotation, and UpdateBounds comes after it.
 * Tests that integrate or build instances end with FreeShapeInstances.
 */
#include "physics/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/shapes.h"
#include "physics/wheel.h"

namespace {

// A prop-like obstacle built on a body, answering from it like the game's.
struct TestProp : RigidBody, IObstacleBase {
  int GetObstacleType() const override { return kObstacleProp; }
  Vec3 GetPosition() const override { return RigidBodyObstacle::GetPosition(*this); }
  Vec3 GetVelocity() const override { return RigidBodyObstacle::GetVelocity(*this); }
  const Mat3* GetOrientation() const override { return RigidBodyObstacle::GetOrientation(*this); }
  float GetMass() const override { return RigidBodyObstacle::GetMass(*this); }
  void GetLocalBounds(float* b) const override {
    for (int i = 0; i < 6; ++i) b[i] = float(i);
  }
};

// Lets the tests write round components; q must not be all zero, since its length is the divisor.
Quat Normalized(Quat q) {
  float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

}  // namespace

TEST(RigidBody, InitDefaults) {
  RigidBody b;
  // Values unlike the defaults, so that the checks prove Init writes these fields itself.
  b.friction = 3;
  b.worldSlot = 7;
  b.groupBits = 0;
  b.Init();
  EXPECT_EQ(b.worldSlot, -1);
  EXPECT_EQ(b.enabled, 1);
  EXPECT_EQ(b.friction, 1.0f);
  EXPECT_EQ(b.scale, 1.0f);
  EXPECT_EQ(b.groupBits, 1u);
  EXPECT_EQ(b.collisionMask, 0xFFFFFFFFu);
  EXPECT_EQ(b.wheelHits, 1);
  EXPECT_EQ(b.orientation.w, 1.0f);
  EXPECT_EQ(b.motionType, kMotionStatic);
}

TEST(RigidBody, MassFromShapes) {
  RigidBody b;
  b.Init();
  b.SetMassFromShapes(1, 1);
  EXPECT_EQ(b.mass, 0.0f);
  EXPECT_EQ(b.invMass, 0.0f);
  EXPECT_EQ(b.motionType, kMotionStatic);
  EXPECT_EQ(b.bodyInertia(0, 0), 1.0f);

  Convex box;
  box.MakeBox(1, 2, 3);
  b.shapes = &box;
  b.scale = 2;
  b.SetMassFromShapes(10, 1);
  EXPECT_EQ(b.motionType, kMotionDynamic);
  // Volume 1 * 2 * 3 = 6, times 2 cubed for the scale, times density 10, gives 480.
  EXPECT_FLOAT_EQ(b.mass, 6 * 8 * 10);
  EXPECT_FLOAT_EQ(b.invMass, 1.0f / 480);

  // SetMass keeps the inertia in proportion to the mass.
  float ixx = b.bodyInertia(0, 0);
  b.SetMass(120);
  EXPECT_FLOAT_EQ(b.mass, 120);
  EXPECT_FLOAT_EQ(b.invMass, 1.0f / 120);
  // 120 is a quarter of 480, so the inertia falls to a quarter as well.
  EXPECT_FLOAT_EQ(b.bodyInertia(0, 0), ixx / 4);

  RigidBody still;
  still.Init();
  // Without shapes the body is static, and setting a mass must not make it movable.
  still.SetMass(50);
  EXPECT_EQ(still.mass, 0.0f);
  EXPECT_EQ(still.invMass, 0.0f);
}

TEST(RigidBody, MatricesFollowTheRowVectorConvention) {
  RigidBody b;
  b.Init();
  Convex box;
  // Three different edges give three different moments. A cube's inertia looks the same in every
  // orientation and would hide a wrong order in Rt I R.
  box.MakeBox(1, 2, 4);
  b.shapes = &box;
  b.SetMassFromShapes(1, 1);
  b.orientation = Normalized({0.2f, -0.4f, 0.1f, 0.9f});
  b.localCom = Vec3{0.5f, 0, 0};
  b.UpdateMatrices();
  // The body's rotation is the transpose of QuatToMatrix3's.
  float q[4] = {b.orientation.x, b.orientation.y, b.orientation.z, b.orientation.w}, m[9];
  QuatToMatrix3(m, q);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(b.rotation(r, c), m[c * 3 + r], 1e-6);
  // QuatFromMatrix3 reads the body convention back.
  float back[4];
  // The two helpers are not inverses of each other: passing m instead of the body's rotation would
  // return the conjugate, the opposite turn.
  QuatFromMatrix3(back, b.rotation.m);
  EXPECT_NEAR(back[0], q[0], 1e-5);
  EXPECT_NEAR(back[3], q[3], 1e-5);
  EXPECT_EQ(b.worldComOffset, MulRow(b.localCom, b.rotation));

  // Angular momentum of a world rotation matches: Iw = Rt I R.
  Vec3 wBody{0.3f, -1.0f, 2.0f};
  Vec3 wWorld = MulRow(wBody, b.rotation);
  Vec3 lBody = MulCol(b.bodyInertia, wBody);
  Vec3 lWorld = MulCol(b.worldInertia, wWorld);
  Vec3 expect = MulRow(lBody, b.rotation);
  EXPECT_NEAR(lWorld.x, expect.x, 1e-4);
  EXPECT_NEAR(lWorld.y, expect.y, 1e-4);
  EXPECT_NEAR(lWorld.z, expect.z, 1e-4);
  Vec3 roundTrip = MulCol(b.invWorldInertia, lWorld);
  EXPECT_NEAR(roundTrip.x, wWorld.x, 1e-4);

  // Static bodies get unit world inertia and a zero inverse.
  RigidBody still;
  still.Init();
  still.UpdateMatrices();
  EXPECT_EQ(still.invWorldInertia(1, 1), 0.0f);
  EXPECT_EQ(still.worldInertia(1, 1), 1.0f);
}

TEST(RigidBody, IntegrationMovesBodyPointsWithVPlusRCrossW) {
  // The engine's sign convention: a point at offset r moves with v + r x w.
  RigidBody b;
  b.Init();
  Convex box;
  box.MakeBox(1, 1, 1);
  b.shapes = &box;
  b.SetMassFromShapes(1, 1);
  b.position = Vec3{0, 5, 0};
  b.orientation = Normalized({0.1f, 0.3f, -0.2f, 0.9f});
  b.linearVelocity = Vec3{1, 0, 0};
  b.angularVelocity = Vec3{0.4f, -0.7f, 0.2f};
  b.UpdateMatrices();
  const Vec3 local{0.5f, 0.5f, 0.5f};
  Vec3 before = MulRow(local, b.rotation) + b.position;
  Vec3 r = before - b.position;
  // The textbook form is w x r, so angularVelocity here has the opposite sign.
  Vec3 expected = b.linearVelocity + Cross(r, b.angularVelocity);
  // Small enough for the straight line between the two positions to stand for the velocity, but
  // not smaller: floats near y = 5 lie about 5e-7 apart, which the division by dt turns into an
  // error of 5e-4, within the 2e-3 allowed.
  const float dt = 1e-3f;
  b.Integrate(dt);
  Vec3 after = MulRow(local, b.rotation) + b.position;
  Vec3 measured = (after - before) * (1.0f / dt);
  EXPECT_NEAR(measured.x, expected.x, 2e-3);
  EXPECT_NEAR(measured.y, expected.y, 2e-3);
  EXPECT_NEAR(measured.z, expected.z, 2e-3);
  b.FreeShapeInstances();
}

TEST(RigidBody, TurnsAboutItsCentreOfMass) {
  RigidBody b;
  b.Init();
  Convex box;
  b.shapes = &box;
  b.SetMassFromShapes(1, 1);
  b.localCom = Vec3{1, 0, 0};
  b.position = Vec3{0, 3, 0};
  b.angularVelocity = Vec3{0, 2, 0};
  b.UpdateMatrices();
  Vec3 com = b.position + b.worldComOffset;
  for (int i = 0; i < 10; ++i) b.Integrate(0.05f);
  Vec3 com2 = b.position + b.worldComOffset;
  // The body turns by 2 * 10 * 0.05 = 1 radian with no linear velocity, so its centre of mass must
  // stay put while position, 1 unit away from it, swings around.
  EXPECT_NEAR(com2.x, com.x, 1e-5);
  EXPECT_NEAR(com2.z, com.z, 1e-5);
  // Holds only for a unit quaternion that turns about y alone.
  EXPECT_NEAR(b.orientation.y * b.orientation.y + b.orientation.w * b.orientation.w, 1.0f, 1e-5);
  b.FreeShapeInstances();
}

TEST(RigidBody, ObstacleAnswersFromTheBody) {
  TestProp prop;
  prop.Init();
  prop.position = Vec3{1.5f, 0, -2};
  prop.linearVelocity = Vec3{1, 0, 0};
  prop.mass = 12;
  const IObstacleBase& ob = prop;
  EXPECT_EQ(ob.GetObstacleType(), kObstacleProp);
  // Obstacle positions are in world units, ten to a body unit; the velocity below is passed on
  // unscaled.
  EXPECT_EQ(ob.GetPosition(), (Vec3{15, 0, -20}));
  EXPECT_EQ(ob.GetVelocity(), (Vec3{1, 0, 0}));
  // The pointer leads to the body's own matrix, not to a copy, so it is valid only as long as the
  // body lives.
  EXPECT_EQ(ob.GetOrientation(), &prop.rotation);
  EXPECT_EQ(ob.GetMass(), 12.0f);
  EXPECT_EQ(ob.GetObstacleState(), 0);
}

TEST(RigidBody, BoundsPerShapeType) {
  Plane plane;
  RigidBody b;
  b.Init();
  b.shapes = &plane;
  b.scale = 2;
  b.position = Vec3{1, 2, 3};
  b.UpdateMatrices();
  b.UpdateShapeInstances();
  b.UpdateBounds();
  // The plane's solid side lies below it, so only the top, y = 2, is a real limit. Floats near 2e8
  // are 16 apart, so the small position offsets vanish in rounding here.
  EXPECT_EQ(b.boundsMin, (Vec3{-2e8f + 1, -2e8f + 2, -2e8f + 3}));
  EXPECT_EQ(b.boundsMax, (Vec3{2e8f + 1, 2, 2e8f + 3}));

  // A wall facing -x keeps x from its position on.
  b.orientation = QuatFromRotationVector(Vec3{0, 0, -1.5707963f});
  b.UpdateMatrices();
  b.UpdateShapeInstances();
  b.UpdateBounds();
  EXPECT_EQ(b.boundsMin.x, 1.0f);
  EXPECT_GT(b.boundsMax.x, 1e8f);

  // Ball: its scaled radius around its centre.
  Ball ball;
  ball.radius = 0.5f;
  ball.localPosition = Vec3{1, 0, 0};
  b.shapes = &ball;
  b.orientation = IdentityQuat();
  b.scale = 2;
  b.position = Vec3{0, 0, 0};
  b.UpdateMatrices();
  b.UpdateShapeInstances();
  EXPECT_EQ(b.shapeInstances[0].radiusOrScale, 1.0f);
  b.UpdateBounds();
  // Scale 2 applies to the local position as well as the radius: centre x = 2, radius 1, so x runs
  // from 1 to 3.
  EXPECT_EQ(b.boundsMin, (Vec3{1, -1, -1}));
  EXPECT_EQ(b.boundsMax, (Vec3{3, 1, 1}));

  // A wheel widens the box down to its tyre at full extension, on the
  // ground or not: that is as far as its ray looks for ground.
  PhysWheel wheel;
  wheel.mountPoint = Vec3{0, 0, 0};
  wheel.extendedLength = -0.5f;
  wheel.radius = 0.5f;
  b.wheels = &wheel;
  b.wheelCount = 1;
  b.UpdateBounds();
  EXPECT_EQ(b.boundsMin.y, -1.0f);  // the ball reaches as low
  wheel.extendedLength = -2.0f;
  b.UpdateBounds();
  // 0 - 2.0 - 0.5: the wheel's lengths are taken as they are, without the body's scale of 2.
  EXPECT_EQ(b.boundsMin.y, -2.5f);
  wheel.onGround = 1;
  b.UpdateBounds();
  EXPECT_EQ(b.boundsMin.y, -2.5f);
  b.FreeShapeInstances();
}

TEST(RigidBody, InstancesFollowTheChain) {
  Ball first;
  Convex second;
  second.localPosition = Vec3{0, 0, 1};
  first.next = &second;
  RigidBody b;
  b.Init();
  b.shapes = &first;
  b.position = Vec3{5, 0, 0};
  b.orientation = QuatFromRotationVector(Vec3{0, 1.5707963f, 0});
  b.UpdateMatrices();
  ASSERT_TRUE(b.UpdateShapeInstances());
  ASSERT_EQ(b.shapeInstanceCount, 2);
  // Local z turns onto world +x or -x; the centre follows the body rotation.
  Vec3 expect = MulRow(Vec3{0, 0, 1}, b.rotation) + b.position;
  EXPECT_EQ(b.shapeInstances[1].centre, expect);
  EXPECT_EQ(b.shapeInstances[1].body, &b);
  // Besides shortening the chain for the next check, this must happen before the scope ends: a
  // shape deletes what follows it in its chain, and second is a local object.
  first.next = nullptr;
  ASSERT_TRUE(b.UpdateShapeInstances());
  EXPECT_EQ(b.shapeInstanceCount, 1);
  b.FreeShapeInstances();
}
