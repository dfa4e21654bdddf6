/*
 * Answers two lighting questions about a world point from the global scenario records. The shadow
 * test compares the point's depth with a blend of four depth map texels. The lamp search walks the
 * grid cells around the point and turns the offset to the nearest lamp into a weighted direction.
 * No state is kept between calls.
 */
#include "world/shadow_queries.h"

#include <cmath>

#include "state/scenario_records.h"

bool IsPointInShadow(float x, float y, float z) {
  const ShadowMapHeader& h = ShadowMap.header;
  if (!ShadowMap.depth || h.width < 2 || h.height < 2) return false;
  const float* m = h.matrix;
  const float u = (x * m[0] + y * m[3] + z * m[6] - h.uOffset) / h.uScale;
  const float v = (x * m[1] + y * m[4] + z * m[7] - h.vOffset) / h.vScale;
  const float d = (x * m[2] + y * m[5] + z * m[8] - h.depthOffset) * (1.0f / h.depthScale);
  // A zero scale gives an infinite or NaN coordinate, which has no usable fraction for the blend;
  // such a point counts as lit.
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  // The fractions keep the sign of u and v; outside the map the edge texels
  // are read.
  const float fu = std::fmod(u, 1.0f), fv = std::fmod(v, 1.0f);
  // The index stops two short of the size so that the next column and row still exist: with a
  // width of 512, iu ends at 510 and the blend reads 511.
  const float limitU = float(h.width - 2), limitV = float(h.height - 2);
  const int iu = int(std::fmin(std::fmax(std::floor(u), 0.0f), limitU));
  const int iv = int(std::fmin(std::fmax(std::floor(v), 0.0f), limitV));
  const float* row0 = ShadowMap.depth + int64_t(iv) * h.width + iu;
  const float* row1 = row0 + h.width;
  const float s =
      row0[0] * (1 - fu) * (1 - fv) + row0[1] * fu * (1 - fv) + row1[0] * (1 - fu) * fv + row1[1] * fu * fv;
  return d > s + h.uScale / h.depthScale;
}

bool GetNearestLampInfluence(LampInfluence* result, float x, float y, float z) {
  result->direction[0] = result->direction[1] = result->direction[2] = 0.0f;
  const QuadGridRecord& g = QuadGrid;
  if (!g.cells || !LightObjects || LightObjectCount <= 0 || g.width <= 0 || g.height <= 0) return false;
  // World zero lies at the middle of the grid, so half the width is added to get a column number.
  int c0 = int(std::floor((x - 800.0f) / kQuadCellSize)) + g.width / 2;
  int c1 = int(std::floor((x + 800.0f) / kQuadCellSize)) + g.width / 2;
  int r0 = int(std::floor((z - 800.0f) / kQuadCellSize)) + g.height / 2;
  int r1 = int(std::floor((z + 800.0f) / kQuadCellSize)) + g.height / 2;
  if (c1 < 0 || r1 < 0 || c0 >= g.width || r0 >= g.height) return false;
  c0 = c0 < 0 ? 0 : c0;
  r0 = r0 < 0 ? 0 : r0;
  c1 = c1 >= g.width ? g.width - 1 : c1;
  r1 = r1 >= g.height ? g.height - 1 : r1;

  bool found = false;
  float best = 0.0f, bx = 0.0f, by = 0.0f, bz = 0.0f;
  uint32_t colour = 0;
  for (int row = r0; row <= r1; ++row) {
    for (int col = c0; col <= c1; ++col) {
      const Quad& q = g.cells[row * g.width + col];
      for (int i = 0; i < q.lightObjectCount; ++i) {
        const LightObject& lamp = LightObjects[q.firstLightObject + i];
        if (lamp.kind != 10) continue;
        const float dx = lamp.position.x - x, dy = lamp.position.y - y, dz = lamp.position.z - z;
        if (dy < -10.0f) continue;
        float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A lamp below the point is treated as farther: at dy = -5 the distance grows by half, at
        // -10 it doubles.
        if (dy < 0.0f) dist *= 1.0f - 0.1f * dy;
        if (found && !(dist < best)) continue;
        found = true;
        best = dist;
        bx = dx;
        by = dy;
        bz = dz;
        colour = lamp.colour;
      }
    }
  }
  if (!found) return false;
  result->colour = colour;
  // A lamp at the point itself gives its weight with no direction.
  if (best <= 0.0f) return true;
  // The weight stays at 1 up to about 75 units, where best squared is 5700; at 800 units it is
  // about 0.009.
  float weight = 20.0f * 300.0f / (best * best + 300.0f);
  if (weight > 1.0f) weight = 1.0f;
  result->direction[0] = bx / best * weight;
  result->direction[1] = by / best * weight;
  result->direction[2] = bz / best * weight;
  return true;
}
