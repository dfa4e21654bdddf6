#pragma once

class PhysicsWorld;
struct RigidBody;
struct ShapeInstance;

// The wheels (and, against the level mesh, the probes) of a body against one
// shape instance of another body: picks the ray test by the shape's type.
void WheelShapeContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* instance);

// Ray tests of the wheels against one shape each. Wheel and probe rays are not
// part of the engine yet: these entry points find no hit and return false.
bool WheelSphereContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* sphere);
bool WheelPlaneContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* plane);
bool WheelHullContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* hull);
bool WheelMeshContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* mesh);
