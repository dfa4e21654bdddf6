// The traffic cars' driving step: before the physics step the agents'
// inputs become steering, engine, gearbox, clutch and brake torques and the
// near test switches the cars' collision; after it the bodies are read back
// into the cars. Once per frame the lamps follow the signals.

#include <algorithm>
#include <cmath>

#include "cars/breakable_parts.h"
#include "cars/car_record.h"
#include "cars/trailers.h"
#include "physics/water.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_damage.h"
#include "traffic/traffic_hooks.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"

// Set once by DriveTrafficCars when the race time passes the traffic start; until then the
// per-view drawing returns at once.
uint8_t TrafficSpawningOn = 0;

namespace {

constexpr float kRpmToRadians = 0.10471204f;
// The inverse of kRpmToRadians, so the trip through omega and back in UpdateTrafficEngine does not
// shift the rpm.
constexpr float kRadiansToRpm = 9.55f;
// Besides being a mask, this value marks the far state: SetTrafficCarNear compares the car's mask
// with it to notice a car that has just become near.
constexpr uint32_t kFarMask = 4;
constexpr uint32_t kNearMask = 127;
constexpr uint32_t kNearReportMask = ~uint32_t(4);
// The wheels' brake factor (every wheel's, from the build).
constexpr float kBrakeFactor = 1.0f;

int32_t WheelsOf(const TrafficCar& car) {
  return std::clamp(car.wheelCount, 0, kTrafficWheelSlots);
}

// The ratio of gear g (0 neutral): the type's list entry g + 1.
float Ratio(const TrafficType& t, int32_t g) {
  return t.GearRatios[std::clamp(g, 0, kTrafficMaxGears) + 1];
}

// Cut at 0 because friction makes the torque negative at high rpm, and a negative value times a
// ratio would upset the comparison between gears.
float PositiveTorque(const TrafficCar* car, float rpm) {
  return std::max(0.0f, GetTrafficEngineTorque(car, rpm, 1.0f));
}

// The squared distance (body units) to the nearest race car that counts:
// a player's car, or any car while race control hands over.
bool RaceCarNear(const TrafficCar& car) {
  // The far value only seeds the minimum, so finding no car gives false. With TrafficNearDistance
  // 400, far is 44 and near 20: a car at 15 counts, one at 30 does not.
  const float far = 0.11f * TrafficNearDistance, near = 0.05f * TrafficNearDistance;
  float d2 = far * far;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    const AutoStruct& c = CarArray[i];
    if ((c.Flags & CF_Computer) && !HandoverDone) continue;
    d2 = std::min(d2, LengthSq(c.Body.position - car.position));
  }
  return d2 < near * near;
}

}  // namespace

// Moves car and trailer through three states: far, near with contacts reported, and near without
// reports. Leaving the near range goes back to far from either of the others, so the next approach
// starts with reporting again.
void SetTrafficCarNear(TrafficCar* car, bool near) {
  Haenger* trailer = TrafficCarTrailer(*car);
  RigidBody* trailerBody = trailer ? &trailer->Body : nullptr;
  auto set = [&](uint32_t mask, uint8_t reports) {
    car->collisionMask = mask;
    car->triggerFlag = reports;
    if (reports) car->triggerMask = kNearReportMask;
    if (trailerBody) {
      trailerBody->collisionMask = mask;
      trailerBody->triggerFlag = reports;
      if (reports) trailerBody->triggerMask = kNearReportMask;
    }
  };
  if (!near) {
    set(kFarMask, 0);
    return;
  }
  // Just became near: only reported contacts until nothing touches it.
  if (car->collisionMask == kFarMask) {
    set(kNearMask, 1);
    return;
  }
  if (!car->triggerFlag) return;
  // A touch on the trailer counts for the car, so neither leaves the reporting state while the
  // other is still in contact.
  if (trailerBody && trailerBody->touched) car->touched = 1;
  if (car->touched) return;
  car->triggerFlag = 0;
  if (trailerBody) trailerBody->triggerFlag = 0;
}

void SetTrafficSteeringGeometry(TrafficCar* car) {
  const TrafficType* t = CarTrafficType(*car);
  const float s = car->Steering;
  // Near 0 both wheels take the angle itself, because the radius below divides by its tangent.
  if (std::fabs(s) > 0.0001f && t) {
    const float h = t->FrontHalfTrack, wheelbase = t->FrontAxle - t->RearAxle;
    // The wheels turn about a common centre, so the inner one steers more. With wheelbase 30, half
    // track 7.5 and angle 0.3 the radius is about 97, and the wheels get about 0.28 and 0.32.
    const float r = wheelbase / std::tan(s);
    car->WheelSteerAngle[0] = std::atan(wheelbase / (r + h));
    car->WheelSteerAngle[1] = std::atan(wheelbase / (r - h));
  } else {
    car->WheelSteerAngle[0] = car->WheelSteerAngle[1] = s;
  }
}

