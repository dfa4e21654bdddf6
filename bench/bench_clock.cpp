#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "platform/memory.h"

// Cost of one read of the installed clock (read every frame by many callers).
static void BM_TimeGetTime(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::TimeGetTime());
}
BENCHMARK(BM_TimeGetTime);

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
