// Wheel and probe rays against spheres, planes, hulls and level triangles.

#include "physics/collision/rays.h"

#include <cmath>

#include "physics/collision/contact.h"
#include "physics/collision/level_mesh.h"
#include "physics/collision/narrowphase.h"
#include "physics/shapes.h"
#include "physics/wheel.h"
#include "physics/world.h"

namespace {

// The ray of one wheel in the world.
struct WheelRay {
  Vec3 start;      // the wheel centre at full compression
  Vec3 direction;  // unit, along the suspension axis away from the body
  // Equals the suspension travel plus one wheel radius, so a hit exactly at reach gives the
  // extended length.
  float reach;     // how far a hit may lie along the ray
  float radius;
  float compressedLength;

  // Suspension length at which the wheel rests on a hit at distance t.
  float LengthAt(float t) const { return compressedLength - (t - radius); }
  // A hit closer than the radius gives a length past full compression. Hits up to one radius
  // behind the start still count, so a wheel whose centre has sunk slightly into a surface keeps
  // its contact.
  bool InReach(float t) const { return t >= -radius && t <= reach; }
};

// Lengths are coordinates along suspensionAxis, which points towards the body, so the compressed
// length is the larger one. With compressed 0, extended -0.3 and radius 0.35, reach is 0.65: a hit
// at t = 0.65 gives length -0.3, one at t = 0.35 gives 0.
WheelRay RayOf(const RigidBody* body, const PhysWheel& w) {
  WheelRay ray;
  ray.direction = MulRow(-w.suspensionAxis, body->rotation);
  ray.start = MulRow(w.mountPoint + w.suspensionAxis * w.compressedLength, body->rotation) + body->position;
  ray.reach = w.compressedLength - w.extendedLength + w.radius;
  ray.radius = w.radius;
  ray.compressedLength = w.compressedLength;
  return ray;
}

// The wheel index fills the low 16 bits; the mask keeps it out of the bits above.
inline uint32_t WheelFlags(uint32_t kindB, int32_t wheel) {
  return ContactTopByte(kindB, kFeatureWheel) | (uint32_t(wheel) & 0xFFFFu);
}

// Calls fn(index, ray) for every wheel that is not lost; true when any call did.
template <class Fn>
bool ForEachWheelRay(RigidBody* body, Fn fn) {
  bool any = false;
  for (int32_t i = 0; i < body->wheelCount; ++i) {
    const PhysWheel& w = body->wheels[i];
    if (w.lost) continue;
    // The non-short-circuit |= matters: with || the wheels after the first hit would never be
    // tested.
    any |= fn(i, RayOf(body, w));
  }
  return any;
}

}  // namespace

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

bool WheelSphereContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* sphere) {
  const Vec3 c = sphere->centre;
  const float r = sphere->radiusOrScale;
  return ForEachWheelRay(wheeled, [&](int32_t i, const WheelRay& ray) {
    const Vec3 w = c - ray.start;
    const float t0 = Dot(w, ray.direction);
    const Vec3 q = w - ray.direction * t0;
    const float q2 = LengthSq(q);
    // Besides rejecting a miss, this keeps the square root below from going negative. With the
    // centre 3 ahead, 0.6 off the ray and r = 1, the ray enters at 3 - 0.8 = 2.2.
    if (q2 > r * r) return false;
    const float t = t0 - std::sqrt(r * r - q2);  // where the ray enters the sphere
    if (!ray.InReach(t)) return false;
    const Vec3 hit = ray.start + ray.direction * t;
    return world->AddWheelContact(wheeled, sphere->body, hit, NormalizeSafe(c - hit), ray.LengthAt(t),
                                  WheelFlags(kFeatureSphere, i), 0, 0, -1);
  });
}

bool WheelPlaneContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* plane) {
  const Vec3 n = Row(plane->rotation, 1);
  const Vec3 p = plane->centre;
  return ForEachWheelRay(wheeled, [&](int32_t i, const WheelRay& ray) {
    const float k = Dot(ray.direction, n);
    // Drops rays that run parallel to the plane or away from it, so the division by -k below has a
    // positive divisor.
    if (!(k < 0)) return false;
    const float h = Dot(ray.start - p, n);
    // The same as t > reach, tested before dividing. For k = -0.8 and h = 0.4, t is 0.5.
    if (h > -k * ray.reach) return false;
    const float t = h / -k;
    if (t < -ray.radius) return false;
    return world->AddWheelContact(wheeled, nullptr, ray.start + ray.direction * t, -n, ray.LengthAt(t),
                                  WheelFlags(kFeaturePlane, i), 0, 0, -1);
  });
}

bool WheelHullContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* inst) {
  const Convex* hull = static_cast<const Convex*>(inst->shape);
  const float s = inst->radiusOrScale;
  return ForEachWheelRay(wheeled, [&](int32_t i, const WheelRay& ray) {
    // Cheap reject before the face loop: from farther away than this the ray cannot get to the
    // hull's bounding sphere.
    const float reach = hull->hullRadius * s + ray.reach + kContactMargin;
    if (LengthSq(ray.start - inst->centre) > reach * reach) return false;
    // Clip the ray against the face planes in the hull's frame.
    const Vec3 start = MulRow(ray.start - inst->centre, inst->rotationT);
    // Only rotated, not scaled; the vertices are scaled instead. So t stays a world distance that
    // can be compared with the reach.
    const Vec3 dir = MulRow(ray.direction, inst->rotationT);
    float entry = -INFINITY, exit = INFINITY;
    int entryFace = -1;
    for (int f = 0; f < hull->faceCount; ++f) {
      const HullFace& face = hull->faces[f];
      const float den = Dot(face.normal, dir);
      const float num = Dot(face.normal, start - hull->vertices[face.ring[0].vertex] * s);
      if (std::fabs(den) < 1e-5f) {
        if (num >= 0) return false;  // parallel and outside this face
        continue;
      }
      // Faces turned against the ray raise entry, the others lower exit. For faces at x = 1 and x
      // = -1 and a ray from x = 3 along -x, entry is 2 and exit is 4.
      const float t = num / -den;
      if (den >= 0) {
        if (t < exit) exit = t;
      } else if (t > entry) {
        entry = t;
        entryFace = f;
      }
    }
    // An entry at or beyond the exit means the ray passes the hull by. A start inside the hull
    // gives a negative entry, accepted down to -radius.
    if (entryFace < 0 || !(entry < exit) || !ray.InReach(entry)) return false;
    const Vec3 normal = -MulRow(hull->faces[entryFace].normal, inst->rotation);
    return world->AddWheelContact(wheeled, inst->body, ray.start + ray.direction * entry, normal,
                                  ray.LengthAt(entry), WheelFlags(kFeatureHull, i), 0, 0, -1);
  });
}

