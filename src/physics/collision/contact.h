#pragma once

#include <cstdint>

#include "frame/math3d.h"

struct RigidBody;

// Feature kinds of a contact's flags: the top byte holds body B's kind in the
// high nibble and body A's in the low nibble.
enum FeatureKind : uint32_t {
  kFeaturePlane = 1,
  kFeatureSphere = 2,
  kFeatureBox = 3,
  kFeatureHull = 5,
  kFeatureTriangle = 6,
  kFeatureWheel = 8,
};

constexpr uint32_t ContactTopByte(uint32_t kindB, uint32_t kindA) {
  return ((kindB << 4) | kindA) << 24;
}
// The flags with the two nibbles of the top byte exchanged.
constexpr uint32_t SwapFeatureNibbles(uint32_t flags) {
  uint32_t top = flags >> 24;
  return (((top & 0x0F) << 4 | (top >> 4)) << 24) | (flags & 0x00FFFFFFu);
}

// One contact point of a step. The normal points from body A into body B
// (the direction in which A pushes B); body B is null for the static world.
struct PhysContact {
  Vec3 point;
  Vec3 normal;
  RigidBody* bodyA;
  RigidBody* bodyB;
  int32_t nextLower;   // next contact in the lower slot's list, -1 at the end
  int32_t nextHigher;  // next contact in the higher slot's list, -1 at the end
  int32_t lowerSlot;   // -1 unless both bodies are dynamic
  int32_t higherSlot;
  float depth;     // signed separation in [-1, 0]
  uint32_t flags;  // top byte feature kinds; low 24 bits a feature number
  // Solver part.
  uint8_t wheelFlag;
  int32_t wheelIndex;
  Vec3 accumulatedImpulse;  // on A; B gets the opposite
  Vec3 approachVelocity;    // vB(p) - vA(p) before the solve
  Mat3 pointMatrix;
  Mat3 invPointMatrix;
  float friction;
  float restitution;
  Vec3 offsetA;  // point - centre of mass of A
  Vec3 offsetB;  // point - centre of mass of B
};

// What the contact callback receives once per touching body pair and step.
struct ContactReport {
  RigidBody* bodyA;       // the dynamic body of the contacts
  RigidBody* bodyB;       // the other body, null for the static world
  Vec3 point;             // mean of the contact points
  Vec3 impulse;           // sum of the impulses accumulated on A
  Vec3 velocityChange;    // mean change of A's velocity relative to B at the points
  Vec3 normal;            // normalised sum of the normals, from A toward B
  Vec3 approachVelocity;  // mean of vA(p) - vB(p) before the solve
};
