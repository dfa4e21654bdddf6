#pragma once

#include "frame/math3d.h"
#include "physics/rigid_body.h"

// Helpers shared by the contact solver, the joints and the tyre model.

// Adds the point matrix of one body at offset r from its centre of mass,
// K = invMass * E - [r]x * invI * [r]x, to k; nothing for a body with inverse
// mass 0. The point matrix of a pair is the sum over both bodies: an impulse P
// applied to A (and -P to B) changes vB(p) - vA(p) by -K * P.
void AddPointMatrix(const RigidBody* body, const Vec3& r, Mat3* k);

// x . (K x).
inline float PointMatrixQuadratic(const Mat3& k, const Vec3& x) {
  return Dot(x, MulCol(k, x));
}

inline Vec3 CentreOfMass(const RigidBody* b) {
  return b->position + b->worldComOffset;
}

inline bool IsDynamicBody(const RigidBody* b) {
  return b && b->motionType == kMotionDynamic;
}
