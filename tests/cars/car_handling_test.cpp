// Handling values from a parameter block: the arcade factor, the box
// fallback, the torque curve and its rev limits, the wheel shares, and a
// block of zeros that must not give a division by zero.
#include <gtest/gtest.h>

#include <cmath>

#include "cars/car_handling.h"
#include "cars/car_record.h"
#include "state/race_info.h"

namespace {

class CarHandlingTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetRaceInfo();
    car_.Models.BodyModel = -1;
    car_.Models.WheelCount = 4;
    for (AxlePart& a : car_.Models.AxleParts) a.NodeA = -1;
    car_.Body.Init();
    car_.Body.wheels = car_.Wheels;
    CarParams& p = *car_.Params;
    p.Masse = 1200;
    p.DrehImpFa = 1;
    p.SchlupfV = 8;
    p.SchlupfH = 6;
    p.HintAchs = 4;
    p.GearCount = 5;
    for (int g = 0; g < 9; ++g) p.GearRatio[g] = g == 1 ? 0.0f : 1.0f + 0.1f * float(g);
    p.NMStep = 250;
    p.NMFaktor = 100;
    for (int i = 0; i < 31; ++i) p.TorqueTable[i] = i < 20 ? 200.0f : 0.0f;
    p.ReifRadV = p.ReifRadH = 7;
    p.GewichtV = 50;
    p.Grip = 1;
    p.GripHX = 1;
    p.FederCof = 100;
    p.FederMin = -3;
    p.FederMax = 2;
    p.ReifXposV = p.ReifXposH = 20;
    p.ReifZposV = 30;
    p.ReifZposH = -30;
    p.EngineInertiaFa = p.FrictionFa = 2.5f;
    p.StabiBalV = 0.5f;
  }
  void TearDown() override {
    InitCarArray();  // fresh records for the next test, as the test main left them
    ResetRaceInfo();
  }
  AutoStruct& car_ = CarArray[0];
};

TEST_F(CarHandlingTest, ArcadeLevelScalesTorqueAndSlip) {
  EXPECT_FLOAT_EQ(ArcadeFactor(0), 0.0625f);
  EXPECT_FLOAT_EQ(ArcadeFactor(100), 1.0f);
  struct Case {
    int level;
    float torque, slip;
  } cases[] = {{0, 1.03125f, 1.015625f}, {100, 1.5f, 1.25f}};
  for (const Case& c : cases) {
    RaceInfo.ArcadeLevel = c.level;
    ComputeCarHandling(&car_, false);
    EXPECT_FLOAT_EQ(car_.Drive.MaxTorque, 200.0f * c.torque) << c.level;
    EXPECT_FLOAT_EQ(car_.Handling.SlipV, 8.0f * c.slip) << c.level;
    EXPECT_FLOAT_EQ(car_.Handling.SlipH, 6.0f * c.slip) << c.level;
    EXPECT_FLOAT_EQ(car_.Wheels[0].skidFactor, 1.0f / (8.0f * c.slip)) << c.level;
  }
}

TEST_F(CarHandlingTest, RevRangeEndsAtTheFirstZeroOfTheCurve) {
  ComputeCarHandling(&car_, false);
  EXPECT_FLOAT_EQ(car_.Drive.MaxRpm, 20 * 250.0f);
  for (float& t : car_.Params->TorqueTable) t = 150.0f;
  car_.Params->TorqueTable[12] = 0.0f;
  ComputeCarHandling(&car_, false);
  EXPECT_FLOAT_EQ(car_.Drive.MaxRpm, 12 * 250.0f);
  car_.Params->TorqueTable[12] = 150.0f;
  ComputeCarHandling(&car_, false);
  EXPECT_FLOAT_EQ(car_.Drive.MaxRpm, 31 * 250.0f);

  // The limit lies where the net torque (curve minus friction) crosses 0
  // between steps z - 1 and z; the curve's friction term is in the table.
  const CarDrivetrain& d = car_.Drive;
  const float f = d.EngineFriction * 0.020942409f;
  const float n1 = d.TorqueCurve[31] - f * 31 * 250, n0 = d.TorqueCurve[30] - f * 30 * 250;
  const float s = n1 / (n1 - n0);
  EXPECT_NEAR(d.RevLimit, (1 - s) * 31 * 250 + s * 30 * 250, 0.05f);
  EXPECT_GT(d.RevLimitNitro, d.RevLimit);
}

