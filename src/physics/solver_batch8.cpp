// The batched main passes eight and sixteen contacts wide. This file is
// compiled for AVX2 (and never for fused multiply-add, which would change the
// arithmetic); it runs only where the processor has AVX2, chosen in
// solver_passes.cpp.

#include <immintrin.h>

#include "physics/solver_batch.h"

namespace {
namespace eight {

struct Simd {
  using V = __m256;
  static constexpr int W = 8;
  static V Load(const float* p) { return _mm256_load_ps(p); }
  static void Store(float* p, V v) { _mm256_store_ps(p, v); }
  static V LoadMask(const int32_t* p) {
    return _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
  }
  static V Set1(float s) { return _mm256_set1_ps(s); }
  static V Zero() { return _mm256_setzero_ps(); }
  static V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V Div(V a, V b) { return _mm256_div_ps(a, b); }
  static V Sqrt(V a) { return _mm256_sqrt_ps(a); }
  static V And(V a, V b) { return _mm256_and_ps(a, b); }
  static V Select(V mask, V a, V b) { return _mm256_blendv_ps(b, a, mask); }
  static V CmpNotGreater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NGT_UQ); }
  static V CmpGreater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static V CmpLess(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static bool Any(V mask) { return _mm256_movemask_ps(mask) != 0; }

  // Eight xyz vectors to one vector per coordinate (vectors i and i + 4
  // share a register while the 4 x 4 transpose runs in both halves), and
  // back.
  static V Pair(F4 lo, F4 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
  [[gnu::always_inline]] static void Transpose(const V* r, V* x, V* y, V* z) {
    const V t0 = _mm256_unpacklo_ps(r[0], r[1]);  // x0 x1 y0 y1 | x4 x5 y4 y5
    const V t1 = _mm256_unpacklo_ps(r[2], r[3]);  // x2 x3 y2 y3 | x6 x7 y6 y7
    const V t2 = _mm256_unpackhi_ps(r[0], r[1]);  // z0 z1 . .   | z4 z5 . .
    const V t3 = _mm256_unpackhi_ps(r[2], r[3]);  // z2 z3 . .   | z6 z7 . .
    *x = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    *y = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    *z = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  }
  [[gnu::always_inline]] static void Untranspose(V x, V y, V z, V* r) {
    const V zero = _mm256_setzero_ps();
    const V t0 = _mm256_unpacklo_ps(x, y);     // x0 y0 x1 y1 | x4 y4 x5 y5
    const V t1 = _mm256_unpackhi_ps(x, y);     // x2 y2 x3 y3 | x6 y6 x7 y7
    const V t2 = _mm256_unpacklo_ps(z, zero);  // z0 0 z1 0   | z4 0 z5 0
    const V t3 = _mm256_unpackhi_ps(z, zero);  // z2 0 z3 0   | z6 0 z7 0
    r[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    r[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  }
  static void Gather(const F4* const* rows, V* x, V* y, V* z) {
    const V r[4] = {Pair(*rows[0], *rows[4]), Pair(*rows[1], *rows[5]), Pair(*rows[2], *rows[6]),
                    Pair(*rows[3], *rows[7])};
    Transpose(r, x, y, z);
  }
  static void Scatter(F4* const* rows, V x, V y, V z) {
    V r[4];
    Untranspose(x, y, z, r);
    for (int i = 0; i < 4; ++i) {
      *rows[i] = _mm256_castps256_ps128(r[i]);
      *rows[i + 4] = _mm256_extractf128_ps(r[i], 1);
    }
  }
  // The velocities of eight bodies.
  [[gnu::always_inline]] static void GatherVelocities(SolverBody* const* b, V* v, V* w) {
    SolverBody *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3], *b4 = b[4], *b5 = b[5], *b6 = b[6], *b7 = b[7];
    const V rv[4] = {Pair(b0->v, b4->v), Pair(b1->v, b5->v), Pair(b2->v, b6->v), Pair(b3->v, b7->v)};
    Transpose(rv, &v[0], &v[1], &v[2]);
    const V rw[4] = {Pair(b0->w, b4->w), Pair(b1->w, b5->w), Pair(b2->w, b6->w), Pair(b3->w, b7->w)};
    Transpose(rw, &w[0], &w[1], &w[2]);
  }
  static void Store(SolverBody* lo, SolverBody* hi, F4 SolverBody::*member, V r) {
    lo->*member = _mm256_castps256_ps128(r);
    hi->*member = _mm256_extractf128_ps(r, 1);
  }
  [[gnu::always_inline]] static void ScatterVelocities(SolverBody* const* b, const V* v, const V* w) {
    SolverBody *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3], *b4 = b[4], *b5 = b[5], *b6 = b[6], *b7 = b[7];
    V r[4];
    Untranspose(v[0], v[1], v[2], r);
    Store(b0, b4, &SolverBody::v, r[0]);
    Store(b1, b5, &SolverBody::v, r[1]);
    Store(b2, b6, &SolverBody::v, r[2]);
    Store(b3, b7, &SolverBody::v, r[3]);
    Untranspose(w[0], w[1], w[2], r);
    Store(b0, b4, &SolverBody::w, r[0]);
    Store(b1, b5, &SolverBody::w, r[1]);
    Store(b2, b6, &SolverBody::w, r[2]);
    Store(b3, b7, &SolverBody::w, r[3]);
  }
};

#include "physics/solver_batch_kernel.inc"

}  // namespace eight

// Sixteen lanes as two vectors of eight: every operation twice, side by
// side, so that the two halves' long chains of dependent operations overlap.
namespace sixteen {

struct Simd {
  using E = eight::Simd;
  struct V {
    E::V lo, hi;
  };
  static constexpr int W = 16;
  static V Load(const float* p) { return {E::Load(p), E::Load(p + 8)}; }
  static void Store(float* p, V v) {
    E::Store(p, v.lo);
    E::Store(p + 8, v.hi);
  }
  static V LoadMask(const int32_t* p) { return {E::LoadMask(p), E::LoadMask(p + 8)}; }
  static V Set1(float s) { return {E::Set1(s), E::Set1(s)}; }
  static V Zero() { return {E::Zero(), E::Zero()}; }
  static V Add(V a, V b) { return {E::Add(a.lo, b.lo), E::Add(a.hi, b.hi)}; }
  static V Sub(V a, V b) { return {E::Sub(a.lo, b.lo), E::Sub(a.hi, b.hi)}; }
  static V Mul(V a, V b) { return {E::Mul(a.lo, b.lo), E::Mul(a.hi, b.hi)}; }
  static V Div(V a, V b) { return {E::Div(a.lo, b.lo), E::Div(a.hi, b.hi)}; }
  static V Sqrt(V a) { return {E::Sqrt(a.lo), E::Sqrt(a.hi)}; }
  static V And(V a, V b) { return {E::And(a.lo, b.lo), E::And(a.hi, b.hi)}; }
  static V Select(V m, V a, V b) { return {E::Select(m.lo, a.lo, b.lo), E::Select(m.hi, a.hi, b.hi)}; }
  static V CmpNotGreater(V a, V b) { return {E::CmpNotGreater(a.lo, b.lo), E::CmpNotGreater(a.hi, b.hi)}; }
  static V CmpGreater(V a, V b) { return {E::CmpGreater(a.lo, b.lo), E::CmpGreater(a.hi, b.hi)}; }
  static V CmpLess(V a, V b) { return {E::CmpLess(a.lo, b.lo), E::CmpLess(a.hi, b.hi)}; }
  static bool Any(V m) { return E::Any(m.lo) || E::Any(m.hi); }
  static void Gather(const F4* const* rows, V* x, V* y, V* z) {
    E::Gather(rows, &x->lo, &y->lo, &z->lo);
    E::Gather(rows + 8, &x->hi, &y->hi, &z->hi);
  }
  static void Scatter(F4* const* rows, V x, V y, V z) {
    E::Scatter(rows, x.lo, y.lo, z.lo);
    E::Scatter(rows + 8, x.hi, y.hi, z.hi);
  }
  [[gnu::always_inline]] static void GatherVelocities(SolverBody* const* b, V* v, V* w) {
    E::V vl[3], wl[3], vh[3], wh[3];
    E::GatherVelocities(b, vl, wl);
    E::GatherVelocities(b + 8, vh, wh);
    for (int i = 0; i < 3; ++i) {
      v[i] = V{vl[i], vh[i]};
      w[i] = V{wl[i], wh[i]};
    }
  }
  [[gnu::always_inline]] static void ScatterVelocities(SolverBody* const* b, const V* v, const V* w) {
    const E::V vl[3] = {v[0].lo, v[1].lo, v[2].lo}, wl[3] = {w[0].lo, w[1].lo, w[2].lo};
    const E::V vh[3] = {v[0].hi, v[1].hi, v[2].hi}, wh[3] = {w[0].hi, w[1].hi, w[2].hi};
    E::ScatterVelocities(b, vl, wl);
    E::ScatterVelocities(b + 8, vh, wh);
  }
};

#include "physics/solver_batch_kernel.inc"

}  // namespace sixteen
}  // namespace

const SolverBatchPasses kSolverBatchPasses8 = {8, int(sizeof(SolverBatch<8>)), eight::BuildBatches,
                                               eight::RunBatches, eight::FlushBatches};
const SolverBatchPasses kSolverBatchPasses16 = {16, int(sizeof(SolverBatch<16>)), sixteen::BuildBatches,
                                                sixteen::RunBatches, sixteen::FlushBatches};
