// The HUD of one view of the demo race on the null device: the list's update
// and draw as the race frame runs them, with the elements the factory made
// for a single view (the combined gauge with its speed-limit display and
// nitro gauge, and the panels beside them), the player's car driving at
// full throttle with nitro on. Goal: 0.2 ms per frame, no heap allocation
// in a steady frame (allocs_per_frame, counted by a replacement of the
// global operator new).
//
//   BM_HudGauges       the gauge drawn, no speed limit
//   BM_HudSpeedLimit   a limit shown: the speed-limit display drawn instead
//   BM_BatchReference  the same number of quads and flushes put straight
//                      into the 2D batch with the same texture: what the
//                      gauge's drawing costs without its own work
//   BM_HudPanels       the top panels, the waypoint arrow (its 3D pass
//                      included) with an objective's target, the view
//                      overlays with the name tags and the fades of one
//                      view: goal 0.3 ms per frame
//   BM_PanelsReference the panels frame's quads and flushes straight into
//                      the batch
//   BM_MirrorNull      the rear-view mirror's update and draw with its
//                      scene pass of the demo scenario on the null device
//
// quads_per_frame and flushes_per_frame are the gauge frame's (the panels
// frame's for the panels).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "cars/car_record.h"
#include "demo_bench_main.h"
#include "demo_tree_bench.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "hud/gauges/combi.h"
#include "hud/hud_startup.h"
#include "hud/info_panels.h"
#include "hud/mirror.h"
#include "hud/race_overlays.h"
#include "hud/view_overlays.h"
#include "hud/waypoint_arrow.h"
#include "physics/world.h"
#include "platform/gfx/null_device.h"
#include "render/batch2d.h"
#include "render/engine_fonts.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/mission_objective.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"
#include "support/alloc_count.h"

namespace {

KTB::CF_NDDataSet g_Data;
double g_Quads = 0, g_Flushes = 0;

// The demo race with nitro, counted down and driven three seconds at full
// throttle with nitro held, through the simulation step and the HUD's
// update; false when it does not load.
bool StartRace() {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  RaceInfo.NitroAllowed = StartRaceInfo.NitroAllowed = 1;
  RaceInfo.NitroAmount = StartRaceInfo.NitroAmount = 1;
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || !CurrentPhysicsWorld) return false;
  testsupport::SkipStartFlight();
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  FrameTime = 0.02f;
  PlayerInput[0].present = true;
  CurrentView = &Views[0];
  for (int i = 0; i < 350; ++i) {
    const bool go = RaceState == 1;
    PlayerInput[0].throttle = go ? 1.0f : 0.0f;
    const uint32_t before = PlayerInput[0].actions;
    PlayerInput[0].actions = go ? (CarArray[0].Drive.Gear == 0 ? 1u : 0u) | 1u << 6 : 0u;
    PlayerInput[0].actionsChanged = PlayerInput[0].actions ^ before;
    SimulationStep();
    Views[0].ViewHud.Update();
  }
  return RaceState == 1;
}

HUDElement_Combi* Gauge() {
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (auto* g = dynamic_cast<HUDElement_Combi*>(e)) return g;
  return nullptr;
}

// One HUD frame of view 0 as the race frame runs it.
void HudFrame() {
  CurrentView = &Views[0];
  Views[0].ViewHud.Update();
  Views[0].ViewHud.Draw();
}

