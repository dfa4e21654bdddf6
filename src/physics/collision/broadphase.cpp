// Broadphase: sweep and prune on the x and z axes with insertion sort, kept
// incrementally from step to step, and a hash of the overlapping body pairs.
// Two bodies overlap on an axis exactly when each one's minimum end point
// index is below the other's maximum end point index; a pair exists exactly
// while they overlap on both axes.

#include <cstdint>
#include <cstring>

#include "frame/sort.h"
#include "physics/index_lists.h"
#include "physics/phys_memory.h"
#include "physics/world.h"

namespace {

inline int32_t SlotOf(const SapEndPoint& e) {
  return int32_t(e.slot & ~kEndPointMaxBit);
}
inline bool IsMax(const SapEndPoint& e) {
  return (e.slot & kEndPointMaxBit) != 0;
}

// Open list of body slots kept in the scratch array.
struct OpenList {
  int32_t* items;
  int32_t count;
  void Push(int32_t s) { items[count++] = s; }
  void Remove(int32_t s) {
    for (int32_t i = 0; i < count; ++i) {
      if (items[i] != s) continue;
      for (int32_t j = i + 1; j < count; ++j) items[j - 1] = items[j];
      --count;
      return;
    }
  }
};

// The heap sort may put a body's maximum end before its minimum when both
// have the same key (a body of zero extent); swap such ends back, which keeps
// the array sorted.
void OrderEqualKeyEnds(SapEndPoint* arr, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (!IsMax(arr[i])) continue;
    for (int32_t j = i + 1; j < n && arr[j].key == arr[i].key; ++j) {
      if (arr[j].slot == (arr[i].slot & ~kEndPointMaxBit)) {
        SapEndPoint t = arr[i];
        arr[i] = arr[j];
        arr[j] = t;
        break;
      }
    }
  }
}

// The heap sort of HeapSortByKey (max-heap, children of i at 2i + 1 and
// 2i + 2, the right child only when strictly larger, a parent moved down only
// below a strictly larger child), with the same comparisons and so the same
// order of equal keys, but moving a hole instead of swapping and choosing the
// child without a branch: the solver sorts its contacts four times a step.
template <class T>
void HeapSortKeys(T* items, int count) {
  auto siftDown = [items](int root, int end) {
    const T x = items[root];
    for (;;) {
      int child = 2 * root + 1;
      if (child >= end) break;
      if (child + 1 < end) child += items[child].key < items[child + 1].key ? 1 : 0;
      if (!(x.key < items[child].key)) break;
      items[root] = items[child];
      root = child;
    }
    items[root] = x;
  };
  if (count < 2) return;
  for (int i = count / 2 - 1; i >= 0; --i) siftDown(i, count);
  for (int end = count - 1; end > 0; --end) {
    const T t = items[0];
    items[0] = items[end];
    items[end] = t;
    siftDown(0, end);
  }
}

}  // namespace

void SortEndPoints(SapEndPoint* endPoints, int count) {
  HeapSortKeys(endPoints, count);
}

void HeapSortKeyPairs(SortFloatPair* pairs, int count) {
  HeapSortKeys(pairs, count);
}

int PhysicsWorld::PairBucket(int32_t a, int32_t b) {
  uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
  uint32_t k = (hi << 16) | lo;
  k += ~(k << 15);
  k ^= k >> 10;
  k += k << 3;
  k ^= k >> 6;
  k += ~(k << 11);
  k ^= k >> 16;
  return int(k & 0xFFFu);
}

bool PhysicsWorld::OverlapOnAxis(int32_t a, int32_t b, int axis) const {
  const int32_t* ea = slots[a].endPoint + axis * 2;
  const int32_t* eb = slots[b].endPoint + axis * 2;
  return ea[0] < eb[1] && eb[0] < ea[1];
}