void UpdateTrafficSteering(TrafficCar* car) {
  // Toward 0 and across it twice as fast.
  const float step = 4.0f * FrameTime;
  const float s = car->Steering;
  // With a frame of 0.02 the step is 0.08. From 0.2 the steering can reach 0.04 or 0.28 in one
  // frame, whatever the input asks for.
  const float lo = s > 0.0f ? s - 2.0f * step : s - step;
  const float hi = s < 0.0f ? s + 2.0f * step : s + step;
  car->Steering = std::clamp(car->SteeringInput, lo, hi);
  SetTrafficSteeringGeometry(car);
}

float GetTrafficEngineTorque(const TrafficCar* car, float rpm, float throttle) {
  const TrafficType* t = CarTrafficType(*car);
  // Written as a negated comparison so that a NaN rpm also returns 0.
  if (!t || !(rpm >= 0.0f)) return 0.0f;
  const float x = rpm * 0.001f;
  float torque = 0.0f;
  if (x < 15.0f) {
    // Curve entries lie 1000 rpm apart: 2500 rpm is halfway between entries 2 and 3. Below 15 the
    // highest entry read is 15; from there on only friction is left.
    const int i = int(x);
    const float f = x - float(i);
    torque = t->TorqueCurve[i] + f * (t->TorqueCurve[i + 1] - t->TorqueCurve[i]);
  }
  // ReadTorque adds this friction to the curve, so full throttle nets the file's torque at the
  // curve's steps. With no throttle the result is negative and brakes the car.
  return torque * throttle - rpm * kRpmToRadians * t->EngineFriction;
}

void UpdateTrafficEngine(TrafficCar* car) {
  const float dt = FrameTime;
  const TrafficType* type = CarTrafficType(*car);
  // The coupling below divides by the frame time and the inertia. On this return the wheels keep
  // their previous drive and brake torques.
  if (dt == 0.0f || !type || !(type->EngineInertia > 0.0f)) return;
  const TrafficType& t = *type;
  float& rpm = car->EngineRpm;
  // 1. The idle keeps the engine at 750.
  const float idle = std::clamp((750.0f - rpm) * 0.00125f, 0.0f, 1.0f);
  // The idle throttle grows as the rpm falls: 0 from 750 up, 0.4375 at 400.
  const float throttle = std::max(car->Throttle, idle);

  // 2. The automatic gearbox.
  int32_t& gear = car->Gear;
  gear = std::clamp(gear, 0, t.GearCount);
  if (gear >= 1) {
    const float here = PositiveTorque(car, rpm) * Ratio(t, gear);
    if (gear < t.GearCount) {
      // The rpm the engine would have in the next gear at the same road speed: 4000 with ratios
      // 2.0 and 1.5 becomes 3000.
      const float n = rpm * Ratio(t, gear + 1) / Ratio(t, gear);
      // The next gear must give about two percent more wheel torque, and land above the 1000 rpm
      // where the box shifts down, so it does not hunt between two gears.
      if (n > 1001.0f && here < PositiveTorque(car, n) * Ratio(t, gear + 1) * 0.98f) ++gear;
    }
    if (gear > 1) {
      const float m = rpm * Ratio(t, gear - 1) / Ratio(t, gear);
      if (here < PositiveTorque(car, m) * Ratio(t, gear - 1) * 0.98f || rpm < 1000.0f) --gear;
    }
  }

  // 3. The clutch closes as the engine rises above 1500 and never opens in
  // gear.
  if (gear >= 1) {
    // The clutch is half closed at 2250 rpm and fully closed at 3000; the outer max keeps it there
    // when the rpm drops.
    if (car->Clutch < 1.0f)
      car->Clutch = std::max(car->Clutch, std::clamp((rpm - 1500.0f) * 0.000666667f, 0.0f, 1.0f));
  } else {
    car->Clutch = 0.0f;
  }

  // 4. The engine against the driven wheels (2 and 3).
  const float inertia = t.EngineInertia;
  float omega = rpm * kRpmToRadians + GetTrafficEngineTorque(car, rpm, throttle) / inertia * dt;
  const float spin2 = WheelsOf(*car) > 2 ? car->Wheels[2].spinRate : 0.0f;
  const float spin3 = WheelsOf(*car) > 3 ? car->Wheels[3].spinRate : 0.0f;
  const float load = (spin2 + spin3) * 0.5f * Ratio(t, gear);
  const float limit = t.PeakTorque * car->Clutch * 2.0f;
  // The torque that would match engine and wheels within this frame, held to what the clutch can
  // carry. With omega 300, load 280, dt 0.01 and inertia 0.2 it is 400; a limit of 200 slows the
  // engine only to 290. It turns negative when the wheels drive the engine.
  const float coupling = std::clamp((omega - load) / dt * inertia, -limit, limit);
  omega -= coupling / inertia * dt;
  rpm = omega * kRadiansToRpm;
  // The floor keeps the engine from stalling. It also opens the clutch, which has to close again
  // from 1500 rpm.
  if (rpm < 400.0f) {
    rpm = 400.0f;
    car->Clutch = 0.0f;
  }

  // 5. and 6. Drive and brake torques.
  const int32_t wheels = WheelsOf(*car);
  // The engine has been updated by now; the return avoids dividing by a wheel count of 0.
  if (wheels == 0) return;
  const float drive = Ratio(t, gear) * coupling / float(wheels);
  const float radius = car->Wheels[0].radius;
  // Full braking adds up over the wheels to twice the car's weight times the radius of wheel 0.
  const float brake = car->Brake * radius * kBrakeFactor * car->mass * Gravity * 2.0f / float(wheels);
  for (int32_t i = 0; i < wheels; ++i) {
    car->Wheels[i].driveTorque = drive;
    car->Wheels[i].brakeTorque = brake;
  }
}

