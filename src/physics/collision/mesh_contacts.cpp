// Contacts of spheres and convex hulls with the collected level triangles.

#include <cmath>

#include "physics/collision/contact.h"
#include "physics/collision/level_mesh.h"
#include "physics/collision/narrowphase.h"
#include "physics/shapes.h"
#include "physics/world.h"

namespace {

constexpr int kMaxSphereContacts = 24;
constexpr int kMaxClipPoints = 14;
constexpr int kMaxMeshPoints = 64;
constexpr int kMaxMeshGroups = 64;
constexpr float kSamePoint = 0.01f;

// The point of segment a-b nearest to p.
Vec3 NearestOnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
  const Vec3 ab = b - a;
  const float s = Dot(p - a, ab);
  if (s < 0) return a;
  const float len2 = LengthSq(ab);
  if (s > len2) return b;
  return a + ab * (s / len2);
}

// Clips a polygon (hull-local) against the face planes of a hull scaled by s.
// Returns the points left, 0 when a plane leaves fewer than 3; a polygon that
// reaches kMaxClipPoints points is used as it stands.
int ClipToHull(const Convex* hull, float s, Vec3* poly, int count) {
  Vec3 work[kMaxClipPoints];
  for (int f = 0; f < hull->faceCount && count < kMaxClipPoints; ++f) {
    const HullFace& face = hull->faces[f];
    const Vec3 v0 = hull->vertices[face.ring[0].vertex] * s;
    int n = 0;
    for (int i = 0; i < count && n < kMaxClipPoints; ++i) {
      const Vec3& prev = poly[(i + count - 1) % count];
      const Vec3& cur = poly[i];
      const float dp = Dot(face.normal, prev - v0);
      const float dc = Dot(face.normal, cur - v0);
      if ((dp > 0) != (dc > 0)) work[n++] = prev + (cur - prev) * (dp / (dp - dc));
      if (dc <= 0 && n < kMaxClipPoints) work[n++] = cur;
    }
    if (n < 3) return 0;
    for (int i = 0; i < n; ++i) poly[i] = work[i];
    count = n;
  }
  return count;
}

}  // namespace

bool SphereMeshContacts(PhysicsWorld* world, ShapeInstance* meshInst, ShapeInstance* sphere) {
  const TriMesh* mesh = static_cast<const TriMesh*>(meshInst->shape);
  const Vec3 c = sphere->centre;
  const float R = sphere->radiusOrScale + kContactMargin;
  Vec3 added[kMaxSphereContacts];
  int count = 0;
  for (int32_t k = 0; k < mesh->candidateCount; ++k) {
    const MeshCandidate& cand = mesh->candidates[k];
    Vec3 v[3];
    CandidateVertices(cand, Vec3{0, 0, 0}, v);
    const Vec3& n0 = cand.normal;
    const float d = Dot(n0, c - v[0]);
    if (!(d > 0 && d <= R)) continue;  // a centre behind the plane is ignored
    const Vec3 foot = c - n0 * d;
    Vec3 point = foot, n = n0;
    float penetration = R - d;
    const float winding = Dot(Cross(v[1] - v[0], v[2] - v[0]), n0) < 0 ? -1.0f : 1.0f;
    bool skip = false;
    for (int e = 0; e < 3; ++e) {
      const Vec3& a = v[e];
      const Vec3& b = v[(e + 1) % 3];
      if (Dot(Cross(b - a, foot - a), n0) * winding >= 0) continue;  // inside this edge
      const Vec3 nearest = NearestOnSegment(a, b, foot);
      const Vec3 w = c - nearest;
      const float w2 = LengthSq(w);
      if (w2 > R * R) {
        skip = true;
      } else {
        const float len = std::sqrt(w2);
        point = nearest;
        n = w * (1.0f / (len < 1e-8f ? 1.0f : len));
        penetration = R - len;
      }
      break;
    }
    if (skip) continue;
    bool seen = false;
    for (int i = 0; i < count && !seen; ++i) seen = LengthSq(added[i] - point) < kSamePoint * kSamePoint;
    if (seen) continue;
    const Vec3 normal = (cand.flags & kCandidateSteepKerb) ? Vec3{0, -1, 0} : -n;
    if (!world->AddContact(ContactTopByte(kFeatureTriangle, kFeatureSphere), sphere->body, nullptr, point,
                           normal, -penetration))
      continue;
    added[count++] = point;
    if (count >= kMaxSphereContacts) return true;
  }
  return count > 0;
}

