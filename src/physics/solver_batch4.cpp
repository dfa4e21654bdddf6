// The batched main passes four contacts wide (SSE2, every x86-64 processor).

#include <emmintrin.h>

#include "physics/solver_batch.h"

namespace {

// The set of vector operations that the kernel included below is built on. It offers the same
// operations as the wider Simd types, so one kernel text serves every width, and it has to be
// declared before that include.
struct Simd {
  using V = __m128;
  static constexpr int W = 4;
  // The address must be a multiple of 16, or the aligned load faults; Store and LoadMask need the
  // same.
  static V Load(const float* p) { return _mm_load_ps(p); }
  static void Store(float* p, V v) { _mm_store_ps(p, v); }
  static V LoadMask(const int32_t* p) {
    return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static V Set1(float s) { return _mm_set1_ps(s); }
  static V Zero() { return _mm_setzero_ps(); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static V Div(V a, V b) { return _mm_div_ps(a, b); }
  static V Sqrt(V a) { return _mm_sqrt_ps(a); }
  static V And(V a, V b) { return _mm_and_ps(a, b); }
  // SSE2 has no blend instruction, so the bits are merged: each mask lane must be all ones (takes
  // a) or all zeros (takes b), as a partly set lane would mix the two.
  static V Select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
  // Not the same as less-or-equal: a NaN in either operand sets the lane here, while CmpGreater
  // and CmpLess leave it clear.
  static V CmpNotGreater(V a, V b) { return _mm_cmpngt_ps(a, b); }
  static V CmpGreater(V a, V b) { return _mm_cmpgt_ps(a, b); }
  static V CmpLess(V a, V b) { return _mm_cmplt_ps(a, b); }
  static bool Any(V mask) { return _mm_movemask_ps(mask) != 0; }

  // Four xyz vectors to one vector per coordinate, and back.
  [[gnu::always_inline]] static void Transpose(V r0, V r1, V r2, V r3, V* x, V* y, V* z) {
    const V t0 = _mm_unpacklo_ps(r0, r1);  // x0 x1 y0 y1
    const V t1 = _mm_unpacklo_ps(r2, r3);  // x2 x3 y2 y3
    const V t2 = _mm_unpackhi_ps(r0, r1);  // z0 z1 . .
    const V t3 = _mm_unpackhi_ps(r2, r3);  // z2 z3 . .
    *x = _mm_movelh_ps(t0, t1);
    *y = _mm_movehl_ps(t1, t0);
    *z = _mm_movelh_ps(t2, t3);
  }
  // The fourth lane of each row comes out as zero, so a scatter overwrites whatever the target
  // held there.
  [[gnu::always_inline]] static void Untranspose(V x, V y, V z, V* r) {
    const V zero = _mm_setzero_ps();
    const V t0 = _mm_unpacklo_ps(x, y);     // x0 y0 x1 y1
    const V t1 = _mm_unpackhi_ps(x, y);     // x2 y2 x3 y3
    const V t2 = _mm_unpacklo_ps(z, zero);  // z0 0 z1 0
    const V t3 = _mm_unpackhi_ps(z, zero);  // z2 0 z3 0
    r[0] = _mm_movelh_ps(t0, t2);
    // movehl puts the upper half of its second argument first, hence the swapped order: x1 y1 from
    // t0, then z1 0 from t2.
    r[1] = _mm_movehl_ps(t2, t0);
    r[2] = _mm_movelh_ps(t1, t3);
    r[3] = _mm_movehl_ps(t3, t1);
  }
  static void Gather(const F4* const* rows, V* x, V* y, V* z) {
    Transpose(*rows[0], *rows[1], *rows[2], *rows[3], x, y, z);
  }
  static void Scatter(F4* const* rows, V x, V y, V z) {
    V r[4];
    Untranspose(x, y, z, r);
    for (int i = 0; i < 4; ++i) *rows[i] = r[i];
  }
  // The velocities of four bodies.
  [[gnu::always_inline]] static void GatherVelocities(SolverBody* const* b, V* v, V* w) {
    Transpose(b[0]->v, b[1]->v, b[2]->v, b[3]->v, &v[0], &v[1], &v[2]);
    Transpose(b[0]->w, b[1]->w, b[2]->w, b[3]->w, &w[0], &w[1], &w[2]);
  }
  [[gnu::always_inline]] static void ScatterVelocities(SolverBody* const* b, const V* v, const V* w) {
    V r[4];
    Untranspose(v[0], v[1], v[2], r);
    // Whole vectors are stored in lane order, so if two lanes named one body, the later would
    // erase the earlier one's change.
    for (int i = 0; i < 4; ++i) b[i]->v = r[i];
    Untranspose(w[0], w[1], w[2], r);
    for (int i = 0; i < 4; ++i) b[i]->w = r[i];
  }
};

#include "physics/solver_batch_kernel.inc"

}  // namespace

// ChooseBatchPasses picks this table for four lanes, or for any width but one without AVX2.
// SetUpShares spaces the shares' batches by the size given here.
const SolverBatchPasses kSolverBatchPasses4 = {4, int(sizeof(SolverBatch<4>)), BuildBatches, RunBatches,
                                               FlushBatches};
