/*
 * Times parsing a generated table twice over, once converting each token to numbers and once only
 * walking the tokens, so the gap between the two rows is the cost of conversion. The main function
 * writes the table and counts its tokens before the benchmarks run, since both take the path and
 * the count from globals.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "frame/text_reader.h"
#include "platform/memory.h"
#include "support/temp_dir.h"

// Tokens per second of the text reader over a 10 MB generated table in the
// style of the game's text files (keys, numbers, hex values, quoted texts,
// comment lines), load included.

namespace {

constexpr size_t kFileSize = size_t(10) << 20;
std::string g_Path;
// Added to and not reset by WriteTestFile, so the table must be written just once per run.
int64_t g_Tokens = 0;

void WriteTestFile(const std::string& path) {
  std::string text;
  // The last line starts below kFileSize and holds at most 255 characters, so the text never
  // reallocates.
  text.reserve(kFileSize + 256);
  char line[256];
  for (int i = 0; text.size() < kFileSize; ++i) {
    if (i % 16 == 0) {
      text += "; section comment\r\n";
      continue;
    }
    // For i = 17 this gives: ENTRY_17, 17.017, 0x77, "quoted text 4", -17  17.
    std::snprintf(line, sizeof line, "ENTRY_%d, %d.%03d, 0x%X, \"quoted text %d\", -%d  %d\r\n", i, i % 977,
                  i % 1000, i * 7, i % 13, i % 1000, i);
    text += line;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  TextReader r;
  r.Load(path.c_str());
  while (r.NextLine())
    while (r.NextToken()) ++g_Tokens;
}

void BM_TextReaderTokens(benchmark::State& state) {
  TextReader r;
  for (auto _ : state) {
    if (!r.Load(g_Path.c_str())) state.SkipWithError("load failed");
    int64_t sum = 0;
    while (r.NextLine()) {
      while (r.NextToken()) sum += r.TokenIntOrHex() + int64_t(r.TokenFloat());
    }
    // Keeps the compiler from dropping the conversions as unused.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * g_Tokens);
  state.SetBytesProcessed(state.iterations() * int64_t(kFileSize));
}
BENCHMARK(BM_TextReaderTokens)->Unit(benchmark::kMillisecond);

void BM_TextReaderTokensOnly(benchmark::State& state) {
  TextReader r;
  for (auto _ : state) {
    if (!r.Load(g_Path.c_str())) state.SkipWithError("load failed");
    int64_t n = 0;
    while (r.NextLine())
      while (r.NextToken()) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * g_Tokens);
}
BENCHMARK(BM_TextReaderTokensOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  testsupport::TempDir dir;
  g_Path = dir.str() + "/table.txt";
  WriteTestFile(g_Path);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
