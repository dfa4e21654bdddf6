#pragma once

// The contact solver's own records and work arrays, shared by its files: the
// solve (solver.cpp) and the main passes (solver_passes.cpp).

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "frame/sort.h"
#include "physics/phys_memory.h"
#include "physics/solver_batch.h"

class PhysicsWorld;
struct PhysContact;

constexpr int kMaxSolverThreads = 8;
constexpr int kMaxSolverPasses = 30;

// The main passes' share of one worker: its contacts in the order of the
// passes (the wheel contacts first), and its batches.
struct SolverShare {
  int32_t* contacts = nullptr;  // into the solver's contact list
  int32_t contactCount = 0;
  int32_t wheelCount = 0;           // the first contacts of the list are wheel contacts
  void* batches = nullptr;          // of the width of the solver's batched passes
  uint64_t* fullBatches = nullptr;  // a bit per batch
  int32_t batchCount = 0;
  int32_t spareBody = 0;
  bool rebuild = false;  // the contacts' order changed: new batches at the next pass
};

// The work arrays, kept from step to step (grown, never shrunk).
struct SolverWork {
  SolverContact* contacts = nullptr;
  int32_t contactCapacity = 0;
  int32_t* bodyPairs = nullptr;  // per contact: bodies a and b, as in the contact
  int32_t bodyPairCapacity = 0;
  int32_t* layout = nullptr;  // contact indices in the order of the main passes
  int32_t layoutCapacity = 0;
  int32_t* shareLists = nullptr;  // the shares' contact lists, back to back
  int32_t shareListCapacity = 0;
  SortFloatPair* order = nullptr;
  int32_t orderCapacity = 0;
  SortFloatPair* orderScratch = nullptr;  // twice the contacts
  int32_t orderScratchCapacity = 0;
  // The sorts' keys, by contact, one row per sort of the step.
  float* keys = nullptr;
  int32_t keyCapacity = 0;
  // The layout as the heap sort of every sort so far would have made it, kept
  // from the first sort on whose equal keys were left in another order (see
  // SortContactsForPass).
  int32_t* heapLayout = nullptr;
  int32_t heapLayoutCapacity = 0;
  int32_t heapLayoutSort = -1;  // the sort the heap layout goes into; -1 when the layout is the heap sort's
  int32_t heapSorts = 0;        // test counts: heap sorts, and sorts done again
  int32_t replayedSorts = 0;
  const SolverBatchPasses* passes = nullptr;  // the batched passes of the step
  void* batchBlock = nullptr;                 // as allocated
  unsigned char* batches = nullptr;           // aligned for the widest vectors
  int64_t batchBytes = 0;
  uint64_t* fullBatches = nullptr;  // the shares' bits of full batches
  int32_t fullBatchCapacity = 0;
  int32_t* lastBatch = nullptr;  // per solver body
  int32_t bodyCapacity = 0;
  int32_t* owner = nullptr;  // per solver body: the island's parent, then the share of a root
  int32_t ownerCapacity = 0;
  SolverBody* bodyCopy = nullptr;  // the solver bodies in their new order (OrderSolverBodies)
  int32_t bodyCopyCapacity = 0;
  SolverMass* masses = nullptr;  // by the index of the world's solver body
  int32_t massCapacity = 0;
  SolverMass* massCopy = nullptr;  // and their masses
  int32_t massCopyCapacity = 0;
  int32_t* contactShare = nullptr;  // per contact
  int32_t contactShareCapacity = 0;
  SortPair* islands = nullptr;  // {-work, root} of each island with contacts
  int32_t islandCapacity = 0;
  int32_t bodyCount = 0;   // solver bodies of the step; the spare ones follow
  int32_t wheelCount = 0;  // wheel contacts of the step
  SolverShare shares[kMaxSolverThreads];
  int32_t shareCount = 0;
  bool batched = false;  // the main passes run on the batches
};

void FreeSolverWork(SolverWork* work);

// Main passes (solver_passes.cpp).
// Orders the contacts for pass `pass` (0 to 3) by ascending key from the
// layout of the pass before.
void SortContactsForPass(PhysicsWorld* world, int pass);
// Splits the contacts into shares, whole islands each, for up to
// `world->solverThreads` threads (once per step, before the main passes).
void SetUpShares(PhysicsWorld* world);
// Lays the contacts out for the shares in the order of the last sort (their
// batches follow at the next pass); false when they run one at a time in the
// layout's order instead.
bool BuildShares(PhysicsWorld* world);
// Renumbers the solver bodies by their first contact in the order of the
// passes, each share's contacts in turn, so that the batches built next read
// their bodies from neighbouring memory; index 0 and the spare bodies keep
// theirs. Every index (contacts, body pairs, the world's slot map) follows.
// Between BuildShares and the pass that builds the batches.
void OrderSolverBodies(PhysicsWorld* world);
// One main pass over one share; true when it applied an impulse.
bool RunShare(PhysicsWorld* world, SolverShare* share, int pass, float dt);
// One main pass over every contact in the layout's order, one at a time.
bool RunPassInOrder(PhysicsWorld* world, int pass, float dt);
// Back from the batches to the contacts: the impulses.
void FlushBatches(PhysicsWorld* world);
// Runs job(context, part) for every part from 0 to parts - 1 (at most
// kMaxSolverThreads) at once, part 0 on the calling thread, and returns when
// all are done. The parts must touch nothing in common. One job at a time:
// the thread of the world step only.
void RunOnWorkers(int parts, void (*job)(void* context, int part), void* context);
// One main pass: share 0 on the calling thread, the others on the workers
// (solver_workers.cpp); true when any applied an impulse.
bool RunSharesOnWorkers(PhysicsWorld* world, int pass, float dt);
// Every main pass from `pass` on, each share on its own until it applies no
// impulse (it would apply none after that either) or the last pass, without
// meeting: only for a world without joints, after the passes that sort.
// Returns the last pass of any share (the last pass of the solve).
int RunRemainingPassesOnWorkers(PhysicsWorld* world, int pass, float dt);
// The pass factors.
float PassRelaxation(int pass);
// The batched passes of a width (see PhysicsWorld::solverLanes); null for one
// contact at a time.
const SolverBatchPasses* ChooseBatchPasses(int lanes);

