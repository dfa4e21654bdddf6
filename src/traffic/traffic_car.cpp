// The traffic car's body and its driving interface: building, placing on a
// road, respawn and despawn, and the copy of the car's state into its body.

#include <algorithm>
#include <cmath>

#include "cars/breakable_parts.h"
#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "cars/deform.h"
#include "cars/trailers.h"
#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "physics/world.h"
#include "render/models/mox_model.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_draw.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"

namespace {

// PlaceAt gives this to the car and its trailer. While the car's share is above 0, IsSettling
// answers true, and impact reports and wheel damage are skipped, so landing on the road does no
// harm.
constexpr float kPlacementGrace = 0.66f;  // s
constexpr uint32_t kFarMask = 4;          // the level and walls only

// Collision with the level alone, no contact reports: the car and its
// trailer as a parked or just placed car has them.
void SetFarCollision(TrafficCar& car) {
  car.collisionMask = kFarMask;
  car.triggerFlag = 0;
  if (Haenger* t = TrafficCarTrailer(car)) {
    t->Body.collisionMask = kFarMask;
    t->Body.triggerFlag = 0;
  }
}

// The third and second columns of Rot are the car's forward and up axes in the world.
void SetCameraVectors(TrafficCar& car) {
  car.CameraVectors[0] = Col(car.Rot, 2);
  car.CameraVectors[1] = Col(car.Rot, 1);
}

// The first build: the body in the world, its wheels, the deformation
// history's parameters.
void BuildTrafficBody(TrafficCar& car, TrafficType& type, int32_t carIndex) {
  // Built makes this run once per record, so the trailer index is cleared here only. Later spawns
  // keep the index and with it the trailer already made.
  car.TrailerIndex = -1;
  car.Built = 1;
  car.Init();
  car.ownerKind = kOwnerTrafficCar;
  car.groupBits = 2;
  car.collisionMask = kFarMask;
  car.shapes = type.Shapes;
  car.SetMassFromShapes(150.0f, 1.4f);
  // The mass comes from the hull shapes and is written back to the type. SpawnTrafficCar reads
  // type.Mass for car.Mass afterwards, so the build has to come first.
  type.Mass = car.mass;
  car.friction = 0.5f;
  // Car 0 gets 1, so each car has its own id and none has 0.
  car.compoundId = carIndex + 1;
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->AddBody(&car);
  car.wheels = car.Wheels;
  car.wheelCount = std::clamp(type.WheelCount, 0, kTrafficWheelSlots);
  type.SuspensionLower = -2.0f;
  type.SuspensionUpper = 2.0f;
  // Twice the wheel's even share of the weight: with four wheels, Gravity * mass / 2 each. It
  // serves as both spring and damper rate, and a type without wheels gets 0 instead of a division
  // by zero.
  const float load = car.wheelCount > 0 ? Gravity * car.mass * 2.0f / float(car.wheelCount) : 0.0f;
  for (int32_t i = 0; i < car.wheelCount; ++i) {
    PhysWheel& w = car.Wheels[i];
    w = PhysWheel{};
    // Mount points are already in body units, a tenth of world units, while the type's wheel
    // radius is in world units and is scaled below.
    w.mountPoint = Vec3{type.WheelPoints[i][0], type.WheelPoints[i][1], type.WheelPoints[i][2]};
    w.axleDirection = Vec3{1, 0, 0};
    w.suspensionAxis = Vec3{0, 1, 0};
    w.baseOrientation = IdentityQuat();
    w.lost = 0;
    w.radius = type.WheelRadius * 0.1f;
    w.springRestLength = -0.2f;
    w.compressedLength = 0.2f;
    w.extendedLength = -0.2f;
    w.suspensionLength = -0.2f;
    w.inertia = 30.0f * w.radius;
    w.springRate = w.damperRate = load;
    // Wheels 0 and 1, the front pair, get 4.5; wheels 2 and 3 get 5.0.
    w.skidFactor = (i & 2) ? 5.0f : 4.5f;
    w.grip = 1.0f;
    UpdatePhysWheel(&w, &car, 0.0f);
  }
  // The history keeps pointers into this same record, and the physics world was given its address,
  // so a built car must not be moved in memory.
  DeformHistory& d = car.Deform;
  d.DeformFactor = DefoTraff;
  d.AmountFactor = 12.0f;
  d.Model = type.BodyModel;
  d.Parts = &car.Parts;
  d.Body = &car;
  d.RearAxleZ = type.RearAxle;
  d.FrontAxleZ = type.FrontAxle;
  d.SparkClock = d.SparkClock2 = RaceClock;
  car.EngineVoice = car.HornVoice = car.SirenVoice = -1;
}

// The trailer behind a (re)built car: whole, at the hitch, parked like it.
void RebuildTrailer(TrafficCar& car, int32_t restore) {
  Haenger* t = TrafficCarTrailer(car);
  if (!t) return;
  for (int32_t i = 0; i < t->WheelCount && i < kTrailerWheelSlots; ++i) {
    t->Wheels[i].baseOrientation = IdentityQuat();
    t->Wheels[i].lost = 0;
  }
  RestoreDeformedMesh(&t->Deform, restore != 0);
  SyncTrailerToCar(t, 0.0f);
  t->Body.linearVelocity = car.Velocity;
  // SpawnTrafficCar has just switched the car off, so the trailer is parked with it until PlaceAt
  // enables both.
  t->Body.enabled = car.enabled;
  t->Parts.Model = TrailerTypeArray[t->Type].Model;
  t->Parts.Body = &t->Body;
  InitBreakableParts(TrailerModel(*t), &t->Parts);
  SetBodyColliVariant(t, 0);
  t->WaterLevel = kNoWaterLevel;
  t->BurnTime = t->FlameTimer = t->SmokeTimer = 0.0f;
  t->DrawRange = TrafficViewRadius;
}

}  // namespace

