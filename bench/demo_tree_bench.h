#pragma once

// The demo game tree for the benchmarks that load the demo race: written by
// the demo-data tool into a temporary folder, entered as the current folder,
// with its data set as the front end's and the renderer on the null device.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "platform/gfx/direct3d.h"
#include "render/renderer.h"
#include "state/engine_link.h"
#include "support/demo_race.h"
#include "support/temp_dir.h"

extern char** environ;

namespace benchsupport {

// Runs the demo-data tool beside the benchmark into root/game and
// root/data, makes root/game the current folder and the data folder the
// game's; the game folder, or empty when the tool did not run.
inline std::filesystem::path EnterDemoTree(const std::filesystem::path& root, const char* bench) {
  namespace fs = std::filesystem;
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "demodata";
  std::string a0 = tool.string(), a1 = (root / "game").string(), a2 = (root / "data").string();
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  if (status != 0) {
    std::fprintf(stderr, "%s: the demo-data tool did not run\n", bench);
    return {};
  }
  const fs::path game = root / "game";
  setenv("EMBERCHASE_DATA_HOME", (root / "data").c_str(), 1);
  fs::current_path(game);
  return game;
}

// The data set, the settings and the renderer on the null device; the race
// records fresh and no minimum load time. False when one does not start.
inline bool StartNullRace(KTB::CF_NDDataSet& data) {
  if (!data.LoadFile("FrontEnd2/FrontEnd.ds")) return false;
  EngineLink.DataSet = &data;
  ResetSettingsToProgramStart();
  Xres = 640;
  Yres = 480;
  SetDirect3DFactory(platform::gfx::CreateNullDirect3D);
  if (!InitRenderer()) return false;
  testsupport::ResetRaceRecords();
  MinFullLoadMs = 0;
  return true;
}

inline void StopNullRace(const std::filesystem::path& root) {
  FreeCarArray();
  ReleaseRenderer();
  SetDirect3DFactory(nullptr);
  std::filesystem::current_path(root);
}

}  // namespace benchsupport
