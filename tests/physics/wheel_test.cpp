#include <gtest/gtest.h>

#include <cmath>

#include "physics/collision/contact.h"
#include "physics/wheel.h"
#include "physics_fixture.h"
#include "vehicle_scene.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class Wheels : public phystest::WorldFixture {
 protected:
  void StepFor(float seconds) {
    for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) world->Step(kDt);
  }
  // Places the car level at `height` and lets the springs settle.
  void PlaceCar(float height, float settle = 2.0f) {
    phystest::BuildTestCar(*this, &car, {0, height, 0});
    StepFor(settle);
  }
  const PhysContact* ContactOf(int wheel) const {
    int32_t i = car.wheels[size_t(wheel)].contactIndex;
    return i >= 0 && i < world->contactCount ? &world->contacts[i] : nullptr;
  }

  phystest::TestCar car;
};

}  // namespace

TEST(PhysWheel, SpinAngleStaysInOneTurn) {
  RigidBody body;
  body.Init();
  struct Case {
    float angle, rate, dt, expected;
  } cases[] = {
      {6.0f, 1.0f, 1.0f, 0.7168147f},   // wraps past 2 pi
      {0.5f, -1.0f, 1.0f, 5.7831855f},  // below 0 wraps up
      {1.0f, 100.0f, 0.0f, 1.0f},       // no time, no turn
      {0.0f, 40.0f, 1.0f / 60, 0.6666667f},
  };
  for (const Case& c : cases) {
    PhysWheel w;
    w.spinAngle = c.angle;
    w.spinRate = c.rate;
    UpdatePhysWheel(&w, &body, c.dt);
    EXPECT_NEAR(w.spinAngle, c.expected, 2e-5f) << c.angle << " + " << c.rate << " x " << c.dt;
    EXPECT_GE(w.spinAngle, 0.0f);
    EXPECT_LT(w.spinAngle, 6.2831855f);
  }
}

TEST(PhysWheel, AHangingWheelSitsAtFullExtensionAndAContactIsClamped) {
  RigidBody body;
  body.Init();
  body.position = Vec3{1, 2, 3};
  body.orientation = QuatFromRotationVector(Vec3{0, 1.5707964f, 0});  // quarter turn about y
  body.UpdateMatrices();
  PhysWheel w;
  w.mountPoint = Vec3{0, 0, 1};
  w.extendedLength = -0.4f;
  w.compressedLength = 0.1f;
  w.suspensionLength = 0.05f;
  w.load = 100;
  w.suspensionForce = 200;
  UpdatePhysWheel(&w, &body, 0);
  EXPECT_EQ(w.suspensionLength, -0.4f);
  EXPECT_EQ(w.load, 0.0f);
  EXPECT_EQ(w.suspensionForce, 0.0f);
  const Vec3 expected = MulRow(Vec3{0, -0.4f, 1}, body.rotation) + body.position;
  EXPECT_NEAR(Length(w.worldCentre - expected), 0.0f, 1e-6f);

  // On the ground the length from the ray stands, limited to full compression.
  w.onGround = 1;
  w.suspensionLength = 0.3f;
  w.load = 100;
  UpdatePhysWheel(&w, &body, 0);
  EXPECT_EQ(w.unclampedLength, 0.3f);
  EXPECT_EQ(w.suspensionLength, 0.1f);
  EXPECT_EQ(w.load, 100.0f);

  // A sleeping body's wheel keeps its length.
  body.sleepState = kSleepAsleep;
  w.onGround = 0;
  w.suspensionLength = 0.05f;
  UpdatePhysWheel(&w, &body, 0);
  EXPECT_EQ(w.suspensionLength, 0.05f);
}