bool WheelMeshContacts(PhysicsWorld* world, RigidBody* wheeled, ShapeInstance* inst) {
  const TriMesh* mesh = static_cast<const TriMesh*>(inst->shape);
  // The candidates must have been collected for this body before the call; nothing here gathers
  // them.
  const int32_t count = mesh->candidateCount;
  bool any = ForEachWheelRay(wheeled, [&](int32_t i, const WheelRay& ray) {
    bool hitAny = false;
    for (int32_t k = 0; k < count; ++k) {
      const MeshCandidate& cand = mesh->candidates[k];
      const Vec3& n = cand.normal;
      const float kd = Dot(n, ray.direction);
      if (!(kd < 0)) continue;  // seen from below
      Vec3 v[3];
      // The vertices come out relative to the ray start, so h below is the height of the start
      // above the triangle's plane.
      CandidateVertices(cand, ray.start, v);
      if (!RayReachTouchesTriangle(ray.reach, n, v[0], v[1], v[2])) continue;
      const float h = -Dot(v[0], n);
      if (h > -kd * ray.reach) continue;
      const float t = h / -kd;
      float u, w;
      if (t < -ray.radius || !RayHitInTriangle(ray.direction, ray.direction * t, v[0], v[1], v[2], &u, &w))
        continue;
      // A steep kerb pushes the wheel straight up, as flat ground would, instead of back along its
      // face.
      const Vec3 normal = (cand.flags & kCandidateSteepKerb) ? Vec3{0, -1, 0} : -n;
      // Every triangle hit is offered, not just the nearest; AddWheelContact settles which one the
      // wheel keeps.
      hitAny |=
          world->AddWheelContact(wheeled, nullptr, ray.start + ray.direction * t, normal, ray.LengthAt(t),
                                 WheelFlags(kFeatureTriangle, i), u, w, cand.surfaceId);
    }
    return hitAny;
  });

  // Probes keep the nearest hit of this call.
  for (int32_t p = 0; p < wheeled->probeCount; ++p) {
    PhysProbe& probe = wheeled->probes[p];
    const Vec3 start = MulRow(probe.start, wheeled->rotation) + wheeled->position;
    const Vec3 dir = MulRow(probe.direction, wheeled->rotation);
    const float length = probe.length;
    float best = length;
    bool found = false;
    for (int32_t k = 0; k < count; ++k) {
      const MeshCandidate& cand = mesh->candidates[k];
      const Vec3& n = cand.normal;
      const float kd = Dot(n, dir);
      if (!(kd < 0)) continue;
      Vec3 v[3];
      CandidateVertices(cand, start, v);
      if (!RayReachTouchesTriangle(length, n, v[0], v[1], v[2])) continue;
      const float h = -Dot(v[0], n);
      if (h > -kd * length) continue;
      const float t = h / -kd;
      float u, w;
      // Unlike wheels, probes take no hit behind their start.
      if (t < 0 || !RayHitInTriangle(dir, dir * t, v[0], v[1], v[2], &u, &w)) continue;
      // The first hit is taken even at exactly the full length; on a tie the earlier candidate
      // stays.
      if (found && !(t < best)) continue;
      found = true;
      best = t;
      probe.hitPoint = start + dir * t;
      // Written only on a hit and not cleared here, so after a miss the probe still holds its
      // earlier values.
      probe.hit = 1;
    }
  }
  // Probe hits do not count towards the result.
  return any;
}

bool RayReachTouchesTriangle(float reach, const Vec3& n, const Vec3& v0, const Vec3& v1, const Vec3& v2) {
  return SphereReachesTriangle(reach, n, v0, v1, v2, 0.0f);
}

bool RayHitInTriangle(const Vec3& d, const Vec3& hit, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                      float* u, float* v) {
  // Solves hit = v0 + u e1 + v e2. Dotting with d x e2 cancels the e2 term and anything along d,
  // leaving u; d x e1 gives v likewise. With e1 = (4,0,0), e2 = (0,0,4), d = (0,-1,0) and w =
  // (1,0,2), u = 0.25 and v = 0.5, which is inside. The divisors vanish when d is parallel to the
  // triangle, which the callers rule out first.
  const Vec3 e1 = v1 - v0, e2 = v2 - v0, w = hit - v0;
  const Vec3 de2 = Cross(d, e2), de1 = Cross(d, e1);
  const float uu = Dot(w, de2) / Dot(e1, de2);
  const float vv = Dot(w, de1) / Dot(e2, de1);
  *u = uu;
  *v = vv;
  // The edges are included, so a ray on an edge shared by two triangles does not slip between
  // them.
  return uu >= 0 && vv >= 0 && uu + vv <= 1;
}
