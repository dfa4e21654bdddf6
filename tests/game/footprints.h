#pragma once

// How close two obstacles' footprints come: the boxes' x-z rectangles,
// turned and placed as the obstacles stand.

#include <algorithm>
#include <cmath>

#include "state/rigid_body.h"

// The gap between two obstacles' footprints (their boxes' x-z rectangles),
// units; below 0 they overlap.
inline float FootprintGap(const IObstacleBase& a, const IObstacleBase& b) {
  struct Rect {
    float corner[4][2];
    Vec3 axis[2];
  };
  auto rect = [](const IObstacleBase& o) {
    Rect r;
    float box[6];
    o.GetLocalBounds(box);
    const Mat3& m = *o.GetOrientation();
    r.axis[0] = Row(m, 0);
    r.axis[1] = Row(m, 2);
    const Vec3 p = o.GetPosition();
    const float xs[2] = {box[0], box[3]}, zs[2] = {box[2], box[5]};
    for (int i = 0; i < 4; ++i) {
      const float x = xs[i / 2], z = zs[i % 2];
      r.corner[i][0] = p.x + r.axis[0].x * x + r.axis[1].x * z;
      r.corner[i][1] = p.z + r.axis[0].z * x + r.axis[1].z * z;
    }
    return r;
  };
  const Rect ra = rect(a), rb = rect(b);
  float gap = -1e9f;
  for (const Rect* r : {&ra, &rb})
    for (const Vec3& axis : r->axis) {
      const float l = std::hypot(axis.x, axis.z);
      if (!(l > 0)) continue;
      float loA = 1e9f, hiA = -1e9f, loB = 1e9f, hiB = -1e9f;
      for (int i = 0; i < 4; ++i) {
        const float pa = (ra.corner[i][0] * axis.x + ra.corner[i][1] * axis.z) / l;
        const float pb = (rb.corner[i][0] * axis.x + rb.corner[i][1] * axis.z) / l;
        loA = std::min(loA, pa), hiA = std::max(hiA, pa), loB = std::min(loB, pb), hiB = std::max(hiB, pb);
      }
      gap = std::max(gap, std::max(loB - hiA, loA - hiB));
    }
  return gap;
}
