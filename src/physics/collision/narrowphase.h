#pragma once

#include "frame/math3d.h"

class PhysicsWorld;
struct RigidBody;
struct ShapeInstance;

// Contact tests between two shape instances. Each reports contacts already
// when the shapes are within the margin of touching, with depth = separation
// - margin, through PhysicsWorld::AddContact; normals point from the contact's
// body A into body B. They return whether they added a contact.

constexpr float kContactMargin = 0.005f;

// The test chosen by the two shapes' types (none for pairs without one).
void ShapePairContacts(PhysicsWorld* world, ShapeInstance* a, ShapeInstance* b);

bool SphereSphereContacts(PhysicsWorld* world, ShapeInstance* s1, ShapeInstance* s2);
bool SpherePlaneContacts(PhysicsWorld* world, ShapeInstance* sphere, ShapeInstance* plane);
bool SphereBoxContacts(PhysicsWorld* world, ShapeInstance* box, ShapeInstance* sphere);
bool SphereHullContacts(PhysicsWorld* world, ShapeInstance* hull, ShapeInstance* sphere);
bool HullPlaneContacts(PhysicsWorld* world, ShapeInstance* hull, ShapeInstance* plane);
bool HullHullContacts(PhysicsWorld* world, ShapeInstance* h1, ShapeInstance* h2);
// One contact at the mean of the points where hull 1's faces cross hull 2.
bool HullClipContacts(PhysicsWorld* world, ShapeInstance* h1, ShapeInstance* h2);

// The midpoint of the closest points of the lines through two edges when the
// edge pair is nearly perpendicular to the axis n; false otherwise.
bool EdgeEdgeContactPoint(const Vec3& a1, const Vec3& b1, const Vec3& a2, const Vec3& b2, const Vec3& n,
                          Vec3* point);
// True when a convex shape of body 1 and one of body 2 overlap.
bool ConvexBodiesOverlap(const RigidBody* body1, const RigidBody* body2);
// Interval of a hull along a world axis (not necessarily unit), widened by
// 0.0025 on each side.
void ProjectHullOnAxis(const ShapeInstance* hull, const Vec3& axis, float* minOut, float* maxOut);
// The same for an axis in hull-local coordinates, relative to the centre.
void ProjectHullOnLocalAxis(const ShapeInstance* hull, const Vec3& localAxis, float* minOut, float* maxOut);
// The face whose normal has the smallest dot product with a world direction.
int FindMostOpposedFace(const ShapeInstance* hull, const Vec3& direction);
// False when the world point lies more than 0.01 outside a face plane.
bool IsPointInsideHull(const ShapeInstance* hull, const Vec3& point);
