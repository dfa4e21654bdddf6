#include "frame/math3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/camera.h"
#include "state/view_record.h"

namespace {

constexpr float kPi = 3.14159265f;

void ExpectMatNear(const float* a, const float* b, int n, float tol = 1e-5f) {
  for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Row vector p (3) times a 3x3 matrix.
void RowTimes3(const float* p, const float* m, float* out) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c];
}

void RowTimes4(const float* p, const float* m, float* out) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}

void Normalize4(float* q) {
  float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] /= l;
}

}  // namespace

TEST(Math3d, ProductsUseTheirDocumentedOperandOrder) {
  // A: 90 degrees about y; B: a shear. MulMatrix3(A, out, B) is B * A.
  float a[9], b[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1}, out[9];
  RotationY3(a, kPi / 2);
  MulMatrix3(a, out, b);
  float expect[9] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) expect[i * 3 + j] += b[i * 3 + k] * a[k * 3 + j];
  ExpectMatNear(out, expect, 9);

  // MulMatrix4(A, B, out) = B * A: with B a translation and A a rotation, a row
  // vector is moved first and then rotated.
  float rot[16] = {}, trans[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, m[16];
  float r3[9];
  RotationY3(r3, kPi / 2);  // row-vector rule: (1, 0, 0) -> (0, 0, 1)
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rot[r * 4 + c] = r3[r * 3 + c];
  rot[15] = 1;
  EXPECT_EQ(MulMatrix4(rot, trans, m), rot);
  float p[4] = {1, 0, 0, 1}, q[4];
  RowTimes4(p, m, q);
  EXPECT_NEAR(q[0], 0, 1e-6);
  EXPECT_NEAR(q[2], 2, 1e-6);  // (1 + 1) then rotated onto z
  EXPECT_NEAR(q[3], 1, 1e-6);

  float mt[16], mtt[16];
  MulMatrix4Transposed(rot, trans, mt);
  TransposeMatrix4(mt, mtt);
  ExpectMatNear(mtt, m, 16);

  // MulMatrix4Rot3(A, out, B) = B * transpose(3x3 of A).
  float r3t[9], expect3[9];
  TransposeMatrix3(r3, r3t);
  MulMatrix3(r3t, expect3, b);
  MulMatrix4Rot3(rot, out, b);
  ExpectMatNear(out, expect3, 9);
}

TEST(Math3d, InvertMatrix3) {
  float m[9] = {2, 1, 0, 0, 3, 1, 1, 0, 4}, inv[9], prod[9];
  InvertMatrix3(m, inv);
  MulMatrix3(m, prod, inv);
  ExpectMatNear(prod, kIdentity3, 9);

  float singular[9] = {1, 2, 3, 1, 2, 3, 0, 1, 5}, out[9];
  InvertMatrix3(singular, out);
  ExpectMatNear(out, singular, 9, 0);
}

