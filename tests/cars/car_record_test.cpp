// The car record: its obstacle answers, the position trail, the rolling
// speed and the construction of the eight records.
#include <gtest/gtest.h>

#include <new>

#include "cars/car_record.h"
#include "state/engine_frame.h"

namespace {

class CarRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetFrameClocks();
  }
  void TearDown() override {
    InitCarArray();  // fresh records for the next test, as the test main left them
    ResetFrameClocks();
  }
  AutoStruct& car_ = CarArray[0];
};

TEST_F(CarRecordTest, StartsWithTheRoadPositionAndAiSlotsUnset) {
  EXPECT_EQ(car_.Params, &car_.ParamBlock);
  EXPECT_EQ(car_.Body.Car, &car_);
  EXPECT_EQ(car_.Ai.KiRoadPos.segment, -1);
  EXPECT_FLOAT_EQ(car_.Ai.KiRoadPos.stepFactor, 1.0f);
  for (int32_t slot : car_.Ai.KiModuleSlots) EXPECT_EQ(slot, -1);
  EXPECT_EQ(car_.Ai.KiModuleValue, 0);
  EXPECT_EQ(car_.Deform.Head, nullptr);
  EXPECT_EQ(CarCount, 0);
}

TEST_F(CarRecordTest, ObstacleAnswers) {
  const IObstacleBase& obstacle = car_;
  EXPECT_EQ(obstacle.GetObstacleType(), kObstacleCar);
  car_.Flags |= CF_Computer;
  EXPECT_EQ(obstacle.GetObstacleType(), 0);
  car_.Flags &= ~CF_Computer;
  EXPECT_EQ(obstacle.GetObstacleType(), kObstacleCar);

  // Position in world units, velocity as the body has it.
  car_.Body.position = {1, 2, 3};
  car_.Body.linearVelocity = {4, 0, 0};
  car_.Body.mass = 120;
  const Vec3 p = obstacle.GetPosition(), v = obstacle.GetVelocity();
  EXPECT_FLOAT_EQ(p.x, 10);
  EXPECT_FLOAT_EQ(p.y, 20);
  EXPECT_FLOAT_EQ(p.z, 30);
  EXPECT_FLOAT_EQ(v.x, 4);
  EXPECT_FLOAT_EQ(v.y, 0);
  EXPECT_EQ(obstacle.GetOrientation(), &car_.Body.rotation);
  EXPECT_FLOAT_EQ(obstacle.GetMass(), 120);
  EXPECT_EQ(obstacle.GetObstacleState(), 0);
  const float box[6] = {-8, 0, -22, 8, 10, 22};
  std::copy(box, box + 6, car_.Handling.LocalBox);
  float bounds[6];
  obstacle.GetLocalBounds(bounds);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(bounds[i], box[i]);
}

TEST_F(CarRecordTest, TrailKeepsASampleAbout0_2SecondsApart) {
  CarTrail& trail = car_.Trail;
  // Fed every 0.05 s: samples 0 and 1 stay, then the newest is replaced until
  // it lies 0.2 s after the one before it.
  for (int i = 0; i <= 6; ++i) {
    ReplayRecordClock = 0.05f * float(i);
    const float pos[3] = {float(i), 0, 0};
    AddCarTrailSample(&trail, pos);
  }
  ASSERT_EQ(trail.Count, 3);
  EXPECT_FLOAT_EQ(trail.Samples[0].x, 0);
  EXPECT_FLOAT_EQ(trail.Samples[1].x, 4);  // 0.05 s was replaced until 0.2 s
  EXPECT_FLOAT_EQ(trail.Samples[1].time, 0.2f);
  EXPECT_FLOAT_EQ(trail.Samples[2].x, 6);

  // A full trail drops its oldest sample.
  trail.Count = 0;
  for (int i = 0; i < kTrailSamples + 1; ++i) {
    ReplayRecordClock = float(i);
    const float pos[3] = {float(i), 0, 0};
    AddCarTrailSample(&trail, pos);
  }
  EXPECT_EQ(trail.Count, kTrailSamples);
  EXPECT_FLOAT_EQ(trail.Samples[0].x, 1);
  EXPECT_FLOAT_EQ(trail.Samples[kTrailSamples - 1].x, float(kTrailSamples));
}

