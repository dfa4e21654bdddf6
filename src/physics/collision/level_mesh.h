#pragma once

#include "frame/math3d.h"

class PhysicsWorld;
struct ShapeInstance;

// Contacts of a sphere and of a hull with the level triangles collected for
// the current body (TriMesh::CollectTriangles). Level triangle contacts are
// not part of the engine yet: these entry points add nothing and return false.
bool SphereMeshContacts(PhysicsWorld* world, ShapeInstance* mesh, ShapeInstance* sphere);
bool HullMeshContacts(PhysicsWorld* world, ShapeInstance* hull, ShapeInstance* mesh);

// Queues the kickable scenery objects inside an explosion's reach for the prop
// code (body units). Scenery activation is not part of the engine yet: this
// entry point queues nothing.
void ActivatePropsNearExplosion(const Vec3& position, float radius);