TEST(Math3d, Orthonormalisation) {
  float m[9] = {2, 0, 0, 0.3f, 1, 0.1f, 0, 0.2f, 5};
  OrthonormalizeRows3(m);
  // X keeps its direction; the rows are orthonormal.
  EXPECT_NEAR(m[0], 1, 1e-6);
  float prod[9], t[9];
  TransposeMatrix3(m, t);
  MulMatrix3(t, prod, m);  // m * m^T
  ExpectMatNear(prod, kIdentity3, 9);

  float c[9] = {1, 0.5f, 0, 0, 1, 0, 0, 0, 3};
  OrthonormalizeCols3(c);
  // Z becomes n(X x Y) = (0, 0, 1) and the columns are orthonormal.
  EXPECT_NEAR(c[2], 0, 1e-6);
  EXPECT_NEAR(c[5], 0, 1e-6);
  EXPECT_NEAR(c[8], 1, 1e-6);
  TransposeMatrix3(c, t);
  MulMatrix3(c, prod, t);  // c^T * c
  ExpectMatNear(prod, kIdentity3, 9);

  // A zero row is left unscaled instead of becoming NaN.
  float z[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  OrthonormalizeRows3(z);
  for (float v : z) EXPECT_FALSE(std::isnan(v));

  float a[9], b[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, blend[9];
  RotationY3(a, 0.5f);
  BlendMatrix3(a, b, blend, 1.0f);
  ExpectMatNear(blend, a, 9);
}

TEST(Math3d, RotationPart4) {
  float in[16] = {2, 0, 0, 7, 0, 3, 0, 7, 0, 0, 4, 7, 9, 9, 9, 5}, out[16];
  RotationPart4(out, in);
  float expect[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ExpectMatNear(out, expect, 16);
  RotationPart4FlipY(out, in);
  EXPECT_EQ(out[5], -1.0f);
}

TEST(Math3d, LookDirectionFrames) {
  float m[9];
  const float forward[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
  MatrixLookDir3(m, forward);
  ExpectMatNear(m, kIdentity3, 9);
  MatrixLookDir3(m, zero);
  ExpectMatNear(m, kIdentity3, 9);

  // Columns X = (0, 1, 0) x d, Y = d x X, Z = d.
  const float d[3] = {3, 0, 0};
  MatrixLookDir3(m, d);
  float expect[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  ExpectMatNear(m, expect, 9);

  // The row form with up (0, 1, 0) is the transpose of the column form.
  const float d2[3] = {1, 0.5f, 2}, up[3] = {0, 1, 0};
  float rows[9], cols[9], t[9];
  MatrixFromDirUp3(d2, rows, up);
  MatrixLookDir3(cols, d2);
  TransposeMatrix3(cols, t);
  ExpectMatNear(rows, t, 9);
  MatrixFromDirUpScalars3(m, d2[0], d2[1], d2[2], 0, 1, 0);
  ExpectMatNear(m, cols, 9);
}

TEST(Math3d, EulerMatrices) {
  float a = 0.3f, b = -0.7f, c = 1.1f;
  // Column-vector rotations Ry(b) * Rx(a) * Rz(-c).
  auto rx = [](float t, float* m) {
    float v[9] = {1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)};
    for (int i = 0; i < 9; ++i) m[i] = v[i];
  };
  auto ry = [](float t, float* m) {
    float v[9] = {std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)};
    for (int i = 0; i < 9; ++i) m[i] = v[i];
  };
  auto rz = [](float t, float* m) {
    float v[9] = {std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) m[i] = v[i];
  };
  float mx[9], my[9], mz[9], tmp[9], expect[9];
  rx(a, mx);
  ry(b, my);
  rz(-c, mz);
  MulMatrix3(mx, tmp, my);      // my * mx
  MulMatrix3(mz, expect, tmp);  // (my * mx) * mz
  float m[9];
  MatrixFromEuler3(m, a, b, c);
  ExpectMatNear(m, expect, 9);

  float m4[16];
  MatrixFromEuler4(m4, a, b, c);
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(m4[r * 4 + col], m[col * 3 + r], 1e-6);
  EXPECT_EQ(m4[12], 0.0f);
  EXPECT_EQ(m4[15], 1.0f);

  float ry3[9];
  RotationY3(ry3, 0.4f);
  float expectY[9] = {std::cos(0.4f), 0, std::sin(0.4f), 0, 1, 0, -std::sin(0.4f), 0, std::cos(0.4f)};
  ExpectMatNear(ry3, expectY, 9);
}

TEST(Math3d, QuaternionIdentitiesAndRotationVectors) {
  const float id[4] = {0, 0, 0, 1};
  float m[9], q[4];
  QuatToMatrix3(m, id);
  ExpectMatNear(m, kIdentity3, 9, 0);
  QuatFromMatrix3(q, kIdentity3);
  ExpectMatNear(q, id, 4, 0);

  const float half_turn[3] = {0, kPi, 0};
  QuatFromRotationVector(half_turn, q);
  const float expect[4] = {0, 1, 0, 0};
  ExpectMatNear(q, expect, 4, 1e-6f);

  const float tiny[3] = {1e-9f, 0, 0};
  QuatFromRotationVector(tiny, q);
  ExpectMatNear(q, id, 4, 0);

  float yaw[4], rv[4];
  const float v[3] = {0, -0.8f, 0};
  QuatFromYaw(yaw, 0.8f);
  QuatFromRotationVector(v, rv);
  ExpectMatNear(yaw, rv, 4, 0);
}

TEST(Math3d, QuatFromMatrixRoundTripGivesTheConjugate) {
  // Covers the trace branch and the three largest-diagonal branches (trace + 1
  // at most 1e-4).
  const float quats[][4] = {
      {0.1f, 0.2f, 0.3f, 0.9f},
      {0.99f, 0.05f, 0.1f, 0.001f},
      {0.05f, 0.98f, 0.1f, 0.0f},
      {0.1f, 0.05f, 0.99f, 0.002f},
  };
  for (const auto& in : quats) {
    float q[4] = {in[0], in[1], in[2], in[3]};
    Normalize4(q);
    float m[9], back[4];
    QuatToMatrix3(m, q);
    QuatFromMatrix3(back, m);
    // q and -q are the same rotation: compare up to sign.
    float sign = (back[3] * q[3] - back[0] * q[0] - back[1] * q[1] - back[2] * q[2]) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back[0] * sign, -q[0], 1e-5);
    EXPECT_NEAR(back[1] * sign, -q[1], 1e-5);
    EXPECT_NEAR(back[2] * sign, -q[2], 1e-5);
    EXPECT_NEAR(back[3] * sign, q[3], 1e-5);
  }
}

TEST(Math3d, QuatProductMatchesMatrixProduct) {
  float a[4] = {0.3f, -0.2f, 0.5f, 0.7f}, b[4] = {-0.1f, 0.6f, 0.2f, 0.75f};
  Normalize4(a);
  Normalize4(b);
  float ab[4], ma[9], mb[9], mab[9], prod[9];
  QuatMulNormalized(a, b, ab);
  QuatToMatrix3(ma, a);
  QuatToMatrix3(mb, b);
  QuatToMatrix3(mab, ab);
  // Row-vector matrices: rotating by a * b means b first, then a.
  MulMatrix3(ma, prod, mb);
  ExpectMatNear(mab, prod, 9);

  // QuatToMatrix3 rotates row vectors: 90 degrees about y takes x to -z.
  const float v[3] = {0, kPi / 2, 0};
  float qy[4], my[9], out[3];
  const float px[3] = {1, 0, 0};
  QuatFromRotationVector(v, qy);
  QuatToMatrix3(my, qy);
  RowTimes3(px, my, out);
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[2], -1, 1e-6);

  // A zero product is left unscaled.
  const float zero[4] = {0, 0, 0, 0};
  QuatMulNormalized(zero, a, ab);
  for (float c : ab) EXPECT_EQ(c, 0.0f);
}

// The flights' delta: the rotation in a's own axes, so that a * delta = b,
// always with a positive w (a * delta on a's hemisphere); the world-axes
// form keeps d * a = b.
TEST(Math3d, QuaternionDeltaTurnsAIntoBInItsOwnAxes) {
  const float yaw90[3] = {0, kPi / 2, 0}, pitch30[3] = {kPi / 6, 0, 0};
  float a[4], local[4], b[4];
  QuatFromRotationVector(yaw90, a);
  QuatFromRotationVector(pitch30, local);
  QuatMulNormalized(a, local, b);  // a turned by 30 degrees about its own x
  const float minusB[4] = {-b[0], -b[1], -b[2], -b[3]};
  const float threeA[4] = {3 * a[0], 3 * a[1], 3 * a[2], 3 * a[3]};
  struct Case {
    const char* what;
    const float* from;
    const float* to;
  };
  for (const Case& c :
       {Case{"b", a, b}, Case{"b on the other hemisphere", a, minusB}, Case{"a of length 3", threeA, b}}) {
    SCOPED_TRACE(c.what);
    float d[4], back[4];
    QuaternionDelta(c.from, d, c.to);
    EXPECT_GT(d[3], 0.0f);
    ExpectMatNear(d, local, 4, 1e-5f);
    QuatMulNormalized(a, d, back);
    ExpectMatNear(back, b, 4, 1e-5f);
  }
  // The world-axes form turns a into b from the left.
  float w[4], back[4];
  QuatRotationBetween(a, w, b);
  QuatMulNormalized(w, a, back);
  ExpectMatNear(back, b, 4, 1e-5f);
  EXPECT_GT(std::fabs(w[0] - local[0]) + std::fabs(w[2] - local[2]), 0.1f);
  // Quaternions pointing exactly apart are one rotation: no turn at all.
  const float minusA[4] = {-a[0], -a[1], -a[2], -a[3]}, id[4] = {0, 0, 0, 1};
  float d[4];
  QuaternionDelta(a, d, minusA);
  ExpectMatNear(d, id, 4, 0);
}

TEST(Math3d, QuatExp) {
  struct Case {
    float v[3];
    float want[4];
  };
  const float s = std::sin(0.5f), c = std::cos(0.5f);
  for (const Case& t : {Case{{0, 0.5f, 0}, {0, s, 0, c}}, Case{{0.3f, 0, 0.4f}, {0.6f * s, 0, 0.8f * s, c}},
                        Case{{0, 0, 0}, {0, 0, 0, 1}}, Case{{0, kPi / 2, 0}, {0, 1, 0, 0}}}) {
    float q[4];
    QuatExp(q, t.v);
    ExpectMatNear(q, t.want, 4, 1e-5f);
  }
}

TEST(Math3d, HermiteSegments) {
  const float seg[12] = {0, 0, 0, 10, 2, -4, 1, 5, 0, 3, -1, 2};
  float p[3], t[3];
  HermitePoint(p, seg, 0);
  ExpectMatNear(p, seg, 3, 0);
  HermitePoint(p, seg, 1);
  ExpectMatNear(p, seg + 3, 3, 1e-5f);
  HermiteTangent(t, seg, 0);
  ExpectMatNear(t, seg + 6, 3, 0);
  HermiteTangent(t, seg, 1);
  ExpectMatNear(t, seg + 9, 3, 1e-5f);

  float rev[12], a[3], b[3];
  ReverseSplineSegment(rev, seg);
  for (float s : {0.0f, 0.25f, 0.6f, 1.0f}) {
    HermitePoint(a, rev, s);
    HermitePoint(b, seg, 1 - s);
    ExpectMatNear(a, b, 3, 1e-4f);
  }
}

TEST(Math3d, BillboardMatrix) {
  ViewRecord view;
  view.CamPos[0] = 10;
  view.CamPos[2] = 20;
  view.ViewForward[0] = 0;
  view.ViewForward[2] = 0;
  float out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(BillboardMatrix(out, &view, 10.005f, 20, 0.3f));
  for (float v : out) EXPECT_EQ(v, 7.0f);

  // Toward +x of the camera, untilted: rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
  ASSERT_TRUE(BillboardMatrix(out, &view, 15, 20, 0));
  float expect[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  ExpectMatNear(out, expect, 9);

  // The direction is taken from 100 forward-axis units behind the camera.
  view.ViewForward[2] = 1;  // the reference point moves to z = 20 - 100
  ASSERT_TRUE(BillboardMatrix(out, &view, 10, 20, 0));
  EXPECT_NEAR(out[8], 1, 1e-6);  // dw = 1
}
