// The simulation step on the demo race: the order of its calls, the player
// held with full brake while the controls are off, and ten seconds of full
// throttle on the demo loop with the real load and step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cars/car_place.h"
#include "frame/call_trace.h"
#include "frame/input.h"
#include "frame/random.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/terrain_height.h"

namespace {

using race_load_fixture::DemoRaceTest;

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every body of the world has a finite pose and finite velocities.
bool WorldIsFinite() {
  const PhysicsWorld* w = CurrentPhysicsWorld;
  for (int32_t i = 0; w && i < w->slotCapacity; ++i) {
    const RigidBody* b = w->slots[i].body;
    if (!b) continue;
    const Quat& q = b->orientation;
    if (!Finite(b->position) || !Finite(b->linearVelocity) || !Finite(b->angularVelocity) ||
        !std::isfinite(q.x + q.y + q.z + q.w))
      return false;
  }
  return true;
}

class SimStepTest : public DemoRaceTest {
 protected:
  void TearDown() override {
    SetSubsystemCallRecorder(nullptr, nullptr);
    for (PlayerInputRecord& r : PlayerInput) r = PlayerInputRecord{};
    GameSwitches = GameSwitchesRecord{};
    FrameTime = 0.0f;
    DemoRaceTest::TearDown();
  }
  // The cars leave the grid as the end of the countdown lets them.
  void ReleaseCars() {
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  }
  std::vector<std::string> trace_;
};

TEST_F(SimStepTest, TheStepCallsItsPartsInOrder) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  SetSubsystemCallRecorder(
      [](const char* entry, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(entry); },
      &trace_);
  FrameTime = 0.02f;
  SimulationStep();
  const std::vector<std::string> want = {
      // the cars' extents on the race line, the obstacles
      "UpdateRaceLineExtents", "UpdateObstacleTracker",
      // first car pass: the player's car with its route guidance, then the
      // opponent and its AI
      "UpdateRideHeight", "UpdatePlayerRouteGuidance", "ApplyPlayerInput", "UpdateRideHeight",
      "ApplyPlayerInput(views)", "UpdateKiDriver",
      // second car pass, the traffic manager and the traffic cars
      "UpdateDrivetrain", "UpdateDrivetrain", "ITraffic::Update", "DriveTrafficCars",
      // the world, the traffic cars read back, the traffic's spawning
      "ApplyWaterForcesToAll", "AlignAirborneCars", "PhysicsWorld::Step", "PostStepTrafficCars",
      "StepScriptWorld", "ITraffic::UpdateSpawning",
      // third car pass
      "PullCarStateFromBody", "UpdateWheelSurfaceEffects", "UpdateWheelSlipMarks", "UpdateTrackPos",
      "TestCarTriggers", "UpdateCarRaceRules", "UpdateCarWear", "UpdateBreakableParts",  //
      "PullCarStateFromBody", "UpdateWheelSurfaceEffects", "UpdateWheelSlipMarks", "UpdateTrackPos",
      "TestCarTriggers", "UpdateCarRaceRules", "UpdateCarWear", "UpdateBreakableParts",
      // the mission's goals and the career's map points, the car resets
      "UpdateMissionGoals", "UpdateMapPoints", "UpdateCarResets",
      // the positions and the race state machine, the automatic rewind's watch
      "RankCars", "RaceStateStep", "DetectCrashForRewind",
      // the effects
      "UpdateParticles"};
  EXPECT_EQ(trace_, want);
}

TEST_F(SimStepTest, WithThePlayerControlsOffThePlayerIsHeldWithFullBrake) {
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  ReleaseCars();
  RaceInfo.PlayerControlEnabled = 0;
  PlayerInput[0].throttle = 1.0f;
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1u << 6;  // nitro too
  CarArray[0].Race.NitroAmount = 1.0f;
  FrameTime = 0.02f;
  for (int i = 0; i < 10; ++i) SimulationStep();
  EXPECT_EQ(CarArray[0].Throttle, 0.0f);
  EXPECT_EQ(CarArray[0].Controls.Brake, 1.0f);
  EXPECT_EQ(CarArray[0].Controls.NitroActive, 0);
  RaceInfo.PlayerControlEnabled = 1;
  SimulationStep();
  EXPECT_EQ(CarArray[0].Throttle, 1.0f);
  EXPECT_EQ(CarArray[0].Controls.Brake, 0.0f);
}