TEST(PhysWheel, OrientationFollowsSpinSteeringAndBody) {
  RigidBody body;
  body.Init();
  body.orientation = QuatFromRotationVector(Vec3{0, 0.3f, 0});
  body.UpdateMatrices();
  PhysWheel w;
  // Steered by 0.2 rad about the vertical: the axle turns, the wheel with it.
  w.axleDirection = Vec3{std::cos(0.2f), 0, -std::sin(0.2f)};
  w.spinAngle = 0.7f;
  UpdatePhysWheel(&w, &body, 0);
  // Row 0 of the wheel's rotation is its axle: not changed by the spin about it.
  const Vec3 axle = Row(w.worldRotation, 0);
  // The steering turns by axle.z = -sin(0.2) about y, then the body by 0.3.
  const float yaw = 0.3f - std::sin(0.2f);
  EXPECT_NEAR(axle.x, std::cos(yaw), 1e-5f);
  EXPECT_NEAR(axle.z, std::sin(yaw), 1e-5f);
  EXPECT_NEAR(axle.y, 0.0f, 1e-6f);
  // Spinning turns the other rows about the axle.
  const Vec3 up = Row(w.worldRotation, 1);
  EXPECT_NEAR(Dot(up, axle), 0.0f, 1e-6f);
  EXPECT_NEAR(up.y, std::cos(0.7f), 1e-5f);
}

TEST(PhysWheel, BrakeTakesTheSpinWithinItsBudget) {
  struct Case {
    float spin, drive, brake, inertia, expectedSpin, expectedBudget;
  } cases[] = {
      // Angular momentum 2 x 1.5 = 3 below the budget 600 / 60 = 10: stopped, 7 left.
      {2.0f, 0.0f, 600.0f, 1.5f, 0.0f, 7.0f},
      // Momentum 30 x 1.5 = 45 above the budget: slowed by 10 / 1.5, nothing left.
      {30.0f, 0.0f, 600.0f, 1.5f, 30.0f - 10.0f / 1.5f, 0.0f},
      {-30.0f, 0.0f, 600.0f, 1.5f, -30.0f + 10.0f / 1.5f, 0.0f},
      // Drive torque first: 90 / 1.5 / 60 = 1 rad/s more.
      {5.0f, 90.0f, 0.0f, 1.5f, 6.0f, 0.0f},
      // No inertia: the spin is left to the tyre, never NaN.
      {5.0f, 90.0f, 60.0f, 0.0f, 5.0f, 1.0f},
  };
  for (const Case& c : cases) {
    PhysWheel w;
    w.spinRate = c.spin;
    w.driveTorque = c.drive;
    w.brakeTorque = c.brake;
    w.inertia = c.inertia;
    AdvanceWheelSpin(&w, kDt);
    EXPECT_NEAR(w.spinRate, c.expectedSpin, 1e-4f) << c.spin << " " << c.brake;
    EXPECT_NEAR(w.brakeBudget, c.expectedBudget, 1e-4f) << c.spin << " " << c.brake;
  }
}

TEST_F(Wheels, CarRestsOnItsSpringsAtTheirRestCompression) {
  AddGround(0);
  PlaceCar(1.5f, 4.0f);  // dropped from above, settles
  EXPECT_NEAR(car.body->position.y, car.RestHeight(), 0.01f);
  EXPECT_LT(Length(car.body->linearVelocity), 0.01f);
  EXPECT_EQ(car.body->wheelsOnGround, 4);
  EXPECT_EQ(car.body->wheelsAttached, 4);
  for (const PhysWheel& w : car.wheels) {
    EXPECT_TRUE(w.onGround);
    EXPECT_NEAR(w.suspensionLength, car.RestLength(), 0.01f);
    EXPECT_NEAR(w.load, phystest::TestCar::kMass * 9.81f / 4, 0.05f * phystest::TestCar::kMass * 9.81f / 4);
    EXPECT_NEAR(w.worldCentre.y, phystest::TestCar::kRadius, 0.01f);
    EXPECT_FALSE(w.bottomedOut);
  }
  // The hull stays off the ground: only the four wheel contacts.
  int wheelContacts = 0;
  for (int32_t i = 0; i < world->contactCount; ++i) wheelContacts += world->contacts[i].wheelFlag;
  EXPECT_EQ(wheelContacts, world->contactCount);
  EXPECT_EQ(wheelContacts, 4);
}

TEST_F(Wheels, CarPlacedAtTheRestLengthStaysPut) {
  AddGround(0);
  phystest::BuildTestCar(*this, &car, {0, 0, 0});
  car.body->position = Vec3{0, car.RestHeight(), 0};
  for (PhysWheel& w : car.wheels) UpdatePhysWheel(&w, car.body, 0);
  float lowest = 10, highest = -10;
  for (int i = 0; i < 120; ++i) {
    world->Step(kDt);
    lowest = std::min(lowest, car.body->position.y);
    highest = std::max(highest, car.body->position.y);
  }
  EXPECT_LT(highest - lowest, 0.02f);
  EXPECT_NEAR(car.body->position.y, car.RestHeight(), 0.01f);
}

