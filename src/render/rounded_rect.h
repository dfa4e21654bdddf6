#pragma once

#include <cmath>
#include <cstdint>

// The geometry of a filled rectangle with soft edges and rounded corners,
// shared by the engine's 2D batch and the GUI's renderer (both write the same
// 32-byte vertex: position x, y, z, colour, u, v, pixel offset x, y).
//
// Flagged edges (left, top, right, bottom) get a band of the corner radius
// and beyond it a fringe whose outer vertices fade to alpha 0; a corner
// between two flagged edges is a fan of `segments` steps. Without segments
// (or without a flagged edge on one axis) the radius is 0, and the fringes
// of two flagged neighbours meet in a mitred corner. The flagged edges are
// drawn inwards, so the whole shape stays within the rectangle given.

constexpr uint32_t kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8;

// What a rectangle becomes once its limits are applied: the inner
// rectangle, the radius and fringe that are left, and what the shape needs.
struct RoundedRectShape {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the inner rectangle
  float radius = 0, fringe = 0;
  int segments = 0;
  bool edge[4] = {};  // left, top, right, bottom
  uint32_t vertexCount = 0, indexCount = 0;
};

// Segments are limited to 0..64, negative radius and fringe count as 0; the
// rectangle may be given with its corners in any order. When the inner
// rectangle would turn inside out, the radius gives way first, then the
// fringe.
RoundedRectShape PlanRoundedRect(float x0, float y0, float x1, float y1, uint32_t edges, float radius,
                                 float fringe, int segments);

// Writes the shape's vertexCount vertices and indexCount indices; the
// indices count from `first`. V is a 32-byte vertex aggregate.
template <class V>
void WriteRoundedRect(const RoundedRectShape& s, uint32_t colour, V* out, uint16_t* indices, uint16_t first);

// ---- Implementation ----------------------------------------------------------

template <class V>
void WriteRoundedRect(const RoundedRectShape& s, uint32_t colour, V* out, uint16_t* indices, uint16_t first) {
  const float r = s.radius, f = s.fringe;
  const int g = s.segments;
  const bool* flag = s.edge;
  const bool hasR = r > 0, hasF = f > 0;
  const bool fans = g > 0 && (hasR || hasF);
  const uint32_t clear = colour & 0x00FFFFFFu;
  uint32_t nv = 0, ni = 0;
  struct P2 {
    float x, y;
  };
  auto vertex = [&](float x, float y, uint32_t c) {
    out[nv] = V{x, y, 0, c, 0, 0, 0, 0};
    return uint16_t(first + nv++);
  };
  auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
    indices[ni++] = a;
    indices[ni++] = b;
    indices[ni++] = c;
  };
  // Corners 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; edge k
  // runs from corner k to corner k + 1.
  const P2 corner[4] = {{s.x0, s.y1}, {s.x0, s.y0}, {s.x1, s.y0}, {s.x1, s.y1}};
  const P2 normal[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  uint16_t C[4];
  for (int k = 0; k < 4; ++k) C[k] = vertex(corner[k].x, corner[k].y, colour);
  triangle(C[0], C[1], C[2]);
  triangle(C[0], C[2], C[3]);

  // Edges: the band A-B at the radius, the fringe A'-B' beyond it.
  uint16_t A[4] = {}, B[4] = {}, A2[4] = {}, B2[4] = {};
  for (int k = 0; k < 4; ++k) {
    if (!flag[k]) continue;
    const int n = (k + 1) & 3, prev = (k + 3) & 3;
    const P2 N = normal[k];
    const P2 posA = {corner[k].x + r * N.x, corner[k].y + r * N.y};
    const P2 posB = {corner[n].x + r * N.x, corner[n].y + r * N.y};
    if (hasR) {
      A[k] = vertex(posA.x, posA.y, colour);
      B[k] = vertex(posB.x, posB.y, colour);
    } else {
      A[k] = C[k];
      B[k] = C[n];
    }
    if (hasF) {
      P2 a2 = {posA.x + f * N.x, posA.y + f * N.y};
      if (g == 0 && flag[prev]) a2 = {a2.x + f * normal[prev].x, a2.y + f * normal[prev].y};
      A2[k] = vertex(a2.x, a2.y, clear);
      // With square corners the next edge's A' stands in for B' (its slot
      // stays unreferenced).
      B2[k] = vertex(posB.x + f * N.x, posB.y + f * N.y, clear);
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (!flag[k]) continue;
    const int n = (k + 1) & 3;
    if (hasR) {
      triangle(C[k], A[k], C[n]);
      triangle(A[k], B[k], C[n]);
    }
    if (hasF) {
      const uint16_t b2 = g == 0 && flag[n] ? A2[n] : B2[k];
      triangle(A[k], A2[k], B[k]);
      triangle(A2[k], b2, B[k]);
    }
  }

  // Corner fans between two flagged edges.
  if (fans) {
    for (int k = 0; k < 4; ++k) {
      const int n = (k + 1) & 3;
      if (!flag[k] || !flag[n]) continue;
      const P2 cn = corner[n], Nk = normal[k], Nn = normal[n];
      uint16_t prevP = B[k], prevQ = B2[k];
      // Keeps the index count even (the engine's batch fills in pairs).
      if (g & 1) triangle(C[n], C[n], C[n]);
      for (int j = 1; j <= g; ++j) {
        uint16_t P, Q = 0;
        if (j == g) {
          P = A[n];
          Q = A2[n];
        } else {
          const float a = float(j) * 1.5707963267948966f / float(g);
          const P2 d = {std::cos(a) * Nk.x + std::sin(a) * Nn.x, std::cos(a) * Nk.y + std::sin(a) * Nn.y};
          const P2 pp = {cn.x + r * d.x, cn.y + r * d.y};
          P = hasR ? vertex(pp.x, pp.y, colour) : C[n];
          if (hasF) Q = vertex(pp.x + f * d.x, pp.y + f * d.y, clear);
        }
        if (hasR) triangle(C[n], prevP, P);
        if (hasR && hasF) triangle(prevP, prevQ, P);
        if (hasF) triangle(prevQ, Q, P);
        prevP = P;
        prevQ = Q;
      }
    }
  }
}
