// The car cameras: mode choice, the chase camera's water freeze and its
// rise, the speed widening from the [Projection] settings, and the guards
// against settings and geometry that would give NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "cars/trailers.h"
#include "frame/settings.h"
#include "race/car_cameras.h"
#include "race_fixture.h"
#include "state/views.h"

namespace {

constexpr float kKmh = 0.2777778f;

class CarCameraTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetSettingsToProgramStart();
    ResetCameraSwitches();
    CarCount = 1;
    AutoStruct& car = CarArray[0];
    car.SlotIndex = 0;
    car.Present = 1;
    for (int i = 0; i < 9; ++i) car.Rot[i] = i % 4 == 0 ? 1.0f : 0.0f;
    car.Pos[1] = car.State.PrevPos[1] = 10.0f;
    car.Handling.ChaseDistance = 30.0f;
    car.Handling.ChaseHeight = 6.0f;
    car.Handling.EyeHeight = 4.0f;
    car.Handling.WheelMountV[0] = 7.0f, car.Handling.WheelMountV[2] = 12.0f;
    car.Handling.WheelMountH[0] = 7.0f, car.Handling.WheelMountH[2] = -12.0f;
    car.Wear.WreckTimer = -1.0f;
    car.Camera.PrevMode = -1;
    car.Body.boundsMin = {-1, 0.5f, -2};
    car.Body.boundsMax = {1, 1.5f, 2};
    RaceInfo.ControlPlayer[0] = 0;
    CameraViewMode[0] = kCameraChase;
    PrevCameraMode[0] = -1;
    Views[0] = ViewRecord{};
    Views[0].WatchedCar = 0;
    CurrentView = &Views[0];
    FrameTime = 0.02f;
  }
  void TearDown() override {
    ResetSettingsToProgramStart();
    ResetCameraSwitches();
    CameraViewMode[0] = 1;
    PrevCameraMode[0] = -1;
    Views[0] = ViewRecord{};
    RaceTest::TearDown();
  }
  AutoStruct& Car() { return CarArray[0]; }
  void SetSpeed(float metresPerSecond) {
    Car().State.Speed = metresPerSecond;
    Car().Vel[2] = metresPerSecond;
  }
};

TEST_F(CarCameraTest, AtFullWideningSpeedTheDefaultsHalveTheProjection) {
  SetSpeed(300.0f * kKmh);
  for (int mode : {kCameraChase, kCameraFarChase, kCameraHood, kCameraRear}) {
    CameraViewMode[0] = mode;
    PrevCameraMode[0] = -1;
    Car().Camera.SpeedZoom = 0.0f;
    UpdateChaseCamera();
    EXPECT_NEAR(Views[0].ProjDist, 1.0f, 1e-4f) << "mode " << mode;
  }
  // The mounted camera widens from its own settings: 1.25 / 1.25 = 1.
  CameraViewMode[0] = kCameraMounted;
  Car().Camera.SpeedZoom = 0.0f;
  UpdateChaseCamera();
  EXPECT_NEAR(Views[0].ProjDist, 1.0f, 1e-4f);
  // The cockpit camera does not widen.
  CameraViewMode[0] = kCameraCockpit;
  UpdateChaseCamera();
  EXPECT_FLOAT_EQ(Views[0].ProjDist, 0.7f);
  EXPECT_EQ(Car().Camera.SpeedZoom, 0.0f);
}

TEST_F(CarCameraTest, WideningTargetsFollowSpeedAndNitro) {
  struct Case {
    float speed, nitro;
    bool noVarProj;
    float target;
  } cases[] = {
      {0.0f, 0.0f, false, 1.0f},            // standing
      {150.0f * kKmh, 0.0f, false, 1.25f},  // half the speed: a quarter of the widening
      {400.0f * kKmh, 0.0f, false, 2.0f},   // beyond the end speed
      {150.0f * kKmh, 0.0f, true, 1.25f},   // the nitro term carries the speed too
      {150.0f * kKmh, 1.0f, true, 1.0f + std::pow((100.0f + 150.0f) / 300.0f, 2.0f)},  // nitro still widens
  };
  for (const Case& c : cases) {
    NoVarProj = c.noVarProj;
    EXPECT_NEAR(SpeedZoomTarget(c.speed, c.nitro, kCameraChase), c.target, 1e-3f)
        << c.speed << " " << c.nitro;
  }
}

