#include "frame/sort.h"

#include <strings.h>

#include <bit>
#include <cstring>

namespace {

template <class T>
void InsertionSort(T* items, int count, int gap) {
  for (int i = gap; i < count; ++i) {
    T cur = items[i];
    int j = i;
    while (j >= gap && items[j - gap].key > cur.key) {
      items[j] = items[j - gap];
      j -= gap;
    }
    items[j] = cur;
  }
}

}  // namespace

void HeapSortPairs(SortPair* pairs, int count) {
  HeapSortByKey(pairs, count);
}

void InsertionSortPairs(int count, SortPair* pairs) {
  InsertionSort(pairs, count, 1);
}

void InsertionSortFloatPairs(int count, SortFloatPair* pairs) {
  InsertionSort(pairs, count, 1);
}

void ShellSortFloatPairs(SortFloatPair* pairs, int count) {
  for (int gap = count / 2; gap >= 1; gap /= 2) InsertionSort(pairs, count, gap);
}

namespace {

// Float bits made unsigned-ordered: negative values inverted, positive ones
// with the sign bit set.
inline uint32_t OrderedBits(float f) {
  const uint32_t u = std::bit_cast<uint32_t>(f);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}
inline float FloatOfOrderedBits(uint32_t u) {
  return std::bit_cast<float>((u & 0x80000000u) ? (u & 0x7FFFFFFFu) : ~u);
}

}  // namespace

int RadixSortFloatPairs(SortFloatPair* pairs, SortFloatPair* scratch, int count) {
  if (count < 2) return count < 1 || pairs[0].key == pairs[0].key ? 0 : -1;
  // Three digits of 11 bits, the keys made unsigned-ordered in place (their
  // bits kept in the key field) and back at the end.
  constexpr int kBits = 11, kBuckets = 1 << kBits;
  uint32_t counts[3][kBuckets] = {};
  for (int i = 0; i < count; ++i) {
    const float key = pairs[i].key;
    if (key != key) {
      for (int k = 0; k < i; ++k) pairs[k].key = FloatOfOrderedBits(std::bit_cast<uint32_t>(pairs[k].key));
      return -1;
    }
    const uint32_t u = OrderedBits(key);
    pairs[i].key = std::bit_cast<float>(u);
    ++counts[0][u & (kBuckets - 1)];
    ++counts[1][(u >> kBits) & (kBuckets - 1)];
    ++counts[2][u >> (2 * kBits)];
  }
  SortFloatPair* src = pairs;
  SortFloatPair* dst = scratch;
  for (int digit = 0; digit < 3; ++digit) {
    const int shift = kBits * digit;
    uint32_t* c = counts[digit];
    // A digit shared by every key moves nothing.
    if (c[(std::bit_cast<uint32_t>(src[0].key) >> shift) & (kBuckets - 1)] == uint32_t(count)) continue;
    uint32_t sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
      const uint32_t n = c[b];
      c[b] = sum;
      sum += n;
    }
    for (int i = 0; i < count; ++i)
      dst[c[(std::bit_cast<uint32_t>(src[i].key) >> shift) & (kBuckets - 1)]++] = src[i];
    SortFloatPair* t = src;
    src = dst;
    dst = t;
  }
  int equal = 0;
  uint32_t previous = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t u = std::bit_cast<uint32_t>(src[i].key);
    // Neighbours compare equal when their bits are, and -0 (just below 0) with 0.
    if (i > 0) equal += u == previous || (u == 0x80000000u && previous == 0x7FFFFFFFu);
    previous = u;
    pairs[i] = SortFloatPair{FloatOfOrderedBits(u), src[i].value};
  }
  return equal;
}

void BottomUpHeapSortFloatPairs(SortFloatPair* a, int count) {
  // The path of the larger children (the right one only when strictly
  // larger) does not depend on the item sifted; along it the keys do not
  // increase, so the item's place is below the last key it is smaller than,
  // as the heap sort's sift finds it from the top.
  auto sift = [a](int root, int end) {
    const SortFloatPair x = a[root];
    int i = root;
    for (int child = 2 * i + 1; child < end; child = 2 * i + 1) {
      if (child + 1 < end) child += a[child].key < a[child + 1].key ? 1 : 0;
      i = child;
    }
    while (i != root && !(x.key < a[i].key)) i = (i - 1) / 2;
    SortFloatPair carried = x;
    while (i != root) {
      const SortFloatPair up = a[i];
      a[i] = carried;
      carried = up;
      i = (i - 1) / 2;
    }
    a[root] = carried;
  };
  if (count < 2) return;
  for (int i = count / 2 - 1; i >= 0; --i) sift(i, count);
  for (int end = count - 1; end > 0; --end) {
    const SortFloatPair t = a[0];
    a[0] = a[end];
    a[end] = t;
    sift(0, end);
  }
}

int CompareNamesNoCase(const void* a, const void* b) {
  const char* na = *static_cast<const char* const*>(a);
  const char* nb = *static_cast<const char* const*>(b);
  return strcasecmp(na, nb);
}
