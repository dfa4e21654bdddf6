/*
 * Does matrix, quaternion and Hermite curve arithmetic on plain float arrays owned by the caller.
 * Nothing is kept between calls, so the functions can be used in any order. Frames come from
 * chained cross products that are then normalised, and the result for a zero-length vector depends
 * on which normaliser a function uses: one counts tiny lengths as 1, the other divides regardless.
 * Rotation differences are built on the normalising quaternion product. Many functions write
 * results while still reading their inputs, which is why outputs need separate storage.
 */
#include "frame/math3d.h"

#include <cmath>

namespace {

inline float Cosd(float a) {
  return float(std::cos(double(a)));
}
inline float Sind(float a) {
  return float(std::sin(double(a)));
}

// Right-handed product: x cross y gives z. The output must be a third array, because later
// components still read elements of a and b that an aliased output would have overwritten.
inline void Cross3(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// v / |v|; a length below 1e-8 leaves the vector unscaled.
inline void NormalizeGuarded(float* v) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l < 1e-8f) l = 1.0f;
  float inv = 1.0f / l;
  v[0] *= inv;
  v[1] *= inv;
  v[2] *= inv;
}

// For vectors the caller knows to be non-zero; a zero length divides by zero and spreads
// non-finite values through the matrix.
inline void NormalizeUnguarded(float* v) {
  float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] *= inv;
  v[1] *= inv;
  v[2] *= inv;
}

// Column frame X = n(up x d), Y = n(d x X), Z = n(d) written into out.
void LookFrameColumns(float* out, const float* dir, const float* up) {
  // Works on a copy so that a direction too short to normalise can be replaced by +z without
  // touching the caller's array.
  float d[3] = {dir[0], dir[1], dir[2]};
  if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) <= 1e-4f) {
    d[0] = 0;
    d[1] = 0;
    d[2] = 1;
  }
  float x[3], y[3], z[3] = {d[0], d[1], d[2]};
  // The direction need not be unit length, as each axis is normalised afterwards. For example dir
  // (0, 0, 2) and up (0, 1, 0) give up x d = (2, 0, 0), so X = (1, 0, 0), then Y = (0, 1, 0): the
  // identity. If up is parallel to the direction, both cross products vanish and the guard leaves
  // columns X and Y zero.
  Cross3(up, d, x);
  NormalizeGuarded(x);
  Cross3(d, x, y);
  NormalizeGuarded(y);
  NormalizeGuarded(z);
  for (int r = 0; r < 3; ++r) {
    out[r * 3 + 0] = x[r];
    out[r * 3 + 1] = y[r];
    out[r * 3 + 2] = z[r];
  }
}

}  // namespace

// With row vectors, p * (B * A) applies B first and A second, so the first argument is the later
// transform.
void MulMatrix3(const float* a, float* out, const float* b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[i * 3 + j] =
          b[i * 3 + 0] * a[0 * 3 + j] + b[i * 3 + 1] * a[1 * 3 + j] + b[i * 3 + 2] * a[2 * 3 + j];
}

const float* MulMatrix4(const float* a, const float* b, float* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i * 4 + j] = b[i * 4 + 0] * a[0 * 4 + j] + b[i * 4 + 1] * a[1 * 4 + j] +
                       b[i * 4 + 2] * a[2 * 4 + j] + b[i * 4 + 3] * a[3 * 4 + j];
  return a;
}

void MulMatrix4Transposed(const float* a, const float* b, float* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[j * 4 + i] = b[i * 4 + 0] * a[0 * 4 + j] + b[i * 4 + 1] * a[1 * 4 + j] +
                       b[i * 4 + 2] * a[2 * 4 + j] + b[i * 4 + 3] * a[3 * 4 + j];
}

// For an orthonormal A the transpose is the inverse, so this takes B's rotation and then undoes
// A's, which expresses B relative to A. A's translation is not read.
void MulMatrix4Rot3(const float* a, float* out, const float* b) {
  // (A3^T)(k, j) = A(j, k)
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[i * 3 + j] =
          b[i * 3 + 0] * a[j * 4 + 0] + b[i * 3 + 1] * a[j * 4 + 1] + b[i * 3 + 2] * a[j * 4 + 2];
}

void TransposeMatrix3(const float* in, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[c * 3 + r] = in[r * 3 + c];
}

void TransposeMatrix4(const float* in, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = in[r * 4 + c];
}

