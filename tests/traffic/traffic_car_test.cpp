// The traffic car's body, its driving interface and its driving step:
// building, placing and parking; the interface's clamps; steering, engine,
// gearbox and clutch; the near test; the lamps.

#include <cmath>

#include "state/car_record.h"
#include "state/race_state.h"
#include "traffic_car_fixture.h"

namespace {

using traffic_car_fixture::TrafficCarTest;

TEST_F(TrafficCarTest, BuiltParkedAndOnlyOnce) {
  Build(3, {{.type = "Van", .horn = "van_horn"}});
  ASSERT_EQ(TrafficCarsBuilt, 3) << log_;
  const TrafficType& type = TrafficTypeArray[0];
  const TrafficCar& car = TrafficCarArray[0];
  EXPECT_EQ(car.ownerKind, kOwnerTrafficCar);
  EXPECT_GE(car.worldSlot, 0);
  EXPECT_EQ(car.enabled, 0);
  EXPECT_EQ(car.InUse, 0);
  EXPECT_EQ(car.collisionMask, 4u);
  EXPECT_EQ(car.compoundId, 1);
  EXPECT_EQ(car.wheelCount, 4);
  EXPECT_EQ(car.wheels, car.Wheels);
  EXPECT_FLOAT_EQ(type.Mass, car.mass) << "the hull's mass replaces the definition's";
  EXPECT_GT(car.mass, 0.0f);
  EXPECT_FLOAT_EQ(type.SuspensionLower, -2.0f);
  EXPECT_FLOAT_EQ(car.EngineRpm, 900.0f);
  EXPECT_EQ(car.HitBy, -1);
  EXPECT_EQ(car.EngineVoice, -1);
  EXPECT_NEAR(car.CentreOfMass.z, 0.45f * -22 + 0.55f * 22, 1e-5f);

  // A second build makes no second body; a type index past the types only
  // clears the car's type.
  const int32_t slot = car.worldSlot;
  SpawnTrafficCar(0, 0, 1);
  EXPECT_EQ(TrafficCarArray[0].worldSlot, slot);
  SpawnTrafficCar(TrafficTypeCount, 1, 1);
  EXPECT_EQ(TrafficCarArray[1].TypeIndex, -1);
  EXPECT_EQ(TrafficCarArray[1].OwnIndex, 1);
}

TEST_F(TrafficCarTest, TheInterfaceClampsItsInputs) {
  Build(1, {{.type = "Van"}});
  Ai2CarInterFace* car = &TrafficCarArray[0];
  const TrafficCar& t = TrafficCarArray[0];
  car->SetSteering(0.9f);
  EXPECT_FLOAT_EQ(t.SteeringInput, 0.6f);
  car->SetSteering(-2.0f);
  EXPECT_FLOAT_EQ(t.SteeringInput, -0.6f);
  car->SetThrottle(-1.0f);
  EXPECT_FLOAT_EQ(t.Throttle, 0.0f);
  car->SetBrake(3.0f);
  EXPECT_FLOAT_EQ(t.Brake, 1.0f);
  EXPECT_EQ(car->SetSignal(5, 1), 5);
  EXPECT_EQ(car->SetSignal(7, 1), 7);
  EXPECT_EQ(car->SetSignal(-1, 1), -1);
  for (int s = 0; s < Ai2CarInterFace::kSignals; ++s) EXPECT_EQ(car->signals[s], s == 5) << s;
  car->ClearSignals();
  EXPECT_EQ(car->signals[5], 0);
  EXPECT_FALSE(car->HasSiren());
  EXPECT_TRUE(car->IsSlowVehicle()) << "80 km/h is below 22.5 m/s";
  const TrafficType& type = TrafficTypeArray[0];
  EXPECT_FLOAT_EQ(car->GetCruiseSpeed(), type.TopSpeed * type.SpeedFactor);
}

TEST_F(TrafficCarTest, PlacedOnTheRoadRollingAndBackToThePark) {
  Build(1, {{.type = "Van"}});
  TrafficCar& car = TrafficCarArray[0];
  // A road from z 0 to z 1000 at x 100, taken backwards at a quarter, 10
  // units to the side, at 10 m/s.
  const std::vector<float> road = Straight(100, 0, 1000);
  TrafficPlacement p;
  p.t = 0.25f;
  p.reversed = 1;
  p.lateralOffset = 10;
  p.speed = 10;
  p.steering = 0.9f;
  car.PlaceAt(p, road.data());
  EXPECT_EQ(car.InUse, 1);
  EXPECT_EQ(car.enabled, 1);
  EXPECT_EQ(car.Near, 1);
  EXPECT_TRUE(car.IsSettling());
  EXPECT_EQ(car.Gear, 1);
  EXPECT_FLOAT_EQ(car.Steering, 0.6f);
  // Facing -z, its first axis is -x: 10 to the side is x 90; z from the end.
  EXPECT_NEAR(car.Rot.m[8], -1.0f, 1e-6f);
  EXPECT_NEAR(car.Pos.x, 90.0f, 1e-3f);
  EXPECT_NEAR(car.Pos.z, 750.0f, 1e-2f);
  EXPECT_NEAR(car.Pos.y, car.WheelRadius, 1e-4f) << "on its wheels";
  EXPECT_NEAR(car.linearVelocity.z, -10.0f, 1e-5f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(car.Wheels[i].spinRate, 10.0f / car.Wheels[i].radius, 1e-3f);
  EXPECT_NEAR(car.GetPosition().z, 750.0f, 1e-2f);
  EXPECT_EQ(car.collisionMask, 4u) << "the next near test decides";

  car.SetSignal(2, 1);
  car.SetSpawned(false);
  EXPECT_EQ(car.InUse, 0);
  EXPECT_EQ(car.enabled, 0);
  EXPECT_EQ(car.signals[2], 0);
  EXPECT_EQ(car.GetPosition().z, 0.0f);
  EXPECT_EQ(car.linearVelocity.z, 0.0f);
  EXPECT_FLOAT_EQ(car.Steering, 0.0f);
}

TEST_F(TrafficCarTest, ATowedTrailerIsBuiltOnceAndIsTheCarsRearEnd) {
  Build(2, {{.type = "Lorry"}});
  ASSERT_EQ(TrafficCarsBuilt, 2) << log_;
  TrafficCar& lorry = TrafficCarArray[0];
  ASSERT_GE(lorry.TrailerIndex, 0) << log_;
  const Haenger& trailer = TrailerArray[lorry.TrailerIndex];
  EXPECT_EQ(trailer.TowingBody, static_cast<RigidBody*>(&lorry));
  EXPECT_EQ(trailer.WheelCount, 2);
  EXPECT_FLOAT_EQ(trailer.DrawRange, TrafficViewRadius);
  EXPECT_TRUE(lorry.HasTrailer());
  EXPECT_NE(TrafficCarArray[1].TrailerIndex, lorry.TrailerIndex);
  const int32_t index = lorry.TrailerIndex;
  lorry.Respawn(true);
  EXPECT_EQ(lorry.TrailerIndex, index) << "no second trailer";

  // Placed, its trailer hangs at the hitch behind it: the rear end is the
  // trailer's.
  Place(0, 0, 500, 5);
  EXPECT_EQ(trailer.Body.enabled, 1);
  EXPECT_EQ(trailer.CouplingActive, 1);
  EXPECT_NEAR(trailer.Body.linearVelocity.z, 5.0f, 1e-5f);
  float front = 0, rear = 0;
  lorry.GetModelExtents(&front, &rear);
  // (The lorry has no wheel markers, so its hitch is the default one under
  // its rear, not its hitch marker.)
  const TrailerType& tt = TrailerTypeArray[trailer.Type];
  EXPECT_FLOAT_EQ(TrafficTypeArray[0].HitchPoint[2], -5.0f - 0.05f);
  EXPECT_FLOAT_EQ(rear, -50.5f - tt.Length);
  EXPECT_LT(trailer.Body.position.z * 10.0f, 500.0f - 50.5f);
  EXPECT_EQ(lorry.GetTrailerValue(), trailer.trackerKey);
  lorry.SetSpawned(false);
  EXPECT_EQ(trailer.Body.enabled, 0);
}

TEST_F(TrafficCarTest, SteeringRateAndAckermannAngles) {
  Build(1, {{.type = "Van"}});
  TrafficCar& car = TrafficCarArray[0];
  car.SteeringInput = 0.6f;
  int steps = 0;
  while (car.Steering < 0.6f - 1e-6f && steps < 100) UpdateTrafficSteering(&car), ++steps;
  EXPECT_EQ(steps, 15);
  car.SteeringInput = 0.0f;
  steps = 0;
  while (car.Steering > 0.0f && steps < 100) UpdateTrafficSteering(&car), ++steps;
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(car.Steering, 0.0f) << "the last step is clamped";
  EXPECT_EQ(car.WheelSteerAngle[0], 0.0f);

  // Half track 8 and wheelbase 30: the inner and outer wheels.
  TrafficType& type = TrafficTypeArray[0];
  type.FrontHalfTrack = 8;
  type.FrontAxle = 20;
  type.RearAxle = -10;
  car.Steering = 0.3f;
  SetTrafficSteeringGeometry(&car);
  EXPECT_NEAR(car.WheelSteerAngle[0], 0.28f, 0.005f);
  EXPECT_NEAR(car.WheelSteerAngle[1], 0.33f, 0.005f);
}

TEST_F(TrafficCarTest, EngineTorqueGearboxAndNeutral) {
  Build(1, {{.type = "Van"}});
  TrafficCar& car = TrafficCarArray[0];
  const TrafficType& t = TrafficTypeArray[0];
  // The curve between its points; beyond 15000 rpm only the friction.
  EXPECT_NEAR(GetTrafficEngineTorque(&car, 1500, 1),
              (t.TorqueCurve[1] + t.TorqueCurve[2]) * 0.5f - 1500 * 0.10471204f * t.EngineFriction, 1e-3f);
  for (float rpm : {15000.0f, 20000.0f})
    EXPECT_NEAR(GetTrafficEngineTorque(&car, rpm, 1), -rpm * 0.10471204f * t.EngineFriction, 1e-2f);
  EXPECT_EQ(GetTrafficEngineTorque(&car, -1, 1), 0.0f);

  // Neutral: the clutch stays open, no wheel is driven.
  Place(0, 0, 0);
  car.Gear = 0;
  car.Clutch = 0.5f;
  car.Throttle = 1;
  car.EngineRpm = 3000;
  UpdateTrafficEngine(&car);
  EXPECT_EQ(car.Clutch, 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car.Wheels[i].driveTorque, 0.0f);
  EXPECT_GT(car.EngineRpm, 3000.0f) << "the free engine revs";
  // A stalling engine is held at 400 with the clutch opened.
  car.Gear = 1;
  car.Throttle = 0;
  car.EngineRpm = 0;
  car.Clutch = 1;
  UpdateTrafficEngine(&car);
  EXPECT_FLOAT_EQ(car.EngineRpm, 400.0f);
  EXPECT_EQ(car.Clutch, 0.0f);
  // High revs in first gear shift up; low revs in third shift down.
  car.Gear = 1;
  car.EngineRpm = 8500;
  UpdateTrafficEngine(&car);
  EXPECT_EQ(car.Gear, 2);
  car.Gear = 3;
  car.EngineRpm = 900;
  UpdateTrafficEngine(&car);
  EXPECT_EQ(car.Gear, 2);
  // Braking: every wheel the same torque, from the car's weight.
  car.Brake = 1;
  UpdateTrafficEngine(&car);
  const float brake = car.Wheels[0].radius * car.mass * Gravity * 2.0f / 4.0f;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(car.Wheels[i].brakeTorque, brake, 1e-2f);
}

TEST_F(TrafficCarTest, NearARaceCarTheCarCollidesFully) {
  Build(1, {{.type = "Lorry"}});
  TrafficCar& car = Place(0, 0, 0);
  RaceInfo.TrafficDensity = 100;
  CarCount = 1;
  AutoStruct& racer = CarArray[0];
  racer.Flags = 0;  // a player's car
  const float half = 0.5f * TrafficNearDistance;
  const Haenger& trailer = TrailerArray[car.TrailerIndex];
  struct Step {
    float distance;  // of the race car, world units
    uint32_t mask;
    uint8_t reports;
  };
  for (const Step& s :
       {Step{half + 1, 4, 0}, Step{half - 1, 127, 1}, Step{half - 1, 127, 0}, Step{half + 1, 4, 0}}) {
    racer.Body.position = Vec3{s.distance * 0.1f, 0, 0};
    DriveTrafficCars();
    EXPECT_EQ(car.collisionMask, s.mask) << s.distance;
    EXPECT_EQ(car.triggerFlag, s.reports) << s.distance;
    EXPECT_EQ(trailer.Body.collisionMask, s.mask) << s.distance;
    if (s.reports) {
      EXPECT_EQ(car.triggerMask, ~4u);
    }
  }
  // While something touches it the reports stay on.
  racer.Body.position = Vec3{0, 0, 0};
  DriveTrafficCars();
  car.collisionMask = 4;
  DriveTrafficCars();
  EXPECT_EQ(car.triggerFlag, 1);
  TrailerArray[car.TrailerIndex].Body.touched = 1;
  DriveTrafficCars();
  EXPECT_EQ(car.triggerFlag, 1);
  EXPECT_EQ(car.touched, 1);
  // A computer's car counts only while race control hands over.
  racer.Flags = CF_Computer;
  DriveTrafficCars();
  EXPECT_EQ(car.collisionMask, 4u);
  racer.Flags = 0;
  racer.Body.position = Vec3{0, 0, 0};
  CarCount = 0;
}

TEST_F(TrafficCarTest, NothingMovesWithoutTrafficAndSpawningStartsAfterItsTime) {
  Build(1, {{.type = "Van"}});
  TrafficCar& car = Place(0, 0, 0);
  car.SteeringInput = 0.5f;
  RaceInfo.TrafficDensity = 0;
  RaceStartSwitches.TrafficStartTime = 5;
  RaceTotalTime = 6;
  DriveTrafficCars();
  EXPECT_EQ(car.Steering, 0.0f);
  EXPECT_EQ(TrafficSpawningOn, 0);
  RaceInfo.TrafficDensity = 100;
  RaceTotalTime = 5;
  DriveTrafficCars();
  EXPECT_EQ(TrafficSpawningOn, 0);
  RaceTotalTime = 5.01f;
  DriveTrafficCars();
  EXPECT_EQ(TrafficSpawningOn, 1);
  EXPECT_EQ(TrafficManagerOwner->spawningEnabled, 1);
  EXPECT_GT(car.Steering, 0.0f);
  RaceTotalTime = 0;
  RaceStartSwitches.TrafficStartTime = 0;
}

TEST_F(TrafficCarTest, LampsBrakeLightHysteresisAndBlinkers) {
  Build(1, {{.type = "Van"}});
  TrafficCar& car = Place(0, 0, 0);
  FrameTime = 0.1f;
  car.Brake = 1;
  const uint16_t expected[] = {0, 0, 2, 2};
  for (uint16_t e : expected) {
    UpdateTrafficLampFlags(&car);
    EXPECT_EQ(car.LampFlags & 2, e) << car.BrakeLampLevel;
  }
  car.Brake = 0;
  int frames = 0;
  while ((car.LampFlags & 2) && frames < 20) UpdateTrafficLampFlags(&car), ++frames;
  EXPECT_GE(car.BrakeLampLevel, 0.0f);
  EXPECT_LT(car.BrakeLampLevel, 0.05f);
  EXPECT_EQ(frames, 4) << "lit until the level falls below 0.05";
  // Hazard lights in the first half of each second; headlights; the siren.
  FrameTime = 0.125f;
  car.BlinkPhase = 0;
  car.SetSignal(2, 1);
  car.SetSignal(3, 1);
  car.SetSignal(5, 1);
  for (int f = 1; f <= 8; ++f) {
    UpdateTrafficLampFlags(&car);
    EXPECT_EQ(car.LampFlags & 0x18, f <= 4 ? 0x18 : 0) << f;
    EXPECT_EQ(car.LampFlags & 1, 1);
  }
  EXPECT_NEAR(car.SirenTime, 1.0f, 1e-5f);
  car.SetSignal(5, 0);
  UpdateTrafficLampFlags(&car);
  EXPECT_EQ(car.SirenTime, 0.0f);
}

}  // namespace
