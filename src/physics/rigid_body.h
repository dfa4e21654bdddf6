#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "state/rigid_body.h"

class CollBase;

// World-space instance of one shape of a body's chain.
struct ShapeInstance {
  Mat3 rotation;   // shape local rotation * body rotation
  Mat3 rotationT;  // its transpose
  Vec3 centre;     // world centre of the shape
  Vec3 scratch;    // kept for the collision code
  CollBase* shape;
  float radiusOrScale;  // a Ball's scaled radius, else the body scale
  RigidBody* body;
};

// The rotation matrix of a unit quaternion in the engine's row convention
// (row i is the i-th axis of the rotated frame in world coordinates).
Mat3 RotationFromQuat(const Quat& q);

// Fills the world-space instance of one shape of the body's chain.
void FillShapeInstance(ShapeInstance* instance, CollBase* shape, RigidBody* body);
