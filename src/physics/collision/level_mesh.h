#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "physics/shapes.h"

class PhysicsWorld;
struct ShapeInstance;

// The level's collision geometry is the scenario's terrain mesh. A grid of
// 256-unit cells (the scenario's collision grid, 4 x 4 per terrain cell)
// lists the terrain triangles passing through each cell; the queries below
// walk it. Terrain vertices are world units; the physics queries work in body
// units (x 0.1), the point and line queries in world units.

// Flags of a level triangle candidate.
enum : uint32_t {
  kCandidateSteepKerb = 1,  // a kerb steeper than the kerb limit: pushes straight up
  kCandidateGuardRail = 2,
};

// Normal height below which a kerb triangle is steep.
constexpr float kKerbLimit = 0.88f;
// Water height of a body with no water near it (world units).
constexpr float kNoWaterNearby = -5000.0f;

// Terrain vertices are 40 bytes (ten floats), position first, in world units.
constexpr int kTerrainVertexFloats = 10;

// The three corners of a candidate triangle in body units, relative to `origin`.
inline void CandidateVertices(const MeshCandidate& c, const Vec3& origin, Vec3* out) {
  for (int k = 0; k < 3; ++k) {
    const float* p = c.vertices + size_t(c.indices[k]) * kTerrainVertexFloats;
    out[k] = Vec3{p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f} - origin;
  }
}

// True when the sphere of radius r about the origin touches the triangle
// v0, v1, v2 of unit normal n: the plane lies within r and either the foot of
// the origin lies inside the triangle or the nearest point of the first edge
// it lies outside of is within r. An edge counts the foot as outside only
// beyond `tolerance`. Either winding of the corners.
bool SphereReachesTriangle(float r, const Vec3& n, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                           float tolerance);

// True when a level triangle (solid or not) lies within 10 world units of p.
bool IsPointInSceneryObject(const Vec3& p);
// Walks from `start` toward `target` in steps of 10 world units while the
// points stay clear of the level (IsPointInSceneryObject); writes the last
// clear point (`start` when the first step is blocked or the target is 10 or
// less away; the target itself is never tested) to `result` and returns it.
Vec3 TraceFreeLine(const Vec3& start, const Vec3& target, Vec3* result);

// Contacts of a sphere and of a hull with the level triangles collected for
// the current body (TriMesh::CollectTriangles); one-sided, body B none,
// normals from the body into the ground. True when a contact was added (the
// hull test: when a clipped point was gathered).
bool SphereMeshContacts(PhysicsWorld* world, ShapeInstance* mesh, ShapeInstance* sphere);
bool HullMeshContacts(PhysicsWorld* world, ShapeInstance* hull, ShapeInstance* mesh);

// ---- Scenery objects --------------------------------------------------------

// The objects' lists, as the queue names them.
enum : int32_t { kSceneryTrackObject = 0, kSceneryPlacedObject = 1, kSceneryDynamicProp = 2 };

// Kickable scenery objects that a body (or an explosion) came near, handed to
// the prop code, which empties the queues in the same step. One queue per
// kind of toucher: props 0, trailers 1, traffic cars and explosions 2, cars 3.
struct PropTouch {
  RigidBody* toucher;  // null for an explosion
  int32_t list;        // kSceneryTrackObject, kSceneryPlacedObject or kSceneryDynamicProp
  int32_t index;       // in that list
};
constexpr int kPropTouchQueues = 4;
constexpr int kPropTouchQueueSize = 1024;
enum : int32_t { kTouchQueueProps = 0, kTouchQueueTrailers = 1, kTouchQueueTraffic = 2, kTouchQueueCars = 3 };
constexpr int32_t kTouchQueueExplosions = 2;

struct PropTouchQueueRecord {
  PropTouch entries[kPropTouchQueues][kPropTouchQueueSize];
  int32_t count[kPropTouchQueues];
};
extern PropTouchQueueRecord PropTouchQueue;

// Queues the kickable scenery objects whose boxes reach into the cube of an
// explosion (body units) for the prop code (queue 2, no toucher).
void ActivatePropsNearExplosion(const Vec3& position, float radius);
