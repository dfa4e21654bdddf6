// The game's frame beside its floor on the OpenGL device (Mesa's llvmpipe
// when headless), stage by stage, in one process:
//  - BM_FloorFrame: the floor. The renderer's own targets (the shadow atlas,
//    the HDR scene target and its depth, the post targets, the back buffer:
//    their sizes and formats are whatever the renderer made), the frame's
//    pass list with a trivial program (a texture copy; depth only into the
//    atlas), one screen-filling draw per pass, so each target is covered as
//    often as the game's frame covers it.
//  - BM_RaceFrame: the demo race's engine frame and present; then, outside
//    the frame's time, its shadow atlas, bloom chain and composite once more
//    each on their own, so that each stage has its own figure.
//  - BM_LevelFrame: the demo scenario's single-view frame from its start
//    view (the level view of the menus), with the same stage figures.
// Every stage ends with glFinish, so the rasteriser's threads have done
// their part before the processor time of the process is read: the counters
// are ms of processor time (all threads) per frame: atlas, scene (the frame
// less the other stages), post (bright pass, bloom, luminance, glare), comp
// (the composite), present and frame (the whole). Arguments: width, height
// and LP_NUM_THREADS. After the run a table gives each frame's ratio to its
// floor per stage.
// With FRAME_FLOOR_MARKS=1 the game's frames are also split at the steps
// they report to the call trace (each step ends with glFinish, which slows
// the frame): processor ms per frame from each step to the next, printed per
// configuration after the run.

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cars/car_record.h"
#include "demo_bench_main.h"
#include "frame/call_trace.h"
#include "frame/data/data_set.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/race_load.h"
#include "game/scenario_preview.h"
#include "race/engine_frame.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/post_process.h"
#include "render/render_fixture.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/demo_race.h"

namespace gfx = platform::gfx;

namespace {

KTB::CF_NDDataSet g_Data;

enum Stage { kAtlas, kScene, kPost, kComp, kPresent, kFrame, kStages };
const char* const kStageNames[kStages] = {"atlas", "scene", "post", "comp", "present", "frame"};
enum Kind { kFloor, kRace, kLevel, kKinds };
const char* const kKindNames[kKinds] = {"floor", "race", "level"};

// Processor time of the whole process (every thread), ms.
double CpuMs(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Stage times of one configuration, summed over the frames.
struct StageSums {
  double cpu[kStages] = {};
  double frames = 0;
};
std::map<std::tuple<int, int, int, int>, StageSums> g_Results;  // kind, w, h, threads

// Times one stage: cpu ms and wall seconds to its glFinish.
struct StageClock {
  double cpu = CpuMs();
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double Lap(double* wallSeconds = nullptr) {
    glFinish();
    const double now = CpuMs();
    const auto t = std::chrono::steady_clock::now();
    const double d = now - cpu;
    if (wallSeconds) *wallSeconds += std::chrono::duration<double>(t - wall).count();
    cpu = now;
    wall = t;
    return d;
  }
};

void Settings(int w, int h, int threads) {
  ResetSettingsToProgramStart();
  g_Windowed = true;
  Xres = w;
  Yres = h;
  AspectFromView = true;
  ViewDistanceLevel = 0;
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  SetDirect3DFactory(nullptr);
}

// ---- Steps of the game's frame ------------------------------------------------

// Processor time of the calling thread alone, ms.
double ThreadCpuMs() {
  return CpuMs(RUSAGE_THREAD);
}

struct MarkProfile {
  std::map<std::string, double> cpu;      // step label -> ms, summed over the frames
  std::vector<std::string> order;         // the labels in the order of the frame
  std::map<std::string, int> seen;        // times each step came in this frame
  std::map<std::string, double> mainCpu;  // of it, the main thread's own
  std::string label;                      // the step running now
  double since = 0, mainSince = 0;
  double frames = 0;
};
MarkProfile* g_Marks = nullptr;
std::map<std::tuple<int, int, int, int>, MarkProfile> g_MarkResults;

void OnMark(const char* entry, void*) {
  if (!g_Marks) return;
  const double mainNow = ThreadCpuMs();  // before glFinish, which waits for the rasteriser
  glFinish();
  const double now = CpuMs();
  if (!g_Marks->label.empty()) {
    auto [it, added] = g_Marks->cpu.try_emplace(g_Marks->label, 0.0);
    if (added) g_Marks->order.push_back(g_Marks->label);
    it->second += now - g_Marks->since;
    g_Marks->mainCpu[g_Marks->label] += mainNow - g_Marks->mainSince;
  }
  // A step that comes more than once in a frame is told apart by its count.
  const int n = ++g_Marks->seen[entry];
  g_Marks->label = n > 1 ? std::string(entry) + " #" + std::to_string(n) : std::string(entry);
  g_Marks->since = now;
  g_Marks->mainSince = ThreadCpuMs();
}

void PrintMarks() {
  for (const auto& [key, m] : g_MarkResults) {
    const auto [kind, w, h, threads] = key;
    std::printf(
        "\nsteps of the %s frame %dx%d, %d threads: processor ms per frame, all threads and the\n"
        "main thread's share up to the step's glFinish\n",
        kKindNames[kind], w, h, threads);
    for (const std::string& label : m.order) {
      const double ms = m.cpu.at(label) / m.frames;
      if (ms >= 0.5)
        std::printf("  %-36s %7.1f  (main thread %5.1f)\n", label.c_str(), ms,
                    m.mainCpu.at(label) / m.frames);
    }
  }
}

// ---- The floor ---------------------------------------------------------------

using V = ScreenQuadVertex;
const V kFull[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0},
                    {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0, 1, 0},
                    {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1, 0, 1},
                    {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1, 1, 1}};
constexpr int kCopyRow = 82;  // a post row that copies its texture

void Pass(gfx::Surface* target, gfx::Texture* source) {
  if (!target) return;
  gfx::Device* d = DeviceD3D;
  d->SetRenderTarget(0, target);
  d->SetTexture(0, source);
  d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, kFull, sizeof(V));
}

