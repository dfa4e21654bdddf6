// One GUI step as the main loop runs it: the animators, the elements'
// updates, the controller and the drawing of the tree (RenderRoots into a
// recording renderer, so the GUI's own work is measured), over 1,000
// elements with 300 animators. Goal: 50 us. Counters: allocs_per_frame, the
// heap allocations of a steady frame, counted by a replacement of the global
// operator new (the goal is 0).
//
// A menu over a race against the race under it, on the OpenGL device at
// 1280 x 720 (Mesa's llvmpipe when headless), in one run on one loaded race:
// the game started as the run function starts it (renderer, sound, input,
// engine fonts, the HUD's device objects, the front end) and the demo race
// of the command line's "--race" loaded behind the loading screen; then
// whole main-loop frames (FE_Interface::Frame: input, GUI step, engine
// frame, GUI drawing, present), 15 of each:
//
//   BM_RaceUnderMenuGl         the race running, no menu: the reference
//   BM_PauseMenuOverRaceGl     the same race paused under the pause menu, on
//                              the same view (timed before the menu's demo
//                              camera starts after 5 s)
//   BM_PauseMenuDemoCameraGl   the pause menu after those 5 s: the demo
//                              camera circles a car it picked
//   BM_RaceUnderTheDemoCameraGl  the race resumed under that same
//                              orbiting camera, no menu: what the view
//                              itself costs (counter over_race)
//   BM_MainMenuAfterTheRaceGl  the main menu the pause menu's quit leads to
//
// Counters: cpu_ms_all_threads (processor time of every thread per frame,
// which a busy machine changes less than the wall time), frame_ms_median,
// menu_over_race (a menu frame's processor time over the reference's; the
// goal is at most 1) and gui_draw_cpu_ms (the GUI's drawing alone, to the
// rasteriser's end).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include <GL/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "demo_bench_main.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "game/race_load.h"
#include "gui/controller_pc.h"
#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "hud/hud_startup.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "race/engine_notify.h"
#include "render/engine_fonts.h"
#include "render/font_fixture.h"
#include "render/frame.h"
#include "render/render_fixture.h"
#include "render/renderer.h"
#include "state/engine_link.h"
#include "state/race_setup.h"
#include "state/race_state.h"
#include "state/views.h"
#include "support/alloc_count.h"
#include "support/gui_memory_reader.h"
#include "support/gui_recording_renderer.h"

namespace {

using namespace QorGui;

// Sways its element sideways, as the front end's highlight and arrow
// animators change their elements every frame.
class Sway : public IAnimator {
 public:
  void OnAttach() override { baseX_ = element->x; }
  void Update(float) override {
    element->x = baseX_ + 4.0f * std::sin(elapsed * 3.0f);
    element->colour = 0xFF000000u | (uint32_t(elapsed * 1000.0f) & 0xFFFFFFu);
  }

 private:
  float baseX_ = 0;
};

// Nine screens of 111 elements under the root (1,000 elements): nested
// panels of boxes, images and texts in a vector font; every third element
// up to 300 has an animator.
struct GuiScene {
  Controller_PC controller;
  testsupport::RecordingRenderer renderer;
  GuiContext context;
  std::unique_ptr<Rsc_VectorFont> font;
  Rsc_Image* image = new Rsc_Image;
  int elements = 0, animators = 0;

  GuiScene() {
    context.SetController(&controller);
    context.SetRenderer(&renderer);
    testsupport::MemoryFileReader reader(testsupport::BuildVtf(font_fixture::TestFont()));
    font = std::make_unique<Rsc_VectorFont>(&reader, "bench.vtf");
    Elem_Project* root = Elem_Project::Create(&context);
    root->FitToAspect(16.0f / 9.0f);
    ++elements;
    for (int s = 0; s < 9; ++s) {
      auto* screen = new Dialog(root, &context);
      ++elements;
      Element* panel = screen;
      for (int i = 0; i < 110; ++i) {
        Element* e;
        switch (i % 4) {
          case 0:
            panel = new Elem_Ghost(screen, &context);
            e = panel;
            break;
          case 1:
            e = new Elem_Box(panel, &context);
            break;
          case 2:
            e = Elem_Image::Create(panel);
            static_cast<Elem_Image*>(e)->SetImage(image);
            break;
          default: {
            auto* t = Elem_Text::Create(panel);
            t->SetText("Ember Chase");
            t->font = font.get();
            font->AddRef();  // the element lets go of it
            e = t;
          }
        }
        e->x = float(i % 10) * 20;
        e->y = float(i / 10) * 20;
        e->id = s * 200 + i;
        if (elements % 3 == 0 && animators < 300) {
          e->AddAnimator(new Sway);
          ++animators;
        }
        ++elements;
      }
    }
  }
  ~GuiScene() {
    while (context.firstRoot) context.firstRoot->Remove();
    ReleaseResource(image);
  }

