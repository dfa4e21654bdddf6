// The level renderer on the demo scenario, one 1280 x 720 view from the
// scenario's start view, and on a dense forest:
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
//  - BM_ForestDrawLevelNull/instanced:1 and /instanced:0: DrawLevel of one
//    view into the null device over a forest of 2000 trees (1800 impostor
//    trees, 200 tree models) and 200 objects, with geometry instancing and
//    without it (one draw per impostor and group). Counters: draws,
//    impostor instances, object-list length, impostor batches.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "demo_bench_main.h"
#include "frame/math3d.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/hooks.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "game/winmain.h"
#include "platform/gfx/gfx.h"
#include "platform/memory.h"
#include "platform/paths.h"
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
#include "world/draw/object_list.h"
#include "writers/mtl_writer.h"
#include "writers/scenario_tree_writer.h"
#include "writers/tree_writer.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The benchmarks' settings: a 1280 x 720 window, view-distance level 0.
void BenchSettings() {
  ResetSettingsToProgramStart();
  g_Windowed = true;
  Xres = kWidth;
  Yres = kHeight;
  AspectFromView = true;
  ViewDistanceLevel = 0;
}

// Loads scenario `name` (variant 1), warms it up and makes view 0 current
// at `eye` with `rotation` (read after the load: they may be the
// scenario's start view).
bool LoadAndAim(const char* name, const float* eye, const float* rotation) {
  RaceInfoRecord race;
  std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "%s", name);
  race.ScenarioVariant = 1;
  if (!LoadScenario(race, 1)) return false;
  WarmUpResources();
  ViewRecord& v = Views[0];
  std::memcpy(v.CamPos, eye, sizeof v.CamPos);
  std::memcpy(v.CamRot, rotation, sizeof v.CamRot);
  v.ProjDist = 1.0f;
  v.WindowParam = 2.0f;
  CurrentView = &v;
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();
  return true;
}

