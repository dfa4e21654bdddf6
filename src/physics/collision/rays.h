#pragma once

#include <cstdint>

#include "frame/math3d.h"

class PhysicsWorld;
struct RigidBody;
struct ShapeInstance;

// Wheel and probe rays. Each wheel casts a ray along its suspension axis from
// its centre at full compression; the best hit of a step becomes the wheel's
// one contact (PhysicsWorld::AddWheelContact), which sets its suspension
// length. Probes record the nearest hit point on the level triangles only.

// The wheels (and, against the level mesh, the probes) of a body against one
// shape instance of another body: picks the ray test by the shape's type.
void WheelShapeContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* instance);

// Ray tests of the wheels against one shape each; true when a wheel found a
// hit. The mesh test also runs the probes against the collected triangles.
bool WheelSphereContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* sphere);
bool WheelPlaneContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* plane);
bool WheelHullContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* hull);
bool WheelMeshContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* mesh);

// True when the sphere of radius `reach` about the ray start (the origin)
// touches the triangle v0, v1, v2 (relative to the ray start) of unit normal n.
bool RayReachTouchesTriangle(float reach, const Vec3& n, const Vec3& v0, const Vec3& v1, const Vec3& v2);
// True when `hit` (relative to the ray start, on the ray of direction d) lies
// in the triangle; writes the barycentric u, v (hit = v0 + u (v1 - v0) + v (v2 - v0)).
bool RayHitInTriangle(const Vec3& d, const Vec3& hit, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                      float* u, float* v);