void PhysicsWorld::AddPair(int32_t a, int32_t b) {
  int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  int bucket = PairBucket(lo, hi);
  if (firstFreePair < 0) {
    // 2048, then by a half and by a third in turn: 3072, 4096, 6144, 8192, ...
    int32_t cap =
        pairPoolCapacity == 0 ? 2048 : pairPoolCapacity + ((pairPoolCapacity / 2) & ~(pairPoolCapacity / 4));
    auto* pool = static_cast<BodyPair*>(PhysMalloc(sizeof(BodyPair) * size_t(cap)));
    if (!pool) return;
    if (pairPoolCapacity > 0) std::memcpy(pool, pairPool, sizeof(BodyPair) * size_t(pairPoolCapacity));
    for (int32_t i = pairPoolCapacity; i < cap; ++i) {
      pool[i].lowerSlot = pool[i].higherSlot = -1;
      pool[i].nextInBucket = -2;
      pool[i].nextInPool = i + 1 < cap ? i + 1 : -1;
    }
    firstFreePair = pairPoolCapacity;
    PhysFree(pairPool);
    pairPool = pool;
    pairPoolCapacity = cap;
  }
  int32_t e = firstFreePair;
  BodyPair& p = pairPool[e];
  firstFreePair = p.nextInPool;
  // Every entry below the lowest free one is in use.
  if (e > 0) {
    p.nextInPool = pairPool[e - 1].nextInPool;
    pairPool[e - 1].nextInPool = e;
  } else {
    p.nextInPool = firstUsedPair;
    firstUsedPair = e;
  }
  p.lowerSlot = lo;
  p.higherSlot = hi;
  p.nextInBucket = pairHash[bucket];
  pairHash[bucket] = e;
  ++pairCount;
}

void PhysicsWorld::RemovePair(int32_t a, int32_t b) {
  int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  int bucket = PairBucket(lo, hi);
  int32_t prevInBucket = -1;
  int32_t e = pairHash[bucket];
  while (e >= 0 && !(pairPool[e].lowerSlot == lo && pairPool[e].higherSlot == hi)) {
    prevInBucket = e;
    e = pairPool[e].nextInBucket;
  }
  if (e < 0) return;
  BodyPair& p = pairPool[e];
  if (prevInBucket < 0)
    pairHash[bucket] = p.nextInBucket;
  else
    pairPool[prevInBucket].nextInBucket = p.nextInBucket;
  p.nextInBucket = -2;

  // Out of the used chain: the predecessor is the nearest lower entry in use.
  int32_t successor = p.nextInPool;
  if (e <= firstUsedPair) {
    firstUsedPair = successor;
  } else {
    int32_t pred = e - 1;
    while (pred >= 0 && pairPool[pred].nextInBucket == -2) --pred;
    if (pred >= 0) pairPool[pred].nextInPool = successor;
  }
  InsertAscending(firstFreePair, e, [this](int32_t i) -> int32_t& { return pairPool[i].nextInPool; });
  --pairCount;
}

// Drops the end points of removed bodies (their slots are empty now) and the
// pairs they were part of.
void PhysicsWorld::SweepRemovedEndPoints() {
  const int32_t count = endPointCount;
  OpenList survivors{scratch, 0};
  OpenList removed{scratch + (count - removedEndPointCount) / 2, 0};

  int32_t w = 0;
  for (int32_t r = 0; r < count; ++r) {
    SapEndPoint e = sortedZ[r];
    int32_t s = SlotOf(e);
    if (!slots[s].body) {
      if (!IsMax(e)) {
        for (int32_t i = 0; i < survivors.count; ++i) RemovePair(s, survivors.items[i]);
        for (int32_t i = 0; i < removed.count; ++i) RemovePair(s, removed.items[i]);
        removed.Push(s);
      } else {
        removed.Remove(s);
      }
      continue;
    }
    if (!IsMax(e)) {
      for (int32_t i = 0; i < removed.count; ++i) RemovePair(s, removed.items[i]);
      survivors.Push(s);
    } else {
      survivors.Remove(s);
    }
    sortedZ[w] = e;
    WriteEndPointIndex(e, 1, w);
    ++w;
  }

  w = 0;
  for (int32_t r = 0; r < count; ++r) {
    SapEndPoint e = sortedX[r];
    if (!slots[SlotOf(e)].body) continue;
    if (w != r) {
      sortedX[w] = e;
      WriteEndPointIndex(e, 0, w);
    }
    ++w;
  }
  endPointCount -= removedEndPointCount;
  removedEndPointCount = 0;
}

void PhysicsWorld::FlushBroadphase() {
  if (removedEndPointCount > 0) SweepRemovedEndPoints();
  if (firstReleasedSlot < 0) return;
  // Merge the released slots into the free list, both ascending.
  int32_t a = firstFreeSlot, b = firstReleasedSlot;
  int32_t head = -1, tail = -1;
  while (a >= 0 || b >= 0) {
    int32_t take;
    if (b < 0 || (a >= 0 && a < b)) {
      take = a;
      a = slots[a].next;
    } else {
      take = b;
      b = slots[b].next;
    }
    if (tail < 0)
      head = take;
    else
      slots[tail].next = take;
    tail = take;
  }
  slots[tail].next = -1;
  firstFreeSlot = head;
  firstReleasedSlot = -1;
}

