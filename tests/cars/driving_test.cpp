// The driving model on a bare car record: the steering's rate and wheel
// angles, the torque curve, the automatic gearbox's locks, the limited-slip
// split, the player's controls (pedals, gears, reverse, siren, camera,
// reset, brake assist), and the guards that keep a car without parameters
// or in the air from producing NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "cars/drivetrain.h"
#include "cars/player_controls.h"
#include "cars/steering.h"
#include "frame/input.h"
#include "state/engine_frame.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/views.h"
#include "support/demo_race.h"

namespace {

class DrivingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetRaceRecords();
    car_ = &CarArray[0];
    car_->Models.WheelCount = 4;
    car_->Body.wheels = car_->Wheels;
    car_->Body.wheelCount = 4;
    for (float& r : car_->Rot) r = 0.0f;
    car_->Rot[0] = car_->Rot[4] = car_->Rot[8] = 1.0f;
    for (PlayerInputRecord& r : PlayerInput) r = PlayerInputRecord{};
    RaceInfo.ControlPlayer[0] = 0;
    for (int i = 1; i < kRaceCarSlots; ++i) RaceInfo.ControlPlayer[i] = -1;
    FrameTime = 0.05f;
  }
  void TearDown() override {
    for (PlayerInputRecord& r : PlayerInput) r = PlayerInputRecord{};
    for (int32_t& m : CameraViewMode) m = 0;
    GameSwitches = GameSwitchesRecord{};
    testsupport::ResetRaceRecords();
  }

  // Geometry: wheelbase 30, half track 8.
  void SetGeometry() {
    car_->Handling.WheelMountV[0] = 8.0f;
    car_->Handling.WheelMountV[2] = 15.0f;
    car_->Handling.WheelMountH[2] = -15.0f;
  }

  // An engine: a torque curve of 100 + 10 i per 500 rpm up to 6000 rpm,
  // four gears, rear drive.
  void SetEngine() {
    CarDrivetrain& d = car_->Drive;
    car_->Handling.RpmStep = 500.0f;
    for (int i = 0; i < 32; ++i) d.TorqueCurve[i] = i <= 12 ? 100.0f + 10.0f * float(i) : 0.0f;
    d.GearCount = 4;
    const float ratios[kGearSlots] = {-12, 0, 14, 9, 6.5f, 5, 0, 0, 0};
    for (int i = 0; i < kGearSlots; ++i) d.GearRatios[i] = ratios[i];
    d.MaxRpm = 6000.0f;
    d.RevLimit = d.RevLimitNitro = 6000.0f;
    d.EngineInertia = 0.05f;
    d.ClutchTorque = 400.0f;
    d.EngineRpm = d.PrevRpm = 1000.0f;
    for (int i = 0; i < 4; ++i) car_->Wheels[i].radius = 0.3f;
  }

  // One step of the controls with the record's axes and these action bits
  // pressed (held and changed).
  void Press(uint32_t bits, float throttle = 0.0f, float brake = 0.0f) {
    PlayerInputRecord& in = PlayerInput[0];
    in.actions = bits;
    in.actionsChanged = bits;
    in.throttle = throttle;
    in.brake = brake;
    ApplyPlayerInput(car_, false);
  }

  AutoStruct* car_ = nullptr;
};

// ---- Steering ----

TEST_F(DrivingTest, SteeringMovesAtItsRateTwiceAsFastBackAndStopsAtTheLock) {
  struct Case {
    float start, target, frameTime;
    std::vector<float> angles;
  };
  const Case cases[] = {
      {0.0f, 0.5f, 0.05f, {0.2f, 0.4f, 0.5f, 0.5f}},
      {0.4f, -0.4f, 0.05f, {0.0f, -0.2f, -0.4f}},
      {0.0f, 1.2f, 0.1f, {0.4f, 0.8f, 0.8f}},
      {-0.3f, 0.3f, 0.05f, {0.1f, 0.3f}},
  };
  SetGeometry();
  for (const Case& c : cases) {
    car_->Controls.SteerAngle = c.start;
    car_->Controls.SteerTarget = c.target;
    FrameTime = c.frameTime;
    for (size_t i = 0; i < c.angles.size(); ++i) {
      UpdateSteering(&car_->Body, false);
      EXPECT_NEAR(car_->Controls.SteerAngle, c.angles[i], 1e-5f)
          << c.start << " -> " << c.target << " step " << i;
    }
  }
}