// The player launches the drone the car carries: player, camera and input
// record move to the drone in the same step; the carrier goes on without
// its driver.
TEST_F(SimStepTest, LaunchingTheDroneMovesThePlayerIntoIt) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  ReleaseCars();
  AutoStruct& car = CarArray[0];
  AutoStruct& drone = CarArray[1];
  drone.Models.IsDrone = 1;
  drone.Drone.Owner = 0;
  car.Drone.Drone = 1;
  FrameTime = 0.02f;
  SimulationStep();
  EXPECT_EQ(drone.Body.enabled, 0) << "docked on its carrier";
  car.Controls.DroneLaunchRequest = 1;
  SimulationStep();
  EXPECT_EQ(car.Controls.DroneLaunchRequest, 0);
  EXPECT_EQ(drone.Models.DroneActive, 1);
  EXPECT_EQ(drone.Body.enabled, 1);
  EXPECT_EQ(RaceInfo.ControlPlayer[1], 0);
  EXPECT_EQ(RaceInfo.ControlPlayer[0], -1);
  EXPECT_EQ(PlayerCarIndex, 1);
  EXPECT_EQ(ViewedCarIndex, 1);
  EXPECT_EQ(Views[0].WatchedCar, 1);
  EXPECT_TRUE(car.Flags & CF_Computer);
  EXPECT_FALSE(drone.Flags & CF_Computer);
  EXPECT_FLOAT_EQ(drone.Controls.DroneActionValue, 1.99f);
  // The next step the drone is the player's car.
  PlayerInput[0].throttle = 1.0f;
  SimulationStep();
  EXPECT_EQ(drone.Throttle, 1.0f);
}

// A car thrown into the air has no wheel load: its slip vibration stays a
// number (0), as does everything else.
TEST_F(SimStepTest, ACarInTheAirDoesNotShakeTheController) {
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  ReleaseCars();
  AutoStruct& car = CarArray[0];
  car.Body.position.y += 30.0f;
  car.Body.linearVelocity = Vec3{0, 5, 0};
  FrameTime = 0.02f;
  for (int i = 0; i < 5; ++i) {
    SimulationStep();
    ASSERT_EQ(car.Body.wheelsOnGround, 0);
    EXPECT_EQ(car.Controls.SlipVibration, 0.0f);
    ASSERT_TRUE(WorldIsFinite());
  }
}

