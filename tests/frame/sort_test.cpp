/*
 * Checks the sort routines of "frame/sort.h" in three ways: against results worked out by hand,
 * against order rules on random input, and against one another. HeapSortByKey is the reference for
 * the radix sort and the bottom-up heap sort. Each pair carries a value the sorts must move along
 * with its key, and that value shows how ties came out. The generators have fixed seeds, so a
 * failure repeats on the next run.
 */
#include "frame/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

TEST(Sort, HeapSortTieOrderIsFixed) {
  // Keys 1, 0, 1, 0, 1 with values 0..4. Worked by hand through the heap:
  // build [1:0 1:4 1:2 0:3 0:1], then the extractions leave 0:1 0:3 1:2 1:4 1:0.
  SortPair p[5] = {{1, 0}, {0, 1}, {1, 2}, {0, 3}, {1, 4}};
  HeapSortPairs(p, 5);
  const int keys[5] = {0, 0, 1, 1, 1};
  // The heap sort is not stable: the three pairs of key 1 go in as 0, 2, 4 and come out as 2, 4,
  // 0. Checking the keys alone would miss a change in that order.
  const int values[5] = {1, 3, 2, 4, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p[i].key, keys[i]) << i;
    EXPECT_EQ(p[i].value, values[i]) << i;
  }
}

TEST(Sort, AllSortsOrderRandomInput) {
  std::mt19937 rng(5);
  // Sizes 0 and 1 only show that the calls return, as the loop over neighbours starts at 1. With
  // 100 pairs and 20 possible keys, ties are certain.
  for (int n : {0, 1, 2, 3, 17, 100}) {
    std::vector<SortPair> a(n);
    std::vector<SortFloatPair> f(n);
    for (int i = 0; i < n; ++i) {
      // The cast comes before the subtraction, so a remainder of 3 gives -7 and does not wrap as
      // unsigned.
      a[i] = {int32_t(rng() % 20) - 10, i};
      f[i] = {float(int(rng() % 20)) * 0.5f - 3.0f, i};
    }
    auto heap = a, ins = a;
    auto fins = f, shell = f;
    HeapSortPairs(heap.data(), n);
    InsertionSortPairs(n, ins.data());
    InsertionSortFloatPairs(n, fins.data());
    ShellSortFloatPairs(shell.data(), n);
    for (int i = 1; i < n; ++i) {
      EXPECT_LE(heap[i - 1].key, heap[i].key);
      EXPECT_LE(ins[i - 1].key, ins[i].key);
      EXPECT_LE(fins[i - 1].key, fins[i].key);
      EXPECT_LE(shell[i - 1].key, shell[i].key);
      // Insertion sorts are stable.
      if (ins[i - 1].key == ins[i].key) {
        EXPECT_LT(ins[i - 1].value, ins[i].value);
      }
      if (fins[i - 1].key == fins[i].key) {
        EXPECT_LT(fins[i - 1].value, fins[i].value);
      }
    }
  }
}

TEST(Sort, InsertionSortKeepsEqualKeysInOrder) {
  SortPair p[4] = {{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}};
  InsertionSortPairs(4, p);
  const SortPair expect[4] = {{1, 'b'}, {2, 'd'}, {3, 'a'}, {3, 'c'}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i].key, expect[i].key);
    EXPECT_EQ(p[i].value, expect[i].value);
  }
}

TEST(Sort, CompareNamesNoCaseSortsNamedRecords) {
  struct Named {
    const char* name;
    int id;
  };
  Named n[3] = {{"wheel", 0}, {"Body", 1}, {"BODY", 2}};
  std::qsort(n, 3, sizeof(Named), CompareNamesNoCase);
  // Only the last place is fixed: "Body" and "BODY" compare equal, and qsort promises no order for
  // equal elements.
  EXPECT_STREQ(n[2].name, "wheel");
  EXPECT_EQ(CompareNamesNoCase(&n[0], &n[1]), 0);
}