TEST_F(DrivingTest, TheInnerWheelTurnsMoreAndTheBodyWheelsFollow) {
  SetGeometry();
  car_->Controls.SteerAngle = 0.3f;
  UpdateSteering(&car_->Body, true);
  const float R = 30.0f / std::tan(0.3f);
  EXPECT_NEAR(car_->Controls.SteerAngleL, std::atan(30.0f / (R + 8.0f)), 1e-6f);
  EXPECT_NEAR(car_->Controls.SteerAngleR, std::atan(30.0f / (R - 8.0f)), 1e-6f);
  EXPECT_GT(car_->Controls.SteerAngleR, 0.3f);
  EXPECT_LT(car_->Controls.SteerAngleL, 0.3f);
  // anglesOnly leaves the body's wheels alone; a full update turns them.
  EXPECT_FLOAT_EQ(car_->Wheels[0].axleDirection.x, 1.0f);
  car_->Controls.SteerTarget = 0.3f;
  UpdateSteering(&car_->Body, false);
  const float l = car_->Controls.SteerAngleL;
  EXPECT_NEAR(car_->Wheels[0].axleDirection.x, std::cos(-l), 1e-6f);
  EXPECT_NEAR(car_->Wheels[0].axleDirection.z, std::sin(-l), 1e-6f);
}

TEST_F(DrivingTest, AMiddleAxleSteersOnlyWellForward) {
  SetGeometry();
  car_->Models.HasMidAxle = 1;
  car_->Controls.SteerAngle = 0.3f;
  const float R = 30.0f / std::tan(0.3f);
  car_->Models.MidAxleZ = -15.0f + 0.3f * 30.0f;  // 30 % of the wheelbase
  UpdateSteering(&car_->Body, true);
  EXPECT_EQ(car_->Controls.SteerAngleML, 0.0f);
  EXPECT_EQ(car_->Controls.SteerAngleMR, 0.0f);
  car_->Models.MidAxleZ = -15.0f + 0.6f * 30.0f;
  UpdateSteering(&car_->Body, true);
  EXPECT_NEAR(car_->Controls.SteerAngleML, std::atan(18.0f / (R + 8.0f)), 1e-5f);
  EXPECT_NEAR(car_->Controls.SteerAngleMR, std::atan(18.0f / (R - 8.0f)), 1e-5f);
}

TEST_F(DrivingTest, ACarWithoutGeometrySteersItsWheelsByTheAngle) {
  car_->Controls.SteerAngle = 0.25f;
  car_->Models.HasMidAxle = 1;
  UpdateSteering(&car_->Body, true);
  EXPECT_FLOAT_EQ(car_->Controls.SteerAngleL, 0.25f);
  EXPECT_FLOAT_EQ(car_->Controls.SteerAngleR, 0.25f);
  EXPECT_TRUE(std::isfinite(car_->Controls.SteerAngleML));
}

// ---- Torque curve and drivetrain ----

TEST_F(DrivingTest, TorqueCurveInterpolatesStretchesWithNitroAndSubtractsFriction) {
  SetEngine();
  CarDrivetrain& d = car_->Drive;
  EXPECT_FLOAT_EQ(GetEngineTorque(car_, 2.5f * 500.0f, 1.0f), (d.TorqueCurve[2] + d.TorqueCurve[3]) * 0.5f);
  EXPECT_EQ(GetEngineTorque(car_, -1.0f, 1.0f), 0.0f);
  EXPECT_EQ(GetEngineTorque(car_, 31.0f * 500.0f, 1.0f), 0.0f);
  d.EngineFriction = 0.2f;
  EXPECT_NEAR(GetEngineTorque(car_, 3000.0f, 0.0f), -3000.0f * 0.10471204f * 0.2f, 1e-3f);
  EXPECT_NEAR(GetEngineTorque(car_, 3000.0f, 1.0f), d.TorqueCurve[6] - 0.2f * 3000.0f * 0.10471204f * 0.2f,
              1e-3f);
  // Nitro: the curve stretched by 1.2 and tripled.
  d.EngineFriction = 0.0f;
  car_->Controls.NitroActive = 1;
  EXPECT_FLOAT_EQ(GetEngineTorque(car_, 3.0f * 600.0f, 1.0f), 3.0f * d.TorqueCurve[3]);
}

