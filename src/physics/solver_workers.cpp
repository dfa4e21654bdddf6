// Worker threads of the contact solver's main passes. Islands of contacts
// that share no body are independent, so the shares of the contacts (whole
// islands each, see SetUpShares) run on threads of their own. The workers
// meet after every pass that sorts (the sorts see every contact) and, while
// there are joints, after every pass (the joint pass is the world's); the
// joint pass and the test whether to go on run on the calling thread. So
// every share runs exactly the passes it runs alone. The workers wait for
// the next pass spinning a little, then asleep.

#include <immintrin.h>

#include <atomic>
#include <thread>

#include "physics/solver_internal.h"
#include "physics/world.h"

namespace {

struct SolverPool {
  SolverPool() = default;
  SolverPool(const SolverPool&) = delete;
  SolverPool& operator=(const SolverPool&) = delete;
  ~SolverPool() {
    quit.store(true, std::memory_order_relaxed);
    generation.fetch_add(1, std::memory_order_release);
    generation.notify_all();
    for (int i = 0; i < threadCount; ++i) threads[i].join();
  }

  // Starts workers until `count` exist (worker w runs share w; share 0 runs
  // on the calling thread).
  void Grow(int count) {
    while (threadCount < count) {
      const int share = threadCount + 1;
      const uint32_t seen = generation.load(std::memory_order_relaxed);
      threads[threadCount++] = std::thread([this, share, seen] { Work(share, seen); });
    }
  }

  void Work(int share, uint32_t seen) {
    for (;;) {
      uint32_t now = Await(generation, seen);
      if (quit.load(std::memory_order_relaxed)) return;
      seen = now;
      if (share < shareCount) result[share] = Run(world, &world->solverWork->shares[share], pass, dt, toTheEnd);
      if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.notify_one();
    }
  }

  // Spins a little while `value` holds `old` (the next pass follows soon),
  // then gives the processor away, then sleeps: on a busy machine a spinning
  // thread only keeps the one it waits for from running.
  template <class T>
  static T Await(std::atomic<T>& value, T old) {
    for (int spin = 0; spin < 256; ++spin) {
      const T now = value.load(std::memory_order_acquire);
      if (now != old) return now;
      _mm_pause();
    }
    for (int round = 0; round < 64; ++round) {
      const T now = value.load(std::memory_order_acquire);
      if (now != old) return now;
      std::this_thread::yield();
    }
    for (;;) {
      value.wait(old, std::memory_order_acquire);
      const T now = value.load(std::memory_order_acquire);
      if (now != old) return now;
    }
  }

  std::thread threads[kMaxSolverThreads - 1];
  int threadCount = 0;
  std::atomic<uint32_t> generation{0};
  std::atomic<int32_t> pending{0};
  std::atomic<bool> quit{false};
  // One pass, or every pass from this one on; the result is whether the
  // pass applied an impulse, or the last pass run.
  static int Run(PhysicsWorld* world, SolverShare* share, int pass, float dt, bool toTheEnd) {
    if (!toTheEnd) return RunShare(world, share, pass, dt) ? 1 : 0;
    for (;; ++pass)
      if (!RunShare(world, share, pass, dt) || pass + 1 >= kMaxSolverPasses) return pass;
  }

  // The job, written before the generation moves on.
  PhysicsWorld* world = nullptr;
  int pass = 0;
  float dt = 0;
  bool toTheEnd = false;
  int32_t shareCount = 0;
  int result[kMaxSolverThreads] = {};
};

SolverPool& Pool() {
  static SolverPool pool;
  return pool;
}

}  // namespace

namespace {

// Runs the job on every share, share 0 on the calling thread; the results
// are in pool.result.
SolverPool& RunJob(PhysicsWorld* world, int pass, float dt, bool toTheEnd) {
  SolverWork& work = *world->solverWork;
  SolverPool& pool = Pool();
  pool.Grow(work.shareCount - 1);
  pool.world = world;
  pool.pass = pass;
  pool.dt = dt;
  pool.toTheEnd = toTheEnd;
  pool.shareCount = work.shareCount;
  // Every started worker takes part (those without a share only count down).
  pool.pending.store(pool.threadCount, std::memory_order_relaxed);
  pool.generation.fetch_add(1, std::memory_order_release);
  pool.generation.notify_all();
  pool.result[0] = SolverPool::Run(world, &work.shares[0], pass, dt, toTheEnd);
  for (int32_t left = pool.pending.load(std::memory_order_acquire); left != 0;
       left = pool.pending.load(std::memory_order_acquire))
    SolverPool::Await(pool.pending, left);
  return pool;
}

}  // namespace

bool RunSharesOnWorkers(PhysicsWorld* world, int pass, float dt) {
  const SolverPool& pool = RunJob(world, pass, dt, false);
  bool applied = false;
  for (int32_t s = 0; s < pool.shareCount; ++s) applied |= pool.result[s] != 0;
  return applied;
}

int RunRemainingPassesOnWorkers(PhysicsWorld* world, int pass, float dt) {
  const SolverPool& pool = RunJob(world, pass, dt, true);
  int last = pass;
  for (int32_t s = 0; s < pool.shareCount; ++s)
    if (pool.result[s] > last) last = pool.result[s];
  return last;
}
