#pragma once

#include <cstdint>

#include "frame/math3d.h"

class PhysicsWorld;
struct RigidBody;

enum : int32_t {
  kJointBall = 0,      // pulls both bodies together at the midpoint of the anchors
  kJointAttached = 1,  // holds part B on its anchor on A; breaks when twisted or overloaded
};

// A joint ties a point of one body to a point of another. The records belong
// to their owners (props and debris), which append them to the world's joint
// list (PhysicsWorld::AddJoint) and take them out (RemoveJointOf) before they
// free them. Fields in this order.
struct PhysJoint {
  RigidBody* bodyA = nullptr;  // the carrying body
  RigidBody* bodyB = nullptr;  // the attached body
  int32_t type = kJointBall;
  uint8_t active = 1;                       // 0 once broken: skipped by every pass, left in the list
  Vec3 anchorA{0, 0, 0}, anchorB{0, 0, 0};  // body frames
  Vec3 axisA{0, 0, 0}, axisB{0, 0, 0};      // unit, body frames; compared by attached parts
  // One thousandth of the correction impulses on an attached part in this step.
  Vec3 accumulatedLoad{0, 0, 0};
  Vec3 jointPoint{0, 0, 0};  // world point where the correction acts
  Vec3 worldAnchorA{0, 0, 0}, worldAnchorB{0, 0, 0};
  float separation = 0;                  // |worldAnchorB - worldAnchorA|
  Vec3 separationDirection{0, 0, 0};     // unit, A to B; 0 when the anchors coincide
  Mat3 invPointMatrix = IdentityMat3();  // at the joint point
};

// An attached part breaks when its axis turns further than this from its
// carrier's (cos 30 degrees) ...
constexpr float kJointBreakCosine = 0.866f;
// ... or when the square of its accumulated load in one step exceeds this.
constexpr float kJointBreakLoadSq = 69.44446f;

// Joint preparation, once per solve (the solver calls it after preparing the
// contacts): world anchors, joint points and point matrices; attached parts
// lose their forces, are damped and break when twisted.
void PrepareJoints(PhysicsWorld* world, float dt);
// One joint pass over the active joints; true whenever the world's joint list
// holds a node (active or not), so the solver then runs all its main passes.
bool JointPass(PhysicsWorld* world, float dt);