  void Step(float seconds) {
    ReleaseFinishedSounds(&context);
    ReleaseFinishedVideos(&context);
    UpdateAnimators(&context, context.firstRoot, seconds);
    UpdateElements(&context, context.firstRoot, seconds);
    controller.Update(seconds);
    renderer.Clear();
    RenderRoots(&context);
  }
};

void BM_GuiFrame(benchmark::State& state) {
  GuiScene scene;
  scene.Step(0.016f);  // a first frame before counting
  uint64_t frames = 0;
  const uint64_t allocationsBefore = testsupport::AllocationCount();
  for (auto _ : state) {
    scene.Step(0.016f);
    ++frames;
  }
  const uint64_t allocations = testsupport::AllocationCount() - allocationsBefore;
  state.counters["elements"] = scene.elements;
  state.counters["animators"] = scene.animators;
  state.counters["draw_calls"] = scene.renderer.count;
  state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
}
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMicrosecond);

// ---- A menu over a race ------------------------------------------------------------------

// The game as the run function brings it up; the demo race loaded on first
// use. Taken down at the end of the run.
struct GameSession {
  bool up = false;
  double raceCpuMs = 0.0;  // the reference frame's cost, for the menus' ratio

  bool Start() {
    ResetSettingsToProgramStart();
    g_Windowed = true;
    Xres = WinXres = 1280;
    Yres = 720;
    SetDirect3DFactory(nullptr);
    if (!render_fixture::OpenMainWindowForGl("BenchGuiFrame") || !InitRenderer()) return false;
    InitSound();
    InitInput();
    LoadEngineFonts();
    CreateAllHUDDeviceObjects();
    g_FEInterface = new FE_Interface;
    MinFullLoadMs = 0;
    // The command line's demo race ("--race"), as the menus set it up:
    // four cars on the demo circuit with the town's traffic.
    RaceSetup& setup = g_FEInterface->raceSetup;
    setup.Reset();
    setup.Scenario = "Demo";
    setup.TrackNumber = 2;
    setup.RaceMode = 1;
    setup.Laps = 1;
    setup.CarCount = 4;
    setup.Traffic = 100;
    setup.PlayerSlot = 0;
    setup.FrontEndMode = kFrontEndSingle;
    for (int i = 0; i < setup.CarCount; ++i) {
      setup.Cars[i].Car = i % 2 + 1;
      setup.Cars[i].StartPos = i + 1;
    }
    FE_Loading1::Create(g_FEInterface->root);
    g_FEInterface->frameReference = platform::TimeGetTime();
    // Until the loading screen has gone, then frames for the post chain to
    // settle.
    for (int i = 0; i < 20000; ++i) {
      g_FEInterface->Frame();
      if (RaceLoaded.load() && !LoaderBusy.load() &&
          !g_FEInterface->root->FindById(kLoadingScreenId, g_FEInterface->root))
        break;
    }
    if (!RaceLoaded.load()) return false;
    for (int i = 0; i < 10; ++i) g_FEInterface->Frame();
    up = true;
    return true;
  }
  void Stop() {
    if (!g_FEInterface) return;
    if (!RaceUnloaded) UnloadRace(0);
    ReleaseAllHUDDeviceObjects();
    FreeEngineFonts();
    ReleaseInput();
    delete g_FEInterface;
    g_FEInterface = nullptr;
    ShutdownSound();
    ReleaseRenderer();
    render_fixture::CloseMainWindow();
  }
};
GameSession g_Session;

double CpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
  return ms(r.ru_utime) + ms(r.ru_stime);
}

// Main-loop frames, timed, with their counters. Returns the processor time
// of all threads per frame.
double TimeFrames(benchmark::State& state) {
  std::vector<double> frameMs;
  const double cpu0 = CpuMs();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    g_FEInterface->Frame();
    frameMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  const double cpu = (CpuMs() - cpu0) / double(std::max<int64_t>(state.iterations(), 1));
  std::sort(frameMs.begin(), frameMs.end());
  state.counters["frame_ms_median"] = frameMs.empty() ? 0.0 : frameMs[frameMs.size() / 2];
  state.counters["cpu_ms_all_threads"] = cpu;
  return cpu;
}

// What the GUI's drawing alone costs over the frame's picture: processor
// time of all threads from RenderRoots to the rasteriser's end.
double GuiDrawCpuMs() {
  constexpr int kFrames = 5;
  double total = 0.0;
  for (int i = 0; i < kFrames; ++i) {
    BeginSceneFrame();
    glFinish();
    const double c0 = CpuMs();
    QorGui::RenderRoots(g_FEInterface->context);
    glFinish();
    total += CpuMs() - c0;
    EndSceneAndPresent();
  }
  return total / kFrames;
}

// A few frames for the screen to come up; frames of at most 0.2 s, so the
// measured ones stay within the pause menu's first 5 s, before its demo
// camera moves to other cars: the menu is timed over the view the race
// frames were timed on.
constexpr int kWarmUpFrames = 3;
constexpr int kTimedFrames = 15;

