/*
 * Checks the broad phase's pair bookkeeping and two of the physics sorts. The pair pool is driven
 * directly through AddPair and RemovePair on a bare world, and the sorts are compared with a plain
 * heap sort. The fixture tests move bodies, step the world, then read the pool back as a set and
 * compare it with what the bodies' stored bounds say. That comparison belongs right after a step,
 * when pool and bounds come from the same positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "frame/sort.h"
#include "physics_fixture.h"

namespace {

using PairSet = std::set<std::pair<int32_t, int32_t>>;

// Walks the pool's used chain and returns its pairs as (lower slot, higher slot). On the way it
// checks that no pair is stored twice and that the chain's length agrees with pairCount. EXPECT is
// used because gtest's ASSERT macros need a function returning void.
PairSet PoolPairs(const PhysicsWorld* w) {
  PairSet out;
  int32_t count = 0;
  for (int32_t e = w->firstUsedPair; e >= 0; e = w->pairPool[e].nextInPool, ++count) {
    auto p = std::make_pair(w->pairPool[e].lowerSlot, w->pairPool[e].higherSlot);
    EXPECT_TRUE(out.insert(p).second) << "duplicate pair " << p.first << "," << p.second;
  }
  EXPECT_EQ(count, w->pairCount);
  return out;
}

// Pairs of bodies whose stored boxes overlap strictly on x and on z.
PairSet BruteForcePairs(const PhysicsWorld* w) {
  // Height plays no part, so boxes far apart on y still count. The inner loop starts after a in
  // the active chain, so a pair comes out once, and {a, b} matches PoolPairs' lower-first order as
  // long as that chain ascends by slot.
  PairSet out;
  for (int32_t a = w->firstActiveSlot; a >= 0; a = w->slots[a].next) {
    for (int32_t b = w->slots[a].next; b >= 0; b = w->slots[b].next) {
      const RigidBody* A = w->slots[a].body;
      const RigidBody* B = w->slots[b].body;
      if (A->boundsMin.x < B->boundsMax.x && B->boundsMin.x < A->boundsMax.x &&
          A->boundsMin.z < B->boundsMax.z && B->boundsMin.z < A->boundsMax.z)
        out.insert({a, b});
    }
  }
  return out;
}

class Broadphase : public phystest::WorldFixture {};

}  // namespace

TEST(PairHash, BucketExamples) {
  EXPECT_EQ(PhysicsWorld::PairBucket(0, 1), 1548);
  EXPECT_EQ(PhysicsWorld::PairBucket(1, 0), 1548);
  EXPECT_EQ(PhysicsWorld::PairBucket(1, 2), 3854);
  EXPECT_EQ(PhysicsWorld::PairBucket(0, 5), 2563);
}

TEST(PairHash, PoolGrowsAndReusesTheLowestEntry) {
  PhysicsWorld w;
  for (int i = 0; i < 2049; ++i) w.AddPair(i, i + 5000);
  EXPECT_EQ(w.pairCount, 2049);
  EXPECT_EQ(w.pairPoolCapacity, 3072);
  EXPECT_EQ(w.firstUsedPair, 0);
  EXPECT_EQ(w.pairPool[0].lowerSlot, 0);
  EXPECT_EQ(w.pairPool[0].higherSlot, 5000);
  for (int i = 2049; i < 4097; ++i) w.AddPair(i, i + 5000);
  EXPECT_EQ(w.pairPoolCapacity, 6144);  // 2048, 3072, 4096, 6144

  w.RemovePair(70000, 70001);  // not in the hash: nothing
  EXPECT_EQ(w.pairCount, 4097);
  w.RemovePair(5000, 0);  // either order
  EXPECT_EQ(w.pairCount, 4096);
  EXPECT_EQ(w.firstUsedPair, 1);
  EXPECT_EQ(w.firstFreePair, 0);
  // Entry 0 was just freed and is the lowest free one, so the new pair lands there and heads the
  // used chain again, linked to entry 1. The slots are passed as 9, 2 and stored as 2, 9.
  w.AddPair(9, 2);
  EXPECT_EQ(w.firstUsedPair, 0);
  EXPECT_EQ(w.pairPool[0].lowerSlot, 2);
  EXPECT_EQ(w.pairPool[0].higherSlot, 9);
  EXPECT_EQ(w.pairPool[0].nextInPool, 1);

  // Removing from the middle keeps the used chain ascending.
  w.RemovePair(10, 5010);
  int32_t prev = -1, n = 0;
  for (int32_t e = w.firstUsedPair; e >= 0; e = w.pairPool[e].nextInPool, ++n) {
    EXPECT_GT(e, prev);
    EXPECT_NE(e, 10);
    prev = e;
  }
  EXPECT_EQ(n, w.pairCount);
}

TEST(PhysicsSorts, SameOrderAsTheReferenceHeapSortEqualKeysIncluded) {
  // The order of equal keys decides the order in which the solver visits its
  // contacts, so it must be the reference heap sort's exactly.
  std::mt19937 rng(3);
  for (int n : {0, 1, 2, 3, 7, 64, 1000, 3001}) {
    for (int distinct : {1, 3, 50, 100000}) {
      std::vector<SortFloatPair> pairs(static_cast<size_t>(n));
      std::vector<SapEndPoint> ends(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        float key = float(rng() % uint32_t(distinct)) * 0.25f - 3.0f;
        // With n = 7 this puts a NaN at index 5. NaN compares false with any number, so the
        // resulting order hangs on how the sort makes its comparisons.
        if (distinct == 50 && i % 97 == 5) key = std::nanf("");
        pairs[size_t(i)] = SortFloatPair{key, i};
        ends[size_t(i)] = SapEndPoint{uint32_t(i), int32_t(rng() % uint32_t(distinct))};
      }
      std::vector<SortFloatPair> refPairs = pairs;
      std::vector<SapEndPoint> refEnds = ends;
      HeapSortByKey(refPairs.data(), n);
      HeapSortByKey(refEnds.data(), n);
      HeapSortKeyPairs(pairs.data(), n);
      SortEndPoints(ends.data(), n);
      for (int i = 0; i < n; ++i) {
        // The payload is compared, not the key: value holds the original index, so swapped equal
        // keys show, and a NaN key would not even equal itself.
        ASSERT_EQ(pairs[size_t(i)].value, refPairs[size_t(i)].value) << n << " " << distinct << " " << i;
        ASSERT_EQ(ends[size_t(i)].slot, refEnds[size_t(i)].slot) << n << " " << distinct << " " << i;
      }
    }
  }
}

TEST_F(Broadphase, BoxesPairWhileTheirIntervalsOverlapOnBothAxes) {
  world->gravity = Vec3{0, 0, 0};
  RigidBody* a = AddBox({0, 5, 0}, {1, 1, 1});
  RigidBody* b = AddBox({3, 5, 0}, {1, 1, 1});
  world->Step(1.0f / 60);
  const auto key = std::make_pair(a->worldSlot, b->worldSlot);
  EXPECT_EQ(PoolPairs(world).count(key), 0u);
  // b now spans 0.4 to 1.4 on x against a's -0.5 to 0.5, and overlaps it on z as well.
  b->position = Vec3{0.9f, 5, 0.2f};
  world->Step(1.0f / 60);
  EXPECT_EQ(PoolPairs(world).count(key), 1u);
  b->position = Vec3{0.9f, 5, 3};  // apart on z only
  world->Step(1.0f / 60);
  EXPECT_EQ(PoolPairs(world).count(key), 0u);
}

TEST_F(Broadphase, RemovalInTheStepOfAnAdditionIsFlushedFirst) {
  world->gravity = Vec3{0, 0, 0};
  RigidBody* a = AddBox({0, 5, 0}, {1, 1, 1});
  world->Step(1.0f / 60);
  world->RemoveBody(a);
  RigidBody* b = AddBox({0.5f, 5, 0}, {1, 1, 1});
  EXPECT_EQ(b->worldSlot, 5);  // a's slot, free again after the flush
  world->Step(1.0f / 60);
  EXPECT_EQ(PoolPairs(world), BruteForcePairs(world));
}

TEST_F(Broadphase, MatchesBruteForceOverRandomMovingBoxes) {
  world->gravity = Vec3{0, 0, 0};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-12.0f, 12.0f), step(-0.6f, 0.6f), size(0.2f, 3.0f);
  std::vector<RigidBody*> pool;
  // Each at its own height: they overlap on x and z but never touch, so the
  // stored boxes stay the ones the step sorted.
  for (int i = 0; i < 120; ++i)
    pool.push_back(
        AddBox({pos(rng), 3.0f + 2.0f * float(i), pos(rng)}, {size(rng), 1, size(rng)}, 1, i < 80));
  for (int round = 0; round < 150; ++round) {
    for (RigidBody* b : pool) {
      b->position.x += step(rng);
      b->position.z += step(rng);
      b->orientation = QuatFromRotationVector(Vec3{0, step(rng) * 3, 0});
      b->sleepState = kSleepAwake;
    }
    for (int k = 0; k < 6; ++k) {
      // The same box may be drawn twice in a round, so a removal and an addition of one body can
      // fall between two steps.
      RigidBody* b = pool[rng() % pool.size()];
      if (b->worldSlot >= 0)
        world->RemoveBody(b);
      else
        world->AddBody(b);
    }
    world->Step(1.0f / 60);
    ASSERT_EQ(PoolPairs(world), BruteForcePairs(world)) << "round " << round;
  }
}
