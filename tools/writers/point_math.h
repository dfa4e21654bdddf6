#pragma once

// Small point arithmetic of the writers that lay out roads: points and
// directions as three floats.

#include <array>
#include <cmath>

namespace testsupport::point_math {

using V3 = std::array<float, 3>;

inline V3 Sub(const V3& a, const V3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline V3 Add(const V3& a, const V3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline V3 Scale(const V3& a, float s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}
inline float Len(const V3& a) {
  return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}
// The lateral direction of a horizontal heading: (d.z, 0, -d.x), normalised.
inline V3 Lateral(const V3& d) {
  const float l = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  return l > 0 ? V3{d[2] / l, 0, -d[0] / l} : V3{0, 0, 0};
}
inline void Put(float* out, const V3& v) {
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
}

}  // namespace testsupport::point_math
