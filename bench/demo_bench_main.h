#pragma once

// The main of the benchmarks that run on the demo tree: the allocator tuned,
// headless video and audio, the game's hooks, the demo tree written by this
// build's demo-data tool and made the current folder, a data folder of its
// own; `run` (given that data folder) runs the benchmarks there.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "game/hooks.h"
#include "platform/memory.h"
#include "render/models/demo_tree.h"
#include "support/temp_dir.h"

template <class Run>
int RunOnDemoTree(int argc, char** argv, const char* name, Run run) {
  platform::TuneAllocator();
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
  // A run that says whether it could start fails the program when it could not.
  bool ran = true;
  if constexpr (std::is_same_v<decltype(run(home)), bool>)
    ran = run(home);
  else
    run(home);
  benchmark::Shutdown();
  return ran ? 0 : 1;
}
