#include "game/frame_order.h"

#include <algorithm>
#include <cmath>

#include "ai/ki_driver.h"
#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "audio/mixer.h"
#include "cars/breakable_parts.h"
#include "cars/car_body_state.h"
#include "cars/car_build.h"
#include "cars/car_damage.h"
#include "cars/car_hooks.h"
#include "cars/drivetrain.h"
#include "cars/player_controls.h"
#include "cars/trailers.h"
#include "cars/wheel_effects.h"
#include "frame/call_trace.h"
#include "frame/input.h"
#include "hud/event_text.h"
#include "physics/water.h"
#include "physics/world.h"
#include "race/car_resets.h"
#include "race/car_zones.h"
#include "race/engine_notify.h"
#include "race/race_rules.h"
#include "render/models/mox_model.h"
#include "script/map_points.h"
#include "script/objectives.h"
#include "script/script_events.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "traffic/helis.h"
#include "traffic/obstacle_tracker.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_main.h"
#include "traffic/trains.h"
#include "world/effects/car_explosion.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/sparks.h"
#include "world/named_objects.h"
#include "world/props.h"

// The engine frame, once per frame of the front end's main loop, after the
// GUI update and before the GUI is drawn over the 3D frame:
//
//  - Nothing while the race loader thread runs. After a failed load: unload
//    and report the damaged data. On the first frame after a load: evict and
//    warm up the textures, start the sound buffer, report the race (or the
//    replay) ready.
//  - Otherwise the time step: the mean of the last two frame durations, at
//    most 0.2 s (0.03 s in the first two frames after a load), an eighth in
//    slow motion, a fixed 0.04 s while movie frames are captured.
//  - Then exactly one of the overview frame (a menu over the paused scene),
//    the replay frame or the race frame.
//
// The race frame, in this order:
//   1. the demo camera;
//   2. input: the pause menu's answer while paused, else the players'
//      controls;
//   3. the simulation step, unless paused: obstacles; per car ride height,
//      AI driver or player controls, drivetrain; the traffic manager; traffic
//      cars, trains, helicopters and script-moved objects; water forces and
//      airborne alignment; one physics world step; script timers and
//      coroutines; traffic spawning; per car the state read back from its
//      body, wheel effects and skid marks, track position, triggers, race
//      rules and scoring, corridor, explosion, breakable parts; mission goals
//      and map points; race positions and the race state machine; heavy
//      impacts for the rewind; particles, explosions, props and trailers;
//   4. world animations and car shading;
//   5. the 3D pass: per view the shadow atlas (single view only), the camera,
//      the scenario with cars, props, particles and markers, the HUD's
//      pre-draw;
//   6. per view the post-processing chain, the HUD's update and draw and the
//      view's overlays; in split screen the full-screen HUD last;
//   7. the sound update, ending with the mixer;
//   8. start lights, fades and the developer overlay;
//   9. replay capture;
//  10. the lost-controller checks.
//
// No race runs yet: the front end's main loop draws its own screen.
void RunEngineFrame() {}