void BM_RaceUnderMenuGl(benchmark::State& state) {
  if (!g_Session.up && !g_Session.Start()) {
    state.SkipWithError("the demo race did not start");
    return;
  }
  g_Session.raceCpuMs = TimeFrames(state);
}
BENCHMARK(BM_RaceUnderMenuGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);

void BM_PauseMenuOverRaceGl(benchmark::State& state) {
  if (!g_Session.up || !RaceLoaded.load()) {
    state.SkipWithError("no race to pause (BM_RaceUnderMenuGl runs first)");
    return;
  }
  // The player's pause key opens the menu.
  OpenEngineMenu(0);
  for (int i = 0; i < kWarmUpFrames; ++i) g_FEInterface->Frame();
  if (!QorGui::FindInTree<FE_EngineMenu1>(g_FEInterface->root)) {
    state.SkipWithError("the pause menu did not open");
    return;
  }
  const double cpu = TimeFrames(state);
  if (g_Session.raceCpuMs > 0.0) state.counters["menu_over_race"] = cpu / g_Session.raceCpuMs;
  state.counters["gui_draw_cpu_ms"] = GuiDrawCpuMs();
}
BENCHMARK(BM_PauseMenuOverRaceGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);

// The pause menu once its demo camera circles a car (after 5 s in the menu):
// the view moves every frame over the still race.
void BM_PauseMenuDemoCameraGl(benchmark::State& state) {
  if (!g_Session.up || !QorGui::FindInTree<FE_EngineMenu1>(g_FEInterface->root)) {
    state.SkipWithError("no pause menu (BM_PauseMenuOverRaceGl runs first)");
    return;
  }
  for (int i = 0; i < 2000 && !DemoCamera; ++i) g_FEInterface->Frame();
  for (int i = 0; i < kWarmUpFrames; ++i) g_FEInterface->Frame();
  if (!DemoCamera) {
    state.SkipWithError("the demo camera did not start");
    return;
  }
  const double cpu = TimeFrames(state);
  if (g_Session.raceCpuMs > 0.0) state.counters["menu_over_race"] = cpu / g_Session.raceCpuMs;
}
BENCHMARK(BM_PauseMenuDemoCameraGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);

// The race running again under the same orbiting camera, without the menu:
// what the demo camera's view costs by itself.
void BM_RaceUnderTheDemoCameraGl(benchmark::State& state) {
  FE_EngineMenu1* pause = g_Session.up ? QorGui::FindInTree<FE_EngineMenu1>(g_FEInterface->root) : nullptr;
  if (!pause || !DemoCamera) {
    state.SkipWithError("no pause menu with its demo camera");
    return;
  }
  EngineLink.EngineCommand = kEngineCommandResume;
  pause->Remove();
  for (int i = 0; i < kWarmUpFrames; ++i) g_FEInterface->Frame();
  DemoCamera = 1;
  for (int i = 0; i < kWarmUpFrames; ++i) g_FEInterface->Frame();
  const double cpu = TimeFrames(state);
  if (g_Session.raceCpuMs > 0.0) state.counters["over_race"] = cpu / g_Session.raceCpuMs;
  DemoCamera = 0;
  OpenEngineMenu(0);
  for (int i = 0; i < kWarmUpFrames; ++i) g_FEInterface->Frame();
}
BENCHMARK(BM_RaceUnderTheDemoCameraGl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kTimedFrames);

// The main menu the pause menu's quit leads to, once the race has gone.
void BM_MainMenuAfterTheRaceGl(benchmark::State& state) {
  FE_EngineMenu1* pause = g_Session.up ? QorGui::FindInTree<FE_EngineMenu1>(g_FEInterface->root) : nullptr;
  if (!pause) {
    state.SkipWithError("no pause menu to quit from (BM_PauseMenuOverRaceGl runs first)");
    return;
  }
  FE_EngineMenu1::QuitToMenu(pause);
  for (int i = 0; i < kWarmUpFrames; ++i) g_FEInterface->Frame();
  if (!RaceUnloaded || !QorGui::FindInTree<FE_MainDialog>(g_FEInterface->root)) {
    state.SkipWithError("the main menu did not open without the race");
    return;
  }
  const double cpu = TimeFrames(state);
  if (g_Session.raceCpuMs > 0.0) state.counters["menu_over_race"] = cpu / g_Session.raceCpuMs;
  state.counters["gui_draw_cpu_ms"] = GuiDrawCpuMs();
}
BENCHMARK(BM_MainMenuAfterTheRaceGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedFrames);

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "8", 0);
  return RunOnDemoTree(argc, argv, "bench_gui_frame", [](const testsupport::TempDir&) {
    benchmark::RunSpecifiedBenchmarks();
    g_Session.Stop();
  });
}
