// The main passes of the contact solver.
//
// The passes visit the contacts one at a time in an order fixed by the sorts
// of the first four passes. Two contacts that share no body do not see each
// other's impulses, so they may run in either order, or at once: the batches
// hold contacts without a common body, placed so that every pair of contacts
// with a common body keeps its order, and a pass works on the lanes of a
// batch with exactly the arithmetic of one contact in each (4 lanes with
// SSE2, 8 or 16 with AVX2: solver_batch_kernel.inc). Islands of contacts
// share no body at all: the shares of the contacts, whole islands each, run
// on threads of their own (solver_workers.cpp). The results are those of the
// one-at-a-time order, bit for bit. Wheel contacts (the tyre model) run one
// at a time ahead of the batches: the sorts put them first.

#include <emmintrin.h>

#include <cstring>
#include <utility>

#include "physics/collision/contact.h"
#include "physics/solver_batch.h"
#include "physics/solver_internal.h"
#include "physics/wheel.h"
#include "physics/world.h"

namespace {

constexpr float kContactStiffness = 9.81f * 0.6666f;

// The main pass at one contact that is not a wheel contact.
inline bool ContactStep(SolverBody* bodies, const SolverMass* masses, SolverContact& c, float dt, float relax,
                        float f) {
  F4 d = RelativeVelocity(bodies, c);
  float predicted = Dot3(c.normal, d) * dt + c.depth;
  F4 t = Add(d, Mul(c.normal, Splat(predicted * kContactStiffness)));
  float target = Dot3(t, c.normal);
  if (target > -0.001f) return false;
  t = Add(t, Mul(c.normal, Splat(target * relax)));
  F4 p = MulCols(c.invK, t);
  if (OutsideCone(c, p)) {
    float tn = Dot3(t, c.normal);
    p = ConeImpulse(c, Sub(t, Mul(c.normal, Splat(tn))), f * tn);
  }
  ApplyContactImpulse(bodies, masses, c, p);
  return true;
}

}  // namespace

float PassRelaxation(int pass) {
  float relax = -float(29 - pass) / 30.0f;
  if (relax > -0.66f) relax = -0.66f;
  return relax;
}

namespace {

// True when the contacts of every group of equal keys in `sorted` may run in
// any order: no two of a group share a body (a moving body without mass
// included: the impulses write it), and none is a wheel contact. Large
// groups are not looked at.
bool EqualKeysCommute(const SolverWork& work, const SortFloatPair* sorted, int32_t n) {
  constexpr int32_t kLargestGroup = 8;
  for (int32_t first = 0; first < n;) {
    int32_t end = first + 1;
    while (end < n && sorted[end].key == sorted[first].key) ++end;
    if (end - first > kLargestGroup) return false;
    for (int32_t i = first; i < end && end - first > 1; ++i) {
      const SolverContact& c = work.contacts[sorted[i].value];
      if (c.wheel) return false;
      for (int32_t j = first; j < i; ++j) {
        const SolverContact& d = work.contacts[sorted[j].value];
        if (c.a == d.a || (c.b && (c.b == d.a || c.b == d.b)) || (d.b && d.b == c.a)) return false;
      }
    }
    first = end;
  }
  return true;
}

}  // namespace

