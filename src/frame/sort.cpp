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

bool RadixSortFloatPairs(SortFloatPair* pairs, SortFloatPair* scratch, int count) {
  if (count < 2) return count < 1 || pairs[0].key == pairs[0].key;
  uint32_t counts[4][256] = {};
  for (int i = 0; i < count; ++i) {
    const float key = pairs[i].key;
    if (key != key) return false;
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
  for (int i = 1; i < count; ++i)
    if (pairs[i - 1].key == pairs[i].key) return false;
  return true;
}

int CompareNamesNoCase(const void* a, const void* b) {
  const char* na = *static_cast<const char* const*>(a);
  const char* nb = *static_cast<const char* const*>(b);
  return strcasecmp(na, nb);
}