void PhysicsWorld::InsertionSortAxis(SapEndPoint* arr, int axis) {
  const int other = 1 - axis;
  for (int32_t i = 1; i < endPointCount; ++i) {
    if (!(arr[i].key < arr[i - 1].key)) continue;
    SapEndPoint e = arr[i];
    const int32_t se = SlotOf(e);
    const bool eMax = IsMax(e);
    int32_t j = i;
    while (j > 0 && arr[j - 1].key > e.key) {
      SapEndPoint q = arr[j - 1];
      const int32_t sq = SlotOf(q);
      const bool qMax = IsMax(q);
      if (eMax != qMax && se != sq) {
        if (!eMax) {
          // A minimum moved below a maximum: the intervals now overlap here.
          if (OverlapOnAxis(se, sq, other)) AddPair(se, sq);
        } else {
          if (OverlapOnAxis(se, sq, other)) RemovePair(se, sq);
        }
      }
      arr[j] = q;
      WriteEndPointIndex(q, axis, j);
      --j;
    }
    arr[j] = e;
    WriteEndPointIndex(e, axis, j);
  }
}

void PhysicsWorld::InsertPendingEndPoints() {
  const int32_t n = newEndPointCount;
  const SapEndPoint* newZ;
  if (endPointCount == 0) {
    // The first bodies went straight into the sorted arrays.
    SortEndPoints(sortedX, n);
    SortEndPoints(sortedZ, n);
    OrderEqualKeyEnds(sortedX, n);
    OrderEqualKeyEnds(sortedZ, n);
    for (int32_t i = 0; i < n; ++i) {
      WriteEndPointIndex(sortedX[i], 0, i);
      WriteEndPointIndex(sortedZ[i], 1, i);
    }
    endPointCount = n;
    newZ = sortedZ;
  } else {
    SortEndPoints(pendingX, n);
    SortEndPoints(pendingZ, n);
    OrderEqualKeyEnds(pendingX, n);
    OrderEqualKeyEnds(pendingZ, n);
    // x: a plain merge from the back.
    int32_t i = endPointCount - 1, j = n - 1, k = endPointCount + n - 1;
    while (j >= 0) {
      if (i >= 0 && sortedX[i].key > pendingX[j].key) {
        sortedX[k] = sortedX[i--];
      } else {
        sortedX[k] = pendingX[j--];
      }
      WriteEndPointIndex(sortedX[k], 0, k);
      --k;
    }
    // z: from large to small keys a maximum opens a body and a minimum closes
    // it; a new body meets every open existing body and the other way round.
    const int32_t existingBodies = endPointCount / 2;
    OpenList openOld{scratch, 0};
    OpenList openNew{scratch + existingBodies, 0};
    i = endPointCount - 1;
    j = n - 1;
    k = endPointCount + n - 1;
    while (j >= 0 && i >= 0) {
      const bool takeOld = sortedZ[i].key > pendingZ[j].key;
      SapEndPoint e = takeOld ? sortedZ[i--] : pendingZ[j--];
      const int32_t s = SlotOf(e);
      OpenList& own = takeOld ? openOld : openNew;
      OpenList& others = takeOld ? openNew : openOld;
      if (IsMax(e)) {
        for (int32_t o = 0; o < others.count; ++o)
          if (OverlapOnAxis(s, others.items[o], 0)) AddPair(s, others.items[o]);
        own.Push(s);
      } else {
        own.Remove(s);
      }
      sortedZ[k] = e;
      WriteEndPointIndex(e, 1, k);
      --k;
    }
    while (j >= 0) {
      sortedZ[k] = pendingZ[j--];
      WriteEndPointIndex(sortedZ[k], 1, k);
      --k;
    }
    endPointCount += n;
    newZ = pendingZ;
  }

  // Pairs among the new bodies.
  OpenList open{scratch, 0};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = SlotOf(newZ[i]);
    if (!IsMax(newZ[i])) {
      for (int32_t o = 0; o < open.count; ++o) {
        int32_t t = open.items[o];
        if (OverlapOnAxis(s, t, 0) && OverlapOnAxis(s, t, 1)) AddPair(s, t);
      }
      open.Push(s);
    } else {
      open.Remove(s);
    }
  }
  newEndPointCount = 0;
}

void PhysicsWorld::UpdateBroadphase() {
  FlushBroadphase();
  if (endPointCount > 1) {
    InsertionSortAxis(sortedX, 0);
    InsertionSortAxis(sortedZ, 1);
  }
  if (newEndPointCount > 0) InsertPendingEndPoints();
}
