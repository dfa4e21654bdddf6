#include "physics/joint.h"

#include "physics/world.h"

void PrepareJoints(PhysicsWorld* /*world*/, float /*dt*/) {}

bool JointPass(PhysicsWorld* world, float /*dt*/) {
  return world->jointHead != nullptr;
}