bool HullMeshContacts(PhysicsWorld* world, ShapeInstance* hullInst, ShapeInstance* meshInst) {
  const TriMesh* mesh = static_cast<const TriMesh*>(meshInst->shape);
  const Convex* hull = static_cast<const Convex*>(hullInst->shape);
  const float s = hullInst->radiusOrScale;
  const Vec3 c = hullInst->centre;
  const Vec3 localUp = MulRow(Vec3{0, 1, 0}, hullInst->rotationT);

  // Points gathered over all triangles, each in a group of touching
  // triangles; a group that is merged into another is left empty.
  Vec3 points[kMaxMeshPoints];
  int32_t pointGroup[kMaxMeshPoints];
  Vec3 groupNormal[kMaxMeshGroups];
  int pointCount = 0, groupCount = 0;

  for (int32_t k = 0; k < mesh->candidateCount; ++k) {
    if (pointCount >= kMaxMeshPoints || groupCount >= kMaxMeshGroups) break;
    const MeshCandidate& cand = mesh->candidates[k];
    Vec3 poly[kMaxClipPoints];
    CandidateVertices(cand, c, poly);
    for (int i = 0; i < 3; ++i) poly[i] = MulRow(poly[i], hullInst->rotationT);
    const Vec3 n = MulRow(cand.normal, hullInst->rotationT);
    const float factor = Dot(poly[0], n) > 0 ? 0.9f : 1.1f;  // the centre behind the plane: 0.9
    const int count = ClipToHull(hull, s, poly, 3);
    if (count < 3) continue;

    Vec3 fan{0, 0, 0};
    for (int i = 1; i + 1 < count; ++i) fan += Cross(poly[i] - poly[0], poly[i + 1] - poly[0]);
    const float weight = Length(fan);
    const int32_t group = groupCount++;
    groupNormal[group] =
        (cand.flags & (kCandidateSteepKerb | kCandidateGuardRail)) ? localUp * weight : n * (weight * factor);
    // Points near earlier ones are not added again: their groups join this one.
    int32_t target = -1;
    for (int i = 0; i < count; ++i) {
      int32_t near = -1;
      for (int j = 0; j < pointCount && near < 0; ++j)
        if (LengthSq(points[j] - poly[i]) < kSamePoint * kSamePoint) near = j;
      if (near >= 0) {
        const int32_t other = pointGroup[near];
        if (other == group || other == target) continue;
        if (target < 0) {
          target = other;  // the first noted group takes the others
          continue;
        }
        // A further noted group goes into the first one.
        groupNormal[target] += groupNormal[other];
        groupNormal[other] = Vec3{0, 0, 0};
        for (int j = 0; j < pointCount; ++j)
          if (pointGroup[j] == other) pointGroup[j] = target;
      } else if (pointCount < kMaxMeshPoints) {
        points[pointCount] = poly[i];
        pointGroup[pointCount++] = group;
      }
    }
    if (target >= 0) {
      groupNormal[target] += groupNormal[group];
      groupNormal[group] = Vec3{0, 0, 0};
      for (int j = 0; j < pointCount; ++j)
        if (pointGroup[j] == group) pointGroup[j] = target;
    }
  }

  const uint32_t flags = ContactTopByte(kFeatureTriangle, kFeatureHull);
  for (int32_t g = 0; g < groupCount; ++g) {
    Vec3 sum{0, 0, 0};
    int members = 0;
    for (int j = 0; j < pointCount; ++j) {
      if (pointGroup[j] != g) continue;
      sum += points[j];
      ++members;
    }
    if (members == 0) continue;
    const Vec3 n = NormalizeSafe(groupNormal[g]);
    // Points on the far side of the centre, seen from the surface: none.
    if (Dot(NormalizeSafe(sum), n) > 0.25f) continue;
    float lo, hi;
    ProjectHullOnLocalAxis(hullInst, n, &lo, &hi);
    const Vec3 normal = -MulRow(n, hullInst->rotation);
    for (int j = 0; j < pointCount; ++j) {
      if (pointGroup[j] != g) continue;
      world->AddContact(flags, hullInst->body, nullptr, MulRow(points[j], hullInst->rotation) + c, normal,
                        lo - Dot(points[j], n));
    }
  }
  return pointCount > 0;
}
