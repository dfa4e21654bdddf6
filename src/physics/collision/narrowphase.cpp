// Narrowphase for spheres, planes and convex hulls.

#include "physics/collision/narrowphase.h"

#include <emmintrin.h>

#include <cmath>

#include "physics/collision/contact.h"
#include "physics/collision/level_mesh.h"
#include "physics/shapes.h"
#include "physics/world.h"

namespace {

// Turns pairs of placed shapes into contacts. ShapePairContacts picks a test by shape type; the
// test drops distant pairs with cheap bounds, then hands point, normal and depth to the world's
// AddContact. Hull against hull looks for the axis of least overlap, gathers corners and edge
// crossings of the two facing faces, and falls back to clipping when it finds none. The margin
// widens the reach of the tests, so a contact can begin shortly before the surfaces meet; overlap
// gives a negative depth.
constexpr float m = kContactMargin;

// The cast is unchecked, so the caller must know that the shape is a convex. ShapePairContacts and
// ConvexBodiesOverlap look at the type before they get here.
inline const Convex* HullOf(const ShapeInstance* inst) {
  return static_cast<const Convex*>(inst->shape);
}
// Undoes the translation and rotation but not the scale. Hull vertices are stored unscaled, so
// callers multiply them by radiusOrScale before comparing them with a point from here.
inline Vec3 ToLocal(const ShapeInstance* inst, const Vec3& worldPoint) {
  return MulRow(worldPoint - inst->centre, inst->rotationT);
}
inline Vec3 ToWorld(const ShapeInstance* inst, const Vec3& localPoint) {
  return MulRow(localPoint, inst->rotation) + inst->centre;
}
inline Vec3 DirToWorld(const ShapeInstance* inst, const Vec3& v) {
  return MulRow(v, inst->rotation);
}
inline Vec3 DirToLocal(const ShapeInstance* inst, const Vec3& v) {
  return MulRow(v, inst->rotationT);
}
// A plane shape faces along its own y axis, which is row 1 of the rotation because rows hold the
// local axes in world space.
inline Vec3 PlaneNormal(const ShapeInstance* plane) {
  return Row(plane->rotation, 1);
}
inline Vec3 HullVertexWorld(const ShapeInstance* inst, int v) {
  return ToWorld(inst, HullOf(inst)->vertices[v] * inst->radiusOrScale);
}

inline bool HasBody(const RigidBody* b) {
  return b != nullptr;
}

// Separating-axis search between two hulls. Returns false when an axis
// separates them; otherwise the axis of smallest penetration (not normalised)
// and that penetration along the unit axis.
struct SatBest {
  // Unset until a first axis has been accepted; the `any` flag carried alongside tells whether
  // these fields may be read.
  Vec3 axis;
  float penetration;
};

// Returns false only for a separating axis. The axis may have any length: the sign test needs no
// scaling, and the penetration is divided by the length at the end.
bool TestAxis(const ShapeInstance* h1, const ShapeInstance* h2, const Vec3& axis, SatBest* best, bool* any) {
  float len2 = LengthSq(axis);
  // Parallel edges give a cross product near zero, which has no direction to test. It counts as
  // not separating and leaves `best` alone.
  if (len2 < 1e-12f) return true;
  float min1, max1, min2, max2;
  ProjectHullOnAxis(h1, axis, &min1, &max1);
  ProjectHullOnAxis(h2, axis, &min2, &max2);
  // Signed gaps for the two possible orders along the axis. Intervals [0,4] and [3,6] give d1 = -6
  // and d2 = -1; the larger, -1, is not positive, so they overlap by 1.
  float d1 = min1 - max2, d2 = min2 - max1;
  float larger = d1 > d2 ? d1 : d2;
  if (larger > 0) return false;
  bool contains = (min1 <= min2 && max1 >= max2) || (min2 <= min1 && max2 >= max1);
  // With one interval inside the other, the shorter way out counts: [0,10] and [2,3] give -3 and
  // -8, so the penetration is 3. Otherwise the hull with the higher top end decides which gap is
  // the overlap.
  float pen = contains ? -larger : -(max1 >= max2 ? d1 : d2);
  pen /= std::sqrt(len2);
  // The strict comparison keeps the earlier axis on a tie, so the order in which axes are tried is
  // part of the result.
  if (!*any || pen < best->penetration) {
    best->axis = axis;
    best->penetration = pen;
    *any = true;
  }
  return true;
}

// The fifteen axes of two boxes (their rotation axes and the nine cross
// products, box 2's axis first) as TestAxis takes them one after the other,
// the projections worked out four axes at a time with TestAxis's arithmetic
// in every lane.
struct alignas(16) BoxAxes {
  // Slots 0-2 hold box 1's axes, 3-5 box 2's and 6-14 the cross products. Slot 15 pads the set to
  // four full vectors.
  alignas(16) float x[16], y[16], z[16];
};

// The box projection of ProjectHullOnAxis in four lanes: c -+ ext -+ 0.0025.
inline void ProjectBox(const ShapeInstance* inst, __m128 ax, __m128 ay, __m128 az, __m128* lo, __m128* hi) {
  const Convex* hull = HullOf(inst);
  const float* r = inst->rotation.m;
  const Vec3& c = inst->centre;
  // Only the sign bit is set in -0.0f, so the andnot below clears it and gives the absolute value
  // in each lane.
  const __m128 sign = _mm_set1_ps(-0.0f);
  auto dot = [](__m128 ax, __m128 ay, __m128 az, float x, float y, float z) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, _mm_set1_ps(x)), _mm_mul_ps(ay, _mm_set1_ps(y))),
                      _mm_mul_ps(az, _mm_set1_ps(z)));
  };
  const __m128 centre =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(c.x), ax), _mm_mul_ps(_mm_set1_ps(c.y), ay)),
                 _mm_mul_ps(_mm_set1_ps(c.z), az));
  // Share of each test axis along the box's three axes (the rotation's rows). Weighted by the half
  // extents, these add up to the box's reach on that axis.
  const __m128 f0 = _mm_andnot_ps(sign, dot(ax, ay, az, r[0], r[1], r[2]));
  const __m128 f1 = _mm_andnot_ps(sign, dot(ax, ay, az, r[3], r[4], r[5]));
  const __m128 f2 = _mm_andnot_ps(sign, dot(ax, ay, az, r[6], r[7], r[8]));
  const Vec3& e = hull->halfExtents;
  const __m128 ext =
      _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(f0, _mm_set1_ps(e.x)), _mm_mul_ps(f1, _mm_set1_ps(e.y))),
                            _mm_mul_ps(f2, _mm_set1_ps(e.z))),
                 _mm_set1_ps(inst->radiusOrScale));
  const __m128 margin = _mm_set1_ps(0.0025f);
  *lo = _mm_sub_ps(_mm_sub_ps(centre, ext), margin);
  *hi = _mm_add_ps(_mm_add_ps(centre, ext), margin);
}

