/*
 * Projects a world point into the loaded shadow map and compares its depth with a blend of the
 * four texels around it. ClampedCell picks the texel corner, while the blend weights come from the
 * unclamped coordinates.
 */
#include "world/shadow_query.h"

#include <cmath>

#include "state/scenario_records.h"

namespace {

// floor(v) as an index within 0 .. hi (NaN and far values clamp too).
int ClampedCell(float v, int hi) {
  const float f = std::floor(v);
  if (!(f > 0)) return 0;
  // Comparing before the cast keeps a value too large for int from being converted.
  return f >= float(hi) ? hi : int(f);
}

}  // namespace

bool IsPointInShadow(float x, float y, float z) {
  const ShadowMapRecord& map = ShadowMap;
  if (!map.depth) return false;
  const ShadowMapHeader& h = map.header;
  const int w = h.width, hgt = h.height;
  if (w < 2 || hgt < 2) return false;
  const float* m = h.matrix;
  const float u = (x * m[0] + y * m[3] + z * m[6] - h.uOffset) / h.uScale;
  const float v = (x * m[1] + y * m[4] + z * m[7] - h.vOffset) / h.vScale;
  const float d = (x * m[2] + y * m[5] + z * m[8] - h.depthOffset) * (1.0f / h.depthScale);
  // The fractions of the unclamped coordinates, with their signs.
  const float fu = std::fmod(u, 1.0f), fv = std::fmod(v, 1.0f);
  const int iu = ClampedCell(u, w - 2), iv = ClampedCell(v, hgt - 2);
  auto depth = [&](int i, int j) { return map.depth[j * w + i]; };
  const float s = depth(iu, iv) * (1 - fu) * (1 - fv) + depth(iu + 1, iv) * fu * (1 - fv) +
                  depth(iu, iv + 1) * (1 - fu) * fv + depth(iu + 1, iv + 1) * fu * fv;
  // An infinite or NaN coordinate makes s NaN, and the comparison then gives false, so the point
  // counts as lit.
  return d > s + h.uScale / h.depthScale;
}
