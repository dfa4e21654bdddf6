#pragma once

#include <cstdint>

#include "state/car_record.h"
#include "state/phys_wheel.h"
#include "state/rigid_body.h"
#include "state/trigger_records.h"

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
// The traffic code (traffic/) builds, places, drives, draws and damages the
// cars; the race-line AI, the contact code, the replay and the scripts read
// them, so the record lives here. Positions are world units unless named
// otherwise; the car's orientation is the transpose of its body's matrix
// (its columns are the car's axes).

constexpr int kTrafficWheelSlots = 8;

struct TrafficCar final : RigidBody, Ai2CarInterFace, BodyObstacle<TrafficCar> {
  TrafficCar() = default;
  ~TrafficCar() override;  // frees the deformation history
  // Obstacle: 1, moving with its own body; the type's box.
  const RigidBody& ObstacleBody() const { return *this; }
  int GetObstacleType() const override { return kObstacleTrafficCar; }
  void GetLocalBounds(float* bounds) const override { GetTypeBounds(bounds); }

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

  uint8_t Built = 0;                     // the body has been created
  PhysWheel Wheels[kTrafficWheelSlots];  // the body's wheel table; the type sets how many
  Vec3 Pos{0, 0, 0};                     // body position x 10
  Mat3 Rot = IdentityMat3();             // transpose of the body's matrix
  Vec3 PrevPos{0, 0, 0};                 // copies taken before each read-back
  Mat3 PrevRot = IdentityMat3();
  Vec3 Velocity{0, 0, 0};     // body units per second
  Vec3 LocalAngVel{0, 0, 0};  // the body's angular velocity in the car frame, negated
  Vec3 CentreOfMass{0, 0, 0};
  float Mass = 0;         // the type's
  float TurnInertia = 0;  // the type's
  float WheelSpinAngle[kTrafficWheelSlots] = {};
  float WheelSpinRate[kTrafficWheelSlots] = {};  // radians per second
  float WheelTravel[kTrafficWheelSlots] = {};    // suspension length x 10
  uint8_t WheelOnGround[kTrafficWheelSlots] = {};
  float SteeringInput = 0;                                    // from the agent, -0.6..0.6
  float Steering = 0;                                         // after the rate limit
  float WheelSteerAngle[2] = {};                              // wheels 0 and 1 (Ackermann), radians
  float Throttle = 0;                                         // from the agent, 0..1
  float Brake = 0;                                            // from the agent, 0..1
  float EngineRpm = 0;                                        // 900 at build, at least 400
  float WheelRadius = 0;                                      // the type's
  float Clutch = 0;                                           // 0..1
  int32_t Gear = 0;                                           // 0 neutral, 1 and up forward
  float Speed = 0;                                            // |body velocity| at the last read-back
  int32_t EngineVoice = -1, HornVoice = -1, SirenVoice = -1;  // mixer voices, -1 none
  uint8_t Audible = 0;  // among the (at most eight) traffic cars heard this frame
  int32_t InShadow = 0;
  float Shade = 0;  // 0..1, eased toward the shadow state
  // Lamp bits: 1 headlights, 2 brake light, 8 -x blinkers, 0x10 +x blinkers.
  uint16_t LampFlags = 0;
  TriggerEntry Triggers[kVehicleTriggerEntries] = {};  // the trigger hits of the last query
  int32_t TriggerCount = 0;
  Vec3 CameraVectors[2] = {};    // the traffic camera's smoothed axes, set at each build
  int32_t TypeIndex = -1;        // into TrafficTypeArray, -1 without a valid type
  int32_t TrailerIndex = -1;     // into TrailerArray, -1 none
  uint8_t InUse = 0;             // placed on a road and driven
  uint8_t Near = 0;              // a race car is near: full collision, damage and breakable parts
  float BrakeLampLevel = 0;      // follows the brake input
  float BlinkPhase = 0;          // 0..1
  uint16_t BrakeLightState = 0;  // bit 2: brake light on (hysteresis)
  float SirenTime = 0;           // seconds the siren has been on, 0 off
  int32_t OwnIndex = 0;          // its index in TrafficCarArray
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
  float SmokeTime = 0;   // s
  int32_t HitBy = -1;    // participant index of the race car that hit it last
  float HitPos[3] = {};  // that car's position
  float HitTime = 0;     // ReplayRecordClock at the hit
  CarTrail Trail{};      // position samples
  float SmokePuffTimer = 0, FlameTimer = 0, BurnSmokeTimer = 0;
  float BurnTime = 0;  // s of fire left
  uint8_t Exploded = 0;
  float FuseTime = 0;    // s until it explodes, 0 unarmed
  uint8_t HeavyHit = 0;  // drawn damaged
  uint8_t HitFlag = 0;
  int32_t Points = 0;      // style points the car is worth
  int32_t PointsLeft = 0;  // still to be earned from it
  PartStateBlock Parts{};
  DeformHistory Deform{};
  float PlacementGrace = 0;  // s after a placement
  // The water surface at the car (world units, -5000 none): the level
  // query raises it, the water pass floats the car with it and clears it
  // out of the water; handed to the breakable parts. The splash clock is
  // the ReplayRecordClock up to which the water threw the car's splashes.
  float WaterLevel = 0;
  float SplashClock = 0;
};

// The traffic cars of the race: the built ones are the first
// TrafficCarsBuilt of the array (null while the race has none), of which the
// simulation works on the first TrafficCarCount (the active cars: the built
// ones times the race's traffic density).
extern TrafficCar* TrafficCarArray;
extern int32_t TrafficCarCount;