TEST_F(CarCameraTest, EqualStartAndEndSpeedsWidenInOneStepInsteadOfDividingByZero) {
  Projection.StartSpeed = Projection.EndSpeed = 50.0f * kKmh;
  EXPECT_FLOAT_EQ(SpeedZoomTarget(40.0f * kKmh, 0.0f, kCameraChase), 1.0f);
  EXPECT_FLOAT_EQ(SpeedZoomTarget(60.0f * kKmh, 0.0f, kCameraChase), 2.0f);
  Projection.EndProj = 0.0f;  // no widening rather than a division by zero
  EXPECT_FLOAT_EQ(SpeedZoomTarget(60.0f * kKmh, 0.0f, kCameraChase), 1.0f);
  SetSpeed(60.0f * kKmh);
  for (int i = 0; i < 10; ++i) UpdateChaseCamera();
  EXPECT_TRUE(std::isfinite(Views[0].ProjDist));
  EXPECT_GT(Views[0].ProjDist, 0.0f);
}

TEST_F(CarCameraTest, SwitchingIntoTheChaseStartsTheWideningAfresh) {
  SetSpeed(150.0f * kKmh);
  CameraViewMode[0] = kCameraHood;
  UpdateChaseCamera();
  // Smoothing between the hood and the rear camera keeps the value.
  Car().Camera.SpeedZoom = 1.1f;
  CameraViewMode[0] = kCameraRear;
  UpdateChaseCamera();
  EXPECT_GT(Car().Camera.SpeedZoom, 1.1f);
  EXPECT_LT(Car().Camera.SpeedZoom, 1.25f);
  // Into the chase: the first frame has the unsmoothed target.
  CameraViewMode[0] = kCameraChase;
  UpdateChaseCamera();
  EXPECT_NEAR(Car().Camera.SpeedZoom, 1.25f, 1e-4f);
}