TEST_F(DrivingTest, TheLimitedSlipSplitAddsUpToTheAxleTorque) {
  struct Case {
    float torque, lock, l1, l2, want1;
  };
  const Case cases[] = {
      {100, 0.0f, 900, 100, 50},                          // open: even
      {100, 1.0f, 899, 99, 100 * 900.0f / 1000.0f},       // locked: by the loads (each plus 1)
      {100, 0.5f, 899, 99, 50 * 0.9f + 25},               // half and half
      {-80, 0.3f, -50, 400, -80 * (0.3f / 402 + 0.35f)},  // a negative load counts as 0
      {100, 1.0f, 0, 0, 50},                              // both wheels in the air
  };
  for (const Case& c : cases) {
    float a = 0, b = 0;
    SplitAxleTorque(c.torque, c.lock, c.l1, c.l2, &a, &b);
    EXPECT_NEAR(a, c.want1, 1e-3f) << c.lock << " " << c.l1 << " " << c.l2;
    EXPECT_FLOAT_EQ(a + b, c.torque);
  }
}

// Fast enough in gear 1 that gear 4 pulls harder: the gearbox shifts up
// through every gear in one step, then holds for 1.5 s before it may come
// down; after a downshift it holds 0.5 s before it may go up.
TEST_F(DrivingTest, TheAutomaticGearboxLocksOutTheOtherDirectionAfterAShift) {
  SetEngine();
  // A curve that falls faster than the gears' ratios: at speed a higher
  // gear pulls harder, at a crawl a lower one.
  for (int i = 0; i <= 30; ++i) car_->Drive.TorqueCurve[i] = 400.0f * std::pow(0.8f, float(i));
  GameSwitches.DrivetrainSwitch2 = 1;
  car_->Drive.Gear = 1;
  FrameTime = 0.25f;
  const auto spin = [&](float rad) {
    for (int i = 0; i < 4; ++i) car_->State.WheelSpinRate[i] = rad;
  };
  spin(60.0f);  // 573 wheel rpm: 8000 engine rpm in gear 1
  UpdateDrivetrain(car_);
  EXPECT_EQ(car_->Drive.Gear, 4) << "several gears in one step";
  EXPECT_FLOAT_EQ(car_->Drive.ShiftTimer, -1.5f);
  EXPECT_EQ(car_->Drive.Clutch, 0.0f);
  // Slow now, where gear 1 would pull harder: no downshift for 1.5 s.
  spin(2.0f);
  for (int step = 1; step < 6; ++step) {
    UpdateDrivetrain(car_);
    EXPECT_EQ(car_->Drive.Gear, 4) << "step " << step;
  }
  UpdateDrivetrain(car_);
  EXPECT_EQ(car_->Drive.Gear, 1) << "down at 1.5 s";
  EXPECT_FLOAT_EQ(car_->Drive.ShiftTimer, 0.5f);
  // Fast again: no upshift for 0.5 s.
  spin(60.0f);
  UpdateDrivetrain(car_);
  EXPECT_EQ(car_->Drive.Gear, 1);
  UpdateDrivetrain(car_);
  EXPECT_EQ(car_->Drive.Gear, 4) << "up at 0.5 s";
}

TEST_F(DrivingTest, TheAutomaticGearboxSkipsABlockedGear) {
  SetEngine();
  for (int i = 0; i <= 30; ++i) car_->Drive.TorqueCurve[i] = 400.0f * std::pow(0.8f, float(i));
  car_->Drive.GearCount = 3;
  car_->Drive.GearBlocked[2] = 1;
  car_->Flags |= CF_Computer;  // the computer always shifts itself
  car_->Drive.Gear = 1;
  for (int i = 0; i < 4; ++i) car_->State.WheelSpinRate[i] = 60.0f;
  UpdateDrivetrain(car_);
  EXPECT_EQ(car_->Drive.Gear, 3);
}

