// One simulation step of the demo race with eight cars (the coupe and the
// hauler four times each) on the null device, no traffic: the player's car
// at full throttle steering along the race line, the others held on the
// grid, the physics world on one thread. The time per iteration is the
// time per step.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/race_line.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "game/demo_drive.h"
#include "game/frame_order.h"
#include "game/race_load.h"
#include "physics/world.h"
#include "platform/gfx/direct3d.h"
#include "platform/memory.h"
#include "render/renderer.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "support/demo_race.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

KTB::CF_NDDataSet g_Data;

void BM_SimulationStep(benchmark::State& state) {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || CarCount != 8 || !CurrentPhysicsWorld) {
    state.SkipWithError("the demo race did not load with eight cars");
    return;
  }
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  FrameTime = 0.02f;
  // The countdown on the grid, then the start.
  for (int i = 0; i < 150; ++i) SimulationStep();
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  PlayerInput[0].throttle = 1.0f;
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1;  // first gear
  SimulationStep();
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
  for (auto _ : state) {
    PlayerInput[0].steering = SteerAlongRaceLine(CarArray[0]);
    SimulationStep();
  }
  state.counters["cars"] = double(CarCount);
  UnloadRace(0);
}
BENCHMARK(BM_SimulationStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);

bool MakeDemoTree(const fs::path& root) {
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "demodata";
  std::string a0 = tool.string(), a1 = (root / "game").string(), a2 = (root / "data").string();
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  waitpid(pid, &status, 0);
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  testsupport::TempDir root;
  if (!MakeDemoTree(root.path())) {
    std::fprintf(stderr, "bench_sim_step: the demo-data tool did not run\n");
    return 1;
  }
  const fs::path game = root.path() / "game";
  setenv("EMBERCHASE_DATA_HOME", (root.path() / "data").c_str(), 1);
  fs::current_path(game);
  if (!g_Data.LoadFile("FrontEnd2/FrontEnd.ds")) return 1;
  EngineLink.DataSet = &g_Data;
  ResetSettingsToProgramStart();
  Xres = 640;
  Yres = 480;
  SetDirect3DFactory(platform::gfx::CreateNullDirect3D);
  if (!InitRenderer()) return 1;
  testsupport::ResetRaceRecords();
  MinFullLoadMs = 0;
  benchmark::RunSpecifiedBenchmarks();
  FreeCarArray();
  ReleaseRenderer();
  SetDirect3DFactory(nullptr);
  fs::current_path(root.path());
  return 0;
}