void InvertMatrix3(const float* m, float* out) {
  // Cofactors of the first row serve twice: they expand the determinant and, transposed, form the
  // first column of the inverse. For diag(2, 4, 5), c00 = 20 and det = 40, so out[0] = 0.5.
  float c00 = m[4] * m[8] - m[5] * m[7];
  float c01 = m[5] * m[6] - m[3] * m[8];
  float c02 = m[3] * m[7] - m[4] * m[6];
  float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (det == 0.0f) {
    for (int i = 0; i < 9; ++i) out[i] = m[i];
    return;
  }
  float inv = 1.0f / det;
  out[0] = c00 * inv;
  out[1] = (m[2] * m[7] - m[1] * m[8]) * inv;
  out[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
  out[3] = c01 * inv;
  out[4] = (m[0] * m[8] - m[2] * m[6]) * inv;
  out[5] = (m[2] * m[3] - m[0] * m[5]) * inv;
  out[6] = c02 * inv;
  out[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
  out[8] = (m[0] * m[4] - m[1] * m[3]) * inv;
}

// X keeps its direction and Y is only bent within the X-Y plane. The incoming Z row is overwritten
// unread, so a mirrored frame comes out right-handed. If X and Y are parallel, rows Y and Z end up
// zero.
void OrthonormalizeRows3(float* m) {
  float* x = m;
  float* y = m + 3;
  float* z = m + 6;
  NormalizeGuarded(x);
  Cross3(x, y, z);
  NormalizeGuarded(z);
  Cross3(z, x, y);
  NormalizeGuarded(y);
}

void OrthonormalizeRows3To(const float* in, float* out) {
  for (int i = 0; i < 9; ++i) out[i] = in[i];
  OrthonormalizeRows3(out);
}

// Columns are not contiguous, so they are gathered into locals for the cross products and
// scattered back at the end. Columns X and Y must be non-zero and not parallel.
void OrthonormalizeCols3(float* m) {
  float x[3] = {m[0], m[3], m[6]};
  float y[3] = {m[1], m[4], m[7]};
  float z[3];
  Cross3(x, y, z);
  NormalizeUnguarded(z);
  Cross3(z, x, y);
  NormalizeUnguarded(y);
  Cross3(y, z, x);
  NormalizeUnguarded(x);
  for (int r = 0; r < 3; ++r) {
    m[r * 3 + 0] = x[r];
    m[r * 3 + 1] = y[r];
    m[r * 3 + 2] = z[r];
  }
}

// t is the weight of a: 1 gives a, 0 gives b. The weighted sum of two rotations is generally no
// rotation, so the rows are made orthonormal again.
void BlendMatrix3(const float* a, const float* b, float* out, float t) {
  for (int i = 0; i < 9; ++i) out[i] = t * a[i] + (1.0f - t) * b[i];
  OrthonormalizeRows3(out);
}

// Scaling each column to unit length removes a scale applied after the rotation, but it does not
// make skewed columns perpendicular. Each of the three columns must be non-zero.
void RotationPart4(float* out, const float* in) {
  for (int c = 0; c < 3; ++c) {
    float col[3] = {in[c], in[4 + c], in[8 + c]};
    NormalizeUnguarded(col);
    out[c] = col[0];
    out[4 + c] = col[1];
    out[8 + c] = col[2];
  }
  out[3] = out[7] = out[11] = 0;
  out[12] = out[13] = out[14] = 0;
  out[15] = 1;
}

// Negating row 1 equals negating a point's y before the rotation, which also reverses the
// handedness.
void RotationPart4FlipY(float* out, const float* in) {
  RotationPart4(out, in);
  out[4] = -out[4];
  out[5] = -out[5];
  out[6] = -out[6];
}

// Unlike LookFrameColumns there is no substitute direction: a zero d gives an all-zero matrix. The
// rows are written straight into out while d is still needed, so d must lie elsewhere.
void MatrixFromDirUp3(const float* d, float* out, const float* up) {
  float* x = out;
  float* y = out + 3;
  float* z = out + 6;
  Cross3(up, d, x);
  NormalizeGuarded(x);
  Cross3(d, x, y);
  NormalizeGuarded(y);
  z[0] = d[0];
  z[1] = d[1];
  z[2] = d[2];
  NormalizeGuarded(z);
}

void MatrixLookDir3(float* out, const float* d) {
  const float up[3] = {0, 1, 0};
  LookFrameColumns(out, d, up);
}

void MatrixFromDirUpScalars3(float* out, float dx, float dy, float dz, float ux, float uy, float uz) {
  const float d[3] = {dx, dy, dz};
  const float up[3] = {ux, uy, uz};
  LookFrameColumns(out, d, up);
}

// Equals MatrixFromEuler3(out, 0, a, 0). As a column-vector rotation, a quarter turn takes +z to
// +x; used with row vectors, it takes +z to -x.
void RotationY3(float* out, float a) {
  float c = Cosd(a), s = Sind(a);
  out[0] = c;
  out[1] = 0;
  out[2] = s;
  out[3] = 0;
  out[4] = 1;
  out[5] = 0;
  out[6] = -s;
  out[7] = 0;
  out[8] = c;
}

// As a column-vector rotation it turns about z first, then x, then y. The last column is where +z
// ends up: (cos a sin b, -sin a, cos a cos b), so positive a tips it downwards and c has no effect
// on it.
void MatrixFromEuler3(float* out, float a, float b, float c) {
  float ca = Cosd(a), sa = Sind(a);
  float cb = Cosd(b), sb = Sind(b);
  float cc = Cosd(c), sc = Sind(c);
  out[0] = cb * cc - sa * sb * sc;
  out[1] = sa * sb * cc + cb * sc;
  out[2] = ca * sb;
  out[3] = -ca * sc;
  out[4] = ca * cc;
  out[5] = -sa;
  out[6] = -sb * cc - sa * cb * sc;
  out[7] = sa * cb * cc - sb * sc;
  out[8] = ca * cb;
}

void MatrixFromEuler4(float* out, float a, float b, float c) {
  float m[9];
  MatrixFromEuler3(m, a, b, c);
  for (int r = 0; r < 3; ++r) {
    // The swapped indices transpose the matrix, so that a row vector times this result turns the
    // same way as MatrixFromEuler3 times a column vector.
    for (int col = 0; col < 3; ++col) out[r * 4 + col] = m[col * 3 + r];
    out[r * 4 + 3] = 0;
  }
  out[12] = out[13] = out[14] = 0;
  out[15] = 1;
}

void QuatToColumnRotation3(float* out, const Quat& q) {
  const float v[4] = {q.x, q.y, q.z, q.w};
  float rows[9];
  QuatToMatrix3(rows, v);
  TransposeMatrix3(rows, out);
}

// Expects a unit quaternion; the terms are not rescaled. A quarter turn about z, (0, 0, 0.7071,
// 0.7071), gives row 0 = (0, 1, 0), so the row vector +x maps to +y.
void QuatToMatrix3(float* out, const float* q) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = 1 - 2 * (y * y + z * z);
  out[1] = 2 * (x * y + w * z);
  out[2] = 2 * (x * z - w * y);
  out[3] = 2 * (x * y - w * z);
  out[4] = 1 - 2 * (x * x + z * z);
  out[5] = 2 * (y * z + w * x);
  out[6] = 2 * (x * z + w * y);
  out[7] = 2 * (y * z - w * x);
  out[8] = 1 - 2 * (x * x + y * y);
}

void QuatFromMatrix3(float* out, const float* m) {
  // For a rotation, t is 4w². While it is large enough, s = 4w divides the off-diagonal
  // differences; the identity gives t = 4, s = 4, w = 1.
  float t = m[0] + m[4] + m[8] + 1.0f;
  if (t > 1e-4f) {
    float s = 2.0f * std::sqrt(t);
    out[0] = (m[7] - m[5]) / s;
    out[1] = (m[2] - m[6]) / s;
    out[2] = (m[3] - m[1]) / s;
    out[3] = s / 4.0f;
  } else if (m[0] > m[4] && m[0] > m[8]) {
    float s = 2.0f * std::sqrt(1.0f + m[0] - m[4] - m[8]);
    out[0] = s / 4.0f;
    out[1] = (m[3] + m[1]) / s;
    out[2] = (m[6] + m[2]) / s;
    out[3] = (m[7] - m[5]) / s;
  } else if (m[4] > m[8]) {
    float s = 2.0f * std::sqrt(1.0f + m[4] - m[0] - m[8]);
    out[1] = s / 4.0f;
    out[0] = (m[3] + m[1]) / s;
    out[2] = (m[7] + m[5]) / s;
    out[3] = (m[2] - m[6]) / s;
  } else {
    float s = 2.0f * std::sqrt(1.0f + m[8] - m[0] - m[4]);
    out[2] = s / 4.0f;
    out[0] = (m[6] + m[2]) / s;
    out[1] = (m[7] + m[5]) / s;
    out[3] = (m[3] - m[1]) / s;
  }
}

void QuatFromRotationVector(const float* v, float* out) {
  float theta = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (theta > 1e-8f) {
    double half = double(theta) * 0.5;
    // Dividing by theta here folds the normalising of the axis into the sine factor. For v = (0,
    // pi, 0), s = 1 / pi and the result is (0, 1, 0, 0).
    float s = float(std::sin(half)) / theta;
    out[0] = v[0] * s;
    out[1] = v[1] * s;
    out[2] = v[2] * s;
    out[3] = float(std::cos(half));
  } else {
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
  }
}

void QuatFromYaw(float* out, float a) {
  // The minus sign makes QuatToMatrix3 of this quaternion equal RotationY3 of the same angle.
  const float v[3] = {0, -a, 0};
  QuatFromRotationVector(v, out);
}

void QuatMulNormalized(const float* a, const float* b, float* out) {
  float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  float y = a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2];
  float z = a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0];
  float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l < 1e-8f) l = 1.0f;
  float inv = 1.0f / l;
  out[0] = x * inv;
  out[1] = y * inv;
  out[2] = z * inv;
  out[3] = w * inv;
}