void ReadTrafficCarState(TrafficCar* car) {
  // 1. and 2.
  car->PrevPos = car->Pos;
  car->PrevRot = car->Rot;
  car->Pos = car->position * 10.0f;
  TransposeMatrix3(car->rotation.m, car->Rot.m);
  // 3.
  const float at[3] = {car->Pos.x, car->Pos.y, car->Pos.z};
  AddCarTrailSample(&car->Trail, at);
  // 4.
  car->Velocity = car->linearVelocity;
  // Projects the angular velocity onto the body's own axes, with the sign reversed.
  for (int k = 0; k < 3; ++k) (&car->LocalAngVel.x)[k] = -Dot(Row(car->rotation, k), car->angularVelocity);
  car->Speed = Length(car->Velocity);
  // 5.
  for (int32_t i = 0; i < WheelsOf(*car); ++i) {
    const PhysWheel& w = car->Wheels[i];
    car->WheelSpinRate[i] = w.spinRate;
    car->WheelSpinAngle[i] = w.spinAngle;
    // Stored in world units, so QueueWheels and TrafficCarShadowQuad add it without scaling.
    car->WheelTravel[i] = w.suspensionLength * 10.0f;
    car->WheelOnGround[i] = w.onGround;
  }
}

void TestTrafficCarTriggers(TrafficCar* car) {
  // Runs before the physics step, so the segment tested is the movement of the previous one.
  if (!g_TrafficHooks.testObjectTriggers) return;
  const float from[3] = {car->PrevPos.x, car->PrevPos.y, car->PrevPos.z};
  const float to[3] = {car->Pos.x, car->Pos.y, car->Pos.z};
  g_TrafficHooks.testObjectTriggers(from, to, kTriggerTrafficCar, car->Triggers, &car->TriggerCount,
                                    kVehicleTriggerEntries, "TrafficCars", car->OwnIndex);
}