// `any` comes in true when the centre line has already filled `best`, so the box axes must beat
// that result. False means a separating axis was found or nothing was accepted.
bool BoxAxesTest(const ShapeInstance* h1, const ShapeInstance* h2, SatBest* best, bool any) {
  BoxAxes axes;
  Vec3 a1[3] = {Row(h1->rotation, 0), Row(h1->rotation, 1), Row(h1->rotation, 2)};
  Vec3 a2[3] = {Row(h2->rotation, 0), Row(h2->rotation, 1), Row(h2->rotation, 2)};
  auto put = [&axes](int i, const Vec3& a) {
    axes.x[i] = a.x;
    axes.y[i] = a.y;
    axes.z[i] = a.z;
  };
  for (int i = 0; i < 3; ++i) put(i, a1[i]);
  for (int i = 0; i < 3; ++i) put(3 + i, a2[i]);
  // Box 2's axis runs in the outer loop and comes first in the product, as in the general path of
  // SeparatingAxisTest. Changing either would alter the tie-breaking or the axis signs.
  for (int o = 0; o < 3; ++o)
    for (int i = 0; i < 3; ++i) put(6 + 3 * o + i, Cross(a2[o], a1[i]));
  put(15, Vec3{0, 0, 0});  // no axis: skipped as too short
  alignas(16) float len2[16], larger[16], pen[16];
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (int g = 0; g < 16; g += 4) {
    const __m128 ax = _mm_load_ps(axes.x + g), ay = _mm_load_ps(axes.y + g), az = _mm_load_ps(axes.z + g);
    const __m128 l2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), _mm_mul_ps(az, az));
    __m128 min1, max1, min2, max2;
    ProjectBox(h1, ax, ay, az, &min1, &max1);
    ProjectBox(h2, ax, ay, az, &min2, &max2);
    const __m128 d1 = _mm_sub_ps(min1, max2), d2 = _mm_sub_ps(min2, max1);
    // The comparison yields all-ones or all-zero lanes, and the and/andnot pairs use them to
    // choose per lane, in place of the scalar version's conditional expressions.
    const __m128 first = _mm_cmpgt_ps(d1, d2);
    const __m128 big = _mm_or_ps(_mm_and_ps(first, d1), _mm_andnot_ps(first, d2));
    const __m128 contains = _mm_or_ps(_mm_and_ps(_mm_cmple_ps(min1, min2), _mm_cmpge_ps(max1, max2)),
                                      _mm_and_ps(_mm_cmple_ps(min2, min1), _mm_cmpge_ps(max2, max1)));
    const __m128 upper = _mm_cmpge_ps(max1, max2);
    const __m128 side = _mm_or_ps(_mm_and_ps(upper, d1), _mm_andnot_ps(upper, d2));
    const __m128 p = _mm_xor_ps(sign, _mm_or_ps(_mm_and_ps(contains, big), _mm_andnot_ps(contains, side)));
    _mm_store_ps(len2 + g, l2);
    _mm_store_ps(larger + g, big);
    // A zero-length axis divides by zero here. The scan below checks len2 first, so that lane's
    // value is not used.
    _mm_store_ps(pen + g, _mm_div_ps(p, _mm_sqrt_ps(l2)));
  }
  // Lanes are scanned one by one in axis order, so an early separating axis ends the search and
  // ties go to the earlier axis, as with repeated TestAxis calls.
  for (int i = 0; i < 15; ++i) {
    if (len2[i] < 1e-12f) continue;
    if (larger[i] > 0) return false;
    if (!any || pen[i] < best->penetration) {
      best->axis = Vec3{axes.x[i], axes.y[i], axes.z[i]};
      best->penetration = pen[i];
      any = true;
    }
  }
  return any;
}

// `best` is meaningful only when this returns true. Without the centre line, the caller is
// expected to have tested it if it wants that early exit; HullHullContacts does so.
bool SeparatingAxisTest(const ShapeInstance* h1, const ShapeInstance* h2, bool withCentreLine,
                        SatBest* best) {
  bool any = false;
  // Concentric hulls give a zero axis here, which TestAxis passes over, so the search goes on with
  // the hulls' own axes.
  if (withCentreLine && !TestAxis(h1, h2, h2->centre - h1->centre, best, &any)) return false;
  const Convex* c1 = HullOf(h1);
  const Convex* c2 = HullOf(h2);
  if (c1->isBox && c2->isBox) return BoxAxesTest(h1, h2, best, any);
  // The axes array holds the face normals first and the edge directions after them, which is why
  // the edge loops below start at faceAxisCount.
  for (int i = 0; i < c1->faceAxisCount; ++i)
    if (!TestAxis(h1, h2, DirToWorld(h1, c1->axes[i]), best, &any)) return false;
  for (int i = 0; i < c2->faceAxisCount; ++i)
    if (!TestAxis(h1, h2, DirToWorld(h2, c2->axes[i]), best, &any)) return false;
  // Hull 1's edge directions are turned to world space once, as each is crossed with every edge
  // direction of hull 2.
  Vec3 edges1[kHullMaxAxes];
  for (int i = 0; i < c1->edgeAxisCount; ++i) edges1[i] = DirToWorld(h1, c1->axes[c1->faceAxisCount + i]);
  for (int j = 0; j < c2->edgeAxisCount; ++j) {
    Vec3 e2 = DirToWorld(h2, c2->axes[c2->faceAxisCount + j]);
    for (int i = 0; i < c1->edgeAxisCount; ++i)
      if (!TestAxis(h1, h2, Cross(e2, edges1[i]), best, &any)) return false;
  }
  return any;
}

