#include "frame/sort.h"

#include <strings.h>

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

int CompareNamesNoCase(const void* a, const void* b) {
  const char* na = *static_cast<const char* const*>(a);
  const char* nb = *static_cast<const char* const*>(b);
  return strcasecmp(na, nb);
}
