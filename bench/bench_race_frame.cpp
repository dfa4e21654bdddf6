// One race frame of the demo race (the coupe and the hauler on the grid) at
// 1280 x 720 on the OpenGL device (Mesa's llvmpipe when headless): the
// engine frame with the whole race frame (simulation step, car camera,
// shadow atlas, scene, car poses and ground shadows, post chain, HUD, sound)
// and the present. ms per frame, and the processor time of all threads per
// frame (cpu_ms_all_threads), which does not depend on what else the
// machine runs. LP_NUM_THREADS is 8 unless set.
//
//   BM_RaceFrameGl        the rear-view mirror off (the player's switch)
//   BM_RaceFrameGlMirror  the same frame with the mirror shown: the
//                         difference is what the mirror's scene pass costs

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <thread>

#include "cars/car_record.h"
#include "demo_bench_main.h"
#include "frame/data/data_set.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/race_load.h"
#include "race/engine_frame.h"
#include "render/frame.h"
#include "render/render_fixture.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "support/demo_race.h"

namespace {

KTB::CF_NDDataSet g_Data;

void RunRaceFrameGl(benchmark::State& state, bool mirror) {
  ResetSettingsToProgramStart();
  g_Windowed = true;
  Xres = 1280;
  Yres = 720;
  SetDirect3DFactory(nullptr);
  render_fixture::OpenMainWindowForGl("BenchRaceFrame");
  if (!InitRenderer()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  EngineLink = EngineLinkRecord{};
  EngineLink.DataSet = &g_Data;
  testsupport::ResetRaceRecords();
  MinFullLoadMs = 0;
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  StartRaceLoader(0);
  while (LoaderBusy.load()) std::this_thread::yield();
  if (!RaceLoaded.load()) {
    state.SkipWithError("the demo race did not load");
    return;
  }
  GameSwitches.MirrorOn = mirror;
  // The first frames notice the load and let the post chain settle (and the
  // mirror slide in).
  for (int i = 0; i < (mirror ? 40 : 5); ++i) {
    EngineFrame();
    EndSceneAndPresent();
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    EngineFrame();
    EndSceneAndPresent();
  }
  getrusage(RUSAGE_SELF, &after);
  const double n = double(state.iterations());
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
  state.counters["cpu_ms_all_threads"] =
      (ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime)) / n;
  state.counters["draws"] = double(DeviceD3D->stats().draw_calls) / n;
  GameSwitches.MirrorOn = 0;
  RaceUnloaded = false;
  UnloadRace(0);
  FreeCarArray();
  ReleaseRenderer();
  render_fixture::CloseMainWindow();
  SetDirect3DFactory(nullptr);
}

void BM_RaceFrameGl(benchmark::State& state) {
  RunRaceFrameGl(state, false);
}
BENCHMARK(BM_RaceFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RaceFrameGlMirror(benchmark::State& state) {
  RunRaceFrameGl(state, true);
}
BENCHMARK(BM_RaceFrameGlMirror)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "8", 0);
  return RunOnDemoTree(argc, argv, "bench_race_frame", [](const testsupport::TempDir&) {
    if (g_Data.LoadFile("FrontEnd2/FrontEnd.ds")) benchmark::RunSpecifiedBenchmarks();
  });
}