TEST_F(CarRecordTest, RollingSpeedSetsVelocityGearAndRpm) {
  const float heading[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // third column (1, 0, 0)
  car_.Handling.TyreRadiusV = 7;
  car_.Handling.TyreRadiusH = 8;
  for (int i = 0; i < 9; ++i) car_.Drive.GearRatios[i] = float(i);

  SetCarRollingSpeed(&car_, heading, 0.0f);
  EXPECT_EQ(car_.Drive.Gear, 3);
  EXPECT_FLOAT_EQ(car_.Drive.Clutch, 1.0f);
  EXPECT_FLOAT_EQ(car_.Drive.EngineRpm, 0.0f);

  struct Case {
    int16_t drive;
    float spin;  // of the driven wheels
  };
  const Case cases[] = {
      {0, 20.0f / 0.8f}, {1, 20.0f / 0.7f}, {2, (20.0f / 0.7f + 20.0f / 0.8f) * 0.5f}, {5, 0}};
  for (const Case& c : cases) {
    car_.Drive.DriveType = c.drive;
    SetCarRollingSpeed(&car_, heading, 20.0f);
    EXPECT_FLOAT_EQ(car_.Vel[0], 20);
    EXPECT_FLOAT_EQ(car_.Vel[2], 0);
    EXPECT_FLOAT_EQ(car_.State.WheelSpinRate[0], 20.0f / 0.7f);
    EXPECT_FLOAT_EQ(car_.State.WheelSpinRate[3], 20.0f / 0.8f);
    EXPECT_NEAR(car_.Drive.EngineRpm, c.spin * 9.55f * 4.0f, 1e-2f) << c.drive;  // third gear: entry 4
    EXPECT_FLOAT_EQ(car_.Drive.EngineRpm2, car_.Drive.EngineRpm);
  }
}

TEST_F(CarRecordTest, ReconstructingTheArrayFreesTheDentHistory) {
  // Two nodes in car 3's history; a new program start frees them (the
  // sanitizer build sees a leak otherwise).
  DeformNode* a = new DeformNode;
  DeformNode* b = new DeformNode;
  b->Prev = a;
  a->Next = b;
  CarArray[3].Deform.Head = a;
  CarArray[3].Deform.Tail = b;
  InitCarArray();
  EXPECT_EQ(CarArray[3].Deform.Head, nullptr);
  EXPECT_EQ(CarArray[3].Ai.KiRoadPos.segment, -1);
}

}  // namespace

namespace {

// The car builder rebuilds a record in place at every race load: nothing of
// the race before may stay, least of all the landing flag of a Speed race
// (it holds back the finish sequence) or the HUD's own values.
TEST_F(CarRecordTest, ARebuiltRecordKeepsNothingOfTheRaceBefore) {
  AutoStruct& car = CarArray[2];
  car.Rules.JumpLanded = 1;
  car.Rules.LastLapTime = 61.5f;
  car.Hud.FinishTimer = 4.5f;
  car.Hud.TickerCount = 40;
  car.RaceLineOverride = 1;
  car.~AutoStruct();
  new (&car) AutoStruct();
  EXPECT_EQ(car.Rules.JumpLanded, 0);
  EXPECT_EQ(car.Rules.LastLapTime, 0.0f);
  EXPECT_EQ(car.Hud.FinishTimer, 0.0f);
  EXPECT_EQ(car.Hud.TickerCount, 0);
  EXPECT_EQ(car.RaceLineOverride, 0);
}

}  // namespace
