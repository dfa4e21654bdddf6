#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "physics/rigid_body.h"

// Collision shapes. A body's geometry is a chain of shapes linked through
// `next`; destroying a shape destroys the rest of its chain and its named
// sub-groups. Lengths are body units.

enum : int32_t { kShapeBall = 1, kShapePlane = 2, kShapeConvex = 3, kShapeTriMesh = 5 };

class CollBase {
 public:
  CollBase();
  virtual ~CollBase();
  CollBase(const CollBase&) = delete;
  CollBase& operator=(const CollBase&) = delete;

  // Mass and inertia about the centre of mass at scale s, density rho and
  // inertia factor c. The base (and Plane, TriMesh): mass 0, unit inertia.
  virtual void GetMassProperties(Mat3* inertia, float* mass, float s, float rho, float c) const;
  virtual float GetScaledRadius(float s) const;

  int32_t type = 0;
  CollBase* next = nullptr;        // owned
  CollBase** subGroups = nullptr;  // null-terminated chain heads, owned (C heap)
  char* name = nullptr;            // sub-group name, owned (C heap)
  Mat3 localRotation = IdentityMat3();
  Vec3 localPosition{0, 0, 0};
  Vec3 boundingCentre{0, 0, 0};
  // |local position| + radius; for the first shape the chain's largest.
  float boundingRadius = 0;
  // At scale 1 and density 1; for the first shape of a chain the chain's.
  float unitVolume = 0;
  Mat3 unitInertia = IdentityMat3();
  Vec3 localCom{0, 0, 0};
  Vec3 chainCom{0, 0, 0};

 protected:
  // Frees the rest of the chain, the sub-groups and the name.
  void Destroy();
};

class Ball final : public CollBase {
 public:
  Ball();
  ~Ball() override;
  void GetMassProperties(Mat3* inertia, float* mass, float s, float rho, float c) const override;
  float GetScaledRadius(float s) const override;

  float radius = 1.0f;
};

// A half space: the normal is the second row of the instance rotation, the
// point the instance centre; the solid side is behind the normal.
class Plane final : public CollBase {
 public:
  Plane();
  ~Plane() override;
};

// Capacities of a convex hull.
constexpr int kHullMaxVertices = 80;
constexpr int kHullMaxFaces = 48;
constexpr int kHullMaxEdges = 512;
constexpr int kHullMaxAxes = 128;
constexpr int kHullMaxFaceVertices = 12;

struct HullRingEntry {
  int16_t edge;
  int16_t vertex;
  int16_t prevVertex;
  int16_t vertexAgain;
};

struct HullFace {
  Vec3 normal;  // unit, outward
  int32_t vertexCount;
  HullRingEntry ring[kHullMaxFaceVertices];
};

// Boxes and convex hulls.
class Convex final : public CollBase {
 public:
  Convex();  // a box of 0.75 x 0.5 x 2.5
  ~Convex() override;
  void GetMassProperties(Mat3* inertia, float* mass, float s, float rho, float c) const override;
  float GetScaledRadius(float s) const override;

  // Builds the hull from vertices (x, y, z floats) and packed face rings (per
  // face a 16-bit vertex count, then that many 16-bit vertex numbers, faces
  // back to back, `ringWordCount` words in all). Returns false and leaves the
  // hull unchanged when the input exceeds a capacity (80 vertices, 48 faces,
  // 12 vertices per face, 512 edges, 128 axes), runs past the ring words,
  // names a vertex that does not exist or has a face of fewer than 3 vertices.
  bool SetHull(int vertexCount, const float* vertices, const uint16_t* faceRings, int ringWordCount,
               int faceCount, bool computeMass, float scale);
  // An axis-aligned box of edge lengths (x, y, z) around the origin.
  void MakeBox(float ex, float ey, float ez);
  // Re-sizes a box to the box between two corners; nothing for other hulls.
  void SetBoxCorners(const Vec3& minCorner, const Vec3& maxCorner);

  int32_t faceCount = 0;
  int32_t vertexCount = 0;
  int32_t edgeCount = 0;
  int32_t faceAxisCount = 0;
  int32_t edgeAxisCount = 0;
  float hullRadius = 0;  // largest vertex distance from the shape origin
  uint8_t isBox = 0;
  Vec3 halfExtents{0, 0, 0};
  Vec3 vertices[kHullMaxVertices];
  int16_t edges[kHullMaxEdges][2];  // start, end vertex
  Vec3 axes[kHullMaxAxes];          // face directions, then edge directions
  HullFace faces[kHullMaxFaces];
  int32_t lastReferenceFace = 0;
};

// A level triangle near the body of the current query.
struct MeshCandidate {
  const uint16_t* indices;  // three vertex indices in the terrain index list
  const float* vertices;    // vertex array of the triangle's terrain chunk (40-byte vertices, position first)
  Vec3 normal;
  int32_t surfaceId;  // triangle in its chunk (low 16 bits) | chunk index << 16
  uint32_t flags;     // bit 0 steep kerb, bit 1 guard rail
};

constexpr int kMeshMaxCandidates = 2048;
constexpr int kMeshMaxProxies = 16;

// The level's collision mesh: candidate triangles of the current query and the
// proxy bodies of nearby scenery objects.
class TriMesh final : public CollBase {
 public:
  TriMesh();
  ~TriMesh() override;

  // Collects the solid level triangles near the body into the candidate list
  // and empties the proxy list (radius in body units).
  void CollectTriangles(RigidBody* body, float radius);
  // Sets up proxy bodies for the static scenery objects near the body and
  // queues the kickable ones for the prop code.
  void ActivateProxies(RigidBody* body, float radius);

  MeshCandidate candidates[kMeshMaxCandidates];
  int32_t candidateCount = 0;
  RigidBody proxyBodies[kMeshMaxProxies];
  RigidBody* proxies[kMeshMaxProxies];
  int32_t proxyCount = 0;
};

// Whole-chain centre of mass, volume, inertia and bounding radius, stored in
// the first shape of the chain.
void ComputeChainMassProperties(CollBase* chain);

// Chain-frame bounding box of the balls and hulls of a chain, in world units
// (x 10). Nothing is written for a null chain.
void GetShapeListBounds(const CollBase* chain, Vec3* minOut, Vec3* maxOut);

// Extent of a hull around its instance centre, before scaling.
void GetConvexWorldBounds(const ShapeInstance* instance, Vec3* maxOut, Vec3* minOut, const Convex* hull);