// The face planes of one hull instance as IsPointInsideHull tests them, four
// faces to a vector, for the many points one hull-hull test looks at.
struct alignas(16) HullPlanes {
  // MakeHullPlanes writes up to the face count rounded up to four, so these arrays must have room
  // for the spare lanes too.
  alignas(16) float nx[kHullMaxFaces], ny[kHullMaxFaces], nz[kHullMaxFaces];
  alignas(16) float vx[kHullMaxFaces], vy[kHullMaxFaces], vz[kHullMaxFaces];  // first vertex x scale
  int groups;
};

void MakeHullPlanes(const ShapeInstance* inst, HullPlanes* out) {
  const Convex* hull = HullOf(inst);
  const float s = inst->radiusOrScale;
  // Rounds up to whole vectors: 6 faces give 2 groups, that is 8 lanes with 2 spare.
  out->groups = (hull->faceCount + 3) / 4;
  for (int f = 0; f < out->groups * 4; ++f) {
    // Spare lanes: a plane through the origin with no normal, never outside.
    Vec3 n{0, 0, 0}, v{0, 0, 0};
    if (f < hull->faceCount) {
      n = hull->faces[f].normal;
      v = hull->vertices[hull->faces[f].ring[0].vertex] * s;
    }
    out->nx[f] = n.x;
    out->ny[f] = n.y;
    out->nz[f] = n.z;
    out->vx[f] = v.x;
    out->vy[f] = v.y;
    out->vz[f] = v.z;
  }
}

// IsPointInsideHull with the planes made beforehand.
bool InsideHullPlanes(const ShapeInstance* inst, const HullPlanes& pl, const Vec3& point) {
  // The planes are in the hull's frame, so `inst` must be the instance they were made from, with
  // its pose and scale unchanged since.
  const Vec3 p = ToLocal(inst, point);
  const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
  // A point may lie up to 0.01 outside a plane and still count as inside. Corners resting on the
  // other hull's surface would otherwise flicker in and out by rounding.
  const __m128 limit = _mm_set1_ps(0.01f);
  for (int g = 0; g < pl.groups * 4; g += 4) {
    const __m128 qx = _mm_sub_ps(px, _mm_load_ps(pl.vx + g));
    const __m128 qy = _mm_sub_ps(py, _mm_load_ps(pl.vy + g));
    const __m128 qz = _mm_sub_ps(pz, _mm_load_ps(pl.vz + g));
    const __m128 d =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(pl.nx + g), qx), _mm_mul_ps(_mm_load_ps(pl.ny + g), qy)),
                   _mm_mul_ps(_mm_load_ps(pl.nz + g), qz));
    // One lane beyond the limit is enough: a point outside a single face plane is outside the
    // convex hull.
    if (_mm_movemask_ps(_mm_cmpgt_ps(d, limit))) return false;
  }
  return true;
}

// Directions of a face's edges (previous ring vertex to vertex), four to a
// vector.
struct alignas(16) EdgeDirections {
  // Lanes past the face's last edge must be filled with something readable, since EdgePairsAcross
  // loads whole groups of four; HullHullContacts writes zeros there.
  alignas(16) float x[kHullMaxFaceVertices], y[kHullMaxFaceVertices], z[kHullMaxFaceVertices];
};

// Bit j set where EdgeEdgeContactPoint passes the first two tests for the
// edge d1 and edge j of `d2`: the edges are not parallel and their cross
// product is nearly along n. Its arithmetic, four edges at a time.
uint32_t EdgePairsAcross(const Vec3& d1, const EdgeDirections& d2, int count, const Vec3& n) {
  uint32_t bits = 0;
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (int g = 0; g < count; g += 4) {
    const __m128 x = _mm_load_ps(d2.x + g), y = _mm_load_ps(d2.y + g), z = _mm_load_ps(d2.z + g);
    const __m128 kx = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(d1.y), z), _mm_mul_ps(_mm_set1_ps(d1.z), y));
    const __m128 ky = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(d1.z), x), _mm_mul_ps(_mm_set1_ps(d1.x), z));
    const __m128 kz = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(d1.x), y), _mm_mul_ps(_mm_set1_ps(d1.y), x));
    const __m128 k2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(kx, kx), _mm_mul_ps(ky, ky)), _mm_mul_ps(kz, kz));
    // Parallel edges make k2 zero and the dot product invalid. The k2 test in `pass` still clears
    // their bits, so the bad value does not get through.
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(k2));
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(kx, inv), _mm_set1_ps(n.x)),
                                             _mm_mul_ps(_mm_mul_ps(ky, inv), _mm_set1_ps(n.y))),
                                  _mm_mul_ps(_mm_mul_ps(kz, inv), _mm_set1_ps(n.z)));
    // "Not less than" is the exact opposite of the scalar early exits, including for unordered
    // values, which a "greater or equal" would treat differently.
    const __m128 pass = _mm_and_ps(_mm_cmpnlt_ps(k2, _mm_set1_ps(1e-8f)),
                                   _mm_cmpnlt_ps(_mm_andnot_ps(sign, dot), _mm_set1_ps(0.99f)));
    bits |= uint32_t(_mm_movemask_ps(pass)) << g;
  }
  // Drops the bits of spare lanes: 5 edges keep the mask 0x1F. A count of 32 takes the other
  // branch because shifting a 32-bit value by 32 is undefined.
  return count < 32 ? bits & ((1u << count) - 1) : bits;
}

