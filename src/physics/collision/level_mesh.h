#pragma once

#include "frame/math3d.h"
#include "physics/shapes.h"

class PhysicsWorld;
struct ShapeInstance;

// Flags of a level triangle candidate.
enum : uint32_t {
  kCandidateSteepKerb = 1,  // a kerb steeper than the kerb limit: wheels are pushed straight up
  kCandidateGuardRail = 2,
};

// Terrain vertices are 40 bytes (ten floats), position first, in world units.
constexpr int kTerrainVertexFloats = 10;

// The three corners of a candidate triangle in body units, relative to `origin`.
inline void CandidateVertices(const MeshCandidate& c, const Vec3& origin, Vec3* out) {
  for (int k = 0; k < 3; ++k) {
    const float* p = c.vertices + size_t(c.indices[k]) * kTerrainVertexFloats;
    out[k] = Vec3{p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f} - origin;
  }
}

// Contacts of a sphere and of a hull with the level triangles collected for
// the current body (TriMesh::CollectTriangles). Level triangle contacts are
// not part of the engine yet: these entry points add nothing and return false.
bool SphereMeshContacts(PhysicsWorld* world, ShapeInstance* mesh, ShapeInstance* sphere);
bool HullMeshContacts(PhysicsWorld* world, ShapeInstance* hull, ShapeInstance* mesh);

// Queues the kickable scenery objects inside an explosion's reach for the prop
// code (body units). Scenery activation is not part of the engine yet: this
// entry point queues nothing.
void ActivatePropsNearExplosion(const Vec3& position, float radius);
