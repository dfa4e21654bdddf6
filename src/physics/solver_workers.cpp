// Worker threads of the world step: jobs split into parts that touch nothing
// in common, part 0 on the calling thread. The contact solver's main passes
// are such jobs: islands of contacts that share no body are independent, so
// the shares of the contacts (whole islands each, see SetUpShares) run on
// threads of their own. The workers meet after every pass that sorts (the
// sorts see every contact) and, while there are joints, after every pass
// (the joint pass is the world's); the joint pass and the test whether to go
// on run on the calling thread. So every share runs exactly the passes it
// runs alone. Between jobs the workers spin a little, then give the
// processor away, then sleep.

#include <immintrin.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "physics/solver_internal.h"
#include "physics/world.h"

namespace {

// How long a waiting thread spins: the passes of a step follow each other
// within tens of microseconds.
constexpr auto kSpinTime = std::chrono::microseconds(20);
constexpr uint64_t kPartsBits = 15;  // more than kMaxSolverThreads

struct WorkerPool {
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() {
    quit.store(true, std::memory_order_relaxed);
    generation.fetch_add(kPartsBits + 1, std::memory_order_release);
    generation.notify_all();
    for (int i = 0; i < threadCount; ++i) threads[i].join();
  }

  // Starts workers until `count` exist (worker w runs part w + 1).
  void Grow(int count) {
    while (threadCount < count) {
      const int part = threadCount + 1;
      const uint64_t seen = generation.load(std::memory_order_relaxed);
      threads[threadCount++] = std::thread([this, part, seen] { Work(part, seen); });
    }
  }

  // The generation word counts the jobs and holds the number of parts of the
  // newest in its low bits: a worker without a part in it reads nothing else
  // and goes on waiting, the others count down when their part is done.
  void Work(int part, uint64_t seen) {
    for (;;) {
      seen = Await(generation, seen);
      if (quit.load(std::memory_order_relaxed)) return;
      if (part >= int(seen & kPartsBits)) continue;
      job(context, part);
      if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.notify_one();
    }
  }

  void Run(int parts, void (*jobFunction)(void*, int), void* jobContext) {
    Grow(parts - 1);
    job = jobFunction;
    context = jobContext;
    pending.store(parts - 1, std::memory_order_relaxed);
    const uint64_t next = ((generation.load(std::memory_order_relaxed) | kPartsBits) + 1) | uint64_t(parts);
    generation.store(next, std::memory_order_release);
    generation.notify_all();
    job(context, 0);
    for (int32_t left = pending.load(std::memory_order_acquire); left != 0;
         left = pending.load(std::memory_order_acquire))
      Await(pending, left);
  }

  // Waits until `value` no longer holds `old` and returns the new value:
  // spinning a little (the next pass follows soon), then giving the
  // processor away a few times (on a busy machine a spinning thread only
  // keeps the one it waits for from running), then asleep.
  template <class T>
  static T Await(std::atomic<T>& value, T old) {
    const auto start = std::chrono::steady_clock::now();
    for (int spin = 1;; ++spin) {
      const T now = value.load(std::memory_order_acquire);
      if (now != old) return now;
      _mm_pause();
      if (spin % 64 == 0 && std::chrono::steady_clock::now() - start > kSpinTime) break;
    }
    for (int round = 0; round < 16; ++round) {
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
  std::atomic<uint64_t> generation{0};
  std::atomic<int32_t> pending{0};
  std::atomic<bool> quit{false};
  // The job, written before the generation moves on.
  void (*job)(void*, int) = nullptr;
  void* context = nullptr;
};

WorkerPool& Pool() {
  static WorkerPool pool;
  return pool;
}

// One main pass, or every pass from this one on, over each share; the result
// is whether the pass applied an impulse, or the last pass run.
struct PassJob {
  PhysicsWorld* world;
  int pass;
  float dt;
  bool toTheEnd;
  int result[kMaxSolverThreads];

  static void Run(void* context, int part) {
    PassJob& job = *static_cast<PassJob*>(context);
    SolverShare* share = &job.world->solverWork->shares[part];
    if (!job.toTheEnd) {
      job.result[part] = RunShare(job.world, share, job.pass, job.dt) ? 1 : 0;
      return;
    }
    for (int pass = job.pass;; ++pass)
      if (!RunShare(job.world, share, pass, job.dt) || pass + 1 >= kMaxSolverPasses) {
        job.result[part] = pass;
        return;
      }
  }
};

}  // namespace

void RunOnWorkers(int parts, void (*job)(void* context, int part), void* context) {
  if (parts <= 1) {
    job(context, 0);
    return;
  }
  Pool().Run(parts > kMaxSolverThreads ? kMaxSolverThreads : parts, job, context);
}

bool RunSharesOnWorkers(PhysicsWorld* world, int pass, float dt) {
  PassJob job{world, pass, dt, false, {}};
  const int shares = world->solverWork->shareCount;
  RunOnWorkers(shares, PassJob::Run, &job);
  bool applied = false;
  for (int s = 0; s < shares; ++s) applied |= job.result[s] != 0;
  return applied;
}

int RunRemainingPassesOnWorkers(PhysicsWorld* world, int pass, float dt) {
  PassJob job{world, pass, dt, true, {}};
  const int shares = world->solverWork->shareCount;
  RunOnWorkers(shares, PassJob::Run, &job);
  int last = pass;
  for (int s = 0; s < shares; ++s)
    if (job.result[s] > last) last = job.result[s];
  return last;
}
