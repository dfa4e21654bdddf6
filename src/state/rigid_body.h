#pragma once

#include <cstdint>

#include "frame/math3d.h"

// The body and obstacle records of the physics engine. Records of other
// subsystems (the car record, props, traffic cars) embed them, so they live
// here; the physics engine keeps their code.

class CollBase;
struct PhysWheel;
struct ShapeInstance;

// Body units: one body unit is ten world units (positions handed to the rest
// of the game are multiplied by 10); gravity is 9.81 body units per second
// squared, times are seconds, angles radians.
//
// Conventions shared by the whole engine:
// - Row-vector transforms: row i of `rotation` is the body's i-th axis in world
//   coordinates; a body-frame point p maps to p * rotation + position.
// - Quaternion products are Hamilton products, a child's world orientation is
//   (child local) * (parent), and every product is normalised.
// - The velocity of a body point at offset r from the centre of mass is
//   v + r x w; an impulse P at r changes w by invWorldInertia * (P x r); a force
//   F at r adds F x r to the torque.

// A ray of a body that records the nearest hit on the level triangles.
struct PhysProbe {
  Vec3 start{0, 0, 0};      // body frame
  Vec3 direction{0, 0, 0};  // body frame
  float length = 0;
  Vec3 hitPoint{0, 0, 0};  // world
  uint8_t hit = 0;         // cleared at the start of the collision phase for awake bodies
};

enum : int32_t { kMotionStatic = 0, kMotionKinematic = 1, kMotionDynamic = 2 };
enum : int32_t { kSleepAwake = 0, kSleepSleepy = 1, kSleepAsleep = 2, kSleepAsleepDriven = 3 };
enum : int32_t {
  kOwnerCar = 1,
  kOwnerTrafficCar = 2,
  kOwnerLevel = 3,
  kOwnerProp = 4,
  kOwnerTrailer = 5,
  kOwnerMovedObject = 6,
};

// The record the physics world moves. Every moving thing of a race embeds one;
// the owner fills shape chain, mass, pose and options, adds it to the world
// and reads pose and velocities back after every step. Fields in this order.
struct RigidBody {
  RigidBody() = default;  // owners call Init before use
  virtual ~RigidBody();   // frees nothing: chain, wheels and probes are the owner's
  RigidBody(const RigidBody&) = delete;
  RigidBody& operator=(const RigidBody&) = delete;

  // Every field to its default.
  void Init();
  // Mass and inertia from the first shape of the chain: positive mass makes the
  // body dynamic, otherwise it becomes static with unit inertia.
  void SetMassFromShapes(float density, float inertiaFactor);
  // Dynamic bodies only: new mass, the inertia scaled along.
  void SetMass(float m);
  // Rotation, transpose, world centre-of-mass offset and world inertia from the
  // orientation; owners call it after writing a pose.
  void UpdateMatrices();
  // Rebuilds the world-space shape instances; false when their array could not
  // be allocated (the body then has no instances).
  bool UpdateShapeInstances();
  // World bounding box from the instances and the wheels (each down to its
  // tyre bottom at full extension).
  void UpdateBounds();
  // Integrates over dt (0 refreshes matrices, instances and bounds only).
  void Integrate(float dt);
  void FreeShapeInstances();

