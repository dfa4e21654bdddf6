#include "physics/collision/rays.h"

#include "physics/shapes.h"

void WheelShapeContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* instance) {
  switch (instance->shape->type) {
    case kShapeBall:
      WheelSphereContacts(world, wheeled, instance);
      break;
    case kShapePlane:
      WheelPlaneContacts(world, wheeled, instance);
      break;
    case kShapeConvex:
      WheelHullContacts(world, wheeled, instance);
      break;
    case kShapeTriMesh:
      WheelMeshContacts(world, wheeled, instance);
      break;
    default:
      break;
  }
}

bool WheelSphereContacts(PhysicsWorld*, RigidBody*, ShapeInstance*) {
  return false;
}
bool WheelPlaneContacts(PhysicsWorld*, RigidBody*, ShapeInstance*) {
  return false;
}
bool WheelHullContacts(PhysicsWorld*, RigidBody*, ShapeInstance*) {
  return false;
}
bool WheelMeshContacts(PhysicsWorld*, RigidBody*, ShapeInstance*) {
  return false;
}
