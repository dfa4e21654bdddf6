#pragma once

// The contact solver's own records and work arrays, shared by its files: the
// solve (solver.cpp) and the main passes (solver_passes.cpp).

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

// Grows a work array to hold `needed` items (its contents are not kept);
// false when memory ran out.
template <class T>
bool ReserveSolverArray(T*& array, int32_t& capacity, int32_t needed) {
  if (needed <= capacity) return true;
  int32_t cap = capacity > 0 ? capacity : 64;
  while (cap < needed) cap += cap / 2;
  auto* grown = static_cast<T*>(PhysMalloc(sizeof(T) * size_t(cap)));
  if (!grown) return false;
  PhysFree(array);
  array = grown;
  capacity = cap;
  return true;
}
