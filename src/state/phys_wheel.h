#pragma once

#include <cstdint>

#include "frame/math3d.h"

// One wheel hung on a rigid body. The owner (car, trailer, traffic car) writes
// the geometry and parameters when it builds the body and the steering, drive
// and brake torque before every step; the engine writes the contact, the
// suspension state, the skid values, the spin and the world transform.
// Lengths are body units; the wheels of an axle are stored in pairs (i, i ^ 1).
struct PhysWheel {
  // Written by the owner.
  Vec3 mountPoint{0, 0, 0};      // body frame; centre = mount + axis * suspensionLength
  Vec3 axleDirection{1, 0, 0};   // body frame; steering turns it
  Vec3 suspensionAxis{0, 1, 0};  // body frame, unit, from the wheel toward the body
  Quat baseOrientation{0, 0, 0, 1};
  uint8_t lost = 0;  // a lost wheel casts no ray and is not attached
  float radius = 0;
  float extendedLength = 0;    // full extension (smallest length)
  float compressedLength = 0;  // full compression (largest length)
  float springRestLength = 0;
  float springRate = 0;
  float damperRate = 0;
  float antiRollRate = 0;
  float driveTorque = 0;
  float brakeTorque = 0;
  float skidFactor = 0;
  float grip = 0;
  float inertia = 0;
  float rollingResistance = 0;
  float skidLiftFactor = 0;
  // Written by the engine.
  uint8_t onGround = 0;
  uint8_t bottomedOut = 0;
  float bumpStopImpulse = 0;  // sum of this step's bump-stop impulses along the contact normal (<= 0)
  int32_t contactIndex = -1;
  float spinRate = 0;   // radians per second (the owner may set it)
  float spinAngle = 0;  // radians in [0, 2 pi)
  float suspensionLength = 0;
  float load = 0;
  float suspensionForce = 0;
  float axisVelocity = 0;
  float normalVelocity = 0;
  float unclampedLength = 0;
  Vec3 tyreForce{0, 0, 0};
  float lateralMass = 0, normalMass = 0, forwardMass = 0;
  Vec3 contactVelocity{0, 0, 0};
  float spinMass = 0;
  float brakeBudget = 0;
  Vec3 lateralAxis{0, 0, 0}, contactNormal{0, 0, 0}, forwardAxis{0, 0, 0};
  Vec3 contactPoint{0, 0, 0};
  float hitU = 0, hitV = 0;
  int32_t surfaceId = -1;
  float lateralSkid = 0, lateralSkidSq = 0, longitudinalSkid = 0;
  Vec3 worldCentre{0, 0, 0};
  Quat worldOrientation{0, 0, 0, 1};
  Mat3 worldRotation = IdentityMat3();
};