void FloorStates() {
  gfx::Device* d = DeviceD3D;
  d->SetVertexDeclaration(VertexDecls[26]);
  d->SetVertexShader(VertexShaders[38]);
  d->SetPixelShader(PixelShaders[kCopyRow][0]);
  d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
  for (gfx::DWORD s = 0; s < 2; ++s) {
    d->SetSamplerState(s, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_POINT);
    d->SetSamplerState(s, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_POINT);
    d->SetSamplerState(s, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
  }
}

// One floor frame: the same targets and passes as the game's single-view
// frame, trivial programs.
void FloorFrame(double* cpu, double* wall) {
  gfx::Device* d = DeviceD3D;
  PostTargetSet& p = PostTargets;
  StageClock clock;
  d->BeginScene();
  FloorStates();

  // The shadow atlas: depth only, one clear, a quad per cascade quadrant.
  const uint32_t half = uint32_t(ShadowMapSize > 1 ? ShadowMapSize / 2 : 1);
  d->SetRenderTarget(0, ShadowColorTarget);
  d->SetDepthStencilSurface(ShadowMapSurface);
  d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  const gfx::D3DVIEWPORT9 whole = {0, 0, half * 2, half * 2, 0.0f, 1.0f};
  d->SetViewport(&whole);
  d->Clear(0, nullptr, gfx::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  for (int c = 0; c < 4; ++c) {
    const gfx::D3DVIEWPORT9 vp = {(c & 1) ? half : 0, (c & 2) ? half : 0, half, half, 0.0f, 1.0f};
    d->SetViewport(&vp);
    d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, kFull, sizeof(V));
  }
  d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 15);
  cpu[kAtlas] += clock.Lap(wall);

  // The scene: its target and depth cleared, covered once.
  d->SetRenderTarget(0, SceneTargets.renderSurface);
  d->SetDepthStencilSurface(SceneTargets.depth);
  d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Pass(SceneTargets.renderSurface, nullptr);
  d->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  d->SetDepthStencilSurface(nullptr);
  cpu[kScene] += clock.Lap(wall);

  // The post chain, pass for pass.
  Pass(p.bloomSurface[0][0], SceneTargets.texture);  // bright pass
  for (int l = 1; l < kBloomLevels; ++l) Pass(p.bloomSurface[l][0], p.bloom[l - 1][0]);
  for (int i = 0; i < p.luminanceCount; ++i)
    Pass(p.luminanceSurface[i], i ? p.luminance[i - 1] : p.bloom[0][0]);
  Pass(p.adaptationSurface[0], p.luminance[p.luminanceCount > 0 ? p.luminanceCount - 1 : 0]);
  for (int l = 0; l < kBloomLevels; ++l) {
    Pass(p.bloomSurface[l][1], p.bloom[l][0]);
    Pass(p.bloomSurface[l][0], p.bloom[l][1]);
  }
  for (int s = 0; s < 4; ++s) {
    Pass(p.glareSurface[0][0], p.bloom[1][0]);
    Pass(p.glareSurface[0][s + 1], p.glare[0][0]);
  }
  Pass(p.glareSurface[0][5], p.bloom[2][0]);
  Pass(p.glareSurface[0][0], p.glare[0][1]);
  Pass(p.glareSurface[1][1], p.bloom[0][0]);
  Pass(p.glareSurface[1][0], p.glare[1][1]);
  cpu[kPost] += clock.Lap(wall);

  // The composite into the back buffer.
  const gfx::D3DVIEWPORT9 screen = {0, 0, uint32_t(Xres), uint32_t(Yres), 0.0f, 1.0f};
  Pass(BackBufferSurface, SceneTargets.texture);
  d->SetViewport(&screen);
  cpu[kComp] += clock.Lap(wall);

  d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  d->SetDepthStencilSurface(DepthStencilSurface);
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
  cpu[kPresent] += clock.Lap(wall);
}

