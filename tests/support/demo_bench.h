#pragma once

// For benchmarks on the demo tree: the tree written by this build's
// demo-data tool into a temp folder whose game folder becomes the current
// folder, the front end's data set, and the renderer on the null device, as
// the race loader needs them. Stop() (or the destructor) takes it down.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace testsupport {

class DemoBenchWorld {
 public:
  // False, with a line on stderr naming `who`, when a part failed.
  bool Start(const char* who) {
    namespace fs = std::filesystem;
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "demodata";
    std::string a0 = tool.string(), a1 = (root_.path() / "game").string(),
                a2 = (root_.path() / "data").string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
    if (status != 0) {
      std::fprintf(stderr, "%s: the demo-data tool did not run\n", who);
      return false;
    }
    game_ = root_.path() / "game";
    setenv("EMBERCHASE_DATA_HOME", (root_.path() / "data").c_str(), 1);
    fs::current_path(game_);
    if (!data_.LoadFile("FrontEnd2/FrontEnd.ds")) {
      std::fprintf(stderr, "%s: the demo data set did not load\n", who);
      return false;
    }
    EngineLink.DataSet = &data_;
    ResetSettingsToProgramStart();
    Xres = 640;
    Yres = 480;
    SetDirect3DFactory(platform::gfx::CreateNullDirect3D);
    if (!InitRenderer()) {
      std::fprintf(stderr, "%s: the renderer did not start\n", who);
      return false;
    }
    started_ = true;
    ResetRaceRecords();
    MinFullLoadMs = 0;
    return true;
  }
  void Stop() {
    if (!started_) return;
    started_ = false;
    FreeCarArray();
    ReleaseRenderer();
    SetDirect3DFactory(nullptr);
    std::filesystem::current_path(root_.path());
  }
  ~DemoBenchWorld() { Stop(); }

  const std::filesystem::path& game() const { return game_; }

 private:
  TempDir root_;
  std::filesystem::path game_;
  KTB::CF_NDDataSet data_;
  bool started_ = false;
};

}  // namespace testsupport