// Points added by one hull-hull call, for dropping near-duplicates.
struct PointSet {
  Vec3 points[32];
  int count = 0;
  // Must be checked before adding, since the array has no other bound. The loops in
  // HullHullContacts also use it to stop early.
  bool Full() const { return count >= 32; }
  bool Near(const Vec3& p) const {
    for (int i = 0; i < count; ++i)
      if (LengthSq(points[i] - p) < 0.0001f * 0.0001f) return true;
    return false;
  }
};

// The flag travels with the point through later cuts, so HullClipContacts can tell points on the
// crossing of two surfaces from original corners.
struct ClipPoint {
  Vec3 p;
  bool clip;  // made by a cut, not a ring vertex
};

// Capacity of the polygon and of the work buffer. Points past it are dropped during clipping; the
// ring copied in at the start must fit as well.
constexpr int kMaxClipPoints = 62;

// Clips a polygon (hull-2 local coordinates) against the face planes of hull 2;
// returns the number of points left (0 when fewer than 3 remain).
int ClipAgainstHull(const Convex* hull, float scale, ClipPoint* poly, int count, ClipPoint* work) {
  // The two buffers swap roles after each plane, so a cut reads one polygon while writing the
  // next. Both need kMaxClipPoints entries.
  ClipPoint* in = poly;
  ClipPoint* out = work;
  for (int f = 0; f < hull->faceCount && count >= 3; ++f) {
    const HullFace& face = hull->faces[f];
    const Vec3 v0 = hull->vertices[face.ring[0].vertex] * scale;
    int n = 0;
    for (int i = 0; i < count; ++i) {
      // The modulo closes the ring: with 4 points, i = 0 takes point 3 as its predecessor.
      const ClipPoint& prev = in[(i + count - 1) % count];
      const ClipPoint& cur = in[i];
      float dp = Dot(face.normal, prev.p - v0);
      float dc = Dot(face.normal, cur.p - v0);
      // The edge crosses the plane when exactly one end is strictly outside. That also keeps dp -
      // dc away from zero: dp = 1 and dc = -3 give t = 0.25.
      if ((dp > 0) != (dc > 0) && n < kMaxClipPoints) {
        float t = dp / (dp - dc);
        out[n++] = ClipPoint{prev.p + (cur.p - prev.p) * t, true};
      }
      // The cut is written before the current point, which keeps the ring in order. A point
      // exactly on the plane stays.
      if (dc <= 0 && n < kMaxClipPoints) out[n++] = cur;
    }
    count = n;
    ClipPoint* t = in;
    in = out;
    out = t;
  }
  if (count < 3) return 0;
  // After an odd number of planes the result sits in the work buffer, yet callers read `poly`, so
  // it is copied back.
  if (in != poly)
    for (int i = 0; i < count; ++i) poly[i] = in[i];
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Projections and queries

void ProjectHullOnAxis(const ShapeInstance* inst, const Vec3& axis, float* minOut, float* maxOut) {
  // The axis is not normalised, so the interval is scaled by its length. The 0.0025 padding is
  // not, which makes it relatively thinner on a long axis.
  const Convex* hull = HullOf(inst);
  const float s = inst->radiusOrScale;
  const float c = Dot(inst->centre, axis);
  if (hull->isBox) {
    const Vec3& e = hull->halfExtents;
    const Mat3& r = inst->rotation;
    // Box shortcut without visiting corners. Unrotated, with centre x = 5, half extent 2 and scale
    // 1, the x axis gives 5 - 2 - 0.0025 = 2.9975 to 7.0025.
    float ext = (std::fabs(axis.x * r.m[0] + axis.y * r.m[1] + axis.z * r.m[2]) * e.x +
                 std::fabs(axis.x * r.m[3] + axis.y * r.m[4] + axis.z * r.m[5]) * e.y +
                 std::fabs(axis.x * r.m[6] + axis.y * r.m[7] + axis.z * r.m[8]) * e.z) *
                s;
    *minOut = c - ext - 0.0025f;
    *maxOut = c + ext + 0.0025f;
    return;
  }
  // Turning the one axis into the hull's frame saves rotating each vertex; centre and scale are
  // applied to the two extremes afterwards.
  Vec3 local = MulCol(inst->rotation, axis);
  float lo = 0, hi = 0;
  for (int i = 0; i < hull->vertexCount; ++i) {
    float d = Dot(hull->vertices[i], local);
    if (i == 0 || d < lo) lo = d;
    if (i == 0 || d > hi) hi = d;
  }
  *minOut = c + s * lo - 0.0025f;
  *maxOut = c + s * hi + 0.0025f;
}

// Unlike ProjectHullOnAxis, the interval is relative to the hull's centre and the axis is in its
// frame. Callers must subtract the centre from points they compare with it.
void ProjectHullOnLocalAxis(const ShapeInstance* inst, const Vec3& a, float* minOut, float* maxOut) {
  const Convex* hull = HullOf(inst);
  const float s = inst->radiusOrScale;
  if (hull->isBox) {
    const Vec3& e = hull->halfExtents;
    float ext = (std::fabs(a.x) * e.x + std::fabs(a.y) * e.y + std::fabs(a.z) * e.z) * s;
    *minOut = -ext - 0.0025f;
    *maxOut = ext + 0.0025f;
    return;
  }
  float lo = 0, hi = 0;
  for (int i = 0; i < hull->vertexCount; ++i) {
    float d = Dot(hull->vertices[i], a);
    if (i == 0 || d < lo) lo = d;
    if (i == 0 || d > hi) hi = d;
  }
  *minOut = s * lo - 0.0025f;
  *maxOut = s * hi + 0.0025f;
}

// Picks the face whose outward normal has the lowest dot product with the direction. To get the
// face looking along n, pass -n. Ties go to the lower index, and a hull without faces gives 0.
int FindMostOpposedFace(const ShapeInstance* inst, const Vec3& direction) {
  const Convex* hull = HullOf(inst);
  Vec3 d = DirToLocal(inst, direction);
  int best = 0;
  float bestDot = 0;
  for (int f = 0; f < hull->faceCount; ++f) {
    float dot = Dot(hull->faces[f].normal, d);
    if (f == 0 || dot < bestDot) {
      best = f;
      bestDot = dot;
    }
  }
  return best;
}

bool IsPointInsideHull(const ShapeInstance* inst, const Vec3& point) {
  const Convex* hull = HullOf(inst);
  const float s = inst->radiusOrScale;
  Vec3 p = ToLocal(inst, point);
  for (int f = 0; f < hull->faceCount; ++f) {
    const HullFace& face = hull->faces[f];
    // The first ring vertex stands for the whole plane, as each point of a face has the same
    // height over it. Normals point outward, so a positive height is outside.
    if (Dot(face.normal, p - hull->vertices[face.ring[0].vertex] * s) > 0.01f) return false;
  }
  return true;
}

bool EdgeEdgeContactPoint(const Vec3& a1, const Vec3& b1, const Vec3& a2, const Vec3& b2, const Vec3& n,
                          Vec3* point) {
  // Finds the nearest points of the two lines through the edges and returns their midpoint. The
  // lines are not cut at the edge ends, so the caller has to reject points beyond them.
  Vec3 d1 = b1 - a1, d2 = b2 - a2;
  Vec3 k = Cross(d1, d2);
  float k2 = LengthSq(k);
  if (k2 < 1e-8f) return false;
  k = k * (1.0f / std::sqrt(k2));
  // The common perpendicular must lie within about 8 degrees of the contact normal, in either
  // sense; other edge pairs do not bear on this contact.
  if (std::fabs(Dot(k, n)) < 0.99f) return false;
  Vec3 r = a1 - a2;
  // Edges (0,0,0)-(2,0,0) and (1,-1,1)-(1,1,1) give a = 4, b = 0, c = -2, e = 4, f = 2, so s = t =
  // 0.5 and the midpoint is (1, 0, 0.5).
  float a = Dot(d1, d1), b = Dot(d1, d2), c = Dot(d1, r), e = Dot(d2, d2), f = Dot(d2, r);
  float denom = a * e - b * b;
  if (denom == 0) return false;
  float s = (b * f - c * e) / denom;
  float t = (a * f - b * c) / denom;
  *point = ((a1 + d1 * s) + (a2 + d2 * t)) * 0.5f;
  return true;
}

// ---------------------------------------------------------------------------
// Sphere tests

bool SphereSphereContacts(PhysicsWorld* world, ShapeInstance* s1, ShapeInstance* s2) {
  const float r1 = s1->radiusOrScale, r2 = s2->radiusOrScale;
  const float reach = r1 + r2 + m;
  Vec3 diff = s2->centre - s1->centre;
  float d2 = LengthSq(diff);
  if (d2 > reach * reach) return false;
  float d = std::sqrt(d2);
  // Centres that nearly coincide would divide by zero. Dividing by 1 instead leaves a normal close
  // to zero rather than an invalid one.
  Vec3 n = diff * (1.0f / (d < 1e-8f ? 1.0f : d));
  // Splits the line of centres in the ratio of the radii: radii 1 and 3 at distance 3.6 put the
  // point 0.9 from the first centre.
  Vec3 point = s1->centre + n * (d / (r1 + r2)) * r1;
  return world->AddContact(ContactTopByte(kFeatureSphere, kFeatureSphere), s1->body, s2->body, point, n,
                           d - reach);
}

bool SpherePlaneContacts(PhysicsWorld* world, ShapeInstance* sphere, ShapeInstance* plane) {
  const float r = sphere->radiusOrScale;
  Vec3 n = PlaneNormal(plane);
  // Signed height, so a sphere far behind the plane still gets a contact; the plane acts as a
  // solid half-space.
  float h = Dot(n, sphere->centre - plane->centre);
  if (h > r + m) return false;
  float hs = h - r;
  // Halfway between the sphere's lowest point and the plane. With r = 1 and h = 0.8, hs is -0.2
  // and the point lies 0.9 below the centre.
  Vec3 point = sphere->centre - n * (hs * 0.5f + r);
  return world->AddContact(ContactTopByte(kFeaturePlane, kFeatureSphere), sphere->body, nullptr, point, -n,
                           hs - m);
}

// The box is body A and the sphere body B, so the normal has to run from box to sphere.
bool SphereBoxContacts(PhysicsWorld* world, ShapeInstance* box, ShapeInstance* sphere) {
  const Convex* hull = HullOf(box);
  const float s = box->radiusOrScale, r = sphere->radiusOrScale;
  Vec3 between = sphere->centre - box->centre;
  float reach = hull->hullRadius * s + r + m;
  if (LengthSq(between) > reach * reach) return false;
  Vec3 q = DirToLocal(box, between);
  Vec3 e = hull->halfExtents * s;
  // Offset from the nearest point of the box to the sphere's centre, per axis. With a half extent
  // of 2, q = 3 gives 1, q = -3 gives -1 and q = 1 gives 0.
  Vec3 g{q.x > e.x ? q.x - e.x : (q.x < -e.x ? q.x + e.x : 0.0f),
         q.y > e.y ? q.y - e.y : (q.y < -e.y ? q.y + e.y : 0.0f),
         q.z > e.z ? q.z - e.z : (q.z < -e.z ? q.z + e.z : 0.0f)};
  float dist = Length(g);
  if (dist > r + m) return false;
  const uint32_t flags = ContactTopByte(kFeatureSphere, kFeatureBox);
  if (dist > 0) {
    Vec3 gw = DirToWorld(box, g);
    // Halfway between the two surfaces along the offset: r = 1 and dist = 0.8 place the point 0.9
    // from the sphere's centre.
    Vec3 point = sphere->centre - gw * (0.5f * (r + dist) / dist);
    return world->AddContact(flags, box->body, sphere->body, point, gw * (1.0f / dist), dist - r - m);
  }
  // The centre is inside the box, so the offset is zero and has no direction. The line between the
  // centres serves as normal, with a fixed depth of one radius.
  Vec3 n = NormalizeSafe(between);
  return world->AddContact(flags, box->body, sphere->body, box->centre + between * 0.5f, n, -r);
}

// Takes the face plane the centre is highest above, then checks whether an edge or corner of that
// face is nearer than its interior. The work is done in hull space and turned to world at the end.
bool SphereHullContacts(PhysicsWorld* world, ShapeInstance* hullInst, ShapeInstance* sphere) {
  const Convex* hull = HullOf(hullInst);
  if (hull->isBox) return SphereBoxContacts(world, hullInst, sphere);
  const float s = hullInst->radiusOrScale, r = sphere->radiusOrScale;
  float reach = hull->hullRadius * s + r + m;
  if (LengthSq(sphere->centre - hullInst->centre) > reach * reach) return false;
  // Without a face bestFace would stay -1 and be used as an index below.
  if (hull->faceCount == 0) return false;
  const float R = r + m;
  const Vec3 p = ToLocal(hullInst, sphere->centre);

  int bestFace = -1;
  float bestH = 0;
  for (int f = 0; f < hull->faceCount; ++f) {
    const HullFace& face = hull->faces[f];
    float h = Dot(face.normal, p - hull->vertices[face.ring[0].vertex] * s);
    // One plane with the centre more than R above it separates the two, whatever the remaining
    // faces say.
    if (h > R) return false;
    // The greatest height marks the face the centre is most outside of or, for a centre inside the
    // hull, the one it is closest to. In that case bestH is negative and the penetration exceeds
    // R.
    if (bestFace < 0 || h > bestH) {
      bestFace = f;
      bestH = h;
    }
  }
  const HullFace& face = hull->faces[bestFace];
  Vec3 point = p - face.normal * bestH;
  Vec3 normal = face.normal;
  float penetration = R - bestH;

  // The nearest feature may be an edge or a vertex of that face.
  int remembered[kHullMaxFaceVertices];
  bool anyRemembered = false;
  bool edgeResult = false;
  for (int k = 0; k < face.vertexCount; ++k) {
    remembered[k] = -1;
    Vec3 a = hull->vertices[face.ring[k].prevVertex] * s;
    Vec3 b = hull->vertices[face.ring[k].vertex] * s;
    Vec3 ab = b - a;
    // Rings run counterclockwise seen from outside, so a non-negative value means the foot is on
    // the inner side of this edge.
    if (Dot(Cross(ab, point - a), face.normal) >= 0) continue;  // inside this edge
    float len = Length(ab);
    if (len <= 0) continue;
    float t = Dot(p - a, ab) / len;
    // Here t is a distance along the edge, not a fraction. Between 0 and len the nearest feature
    // is the edge itself, and no further edge is looked at.
    if (t >= 0 && t <= len) {
      Vec3 q = a + ab * (t / len);
      Vec3 w = p - q;
      float dist = Length(w);
      // The plane height was within R, but the true distance to the edge is not, so there is no
      // contact.
      if (dist > R) return false;
      normal = w * (1.0f / (dist < 1e-8f ? 1.0f : dist));
      penetration = R - dist;
      point = q;
      edgeResult = true;
      break;
    }
    // The foot is beyond one end of the edge. That corner is only a candidate until the
    // neighbouring edge names it too.
    remembered[k] = t < 0 ? face.ring[k].prevVertex : face.ring[k].vertex;
    anyRemembered = true;
  }
  if (!edgeResult && anyRemembered) {
    for (int k = 0; k < face.vertexCount; ++k) {
      int next = (k + 1) % face.vertexCount;
      // Two successive edges naming the same corner mean the foot lies past both, so the corner is
      // nearest. The first loop ran to its end in this case, so each entry is set. Without a match
      // the face result stands.
      if (remembered[k] < 0 || remembered[k] != remembered[next]) continue;
      Vec3 v = hull->vertices[remembered[k]] * s;
      Vec3 w = p - v;
      float dist = Length(w);
      if (dist > R) return false;
      normal = w * (1.0f / (dist < 1e-8f ? 1.0f : dist));
      penetration = R - dist;
      point = v;
      break;
    }
  }
  return world->AddContact(ContactTopByte(kFeatureSphere, kFeatureHull), hullInst->body, sphere->body,
                           ToWorld(hullInst, point), DirToWorld(hullInst, normal), -penetration);
}

// ---------------------------------------------------------------------------
// Hull tests

bool HullPlaneContacts(PhysicsWorld* world, ShapeInstance* hullInst, ShapeInstance* plane) {
  const Convex* hull = HullOf(hullInst);
  Vec3 n = PlaneNormal(plane);
  if (Dot(hullInst->centre - plane->centre, n) > hull->hullRadius * hullInst->radiusOrScale) return false;
  bool added = false;
  const uint32_t top = ContactTopByte(kFeaturePlane, kFeatureHull);
  for (int i = 0; i < hull->vertexCount; ++i) {
    Vec3 v = HullVertexWorld(hullInst, i);
    float h = Dot(n, v - plane->centre);
    // One contact per vertex that is below the plane or within the margin above it, placed halfway
    // between vertex and plane. The vertex index in the low bits tells the contacts of one hull
    // apart.
    if (h <= m)
      added |= world->AddContact(top | uint32_t(i), hullInst->body, nullptr, v - n * (h * 0.5f), -n, h - m);
  }
  return added;
}

// Gives one averaged contact: hull 1's faces are clipped by hull 2, and the centre of the cut
// points becomes the contact point. HullHullContacts uses it for fast pairs and as a fallback.
bool HullClipContacts(PhysicsWorld* world, ShapeInstance* h1, ShapeInstance* h2) {
  const Convex* c1 = HullOf(h1);
  const Convex* c2 = HullOf(h2);
  const float s1 = h1->radiusOrScale, s2 = h2->radiusOrScale;
  ClipPoint poly[kMaxClipPoints], work[kMaxClipPoints];
  Vec3 sum{0, 0, 0};
  int clipPoints = 0;
  for (int f = 0; f < c1->faceCount; ++f) {
    const HullFace& face = c1->faces[f];
    int n = face.vertexCount;
    for (int k = 0; k < n; ++k)
      poly[k] = ClipPoint{ToLocal(h2, ToWorld(h1, c1->vertices[face.ring[k].vertex] * s1)), false};
    n = ClipAgainstHull(c2, s2, poly, n, work);
    for (int k = 0; k < n; ++k) {
      // Original corners are skipped, as they may lie deep inside hull 2. The cut points are where
      // hull 1's faces pass through its planes.
      if (!poly[k].clip) continue;
      sum += poly[k].p;
      ++clipPoints;
    }
  }
  // No cut means no outline to average, and also a division by zero below.
  if (clipPoints == 0) return false;
  Vec3 avgLocal = sum * (1.0f / float(clipPoints));
  Vec3 point = ToWorld(h2, avgLocal);
  Vec3 dir;
  if (HasBody(h2->body) && HasBody(h1->body))
    dir = (h2->body->position + h2->body->worldComOffset) - (h1->body->position + h1->body->worldComOffset);
  else
    dir = h2->centre - h1->centre;
  Vec3 normal = NormalizeSafe(dir);
  float lo, hi;
  // `lo` is hull 2's near side along the normal, measured from its centre. With lo = -1 and the
  // point at -0.8, the depth is -0.2 less the margin.
  ProjectHullOnLocalAxis(h2, DirToLocal(h2, normal), &lo, &hi);
  float depth = lo - Dot(point - h2->centre, normal) - m;
  return world->AddContact(ContactTopByte(kFeatureHull, kFeatureHull), h1->body, h2->body, point, normal,
                           depth);
}

// Cheap rejections come first, then the axis search for normal and depth, then corners inside the
// other hull, then edge crossings. Each point shares the one normal and depth.
bool HullHullContacts(PhysicsWorld* world, ShapeInstance* h1, ShapeInstance* h2) {
  const Convex* c1 = HullOf(h1);
  const Convex* c2 = HullOf(h2);
  const float s1 = h1->radiusOrScale, s2 = h2->radiusOrScale;
  Vec3 between = h2->centre - h1->centre;
  float reach = c1->hullRadius * s1 + c2->hullRadius * s2 + m;
  if (LengthSq(between) > reach * reach) return false;
  float min1, max1, min2, max2;
  // The raw line of centres will do as an axis because only the signs of the gaps matter.
  // SeparatingAxisTest is later told to leave this axis out.
  ProjectHullOnAxis(h1, between, &min1, &max1);
  ProjectHullOnAxis(h2, between, &min2, &max2);
  if (min1 - max2 > 0 || min2 - max1 > 0) return false;

  const RigidBody* o1 = h1->body;
  const RigidBody* o2 = h2->body;
  // 225 is a squared speed: two moving bodies with a relative speed above 15 get the single
  // clipped contact and skip the axis search.
  if (o2 && o1 && !o1->actsAsStatic && !o2->actsAsStatic &&
      LengthSq(o1->linearVelocity - o2->linearVelocity) > 225.0f)
    return HullClipContacts(world, h1, h2);

  SatBest best;
  if (!SeparatingAxisTest(h1, h2, false, &best)) return false;
  Vec3 n = NormalizeSafe(best.axis);
  // The axis found may point either way. The face choice and the contacts need it to run from hull
  // 1 to hull 2.
  if (Dot(between, n) < 0) n = -n;
  const float depth = -best.penetration;

  // Faces that look at each other: hull 1's with its normal most along n, hull 2's with its normal
  // most against it.
  const int f1 = FindMostOpposedFace(h1, -n);
  const int f2 = FindMostOpposedFace(h2, n);
  const HullFace& face1 = c1->faces[f1];
  const HullFace& face2 = c2->faces[f2];
  const uint32_t top = ContactTopByte(kFeatureHull, kFeatureHull);

  PointSet added;
  auto add = [&](const Vec3& p, uint32_t flags) {
    if (added.Full() || added.Near(p)) return;
    // A point is remembered only if the world accepted it, so a refused point neither hides a
    // close neighbour nor counts as a contact.
    if (world->AddContact(flags, h1->body, h2->body, p, n, depth)) added.points[added.count++] = p;
  };
  Vec3 ring1[kHullMaxFaceVertices], ring2[kHullMaxFaceVertices];
  for (int k = 0; k < face1.vertexCount; ++k) ring1[k] = HullVertexWorld(h1, face1.ring[k].vertex);
  for (int k = 0; k < face2.vertexCount; ++k) ring2[k] = HullVertexWorld(h2, face2.ring[k].vertex);
  HullPlanes planes1, planes2;
  MakeHullPlanes(h1, &planes1);
  MakeHullPlanes(h2, &planes2);

  // Hull 1's corners inside hull 2. The 0xFF00 marks a corner contact and the low byte holds its
  // vertex index: corner 5 ends in 0xFF05.
  for (int k = 0; k < face1.vertexCount && !added.Full(); ++k)
    if (InsideHullPlanes(h2, planes2, ring1[k]))
      add(ring1[k], top | 0xFF00u | uint32_t(uint8_t(face1.ring[k].vertex)));
  for (int k = 0; k < face2.vertexCount && !added.Full(); ++k)
    if (InsideHullPlanes(h1, planes1, ring2[k]))
      add(ring2[k], top | 0xFF00u | uint32_t(uint8_t(face2.ring[k].vertex)));
  EdgeDirections edges2;
  // Rounded up to whole groups: 5 edges fill 8 lanes. The zero directions in the spare ones count
  // as parallel and give no bit.
  for (int j = 0; j < (face2.vertexCount + 3) / 4 * 4; ++j) {
    // Edge j runs from the previous corner to corner j, matching a2 and b2 below; the bits of
    // `across` depend on that numbering.
    const Vec3 d = j < face2.vertexCount ? ring2[j] - ring2[(j + face2.vertexCount - 1) % face2.vertexCount]
                                         : Vec3{0, 0, 0};
    edges2.x[j] = d.x;
    edges2.y[j] = d.y;
    edges2.z[j] = d.z;
  }
  for (int i = 0; i < face1.vertexCount && !added.Full(); ++i) {
    const Vec3& a1 = ring1[(i + face1.vertexCount - 1) % face1.vertexCount];
    const Vec3& b1 = ring1[i];
    const int16_t* e1 = c1->edges[face1.ring[i].edge];
    const uint32_t across = EdgePairsAcross(b1 - a1, edges2, face2.vertexCount, n);
    for (int j = 0; j < face2.vertexCount && !added.Full(); ++j) {
      // The bits only spare calls for pairs that would fail; EdgeEdgeContactPoint repeats both
      // tests and works out the point.
      if (!(across >> j & 1)) continue;
      const Vec3& a2 = ring2[(j + face2.vertexCount - 1) % face2.vertexCount];
      const Vec3& b2 = ring2[j];
      Vec3 p;
      if (!EdgeEdgeContactPoint(a1, b1, a2, b2, n, &p)) continue;
      // The crossing was found on endless lines, so it may lie far past the edges. Being inside
      // both hulls confirms it.
      if (!InsideHullPlanes(h1, planes1, p) || !InsideHullPlanes(h2, planes2, p)) continue;
      const int16_t* e2 = c2->edges[face2.ring[j].edge];
      // Packs the vertex pairs of both edges into one number: pairs (1,2) and (3,4) give 1 + 16 +
      // 192 + 2048 = 2257.
      uint32_t feature = uint32_t(e1[0]) | uint32_t(e1[1]) << 3 | uint32_t(e2[0]) << 6 | uint32_t(e2[1]) << 9;
      add(p, top | (feature & 0x00FFFFFFu));
    }
  }
  if (added.count > 0) return true;

  // The count is kept to see whether the fallback really lengthened the list. If not, the last
  // entry belongs to something else and must stay as it is.
  const int32_t before = world->contactCount;
  if (!HullClipContacts(world, h1, h2)) return false;
  if (world->contactCount > before) {
    PhysContact& c = world->contacts[world->contactCount - 1];
    // Stored exchanged when hull 1's owner does not move: keep A -> B.
    c.normal = c.bodyA != h1->body ? -n : n;
    // Keeps the depth between -1 and 0: -1.7 becomes -1 and 0.2 becomes 0.
    c.depth = depth < -1.0f ? -1.0f : (depth > 0.0f ? 0.0f : depth);
  }
  return true;
}

// Yes or no only: no contacts are made and the world is not involved. The first overlapping pair
// of convex shapes ends the search; shapes of other types are passed over.
bool ConvexBodiesOverlap(const RigidBody* body1, const RigidBody* body2) {
  // World frames of the shapes from the bodies' poses (the bodies' own
  // instances may be out of date).
  RigidBody* b1 = const_cast<RigidBody*>(body1);
  // The const is dropped to walk the shape list and to call FillShapeInstance with the body; the
  // poses go into local instances.
  RigidBody* b2 = const_cast<RigidBody*>(body2);
  for (CollBase* a = b1->shapes; a; a = a->next) {
    if (a->type != kShapeConvex) continue;
    ShapeInstance ia;
    FillShapeInstance(&ia, a, b1);
    for (CollBase* b = b2->shapes; b; b = b->next) {
      if (b->type != kShapeConvex) continue;
      ShapeInstance ib;
      FillShapeInstance(&ib, b, b2);
      float reach = HullOf(&ia)->hullRadius * body1->scale + HullOf(&ib)->hullRadius * body2->scale + m;
      if (LengthSq(ib.centre - ia.centre) > reach * reach) continue;
      SatBest best;
      // The centre line is included because no earlier step has tried it, unlike in
      // HullHullContacts. It often separates a pair at once.
      if (SeparatingAxisTest(&ia, &ib, true, &best)) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Dispatch by shape types

void ShapePairContacts(PhysicsWorld* world, ShapeInstance* a, ShapeInstance* b) {
  const int ta = a->shape->type, tb = b->shape->type;
  switch (ta) {
    case kShapeBall:
      if (tb == kShapeBall)
        SphereSphereContacts(world, a, b);
      else if (tb == kShapePlane)
        SpherePlaneContacts(world, a, b);
      else if (tb == kShapeConvex)
        SphereHullContacts(world, b, a);
      else if (tb == kShapeTriMesh)
        SphereMeshContacts(world, b, a);
      break;
    // Planes meet only balls and convexes; a plane against a plane or a mesh makes no contact.
    case kShapePlane:
      if (tb == kShapeBall)
        SpherePlaneContacts(world, b, a);
      else if (tb == kShapeConvex)
        HullPlaneContacts(world, b, a);
      break;
    case kShapeConvex:
      if (tb == kShapeBall)
        SphereHullContacts(world, a, b);
      else if (tb == kShapePlane)
        HullPlaneContacts(world, a, b);
      else if (tb == kShapeConvex)
        HullHullContacts(world, a, b);
      else if (tb == kShapeTriMesh)
        HullMeshContacts(world, a, b);
      break;
    // The two mesh tests differ in argument order: the sphere test takes the mesh first, the hull
    // test takes the hull first. Swapping them would cast a shape to the wrong type.
    case kShapeTriMesh:
      if (tb == kShapeBall)
        SphereMeshContacts(world, a, b);
      else if (tb == kShapeConvex)
        HullMeshContacts(world, b, a);
      break;
    default:
      break;
  }
}
