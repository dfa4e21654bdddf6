// What it costs the collector to take many script sounds at once: N `Sound`
// objects made by Engine.Sound.Load (sound off, so each is a silent record
// on the loaded list at once), then dropped and collected in one full
// collection. Every finaliser takes its record off the loaded list.
//
// The reference in the same run: N removals by value from a vector of N
// pointers (erase of std::remove), newest first as the collector finalises
// them: what a list kept in a vector pays for each record leaving it.
//
// Rows: 10k, 40k and 160k sounds; each prints time_per_sound.
#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/script_sound.h"
#include "frame/script_budget.h"
#include "frame/settings.h"
#include "platform/memory.h"

namespace {

// The time per sound, in seconds (shown with its prefix: "25n" is 25 ns).
void PerSound(benchmark::State& state) {
  state.counters["time_per_sound"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CollectScriptSounds(benchmark::State& state) {
  platform::TuneAllocator();
  const size_t savedLimit = ScriptMemoryLimit;
  const bool savedSound = SoundEnable;
  ScriptMemoryLimit = size_t(1) << 30;
  SoundEnable = false;
  lua_State* L = NewScriptState(size_t(1) << 30);
  luaL_openlibs(L);
  OpenEngineSoundLibrary(L);
  const std::string make = "Kept = {} for i = 1, " + std::to_string(state.range(0)) +
                           " do Kept[i] = Engine.Sound.Load('x.wav') end";
  for (auto _ : state) {
    state.PauseTiming();
    if (luaL_dostring(L, make.c_str()) != 0 || LoadedScriptSoundCount() != size_t(state.range(0)))
      std::abort();
    if (luaL_dostring(L, "Kept = nil") != 0) std::abort();
    state.ResumeTiming();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.PauseTiming();
    if (LoadedScriptSoundCount() != 0) std::abort();
    state.ResumeTiming();
  }
  CloseScriptState(L);
  SoundEnable = savedSound;
  ScriptMemoryLimit = savedLimit;
  PerSound(state);
}
BENCHMARK(BM_CollectScriptSounds)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The reference: every one of N pointers removed by value from a vector of
// them, newest first.
void BM_LinearEraseReference(benchmark::State& state) {
  std::vector<int> records(size_t(state.range(0)));
  std::vector<int*> list;
  for (auto _ : state) {
    state.PauseTiming();
    list.clear();
    for (int& r : records) list.push_back(&r);
    state.ResumeTiming();
    for (auto r = records.rbegin(); r != records.rend(); ++r)
      list.erase(std::remove(list.begin(), list.end(), &*r), list.end());
    benchmark::DoNotOptimize(list.data());
  }
  PerSound(state);
}
BENCHMARK(BM_LinearEraseReference)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