void DriveTrafficCars() {
  // 1. and 2.
  if (!TrafficCarArray || TrafficCarCount < 1 || RaceInfo.TrafficDensity == 0) return;
  if (!TrafficSpawningOn && RaceTotalTime > RaceStartSwitches.TrafficStartTime) {
    if (TrafficInterface) TrafficInterface->EnableSpawning();
    TrafficSpawningOn = 1;
  }
  const float dt = FrameTime;
  const int32_t count = std::min(TrafficCarCount, TrafficCarsBuilt);

  // 3.
  for (int32_t i = 0; i < count; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    if (!car.InUse) continue;
    UpdateTrafficFuse(&car);
    CheckTrafficBlastDamage(&car);
    TestTrafficCarTriggers(&car);
    UpdateTrafficSteering(&car);
    if (Haenger* t = TrafficCarTrailer(car)) t->Brake = car.Brake * 1.1f;
  }

  // 4.
  for (int32_t i = 0; i < count; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    // a.
    car.enabled = car.InUse;
    // Runs for cars not in use as well, so their grace time also runs out.
    if (car.PlacementGrace > 0.0f) car.PlacementGrace -= dt;
    if (Haenger* t = TrafficCarTrailer(car)) {
      t->Body.enabled = car.InUse;
      t->GraceTime = car.PlacementGrace;
    }
    // b.
    if (car.SmokeTime > 0.0f) {
      car.SmokeTime -= dt;
      // Who hit the car is forgotten when the smoke ends, unless a fuse still burns or the car has
      // exploded.
      if (car.SmokeTime <= 0.0f) {
        car.SmokeTime = 0.0f;
        if (car.FuseTime <= 0.0f && !car.Exploded) car.HitBy = -1;
      }
    }
    if (!car.InUse) continue;
    // c.
    car.Near = RaceCarNear(car);
    SetTrafficCarNear(&car, car.Near != 0);
    // d. The front wheels' steering.
    for (int32_t w = 0; w < 2 && w < WheelsOf(car); ++w) {
      // At angle 0 the axle points along +x; the sign is reversed to suit the physics wheel.
      const float a = -car.WheelSteerAngle[w];
      car.Wheels[w].axleDirection = Vec3{std::cos(a), 0.0f, std::sin(a)};
    }
    // e.
    UpdateTrafficEngine(&car);
  }
}

void PostStepTrafficCars() {
  if (!TrafficCarArray || TrafficCarCount < 1 || RaceInfo.TrafficDensity == 0) return;
  const int32_t count = std::min(TrafficCarCount, TrafficCarsBuilt);
  for (int32_t i = 0; i < count; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    if (!car.InUse) continue;
    // Comes first, so the steps after it find this step's pose and wheel values in the car.
    ReadTrafficCarState(&car);
    if (car.Near) UpdateBreakableParts(&car.Parts, FrameTime, 0.0f, car.WaterLevel);
    UpdateTrafficWheelDamage(&car);
    UpdateTrafficFireAndSmoke(&car);
  }
}

void ApplyTrafficWaterForces(float dt) {
  if (!TrafficCarArray) return;
  for (int32_t i = 0; i < TrafficCarsBuilt; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    ApplyWaterForces(&car, &car.WaterLevel, &car.SplashClock, dt);
  }
}

float* TrafficCarWaterHeight(RigidBody* body) {
  // The owner kind must be checked before the cast, since other bodies are not TrafficCar records.
  // The pointer returned leads to the car's live water level.
  if (!body || body->ownerKind != kOwnerTrafficCar) return nullptr;
  return &static_cast<TrafficCar*>(body)->WaterLevel;
}

void UpdateTrafficLampFlags(TrafficCar* car) {
  const float dt = FrameTime;
  // 1.
  car->BlinkPhase += dt;
  // Subtracting 1 instead of resetting to 0 keeps the remainder, so the blink rhythm does not
  // drift.
  if (car->BlinkPhase > 1.0f) car->BlinkPhase -= 1.0f;
  // 2. The blinkers, lit in the first half of each second.
  uint16_t lamps = 0;
  if (car->signals[0]) lamps |= 8;
  if (car->signals[1]) lamps |= 0x10;
  if (car->signals[2]) lamps |= 8 | 0x10;
  if (car->BlinkPhase > 0.5f) lamps &= uint16_t(~(8 | 0x10));
  // 3. and 4. The brake light with its hysteresis.
  if (car->BrakeLampLevel < car->Brake)
    car->BrakeLampLevel = std::min(car->BrakeLampLevel + dt, car->Brake);
  else
    car->BrakeLampLevel = std::max(car->BrakeLampLevel - dt, car->Brake);
  // The level follows the brake at 1 per second. Full braking from 0 lights the lamp after about
  // 0.2 seconds, and a full release from 1 keeps it lit for about 0.95, so short taps do not
  // flicker.
  if (car->BrakeLampLevel > 0.2f) car->BrakeLightState |= 2;
  if (car->BrakeLampLevel < 0.05f) car->BrakeLightState &= uint16_t(~2);
  if (car->BrakeLightState & 2) lamps |= 2;
  // 5. and 6.
  if (car->signals[3]) lamps |= 1;
  car->LampFlags = lamps;
  // Back to 0 as soon as the signal drops: DrawTrafficCarFlares takes 0 as siren off, and the next
  // siren starts its pattern anew.
  car->SirenTime = car->signals[5] ? car->SirenTime + dt : 0.0f;
}
