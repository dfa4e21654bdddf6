// One race frame of the demo race (the coupe and the hauler on the grid) at
// 1280 x 720 on the OpenGL device (Mesa's llvmpipe when headless): the
// engine frame with the whole race frame (simulation step, car camera,
// shadow atlas, scene, car poses and ground shadows, post chain, HUD, sound)
// and the present. ms per frame, and the processor time of all threads per
// frame (cpu_ms_all_threads), which does not depend on what else the
// machine runs, split by thread: the calling thread (main_cpu_ms), the
// rasteriser's (raster_cpu_ms), the physics workers (physics_pool_cpu_ms)
// and the rest (other_cpu_ms). LP_NUM_THREADS is 8 unless set.
//
//   BM_RaceFrameGl        the rear-view mirror off (the player's switch)
//   BM_RaceFrameGlMirror  the same frame with the mirror shown: the
//                         difference is what the mirror's scene pass costs
//   BM_RaceFrameGlDemoDrive  the driving run of the demo ("--race --drive"
//                         at 320 x 240): the demo circuit, four cars, the
//                         town's traffic at full density, the mirror shown,
//                         the scripted drive into the crates beside the road,
//                         the rewind and on; 450 frames of 0.04 s from the
//                         load on. Besides the means, the median and the
//                         longest frame and their ratio (no frame should be
//                         more than a few times the median; the physics
//                         workers have work here)

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "cars/car_record.h"
#include "demo_bench_main.h"
#include "frame/data/data_set.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/demo_drive.h"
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

// Processor time of the process's threads so far, in ms, by kind: read from
// /proc (the scheduler's run time of each thread, in ns).
struct ThreadTimes {
  double main = 0, raster = 0, pool = 0, other = 0;
};

ThreadTimes ReadThreadTimes() {
  ThreadTimes t;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return t;
  const long self = long(gettid());
  while (const dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    char path[300], name[32] = "";
    unsigned long long ns = 0;
    std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
    if (FILE* f = std::fopen(path, "r")) {
      if (!std::fgets(name, sizeof name, f)) name[0] = 0;
      std::fclose(f);
    }
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", e->d_name);
    if (FILE* f = std::fopen(path, "r")) {
      if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
      std::fclose(f);
    }
    const double ms = double(ns) * 1e-6;
    if (std::atol(e->d_name) == self)
      t.main += ms;
    else if (std::strncmp(name, "llvmpipe", 8) == 0)
      t.raster += ms;
    else if (std::strncmp(name, "ec-physics", 10) == 0)
      t.pool += ms;
    else
      t.other += ms;
  }
  closedir(tasks);
  return t;
}

enum class Run { kPlain, kMirror, kDemoDrive };

void RunRaceFrameGl(benchmark::State& state, Run run) {
  const bool mirror = run != Run::kPlain, drive = run == Run::kDemoDrive;
  ResetSettingsToProgramStart();
  g_Windowed = true;
  Xres = drive ? 320 : 1280;
  Yres = drive ? 240 : 720;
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
  RaceInfo = StartRaceInfo = drive ? testsupport::DemoRaceInfo({1, 2, 1, 2}) : testsupport::DemoRaceInfo({1, 2});
  if (drive) {
    // As the command line's race starts it.
    RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;
    RaceInfo.TrafficDensity = StartRaceInfo.TrafficDensity = 100;
    DemoDriveSeconds = 8.0f;
    ArmLaunchRaceStart();
  }
  StartRaceLoader(0);
  while (LoaderBusy.load()) std::this_thread::yield();
  if (!RaceLoaded.load()) {
    state.SkipWithError("the demo race did not load");
    return;
  }
  GameSwitches.MirrorOn = mirror;
  if (drive) GameSwitches.DamageOn = 1;
  // The first frames notice the load and let the post chain settle (and the
  // mirror slide in); the drive is timed from the frame after the one that
  // notices the load (and uploads what the loader made).
  for (int i = 0; i < (drive ? 1 : mirror ? 40 : 5); ++i) {
    EngineFrame();
    EndSceneAndPresent();
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const ThreadTimes start = ReadThreadTimes();
  std::vector<double> frameMs;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    EngineFrame();
    EndSceneAndPresent();
    frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  const ThreadTimes end = ReadThreadTimes();
  getrusage(RUSAGE_SELF, &after);
  const double n = double(state.iterations());
  if (!frameMs.empty()) {
    std::sort(frameMs.begin(), frameMs.end());
    const double median = frameMs[frameMs.size() / 2], longest = frameMs.back();
    state.counters["frame_ms_median"] = median;
    state.counters["frame_ms_max"] = longest;
    state.counters["max_over_median"] = median > 0 ? longest / median : 0.0;
  }
  state.counters["main_cpu_ms"] = (end.main - start.main) / n;
  state.counters["raster_cpu_ms"] = (end.raster - start.raster) / n;
  state.counters["physics_pool_cpu_ms"] = (end.pool - start.pool) / n;
  state.counters["other_cpu_ms"] = (end.other - start.other) / n;
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
  state.counters["cpu_ms_all_threads"] =
      (ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime)) / n;
  state.counters["draws"] = double(DeviceD3D->stats().draw_calls) / n;
  GameSwitches.MirrorOn = 0;
  GameSwitches.DamageOn = 0;
  if (drive) {
    DemoDriveSeconds = 0.0f;
    DisarmLaunchRace();
  }
  RaceUnloaded = false;
  UnloadRace(0);
  FreeCarArray();
  ReleaseRenderer();
  render_fixture::CloseMainWindow();
  SetDirect3DFactory(nullptr);
}

void BM_RaceFrameGl(benchmark::State& state) {
  RunRaceFrameGl(state, Run::kPlain);
}
BENCHMARK(BM_RaceFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RaceFrameGlMirror(benchmark::State& state) {
  RunRaceFrameGl(state, Run::kMirror);
}
BENCHMARK(BM_RaceFrameGlMirror)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RaceFrameGlDemoDrive(benchmark::State& state) {
  RunRaceFrameGl(state, Run::kDemoDrive);
}
BENCHMARK(BM_RaceFrameGlDemoDrive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(450);

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "8", 0);
  return RunOnDemoTree(argc, argv, "bench_race_frame", [](const testsupport::TempDir&) {
    if (g_Data.LoadFile("FrontEnd2/FrontEnd.ds")) benchmark::RunSpecifiedBenchmarks();
  });
}