// The player's car driven by its body through the demo scenario's gate (a
// thin volume across the loop's first straight, at x = 0, z = -1848, whose
// third axis points along +x): the trigger sees it enter once, moving along
// that axis, and leave once; its movement of each step runs from where the
// body left it the step before, never from the world's origin.
TEST_F(SimStepTest, ACarDrivenThroughTheGateEntersAndLeavesItOnce) {
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  ReleaseCars();
  AutoStruct& car = CarArray[0];
  const float ride = car.Pos[1] - GroundHeightAt(car.Pos[0], car.Pos[2], car.Pos[1]);
  const float m[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // heading +x
  const float x = -150, z = -1848;
  PlaceCarAt(&car, x, GroundHeightAt(x, z, 0.0f) + ride, z, m, car.Track.Point);
  car.Body.linearVelocity = Vec3{20, 0, 0};
  car.Body.triggerFlag = 0;
  FrameTime = 0.02f;
  for (int step = 0; step < 100 && car.Pos[0] < 120.0f; ++step) {
    SimulationStep();
    ASSERT_TRUE(WorldIsFinite()) << "step " << step;
  }
  ASSERT_GT(car.Pos[0], 100.0f) << "the car should have rolled through the gate";
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Script: Gate: entered (pass 1, direction 1.00)"), 1u) << log_;
  EXPECT_EQ(count("Script: Gate: entered"), 1u) << log_;
  EXPECT_EQ(count("Script: Gate: left"), 1u) << log_;
  EXPECT_LT(log_.find("Gate: entered"), log_.find("Gate: left"));
}

// The demo's ground turned into water (every terrain material of the loaded
// scenario made a water surface without collision): the car plunges in and
// the water pass stops its fall within a few car lengths, its water level
// kept; without the cars' water pass it would fall on for ever (more than
// 20000 units in the 20 s).
TEST_F(SimStepTest, ACarOnGroundTurnedToWaterFloats) {
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  ReleaseCars();
  // The scenario stays loaded for the next test: its materials come back.
  const std::vector<TexChunk> chunks(TexChunks, TexChunks + TexChunkCount);
  std::vector<uint16_t> collision;
  for (int32_t i = 0; i < SurfaceMaterialCount; ++i) collision.push_back(SurfaceMaterials[i].noCollision);
  for (int32_t i = 0; i < TexChunkCount; ++i) TexChunks[i].shading = uint16_t(20 << 4);
  for (int32_t i = 0; i < SurfaceMaterialCount; ++i) SurfaceMaterials[i].noCollision = 1;
  AutoStruct& car = CarArray[0];
  const float ground = car.Pos[1];
  FrameTime = 0.02f;
  float lowest = ground, levelSeen = kNoWaterLevel;
  for (int step = 0; step < 1000; ++step) {
    SimulationStep();
    ASSERT_TRUE(WorldIsFinite()) << "step " << step;
    lowest = std::min(lowest, car.Pos[1]);
    levelSeen = std::max(levelSeen, car.WaterLevel);
  }
  std::copy(chunks.begin(), chunks.end(), TexChunks);
  for (int32_t i = 0; i < SurfaceMaterialCount; ++i) SurfaceMaterials[i].noCollision = collision[size_t(i)];
  EXPECT_GT(levelSeen, ground - 100.0f) << "the level query found the water under the car";
  EXPECT_GT(car.WaterLevel, kNoWaterLevel) << "still in the water";
  EXPECT_GT(lowest, ground - 500.0f) << "the water stopped the fall";
  EXPECT_LT(std::fabs(car.Vel[1]), 1.0f) << "and holds the car";
  std::printf("[          ] water: %.0f units deep at most, %.1f from the surface after 20 s\n",
              double(ground - lowest), double(car.Pos[1] - car.WaterLevel));
}

// Fifteen seconds of the throttle held down on the circuit (laid clear of
// the scenery, as the scripted drive runs it) with the automatic gearbox
// and the speed-control assist, which lifts and brakes for the corners as a
// player who keeps the pedal down relies on: the car leaves the grid
// forward, shifts up (the coupe's first gear runs to about 30 m/s), takes
// the first corner without a hit, stays on its wheels, and no body ever
// holds a NaN. (The first loop's race line passes a tree a car's width
// off it: a car held on the line at full throttle runs into it.)
TEST_F(SimStepTest, FullThrottleWithTheSpeedAssistDrivesTheCarRoundTheCircuit) {
  SetRace({1, 2});
  RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  testsupport::SkipStartFlight();
  // The gearbox's shift pauses draw from the shared generator: the race
  // runs from a pinned state, whatever the load drew (the traffic types
  // draw their top speeds, trailers and colours there).
  g_RandomState = 249750623u;
  GameSwitches.DrivetrainSwitch2 = 1;  // automatic gearbox
  GameSwitches.SpeedAssist = 2;        // lifts and brakes for the corners
  AutoStruct& car = CarArray[0];
  // The countdown: three seconds held on the grid with the engine revving.
  PlayerInput[0].throttle = 1.0f;
  FrameTime = 0.02f;
  for (int step = 0; step < 150; ++step) SimulationStep();
  EXPECT_EQ(car.Drive.Gear, 0);
  EXPECT_LT(car.State.Speed, 0.2f) << "held on the grid";
  ReleaseCars();
  const float start[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  const float forward[3] = {car.Rot[2], car.Rot[5], car.Rot[8]};
  float travelled = 0.0f;
  int16_t topGear = car.Drive.Gear;
  float topSpeed = 0.0f, shiftRpm = 0.0f, leastThrottle = 1.0f;
  for (int step = 0; step < 750; ++step) {
    const int16_t gearBefore = car.Drive.Gear;
    const float rpmBefore = car.Drive.EngineRpm;
    // First gear from neutral, pressed once.
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = step == 0 ? 1u : 0u;
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(car);
    const float before[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
    SimulationStep();
    ASSERT_TRUE(WorldIsFinite()) << "step " << step;
    travelled += std::hypot(car.Pos[0] - before[0], car.Pos[1] - before[1], car.Pos[2] - before[2]);
    if (gearBefore == 1 && car.Drive.Gear == 2 && shiftRpm == 0.0f) shiftRpm = rpmBefore;
    topGear = std::max(topGear, car.Drive.Gear);
    topSpeed = std::max(topSpeed, car.State.Speed);
    if (car.State.Speed > 5.0f) leastThrottle = std::min(leastThrottle, car.Throttle);
  }
  float along = 0.0f;
  for (int i = 0; i < 3; ++i) along += (car.Pos[i] - start[i]) * forward[i];
  EXPECT_GT(along, 20.0f) << "the car should have left the grid forward";
  EXPECT_GT(travelled, 1000.0f) << "the car should have driven down the track";
  EXPECT_GE(topGear, 2) << "the automatic gearbox should have shifted up";
  // The coupe's torque falls from 4000 rpm to nothing at 7500; second gear
  // (2.1 against first's 3.4) pulls harder from about 5600 rpm on, and
  // that is where the gearbox leaves first.
  EXPECT_GT(shiftRpm, 5300.0f);
  EXPECT_LT(shiftRpm, 6000.0f);
  EXPECT_GT(topSpeed, 10.0f);
  EXPECT_LT(leastThrottle, 0.5f) << "the assist should have lifted for the corner";
  EXPECT_LT(car.Contacts.LargestDeformation, 40.0f) << "the car should have taken the corner without a hit";
  EXPECT_GT(car.Rot[4], 0.8f) << "the car should still stand upright";
  EXPECT_GE(car.Body.wheelsOnGround, 3);
  std::printf(
      "[          ] 15 s: %.0f units down the track, top speed %.1f km/h, top gear %d, first to "
      "second at %.0f rpm\n",
      double(travelled), double(topSpeed * 3.6f), int(topGear), double(shiftRpm));
}

}  // namespace