// The simulation step, once per race frame while the race runs, with the
// frame's time step FrameTime (the one clock of the step: the physics world
// is stepped with it and nothing keeps a second copy). In this order:
//   1. race-line extents of every present car;
//   2. obstacle registration (all obstacles);
//   3. first car pass: the car value events; the controls of cars that may
//      not be driven cleared; ride height; who drives: the player's controls
//      or the AI driver, the player's car held with full brake while the
//      player controls are off, the speed-control assist, a wreck's brake;
//      the controller vibration;
//   4. second car pass: the drone launch (or the drone's action); the
//      drivetrain; the body active or not; the trailer's brake; the player's
//      siren reported to the traffic;
//   5. the traffic manager with the player car's position and velocity;
//   6. traffic cars, trains, helicopters and script-moved objects; water
//      forces; the airborne alignment of cars in flight;
//   7. gravity and one physics world step;
//   8. traffic cars and moved objects after the step; the script timers;
//   9. the on-cancel timeout;
//  10. one incremental garbage-collection step of the mission's script state;
//  11. traffic spawning;
//  12. third car pass: a docked drone on its carrier; the mirrored height of
//      a car fallen through; the state read back from the body, wheel
//      effects and skid marks; the controller outputs; the reset point; the
//      race-line and road position; triggers, explosion, race rules, style
//      scoring, statistics, breakable and axle parts; falling out of the
//      world;
//  13. mission goals;
//  14. map points, car resets and delayed placements;
//  15. the relay hand-over;
//  16. the racing cars recounted and the cars ranked;
//  17. all players out;
//  18. the race state machine, whose end of race quits the race;
//  19. heavy impacts for the automatic rewind;
//  20. blink lights, particles and explosions;
//  21. touched props released and the props moved;
//  22. trailers;
//  23. the watched car's race-line position kept for the developer overlay.
// Calls into subsystems that are not part of this build yet are named at
// their places below.

TrackPos WatchedTrackCopy;

namespace {

constexpr float kFallenThroughY = -10000.0f;
constexpr float kFallOutDepth = 2000.0f;

bool RaceLineExists() {
  return RaceLineCount > 0;
}

// The player drives the car this step (else the program does).
bool PlayerDrives(const AutoStruct& car) {
  if (CarInputRecord(&car) < 0) return false;
  if ((car.Flags & CF_Finished) && RaceType != 13 && RaceType != 15 && RaceType != 18 && RaceLineExists())
    return false;
  if ((car.Flags & CF_StartHold) && (RaceInfo.FlyingStart || RaceInfo.FlyingStartWaypoints)) return false;
  return true;
}

// The wheels' slip against the grip the car stands on, 0..1. A car with no
// load on an axle (in the air) does not shake.
float WheelSlipMeasure(const AutoStruct& car) {
  float slip = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float radius = i < 2 ? car.Handling.TyreRadiusV : car.Handling.TyreRadiusH;
    const float side = car.State.WheelSideVel[i] * car.Wear.WheelFactorA[i];
    const float along = (car.State.WheelForwardVel[i] - 0.1f * radius * car.State.WheelSpinRate[i]) *
                        car.Wear.WheelFactorB[i];
    slip += std::sqrt(side * side + along * along);
  }
  const float mass = car.Body.mass;
  if (!(mass > 0.0f)) return 0.0f;
  const float front = (car.Wheels[0].load + car.Wheels[1].load) / mass;
  const float rear = (car.Wheels[2].load + car.Wheels[3].load) / mass;
  const float grip = front * rear * Gravity;
  if (!(grip > 1e-6f)) return 0.0f;
  const float m = slip / grip * (1.0f / 24.0f);
  return std::isfinite(m) ? std::min(m, 1.0f) : 0.0f;
}

void UpdateVibration(AutoStruct& car) {
  CarControls& c = car.Controls;
  if (c.VibrationHold > 0.0f) {
    c.VibrationHold -= FrameTime;
    c.ControllerVibration = c.SlipVibration = 0.0f;
    return;
  }
  c.SlipVibration = std::max(c.SlipVibration, WheelSlipMeasure(car));
  c.ControllerVibration = std::clamp(c.ControllerVibration - 1.5f * FrameTime, 0.0f, 1.0f);
  c.SlipVibration = std::clamp(c.SlipVibration - 2.0f * FrameTime, 0.0f, 1.0f);
}