TEST(Sort, RadixSortOfDistinctFloatKeysMatchesTheHeapSort) {
  std::mt19937 rng(9);
  const float specials[] = {0.0f, -1e-40f, 1e-40f, -3.0e38f, 3.0e38f, -INFINITY, INFINITY, 1.0f, -1.0f};
  for (int n : {2, 5, 63, 64, 300, 5000}) {
    std::vector<SortFloatPair> pairs;
    for (float s : specials)
      if (int(pairs.size()) < n) pairs.push_back({s, int32_t(pairs.size())});
    std::uniform_real_distribution<float> wide(-50.0f, 50.0f);
    while (int(pairs.size()) < n) {
      // Narrow keys share their high bytes; wide ones do not.
      float key = pairs.size() % 2 ? wide(rng) : -0.01f + float(rng() % 100000) * 1e-7f;
      // A repeated key is dropped and drawn again. Distinct keys have just one sorted order, so
      // the stable radix sort and the unstable heap sort must agree on the values too.
      bool taken = false;
      for (const SortFloatPair& p : pairs) taken |= p.key == key;
      if (!taken) pairs.push_back({key, int32_t(pairs.size())});
    }
    std::shuffle(pairs.begin(), pairs.end(), rng);
    auto heap = pairs;
    std::vector<SortFloatPair> scratch(static_cast<size_t>(n));
    HeapSortByKey(heap.data(), n);
    ASSERT_EQ(RadixSortFloatPairs(pairs.data(), scratch.data(), n), 0) << n;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(pairs[size_t(i)].key, heap[size_t(i)].key) << n << " " << i;
      EXPECT_EQ(pairs[size_t(i)].value, heap[size_t(i)].value) << n << " " << i;
    }
  }
}

TEST(Sort, RadixSortCountsEqualKeysKeepsTheirOrderAndRefusesNaN) {
  struct Case {
    std::vector<float> keys;
    // Counts equal neighbours after the sort: three keys of -1 give 2.
    int equal;                    // -1: NaN
    std::vector<int32_t> values;  // order after the sort
  } cases[] = {
      {{}, 0, {}},
      {{2.0f}, 0, {0}},
      {{NAN}, -1, {}},
      {{3.0f, 1.0f, 2.0f}, 0, {1, 2, 0}},
      {{3.0f, 1.0f, 3.0f}, 1, {1, 0, 2}},
      {{0.0f, 5.0f, -0.0f}, 1, {2, 0, 1}},  // -0 equals 0 and sorts first
      {{1.0f, NAN, 2.0f}, -1, {}},
      {{-1.0f, -1.0f, -1.0f}, 2, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const int n = int(c.keys.size());
    std::vector<SortFloatPair> pairs, scratch(c.keys.size() + 1);
    for (int i = 0; i < n; ++i) pairs.push_back({c.keys[size_t(i)], i});
    EXPECT_EQ(RadixSortFloatPairs(pairs.data(), scratch.data(), n), c.equal) << n;
    // The NaN cases list no values, so only their return value is checked.
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(pairs[i].value, c.values[i]) << n << " " << i;
  }
}

TEST(Sort, BottomUpHeapSortKeepsTheHeapSortsOrderOfEqualKeys) {
  std::mt19937 rng(11);
  for (int n : {0, 1, 2, 3, 7, 64, 513, 4000}) {
    for (int distinct : {1, 3, 50, 1 << 20}) {
      std::vector<SortFloatPair> pairs;
      // Steps of a quarter are exact in a float at this size, so ties come only from equal draws.
      for (int i = 0; i < n; ++i) pairs.push_back({float(int(rng() % uint32_t(distinct))) * 0.25f - 2.0f, i});
      auto heap = pairs;
      HeapSortByKey(heap.data(), n);
      BottomUpHeapSortFloatPairs(pairs.data(), n);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(pairs[size_t(i)].key, heap[size_t(i)].key) << n << " " << distinct << " " << i;
        ASSERT_EQ(pairs[size_t(i)].value, heap[size_t(i)].value) << n << " " << distinct << " " << i;
      }
    }
  }
}
