#pragma once

// The records the contact solver shares with its batched main passes, and
// the batched passes' entry points, one set per vector width. The passes of
// width 8 are compiled for AVX2 (solver_batch8.cpp): this header holds plain
// records and declarations only, so that nothing compiled there is shared
// with code that runs on processors without it.

#include <emmintrin.h>

#include <cstdint>

using F4 = __m128;

// Lane 3 of every vector is of no account.
// The velocities the passes read and write, two bodies to a cache line.
struct alignas(32) SolverBody {
  F4 v;
  F4 w;
};

// What stays the same for the whole step, by the same index as the body.
struct alignas(16) SolverMass {
  F4 invI[3];  // columns (the inverse inertia is symmetric)
  F4 invMass;  // in every lane
};

// The solver's view of one contact, in the order of the world's contacts.
struct alignas(16) SolverContact {
  F4 normal;
  F4 offsetA;
  F4 offsetB;
  F4 kn;       // K * normal (K is symmetric)
  F4 invK[3];  // columns
  F4 impulse;
  float depth;
  float friction;
  float restitution;
  float normalKn;  // normal . (K * normal), the same in every pass
  int32_t a, b;    // solver bodies; 0 is the static world (no body B)
  int32_t index;   // in the world's contact array
  uint32_t wheel;
};

// Fields of a batch, each one float per lane.
enum SolverBatchField : int {
  kBatchNormal = 0,     // x, y, z
  kBatchOffsetA = 3,    // x, y, z
  kBatchOffsetB = 6,    // x, y, z
  kBatchKn = 9,         // x, y, z
  kBatchInvK = 12,      // column c, row r at 12 + 3c + r
  kBatchNormalKn = 21,  //
  kBatchDepth = 22,     //
  kBatchFriction = 23,  //
  kBatchInvMassA = 24,  //
  kBatchInvIA = 25,     // column c, row r at 25 + 3c + r
  kBatchInvMassB = 34,  //
  kBatchInvIB = 35,     // column c, row r at 35 + 3c + r
  kBatchImpulse = 44,   // x, y, z
  kBatchFieldCount = 47,
};

// Up to W contacts of the main passes that share no body, side by side, so
// that a pass works on all of them at once with the arithmetic of one contact
// in each lane. Unused lanes name the spare body and are never active.
template <int W>
struct alignas(32) SolverBatch {
  float f[kBatchFieldCount][W];
  SolverBody* a[W];
  SolverBody* b[W];  // the spare body where there is none
  int32_t used[W];   // all ones in a lane holding a contact
  int32_t hasB[W];   // all ones where the contact has a body B
  int32_t contact[W];
  int32_t count;
};

// The batched passes of one width over the batches of one worker's contacts.
struct SolverBatchPasses {
  int lanes;
  int batchBytes;
  // Places the contacts of `list` (indices into `contacts`, in the order of
  // the passes, no wheel contacts) into batches: each goes into the first
  // batch with room after every batch that holds a contact with one of its
  // bodies. `bodyPairs` holds each contact's bodies a and b, `masses` what
  // stays the same of each body, `last` one
  // entry per solver body, `batches` room for `count` batches and `full`
  // count / 64 + 2 words. Returns the number of batches.
  int32_t (*build)(const SolverContact* contacts, const int32_t* bodyPairs, SolverBody* bodies,
                   const SolverMass* masses, const int32_t* list, int32_t count, int32_t spareBody,
                   int32_t* last, uint64_t* full, void* batches);
  // One main pass over the batches; true when it applied an impulse.
  bool (*run)(void* batches, int32_t count, float dt, float relax, float f);
  // The impulses back to the contacts.
  void (*flush)(SolverContact* contacts, const void* batches, int32_t count);
};

extern const SolverBatchPasses kSolverBatchPasses4;   // SSE2
extern const SolverBatchPasses kSolverBatchPasses8;   // AVX2
extern const SolverBatchPasses kSolverBatchPasses16;  // AVX2, two vectors side by side
