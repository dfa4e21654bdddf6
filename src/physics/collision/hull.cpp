// Convex hull building and box hulls: face normals, vertex rings with edge
// numbers, unique edges, separating-axis directions, bounding radius and mass
// properties of a Convex shape.

#include <cmath>
#include <cstring>

#include "physics/shapes.h"

namespace {

// A hull under construction; copied into the shape only when it fits.
struct HullBuild {
  int32_t faceCount, vertexCount, edgeCount, faceAxisCount, edgeAxisCount;
  float radius;
  Vec3 vertices[kHullMaxVertices];
  int16_t edges[kHullMaxEdges][2];
  // Face axes fill the first faceAxisCount entries and edge axes follow directly, so all face axes
  // must be added before the first edge axis.
  Vec3 axes[kHullMaxAxes];
  HullFace faces[kHullMaxFaces];
};

// Appends `dir` unless an axis in [first, count) is parallel or antiparallel.
bool AddUniqueAxis(HullBuild& h, int first, int& count, const Vec3& dir) {
  for (int i = first; i < first + count; ++i) {
    float d = Dot(h.axes[i], dir);
    // Either sign counts as the same axis, within about 1.1 degrees. A duplicate returns true
    // because it is no failure; only a full array returns false.
    if (d > 0.9998f || d < -0.9998f) return true;
  }
  if (first + count >= kHullMaxAxes) return false;
  h.axes[first + count] = dir;
  ++count;
  return true;
}

// Takes full extents, not halves, and uses the volume as the mass. Extents 2, 4, 6 give volume 48
// and diagonal inertia 208, 160, 80.
void BoxMassProperties(Convex* hull, const Vec3& e) {
  float v = e.x * e.y * e.z;
  hull->unitVolume = v;
  hull->unitInertia = Mat3{{(e.y * e.y + e.z * e.z) * v / 12.0f, 0, 0, 0, (e.x * e.x + e.z * e.z) * v / 12.0f,
                            0, 0, 0, (e.x * e.x + e.y * e.y) * v / 12.0f}};
}

// Bits 0, 1 and 2 of the corner number select +x, +y and +z, so corner 5 is (+x, -y, +z). The ring
// table in MakeBox relies on this numbering.
void BoxCorners(const Vec3& h, Vec3* out) {
  for (int i = 0; i < 8; ++i) out[i] = Vec3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
}

}  // namespace