// ---- The driving interface --------------------------------------------------------------

TrafficCar::~TrafficCar() {
  FreeDeformHistory(&Deform);
}

void TrafficCar::SetSteering(float value) {
  // A request of 1.0 becomes 0.6. Only the input changes here; the steering the wheels really have
  // is the separate Steering value.
  SteeringInput = std::clamp(value, -0.6f, 0.6f);
}

void TrafficCar::SetThrottle(float value) {
  Throttle = std::clamp(value, 0.0f, 1.0f);
}

void TrafficCar::SetBrake(float value) {
  Brake = std::clamp(value, 0.0f, 1.0f);
}

float TrafficCar::GetSpeed() const {
  return Speed;
}

Vec3 TrafficCar::GetVelocity() const {
  return RigidBodyObstacle::GetVelocity(*this);
}

Vec3 TrafficCar::GetPosition() const {
  return RigidBodyObstacle::GetPosition(*this);
}

Mat3 TrafficCar::GetRotationMatrix() const {
  return rotation;
}

Quat TrafficCar::GetRotationQuat() const {
  return orientation;
}

Vec3 TrafficCar::GetAngularVelocity() const {
  return angularVelocity;
}

int32_t TrafficCar::GetWheelCount() const {
  return wheelCount;
}

int32_t TrafficCar::GetWheelsOnGround() const {
  int32_t n = 0;
  for (int32_t i = 0; i < std::clamp(wheelCount, 0, kTrafficWheelSlots); ++i) n += WheelOnGround[i] != 0;
  return n;
}

bool TrafficCar::HasTrailer() const {
  return TrailerIndex >= 0;
}

bool TrafficCar::HasSiren() const {
  const TrafficType* t = CarTrafficType(*this);
  return t && t->SirenTag >= 0;
}

bool TrafficCar::IsSlowVehicle() const {
  const TrafficType* t = CarTrafficType(*this);
  return t && t->SlowVehicle;
}

bool TrafficCar::IsNearRaceCar() const {
  return Near != 0;
}

float TrafficCar::GetCruiseSpeed() const {
  const TrafficType* t = CarTrafficType(*this);
  // Without a loaded type the speed is 0.
  return t ? t->TopSpeed * t->SpeedFactor : 0.0f;
}

void TrafficCar::GetTypeBounds(float* bounds) const {
  const TrafficType* t = CarTrafficType(*this);
  // Six floats are written: the box's minimum in 0 to 2, its maximum in 3 to 5, all zero without a
  // type.
  for (int k = 0; k < 3; ++k) {
    bounds[k] = t ? t->BoxMin[k] : 0.0f;
    bounds[k + 3] = t ? t->BoxMax[k] : 0.0f;
  }
}