TEST_F(Wheels, WheelsInTheAirHangAtFullExtension) {
  AddGround(0);
  phystest::BuildTestCar(*this, &car, {0, 20, 0});
  car.wheels[3].lost = 1;
  world->Step(kDt);
  for (const PhysWheel& w : car.wheels) {
    EXPECT_FALSE(w.onGround);
    EXPECT_EQ(w.suspensionLength, phystest::TestCar::kExtended);
    EXPECT_EQ(w.load, 0.0f);
  }
  EXPECT_EQ(car.body->wheelsAttached, 3);
  // The bounds reach down to the tyres' bottoms at full extension.
  const float bottom = car.body->position.y + phystest::TestCar::kMountY + phystest::TestCar::kExtended -
                       phystest::TestCar::kRadius;
  EXPECT_NEAR(car.body->boundsMin.y, bottom, 1e-4f);
  // Airborne gravity is doubled while the fall is slow: 2 g at the start.
  EXPECT_NEAR(car.body->linearVelocity.y, -2 * 9.81f * kDt, 1e-3f);
}

TEST_F(Wheels, ALostWheelNeverTouchesTheGround) {
  AddGround(0);
  phystest::BuildTestCar(*this, &car, {0, 1.5f, 0});
  car.wheels[1].lost = 1;
  StepFor(1.0f);
  EXPECT_FALSE(car.wheels[1].onGround);
  EXPECT_EQ(car.wheels[1].contactIndex, -1);
  EXPECT_TRUE(car.wheels[0].onGround);
  EXPECT_EQ(car.body->wheelsAttached, 3);
}

TEST_F(Wheels, AntiRollCouplesTheWheelsOfAnAxle) {
  AddGround(0);
  for (float rate : {0.0f, 2.0f}) {
    car = phystest::TestCar{};
    phystest::BuildTestCar(*this, &car, {float(rate) * 10, 0, 0});
    for (PhysWheel& w : car.wheels) w.antiRollRate = rate;
    // Rolled to the right: the right wheels are compressed more.
    car.body->orientation = QuatFromRotationVector(Vec3{0, 0, -0.05f});
    car.body->position.y = car.RestHeight();
    StepFor(0.05f);
    const float travel = phystest::TestCar::kCompressed - phystest::TestCar::kExtended;
    for (int i = 0; i < 4; ++i) {
      const PhysContact* c = ContactOf(i);
      ASSERT_NE(c, nullptr) << i;
      const PhysWheel& w = car.wheels[size_t(i)];
      const PhysWheel& partner = car.wheels[size_t(i ^ 1)];
      const float k = (w.suspensionLength - w.springRestLength) / travel;
      const float expected =
          2 * k * k + (w.suspensionLength - partner.suspensionLength) / travel * rate * 0.25f;
      EXPECT_NEAR(c->depth, expected, 1e-4f) << rate << " wheel " << i;
    }
    world->RemoveBody(car.body);
  }
}