void FirstCarPass() {
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    // The car's value events, also for absent cars: a points popup waiting
    // for its result gets it.
    ResolveCarValueEvent(&car);
    if (!car.Present) continue;
    CarControls& c = car.Controls;
    if (AllPlayersOut || car.Wrecked || (car.Flags & CF_Finished)) {
      c.NitroActive = 0;
      car.Throttle = 0.0f;
      c.Brake = 0.0f;
      c.Handbrake = 0.0f;
      c.ReverseState = 0;
    }
    RecordSubsystemCall("UpdateRideHeight");
    UpdateRideHeight(&car);
    if (!PlayerDrives(car)) {
      RecordSubsystemCall("ApplyPlayerInput(views)");
      ApplyPlayerInput(&car, true);
      RecordSubsystemCall("UpdateKiDriver");
      UpdateKiDriver(&car);
    } else {
      c.RouteGuidance[0] = c.RouteGuidance[1] = 0;
      RecordSubsystemCall("UpdatePlayerRouteGuidance");
      UpdatePlayerRouteGuidance(&car);
      if (RaceInfo.PlayerControlEnabled) {
        RecordSubsystemCall("ApplyPlayerInput");
        ApplyPlayerInput(&car, false);
      } else {
        RecordSubsystemCall("ApplyPlayerInput(views)");
        ApplyPlayerInput(&car, true);
        car.Throttle = 0.0f;
        c.Brake = 1.0f;
        c.NitroActive = 0;
      }
      // The speed-control assist: the race line's limit caps the throttle
      // (and at level 2 raises the brake).
      if (!(car.Flags & CF_StartHold) && GameSwitches.SpeedAssist != 0 && RaceType != 6 &&
          !car.Rules.FarOffCourse && !RaceInfo.DestroyMode && !RaceInfo.HitCountMode && RaceLineExists()) {
        RecordSubsystemCall("ControlSpeed");
        ComputeRaceLineSpeedLimit(&car, false);
        ControlSpeed(&car);
      }
      if (car.Wrecked) {
        car.Throttle = 0.0f;
        if (car.Race.WreckKind != 3) c.Brake = 0.6f;
      }
    }
    UpdateVibration(car);
  }
}

// The player moves into the launched drone.
void MovePlayerIntoDrone(AutoStruct& car, AutoStruct& drone) {
  car.Flags |= CF_Computer;
  drone.Flags &= ~uint32_t(CF_Computer);
  drone.Controls.DroneActionValue = 1.99f;
  const int32_t player = RaceInfo.ControlPlayer[car.SlotIndex];
  RaceInfo.ControlPlayer[drone.SlotIndex] = player;
  RaceInfo.ControlPlayer[car.SlotIndex] = -1;
  RaceInfo.PlayerCar = PlayerCarIndex = ViewedCarIndex = drone.SlotIndex;
  Views[0].WatchedCar = drone.SlotIndex;
  drone.Body.triggerFlag = 1;
  drone.Body.triggerMask = 0xFFFFFFBBu;
  drone.Race.OffRoadTimer = drone.Controls.ResetTimer = 0.0f;
  drone.Controls.ResetRequested = 0;
  SoundResyncFlag = 1;
  Views[0].CameraCut = 1;
  if (player >= 0 && player < kPlayerSlots) PrevCameraMode[player] = -1;
  CallScriptEvent("OnDroneLaunched");
}

void LaunchDrone(AutoStruct& car) {
  CarControls& c = car.Controls;
  const int32_t d = car.Drone.Drone;
  const bool launch = c.DroneLaunchRequest && !car.Models.IsDrone && !car.Models.DroneActive && d >= 0 &&
                      d < CarCount && car.Race.Outcome == 0 && CarArray[d].Present;
  if (launch) {
    AutoStruct& drone = CarArray[d];
    c.DroneLaunchRequest = 0;
    car.Models.DroneActive = 1;
    RepairCar(&drone);
    const bool player = car.SlotIndex == PlayerCarIndex;
    if (player) {
      // The carrier escorts its drone, staying behind it, on a race line;
      // else it stands.
      if (RaceLineExists()) {
        car.Ai.KiState = kKiEscorting;
        car.Ai.KiTargetCar = d;
        car.Ai.KiBehind = 1;
      } else {
        car.Ai.KiState = kKiIdle;
      }
    }
    drone.Models.DroneActive = 1;
    drone.Ai.KiState = 0;
    drone.Body.enabled = 1;
    drone.Track = car.Track;
    drone.PrevTrack = car.PrevTrack;
    if (player) MovePlayerIntoDrone(car, drone);
  } else if (c.DroneLaunchRequest && car.Models.IsDrone && c.DroneActionValue != 0.0f) {
    c.DroneLaunchRequest = 0;
    CallOnDroneAction(&car);
  }
}

