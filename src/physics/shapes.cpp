/*
 * Implements the collision shapes, which form chains through next and hold volume and inertia for
 * unit density and scale. ComputeChainMassProperties sums a chain and stores the totals in its
 * first shape, where a convex's GetMassProperties later scales them for a body. Deleting a chain's
 * first shape releases the rest of the chain, its sub-groups and its name. The two bounds
 * functions serve different frames: one covers a whole chain in its own frame, the other a single
 * convex turned into world axes.
 */
#include "physics/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr float kUnitSphereVolume = 4.1887903f;  // 4/3 pi
}

// ---------------------------------------------------------------------------
// CollBase

CollBase::CollBase() = default;

CollBase::~CollBase() {
  Destroy();
}

void CollBase::Destroy() {
  // The rest of the chain goes one shape at a time, so a long chain does not
  // recurse through the destructors.
  CollBase* rest = next;
  // Links are cut before each delete; otherwise a shape's destructor would free shapes this loop
  // still has to visit.
  next = nullptr;
  while (rest) {
    CollBase* after = rest->next;
    rest->next = nullptr;
    delete rest;
    rest = after;
  }
  if (subGroups) {
    // The array ends with a null entry, and deleting a group's first shape frees its whole chain.
    // The array and the name come from the C heap, hence free.
    for (CollBase** g = subGroups; *g; ++g) delete *g;
    std::free(subGroups);
    subGroups = nullptr;
  }
  std::free(name);
  name = nullptr;
}

// Zero mass makes SetMassFromShapes turn the body static.
void CollBase::GetMassProperties(Mat3* inertia, float* mass, float, float, float) const {
  *mass = 0;
  *inertia = IdentityMat3();
}

float CollBase::GetScaledRadius(float s) const {
  return s;
}

// ---------------------------------------------------------------------------
// Ball, Plane

Ball::Ball() {
  type = kShapeBall;
  radius = 1.0f;
  unitVolume = kUnitSphereVolume;
}

Ball::~Ball() = default;

void Ball::GetMassProperties(Mat3* inertia, float* mass, float s, float rho, float c) const {
  float r = radius * s;
  float m = r * r * r * rho * kUnitSphereVolume;
  *mass = m;
  // A solid sphere's inertia, 2/5 m r², where c scales the inertia but not the mass. Radius 0.5 at
  // scale 2, with rho and c at 1, gives mass 4.189 and d = 1.676.
  float d = m * r * r * c * 0.4f;
  *inertia = Mat3{{d, 0, 0, 0, d, 0, 0, 0, d}};
}

float Ball::GetScaledRadius(float s) const {
  return radius * s;
}

Plane::Plane() {
  type = kShapePlane;
}

Plane::~Plane() = default;

// ---------------------------------------------------------------------------
// Convex (hull building is in collision/hull.cpp)

Convex::Convex() {
  type = kShapeConvex;
  // Gives a new convex a usable box until MakeBox or SetHull replaces it.
  MakeBox(0.75f, 0.5f, 2.5f);
}

Convex::~Convex() = default;

void Convex::GetMassProperties(Mat3* inertia, float* mass, float s, float rho, float c) const {
  float s3 = s * s * s;
  float s5 = s3 * s * s;
  *mass = unitVolume * s3 * rho;
  *inertia = unitInertia;
  // Inertia is mass times length squared, so it grows with the fifth power of scale: at scale 2
  // the volume grows 8 times and the inertia 32 times.
  inertia->m[0] = unitInertia.m[0] * s5 * rho * c;
  inertia->m[4] = unitInertia.m[4] * s5 * rho * c;
  inertia->m[8] = unitInertia.m[8] * s5 * rho * c;
}

float Convex::GetScaledRadius(float s) const {
  return hullRadius * s;
}

// ---------------------------------------------------------------------------
// TriMesh

TriMesh::TriMesh() {
  type = kShapeTriMesh;
  for (int i = 0; i < kMeshMaxProxies; ++i) {
    proxyBodies[i].Init();
    proxies[i] = &proxyBodies[i];
  }
  proxyCount = 0;
}

TriMesh::~TriMesh() {
  // RigidBody's own destructor does not free these arrays.
  for (RigidBody& b : proxyBodies) b.FreeShapeInstances();
}

// ---------------------------------------------------------------------------
// Chain properties

