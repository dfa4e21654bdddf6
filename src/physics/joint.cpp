// Joints: ball joints and attached parts, solved between the contact passes.

#include "physics/joint.h"

#include <cmath>

#include "physics/solver.h"
#include "physics/world.h"

void PrepareJoints(PhysicsWorld* world, float dt) {
  for (PhysJointNode* node = world->jointHead; node; node = node->next) {
    PhysJoint* j = node->joint;
    if (!j || !j->active || !j->bodyA || !j->bodyB) continue;
    RigidBody* a = j->bodyA;
    RigidBody* b = j->bodyB;
    // Anchors are stored relative to the body's position, not its centre of mass.
    j->worldAnchorA = MulRow(j->anchorA, a->rotation) + a->position;
    j->worldAnchorB = MulRow(j->anchorB, b->rotation) + b->position;
    const Vec3 apart = j->worldAnchorB - j->worldAnchorA;
    j->jointPoint = j->type == kJointAttached ? j->worldAnchorA : (j->worldAnchorA + j->worldAnchorB) * 0.5f;
    j->accumulatedLoad = Vec3{0, 0, 0};

    if (j->type == kJointAttached) {
      // The part moves with its carrier only: no forces of its own, damped.
      b->force = b->torque = Vec3{0, 0, 0};
      // The factor 0.01^dt makes damping independent of step size: dt = 0.01 gives about 0.955,
      // and a hundred such steps leave one hundredth.
      world->SolverScaleVelocity(b, float(std::pow(0.01, double(dt))));
      if (Dot(MulRow(j->axisA, a->rotation), MulRow(j->axisB, b->rotation)) < kJointBreakCosine) {
        j->active = 0;
        continue;
      }
    }

    Mat3 k{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    // The summed matrix maps an impulse at the joint point to relative velocity there, so its
    // inverse turns a velocity error into the impulse that cancels it. A non-dynamic A adds
    // nothing, as if infinitely heavy.
    AddPointMatrix(b, j->jointPoint - CentreOfMass(b), &k);
    if (IsDynamicBody(a)) AddPointMatrix(a, j->jointPoint - CentreOfMass(a), &k);
    InvertMatrix3(k.m, j->invPointMatrix.m);

    const float len = Length(apart);
    // Avoids dividing by zero; with a zero direction, JointPass corrects velocity only.
    if (len < 1e-8f) {
      j->separation = 0;
      j->separationDirection = Vec3{0, 0, 0};
    } else {
      j->separation = len;
      j->separationDirection = apart * (1.0f / len);
    }
  }
}

// Needs PrepareJoints first for the joint point, separation and inverse matrix. Impulses apply at
// once, so later joints see the velocities left by earlier ones.
bool JointPass(PhysicsWorld* world, float dt) {
  for (PhysJointNode* node = world->jointHead; node; node = node->next) {
    PhysJoint* j = node->joint;
    if (!j || !j->active || !j->bodyA || !j->bodyB) continue;
    RigidBody* a = j->bodyA;
    RigidBody* b = j->bodyB;
    const Vec3 ra = j->jointPoint - CentreOfMass(a);
    const Vec3 rb = j->jointPoint - CentreOfMass(b);
    const Vec3 d = world->SolverPointVelocity(b, rb) - world->SolverPointVelocity(a, ra);
    // The separation predicted after a fraction of the step.
    const float c = Dot(j->separationDirection, d) * dt * 0.707f + j->separation;
    if (j->type == kJointAttached) {
      const Vec3 p = MulCol(j->invPointMatrix, d + j->separationDirection * (c * 9.81f));
      world->SolverApplyImpulse(b, -p, rb);
      j->accumulatedLoad += p * 0.001f;
      // The load is a vector sum over the passes since PrepareJoints cleared it, so opposite
      // impulses cancel. The limit corresponds to a length of about 8.33.
      if (LengthSq(j->accumulatedLoad) > kJointBreakLoadSq) j->active = 0;
    } else {
      // At separation 0.1, closing speed 2 and dt 0.01, c is 0.1 - 0.01414 = 0.08586, which adds a
      // velocity of about 0.42 along the separation.
      const Vec3 p = MulCol(j->invPointMatrix, d + j->separationDirection * (c * 4.905f));
      world->SolverApplyImpulse(a, p, ra);
      world->SolverApplyImpulse(b, -p, rb);
    }
  }
  return world->jointHead != nullptr;
}
