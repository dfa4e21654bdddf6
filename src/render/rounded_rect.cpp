#include "render/rounded_rect.h"

#include <algorithm>
#include <utility>

RoundedRectShape PlanRoundedRect(float x0, float y0, float x1, float y1, uint32_t edges, float r, float f,
                                 int g) {
  RoundedRectShape s;
  g = std::clamp(g, 0, 64);
  r = std::max(r, 0.0f);
  f = std::max(f, 0.0f);
  bool* flag = s.edge;
  flag[0] = (edges & kEdgeLeft) != 0;
  flag[1] = (edges & kEdgeTop) != 0;
  flag[2] = (edges & kEdgeRight) != 0;
  flag[3] = (edges & kEdgeBottom) != 0;
  if (g == 0 || !(flag[0] || flag[2]) || !(flag[1] || flag[3])) r = 0;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);

  // The inner rectangle: flagged edges move in by r + f; when that turns it
  // inside out, the radius gives way first, then the fringe.
  auto inset = [&](float d) {
    if (flag[0]) x0 += d;
    if (flag[1]) y0 += d;
    if (flag[2]) x1 -= d;
    if (flag[3]) y1 -= d;
  };
  auto overlap = [&] { return std::max(x0 - x1, y0 - y1); };
  inset(r + f);
  if (overlap() > 0) {
    float m = std::min(r, overlap() / 2);
    inset(-m);
    r -= m;
    if (overlap() > 0) {
      m = std::min(f, overlap() / 2);
      inset(-m);
      f -= m;
    }
  }
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
  s.radius = r, s.fringe = f, s.segments = g;

  // What the shape needs: the inner quad, per flagged edge its bands, per
  // corner between two flagged edges its fans.
  const bool hasR = r > 0, hasF = f > 0;
  const bool fans = g > 0 && (hasR || hasF);
  uint32_t nv = 4, ni = 6;
  for (int k = 0; k < 4; ++k) {
    if (!flag[k]) continue;
    nv += 2 * hasR + 2 * hasF;
    ni += 6 * hasR + 6 * hasF;
    if (fans && flag[(k + 1) & 3]) {
      nv += uint32_t(g - 1) * (hasR + hasF);
      ni += 3 * uint32_t(g) * (hasR + hasF + (hasR && hasF)) + (g & 1 ? 3 : 0);
    }
  }
  s.vertexCount = nv;
  s.indexCount = ni;
  return s;
}
