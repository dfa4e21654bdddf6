#include "physics/wheel.h"

void UpdatePhysWheel(PhysWheel* /*wheel*/, RigidBody* /*body*/, float /*dt*/) {}

void PrepareWheelContact(PhysicsWorld* /*world*/, PhysContact* /*contact*/) {}

void PrepareTyres(PhysicsWorld* /*world*/) {}

void AdvanceWheelSpin(PhysWheel* /*wheel*/, float /*dt*/) {}

bool TyreStep(PhysicsWorld* /*world*/, PhysContact* /*contact*/, float /*f*/, int /*pass*/, float /*dt*/) {
  return false;
}