TEST_F(DrivingTest, ThrottleDrivesTheRearWheelsForwardAndTheBrakeHoldsAllFour) {
  SetEngine();
  car_->Params->Antrieb = 0;
  car_->Params->BrakeFa = 1.0f;
  car_->Body.mass = 100.0f;
  for (int i = 0; i < 4; ++i) {
    car_->Wheels[i].grip = 1.0f;
    car_->Wheels[i].load = 250.0f;
  }
  car_->Drive.Gear = 1;
  car_->Drive.Clutch = 1.0f;
  car_->Throttle = 1.0f;
  FrameTime = 0.02f;
  for (int step = 0; step < 50; ++step) UpdateDrivetrain(car_);
  EXPECT_GT(car_->Wheels[2].driveTorque, 0.0f);
  EXPECT_FLOAT_EQ(car_->Wheels[2].driveTorque, car_->Wheels[3].driveTorque);
  EXPECT_EQ(car_->Wheels[0].driveTorque, 0.0f);
  EXPECT_GT(car_->Wheels[2].inertia, car_->Wheels[0].inertia) << "the engine turns with the driven wheels";
  // Released, with the brake: every wheel brakes, the fronts more at an even load.
  car_->Throttle = 0.0f;
  car_->Controls.Brake = 1.0f;
  UpdateDrivetrain(car_);
  const float B = 1.05f * 1.0f * 0.3f * 100.0f * Gravity;
  EXPECT_NEAR(car_->Wheels[0].brakeTorque, B * 0.5f, 1e-2f);
  EXPECT_NEAR(car_->Wheels[2].brakeTorque, B * 0.5f, 1e-2f);
  car_->Controls.Brake = 0.0f;
  UpdateDrivetrain(car_);
  EXPECT_EQ(car_->Wheels[0].brakeTorque, 2.0f) << "never below 2";
}