void QuatRotationBetween(const float* a, float* out, const float* b) {
  // b * conjugate(a), a taken as unit (the conjugate is its inverse).
  const float conj[4] = {-a[0], -a[1], -a[2], a[3]};
  QuatMulNormalized(b, conj, out);
  const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // The dot product is also the w of b * conjugate(a). Negating all four components keeps the
  // rotation but makes w positive, which selects the arc of at most half a turn.
  if (dot < 0)
    for (int i = 0; i < 4; ++i) out[i] = -out[i];
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// q / |q|; a quaternion shorter than 1e-8 stays as it is.
void NormalizeQuatTo(const float* q, float* out) {
  const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const float inv = l < 1e-8f ? 1.0f : 1.0f / l;
  for (int i = 0; i < 4; ++i) out[i] = q[i] * inv;
}

}  // namespace

void QuaternionDelta(const float* a, float* out, const float* b) {
  float na[4], nb[4];
  NormalizeQuatTo(a, na);
  NormalizeQuatTo(b, nb);
  const float conj[4] = {-na[0], -na[1], -na[2], na[3]};
  QuatMulNormalized(conj, nb, out);
  float d = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] + na[3] * nb[3];
  // Rounding can push the dot product of unit quaternions just past 1 in size, where acos is
  // undefined.
  d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
  if (d >= -1e-6f) return;
  const double angle = std::acos(double(d));
  const float s = std::sqrt(1.0f - d * d);
  if (std::fabs(s) > 1e-6f) {
    // The same rotation turned to the positive w.
    const float k = float(std::sin(angle - kPi)) / s;
    out[0] *= k;
    out[1] *= k;
    out[2] *= k;
    out[3] = float(std::cos(angle - kPi));
  } else {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
  }
}

