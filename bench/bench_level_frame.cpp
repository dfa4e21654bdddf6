// The level renderer on the demo scenario, one 1280 x 720 view from the
// scenario's start view:
//  - BM_DrawLevelNull: DrawLevel into the null device, the renderer's own
//    processor time (cells, draw groups, sorting, states, constants, draws).
//    Counters per call: draw calls, state changes (render, sampler and stage
//    states that changed value), texture and shader changes, constant sets,
//    terrain triangles, visible cells.
//  - BM_LevelFrameGl: a whole single-view frame on the OpenGL device (Mesa's
//    llvmpipe when headless): shadow atlas, scene passes, post chain and the
//    present; ms per frame, and the processor time of all threads per frame
//    (cpu_ms_all_threads), which does not depend on what else the machine
//    runs. LP_NUM_THREADS is 8 unless set.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/hooks.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "game/winmain.h"
#include "platform/gfx/gfx.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/demo_tree.h"
#include "render/render_fixture.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/temp_dir.h"
#include "world/draw/level_draw.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The renderer on one backend with the demo scenario loaded and view 0 at
// the start view; released again at the end of the scope.
class DemoScene {
 public:
  explicit DemoScene(bool gl) {
    ResetSettingsToProgramStart();
    g_Windowed = true;
    Xres = kWidth;
    Yres = kHeight;
    AspectFromView = true;
    ViewDistanceLevel = 0;
    SetDirect3DFactory(gl ? nullptr : gfx::CreateNullDirect3D);
    if (gl) render_fixture::OpenMainWindowForGl("BenchLevelFrame");
    if (!InitRenderer()) return;
    RaceInfoRecord race;
    std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Demo");
    race.ScenarioVariant = 1;
    if (!LoadScenario(race, 1)) return;
    WarmUpResources();
    ViewRecord& v = Views[0];
    std::memcpy(v.CamPos, StartCameraPose.position, sizeof v.CamPos);
    std::memcpy(v.CamRot, StartCameraPose.rotation, sizeof v.CamRot);
    v.ProjDist = 1.0f;
    v.WindowParam = 2.0f;
    CurrentView = &v;
    BuildViewProjection(&v, ProjectionMatrix, false);
    BuildViewFrustumPlanes();
    ok_ = true;
  }
  ~DemoScene() {
    UnloadScenario(false);
    ReleaseRenderer();
    render_fixture::CloseMainWindow();
    SetDirect3DFactory(nullptr);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

void BM_DrawLevelNull(benchmark::State& state) {
  DemoScene scene(false);
  if (!scene.ok()) {
    state.SkipWithError("the demo scenario does not load");
    return;
  }
  auto* device = static_cast<gfx::NullDevice*>(DeviceD3D);
  device->ResetStats();
  uint32_t triangles = 0;
  for (auto _ : state) {
    DeviceD3D->BeginScene();
    DrawLevel(true, nullptr);
    DeviceD3D->EndScene();
    device->ClearDraws();
    triangles = LevelDrawCounters.TerrainTriangles;
  }
  const gfx::DeviceStats& s = device->stats();
  const double n = double(state.iterations());
  state.counters["draws"] = double(s.draw_calls) / n;
  state.counters["state_changes"] = double(s.state_changes) / n;
  state.counters["texture_changes"] = double(s.texture_changes) / n;
  state.counters["shader_changes"] = double(s.shader_changes) / n;
  state.counters["constant_sets"] = double(s.constant_sets) / n;
  state.counters["terrain_tris"] = double(triangles);
  state.counters["cells"] = double(VisibleQuadCount);
}
BENCHMARK(BM_DrawLevelNull)->Unit(benchmark::kMicrosecond);

void BM_LevelFrameGl(benchmark::State& state) {
  DemoScene scene(true);
  if (!scene.ok()) {
    state.SkipWithError("no OpenGL device or the demo scenario does not load");
    return;
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    BeginSceneFrame();
    DrawSingleViewFrame(nullptr, nullptr);
    EndSceneAndPresent();
  }
  getrusage(RUSAGE_SELF, &after);
  const gfx::DeviceStats& s = DeviceD3D->stats();
  const double n = double(state.iterations());
  // Processor time of every thread (the rasterizer's included) per frame:
  // what a frame costs whatever else the machine runs.
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
  state.counters["cpu_ms_all_threads"] =
      (ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime)) / n;
  state.counters["draws"] = double(s.draw_calls) / n;
  state.counters["state_changes"] = double(s.state_changes) / n;
}
BENCHMARK(BM_LevelFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  setenv("LP_NUM_THREADS", "8", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  InstallGameHooks();
  const auto& game = model_fixture::DemoTree();
  if (game.empty()) {
    std::fprintf(stderr, "bench_level_frame: the demo-data tool did not write the demo tree\n");
    return 1;
  }
  testsupport::TempDir home;
  testsupport::ScopedEnv env("EMBERCHASE_DATA_HOME", home.str().c_str());
  testsupport::ScopedCurrentDir cwd(game);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