// ---- The game's frames ----------------------------------------------------------

// The stages of the game's frame once more, each on its own, after a frame:
// the atlas, the bloom chain, the composite into the back buffer.
void GameStages(double* cpu) {
  DeviceD3D->BeginScene();
  StageClock clock;
  RenderShadowAtlas();
  cpu[kAtlas] += clock.Lap();
  gfx::Surface* target = nullptr;
  DeviceD3D->GetRenderTarget(0, &target);
  ApplyHdrBloom(0);
  cpu[kPost] += clock.Lap();
  const gfx::RECT rect{0, 0, Xres, Yres};
  DeviceD3D->SetRenderTarget(0, BackBufferSurface);
  ComposeFinalImage(rect, 0);
  cpu[kComp] += clock.Lap();
  if (target) DeviceD3D->SetRenderTarget(0, target);
  gfx::SafeRelease(target);
  DeviceD3D->EndScene();
}

bool LoadRace() {
  EngineLink = EngineLinkRecord{};
  EngineLink.DataSet = &g_Data;
  testsupport::ResetRaceRecords();
  MinFullLoadMs = 0;
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  StartRaceLoader(0);
  while (LoaderBusy.load()) std::this_thread::yield();
  return RaceLoaded.load();
}

void UnloadRaceNow() {
  RaceUnloaded = false;
  UnloadRace(0);
  FreeCarArray();
}

bool LoadLevel() {
  RaceInfoRecord race;
  std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Demo");
  race.ScenarioVariant = 1;
  if (!LoadScenario(race, 1)) return false;
  WarmUpResources();
  ViewRecord& v = Views[0];
  std::memcpy(v.CamPos, StartCameraPose.position, sizeof v.CamPos);
  std::memcpy(v.CamRot, StartCameraPose.rotation, sizeof v.CamRot);
  v.ProjDist = 1.0f;
  v.WindowParam = 2.0f;
  CurrentView = &v;
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();
  return true;
}