// ---------------------------------------------------------------------------
// One contact at a time: a vector's first three lanes hold x, y and z.

inline F4 Splat(float s) {
  return _mm_set1_ps(s);
}
template <int i>
inline F4 Lane(F4 a) {
  return _mm_shuffle_ps(a, a, _MM_SHUFFLE(i, i, i, i));
}
inline F4 Add(F4 a, F4 b) {
  return _mm_add_ps(a, b);
}
inline F4 Sub(F4 a, F4 b) {
  return _mm_sub_ps(a, b);
}
inline F4 Mul(F4 a, F4 b) {
  return _mm_mul_ps(a, b);
}
inline F4 Cross(F4 a, F4 b) {
  F4 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  F4 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  F4 c = Sub(Mul(a, byzx), Mul(ayzx, b));
  return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
// x . y of the first three lanes, as a float: (x x + y y) + z z.
inline float Dot3(F4 a, F4 b) {
  F4 m = Mul(a, b);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(m, Lane<1>(m)), Lane<2>(m)));
}
// The matrix of these columns times x: (c0 x + c1 y) + c2 z.
inline F4 MulCols(const F4* cols, F4 x) {
  return Add(Add(Mul(cols[0], Lane<0>(x)), Mul(cols[1], Lane<1>(x))), Mul(cols[2], Lane<2>(x)));
}
// Velocity of the body point at offset r from the centre of mass: v + r x w.
inline F4 PointVelocity(const SolverBody& b, F4 r) {
  return Add(b.v, Cross(r, b.w));
}
// vB(p) - vA(p); without a body B, 0 - vA(p).
inline F4 RelativeVelocity(const SolverBody* bodies, const SolverContact& c) {
  F4 va = PointVelocity(bodies[c.a], c.offsetA);
  return c.b ? Sub(PointVelocity(bodies[c.b], c.offsetB), va) : Sub(_mm_setzero_ps(), va);
}
inline void ApplyImpulse(SolverBody& b, const SolverMass& m, F4 p, F4 r) {
  b.v = Add(b.v, Mul(p, m.invMass));
  b.w = Add(b.w, MulCols(m.invI, Cross(p, r)));
}
// Applies p to A and 0 - p to B (when there is one).
inline void ApplyContactImpulse(SolverBody* bodies, const SolverMass* masses, SolverContact& c, F4 p) {
  ApplyImpulse(bodies[c.a], masses[c.a], p, c.offsetA);
  if (c.b) ApplyImpulse(bodies[c.b], masses[c.b], Sub(_mm_setzero_ps(), p), c.offsetB);
  c.impulse = Add(c.impulse, p);
}
inline bool OutsideCone(const SolverContact& c, F4 p) {
  float pn = Dot3(p, c.normal);
  F4 tangent = Sub(p, Mul(c.normal, Splat(pn)));
  float mu = c.friction * pn;
  return Dot3(tangent, tangent) > mu * mu;
}
// The impulse on the friction cone's surface, along q = n - mu * (unit
// tangent), whose normal effect n.(K q) equals `target`.
inline F4 ConeImpulse(const SolverContact& c, F4 tangent, float target) {
  float len = std::sqrt(Dot3(tangent, tangent));
  if (len < 1e-8f) len = 1.0f;
  F4 t = Mul(tangent, Splat(1.0f / len));
  F4 q = Sub(c.normal, Mul(t, Splat(c.friction)));
  return Mul(q, Splat(target / (c.normalKn - c.friction * Dot3(c.kn, t))));
}

// Grows a work array to hold `needed` items (its contents are not kept);
// false when memory ran out.
template <class T>
bool ReserveSolverArray(T*& array, int32_t& capacity, int32_t needed) {
  if (needed <= capacity) return true;
  int32_t cap = capacity > 0 ? capacity : 64;
  while (cap < needed) cap += cap / 2;
  void* block = alignof(T) > 16 ? PhysMallocAligned(sizeof(T) * size_t(cap), alignof(T))
                                : PhysMalloc(sizeof(T) * size_t(cap));
  auto* grown = static_cast<T*>(block);
  if (!grown) return false;
  PhysFree(array);
  array = grown;
  capacity = cap;
  return true;
}
