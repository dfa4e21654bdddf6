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

}  // namespace

int RadixSortFloatPairs(SortFloatPair* pairs, SortFloatPair* scratch, int count) {
  if (count < 2) return count < 1 || pairs[0].key == pairs[0].key ? 0 : -1;
  uint32_t counts[4][256] = {};
  for (int i = 0; i < count; ++i) {
    const float key = pairs[i].key;
    if (key != key) return -1;
    const uint32_t u = OrderedBits(key);
    ++counts[0][u & 0xFF];
    ++counts[1][(u >> 8) & 0xFF];
    ++counts[2][(u >> 16) & 0xFF];
    ++counts[3][u >> 24];
  }
  SortFloatPair* src = pairs;
  SortFloatPair* dst = scratch;
  for (int digit = 0; digit < 4; ++digit) {
    const int shift = 8 * digit;
    uint32_t* c = counts[digit];
    // A digit shared by every key moves nothing.
    if (c[(OrderedBits(src[0].key) >> shift) & 0xFF] == uint32_t(count)) continue;
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const uint32_t n = c[b];
      c[b] = sum;
      sum += n;
    }
    for (int i = 0; i < count; ++i) dst[c[(OrderedBits(src[i].key) >> shift) & 0xFF]++] = src[i];
    SortFloatPair* t = src;
    src = dst;
    dst = t;
  }
  if (src != pairs) std::memcpy(pairs, src, sizeof(SortFloatPair) * size_t(count));
  int equal = 0;
  for (int i = 1; i < count; ++i) equal += pairs[i - 1].key == pairs[i].key;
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