// The angle is not halved as in QuatFromRotationVector: |v| is half the rotation angle. Testing
// the sine also avoids 0 / 0 for a zero v, which gives the identity.
void QuatExp(float* out, const float* v) {
  const float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float s = float(std::sin(double(d)));
  const float k = std::fabs(s) > 1e-8f ? s / d : 1.0f;
  out[0] = v[0] * k;
  out[1] = v[1] * k;
  out[2] = v[2] * k;
  out[3] = float(std::cos(double(d)));
}

void HermitePoint(float* out, const float* seg, float s) {
  const float* p0 = seg;
  const float* p1 = seg + 3;
  const float* t0 = seg + 6;
  const float* t1 = seg + 9;
  float s2 = s * s, s3 = s2 * s;
  for (int i = 0; i < 3; ++i) {
    // Cubic coefficients chosen so that the curve reaches p1 with slope t1 at s = 1. With p0 = 0,
    // p1 = 10 and zero tangents, a = 30 and b = -20, so s = 0.5 gives 7.5 - 2.5 = 5.
    float a = 3.0f * (p1[i] - p0[i]) - 2.0f * t0[i] - t1[i];
    float b = 2.0f * (p0[i] - p1[i]) + t0[i] + t1[i];
    out[i] = p0[i] + t0[i] * s + a * s2 + b * s3;
  }
}

// Derivative of HermitePoint by s, not normalised; a and b must stay identical to the ones there.
void HermiteTangent(float* out, const float* seg, float s) {
  const float* p0 = seg;
  const float* p1 = seg + 3;
  const float* t0 = seg + 6;
  const float* t1 = seg + 9;
  for (int i = 0; i < 3; ++i) {
    float a = 3.0f * (p1[i] - p0[i]) - 2.0f * t0[i] - t1[i];
    float b = 2.0f * (p0[i] - p1[i]) + t0[i] + t1[i];
    out[i] = t0[i] + 2.0f * a * s + 3.0f * b * s * s;
  }
}

// The reversed curve at s is the original at 1 - s, so the tangents change sign as well as places.
void ReverseSplineSegment(float* out, const float* seg) {
  for (int i = 0; i < 3; ++i) {
    out[i] = seg[3 + i];
    out[3 + i] = seg[i];
    out[6 + i] = -seg[9 + i];
    out[9 + i] = -seg[6 + i];
  }
}