void RunHud(benchmark::State& state, bool limit) {
  if (!StartRace() || !Gauge()) {
    state.SkipWithError("the demo race did not start");
    return;
  }
  CarArray[0].Script.SpeedMarkerValue = 50;
  CarArray[0].Script.SpeedMarkerShown = limit;

  DeviceD3D->BeginScene();
  for (int i = 0; i < 100; ++i) HudFrame();  // into the steady state
  auto* null = static_cast<gfx::NullDevice*>(DeviceD3D);
  null->ClearDraws();
  uint64_t frames = 0;
  const uint64_t allocationsBefore = testsupport::AllocationCount();
  for (auto _ : state) {
    HudFrame();
    ++frames;
    null->ClearDraws();  // the device's log, not the game's
  }
  const uint64_t allocations = testsupport::AllocationCount() - allocationsBefore;
  state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
  null->ClearDraws();
  HudFrame();
  state.counters["draws_per_frame"] = double(null->draws().size());
  DeviceD3D->EndScene();
  state.counters["elements"] = [] {
    int n = 0;
    for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next) ++n;
    return double(n);
  }();

  if (!limit) {
    // The gauge's own frame: its quads and flushes, for the reference.
    DeviceD3D->BeginScene();
    Set2DVirtualProjection();
    null->ClearDraws();
    const uint32_t start = Batch2D.vertexEnd;
    Gauge()->Draw();
    g_Quads = double(Batch2D.vertexEnd - start) / 4;
    g_Flushes = double(null->draws().size());
    DeviceD3D->EndScene();
    state.counters["quads_per_frame"] = g_Quads;
    state.counters["flushes_per_frame"] = g_Flushes;
  }
  CarArray[0].Script.SpeedMarkerShown = 0;
  UnloadRace(0);
}

void BM_HudGauges(benchmark::State& state) {
  RunHud(state, false);
}
BENCHMARK(BM_HudGauges)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_HudSpeedLimit(benchmark::State& state) {
  RunHud(state, true);
}
BENCHMARK(BM_HudSpeedLimit)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// `quads` quads in `flushes` flushes straight into the 2D batch with one
// texture: what a HUD frame's drawing costs without the elements' own work.
void RunBatchReference(benchmark::State& state, gfx::Texture* texture, double quadCount, double flushCount) {
  const int quads = int(quadCount), flushes = std::max(int(flushCount), 1);
  auto* null = static_cast<gfx::NullDevice*>(DeviceD3D);
  CurrentView = &Views[0];
  DeviceD3D->BeginScene();
  Set2DVirtualProjection();
  for (auto _ : state) {
    for (int f = 0; f < flushes; ++f) {
      for (int q = f; q < quads; q += flushes)
        DrawQuad2D(0xFFFFFFFFu, texture, float(q % 40) * 10, 10, float(q % 40) * 10 + 8, 30, 0, 0, 1, 1,
                   true);
      Flush2DBatch();
    }
    null->ClearDraws();
  }
  DeviceD3D->EndScene();
  state.counters["quads_per_frame"] = quadCount;
}

// The gauge frame's quads and flushes straight into the batch.
void BM_BatchReference(benchmark::State& state) {
  if (g_Quads <= 0) {
    state.SkipWithError("BM_HudGauges did not run first");
    return;
  }
  RunBatchReference(state, GlobalTextures[kTexTachoCombi], g_Quads, g_Flushes);
}
BENCHMARK(BM_BatchReference)->Unit(benchmark::kMicrosecond)->Iterations(20000);

template <typename T>
T* First() {
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (auto* t = dynamic_cast<T*>(e)) return t;
  return nullptr;
}

// An objective whose target stands 80 m ahead of the grid.
struct AheadObjective : BaseMissObjective {
  int32_t GetGoalIndex() const override { return -1; }
  bool GetTargetPos(float* p, int32_t* kind) override {
    const AutoStruct& car = CarArray[0];
    for (int k = 0; k < 3; ++k) p[k] = car.Pos[k] + 800.0f * car.Rot[k * 3 + 2];
    *kind = 1;
    return true;
  }
};
AheadObjective g_Objective;
double g_PanelQuads = 0, g_PanelFlushes = 0;