TEST_F(Wheels, CarRollsFreelyAndBrakesWithinTheGrip) {
  AddGround(0);
  PlaceCar(car.RestHeight() + 0.01f, 1.0f);
  car.body->linearVelocity = Vec3{0, 0, 10};
  for (PhysWheel& w : car.wheels) w.spinRate = 10 / phystest::TestCar::kRadius;
  StepFor(1.0f);
  // Rolling: no loss but the tyres' own slip, straight ahead, wheels turning with the ground.
  EXPECT_NEAR(car.Speed(), 10.0f, 0.2f);
  EXPECT_NEAR(car.body->position.x, 0.0f, 0.01f);
  EXPECT_NEAR(car.body->position.z, 10.0f, 0.3f);
  for (const PhysWheel& w : car.wheels) EXPECT_NEAR(w.spinRate * w.radius, 10.0f, 0.3f);

  // Full brakes: the wheels lock and the car slides to a stop at about the
  // tyres' grip (1 g): 10 / 9.81 = 1.02 s over 5.1 units.
  car.SetBrake(20000);
  const float start = car.body->position.z;
  float stopTime = -1;
  for (int i = 0; i < 240 && stopTime < 0; ++i) {
    world->Step(kDt);
    if (i == 20) {
      for (const PhysWheel& w : car.wheels) {
        EXPECT_NEAR(w.spinRate, 0.0f, 0.5f);
        EXPECT_GT(w.longitudinalSkid, 1.0f);
      }
    }
    if (car.Speed() < 0.05f) stopTime = float(i + 1) * kDt;
  }
  ASSERT_GT(stopTime, 0);
  EXPECT_GT(stopTime, 0.8f);
  EXPECT_LT(stopTime, 1.6f);
  EXPECT_GT(car.body->position.z - start, 3.5f);
  EXPECT_LT(car.body->position.z - start, 8.5f);
  EXPECT_NEAR(car.body->position.x, 0.0f, 0.05f);
  StepFor(1.0f);
  EXPECT_LT(Length(car.body->linearVelocity), 0.05f);
}

TEST_F(Wheels, DriveTorqueAcceleratesTheCarForward) {
  AddGround(0);
  PlaceCar(car.RestHeight() + 0.01f, 1.0f);
  car.SetRearDrive(800);
  StepFor(2.0f);
  // 2 x 800 / 0.35 = 4571 force units on 1440 mass: 3.2 per second squared at most.
  EXPECT_GT(car.Speed(), 3.0f);
  EXPECT_LT(car.Speed(), 2.0f * 3.2f + 0.1f);
  EXPECT_NEAR(car.body->linearVelocity.x, 0.0f, 0.05f);
  // Free wheels roll with the ground; the driven ones slip ahead of it as far
  // as their grip asks.
  for (int i : {0, 1}) EXPECT_NEAR(car.wheels[i].spinRate * phystest::TestCar::kRadius, car.Speed(), 0.2f);
  for (int i : {2, 3}) {
    const float slip = car.wheels[i].spinRate * phystest::TestCar::kRadius - car.Speed();
    EXPECT_GT(slip, 0.0f);
    EXPECT_LT(slip, 3.0f);
  }
}

TEST_F(Wheels, SideSlipIsStoppedByTheTyres) {
  AddGround(0);
  PlaceCar(car.RestHeight() + 0.01f, 1.0f);
  car.body->linearVelocity = Vec3{3, 0, 0};  // sideways
  StepFor(1.5f);
  EXPECT_LT(std::fabs(car.body->linearVelocity.x), 0.05f);
  EXPECT_LT(car.body->position.x, 3.0f * 1.5f);
  EXPECT_NEAR(car.body->position.y, car.RestHeight(), 0.02f);
}

TEST_F(Wheels, CarRestsOnTopOfAnotherBody) {
  AddGround(0);
  struct Case {
    const char* what;
    float density;  // 0: a static block
  } cases[] = {{"static block", 0.0f}, {"heavy crate", 500.0f}};
  float x = 0;
  for (const Case& c : cases) {
    RigidBody* block = AddBox({x, 0.5f, 0}, {6, 1, 8}, c.density);
    if (x > 0) world->RemoveBody(car.body);  // its wheel records are used again
    car = phystest::TestCar{};
    phystest::BuildTestCar(*this, &car, {x, 1 + car.RestHeight() + 0.05f, 0});
    StepFor(1.5f);
    // Never in the air once settled: the block stays paired with the car.
    for (int i = 0; i < 60; ++i) {
      world->Step(kDt);
      ASSERT_EQ(car.body->wheelsOnGround, 4) << c.what << " step " << i;
    }
    EXPECT_NEAR(car.body->position.y, 1 + car.RestHeight(), 0.01f) << c.what;
    EXPECT_NEAR(block->position.y, 0.5f, 0.01f) << c.what;
    for (const PhysWheel& w : car.wheels) {
      EXPECT_NEAR(w.load, phystest::TestCar::kMass * 9.81f / 4, 100.0f) << c.what;
    }
    if (c.density > 0) {
      EXPECT_EQ(world->contacts[car.wheels[0].contactIndex].bodyB, block);
    }
    x += 20;
  }
}
