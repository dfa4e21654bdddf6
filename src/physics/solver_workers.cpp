// Worker threads of the world step: jobs split into parts that touch nothing
// in common, part 0 on the calling thread. The contact solver's main passes
// are such jobs: islands of contacts that share no body are independent, so
// the shares of the contacts (whole islands each, see SetUpShares) run on
// threads of their own. The workers meet after every pass that sorts (the
// sorts see every contact) and, while there are joints, after every pass
// (the joint pass is the world's); the joint pass and the test whether to go
// on run on the calling thread. So every share runs exactly the passes it
// runs alone, whichever thread runs it.
//
// An idle worker sleeps on a futex and takes no processor time: a job wakes
// as many workers as it has parts beyond the caller's, each takes the next
// free part, and the last to finish wakes the caller if it went to sleep.
// The machine's other work (the rasteriser's threads above all) gets every
// core the step does not use.

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <immintrin.h>

#include <atomic>
#include <climits>
#include <thread>

#include "physics/solver_internal.h"
#include "physics/world.h"

namespace {

// How often the caller looks at the count of parts left before it goes to
// sleep: the workers' parts are about as long as its own.
constexpr int kCallerSpins = 256;
// The high bit of the count of parts left: the caller sleeps on the count.
constexpr uint32_t kCallerAsleep = 0x80000000u;
// A claim: the job's number of parts above kClaimBits, the next part below.
constexpr uint32_t kClaimBits = 16;
constexpr uint32_t kClaimMask = (1u << kClaimBits) - 1;

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

struct WorkerPool {
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() {
    quit.store(true, std::memory_order_relaxed);
    generation.fetch_add(1, std::memory_order_release);
    FutexWake(generation, INT_MAX);
    for (int i = 0; i < threadCount; ++i) threads[i].join();
  }

  // Starts workers until `count` exist.
  void Grow(int count) {
    while (threadCount < count) {
      const uint32_t seen = generation.load(std::memory_order_relaxed);
      threads[threadCount] = std::thread([this, seen] { Work(seen); });
      char name[16] = "ec-physics-1";  // worker 1 to 7
      name[11] = char('1' + threadCount);
      pthread_setname_np(threads[threadCount].native_handle(), name);
      ++threadCount;
    }
  }

  // A worker sleeps until the generation moves on, then takes parts of the
  // newest job while there are any.
  void Work(uint32_t seen) {
    for (;;) {
      uint32_t now = generation.load(std::memory_order_acquire);
      while (now == seen) {
        FutexWait(generation, seen);
        now = generation.load(std::memory_order_acquire);
      }
      seen = now;
      if (quit.load(std::memory_order_relaxed)) return;
      // A claim holds the job's number of parts and the part taken; a claim
      // that comes too late for its job finds no part left.
      const uint32_t claim = claims.fetch_add(1, std::memory_order_acq_rel);
      const int part = int(claim & kClaimMask);
      if (part >= int(claim >> kClaimBits)) continue;
      job(context, part);
      const uint32_t before = pending.fetch_sub(1, std::memory_order_acq_rel);
      if (before == (kCallerAsleep | 1u)) FutexWake(pending, 1);
    }
  }

  void Run(int partCount, void (*jobFunction)(void*, int), void* jobContext) {
    Grow(partCount - 1);
    job = jobFunction;
    context = jobContext;
    pending.store(uint32_t(partCount - 1), std::memory_order_relaxed);
    claims.store(uint32_t(partCount) << kClaimBits | 1u, std::memory_order_release);
    generation.fetch_add(1, std::memory_order_release);
    FutexWake(generation, partCount - 1);
    job(context, 0);
    // The workers' parts take about as long as this one: a short look, then
    // asleep until the last of them is done.
    for (int spin = 0; spin < kCallerSpins; ++spin) {
      if (pending.load(std::memory_order_acquire) == 0) return;
      _mm_pause();
    }
    uint32_t left = pending.fetch_or(kCallerAsleep, std::memory_order_acq_rel) | kCallerAsleep;
    while (left != kCallerAsleep) {
      FutexWait(pending, left);
      left = pending.load(std::memory_order_acquire);
    }
    pending.store(0, std::memory_order_relaxed);
  }

  std::thread threads[kMaxSolverThreads - 1];
  int threadCount = 0;
  std::atomic<uint32_t> generation{0};
  std::atomic<uint32_t> pending{0};
  std::atomic<uint32_t> claims{0};
  std::atomic<bool> quit{false};
  // The job, written before the claims are reset.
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