// The drivetrain's formulas, one step each from a set state, against the
// figures worked out by hand: the brake torques by the front load and the
// brake assist, the slip stiffness falling with the wheel's speed, the idle
// governor, the rev limiter's cut, the clutch engaging, and the engine's
// rpm from its torque and friction. Each row changes the state of
// SetEngine (100 kg, grip 1, radius 0.3, brake factor 1, rear drive, gear
// 0, clutch open, no previous step) and reads one value.
TEST_F(DrivingTest, DrivetrainFormulas) {
  struct Row {
    const char* what;
    std::function<void(AutoStruct&)> set;
    std::function<float(const AutoStruct&)> read;
    float want;
    float dt;
  };
  const Row rows[] = {
      // B = (1 + 0.05) x 1 x 1 x 0.3 x 100 x 12 = 378; the front load share
      // 600.01 / 800.02 gives the front pair 0.8 x 0.75 + 0.1 = 0.7 of it,
      // the rear pair 0.3 of H = B.
      {"front brake by the load",
       [](AutoStruct& c) { c.Controls.Brake = 1, c.Wheels[0].load = c.Wheels[1].load = 300; },
       [](const AutoStruct& c) { return c.Wheels[0].brakeTorque; }, 264.6f, 0.02f},
      {"rear brake by the load",
       [](AutoStruct& c) { c.Controls.Brake = 1, c.Wheels[0].load = c.Wheels[1].load = 300; },
       [](const AutoStruct& c) { return c.Wheels[2].brakeTorque; }, 113.4f, 0.02f},
      // Held at ramp 0.5: (0.65 x 0.25 + 0.35) x (1 + 0.17 x 0.5) = 0.556063;
      // even loads share half each.
      {"brake assist",
       [](AutoStruct& c) {
         c.Controls.Brake = 1, c.Controls.BrakeAssistOn = c.Controls.BrakeAssistHeld = 1;
         c.Controls.BrakeAssistRamp = 0.5f;
       },
       [](const AutoStruct& c) { return c.Wheels[0].brakeTorque; }, 378.0f * 0.556063f * 0.5f, 0.02f},
      // 1 / 0.3 = 3.3333, times (30 - 10) / 30 + 1 at a surface speed of 30.
      {"slip at speed", [](AutoStruct& c) { c.Wheels[0].spinRate = 100; },
       [](const AutoStruct& c) { return c.Wheels[0].skidFactor; }, 5.5556f, 0.02f},
      {"slip below 10", [](AutoStruct& c) { c.Wheels[0].spinRate = 10; },
       [](const AutoStruct& c) { return c.Wheels[0].skidFactor; }, 3.3333f, 0.02f},
      // Idle at min(6000 x 0.18, 750) = 750: at 300 rpm (750 - 300) / 825.
      {"idle governor", [](AutoStruct& c) { c.Drive.EngineRpm = 300; },
       [](const AutoStruct& c) { return c.Throttle; }, 0.545454f, 0.02f},
      {"idle governor above idle", [](AutoStruct& c) { c.Drive.EngineRpm = 800; },
       [](const AutoStruct& c) { return c.Throttle; }, 0.0f, 0.02f},
      // Above 6000 x 0.99 in second gear: 5940 - 6000 / 18 x 9 / 14.
      {"rev cut", [](AutoStruct& c) { c.Drive.Gear = 2, c.Drive.EngineRpm = 6100, c.Throttle = 1; },
       [](const AutoStruct& c) { return c.Drive.RevCut; }, 5725.714f, 0.02f},
      // First gear at 3000 rpm, the wheels asking 14 x 20 = 280: the clutch
      // aims at 0.5342 (L = 0.4466, M = 0.0267 + 0.5075) and moves 6 per
      // second toward it.
      {"clutch rate", [](AutoStruct& c) { c.Drive.Gear = 1, c.Drive.EngineRpm = c.Drive.PrevRpm = 3000; },
       [](const AutoStruct& c) { return c.Drive.Clutch; }, 0.12f, 0.02f},
      {"clutch aim", [](AutoStruct& c) { c.Drive.Gear = 1, c.Drive.EngineRpm = c.Drive.PrevRpm = 3000; },
       [](const AutoStruct& c) { return c.Drive.Clutch; }, 0.534178f, 0.2f},
      // Neutral, full throttle at 2000 rpm: 140 x 0.02 x 9.55 / 0.05 more.
      {"rpm from torque", [](AutoStruct& c) { c.Drive.EngineRpm = 2000, c.Throttle = 1; },
       [](const AutoStruct& c) { return c.Drive.EngineRpm; }, 2534.8f, 0.02f},
      // Closed throttle, friction 0.1: 2000 x 0.10471204 x 0.1 less torque.
      {"rpm against friction", [](AutoStruct& c) { c.Drive.EngineRpm = 2000, c.Drive.EngineFriction = 0.1f; },
       [](const AutoStruct& c) { return c.Drive.EngineRpm; }, 1920.0f, 0.02f},
  };
  for (const Row& r : rows) {
    testsupport::ResetRaceRecords();
    car_ = &CarArray[0];
    car_->Models.WheelCount = 4;
    car_->Body.wheels = car_->Wheels;
    SetEngine();
    car_->Params->Antrieb = 0;
    car_->Params->BrakeFa = 1.0f;
    car_->Body.mass = 100.0f;
    car_->Handling.SlipV = car_->Handling.SlipH = 0.3f;
    car_->Handling.SlipRedV = car_->Handling.SlipRedH = 30.0f;
    for (int i = 0; i < 4; ++i) {
      car_->Wheels[i].grip = 1.0f;
      car_->Wheels[i].load = 100.0f;
    }
    car_->Drive.Gear = 0;
    car_->Drive.Clutch = 0.0f;
    car_->Drive.PrevStepTime = 0.0f;
    r.set(*car_);
    FrameTime = r.dt;
    UpdateDrivetrain(car_);
    EXPECT_NEAR(r.read(*car_), r.want, std::fabs(r.want) * 1e-3f + 1e-4f) << r.what;
  }
}