// The passes' results depend only on the order of contacts that share a
// body: the others do not see each other's impulses. Where all keys differ,
// any sort gives the heap sort's order; where equal keys belong to contacts
// that share no body, their order does not matter either, and the radix
// sort's stands. But the heap sort orders equal keys by where they were, so
// a later sort whose equal keys do share a body needs the layout the heap
// sorts would have made: the layout from before the first sort that left
// equal keys in another order is kept, and the sorts from there on are done
// again from it with their keys.
void SortContactsForPass(PhysicsWorld* world, int pass) {
  SolverWork& work = *world->solverWork;
  const SolverBody* bodies = world->solverBodies;
  const int32_t n = world->contactCount;
  float* keys = work.keys + size_t(pass) * size_t(n);
  // Wheel contacts first, then the deepest and fastest-closing ones. Each key
  // on its own, so in parts on the workers when there are many.
  struct Keys {
    const SolverContact* contacts;
    const SolverBody* bodies;
    float* keys;
    int32_t count, parts;
    bool nan[kMaxSolverThreads];
    static void Run(void* context, int part) {
      Keys& job = *static_cast<Keys*>(context);
      bool nan = false;
      const int32_t end = int32_t(int64_t(job.count) * (part + 1) / job.parts);
      for (int32_t i = int32_t(int64_t(job.count) * part / job.parts); i < end; ++i) {
        const SolverContact& c = job.contacts[i];
        const float key =
            c.wheel ? -1000.0f + float(c.index) : c.depth + Dot3(c.normal, RelativeVelocity(job.bodies, c));
        nan |= key != key;
        job.keys[i] = key;
      }
      job.nan[part] = nan;
    }
  };
  int32_t parts = world->solverThreads < kMaxSolverThreads ? world->solverThreads : kMaxSolverThreads;
  if (parts > n / 1024) parts = n / 1024;
  Keys job{work.contacts, bodies, keys, n, parts < 1 ? 1 : parts, {}};
  RunOnWorkers(job.parts, Keys::Run, &job);
  bool nan = false;
  for (int32_t part = 0; part < job.parts; ++part) nan |= job.nan[part];
  constexpr int32_t kRadixFrom = 64;
  if (!nan && n >= kRadixFrom && world->solverLanes != 1) {
    SortFloatPair* sorted = work.orderScratch;
    for (int32_t k = 0; k < n; ++k) sorted[k] = SortFloatPair{keys[work.layout[k]], work.layout[k]};
    const int equal = RadixSortFloatPairs(sorted, sorted + n, n);
    if (equal == 0 || EqualKeysCommute(work, sorted, n)) {
      if (equal == 0) {
        work.heapLayoutSort = -1;
      } else if (work.heapLayoutSort < 0) {
        std::memcpy(work.heapLayout, work.layout, sizeof(int32_t) * size_t(n));
        work.heapLayoutSort = pass;
      }
      for (int32_t k = 0; k < n; ++k) work.layout[k] = sorted[k].value;
      return;
    }
  }
  if (work.heapLayoutSort >= 0) {
    int32_t* layout = work.heapLayout;
    for (int sort = work.heapLayoutSort; sort < pass; ++sort) {
      const float* sortKeys = work.keys + size_t(sort) * size_t(n);
      for (int32_t k = 0; k < n; ++k) work.order[k] = SortFloatPair{sortKeys[layout[k]], layout[k]};
      BottomUpHeapSortFloatPairs(work.order, n);  // those sorts had no NaN
      for (int32_t k = 0; k < n; ++k) layout[k] = work.order[k].value;
      ++work.replayedSorts;
    }
    std::memcpy(work.layout, layout, sizeof(int32_t) * size_t(n));
    work.heapLayoutSort = -1;
  }
  for (int32_t k = 0; k < n; ++k) work.order[k] = SortFloatPair{keys[work.layout[k]], work.layout[k]};
  if (nan || world->solverLanes == 1)
    HeapSortKeyPairs(work.order, n);
  else
    BottomUpHeapSortFloatPairs(work.order, n);
  ++work.heapSorts;
  for (int32_t k = 0; k < n; ++k) work.layout[k] = work.order[k].value;
}