void TrafficCar::GetModelExtents(float* front, float* rear) const {
  // The body model's box (a type without one answers with its hull's).
  const TrafficType* t = CarTrafficType(*this);
  // Both results are z coordinates in the car's frame, not lengths. With a trailer, its rear end
  // replaces the car's own.
  const MoxModel* m = t ? ModelAt(t->BodyModel) : nullptr;
  *front = m ? m->BoxMax[2] : t ? t->BoxMax[2] : 0.0f;
  *rear = m ? m->BoxMin[2] : t ? t->BoxMin[2] : 0.0f;
  // A trailer's rear end, in the car's frame.
  if (const Haenger* trailer = TrafficCarTrailer(*this)) *rear = TrailerRearExtent(*trailer);
}

int32_t TrafficCar::GetTrailerValue() const {
  const Haenger* t = TrafficCarTrailer(*this);
  return t ? t->trackerKey : 0;
}

bool TrafficCar::IsSettling() const {
  return PlacementGrace > 0.0f;
}

// The flag is ignored. The rebuilt car is parked and switched off, and restore is 0 here, unlike
// in ResetTrafficCars; PlaceAt must follow before it drives.
void TrafficCar::Respawn(bool) {
  SpawnTrafficCar(TypeIndex, OwnIndex, 0);
  ClearSignals();
  ResetTrafficCarVoices(this);
}

// Fills the car's state block first, copies it into the body, and then lines up the trailer. The
// curve is 12 floats, one Hermite segment, and placement.t is applied after any reversal, so it
// counts along the driving direction.
void TrafficCar::PlaceAt(const TrafficPlacement& placement, const float* curve) {
  // 1. and 2. The point and direction on the road's curve.
  float segment[12];
  if (placement.reversed)
    ReverseSplineSegment(segment, curve);
  else
    std::copy(curve, curve + 12, segment);
  float point[3], tangent[3];
  HermitePoint(point, segment, placement.t);
  HermiteTangent(tangent, segment, placement.t);
  float length = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
  // A vanishing tangent would divide by zero; with 1 the direction merely stays near zero.
  if (length < 1e-8f) length = 1.0f;
  const Vec3 direction{tangent[0] / length, tangent[1] / length, tangent[2] / length};

  // 3. and 4. The frame: first axis up x direction, third the direction.
  const float d[3] = {direction.x, direction.y, direction.z}, up[3] = {0.0f, 1.0f, 0.0f};
  Mat3 rows;
  MatrixFromDirUp3(d, rows.m, up);
  // MatrixFromDirUp3 leaves the axes in rows, but Rot is read by columns through Col, hence the
  // transpose.
  TransposeMatrix3(rows.m, Rot.m);
  // Raises the origin until the wheels just touch the road. With a radius of 3.5 and a mount at y
  // -0.1 (-1 in world units) the lift is 4.5, which puts the wheel's centre 3.5 above the curve.
  const float lift = WheelRadius - (wheelCount > 0 ? Wheels[0].mountPoint.y * 10.0f : 0.0f);
  Pos = Vec3{point[0], point[1], point[2]} + Col(Rot, 0) * placement.lateralOffset + Col(Rot, 1) * lift;
  // The previous pose is set too, so the jump from the old place does not count as movement.
  PrevPos = Pos;
  PrevRot = Rot;

  // 5. Rolling at the placement's speed.
  Velocity = direction * placement.speed;
  // The wheels start at rolling speed so that they do not skid on the first step: 14 m/s on a
  // radius of 0.35 gives 40 rad/s.
  Speed = placement.speed;
  LocalAngVel = Vec3{0, 0, 0};
  for (int32_t i = 0; i < std::clamp(wheelCount, 0, kTrafficWheelSlots); ++i)
    WheelSpinRate[i] = Wheels[i].radius > 0.0f ? placement.speed / Wheels[i].radius : 0.0f;

  // 6. and 7.
  SteeringInput = Steering = std::clamp(placement.steering, -0.6f, 0.6f);
  SetTrafficSteeringGeometry(this);
  Throttle = Brake = 0.0f;
  Gear = 1;
  sleepState = kSleepAwake;
  InUse = 1;
  enabled = 1;
  Near = 1;
  PlacementGrace = kPlacementGrace;
  SirenTime = 0.0f;

  // 8. to 10.
  TrafficCarStateToBody(this);
  ClearSignals();
  if (Haenger* t = TrafficCarTrailer(*this)) {
    SyncTrailerToCar(t, 0.0f);
    t->Body.linearVelocity = Velocity;
    t->Body.angularVelocity = Vec3{0, 0, 0};
    t->Body.enabled = 1;
    t->GraceTime = kPlacementGrace;
    for (int32_t i = 0; i < t->WheelCount && i < kTrailerWheelSlots; ++i)
      t->Wheels[i].spinRate = t->Wheels[i].radius > 0.0f ? placement.speed / t->Wheels[i].radius : 0.0f;
  }
  // Comes last and covers the trailer as well, so both begin by touching the level alone even
  // though Near is already 1.
  SetFarCollision(*this);
}

