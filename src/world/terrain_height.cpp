// The terrain's height at (x, z): the triangle of the cell's draw groups
// that holds the point.
#include "world/terrain_height.h"

#include <cmath>

#include "state/scenario_records.h"

float GroundHeightAt(float x, float z, float fallback) {
  const QuadGridRecord& g = QuadGrid;
  if (!g.cells) return fallback;
  // World zero lies at the middle of the grid, so half the width is added to get the column.
  const int col = int(std::floor(x / kQuadCellSize)) + g.width / 2;
  const int row = int(std::floor(z / kQuadCellSize)) + g.height / 2;
  if (col < 0 || row < 0 || col >= g.width || row >= g.height) return fallback;
  const Quad& q = g.cells[row * g.width + col];
  const TerrainChunk& slot = TerrainChunks[q.terrainChunk];
  for (int k = 0; k < q.quadChunkCount; ++k) {
    const QuadChunk& c = QuadChunks[q.firstQuadChunk + k];
    for (int t = c.firstTriangle; t < c.firstTriangle + c.triangleCount; ++t) {
      const TerrainVertex& a = slot.vertices[TerrainIndices[t * 3]];
      const TerrainVertex& b = slot.vertices[TerrainIndices[t * 3 + 1]];
      const TerrainVertex& d = slot.vertices[TerrainIndices[t * 3 + 2]];
      const float det = (b.z - d.z) * (a.x - d.x) + (d.x - b.x) * (a.z - d.z);
      // det is twice the triangle's signed area seen from above; an upright or empty triangle has
      // no single height and would divide by nearly zero.
      if (std::fabs(det) < 1e-6f) continue;
      const float wa = ((b.z - d.z) * (x - d.x) + (d.x - b.x) * (z - d.z)) / det;
      const float wb = ((d.z - a.z) * (x - d.x) + (a.x - d.x) * (z - d.z)) / det;
      const float wd = 1.0f - wa - wb;
      // The small tolerance keeps a point on a shared edge from missing both triangles through
      // rounding; the first triangle that takes it gives the height.
      if (wa < -1e-4f || wb < -1e-4f || wd < -1e-4f) continue;
      return wa * a.y + wb * b.y + wd * d.y;
    }
  }
  return fallback;
}