  int32_t ownerKind = 0;
  uint8_t enabled = 1;
  int32_t worldSlot = -1;
  Vec3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};
  Vec3 position{0, 0, 0};
  Quat orientation{0, 0, 0, 1};
  Mat3 rotation = IdentityMat3();
  Mat3 rotationT = IdentityMat3();
  Vec3 linearVelocity{0, 0, 0};  // of the centre of mass
  Vec3 angularVelocity{0, 0, 0};
  int32_t motionType = kMotionStatic;
  uint8_t actsAsStatic = 0;  // contacts treat it as the static world
  Vec3 localCom{0, 0, 0};
  Vec3 worldComOffset{0, 0, 0};  // centre of mass = position + this
  float mass = 0;
  float invMass = 0;
  Mat3 bodyInertia = IdentityMat3();
  Mat3 invWorldInertia = IdentityMat3();
  Mat3 worldInertia = IdentityMat3();
  float friction = 1.0f;
  float airDrag = 0;
  float restitution = 0;
  Vec3 force{0, 0, 0};
  Vec3 torque{0, 0, 0};
  Vec3 sleepLinearSum{0, 0, 0}, sleepAngularSum{0, 0, 0};
  float sleepTimer = 0;
  float islandTimer = 0;
  int32_t sleepState = kSleepAwake;
  uint8_t wheelHits = 1;  // wheels and probes of other bodies may hit it
  uint8_t pairCentring = 0;
  uint8_t triggerFlag = 0;
  uint8_t touched = 0;
  uint32_t triggerMask = 0;
  float scale = 1.0f;
  CollBase* shapes = nullptr;  // first shape of the chain; not owned
  int32_t compoundId = 0;
  uint32_t groupBits = 1;
  uint32_t collisionMask = 0xFFFFFFFFu;
  int32_t wheelCount = 0;
  int32_t wheelsOnGround = 0;
  int32_t wheelsAttached = 0;
  PhysWheel* wheels = nullptr;  // owned by the owner
  int32_t probeCount = 0;
  PhysProbe* probes = nullptr;  // owned by the owner
  float explosionImpulseSum = 0;
  int32_t touchingPairs = 0;  // pairs with this body that made contacts this step
  int32_t shapeInstanceCount = 0;
  ShapeInstance* shapeInstances = nullptr;  // owned by the body
};

// The read-only view through which the AI, the traffic manager and the
// obstacle tracker see anything in their way. Operations in this slot order.
class IObstacleBase {
 public:
  // 1 traffic car, 2 trailer, 3 prop, 4 train wagon, 5 helicopter, 7 trigger
  // marked as obstacle, 8 car (0 while the car is computer-driven).
  virtual int GetObstacleType() const = 0;
  virtual Vec3 GetPosition() const = 0;  // world units
  virtual Vec3 GetVelocity() const = 0;  // body units per second
  virtual const Mat3* GetOrientation() const = 0;
  virtual float GetMass() const = 0;
  // min x, y, z, max x, y, z in the obstacle's own frame.
  virtual void GetLocalBounds(float* bounds) const = 0;
  // An obstacle whose state changes is announced again by the tracker.
  virtual int GetObstacleState() const { return 0; }

  int32_t trackerKey = 0;  // written by the obstacle tracker at registration

 protected:
  ~IObstacleBase() = default;
};

enum : int {
  kObstacleTrafficCar = 1,
  kObstacleTrailer = 2,
  kObstacleProp = 3,
  kObstacleTrainWagon = 4,
  kObstacleHelicopter = 5,
  kObstacleTrigger = 7,
  kObstacleCar = 8,
};

// The shared answers of every body-based obstacle, read from its body.
namespace RigidBodyObstacle {
inline Vec3 GetPosition(const RigidBody& b) {
  return b.position * 10.0f;
}
inline Vec3 GetVelocity(const RigidBody& b) {
  return b.linearVelocity;
}
inline const Mat3* GetOrientation(const RigidBody& b) {
  return &b.rotation;
}
inline float GetMass(const RigidBody& b) {
  return b.mass;
}
}  // namespace RigidBodyObstacle

// The obstacle operations of a record that moves with one rigid body, the
// one its ObstacleBody() names: that body's position times 10, velocity,
// rotation and mass. The record adds its type and its box.
template <class Self>
class BodyObstacle : public IObstacleBase {
 public:
  Vec3 GetPosition() const override { return RigidBodyObstacle::GetPosition(Body()); }
  Vec3 GetVelocity() const override { return RigidBodyObstacle::GetVelocity(Body()); }
  const Mat3* GetOrientation() const override { return RigidBodyObstacle::GetOrientation(Body()); }
  float GetMass() const override { return RigidBodyObstacle::GetMass(Body()); }

 protected:
  ~BodyObstacle() = default;

 private:
  const RigidBody& Body() const { return static_cast<const Self*>(this)->ObstacleBody(); }
};