void TrafficCar::SetSpawned(bool spawned) {
  // Only false does anything; a car enters traffic through PlaceAt.
  if (spawned) return;
  ClearSignals();
  DespawnTrafficCar(this);
}

bool TrafficCar::IsActive() const {
  return enabled != 0;
}

// ---- Building -----------------------------------------------------------------------------

Haenger* TrafficCarTrailer(const TrafficCar& car) {
  const int32_t t = car.TrailerIndex;
  // A stale or out-of-range index, or a slot marked free, counts as no trailer, so callers need
  // only test for null.
  return t >= 0 && t < kTrailerSlots && !TrailerArray[t].Free ? &TrailerArray[t] : nullptr;
}

// The steps depend on each other: the type is checked before the record is built, the state is
// reset before it is copied to the body, and the trailer comes last because it follows the
// finished car. Indices outside the car array are ignored.
void SpawnTrafficCar(int32_t typeIndex, int32_t carIndex, int32_t restore) {
  if (!TrafficCarArray || carIndex < 0 || carIndex >= TrafficCarCapacity) return;
  TrafficCar& car = TrafficCarArray[carIndex];
  // 1. and 2.
  if (!TrafficTypeArray || typeIndex < 0 || typeIndex >= TrafficTypeCount) {
    car.TypeIndex = -1;
    return;
  }
  TrafficType& type = TrafficTypeArray[typeIndex];
  car.TypeIndex = typeIndex;
  car.OwnIndex = carIndex;

  // 3.
  if (!car.Built) BuildTrafficBody(car, type, carIndex);

  // 4. Parked, whole, at rest.
  car.SirenTime = -1.0f;
  car.Audible = 0;
  car.enabled = 0;
  car.InUse = 0;
  car.Near = 0;
  SetFarCollision(car);
  car.Pos = Vec3{0, 0, 0};
  car.Rot = IdentityMat3();
  SetCameraVectors(car);
  // The weight sits a little toward the front axle. With axles at -13 and 15 the z is -5.85 + 8.25
  // = 2.4, against 1 for the midpoint.
  car.CentreOfMass = Vec3{0.0f, 1.5f, 0.45f * type.RearAxle + 0.55f * type.FrontAxle};
  car.Mass = type.Mass;
  car.TurnInertia = type.TurnInertia;
  car.WheelRadius = type.WheelRadius;
  car.EngineRpm = 900.0f;
  car.Clutch = 0.0f;
  car.InShadow = 0;
  car.Shade = 0.0f;
  car.WaterLevel = kNoWaterLevel;
  car.SplashClock = 0.0f;
  car.PlacementGrace = 0.0f;
  car.SmokePuffTimer = car.FlameTimer = car.BurnSmokeTimer = car.BurnTime = 0.0f;
  car.Exploded = 0;
  car.HeavyHit = 0;
  car.FuseTime = 0.0f;
  car.SmokeTime = 0.0f;
  car.HitBy = -1;
  const MoxModel* body = ModelAt(type.BodyModel);
  // The car's worth comes from its model. PointsLeft is what can still be won, and
  // UpdateTrafficFuse sets it to 0 when the car blows up.
  car.Points = body ? body->ObjValue : 0;
  car.PointsLeft = car.Points;
  for (int32_t i = 0; i < std::clamp(car.wheelCount, 0, kTrafficWheelSlots); ++i) {
    car.Wheels[i].baseOrientation = IdentityQuat();
    car.Wheels[i].lost = 0;
  }

  // 5.
  TrafficCarStateToBody(&car);

  // 6. The breakable parts; the mesh.
  car.Parts.Model = type.BodyModel;
  car.Parts.Body = &car;
  InitBreakableParts(ModelAt(type.BodyModel), &car.Parts);
  RestoreDeformedMesh(&car.Deform, restore != 0);
  car.Trail.Count = 0;
  car.TriggerCount = 0;

  // 7. The trailer, made once.
  if (type.TrailerType >= 0 && car.TrailerIndex < 0)
    car.TrailerIndex = CreateTrailer(type.TrailerType, &car, type.HitchPoint);
  // Also runs for a trailer made on an earlier spawn, which is how a restart makes it whole again.
  RebuildTrailer(car, restore);
}

