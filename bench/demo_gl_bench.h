#pragma once

// What the OpenGL benchmarks on the demo tree share: the renderer's
// settings for a 1280 x 720 window, and a main that runs the benchmarks in
// the demo tree with a data folder of their own, on SDL's offscreen driver
// and llvmpipe with 8 threads unless the environment says otherwise.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/hooks.h"
#include "platform/gfx/gfx.h"
#include "render/renderer.h"
#include "platform/memory.h"
#include "render/models/demo_tree.h"
#include "support/temp_dir.h"

namespace demo_gl_bench {

constexpr int kWidth = 1280, kHeight = 720;

// Settings at their program start, a 1280 x 720 window, the farthest view,
// and the device factory (null: OpenGL).
inline void PrepareRendererSettings(platform::gfx::Direct3D* (*factory)()) {
  ResetSettingsToProgramStart();
  g_Windowed = true;
  Xres = kWidth;
  Yres = kHeight;
  AspectFromView = true;
  ViewDistanceLevel = 0;
  SetDirect3DFactory(factory);
}

// Runs the registered benchmarks in the demo tree; `prepare` (may be null)
// runs there first and may refuse.
inline int Main(int argc, char** argv, const char* name, bool (*prepare)()) {
  platform::TuneAllocator();
  setenv("LP_NUM_THREADS", "8", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  InstallGameHooks();
  const auto& game = model_fixture::DemoTree();
  if (game.empty()) {
    std::fprintf(stderr, "%s: the demo-data tool did not write the demo tree\n", name);
    return 1;
  }
  testsupport::TempDir home;
  testsupport::ScopedEnv env("EMBERCHASE_DATA_HOME", home.str().c_str());
  testsupport::ScopedCurrentDir cwd(game);
  if (prepare && !prepare()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace demo_gl_bench