// One frame of the panels, the arrow and the overlays of view 0.
void PanelsFrame(HUDElement* top, HUDElement* arrow) {
  CurrentView = &Views[0];
  top->Update(FrameTime);
  arrow->Update(FrameTime);
  arrow->PreDraw();
  Set2DVirtualProjection();
  top->Draw();
  arrow->Draw();
  DrawViewOverlays();
  DrawStuntCameraFade();
  DrawResetFlash();
  DrawFadeOverlay();
  UpdateStartLights();
}

void BM_HudPanels(benchmark::State& state) {
  CurrentObjective = &g_Objective;
  NameTagsShown = 1;
  if (!StartRace()) {
    state.SkipWithError("the demo race did not start");
    return;
  }
  HUDElement* top = First<HUDElement_Info1>();
  HUDElement* arrow = First<HUDElement_Waypoint>();
  if (!top || !arrow) {
    state.SkipWithError("no panels");
    return;
  }
  auto* null = static_cast<gfx::NullDevice*>(DeviceD3D);
  DeviceD3D->BeginScene();
  // Into the steady state: the race's opening fade over, the arrow shown.
  for (int i = 0; i < 100; ++i) {
    Views[0].ViewHud.Update();
    PanelsFrame(top, arrow);
  }
  Views[0].ViewHud.Update();
  null->ClearDraws();
  uint64_t frames = 0;
  const uint64_t allocationsBefore = testsupport::AllocationCount();
  for (auto _ : state) {
    PanelsFrame(top, arrow);
    ++frames;
    null->ClearDraws();
  }
  const uint64_t allocations = testsupport::AllocationCount() - allocationsBefore;
  state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
  const uint32_t start = Batch2D.vertexEnd;
  PanelsFrame(top, arrow);
  g_PanelQuads = double(Batch2D.vertexEnd >= start ? Batch2D.vertexEnd - start : 0) / 4;
  g_PanelFlushes = double(null->draws().size());
  state.counters["draws_per_frame"] = g_PanelFlushes;
  state.counters["quads_per_frame"] = g_PanelQuads;
  DeviceD3D->EndScene();
  CurrentObjective = nullptr;
  NameTagsShown = 0;
  UnloadRace(0);
}
BENCHMARK(BM_HudPanels)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The panels frame's quads and flushes straight into the batch.
void BM_PanelsReference(benchmark::State& state) {
  if (g_PanelQuads <= 0) {
    state.SkipWithError("BM_HudPanels did not run first");
    return;
  }
  RunBatchReference(state, GlobalTextures[kTexInfoTop], g_PanelQuads, g_PanelFlushes);
}
BENCHMARK(BM_PanelsReference)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_MirrorNull(benchmark::State& state) {
  if (!StartRace()) {
    state.SkipWithError("the demo race did not start");
    return;
  }
  GameSwitches.MirrorOn = 1;  // the race's start took the player's option
  for (int i = 0; i < 60; ++i) Views[0].ViewHud.Update();
  HUDElement_Mirror* mirror = First<HUDElement_Mirror>();
  if (!mirror || !mirror->RenderSurface || !(mirror->Alpha > 0.0f)) {
    state.SkipWithError("no mirror shown");
    return;
  }
  auto* null = static_cast<gfx::NullDevice*>(DeviceD3D);
  DeviceD3D->BeginScene();
  for (auto _ : state) {
    CurrentView = &Views[0];
    mirror->Update(FrameTime);
    Set2DVirtualProjection();
    mirror->Draw();
    null->ClearDraws();
  }
  DeviceD3D->EndScene();
  GameSwitches.MirrorOn = 0;
  UnloadRace(0);
}
BENCHMARK(BM_MirrorNull)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_hud", [](const testsupport::TempDir&) {
    if (!benchsupport::StartNullRace(g_Data)) return false;
    LoadEngineFonts();
    CreateAllHUDDeviceObjects();
    benchmark::RunSpecifiedBenchmarks();
    ReleaseAllHUDDeviceObjects();
    FreeEngineFonts();
    benchsupport::StopNullRace();
    return true;
  });
}
