// The physics world's body bookkeeping and the cost of sleeping bodies.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "physics/bench_scenes.h"
#include "physics/physics_scene.h"
#include "physics/rigid_body.h"
#include "physics/shapes.h"
#include "physics/wheel.h"
#include "physics/world.h"
#include "platform/memory.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

// A race world with a ground plane and unit boxes sharing one shape.
struct Scene : phystest::PhysicsScene {
  Scene() {
    box.MakeBox(1, 1, 1);
    AddGround(0);
  }
  RigidBody* Box(const Vec3& p, bool add = true) { return AddBody(&box, p, 1.0f, add); }
  // n boxes resting on the ground on a grid with gaps between them.
  void RestingGrid(int n, float originX, float originZ, float spacing) {
    int side = 1;
    while (side * side < n) ++side;
    for (int i = 0; i < n; ++i)
      Box({originX + float(i % side) * spacing, 0.5f, originZ + float(i / side) * spacing});
  }

  Convex box;
  std::vector<PhysWheel> wheels;
};

// Random add and remove of 1,000 bodies: each add flushes the released slots
// and end points first. A step every 100 operations (not timed) merges the
// new end points.
void BM_AddRemoveRandom(benchmark::State& state) {
  Scene scene;
  std::vector<RigidBody*> pool;
  for (int i = 0; i < 1000; ++i)
    pool.push_back(scene.Box({float(i % 32) * 2.0f, 0.5f, float(i / 32) * 2.0f}, (i & 1) == 0));
  scene.world->Step(kDt);
  std::mt19937 rng(3);
  int ops = 0;
  for (auto _ : state) {
    RigidBody* b = pool[rng() % pool.size()];
    if (b->worldSlot >= 0)
      scene.world->RemoveBody(b);
    else
      scene.world->AddBody(b);
    if (++ops % 100 == 0) {
      state.PauseTiming();
      scene.world->Step(kDt);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddRemoveRandom);

// `awake` wheeled bodies (they never sleep) resting on the ground, plus
// `sleeping` boxes that have fallen asleep on the ground elsewhere.
void StepWorld(benchmark::State& state, int sleeping, int awake) {
  Scene scene;
  scene.RestingGrid(sleeping, -400, -400, 2.0f);
  for (int i = 0; i < 300 && sleeping > 0; ++i) scene.world->Step(kDt);
  scene.wheels.resize(size_t(awake));
  for (int i = 0; i < awake; ++i) {
    RigidBody* b = scene.Box({200.0f + float(i % 10) * 3.0f, 0.5f, 200.0f + float(i / 10) * 3.0f});
    b->wheels = &scene.wheels[size_t(i)];
    b->wheelCount = 1;
  }
  for (int i = 0; i < 60; ++i) scene.world->Step(kDt);
  int asleep = 0;
  for (auto& b : scene.bodies) asleep += b->sleepState >= kSleepAsleep;
  for (auto _ : state) scene.world->Step(kDt);
  state.counters["asleep"] = double(asleep);
  state.counters["contacts"] = double(scene.world->contactCount);
  state.counters["live"] = double(scene.world->liveCount);
  state.counters["pairs"] = double(scene.world->pairCount);
  state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StepAwakeOnly(benchmark::State& state) {
  StepWorld(state, 0, 50);
}
BENCHMARK(BM_StepAwakeOnly)->Unit(benchmark::kMicrosecond);

void BM_StepMostlySleeping(benchmark::State& state) {
  StepWorld(state, 2000, 50);
}
BENCHMARK(BM_StepMostlySleeping)->Unit(benchmark::kMicrosecond);

// The solver's worker threads: a race-like scene of many small islands (64
// cars circling, 64 stacks of four props) and the 1,000-box pile (one island
// once settled), each settled for 600 steps with sleeping off, stepped with
// 1, 2 and 4 threads. Wall time per step, and the processor time per step of
// the threads besides the caller (worker_cpu_ms: the workers' share of the
// passes and whatever their waiting costs); the results are the same with
// any number of threads. Every run settles a scene of its own: there is one
// physics world at a time.
double OtherThreadsCpuMs() {
  double ms = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  const long self = long(gettid());
  while (const dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.' || std::atol(e->d_name) == self) continue;
    char path[300];
    unsigned long long ns = 0;
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", e->d_name);
    if (FILE* f = std::fopen(path, "r")) {
      if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
      std::fclose(f);
    }
    ms += double(ns) * 1e-6;
  }
  closedir(tasks);
  return ms;
}

template <class Scene>
[[gnu::noinline]] void StepWithThreads(benchmark::State& state, std::unique_ptr<Scene> scene) {
  scene->keepAwake = true;
  for (int i = 0; i < 600; ++i) scene->Step();
  scene->world->solverThreads = int32_t(state.range(0));
  const double before = OtherThreadsCpuMs();
  for (auto _ : state) scene->Step();
  state.counters["worker_cpu_ms"] = (OtherThreadsCpuMs() - before) / double(state.iterations());
  state.counters["contacts"] = double(scene->world->contactCount);
}

void BM_IslandsThreads(benchmark::State& state) {
  StepWithThreads(state, std::make_unique<phystest::IslandScene>());
}
BENCHMARK(BM_IslandsThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(120)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PileThreads(benchmark::State& state) {
  StepWithThreads(state, std::make_unique<phystest::BoxScene>(phystest::PileScene()));
}
BENCHMARK(BM_PileThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(60)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
