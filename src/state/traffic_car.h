#pragma once

#include <cstdint>

#include "state/car_record.h"
#include "state/rigid_body.h"

// Where the traffic manager puts a car on a road: the curve parameter along
// the road curve, whether the car runs against the curve, its lateral
// offset (world units), speed (body units per second) and steering.
struct TrafficPlacement {
  int32_t road = 0;  // not read
  float t = 0;
  uint8_t reversed = 0;
  float lateralOffset = 0;
  float speed = 0;
  float steering = 0;
};

// The driving interface through which a traffic agent steers its car and
// reads its state; the agents use only this, never the car's fields.
// Signals: 0 blinkers on the car's -x side, 1 on its +x side, 2 hazard
// lights, 3 headlights (flashing), 4 horn, 5 siren.
class Ai2CarInterFace {
 public:
  static constexpr int kSignals = 6;

  virtual ~Ai2CarInterFace() = default;
  virtual int32_t Unused() { return 0; }
  virtual void SetSteering(float value) = 0;  // -0.6..0.6
  virtual void SetThrottle(float value) = 0;  // 0..1
  virtual void SetBrake(float value) = 0;     // 0..1
  // Signal `index` (0..5) on or off; other indices change nothing.
  virtual int32_t SetSignal(int32_t index, uint8_t value) {
    if (index >= 0 && index < kSignals) signals[index] = value;
    return index;
  }
  virtual void ClearSignals() {
    for (uint8_t& s : signals) s = 0;
  }
  virtual float GetSpeed() const = 0;  // body units per second
  virtual Vec3 GetVelocity() const = 0;
  virtual Vec3 GetPosition() const = 0;  // world units
  virtual Mat3 GetRotationMatrix() const = 0;
  virtual Quat GetRotationQuat() const = 0;
  virtual Vec3 GetAngularVelocity() const = 0;
  virtual int32_t GetWheelCount() const = 0;
  virtual int32_t GetWheelsOnGround() const = 0;
  virtual bool HasTrailer() const = 0;
  virtual bool HasSiren() const = 0;
  virtual bool IsSlowVehicle() const = 0;
  virtual bool IsNearRaceCar() const = 0;
  virtual float GetCruiseSpeed() const = 0;  // m/s
  virtual void GetTypeBounds(float* bounds) const = 0;
  // How far the car reaches ahead of its centre (front, z of its front) and
  // behind it (rear, z of its rear end or its trailer's), world units.
  virtual void GetModelExtents(float* front, float* rear) const = 0;
  // The obstacle key of the coupled trailer; 0 without one.
  virtual int32_t GetTrailerValue() const = 0;
  virtual bool IsSettling() const = 0;  // just placed
  virtual void Respawn(bool flag) = 0;
  virtual void PlaceAt(const TrafficPlacement& placement, const float* curve) = 0;
  virtual void SetSpawned(bool spawned) = 0;
  virtual bool IsActive() const = 0;

  uint8_t signals[kSignals] = {};
  int32_t agentIndex = 0;  // the agent that drives the car (set when it is placed)
};

// A traffic car: its body, the driving interface its agent steers it
// through, and the obstacle the AI drivers and the obstacle tracker see.
// The traffic code (traffic/traffic_car.cpp) builds, places and drives the
// cars; the race-line AI reads them to pass them, so the record lives here.
// So far it holds what those readers use.

struct TrafficCar final : RigidBody, Ai2CarInterFace, BodyObstacle<TrafficCar> {
  // Obstacle: 1, moving with its own body; the type's box.
  const RigidBody& ObstacleBody() const { return *this; }
  int GetObstacleType() const override { return kObstacleTrafficCar; }
  void GetLocalBounds(float* bounds) const override {
    for (int i = 0; i < 6; ++i) bounds[i] = TypeBox[i];
  }

  // The driving interface (the position and velocity serve the obstacle
  // interface too).
  void SetSteering(float value) override;
  void SetThrottle(float value) override;
  void SetBrake(float value) override;
  float GetSpeed() const override;
  Vec3 GetVelocity() const override;
  Vec3 GetPosition() const override;
  Mat3 GetRotationMatrix() const override;
  Quat GetRotationQuat() const override;
  Vec3 GetAngularVelocity() const override;
  int32_t GetWheelCount() const override;
  int32_t GetWheelsOnGround() const override;
  bool HasTrailer() const override;
  bool HasSiren() const override;
  bool IsSlowVehicle() const override;
  bool IsNearRaceCar() const override;
  float GetCruiseSpeed() const override;
  void GetTypeBounds(float* bounds) const override;
  void GetModelExtents(float* front, float* rear) const override;
  int32_t GetTrailerValue() const override;
  bool IsSettling() const override;
  void Respawn(bool flag) override;
  void PlaceAt(const TrafficPlacement& placement, const float* curve) override;
  void SetSpawned(bool spawned) override;
  bool IsActive() const override;

  uint8_t Built = 0;        // the body has been created
  float SteeringInput = 0;  // from the agent, -0.6..0.6
  float Throttle = 0;       // from the agent, 0..1
  float Brake = 0;          // from the agent, 0..1

  float Speed = 0;            // |body velocity| at the last read-back
  int32_t TypeIndex = -1;     // -1 without a valid type
  float TypeBox[6] = {};      // the type's box: min x, y, z, max x, y, z (world units)
  int32_t TrailerIndex = -1;  // into TrailerArray, -1 none
  uint8_t InUse = 0;          // placed on a road and driven
  int32_t OwnIndex = 0;       // its index in TrafficCarArray
  // How race cars may pass it: 1 either side; 0 not on the side its lane
  // runs against the race line; 2 not on the other side.
  int32_t PassRule = 1;

  // Two words the race-line AI owns while it walks the traffic ahead of one
  // car (nobody else reads them): the straight distance to that car's
  // race-line point and the next car of the walk's list (-1 ends it).
  float AiScratchDistance = 0;
  int32_t AiScratchNext = -1;

  // Damage and hits. Impacts count only while a race car is near and the
  // placement grace time has run out. A hard hit by a race car arms the fuse;
  // the smoke time is also the car's reaction time to contacts.
  uint8_t Near = 0;
  float PlacementGrace = 0;  // s
  float SmokeTime = 0;       // s
  int32_t HitBy = -1;        // participant index of the race car that hit it last
  float HitPos[3] = {};      // that car's position (world units)
  float HitTime = 0;         // ReplayRecordClock at the hit
  uint8_t HitFlag = 0;
  float FuseTime = 0;  // s until it explodes, 0 unarmed
  uint8_t Exploded = 0;
  uint8_t HeavyHit = 0;
  int32_t Points = 0;      // style points the car is worth
  int32_t PointsLeft = 0;  // still to be earned from it
  // Lamp bits: 1 headlights, 2 brake light, 8 -x blinkers, 0x10 +x blinkers.
  uint16_t LampFlags = 0;
  DeformHistory Deform{};
  PartStateBlock Parts{};
};

// The traffic cars of the race: TrafficCarCount records (null and 0 while
// the race has none).
extern TrafficCar* TrafficCarArray;
extern int32_t TrafficCarCount;
