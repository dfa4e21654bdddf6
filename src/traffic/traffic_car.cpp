// The traffic car's driving interface. What needs the car's type (cruise
// speed, slow vehicle, siren, the model's extents) and the placement on a
// road come with the traffic loading and the car's body; until then a car
// has no type and answers from its own records.

#include <algorithm>

#include "cars/trailers.h"
#include "state/traffic_car.h"

void TrafficCar::SetSteering(float value) {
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
  return wheelsOnGround;
}

bool TrafficCar::HasTrailer() const {
  return TrailerIndex >= 0;
}

bool TrafficCar::HasSiren() const {
  return false;
}

bool TrafficCar::IsSlowVehicle() const {
  return false;
}

bool TrafficCar::IsNearRaceCar() const {
  return Near != 0;
}

float TrafficCar::GetCruiseSpeed() const {
  return 0.0f;
}

void TrafficCar::GetTypeBounds(float* bounds) const {
  std::copy(TypeBox, TypeBox + 6, bounds);
}

void TrafficCar::GetModelExtents(float* front, float* rear) const {
  *front = TypeBox[5];
  *rear = TypeBox[2];
}

int32_t TrafficCar::GetTrailerValue() const {
  if (TrailerIndex < 0 || TrailerIndex >= kTrailerSlots) return 0;
  return TrailerArray[TrailerIndex].trackerKey;
}

bool TrafficCar::IsSettling() const {
  return PlacementGrace > 0.0f;
}

void TrafficCar::Respawn(bool) {
  ClearSignals();
}

void TrafficCar::PlaceAt(const TrafficPlacement&, const float*) {
  InUse = 1;
  enabled = 1;
  Near = 1;
  PlacementGrace = 0.66f;
  ClearSignals();
}

void TrafficCar::SetSpawned(bool spawned) {
  if (spawned) return;
  ClearSignals();
  enabled = 0;
  InUse = 0;
  Near = 0;
  Speed = 0.0f;
  linearVelocity = Vec3{0, 0, 0};
}

bool TrafficCar::IsActive() const {
  return enabled != 0;
}
