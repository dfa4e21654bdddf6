// Loading the demo race (its scenario, the coupe and the hauler, the race's
// sounds and markers) as the loader thread does, on the null device and
// without the minimum load time, next to plain read() of the files by part:
// the level's (the scenario folder, the race's marker and start-light
// models, the traffic and its trailer), each car's folder, and the
// race-wide files (the sounds and the damage table). The files are in the
// page cache after the first pass, so the figures are the loaders' own
// work. BM_RaceLoadVsRawRead does the load and a plain read() of exactly the
// files it opened (recorded in a load before the timed runs) in turn and
// prints their ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cars/car_record.h"
#include "demo_bench_main.h"
#include "demo_tree_bench.h"
#include "frame/data/data_set.h"
#include "frame/game_file.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "platform/fs.h"
#include "platform/gfx/direct3d.h"
#include "platform/memory.h"
#include "render/renderer.h"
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
std::vector<std::string> g_LevelFiles, g_CarFiles[2], g_ResourceFiles;
std::vector<std::string> g_LoadFiles;  // every file one load opens, by its real name

bool LoadDemoRace() {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
  // What StartRaceLoader does before it starts the thread.
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  return RaceLoaded.load();
}

// Records the files a load opens.
class OpenedFiles : public GameFileReadObserver {
 public:
  void OnDiskRead(uint32_t, uint32_t) override {}
  void OnDiskOpen(const char* path) override { names.emplace_back(path); }
  std::vector<std::string> names;
};

bool RecordLoadFiles() {
  OpenedFiles opened;
  SetGameFileReadObserver(&opened);
  const bool loaded = LoadDemoRace();
  SetGameFileReadObserver(nullptr);
  if (!loaded) return false;
  UnloadRace(0);
  for (const std::string& name : opened.names) g_LoadFiles.push_back(platform::ResolvePath(name));
  std::sort(g_LoadFiles.begin(), g_LoadFiles.end());
  g_LoadFiles.erase(std::unique(g_LoadFiles.begin(), g_LoadFiles.end()), g_LoadFiles.end());
  return true;
}

void BM_DemoRaceLoad(benchmark::State& state) {
  double level = 0, cars[2] = {0, 0}, resources = 0;
  for (auto _ : state) {
    if (!LoadDemoRace()) {
      state.SkipWithError("the demo race did not load");
      break;
    }
    level += RaceLoadTimes.Level;
    cars[0] += RaceLoadTimes.Cars[0];
    cars[1] += RaceLoadTimes.Cars[1];
    resources += RaceLoadTimes.Resources;
    state.PauseTiming();
    UnloadRace(0);
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["level_ms"] = level / n;
  state.counters["coupe_ms"] = cars[0] / n;
  state.counters["hauler_ms"] = cars[1] / n;
  state.counters["resources_ms"] = resources / n;
}
BENCHMARK(BM_DemoRaceLoad)->Unit(benchmark::kMillisecond);

// Every file of the list read whole with read().
void ReadAll(benchmark::State& state, const std::vector<std::string>& files) {
  std::vector<char> buffer(1 << 20);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& f : files) {
      const int fd = open(f.c_str(), O_RDONLY);
      if (fd < 0) continue;
      for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) bytes += got;
      close(fd);
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["files"] = double(files.size());
}
void BM_RawReadLevel(benchmark::State& state) {
  ReadAll(state, g_LevelFiles);
}
void BM_RawReadCar(benchmark::State& state) {
  ReadAll(state, g_CarFiles[state.range(0)]);
}
void BM_RawReadResources(benchmark::State& state) {
  ReadAll(state, g_ResourceFiles);
}
BENCHMARK(BM_RawReadLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadCar)->Arg(0)->Arg(1)->ArgName("car")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadResources)->Unit(benchmark::kMillisecond);

// The load and the raw read of all the files it opens, in turn, so that the
// machine's load falls on both alike: ratio = load time / read time.
void BM_RaceLoadVsRawRead(benchmark::State& state) {
  std::vector<char> buffer(1 << 20);
  double load = 0, read = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const bool loaded = LoadDemoRace();
    load += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!loaded) {
      state.SkipWithError("the demo race did not load");
      break;
    }
    state.PauseTiming();
    UnloadRace(0);
    state.ResumeTiming();
    t0 = std::chrono::steady_clock::now();
    for (const std::string& f : g_LoadFiles) {
      const int fd = open(f.c_str(), O_RDONLY);
      if (fd < 0) continue;
      while (::read(fd, buffer.data(), buffer.size()) > 0) {
      }
      close(fd);
    }
    read += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double n = double(state.iterations());
  state.counters["load_ms"] = 1000.0 * load / n;
  state.counters["read_ms"] = 1000.0 * read / n;
  state.counters["ratio"] = read > 0 ? load / read : 0.0;
  state.counters["files"] = double(g_LoadFiles.size());
}
BENCHMARK(BM_RaceLoadVsRawRead)->Unit(benchmark::kMillisecond);

void AddFolder(std::vector<std::string>& list, const fs::path& folder) {
  if (!fs::exists(folder)) return;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) list.push_back(e.path().string());
}

// The tree was written a moment ago, so the file layer does not yet trust
// its folder listings (a folder changed within the last two seconds may
// change again unseen) and lists them anew on every miss. Installed data is
// older than that: its folders get a last-write time an hour back.
void AgeFolders(const fs::path& root) {
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::error_code ec;
  fs::last_write_time(root, past, ec);
  for (const auto& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_directory()) fs::last_write_time(e.path(), past, ec);
}

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_race_load", [](const testsupport::TempDir&) {
    const fs::path game = fs::current_path();
    AddFolder(g_LevelFiles, game / "Scenarios" / "Demo");
    AddFolder(g_LevelFiles, game / "stdstuff" / "Startampel");
    for (const char* f :
         {"stdstuff/flame.mox", "stdstuff/flame.MTL", "stdstuff/truemmer.mox", "stdstuff/truemmer.MTL",
          "stdstuff/Textures/flame.PTX", "stdstuff/Textures/truemmer.PTX"})
      g_LevelFiles.push_back((game / f).string());
    // The street list, the traffic types and their trailer.
    AddFolder(g_LevelFiles, game / "Traffic");
    AddFolder(g_LevelFiles, game / "Haenger");
    AddFolder(g_CarFiles[0], game / "Autos" / "Demo");
    AddFolder(g_CarFiles[1], game / "Autos" / "Hauler");
    AddFolder(g_ResourceFiles, game / "Sounds");
    g_ResourceFiles.push_back((game / "damage").string());
    AgeFolders(game);

    if (!benchsupport::StartNullRace(g_Data)) return false;
    if (!RecordLoadFiles()) {
      benchsupport::StopNullRace();
      return false;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchsupport::StopNullRace();
    return true;
  });
}