void SecondCarPass() {
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    LaunchDrone(car);
    AgeCarContacts(&car);
    RecordSubsystemCall("UpdateDrivetrain");
    UpdateDrivetrain(&car);
    car.Body.enabled = car.Present && !(car.Models.IsDrone && !car.Models.DroneActive);
    const int32_t t = car.Identity.TrailerIndex;
    if (t >= 0 && t < kTrailerSlots && !TrailerArray[t].Free)
      TrailerArray[t].Brake = car.Controls.Brake * 0.7f;
    // The player's siren, told to the traffic whenever it changes.
    if (i == PlayerCarIndex && !RaceInfo.SplitScreen && TrafficManagerOwner && TrafficInterface &&
        car.Controls.SirenMode != TrafficManagerOwner->playerSiren)
      TrafficInterface->SetPlayerSiren(car.Controls.SirenMode);
  }
}

// A docked drone rides on its carrier at the dock of its model: its marker
// extra's frame turns it, and the extra's position in that frame, negated,
// with a lift and a push forward, places it.
void DockDrone(AutoStruct& drone) {
  const int32_t carrier = drone.Drone.Owner;
  if (carrier < 0 || carrier >= CarCount) return;
  const RigidBody& c = CarArray[carrier].Body;
  RigidBody& b = drone.Body;
  Vec3 offset{0.0f, 0.05f, 1.5f};
  Mat3 rotation = c.rotation;
  const MoxModel* model = ModelAt(drone.Models.BodyModel);
  const int32_t e = drone.Models.MarkerExtra;
  if (model && e >= 0 && e < model->MarkerCount) {
    const float* m = model->Markers[e].Matrix;  // rows: axes, then the position
    const float axes[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    for (int i = 0; i < 3; ++i) {
      const float along = axes[i * 3] * m[12] + axes[i * 3 + 1] * m[13] + axes[i * 3 + 2] * m[14];
      (&offset.x)[i] -= along * 0.1f;
    }
    MulMatrix3(c.rotation.m, rotation.m, axes);
  }
  QuatFromMatrix3(&b.orientation.x, rotation.m);
  b.UpdateMatrices();
  b.position = c.position + MulRow(offset, b.rotation);
  b.linearVelocity = c.linearVelocity + Cross(c.angularVelocity, b.position - c.position);
  b.angularVelocity = c.angularVelocity;
}

// The player's controller gets the car's steering force and vibration.
void ControllerOutputs(const AutoStruct& car) {
  const int32_t p = CarInputRecord(&car);
  if (p < 0) return;
  const int32_t port = p == 0 ? (ActivePort >= 0 ? ActivePort : 0) : p - 1;
  if (port < 0 || port >= kInputPorts) return;
  InputDevice& device = InputDevices[port];
  if (car.Flags & CF_Computer) {
    device.forceTarget = device.rumbleTarget = 0.0f;
    return;
  }
  device.forceTarget = device.useMode > 0 ? car.Controls.SteeringForce : 0.0f;
  device.rumbleTarget = car.Controls.ControllerVibration;
}

void ThirdCarPass() {
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    if (!car.Present) continue;
    if (car.Models.IsDrone && !car.Models.DroneActive) DockDrone(car);
    if (car.Pos[1] < kFallenThroughY) car.Pos[1] = -car.Pos[1];
    if (!car.State.Frozen) {
      RecordSubsystemCall("PullCarStateFromBody");
      PullCarStateFromBody(&car.Body);
      RecordSubsystemCall("UpdateWheelSurfaceEffects");
      UpdateWheelSurfaceEffects(&car);
      RecordSubsystemCall("UpdateWheelSlipMarks");
      UpdateWheelSlipMarks(&car);
    }
    ControllerOutputs(car);
    TrackCarResetPoint(&car);
    const float ahead = car.Ai.LookAheadTime * 10.0f;
    RecordSubsystemCall("UpdateTrackPos");
    UpdateTrackPos(car.Track, car.Pos[0] + car.Vel[0] * ahead, car.Pos[1] + car.Vel[1] * ahead,
                   car.Pos[2] + car.Vel[2] * ahead);
    if (g_CarHooks.updateRoadPosition && !(car.Ai.KiState == 7 && (car.Flags & CF_Computer)))
      g_CarHooks.updateRoadPosition(&car);
    RecordSubsystemCall("TestCarTriggers");
    TestCarTriggers(car);
    UpdateCarExplosion(&car);
    RecordSubsystemCall("UpdateCarRaceRules");
    UpdateCarRaceRules(&car);
    UpdateCarStyleScoring(&car);
    UpdateCarStatistics(&car);
    // The breakable parts, pulled by the hull's damage.
    RecordSubsystemCall("UpdateBreakableParts");
    UpdateBreakableParts(&car.Parts, FrameTime, car.Wear.Components[kWearHull].Value, car.WaterLevel);
    AnimateAxleParts(&car);
    // Falling out of the world.
    const bool fell = car.Pos[1] < car.Race.Reset.Pos[1] - kFallOutDepth || car.Pos[1] < TerrainMinY;
    if (!(car.Flags & CF_Computer) && fell && car.Race.Outcome == 0) StartFallOutReset(&car);
    // A frozen car is moved from outside between two steps, not by its body:
    // where it stands now is its position of the previous step in the next.
    if (car.State.Frozen) std::copy(car.Pos, car.Pos + 3, car.State.PrevPos);
  }
}

}  // namespace