void ResetTrafficCars() {
  if (TrafficCarArray)
    for (int32_t i = 0; i < TrafficCarsBuilt; ++i) {
      TrafficCar& car = TrafficCarArray[i];
      // Restore is 1, so dents from the last race go as well.
      SpawnTrafficCar(car.TypeIndex, car.OwnIndex, 1);
    }
  // The manager registers the cars only after all of them are reset.
  if (TrafficInterface) TrafficInterface->RegisterCars();
}

// Stops and parks the car but leaves its damage state, such as Exploded and FuseTime, for
// SpawnTrafficCar to clear.
void DespawnTrafficCar(TrafficCar* car) {
  // 1. and 2.
  ResetTrafficCarVoices(car);
  car->enabled = 0;
  car->InUse = 0;
  car->Near = 0;
  // 3.
  car->Velocity = car->LocalAngVel = Vec3{0, 0, 0};
  car->Speed = 0.0f;
  for (int i = 0; i < 4; ++i) car->WheelSpinAngle[i] = car->WheelSpinRate[i] = car->WheelTravel[i] = 0.0f;
  car->SteeringInput = car->Steering = 0.0f;
  car->WheelSteerAngle[0] = car->WheelSteerAngle[1] = 0.0f;
  car->Throttle = car->Brake = 0.0f;
  car->Gear = 1;
  car->FlameTimer = car->BurnSmokeTimer = car->BurnTime = 0.0f;
  // 4. and 5.
  car->Pos = Vec3{0, 0, 0};
  const float ahead[3] = {0.0f, 0.0f, 1.0f};
  MatrixLookDir3(car->Rot.m, ahead);
  car->SirenTime = 0.0f;
  car->BrakeLightState = 0;
  // 6. to 8.
  TrafficCarStateToBody(car);
  if (Haenger* t = TrafficCarTrailer(*car)) {
    SyncTrailerToCar(t, 0.0f);
    t->Body.enabled = 0;
  }
  SetFarCollision(*car);
}

void TrafficCarStateToBody(TrafficCar* car) {
  // The body works in a tenth of the world units: a Pos of 250 becomes 25. Velocity is already in
  // the body's units and is copied unscaled.
  car->position = car->Pos * 0.1f;
  car->linearVelocity = car->Velocity;
  // The body's matrix is the transpose of Rot, and the quaternion below is taken from it, so this
  // has to come first.
  TransposeMatrix3(car->Rot.m, car->rotation.m);
  // LocalAngVel is about the car's own axes; the body wants it about the world's.
  car->angularVelocity = MulCol(car->Rot, car->LocalAngVel);
  car->localCom = car->CentreOfMass * 0.1f;
  QuatFromMatrix3(&car->orientation.x, car->rotation.m);
  if (const TrafficType* t = CarTrafficType(*car)) car->airDrag = t->DragFactor;
  for (int32_t i = 0; i < std::clamp(car->wheelCount, 0, kTrafficWheelSlots); ++i) {
    PhysWheel& w = car->Wheels[i];
    // The wheel counts as grounded, with its suspension at length 0, only during this update.
    // Afterwards the flag is cleared, so the car starts without wheel contact.
    w.onGround = 1;
    w.suspensionLength = 0.0f;
    w.spinRate = car->WheelSpinRate[i];
    w.spinAngle = car->WheelSpinAngle[i];
    UpdatePhysWheel(&w, car, 0.0f);
    w.onGround = 0;
  }
  // Last, once the new orientation and centre of mass are in place.
  car->UpdateMatrices();
}