TEST_F(CarHandlingTest, DefaultBoxWithoutModelOrHull) {
  ComputeCarHandling(&car_, false);
  const float* box = car_.Handling.LocalBox;
  EXPECT_FLOAT_EQ(box[3] - box[0], 17.5f);
  EXPECT_FLOAT_EQ(box[4] - box[1], 10.25f);
  EXPECT_FLOAT_EQ(box[5] - box[2], 45.625f);
  EXPECT_FLOAT_EQ(car_.Handling.ModelRadius, 25.0f);
  // Corners: bottom four first, max x / max z first.
  EXPECT_FLOAT_EQ(car_.Handling.BoxCorners[0][0], box[3]);
  EXPECT_FLOAT_EQ(car_.Handling.BoxCorners[0][2], box[5]);
  EXPECT_FLOAT_EQ(car_.Handling.BoxCorners[2][0], box[0]);
  EXPECT_FLOAT_EQ(car_.Handling.BoxCorners[6][1], box[4]);
}

TEST_F(CarHandlingTest, MiddleAxleShares) {
  // A middle axle halfway between the axles with half the weight in front:
  // each axle's springs carry a third.
  car_.Models.HasMidAxle = 1;
  car_.Models.MidAxleZ = 0;
  car_.Models.WheelCount = 6;
  ComputeCarHandling(&car_, false);
  const float rate = car_.Handling.SpringRate;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(car_.Wheels[i].springRate, rate * 2.0f / 3.0f, 1e-3f) << i;
  EXPECT_FLOAT_EQ(car_.Wheels[4].mountPoint.z, 0.0f);
  EXPECT_FLOAT_EQ(car_.Wheels[4].mountPoint.x, -2.0f);  // even wheels on the left
  EXPECT_FLOAT_EQ(car_.Wheels[4].antiRollRate, car_.Handling.AntiRoll);
}

TEST_F(CarHandlingTest, WheelSetUp) {
  ComputeCarHandling(&car_, false);
  const PhysWheel& w = car_.Wheels[2];  // rear left
  EXPECT_FLOAT_EQ(w.mountPoint.x, -2.0f);
  EXPECT_FLOAT_EQ(w.mountPoint.z, -3.0f);
  EXPECT_FLOAT_EQ(w.radius, 0.7f);
  EXPECT_FLOAT_EQ(w.extendedLength, -0.3f);
  EXPECT_FLOAT_EQ(w.springRestLength, -0.3f);
  EXPECT_FLOAT_EQ(w.compressedLength, 0.2f);
  EXPECT_FLOAT_EQ(w.inertia, 2.1f);
  EXPECT_FLOAT_EQ(w.damperRate, car_.Handling.DamperRate * 1.0f * 20.0f);
  // A refresh keeps the steering and the spin.
  car_.Wheels[0].axleDirection = Vec3{0.9f, 0, 0.1f};
  car_.Wheels[0].spinRate = 12;
  ComputeCarHandling(&car_, true);
  EXPECT_FLOAT_EQ(car_.Wheels[0].axleDirection.z, 0.1f);
  EXPECT_FLOAT_EQ(car_.Wheels[0].spinRate, 12.0f);
  ComputeCarHandling(&car_, false);
  EXPECT_FLOAT_EQ(car_.Wheels[0].axleDirection.z, 0.0f);
  EXPECT_FLOAT_EQ(car_.Wheels[0].spinRate, 0.0f);
}

TEST_F(CarHandlingTest, ZeroBlockGivesFiniteValues) {
  *car_.Params = CarParams{};
  car_.Params->GearCount = 9;  // beyond the ratio table
  ComputeCarHandling(&car_, false);
  const CarHandling& h = car_.Handling;
  const CarDrivetrain& d = car_.Drive;
  EXPECT_EQ(d.GearCount, 7);
  const float values[] = {h.SlipV,  h.SlipH,     d.TopSpeedEst, d.RevLimit,   d.RevLimitNitro,
                          d.MaxRpm, d.MaxTorque, h.AirDrag,     h.Inertia[0], h.CentreOfMass[1]};
  for (float v : values) EXPECT_TRUE(std::isfinite(v)) << v;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(car_.Wheels[i].skidFactor)) << i;
    EXPECT_TRUE(std::isfinite(car_.Wheels[i].worldCentre.x)) << i;
  }
  for (float r : d.GearRatios) EXPECT_TRUE(std::isfinite(r));
}

}  // namespace