// Each face in faceRings is a vertex count followed by that many vertex numbers. Everything is
// validated and built in a scratch hull first, so a false return leaves the shape as it was.
bool Convex::SetHull(int vCount, const float* verts, const uint16_t* faceRings, int ringWordCount, int fCount,
                     bool computeMass, float scale) {
  if (vCount < 0 || vCount > kHullMaxVertices || fCount < 0 || fCount > kHullMaxFaces) return false;
  if (vCount > 0 && !verts) return false;
  if (fCount > 0 && !faceRings) return false;

  // One scratch hull per thread, kept between calls, which is why the counts are reset here.
  static thread_local HullBuild h;
  h.faceCount = fCount;
  h.vertexCount = vCount;
  h.edgeCount = 0;
  h.faceAxisCount = 0;
  h.edgeAxisCount = 0;

  float r2 = 0;
  for (int i = 0; i < vCount; ++i) {
    h.vertices[i] = Vec3{verts[i * 3] * scale, verts[i * 3 + 1] * scale, verts[i * 3 + 2] * scale};
    float l = LengthSq(h.vertices[i]);
    if (l > r2) r2 = l;
  }
  h.radius = std::sqrt(r2);

  // Face rings and normals.
  int word = 0;
  for (int f = 0; f < fCount; ++f) {
    if (word >= ringWordCount) return false;
    int n = faceRings[word++];
    // Checks the whole ring against the word count before any of its vertex numbers is read.
    if (n < 3 || n > kHullMaxFaceVertices || word + n > ringWordCount) return false;
    HullFace& face = h.faces[f];
    face.vertexCount = n;
    for (int k = 0; k < n; ++k) {
      int v = faceRings[word + k];
      if (v >= vCount) return false;
      face.ring[k].vertex = int16_t(v);
      face.ring[k].vertexAgain = int16_t(v);
    }
    word += n;
    const Vec3& first = h.vertices[face.ring[0].vertex];
    const Vec3& second = h.vertices[face.ring[1].vertex];
    const Vec3& last = h.vertices[face.ring[n - 1].vertex];
    // Uses only the corner at ring[0], so that corner must not be straight. Rings running
    // counterclockwise seen from outside give outward normals: box ring 0, 4, 6, 2 yields -x.
    face.normal = NormalizeSafe(Cross(first - last, second - first));
  }

  // Edges: a neighbouring face with consistent winding holds the edge in the
  // opposite direction, so the two share one entry.
  for (int f = 0; f < fCount; ++f) {
    HullFace& face = h.faces[f];
    for (int k = 0; k < face.vertexCount; ++k) {
      // Entry 0 wraps round to the last vertex, so each ring entry describes the edge arriving at
      // its vertex.
      int16_t prev = face.ring[(k + face.vertexCount - 1) % face.vertexCount].vertex;
      int16_t cur = face.ring[k].vertex;
      int found = -1;
      for (int e = 0; e < h.edgeCount; ++e) {
        // Only the reversed direction matches. Box ring 0, 4, 6, 2 stores edge {2, 0}, which ring
        // 0, 2, 3, 1 later finds when going from 0 to 2; the box's 24 ring sides thus become 12
        // edges.
        if (h.edges[e][0] == cur && h.edges[e][1] == prev) {
          found = e;
          break;
        }
      }
      if (found < 0) {
        if (h.edgeCount >= kHullMaxEdges) return false;
        found = h.edgeCount++;
        h.edges[found][0] = prev;
        h.edges[found][1] = cur;
      }
      face.ring[k].edge = int16_t(found);
      face.ring[k].prevVertex = prev;
    }
  }

  // Separating-axis directions: unique face normals, then unique edge directions.
  for (int f = 0; f < fCount; ++f)
    if (!AddUniqueAxis(h, 0, h.faceAxisCount, h.faces[f].normal)) return false;
  for (int e = 0; e < h.edgeCount; ++e) {
    Vec3 dir = NormalizeSafe(h.vertices[h.edges[e][1]] - h.vertices[h.edges[e][0]]);
    // Parallel edges collapse to one axis, so a box's 12 edges leave 3.
    if (!AddUniqueAxis(h, h.faceAxisCount, h.edgeAxisCount, dir)) return false;
  }

  // The hull fits: commit it.
  faceCount = h.faceCount;
  vertexCount = h.vertexCount;
  edgeCount = h.edgeCount;
  faceAxisCount = h.faceAxisCount;
  edgeAxisCount = h.edgeAxisCount;
  hullRadius = h.radius;
  // Any new hull loses its box status, so MakeBox sets the flag again after this call.
  isBox = 0;
  std::memcpy(vertices, h.vertices, sizeof(Vec3) * vCount);
  std::memcpy(edges, h.edges, sizeof(h.edges[0]) * h.edgeCount);
  std::memcpy(axes, h.axes, sizeof(Vec3) * (h.faceAxisCount + h.edgeAxisCount));
  std::memcpy(faces, h.faces, sizeof(HullFace) * fCount);

  if (!computeMass) {
    unitVolume = 1.0f;
    unitInertia = IdentityMat3();
    localCom = Vec3{0, 0, 0};
  } else {
    // Tetrahedra of each face's triangle fan with the shape origin.
    float volume = 0;
    Vec3 moment{0, 0, 0};
    Mat3 inertia{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (int f = 0; f < faceCount; ++f) {
      const HullFace& face = faces[f];
      const Vec3& a = vertices[face.ring[0].vertex];
      for (int k = 1; k + 1 < face.vertexCount; ++k) {
        const Vec3& b = vertices[face.ring[k].vertex];
        const Vec3& c = vertices[face.ring[k + 1].vertex];
        // The volume is signed, so tetrahedra facing the other way cancel out when the origin lies
        // outside the hull. For a, b, c at the unit points of x, y, z it is 1/6, with centroid
        // (0.25, 0.25, 0.25).
        float v = Dot(a, Cross(b, c)) / 6.0f;
        Vec3 g = (a + b + c) * 0.25f;
        volume += v;
        moment += g * v;
        // Each tetrahedron counts as a point mass at its centroid, scaled by 1.414. The sum is
        // taken about the shape origin, and the off-diagonal terms stay zero.
        inertia.m[0] += 1.414f * v * (g.y * g.y + g.z * g.z);
        inertia.m[4] += 1.414f * v * (g.x * g.x + g.z * g.z);
        inertia.m[8] += 1.414f * v * (g.x * g.x + g.y * g.y);
      }
    }
    // Dividing by the signed volume keeps the centre right for inward winding too, as both signs
    // flip. Zero volume falls back to the origin.
    localCom = volume != 0 ? moment * (1.0f / volume) : Vec3{0, 0, 0};
    unitVolume = std::fabs(volume);
    unitInertia = inertia;
  }
  chainCom = localCom;
  return true;
}

void Convex::MakeBox(float ex, float ey, float ez) {
  Vec3 half{ex * 0.5f, ey * 0.5f, ez * 0.5f};
  Vec3 corners[8];
  BoxCorners(half, corners);
  float verts[24];
  for (int i = 0; i < 8; ++i) {
    verts[i * 3] = corners[i].x;
    verts[i * 3 + 1] = corners[i].y;
    verts[i * 3 + 2] = corners[i].z;
  }
  // Six groups of five words: the count 4, then corner numbers as BoxCorners assigns them.
  static const uint16_t kRings[30] = {4, 0, 4, 6, 2, 4, 1, 3, 7, 5, 4, 0, 1, 5, 4,
                                      4, 2, 6, 7, 3, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6};
  SetHull(8, verts, kRings, 30, 6, false, 1.0f);
  // The box fields and mass properties must come after SetHull, which clears isBox and writes
  // placeholder mass values.
  halfExtents = half;
  isBox = 1;
  BoxMassProperties(this, Vec3{ex, ey, ez});
}

// Resizes an existing box and keeps its faces, edges and axes, which do not depend on its size.
// Each maxCorner component must exceed that of minCorner, or the corners mirror while the stored
// normals stay.
void Convex::SetBoxCorners(const Vec3& minCorner, const Vec3& maxCorner) {
  if (!isBox) return;
  Vec3 half = (maxCorner - minCorner) * 0.5f;
  // Vertices are stored about the box centre, and the offset goes into localPosition. Corners (0,
  // 0, 0) and (2, 4, 6) give half extents and centre (1, 2, 3) and a radius of about 3.74.
  BoxCorners(half, vertices);
  halfExtents = half;
  hullRadius = Length(half);
  BoxMassProperties(this, half * 2.0f);
  Vec3 centre = (minCorner + maxCorner) * 0.5f;
  localPosition = centre;
  boundingCentre = centre;
  localCom = centre;
  chainCom = centre;
}