void ComputeChainMassProperties(CollBase* chain) {
  if (!chain) return;
  float maxRadius = 0;
  float volumeSum = 0;
  Vec3 weighted{0, 0, 0};
  for (CollBase* s = chain; s; s = s->next) {
    if (s->type == kShapeConvex) {
      Convex* hull = static_cast<Convex*>(s);
      // Must precede the bounding radius below, which reads hullRadius through GetScaledRadius.
      // Comparing squares needs just one square root per hull, and a hull without vertices keeps
      // its old radius.
      if (hull->vertexCount > 0) {
        float r2 = 0;
        for (int i = 0; i < hull->vertexCount; ++i) {
          float l = LengthSq(hull->vertices[i]);
          if (l > r2) r2 = l;
        }
        hull->hullRadius = std::sqrt(r2);
      }
    }
    // Measured from the chain's origin: a ball of radius 1 placed 3 away gives 4.
    s->boundingRadius = Length(s->localPosition) + s->GetScaledRadius(1.0f);
    if (s->boundingRadius > maxRadius) maxRadius = s->boundingRadius;
    s->chainCom = s->localCom;
    Vec3 centre = s->localPosition + MulRow(s->localCom, s->localRotation);
    volumeSum += s->unitVolume;
    weighted += centre * s->unitVolume;
  }
  Vec3 com{0, 0, 0};
  // A chain without volume keeps its centre of mass at the origin instead of dividing by zero.
  if (volumeSum != 0) com = weighted * (1.0f / volumeSum);

  Mat3 inertia{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (CollBase* s = chain; s; s = s->next) {
    Vec3 centre = s->localPosition + MulRow(s->localCom, s->localRotation);
    Vec3 d = centre - com;
    const Mat3& u = s->unitInertia;
    for (int i = 0; i < 9; ++i) inertia.m[i] += u.m[i];
    // Parallel-axis terms, which need the common centre from the first loop. Two shapes of volume
    // 1 at x = -1 and x = 1 add 0 about x and 2 about both y and z.
    inertia.m[0] += s->unitVolume * (d.y * d.y + d.z * d.z);
    inertia.m[4] += s->unitVolume * (d.x * d.x + d.z * d.z);
    inertia.m[8] += s->unitVolume * (d.x * d.x + d.y * d.y);
  }

  chain->chainCom = com;
  chain->boundingRadius = maxRadius;
  chain->unitVolume = volumeSum;
  chain->unitInertia = inertia;
  // The largest radius was measured from the origin, so the sphere must be centred there.
  chain->boundingCentre = Vec3{0, 0, 0};
}

void GetShapeListBounds(const CollBase* chain, Vec3* minOut, Vec3* maxOut) {
  // Leaves both outputs unwritten, so the caller must set them beforehand if the chain may be
  // null.
  if (!chain) return;
  // Starts inverted so that the first point sets both corners; a chain with neither balls nor
  // convexes returns it inverted.
  Vec3 lo{10000, 10000, 10000}, hi{-10000, -10000, -10000};
  auto widen = [&](const Vec3& p) {
    lo = MinVec(lo, p);
    hi = MaxVec(hi, p);
  };
  for (const CollBase* s = chain; s; s = s->next) {
    if (s->type == kShapeBall) {
      float r = static_cast<const Ball*>(s)->radius;
      widen(s->localPosition - Vec3{r, r, r});
      widen(s->localPosition + Vec3{r, r, r});
    } else if (s->type == kShapeConvex) {
      const Convex* hull = static_cast<const Convex*>(s);
      for (int i = 0; i < hull->vertexCount; ++i)
        widen(MulRow(hull->vertices[i], s->localRotation) + s->localPosition);
    }
  }
  *minOut = lo * 10.0f;
  *maxOut = hi * 10.0f;
}

// Results are offsets from the shape's centre without the body scale; UpdateBounds applies both.
void GetConvexWorldBounds(const ShapeInstance* instance, Vec3* maxOut, Vec3* minOut, const Convex* hull) {
  const Mat3& r = instance->rotation;
  // A box needs no vertex loop: half extents (1, 2, 3) turned 90 degrees about z give (2, 1, 3).
  if (hull->isBox) {
    const Vec3& h = hull->halfExtents;
    Vec3 mx{std::fabs(r.m[0] * h.x) + std::fabs(r.m[3] * h.y) + std::fabs(r.m[6] * h.z),
            std::fabs(r.m[1] * h.x) + std::fabs(r.m[4] * h.y) + std::fabs(r.m[7] * h.z),
            std::fabs(r.m[2] * h.x) + std::fabs(r.m[5] * h.y) + std::fabs(r.m[8] * h.z)};
    *maxOut = mx;
    *minOut = -mx;
    return;
  }
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  for (int i = 0; i < hull->vertexCount; ++i) {
    Vec3 p = MulRow(hull->vertices[i], r);
    // The first vertex replaces the zeros, so the origin is not forced into the bounds.
    lo = i == 0 ? p : MinVec(lo, p);
    hi = i == 0 ? p : MaxVec(hi, p);
  }
  *maxOut = hi;
  *minOut = lo;
}
