#pragma once

// Small vector helpers of the race rules: 3-vectors and the columns of
// row-major 3x3 matrices (a car's or a line point's right, up and forward
// axes).

namespace rules_math {

inline float Dot3(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Column c of a row-major 3x3 matrix.
inline void Column(const float* m, int c, float* out) {
  out[0] = m[c];
  out[1] = m[3 + c];
  out[2] = m[6 + c];
}

}  // namespace rules_math
