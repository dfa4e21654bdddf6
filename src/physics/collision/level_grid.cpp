// The level collision grid: triangle candidates near a body, the water under
// it, and the point and line queries of the level.

#include <cmath>
#include <cstring>

#include "frame/byte_reader.h"
#include "physics/collision/level_mesh.h"
#include "physics/water.h"
#include "physics/world.h"
#include "state/scenario_records.h"

namespace {

constexpr float kGridCellSize = 256.0f;  // world units
constexpr int kWaterKind = 20;           // material kind (shading >> 4) of water

// The collision grid of the loaded scenario: 4 W x 4 H cells centred on the
// world origin, each an offset into the block leading to its list of groups
// {count n, Quad index, n triangle numbers} ended by a count of 0. The
// scenario reader has checked every offset, Quad and triangle of the lists.
struct Grid {
  int32_t columns = 0, rows = 0;
  // The block and the two zero bytes the scenario reader puts behind it at
  // an even offset (where a list may end).
  ByteReader data{nullptr, 0};

  bool Load() {
    columns = QuadGrid.width * 4;
    rows = QuadGrid.height * 4;
    const size_t size = SceneryGridDataSize > 0 ? size_t(SceneryGridDataSize) : 0;
    data = ByteReader(SceneryGridData, ((size + 1) & ~size_t(1)) + 2);
    return SceneryGridData && columns > 0 && rows > 0 && QuadGrid.cells && FaceNormals && TerrainIndices &&
           int64_t(columns) * rows * 4 <= int64_t(SceneryGridDataSize);
  }
  uint16_t U16(uint32_t at) const { return data.U16(at); }
  uint32_t Offset(int32_t column, int32_t row) const {
    return data.U32((size_t(row) * size_t(columns) + size_t(column)) * 4);
  }
};

// The cells from lo to hi (world units) along one axis of `count` cells
// centred on the origin, clamped; false when the range lies wholly outside.
bool CellRange(float lo, float hi, float cellSize, int32_t count, int32_t* first, int32_t* last) {
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  const double half = double(count / 2);
  double a = std::floor(double(lo) / cellSize) + half;
  double b = std::floor(double(hi) / cellSize) + half;
  if (b < 0 || a >= count) return false;
  *first = a < 0 ? 0 : int32_t(a);
  *last = b >= count ? count - 1 : int32_t(b);
  return true;
}

// Calls fn(quad, triangle) for every triangle listed in the cells of the
// range (world units), rows outer, columns inner; fn returns false to stop.
template <class Fn>
void ForEachListedTriangle(const Grid& grid, float x0, float x1, float z0, float z1, Fn fn) {
  int32_t c0, c1, r0, r1;
  if (!CellRange(x0, x1, kGridCellSize, grid.columns, &c0, &c1)) return;
  if (!CellRange(z0, z1, kGridCellSize, grid.rows, &r0, &r1)) return;
  for (int32_t row = r0; row <= r1; ++row) {
    for (int32_t column = c0; column <= c1; ++column) {
      uint32_t at = grid.Offset(column, row);
      for (uint16_t n = grid.U16(at); n != 0; n = grid.U16(at)) {
        const Quad& quad = QuadGrid.cells[grid.U16(at + 2)];
        for (uint16_t k = 0; k < n; ++k)
          if (!fn(quad, quad.firstTriangle + int32_t(grid.U16(at + 4 + uint32_t(k) * 2)))) return;
        at += 4 + uint32_t(n) * 2;
      }
    }
  }
}

// The triangle's corners in world units relative to `origin` times `scale`.
void TriangleCorners(const Quad& quad, int32_t t, const Vec3& origin, float scale, Vec3* out) {
  const TerrainVertex* v = TerrainChunks[quad.terrainChunk].vertices;
  const uint16_t* idx = TerrainIndices + size_t(t) * 3;
  for (int k = 0; k < 3; ++k) {
    const TerrainVertex& p = v[idx[k]];
    out[k] = Vec3{p.x * scale, p.y * scale, p.z * scale} - origin;
  }
}

// The QuadChunk of the Quad that holds triangle t, or -1; `hint` is the chunk
// found last, tried first.
int32_t FindQuadChunk(const Quad& quad, int32_t t, int32_t hint) {
  auto holds = [t](int32_t c) {
    const QuadChunk& k = QuadChunks[c];
    return t >= k.firstTriangle && t - k.firstTriangle < k.triangleCount;
  };
  const int32_t first = quad.firstQuadChunk, end = quad.firstQuadChunk + quad.quadChunkCount;
  if (hint >= first && hint < end && holds(hint)) return hint;
  int32_t lo = first, hi = end - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (holds(mid)) return mid;
    if (t < QuadChunks[mid].firstTriangle)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

// Where the owner of a body keeps its water height, by owner kind.
float* WaterHeightSlotOf(RigidBody* body) {
  int32_t kind;
  switch (body->ownerKind) {
    case kOwnerCar:
      kind = kWaterOwnerCars;
      break;
    case kOwnerTrafficCar:
      kind = kWaterOwnerTrafficCars;
      break;
    case kOwnerTrailer:
      kind = kWaterOwnerTrailers;
      break;
    case kOwnerProp:
      kind = kWaterOwnerProps;
      break;
    default:
      return nullptr;
  }
  WaterHeightOf slot = WaterHeightOfOwner[kind];
  return slot ? slot(body) : nullptr;
}

}  // namespace

bool SphereReachesTriangle(float r, const Vec3& n, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                           float tolerance) {
  const float d = Dot(n, v0);
  if (!(std::fabs(d) <= r)) return false;
  const Vec3 foot = n * d;
  // The side tests follow the triangle's winding about its normal.
  const float winding = Dot(Cross(v1 - v0, v2 - v0), n) < 0 ? -1.0f : 1.0f;
  const Vec3* corners[4] = {&v0, &v1, &v2, &v0};
  for (int e = 0; e < 3; ++e) {
    const Vec3& a = *corners[e];
    const Vec3& b = *corners[e + 1];
    if (Dot(Cross(b - a, foot - a), n) * winding >= -tolerance) continue;  // inside this edge
    // The nearest point of this edge to the foot is its nearest to the origin.
    const Vec3 ab = b - a;
    const float len2 = LengthSq(ab);
    float s = len2 > 0 ? Dot(foot - a, ab) / len2 : 0.0f;
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    return LengthSq(a + ab * s) <= r * r;
  }
  return true;
}

void TriMesh::CollectTriangles(RigidBody* body, float radius) {
  candidateCount = 0;
  proxyCount = 0;
  Grid grid;
  if (!body->shapes || !grid.Load()) return;
  const Vec3 q = body->position + MulRow(body->shapes->boundingCentre * body->scale, body->rotation);
  const float r = radius;

  float water = kNoWaterNearby;
  int32_t chunkHint = -1;
  const int32_t chunkCount = QuadChunkCount;
  ForEachListedTriangle(
      grid, (q.x - r) * 10.0f, (q.x + r) * 10.0f, (q.z - r) * 10.0f, (q.z + r) * 10.0f,
      [&](const Quad& quad, int32_t t) {
        Vec3 v[3];
        TriangleCorners(quad, t, q, 0.1f, v);
        const Vec3& n = FaceNormals[t];
        if (!SphereReachesTriangle(r, n, v[0], v[1], v[2], 1e-5f)) return true;
        const int32_t chunk = chunkCount > 0 ? FindQuadChunk(quad, t, chunkHint) : -1;
        if (chunk < 0) return true;
        chunkHint = chunk;
        const TexChunk& material = TexChunks[QuadChunks[chunk].texChunk];
        const uint16_t texture = material.textures[0];
        const int32_t surface = texture < kTextureMaterialMapSize ? TextureMaterialMap[texture] : 0;
        const bool solid = surface >= 0 && surface < SurfaceMaterialCount
                               ? SurfaceMaterials[surface].noCollision == 0
                               : true;
        if (solid) {
          MeshCandidate& c = candidates[candidateCount++];
          c.indices = TerrainIndices + size_t(t) * 3;
          c.vertices = &TerrainChunks[quad.terrainChunk].vertices[0].x;
          c.normal = n;
          c.surfaceId = (t - QuadChunks[chunk].firstTriangle) | chunk << 16;
          const uint8_t surfaceFlags = texture < kMaxScenarioTextures ? TextureSurfaceFlags[texture] : 0;
          c.flags = ((surfaceFlags & kSurfaceKerb) && n.y < kKerbLimit ? kCandidateSteepKerb : 0u) |
                    (surfaceFlags & kSurfaceGuardRail ? kCandidateGuardRail : 0u);
          return candidateCount < kMeshMaxCandidates;
        }
        if ((material.shading >> 4) == kWaterKind) {
          const float y = TerrainChunks[quad.terrainChunk].vertices[TerrainIndices[size_t(t) * 3]].y;
          if (y > water) water = y;
        }
        return true;
      });
  if (water > kNoWaterNearby) {
    float* height = WaterHeightSlotOf(body);
    if (height && *height < water) *height = water;
  }
}

bool IsPointInSceneryObject(const Vec3& p) {
  Grid grid;
  if (!grid.Load()) return false;
  bool near = false;
  ForEachListedTriangle(grid, p.x - 10, p.x + 10, p.z - 10, p.z + 10, [&](const Quad& quad, int32_t t) {
    Vec3 v[3];
    TriangleCorners(quad, t, p, 1.0f, v);
    near = SphereReachesTriangle(10.0f, FaceNormals[t], v[0], v[1], v[2], 1e-5f);
    return !near;
  });
  return near;
}

Vec3 TraceFreeLine(const Vec3& start, const Vec3& target, Vec3* result) {
  Vec3 at = start;
  float d = Length(target - start);
  if (d > 10.0f) {
    const Vec3 step = (target - start) * (10.0f / d);
    do {
      const Vec3 p = at + step;
      if (IsPointInSceneryObject(p)) break;
      at = p;
      d -= 10.0f;
    } while (d > 10.0f);
  }
  *result = at;
  return at;
}