// A record with no parameters at all (no torque curve, no inertia, no rpm
// range, no slip values) and wheels that spin: nothing turns into NaN.
TEST_F(DrivingTest, ACarWithoutParametersStaysFinite) {
  car_->Drive.GearCount = 1;
  car_->Drive.Gear = 1;
  car_->Throttle = 1.0f;
  car_->Controls.NitroActive = 1;
  for (int i = 0; i < 4; ++i) car_->State.WheelSpinRate[i] = 30.0f;
  for (int step = 0; step < 20; ++step) {
    Press(kActNitro, 1.0f, 0.0f);
    UpdateDrivetrain(car_);
  }
  const CarDrivetrain& d = car_->Drive;
  for (float v : {d.EngineRpm, d.EngineRpm2, d.EngineTorque, d.ClutchTransfer, d.Clutch, d.RpmRate,
                  car_->Controls.SteerTarget, car_->Controls.SteerAngle})
    EXPECT_TRUE(std::isfinite(v)) << v;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(car_->Wheels[i].driveTorque)) << i;
    EXPECT_TRUE(std::isfinite(car_->Wheels[i].brakeTorque)) << i;
    EXPECT_TRUE(std::isfinite(car_->Wheels[i].inertia)) << i;
    EXPECT_TRUE(std::isfinite(car_->Wheels[i].skidFactor)) << i;
  }
  EXPECT_GE(d.EngineRpm, 100.0f);
}

// ---- Player controls ----

TEST_F(DrivingTest, PedalsAreSquaredAndReverseSwapsThem) {
  Press(0, 0.5f, 0.2f);
  EXPECT_FLOAT_EQ(car_->Throttle, 0.25f);
  EXPECT_FLOAT_EQ(car_->Controls.Brake, 0.04f);
  GameSwitches.AutoReverse[0] = 1;
  car_->Controls.ReverseState = 1;
  Press(0, 0.5f, 0.2f);
  EXPECT_FLOAT_EQ(car_->Throttle, 0.04f);
  EXPECT_FLOAT_EQ(car_->Controls.Brake, 0.25f);
  Press(0, 3.0f, -1.0f);  // brake released: forward again; axes out of range clamped
  EXPECT_EQ(car_->Controls.ReverseState, 0);
  EXPECT_FLOAT_EQ(car_->Throttle, 1.0f);
  EXPECT_FLOAT_EQ(car_->Controls.Brake, 0.0f);
}

TEST_F(DrivingTest, AutomaticReverseArmsOnTheReleasedBrakeAndEngagesWhenItGoesDown) {
  GameSwitches.AutoReverse[0] = 1;
  car_->Drive.GearCount = 4;
  car_->Drive.Gear = 1;
  Press(0, 0.0f, 0.0f);
  EXPECT_EQ(car_->Controls.ReverseState, -1);
  Press(0, 0.0f, 1.0f);
  EXPECT_EQ(car_->Controls.ReverseState, 1);
  EXPECT_EQ(car_->Drive.Gear, -1);
  EXPECT_FLOAT_EQ(car_->Throttle, 1.0f) << "reversing: the brake axis drives";
  // Rolling back with the brake still held: stays in reverse.
  car_->Vel[2] = -5.0f;
  Press(0, 0.0f, 1.0f);
  EXPECT_EQ(car_->Controls.ReverseState, 1);
  // Brake released, nearly stopped: the lowest free forward gear.
  car_->Vel[2] = -1.0f;
  car_->Drive.GearBlocked[1] = 1;
  Press(0, 0.0f, 0.0f);
  EXPECT_EQ(car_->Controls.ReverseState, 0);
  EXPECT_EQ(car_->Drive.Gear, 2);
  // Without the port's switch nothing reverses.
  GameSwitches.AutoReverse[0] = 0;
  car_->Controls.ReverseState = 1;
  Press(0, 0.0f, 1.0f);
  EXPECT_EQ(car_->Controls.ReverseState, 0);
}

TEST_F(DrivingTest, ManualGearsSkipBlockedGearsAndStepThroughNeutralToReverse) {
  struct Case {
    int16_t gear;
    uint32_t key;
    uint8_t blocked3, blocked4;
    int16_t want;
  };
  const Case cases[] = {
      {4, kActGearUp, 0, 0, 4},    // the highest gear
      {2, kActGearUp, 1, 1, 2},    // every higher gear blocked
      {2, kActGearUp, 1, 0, 4},    // skips the blocked third
      {4, kActGearDown, 1, 0, 2},  // skips it on the way down
      {1, kActGearDown, 0, 0, 0},   {0, kActGearDown, 0, 0, -1},
      {-1, kActGearDown, 0, 0, -1}, {-1, kActGearUp, 0, 0, 0},
  };
  car_->Drive.GearCount = 4;
  for (const Case& c : cases) {
    car_->Drive.Gear = c.gear;
    car_->Drive.GearBlocked[3] = c.blocked3;
    car_->Drive.GearBlocked[4] = c.blocked4;
    car_->Controls.ShiftPause = 9.0f;
    Press(c.key);
    EXPECT_EQ(car_->Drive.Gear, c.want) << c.gear << " key " << c.key;
    if (c.gear <= 1 && c.key == kActGearDown && c.gear > -1) {
      EXPECT_EQ(car_->Controls.ShiftPause, 0.0f);
    }
  }
}

