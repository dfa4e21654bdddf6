#pragma once

#include <cstdint>

// Sorts of 8-byte key/value pairs (draw order by distance, race positions, AI
// candidates, model material names). All work in place and never allocate.

struct SortPair {
  int32_t key;
  int32_t value;  // carried along
};

struct SortFloatPair {
  float key;
  int32_t value;  // carried along
};

// Heap sort ascending by keyOf(item); not stable, but its permutation of equal keys is
// fixed (draw order depends on it): max-heap with the children of i at 2i + 1
// and 2i + 2, the right child taken only when its key is strictly larger, a
// parent moved down only below a strictly larger child; the root then goes to
// the end of the shrinking heap until one element is left.
template <class T, class KeyOf>
void HeapSortBy(T* items, int count, KeyOf keyOf) {
  // Sifts items[root] down as a hole: the same moves as swapping it with the
  // larger child step by step, with the item written once at the end.
  auto siftDown = [items, &keyOf](int root, int end) {
    const T item = items[root];
    const auto key = keyOf(item);
    for (;;) {
      int child = 2 * root + 1;
      if (child >= end) break;
      if (child + 1 < end) child += keyOf(items[child]) < keyOf(items[child + 1]) ? 1 : 0;
      if (!(key < keyOf(items[child]))) break;
      items[root] = items[child];
      root = child;
    }
    items[root] = item;
  };
  if (count < 2) return;
  for (int i = count / 2 - 1; i >= 0; --i) siftDown(i, count);
  for (int end = count - 1; end > 0; --end) {
    T t = items[0];
    items[0] = items[end];
    items[end] = t;
    siftDown(0, end);
  }
}

template <class T>
void HeapSortByKey(T* items, int count) {
  HeapSortBy(items, count, [](const T& item) { return item.key; });
}

// Heap sort ascending by integer key (see HeapSortBy for the tie order).
void HeapSortPairs(SortPair* pairs, int count);
// Insertion sorts ascending by key; equal keys keep their order.
void InsertionSortPairs(int count, SortPair* pairs);
void InsertionSortFloatPairs(int count, SortFloatPair* pairs);
// Shell sort ascending by float key with the gaps count/2, count/4, ..., 1.
void ShellSortFloatPairs(SortFloatPair* pairs, int count);
// Radix sort ascending by float key, `scratch` holding `count` pairs; keys of
// the same bits keep their order, -0 goes before 0. Returns the number of
// neighbours with keys that compare equal after the sort (where there are
// none the order is the only ascending one, whatever sort made it), or -1,
// the pairs left unsorted, when a key is NaN.
int RadixSortFloatPairs(SortFloatPair* pairs, SortFloatPair* scratch, int count);
// The heap sort of HeapSortBy with the same permutation, equal keys included,
// for keys without NaN, in about half the comparisons: each sift follows the
// larger children down to a leaf and climbs back to the item's place.
void BottomUpHeapSortFloatPairs(SortFloatPair* pairs, int count);
// qsort comparator over records whose first member points to a text: a
// case-insensitive comparison of the two texts.
int CompareNamesNoCase(const void* a, const void* b);