namespace {

int32_t IslandRoot(int32_t* parent, int32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// One share of every contact.
void OneShare(SolverWork& work, int32_t contactCount) {
  work.shareCount = 1;
  SolverShare& share = work.shares[0];
  share.contacts = work.layout;
  share.contactCount = contactCount;
  share.wheelCount = work.wheelCount;
  share.batches = work.batches;
  share.fullBatches = work.fullBatches;
  share.batchCount = 0;
  share.spareBody = work.bodyCount;
  share.rebuild = false;
}

}  // namespace

void SetUpShares(PhysicsWorld* world) {
  SolverWork& work = *world->solverWork;
  const int32_t n = world->contactCount;
  OneShare(work, n);
  int32_t threads = world->solverThreads;
  if (threads > kMaxSolverThreads) threads = kMaxSolverThreads;
  // Too little work to be worth the meeting after every pass.
  constexpr int32_t kFewestContacts = 128;
  if (threads < 2 || !work.passes || n < kFewestContacts) return;

  // Islands: contacts joined by their bodies. A contact whose body A is no
  // solver body (a body without mass as A) writes the world's, which every
  // island reads: then there is one share.
  int32_t* parent = work.owner;
  for (int32_t i = 0; i < work.bodyCount; ++i) parent[i] = i;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = work.bodyPairs[2 * i], b = work.bodyPairs[2 * i + 1];
    if (a == 0) return;
    if (b) {
      const int32_t ra = IslandRoot(parent, a), rb = IslandRoot(parent, b);
      if (ra != rb) parent[ra < rb ? rb : ra] = ra < rb ? ra : rb;
    }
  }
  // Each island's work (a wheel contact counts as four), largest first, to
  // the share with the least so far.
  int32_t* weight = work.lastBatch;  // free until the batches are built
  for (int32_t i = 0; i < work.bodyCount; ++i) weight[i] = 0;
  for (int32_t i = 0; i < n; ++i)
    weight[IslandRoot(parent, work.bodyPairs[2 * i])] += work.contacts[i].wheel ? 4 : 1;
  SortPair* islands = work.islands;
  int32_t islandCount = 0;
  for (int32_t i = 1; i < work.bodyCount; ++i)
    if (parent[i] == i && weight[i] > 0) islands[islandCount++] = SortPair{-weight[i], i};
  if (islandCount < 2) return;
  HeapSortPairs(islands, islandCount);
  int64_t load[kMaxSolverThreads] = {};
  int32_t used = 0;
  for (int32_t k = 0; k < islandCount; ++k) {
    int32_t least = 0;
    for (int32_t t = 1; t < threads; ++t)
      if (load[t] < load[least]) least = t;
    load[least] -= islands[k].key;
    weight[islands[k].value] = least;  // the root's share from here on
    if (least + 1 > used) used = least + 1;
  }
  if (used < 2) return;

  work.shareCount = used;
  for (int32_t s = 0; s < used; ++s) {
    work.shares[s].contactCount = 0;
    work.shares[s].wheelCount = 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = weight[IslandRoot(parent, work.bodyPairs[2 * i])];
    work.contactShare[i] = s;
    ++work.shares[s].contactCount;
    work.shares[s].wheelCount += work.contacts[i].wheel ? 1 : 0;
  }
  int32_t listOffset = 0, batchOffset = 0, wordOffset = 0;
  for (int32_t s = 0; s < used; ++s) {
    SolverShare& share = work.shares[s];
    share.contacts = work.shareLists + listOffset;
    share.batches = work.batches + int64_t(batchOffset) * work.passes->batchBytes;
    share.fullBatches = work.fullBatches + wordOffset;
    share.batchCount = 0;
    share.spareBody = work.bodyCount + s;
    share.rebuild = false;
    listOffset += share.contactCount;
    batchOffset += share.contactCount - share.wheelCount + 1;
    wordOffset += (share.contactCount - share.wheelCount) / 64 + 2;
  }
}

bool BuildShares(PhysicsWorld* world) {
  SolverWork& work = *world->solverWork;
  FlushBatches(world);
  const int32_t n = world->contactCount;
  int32_t wheels = 0;
  while (wheels < n && work.contacts[work.layout[wheels]].wheel) ++wheels;
  if (wheels != work.wheelCount) return false;  // a wheel contact after another contact
  if (work.shareCount > 1) {
    // The shares' lists in the layout's order; their wheel contacts come first.
    int32_t* cursor[kMaxSolverThreads];
    for (int32_t s = 0; s < work.shareCount; ++s) cursor[s] = work.shares[s].contacts;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = work.layout[k];
      *cursor[work.contactShare[i]]++ = i;
    }
  }
  for (int32_t s = 0; s < work.shareCount; ++s) work.shares[s].rebuild = true;
  return true;
}