TEST_F(DrivingTest, AWornGearboxLengthensTheShiftPause) {
  car_->Drive.GearCount = 4;
  car_->Wear.Components[kWearGearbox].Severity = 1.0f;
  float longest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    car_->Drive.Gear = 2;
    Press(kActGearUp);
    EXPECT_GE(car_->Controls.ShiftPause, 0.5f);
    EXPECT_LE(car_->Controls.ShiftPause, 0.5f + 2.997f + 1e-4f);
    longest = std::max(longest, car_->Controls.ShiftPause);
  }
  EXPECT_GT(longest, 2.0f);
  car_->Wear.Components[kWearGearbox].Severity = 0.0f;
  car_->Drive.Gear = 2;
  Press(kActGearUp);
  EXPECT_FLOAT_EQ(car_->Controls.ShiftPause, 0.5f);
  car_->Drive.Gear = 0;
  Press(kActGearUp);
  EXPECT_FLOAT_EQ(car_->Controls.ShiftPause, 0.0f) << "into first: no pause";
}

TEST_F(DrivingTest, SirenAndCameraModesCycle) {
  car_->Models.SirenPhase = 1.0f;
  std::vector<int32_t> sirens;
  for (int i = 0; i < 3; ++i) {
    Press(kActSiren);
    sirens.push_back(car_->Controls.SirenMode);
  }
  EXPECT_EQ(sirens, (std::vector<int32_t>{2, 0, 2})) << "a car without the siren has lights only";
  car_->Models.SirenAllowed = 1;
  Press(kActSiren);
  Press(kActSiren);
  EXPECT_EQ(car_->Controls.SirenMode, 1);
  EXPECT_EQ(car_->Controls.SirenOn, 1);

  // A drone knows modes 0 and 4; a car without cockpit skips 3.
  car_->Models.IsDrone = 1;
  CameraViewMode[0] = 0;
  std::vector<int32_t> modes;
  for (int i = 0; i < 3; ++i) {
    Press(kActCamera);
    modes.push_back(CameraViewMode[0]);
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{4, 0, 4}));
  car_->Models.IsDrone = 0;
  car_->Models.CockpitModel = -1;
  CameraViewMode[0] = 2;
  Press(kActCamera);
  EXPECT_EQ(CameraViewMode[0], 4);
}