// The world advances by the frame's step, at most 1/12 s. Beyond about
// 1/24 s a single step is not stable: the springs of a car at rest throw
// it off the ground (a slow machine's cars hop on the start grid). So the
// world's time of a long frame is stepped in equal parts no longer than
// that; frames up to 1/24 s take one step as before.
namespace {
void StepPhysicsWorld(PhysicsWorld& world, float frameTime) {
  constexpr float kLongestStableStep = 1.0f / 24.0f;
  const float worldTime = std::min(frameTime, kMaxStepTime);
  const int parts = worldTime > kLongestStableStep ? int(std::ceil(worldTime / kLongestStableStep)) : 1;
  for (int i = 0; i < parts; ++i) world.Step(parts > 1 ? worldTime / float(parts) : frameTime);
}
}  // namespace

void CallOnDroneAction(AutoStruct* car) {
  FireOnDroneAction(car->SlotIndex);
}

void SimulationStep() {
  // 1. and 2.
  RecordSubsystemCall("UpdateRaceLineExtents");
  for (int32_t i = 0; i < CarCount; ++i)
    if (CarArray[i].Present) UpdateRaceLineExtents(&CarArray[i]);
  RecordSubsystemCall("UpdateObstacleTracker");
  UpdateObstacleTracker(false);

  // 3. and 4.
  FirstCarPass();
  SecondCarPass();

  // 5. The traffic manager.
  if (TrafficInterface) {
    RecordSubsystemCall("ITraffic::Update");
    TrafficInterface->Update(FrameTime);
  }

  // 6. The traffic cars, trains and helicopters, then the script-moved
  // objects and the water forces; the airborne alignment
  // (AlignAirborneCars) follows them.
  RecordSubsystemCall("DriveTrafficCars");
  DriveTrafficCars();
  UpdateTrains(FrameTime);
  UpdateHelis(FrameTime);
  UpdateMovedObjects(FrameTime);
  RecordSubsystemCall("ApplyWaterForcesToAll");
  ApplyWaterForcesToAll();
  RecordSubsystemCall("AlignAirborneCars");
  AlignAirborneCars();

  // 7.
  if (CurrentPhysicsWorld) {
    CurrentPhysicsWorld->gravity = Vec3{0.0f, -Gravity, 0.0f};
    CurrentPhysicsWorld->airborneGravityFactor = GravMul;
    RecordSubsystemCall("PhysicsWorld::Step");
    StepPhysicsWorld(*CurrentPhysicsWorld, FrameTime);
  }

  // 8. to 10. After the traffic's and the moved objects' own pass: the
  // timers, the on-cancel timeout and the script state's collection step.
  RecordSubsystemCall("PostStepTrafficCars");
  PostStepTrafficCars();
  SyncMovedObjectBodies();
  RecordSubsystemCall("StepScriptWorld");
  StepScriptWorld();

  // 11.
  if (TrafficInterface) {
    RecordSubsystemCall("ITraffic::UpdateSpawning");
    TrafficInterface->UpdateSpawning(FrameTime);
  }

  // 12.
  ThirdCarPass();

  // 13. and 14.
  RecordSubsystemCall("UpdateMissionGoals");
  UpdateMissionGoals();
  RecordSubsystemCall("UpdateMapPoints");
  UpdateMapPoints();

  RecordSubsystemCall("UpdateCarResets");
  UpdateCarResets();
  UpdateDelayedCarPlacements();

  // 15. The relay: the screen fades over the hand-over's last second, then
  // the player moves to the next car.
  if (RaceType == 16 && HandoverTimer > 0.0f && PlayerCarIndex >= 0 && PlayerCarIndex < CarCount) {
    CarArray[PlayerCarIndex].Camera.ScreenFadeTimer = HandoverTimer;
    const float before = HandoverTimer;
    HandoverTimer -= FrameTime;
    if (before > 1.0f && HandoverTimer <= 1.0f) {
      CarArray[PlayerCarIndex].Camera.ScreenFadeTimer = 0.0f;
      HandOverRelayCar();
      CarArray[PlayerCarIndex].Camera.ScreenFadeTimer = HandoverTimer;
    }
  }

  // 16.
  RecountRacingCars();
  RecordSubsystemCall("RankCars");
  RankCars();

  // 17.
  const AutoStruct* player =
      PlayerCarIndex >= 0 && PlayerCarIndex < CarCount ? &CarArray[PlayerCarIndex] : nullptr;
  if (RaceInfo.SplitScreen) {
    bool all = CarCount > 0;
    for (int32_t i = 0; i < CarCount; ++i) all = all && CarArray[i].Wrecked;
    if (all) AllPlayersOut = 1;
  } else if (player && player->Wrecked) {
    AllPlayersOut = 1;
  }

  // 18.
  RecordSubsystemCall("RaceStateStep");
  if (RaceStateStep()) EndRaceAndQuit();

  // 19.
  RecordSubsystemCall("DetectCrashForRewind");
  DetectCrashForRewind();

  // 20.
  RecordSubsystemCall("UpdateParticles");
  UpdateSmokeAndParticles();
  UpdatePoolParticles();
  UpdateSparks(FrameTime);
  UpdateExplosions();

  // 21. and 22. The props; the trailers run here.
  ReleaseTouchedProps(false);
  UpdateProps();
  UpdateTrailers();

  // 23.
  const int32_t watched = ViewedCarIndex >= 0 && ViewedCarIndex < CarCount ? ViewedCarIndex : 0;
  if (CarCount > 0) WatchedTrackCopy = CarArray[watched].Track;
}
