// Loading the data set and expanding its texts, on a generated 20 MB file of
// 2,000 tables (mostly text cells).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/data/data_set.h"
#include "frame/data/idataset.h"
#include "platform/memory.h"
#include "support/temp_dir.h"
#include "writers/dataset_writer.h"

namespace {

using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTable;

// Generates a reproducible data set, writes it to a temp folder and times the work on it step by
// step: a raw read, a full load, a parse from memory, text expansion and cell lookup. Two
// function-local statics carry the shared state: Data() holds the file and its bytes, Loaded() one
// parsed copy set to language 3. main calls Data() before the benchmarks run, so generating the
// file falls outside the timings.
constexpr int kTables = 2000;
constexpr int kTexts = 6000;  // texts per language
constexpr int kRowsPerTable = 16;
constexpr int kCellsPerRow = 14;

// The fixed seed makes each run build the same file and the same lookup sequence, so timings can
// be compared between runs.
struct Random {
  uint32_t state = 12345;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    // The low bits of a generator that wraps at 2^32 repeat after short periods, so the upper 24
    // are returned.
    return state >> 8;
  }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// The target length is min_len to min_len + spread - 1, so (20, 60) aims at 20 to 79 characters.
// Whole words are appended, so the result can run up to 7 characters over.
std::string Words(Random& rnd, int min_len, int spread) {
  static const char* const kWords[] = {"engine", "track", "brake", "nitro", "police", "harbour", "chase",
                                       "street", "turbo", "race",  "lap",   "finish", "driver",  "case"};
  std::string s;
  size_t len = size_t(min_len) + rnd.Below(uint32_t(spread));
  while (s.size() < len) {
    if (!s.empty()) s += ' ';
    // The 14 must match the number of entries in kWords.
    s += kWords[rnd.Below(14)];
  }
  return s;
}

// A language row: plain texts, texts with short and cell references and with
// button placeholders.
DsRow LanguageRow(Random& rnd, int row_id) {
  std::vector<std::string> texts(kTexts);
  // Text 0 stays empty; the references below and the benchmarks use numbers from 1.
  for (int i = 1; i < kTexts; ++i) {
    std::string t = Words(rnd, 20, 60);
    // Four of the eight outcomes add markup, so about half of the texts stay plain.
    switch (rnd.Below(8)) {
      case 0:
        t += " [" + std::to_string(1 + rnd.Below(kTexts - 1)) + "]";
        break;
      case 1:
        t += " [" + std::to_string(row_id) + ":" + std::to_string(1 + rnd.Below(kTexts - 1)) + "]";
        break;
      // Names tables 1 to 1999, because table 0 holds the texts. Row 1 and cell 2 exist in each
      // parameter table.
      case 2:
        t += " [" + std::to_string(1 + rnd.Below(kTables - 1)) + ":1:2]";
        break;
      case 3:
        t = "{{2431::A_Button}} " + t;
        break;
      default:
        break;
    }
    texts[size_t(i)] = t;
  }
  return testsupport::DsTextRow(row_id, texts);
}

DsTable ParameterTable(Random& rnd, int id) {
  DsTable t;
  t.id = id;
  t.name = "Table " + std::to_string(id);
  t.conditions = {"Release"};
  for (int r = 1; r <= kRowsPerTable; ++r) {
    DsRow row;
    row.id = r;
    row.texts[0] = "Row " + std::to_string(r);
    for (int c = 0; c < kCellsPerRow; ++c) {
      // Out of ten outcomes, two give integers, one a float and seven text.
      uint32_t kind = rnd.Below(10);
      if (kind < 2)
        row.cells.push_back(DsCell::Int(int32_t(rnd.Below(100000))));
      else if (kind < 3)
        row.cells.push_back(DsCell::Float(float(rnd.Below(100000)) * 0.01f));
      else
        row.cells.push_back(DsCell::Text(Words(rnd, 30, 50)));
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

struct Fixture {
  testsupport::TempDir dir;
  std::string path;
  std::string bytes;

  Fixture() {
    Random rnd;
    DsFile f;
    f.default_table = 0;
    f.default_row = 3;
    f.default_column = 1;
    DsTable texts;
    texts.id = 0;
    texts.name = "Texte";
    // Rows 2 to 4 are the languages; the default row and the benchmarks use 3.
    for (int lang = 2; lang <= 4; ++lang) texts.rows.push_back(LanguageRow(rnd, lang));
    f.tables.push_back(std::move(texts));
    for (int id = 1; id < kTables; ++id) f.tables.push_back(ParameterTable(rnd, id));
    // The bytes stay in memory for BM_ReadStream and as the expected size in BM_PlainFileRead.
    bytes = testsupport::WriteDataSet(f).str();
    dir.Write("FrontEnd2/FrontEnd.ds", bytes);
    path = (dir / "FrontEnd2/FrontEnd.ds").string();
    std::printf("data set: %.1f MB, %d tables\n", double(bytes.size()) / 1e6, kTables);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// Baseline for BM_LoadFile: the same file read into a buffer allocated once, with no parsing.
void BM_PlainFileRead(benchmark::State& state) {
  const auto& d = Data();
  std::unique_ptr<char[]> buf(new char[d.bytes.size()]);
  for (auto _ : state) {
    FILE* f = std::fopen(d.path.c_str(), "rb");
    size_t n = std::fread(buf.get(), 1, d.bytes.size(), f);
    std::fclose(f);
    if (n != d.bytes.size()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf[n / 2]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.bytes.size()));
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);

// Open, read and parse; the data set's teardown is not timed (it happens once,
// at exit).
void BM_LoadFile(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    auto ds = std::make_unique<KTB::CF_NDDataSet>();
    if (!ds->LoadFile(d.path.c_str())) state.SkipWithError("load failed");
    state.PauseTiming();
    ds.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.bytes.size()));
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

// The reader alone, from memory.
void BM_ReadStream(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    auto ds = std::make_unique<KTB::CF_NDDataSet>();
    KTB::CF_NDStream s(d.bytes.data(), d.bytes.size());
    if (!ds->ReadStream(s)) state.SkipWithError("read failed");
    state.PauseTiming();
    ds.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.bytes.size()));
}
BENCHMARK(BM_ReadStream)->Unit(benchmark::kMillisecond);

// The initialiser of the second static runs once, so the first caller pays for the load, ahead of
// its timed loop, and later callers share the result.
QorGui::IDataSet& Loaded() {
  static QorGui::IDataSet ds;
  static bool loaded = [] {
    ds.LoadFile(Data().path.c_str());
    ds.SetLanguage(3);
    return true;
  }();
  (void)loaded;
  return ds;
}

// Every text of one language with its references expanded.
void BM_ExpandLanguage(benchmark::State& state) {
  auto& ds = Loaded();
  size_t total = 0;
  for (auto _ : state) {
    // Table 0, row 3 is the language row that Loaded() selected, with n as the column.
    for (int n = 1; n < kTexts; ++n) total += ds.GetText(KTB::CF_NDRef{0, 3, n}).size();
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(int64_t(state.iterations()) * (kTexts - 1));
}
BENCHMARK(BM_ExpandLanguage)->Unit(benchmark::kMillisecond);

// Texts by number with the button placeholders (the GUI's path).
void BM_TextByNumber(benchmark::State& state) {
  auto& ds = Loaded();
  size_t total = 0;
  for (auto _ : state) {
    for (int n = 1; n < kTexts; ++n) total += ds.GetText(n)[0];
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(int64_t(state.iterations()) * (kTexts - 1));
}
BENCHMARK(BM_TextByNumber);

void BM_CellLookup(benchmark::State& state) {
  auto& ds = Loaded();
  Random rnd;
  int64_t sum = 0;
  for (auto _ : state) {
    // Tables 1 to 1999, rows 1 to 16 and columns 0 to 13 match what ParameterTable fills, so each
    // lookup names a generated cell. The three random draws are part of the measured time.
    int t = int(1 + rnd.Below(kTables - 1));
    int r = int(1 + rnd.Below(kRowsPerTable));
    int c = int(rnd.Below(kCellsPerRow));
    sum += ds.GetCellAt(t, r, c).ToInt();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CellLookup);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  Data();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