TEST_F(DrivingTest, ACarWithoutInputRecordKeepsItsControls) {
  RaceInfo.ControlPlayer[0] = -1;
  car_->Throttle = 0.7f;
  car_->Controls.Brake = 0.3f;
  car_->Controls.SteerTarget = 0.1f;
  Press(kActGearUp | kActReset, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(car_->Throttle, 0.7f);
  EXPECT_FLOAT_EQ(car_->Controls.Brake, 0.3f);
  EXPECT_FLOAT_EQ(car_->Controls.SteerTarget, 0.1f);
  EXPECT_EQ(car_->Controls.ResetRequested, 0);
}

TEST_F(DrivingTest, AResetIsCountedOnceAndNotAgainWhilePending) {
  Profile profile;
  CurrentProfile = &profile;
  Press(kActReset);
  EXPECT_EQ(car_->Controls.ResetRequested, 1);
  EXPECT_FLOAT_EQ(car_->Controls.ResetTimer, 2.0f);
  EXPECT_EQ(profile.slots[45], 1);
  car_->Controls.ResetTimer = 1.0f;
  Press(kActReset);
  EXPECT_EQ(profile.slots[45], 1);
  EXPECT_FLOAT_EQ(car_->Controls.ResetTimer, 1.0f);
  CurrentProfile = nullptr;
}

TEST_F(DrivingTest, HeldAtTheStartOrFinishedTheCarBrakes) {
  car_->Flags = CF_StartHold;
  car_->Race.StartCountdown = 4.0f;
  Press(kActNitro, 1.0f, 0.0f);
  EXPECT_EQ(car_->Controls.Brake, 1.0f);
  EXPECT_EQ(car_->Throttle, 0.0f);
  EXPECT_EQ(car_->Controls.NitroActive, 0);
  car_->Race.StartCountdown = 2.0f;  // the driver may rev up in the last seconds
  Press(0, 1.0f, 0.0f);
  EXPECT_EQ(car_->Controls.Brake, 1.0f);
  EXPECT_EQ(car_->Throttle, 1.0f);
  car_->Flags = CF_Finished;
  Press(0, 1.0f, 0.0f);
  EXPECT_EQ(car_->Throttle, 0.0f);
  EXPECT_EQ(car_->Controls.Brake, 1.0f);
}

TEST_F(DrivingTest, TheBrakeAssistRampsFromTheStepAfterItStarts) {
  FrameTime = 0.1f;
  Press(0, 0.0f, 0.5f);
  EXPECT_EQ(car_->Controls.BrakeAssistOn, 1);
  EXPECT_EQ(car_->Controls.BrakeAssistHeld, 1);
  EXPECT_EQ(car_->Controls.BrakeAssistRamp, 0.0f);
  Press(0, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(car_->Controls.BrakeAssistRamp, 0.2f);
  Press(0, 0.0f, 0.2f);
  EXPECT_EQ(car_->Controls.BrakeAssistOn, 0);
  EXPECT_EQ(car_->Controls.BrakeAssistRamp, 0.0f);
}

// Full lock at speed with slip values far above 2 and no mass: the limit's
// arcsines and the load per mass would give NaN unguarded.
TEST_F(DrivingTest, SteeringTargetStaysFiniteWithWildHandlingValues) {
  car_->Handling.SlipV = 5.0f;
  car_->Handling.SlipH = 3.0f;
  car_->Handling.GripRear = 0.0f;
  car_->Params->Masse = 0.0f;
  car_->Params->ReifZposV = 15.0f;
  car_->Params->ReifZposH = -15.0f;
  car_->Vel[2] = 20.0f;
  car_->State.Speed = 20.0f;
  for (int w = 0; w < 2; ++w)
    car_->State.WheelContactVel[w][2] = 20.0f, car_->State.WheelContactVel[w][0] = 3.0f;
  for (float steer : {-1.0f, -0.3f, 0.0f, 0.6f, 1.0f}) {
    PlayerInput[0].steering = steer;
    Press(0, 1.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(car_->Controls.SteerTarget)) << steer;
    EXPECT_LE(std::fabs(car_->Controls.SteerTarget), 0.6f);
    EXPECT_TRUE(std::isfinite(car_->Controls.DriftAngle));
  }
}

TEST_F(DrivingTest, CounterSteerHelpsOnlyWithTheStickCentred) {
  SetGeometry();
  car_->Params->Masse = 100.0f;
  car_->Params->ReifZposV = 15.0f;
  car_->Params->ReifZposH = -15.0f;
  car_->Handling.GripBase = 1.0f;
  car_->Handling.GripRear = 1.0f;
  car_->Vel[2] = 10.0f;
  car_->State.Speed = 10.0f;
  // The front wheels slide to the right of the heading.
  for (int w = 0; w < 2; ++w)
    car_->State.WheelContactVel[w][2] = 10.0f, car_->State.WheelContactVel[w][0] = 2.0f;
  PlayerInput[0].steering = 0.0f;
  Press(0);
  const float drift = std::acos(10.0f / std::sqrt(104.0f));
  EXPECT_NEAR(car_->Controls.DriftAngle, drift, 1e-4f);
  EXPECT_NEAR(car_->Controls.SteerTarget, std::min(drift * 0.66f, 0.2f), 1e-4f);
  PlayerInput[0].steering = -1.0f;
  Press(0);
  EXPECT_LT(car_->Controls.SteerTarget, 0.0f) << "full lock: the driver's own";
}

}  // namespace
