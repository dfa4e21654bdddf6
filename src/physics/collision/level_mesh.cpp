// Entry points of the level mesh: triangle queries, scenery proxies and the
// contacts with level triangles. The level collision grid, the scenery
// proxies and the triangle contacts join the engine with the scenario loader.

#include "physics/collision/level_mesh.h"

#include "physics/shapes.h"

void TriMesh::CollectTriangles(RigidBody* /*body*/, float /*radius*/) {
  candidateCount = 0;
  proxyCount = 0;
}

void TriMesh::ActivateProxies(RigidBody* /*body*/, float /*radius*/) {
  proxyCount = 0;
}

bool SphereMeshContacts(PhysicsWorld*, ShapeInstance*, ShapeInstance*) {
  return false;
}

bool HullMeshContacts(PhysicsWorld*, ShapeInstance*, ShapeInstance*) {
  return false;
}

void ActivatePropsNearExplosion(const Vec3& /*position*/, float /*radius*/) {}