TEST_F(CarCameraTest, TheFrozenCameraRisesTenUnitsASecondThenSlowsAndStops) {
  struct Case {
    float height, rise;
  } cases[] = {{-5.0f, 10.0f}, {0.0f, 10.0f},           {150.0f, 10.0f}, {151.0f, 5.0f},
               {159.0f, 1.0f}, {200.0f, 10.0f / 51.0f}, {200.5f, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(FrozenCameraRise(c.height), c.rise, 1e-5f) << c.height;

  // Frozen by the camera update itself: one second after the freeze the
  // anchor stands 10 units higher; after long enough it stays below 201.
  Car().Camera.ChaseState = 1;
  UpdateChaseCamera();
  EXPECT_EQ(Car().Camera.ChaseState, 2);
  const float start = Car().Camera.ChaseAnchor[1];
  FrameTime = 0.1f;
  for (int i = 0; i < 10; ++i) UpdateChaseCamera();
  EXPECT_NEAR(Car().Camera.ChaseAnchor[1] - start, 10.0f, 1e-3f);
  for (int i = 0; i < 3000; ++i) UpdateChaseCamera();
  const float height = Car().Camera.ChaseAnchor[1] - Car().Pos[1];
  EXPECT_GT(height, 160.0f);
  EXPECT_LE(height, 200.1f);
}

TEST_F(CarCameraTest, ACarDeepInWaterFreezesTheCameraAndAsksForItsReset) {
  Car().WaterLevel = 30.0f;  // the body box (0.5..1.5 body units) is under water
  const CarResetPoint stored = Car().Race.Reset;
  Car().Controls.ResetRequested = 1;
  Car().Race.OffRoadTimer = 1.5f;
  UpdateChaseCamera();
  EXPECT_EQ(Car().Camera.ChaseState, 1);
  // The reset is asked for with a 5 s countdown and no grace time off the
  // road, as a reset the player did not ask for; the stored reset point
  // stays as it was.
  EXPECT_FLOAT_EQ(Car().Controls.ResetTimer, 5.0f);
  EXPECT_FLOAT_EQ(Car().Race.OffRoadTimer, 0.0f);
  EXPECT_EQ(Car().Controls.ResetRequested, 0);
  EXPECT_FLOAT_EQ(Car().Race.Reset.Param, stored.Param);
  EXPECT_FLOAT_EQ(Car().Race.Reset.Timer, stored.Timer);
  EXPECT_GT(Car().Camera.SubmergedTimer, 0.0f);
  // The hood camera is forced out to the far chase while the timer runs.
  CameraViewMode[0] = kCameraHood;
  UpdateChaseCamera();
  EXPECT_EQ(PrevCameraMode[0], kCameraFarChase);
  EXPECT_EQ(Car().Camera.ChaseState, 2);
  EXPECT_GE(Views[0].CamPos[1], Car().WaterLevel + 3.0f);
}

TEST_F(CarCameraTest, ModeChoiceForDronesFinishedCarsAndLookingBack) {
  struct Case {
    int chosen;
    bool drone, finished, lookBack;
    int used;
  } cases[] = {
      {kCameraChase, true, false, false, kCameraMounted},
      {kCameraHood, true, false, false, kCameraHood},
      {kCameraCockpit, false, true, false, kCameraChase},
      {kCameraRear, false, true, false, kCameraRear},
      {kCameraCockpit, false, false, true, kCameraHood},
      {kCameraMounted, false, false, false, kCameraMounted},
  };
  for (const Case& c : cases) {
    CameraViewMode[0] = c.chosen;
    Car().Models.IsDrone = c.drone;
    Car().Flags = c.finished ? uint32_t(CF_Finished) : 0u;
    Car().Controls.LookBack = c.lookBack;
    UpdateChaseCamera();
    EXPECT_EQ(PrevCameraMode[0], c.used) << c.chosen << " " << c.drone << c.finished << c.lookBack;
  }
}

TEST_F(CarCameraTest, TheMirrorLooksBackAndKeepsItsProjection) {
  Views[0].Mirror = 1;
  Views[0].ProjDist = 0.6f;
  SetSpeed(300.0f * kKmh);
  UpdateChaseCamera();
  EXPECT_FLOAT_EQ(Views[0].ProjDist, 0.6f);
  EXPECT_FLOAT_EQ(Views[0].CamRot[8], -1.0f);  // forward axis looks along -z
  EXPECT_FLOAT_EQ(Views[0].CamPos[2], -12.0f);
}

TEST_F(CarCameraTest, TheChaseCameraSitsBehindAndAboveTheCar) {
  UpdateChaseCamera();
  const float* p = Views[0].CamPos;
  EXPECT_LT(p[2], -20.0f);
  EXPECT_GT(p[1], Car().Pos[1]);
  EXPECT_NEAR(p[0], 0.0f, 1e-3f);
  EXPECT_EQ(Views[0].BlurKind, 1);
  // The next frames smooth from the same place.
  for (int i = 0; i < 5; ++i) UpdateChaseCamera();
  EXPECT_NEAR(Views[0].CamPos[0], 0.0f, 1e-3f);
}

TEST_F(CarCameraTest, ATowedTrailerNeverGivesNaN) {
  // Camera close to the car, hitch far behind: the hitch term leaves asin's
  // range.
  const float side[3] = {1, 0, 0}, forward[3] = {0, 0, 1};
  const float axes[][3] = {{0.7f, 0, 0.7f}, {-0.7f, 0, 0.7f}, {1, 0, 0}, {0.3f, 0, -0.95f}};
  for (const auto& t : axes) {
    for (float distance : {0.0f, 0.5f, 5.0f, 50.0f}) {
      const float yaw = TrailerTargetYaw(side, forward, t, distance, -4.0f);
      EXPECT_TRUE(std::isfinite(yaw)) << t[0] << " " << distance;
    }
  }
  EXPECT_FLOAT_EQ(TrailerTargetYaw(side, forward, forward, 20.0f, -4.0f), 0.0f);

  // Through the camera: a trailer turned across the car.
  TrailerArray[3].Free = 0;
  TrailerArray[3].Type = -1;
  TrailerArray[3].TowingBody = &Car().Body;
  TrailerArray[3].Body.rotation = IdentityMat3();
  TrailerArray[3].Body.rotation.m[6] = 1.0f, TrailerArray[3].Body.rotation.m[8] = 0.0f;
  Car().Identity.TrailerIndex = 3;
  Car().Identity.HitchPoint[2] = -40.0f;
  Car().Handling.ChaseDistance = 0.1f;
  for (int i = 0; i < 4; ++i) UpdateChaseCamera();
  for (float v : Views[0].CamPos) EXPECT_TRUE(std::isfinite(v));
  for (float v : Views[0].CamRot) EXPECT_TRUE(std::isfinite(v));
  TrailerArray[3].Free = 1;
  TrailerArray[3].TowingBody = nullptr;
}

}  // namespace