// The renderer on one backend with the demo scenario loaded and view 0 at
// the start view; released again at the end of the scope.
class DemoScene {
 public:
  explicit DemoScene(bool gl) {
    BenchSettings();
    SetDirect3DFactory(gl ? nullptr : gfx::CreateNullDirect3D);
    if (gl) render_fixture::OpenMainWindowForGl("BenchLevelFrame");
    ok_ = InitRenderer() && LoadAndAim("Demo", StartCameraPose.position, StartCameraPose.rotation);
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

// ---- The forest ------------------------------------------------------------------------

const testsupport::TempDir* g_Home = nullptr;

float ForestGround(float x, float z) {
  return 25.0f * std::sin(x / 700.0f) + 15.0f * std::cos(z / 900.0f);
}

// "Scenarios\Forest\V1": 4 x 4 cells with the tree writer's objects, 1800
// impostor trees and 200 tree models ahead of a camera at the southern
// edge, and 200 objects among them. Written once, kept for the process.
const std::filesystem::path& ForestTree() {
  static std::unique_ptr<testsupport::TempDir> dir;
  if (dir) return dir->path();
  dir = std::make_unique<testsupport::TempDir>();
  testsupport::ScenarioSetOptions options;
  options.name = "Forest";
  options.width = options.height = 4;
  options.terrainHeight = ForestGround;
  testsupport::ScenarioTree t = testsupport::MakeScenarioTree(options);
  auto& qad = t.set.qad;
  const std::string objects = t.set.Folder() + "Objects/";
  qad.types.push_back(testsupport::QadObjectType{"XYFichte", 17, 0, 0, "", ""});
  const uint16_t spruce = uint16_t(qad.types.size() - 1);
  qad.types.push_back(testsupport::QadObjectType{"XYBuche", 16, 0, 0, "", ""});
  const uint16_t beech = uint16_t(qad.types.size() - 1);
  t.extra.emplace_back(objects + "Fichte.trx",
                       testsupport::BuildTrx(testsupport::MakeImpostorTree(80, 55, 24, 22)));
  t.extra.emplace_back(objects + "Fichte.MTL",
                       testsupport::BuildMtl(testsupport::MakeImpostorMtl("Stamm.tga", "Nadeln.tga")));
  t.extra.emplace_back(objects + "Buche.tree", testsupport::BuildTree(testsupport::MakeTree(
                                                   70, 45, 40, 16, "Rinde.tga", "Laub.tga")));
  for (const char* name : {"Stamm", "Nadeln", "Rinde", "Laub"})
    t.extra.emplace_back(objects + "Textures/" + name + ".PTX", testsupport::SolidPtx(0xFF406020));

  // Every placement binned into its cell.
  std::vector<std::vector<testsupport::QadPlacedObject>> cells(qad.cells.size());
  for (size_t c = 0; c < qad.cells.size(); ++c)
    for (uint16_t k = 0; k < qad.cells[c].placedCount; ++k)
      cells[c].push_back(qad.placed[size_t(qad.cells[c].firstPlaced) + k]);
  uint32_t seed = 12345;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
  };
  auto place = [&](uint16_t type, float x, float z, float scale) {
    testsupport::QadPlacedObject p;
    p.type = type;
    p.position[0] = x;
    p.position[1] = ForestGround(x, z);
    p.position[2] = z;
    p.scale = scale;
    const float yaw = random(0.0f, 6.2831853f);
    p.orientation[1] = std::sin(yaw * 0.5f);
    p.orientation[3] = std::cos(yaw * 0.5f);
    const int col = std::min(3, std::max(0, int(std::floor(x / 1024.0f)) + 2));
    const int row = std::min(3, std::max(0, int(std::floor(z / 1024.0f)) + 2));
    cells[size_t(row * 4 + col)].push_back(p);
  };
  for (int i = 0; i < 1800; ++i) place(spruce, random(-2000, 2000), random(-1500, 2000), random(0.8f, 1.2f));
  for (int i = 0; i < 200; ++i) place(beech, random(-1500, 1500), random(-1900, -900), random(0.8f, 1.2f));
  // The writer's houses, pylons and start banner (33) and as many more
  // houses and pylons again.
  for (int i = 0; i < 167; ++i) place(uint16_t(i % 2), random(-1800, 1800), random(-1800, 1800), 1.0f);
  qad.placed.clear();
  for (size_t c = 0; c < cells.size(); ++c) {
    qad.cells[c].firstPlaced = uint16_t(qad.placed.size());
    qad.cells[c].placedCount = uint16_t(cells[c].size());
    qad.placed.insert(qad.placed.end(), cells[c].begin(), cells[c].end());
  }
  for (const auto& [path, bytes] : t.Files()) dir->Write(path, bytes);
  return dir->path();
}

// The renderer on the null device (with or without geometry instancing) in
// the forest's tree, the forest loaded and view 0 over its southern edge.
class ForestScene {
 public:
  explicit ForestScene(bool instancing) : cwd_(ForestTree()) {
    BenchSettings();
    config_ = std::filesystem::path(platform::GameDataFolderIn(g_Home->str())) / "Config.ini";
    std::filesystem::create_directories(config_.parent_path());
    if (!instancing) std::ofstream(config_) << "[Resolution]\r\nDisableGInst=1\r\n";
    SetDirect3DFactory(gfx::CreateNullDirect3D);
    if (!InitRenderer() || GeometryInstancing != instancing) return;
    // Over the southern edge, looking north across the forest.
    const float eye[3] = {0.0f, ForestGround(0.0f, -2300.0f) + 120.0f, -2300.0f};
    const float ahead[3] = {0.0f, -0.12f, 1.0f};
    float rotation[9];
    MatrixLookDir3(rotation, ahead);
    ok_ = LoadAndAim("Forest", eye, rotation);
  }
  ~ForestScene() {
    UnloadScenario(false);
    ReleaseRenderer();
    SetDirect3DFactory(nullptr);
    std::error_code ec;
    std::filesystem::remove(config_, ec);
  }
  bool ok() const { return ok_; }

 private:
  testsupport::ScopedCurrentDir cwd_;
  std::filesystem::path config_;
  bool ok_ = false;
};

void BM_ForestDrawLevelNull(benchmark::State& state) {
  const bool instancing = state.range(0) != 0;
  ForestScene scene(instancing);
  if (!scene.ok()) {
    state.SkipWithError("the forest does not load");
    return;
  }
  auto* device = static_cast<gfx::NullDevice*>(DeviceD3D);
  device->ResetStats();
  uint32_t impostors = 0, listed = 0;
  int32_t batches = 0;
  for (auto _ : state) {
    DeviceD3D->BeginScene();
    DrawLevel(true, nullptr);
    DeviceD3D->EndScene();
    EndSceneAndPresent();  // the frame's dynamic buffers start over
    device->ClearDraws();
    impostors = LevelDrawCounters.ImpostorInstances;
    listed = LevelDrawCounters.ObjectListLength;
    batches = ImpostorBatchCount;
  }
  const gfx::DeviceStats& s = device->stats();
  const double n = double(state.iterations());
  state.counters["draws"] = double(s.draw_calls) / n;
  state.counters["instanced_draws"] = double(s.instanced_draws) / n;
  state.counters["impostors"] = double(impostors);
  state.counters["object_list"] = double(listed);
  state.counters["impostor_list"] = double(batches);
}
BENCHMARK(BM_ForestDrawLevelNull)->ArgName("instanced")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "8", 0);
  return RunOnDemoTree(argc, argv, "bench_level_frame", [](const testsupport::TempDir& home) {
    g_Home = &home;
    benchmark::RunSpecifiedBenchmarks();
  });
}
