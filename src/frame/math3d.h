#pragma once

#include <cmath>

// Vector, matrix, quaternion and spline math shared by the whole game.
//
// Conventions (callers depend on them exactly):
// - Vectors are three floats x, y, z with y up.
// - Quaternions are stored x, y, z, w; the identity is (0, 0, 0, 1).
// - 3x3 and 4x4 matrices are row-major (element r*3+c or r*4+c) and used with
//   row vectors: a point p maps to p * M; the translation of a 4x4 matrix is in
//   elements 12, 13, 14.
// - Angles are radians; sine and cosine are evaluated in double precision.
//
// The array functions work on the caller's arrays without allocation. An
// output must not alias an input unless the function says "in place".

// ---------------------------------------------------------------------------
// Small value types used by the physics engine and its callers. Their memory
// layout equals the float arrays above; convert with the helpers below.

struct Vec3 {
  float x, y, z;
};

struct Quat {
  float x, y, z, w;
};

struct Mat3 {
  float m[9];
  float& operator()(int r, int c) { return m[r * 3 + c]; }
  float operator()(int r, int c) const { return m[r * 3 + c]; }
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(const Vec3& a) {
  return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(const Vec3& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(float s, const Vec3& a) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3& operator+=(Vec3& a, const Vec3& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  return a;
}
inline Vec3& operator-=(Vec3& a, const Vec3& b) {
  a.x -= b.x;
  a.y -= b.y;
  a.z -= b.z;
  return a;
}
inline Vec3& operator*=(Vec3& a, float s) {
  a.x *= s;
  a.y *= s;
  a.z *= s;
  return a;
}
inline bool operator==(const Vec3& a, const Vec3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline Vec3 MinVec(const Vec3& a, const Vec3& b) {
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline Vec3 MaxVec(const Vec3& a, const Vec3& b) {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

inline float Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSq(const Vec3& a) {
  return Dot(a, a);
}
inline float Length(const Vec3& a) {
  return std::sqrt(Dot(a, a));
}
// a / |a|, with a length below 1e-8 counted as 1 (the vector is returned unscaled).
inline Vec3 NormalizeSafe(const Vec3& a) {
  float l = Length(a);
  if (l < 1e-8f) l = 1.0f;
  return a * (1.0f / l);
}

// Row-vector transform: p.x * row 0 + p.y * row 1 + p.z * row 2.
inline Vec3 MulRow(const Vec3& p, const Mat3& r) {
  return {p.x * r.m[0] + p.y * r.m[3] + p.z * r.m[6], p.x * r.m[1] + p.y * r.m[4] + p.z * r.m[7],
          p.x * r.m[2] + p.y * r.m[5] + p.z * r.m[8]};
}
// Column-vector product M * v.
inline Vec3 MulCol(const Mat3& m, const Vec3& v) {
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
          m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}
inline Vec3 Row(const Mat3& m, int r) {
  return {m.m[r * 3], m.m[r * 3 + 1], m.m[r * 3 + 2]};
}
inline Vec3 Col(const Mat3& m, int c) {
  return {m.m[c], m.m[3 + c], m.m[6 + c]};
}

inline Mat3 IdentityMat3() {
  return Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}
inline Quat IdentityQuat() {
  return Quat{0, 0, 0, 1};
}

// ---------------------------------------------------------------------------
// Products and transposes (A is the first matrix argument, B the second).

// out = B * A (3x3): out(i, j) = sum_k B(i, k) A(k, j).
void MulMatrix3(const float* a, float* out, const float* b);
// out = B * A (4x4); returns A.
const float* MulMatrix4(const float* a, const float* b, float* out);
// out = (B * A) transposed (4x4).
void MulMatrix4Transposed(const float* a, const float* b, float* out);
// out = B * transpose(upper-left 3x3 of the 4x4 matrix A); B and out are 3x3.
void MulMatrix4Rot3(const float* a, float* out, const float* b);
void TransposeMatrix3(const float* in, float* out);
void TransposeMatrix4(const float* in, float* out);
// out = adjugate / determinant; a determinant of exactly 0 copies `in` to `out`.
void InvertMatrix3(const float* in, float* out);

// ---------------------------------------------------------------------------
// Frames and orthonormalisation.

// Rows X, Y, Z: X := n(X); Z := n(X x Y); Y := n(Z x X). In place.
void OrthonormalizeRows3(float* m);
void OrthonormalizeRows3To(const float* in, float* out);
// Columns X, Y, Z: Z := n(X x Y); Y := n(Z x X); X := n(Y x Z). In place, no
// guard against zero length.
void OrthonormalizeCols3(float* m);
// out := OrthonormalizeRows3(t * A + (1 - t) * B).
void BlendMatrix3(const float* a, const float* b, float* out, float t);
// Upper 3x3 of `in` with normalised columns; translation cleared; element 15 = 1.
void RotationPart4(float* out, const float* in);
// As RotationPart4, then row 1 negated.
void RotationPart4FlipY(float* out, const float* in);
// Rows X = n(up x d), Y = n(d x X), Z = n(d).
void MatrixFromDirUp3(const float* d, float* out, const float* up);
// Columns X = n((0,1,0) x d), Y = n(d x X), Z = n(d); |d| <= 1e-4 looks along +z.
void MatrixLookDir3(float* out, const float* d);
// As MatrixLookDir3 with the given up vector.
void MatrixFromDirUpScalars3(float* out, float dx, float dy, float dz, float ux, float uy, float uz);
// Rows (cos a, 0, sin a), (0, 1, 0), (-sin a, 0, cos a).
void RotationY3(float* out, float a);
// Ry(b) * Rx(a) * Rz(-c) as column-vector rotations, stored by rows.
void MatrixFromEuler3(float* out, float a, float b, float c);
// The transpose of MatrixFromEuler3 in the upper 3x3 of a 4x4, no translation.
void MatrixFromEuler4(float* out, float a, float b, float c);

// ---------------------------------------------------------------------------
// Quaternions.

void QuatToMatrix3(float* out, const float* q);
// The column-vector rotation of a quaternion that turns row vectors (bodies
// and placements keep theirs so): the transpose of QuatToMatrix3.
void QuatToColumnRotation3(float* out, const Quat& q);
// Reads the matrix in the opposite convention of QuatToMatrix3: the round trip
// quaternion -> matrix -> quaternion gives the conjugate.
void QuatFromMatrix3(float* out, const float* m);
// Rotation by |v| about v; vectors shorter than 1e-8 give the identity.
void QuatFromRotationVector(const float* v, float* out);
// QuatFromRotationVector of (0, -a, 0).
void QuatFromYaw(float* out, float a);
// Hamilton product a * b, normalised (a length below 1e-8 counts as 1):
// x = a.w*b.x + a.x*b.w + a.y*b.z - a.z*b.y. `out` may alias an input.
void QuatMulNormalized(const float* a, const float* b, float* out);

// The normalised rotation d that turns a into b in world axes (d * a = b),
// taking the shorter arc when the two point apart (negative dot product).
// Inputs of a length below 1e-8 count as length 1.
void QuatRotationBetween(const float* a, float* out, const float* b);
// The rotation that turns a into b in a's own axes (a * out = b up to sign):
// conjugate(a) * b of the normalised inputs (a length below 1e-8 stays as
// it is), normalised, with a positive w, so that a * out lies on a's
// hemisphere; quaternions pointing exactly apart (the same rotation) give the
// identity.
void QuaternionDelta(const float* a, float* out, const float* b);
// The quaternion exponential of v: (v sin|v| / |v|, cos|v|); v itself as the
// vector part when sin|v| is below 1e-8.
void QuatExp(float* out, const float* v);

inline Quat QuatFromRotationVector(const Vec3& v) {
  float in[3] = {v.x, v.y, v.z}, q[4];
  QuatFromRotationVector(in, q);
  return {q[0], q[1], q[2], q[3]};
}
inline Quat QuatRotationBetween(const Quat& a, const Quat& b) {
  float qa[4] = {a.x, a.y, a.z, a.w}, qb[4] = {b.x, b.y, b.z, b.w}, q[4];
  QuatRotationBetween(qa, q, qb);
  return {q[0], q[1], q[2], q[3]};
}
inline Quat QuatMulNormalized(const Quat& a, const Quat& b) {
  float qa[4] = {a.x, a.y, a.z, a.w}, qb[4] = {b.x, b.y, b.z, b.w}, q[4];
  QuatMulNormalized(qa, qb, q);
  return {q[0], q[1], q[2], q[3]};
}

// ---------------------------------------------------------------------------
// Hermite segments: P0, P1, T0, T1 (four vectors, 12 floats); s from 0 to 1.

void HermitePoint(float* out, const float* seg, float s);
void HermiteTangent(float* out, const float* seg, float s);
// P0' = P1, P1' = P0, T0' = -T1, T1' = -T0.
void ReverseSplineSegment(float* out, const float* seg);