void BM_Frame(benchmark::State& state, Kind kind) {
  const int w = int(state.range(0)), h = int(state.range(1)), threads = int(state.range(2));
  Settings(w, h, threads);
  render_fixture::OpenMainWindowForGl("BenchFrameFloor");
  if (!InitRenderer()) {
    state.SkipWithError("no OpenGL device");
    render_fixture::CloseMainWindow();
    return;
  }
  bool ok = true;
  if (kind == kRace) ok = LoadRace();
  if (kind == kLevel) ok = LoadLevel();
  if (!ok) {
    state.SkipWithError("the demo race or scenario did not load");
  } else {
    auto frame = [&](double* cpu, double* wall) {
      if (kind == kFloor) return FloorFrame(cpu, wall);
      StageClock clock;
      if (kind == kRace) {
        EngineFrame();
      } else {
        BeginSceneFrame();
        DrawSingleViewFrame(nullptr, nullptr);
      }
      cpu[kScene] += clock.Lap(wall);  // the whole frame for now
      EndSceneAndPresent();
      cpu[kPresent] += clock.Lap(wall);
      GameStages(cpu);
    };
    double warm[kStages] = {}, wallWarm = 0;
    for (int i = 0; i < 5; ++i) frame(warm, &wallWarm);  // the post chain settles
    StageSums& sums = g_Results[{kind, w, h, threads}];
    const bool marks = kind != kFloor && getenv("FRAME_FLOOR_MARKS") && *getenv("FRAME_FLOOR_MARKS") == '1';
    if (marks) {
      g_Marks = &g_MarkResults[{kind, w, h, threads}];
      SetSubsystemCallRecorder(OnMark, nullptr);
    }
    for (auto _ : state) {
      double cpu[kStages] = {}, wall = 0;
      if (g_Marks) {
        g_Marks->label = "(frame start)", g_Marks->seen.clear();
        g_Marks->since = CpuMs(), g_Marks->mainSince = ThreadCpuMs();
      }
      frame(cpu, &wall);
      if (g_Marks) OnMark("(after the frame)", nullptr), g_Marks->frames += 1;
      state.SetIterationTime(wall);
      if (kind != kFloor) cpu[kScene] -= cpu[kAtlas] + cpu[kPost] + cpu[kComp];
      for (int s = 0; s < kFrame; ++s) cpu[kFrame] += cpu[s];
      for (int s = 0; s < kStages; ++s) sums.cpu[s] += cpu[s];
      sums.frames += 1;
    }
    if (marks) SetSubsystemCallRecorder(nullptr, nullptr), g_Marks = nullptr;
    for (int s = 0; s < kStages; ++s) state.counters[kStageNames[s]] = sums.cpu[s] / sums.frames;
    state.counters["fps_cpu"] = 1000.0 * sums.frames / sums.cpu[kFrame];
  }
  if (kind == kRace) UnloadRaceNow();
  if (kind == kLevel) UnloadScenario(false);
  ReleaseRenderer();
  render_fixture::CloseMainWindow();
  SetDirect3DFactory(nullptr);
}

void Sizes(benchmark::internal::Benchmark* b) {
  const int threads = std::atoi(getenv("LP_NUM_THREADS") ? getenv("LP_NUM_THREADS") : "8");
  b->Args({1280, 720, threads})->Args({800, 600, threads});
  b->ArgNames({"w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
}
BENCHMARK_CAPTURE(BM_Frame, floor, kFloor)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, race, kRace)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, level, kLevel)->Apply(Sizes);

// Each frame's processor time per stage over its floor's, per configuration.
void PrintRatios() {
  std::printf("\nprocessor ms per frame (all threads) and ratio to the floor\n");
  std::printf("%-6s %5s %5s %3s", "frame", "w", "h", "thr");
  for (const char* n : kStageNames) std::printf(" %16s", n);
  std::printf("\n");
  for (const auto& [key, sums] : g_Results) {
    const auto [kind, w, h, threads] = key;
    const auto floor = g_Results.find({kFloor, w, h, threads});
    std::printf("%-6s %5d %5d %3d", kKindNames[kind], w, h, threads);
    for (int s = 0; s < kStages; ++s) {
      const double ms = sums.cpu[s] / sums.frames;
      if (kind != kFloor && floor != g_Results.end() && floor->second.cpu[s] > 0)
        std::printf(" %7.1f (%5.2fx)", ms, ms / (floor->second.cpu[s] / floor->second.frames));
      else
        std::printf(" %7.1f         ", ms);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "8", 0);
  return RunOnDemoTree(argc, argv, "bench_frame_floor", [](const testsupport::TempDir&) {
    if (!g_Data.LoadFile("FrontEnd2/FrontEnd.ds")) return;
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios();
    PrintMarks();
  });
}