void OrderSolverBodies(PhysicsWorld* world) {
  SolverWork& work = *world->solverWork;
  const int32_t count = work.bodyCount;
  const int32_t n = world->contactCount;
  // Out of memory at the reservation: the bodies keep their numbers.
  if (work.bodyCopyCapacity < count + kMaxSolverThreads ||
      work.massCopyCapacity < count + kMaxSolverThreads || work.ownerCapacity < count)
    return;
  int32_t* renumber = work.owner;  // free once the shares are set up
  for (int32_t i = 1; i < count; ++i) renumber[i] = -1;
  renumber[0] = 0;
  int32_t next = 1;
  auto use = [renumber, &next](int32_t i) {
    if (renumber[i] < 0) renumber[i] = next++;
  };
  for (int32_t s = 0; s < work.shareCount; ++s) {
    const SolverShare& share = work.shares[s];
    for (int32_t k = 0; k < share.contactCount; ++k) {
      const SolverContact& c = work.contacts[share.contacts[k]];
      use(c.a);
      use(c.b);
    }
  }
  for (int32_t i = 1; i < count; ++i) use(i);  // moving bodies without contacts

  // Into the copies, which then take the arrays' place.
  auto reorder = [renumber, count](auto*& array, int32_t& capacity, auto*& copy, int32_t& copyCapacity) {
    for (int32_t i = 0; i < count; ++i) copy[renumber[i]] = array[i];
    for (int32_t i = count; i < count + kMaxSolverThreads; ++i) copy[i] = array[i];  // the spare bodies
    std::swap(array, copy);
    std::swap(capacity, copyCapacity);
  };
  reorder(world->solverBodies, world->solverBodyCapacity, work.bodyCopy, work.bodyCopyCapacity);
  reorder(work.masses, work.massCapacity, work.massCopy, work.massCopyCapacity);

  for (int32_t i = 0; i < n; ++i) {
    SolverContact& c = work.contacts[i];
    c.a = renumber[c.a];
    c.b = renumber[c.b];
    work.bodyPairs[2 * i] = c.a;
    work.bodyPairs[2 * i + 1] = c.b;
  }
  int32_t* slotIndex = world->scratch;
  for (int32_t s = 0; s < world->slotCapacity; ++s)
    if (slotIndex[s] > 0) slotIndex[s] = renumber[slotIndex[s]];
}

bool RunShare(PhysicsWorld* world, SolverShare* share, int pass, float dt) {
  SolverWork& work = *world->solverWork;
  SolverBody* bodies = world->solverBodies;
  if (share->rebuild) {
    share->batchCount =
        work.passes->build(work.contacts, work.bodyPairs, bodies, work.masses,
                           share->contacts + share->wheelCount, share->contactCount - share->wheelCount,
                           share->spareBody, work.lastBatch, share->fullBatches, share->batches);
    share->rebuild = false;
  }
  const float relax = PassRelaxation(pass);
  const float f = 1.0f + relax;
  bool applied = false;
  for (int32_t k = 0; k < share->wheelCount; ++k)
    applied |= TyreStep(world, &world->contacts[work.contacts[share->contacts[k]].index], f, pass, dt);
  applied |= work.passes->run(share->batches, share->batchCount, dt, relax, f);
  return applied;
}

bool RunPassInOrder(PhysicsWorld* world, int pass, float dt) {
  SolverWork& work = *world->solverWork;
  SolverBody* bodies = world->solverBodies;
  const float relax = PassRelaxation(pass);
  const float f = 1.0f + relax;
  bool applied = false;
  for (int32_t k = 0; k < world->contactCount; ++k) {
    SolverContact& c = work.contacts[work.layout[k]];
    if (c.wheel)
      applied |= TyreStep(world, &world->contacts[c.index], f, pass, dt);
    else
      applied |= ContactStep(bodies, work.masses, c, dt, relax, f);
  }
  return applied;
}

void FlushBatches(PhysicsWorld* world) {
  SolverWork& work = *world->solverWork;
  for (int32_t s = 0; s < work.shareCount; ++s) {
    SolverShare& share = work.shares[s];
    if (share.batchCount > 0) work.passes->flush(work.contacts, share.batches, share.batchCount);
    share.batchCount = 0;
  }
}

const SolverBatchPasses* ChooseBatchPasses(int lanes) {
  if (lanes == 1) return nullptr;
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (lanes == 4 || !avx2) return &kSolverBatchPasses4;
  if (lanes == 8) return &kSolverBatchPasses8;
  return &kSolverBatchPasses16;
}
