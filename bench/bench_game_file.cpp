#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/game_file.h"
#include "platform/memory.h"
#include "support/temp_dir.h"

// Reading a 200 MB file through the file layer's 32 KB buffer in pieces of
// several sizes, side by side with a plain read() loop with a 32 KB buffer.
// The file is generated in a temp folder (and is in the page cache after the
// first pass, so both sides measure the copy work, not the disk).

namespace {

constexpr size_t kFileSize = size_t(200) << 20;
std::string g_Path;

void WriteTestFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 2654435761u >> 24);
  for (size_t written = 0; written < kFileSize; written += block.size())
    std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

void BM_GameFile(benchmark::State& state) {
  const uint32_t piece = uint32_t(state.range(0));
  std::vector<char> dest(piece);
  for (auto _ : state) {
    GameFile* f = OpenGameFile(g_Path.c_str());
    uint64_t total = 0;
    while (uint32_t got = ReadGameFile(f, dest.data(), piece)) total += got;
    CloseGameFile(f);
    benchmark::DoNotOptimize(dest.data());
    if (total != kFileSize) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_GameFile)->Arg(4)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> buf(kGameFileBufferSize);
  for (auto _ : state) {
    int fd = ::open(g_Path.c_str(), O_RDONLY | O_CLOEXEC);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    uint64_t total = 0;
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n <= 0) break;
      total += uint64_t(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
    if (total != kFileSize) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each file-layer run's time relative to the
// plain loop. Run with --benchmark_repetitions=N
// --benchmark_enable_random_interleaving=true on a busy machine: the ratios
// are then taken from the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the medians count, else the single runs.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.str()] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration)
        seconds_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!medians_.empty()) seconds_ = medians_;
    auto plain = seconds_.find("BM_PlainRead");
    if (plain == seconds_.end()) return;
    for (const auto& [name, time] : seconds_)
      if (name != plain->first)
        std::printf("%-24s %.3fx the time of the plain read loop\n", name.c_str(), time / plain->second);
  }

 private:
  std::map<std::string, double> seconds_, medians_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  testsupport::TempDir dir;
  g_Path = dir.str() + "/big.bin";
  WriteTestFile(g_Path);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
