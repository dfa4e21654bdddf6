#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "support/temp_dir.h"
#include "world/named_objects.h"
#include "world/scenario_files.h"
#include "writers/scenario_set_writer.h"

// Reading a large terrain pair: a .geo of 8 x 8 cells with 128 x 128
// vertices each (1M vertices, 2M triangles) and its .qad with the collision
// grid of every triangle, 64000 placed objects and 19200 lights. The files
// are generated in a temp folder and are in the page cache after the first
// pass, so the figures are the readers' own work; BM_PlainRead reads the same
// bytes with read() for comparison.

namespace {

std::string g_Geo, g_Qad;
int64_t g_GeoBytes = 0, g_QadBytes = 0;

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void MakeFiles(const testsupport::TempDir& dir) {
  testsupport::ScenarioSetOptions o;
  o.width = o.height = 8;
  o.patches = 127;
  testsupport::ScenarioSet set = testsupport::MakeScenarioSet(o);
  // More placements and lights, stored cell by cell.
  testsupport::QadFile& q = set.qad;
  q.placed.clear();
  q.lights.clear();
  for (uint32_t c = 0; c < q.cells.size(); ++c) {
    testsupport::QadCell& cell = q.cells[c];
    cell.firstPlaced = uint16_t(q.placed.size());
    cell.firstLight = uint16_t(q.lights.size());
    for (int i = 0; i < 1000; ++i) {
      testsupport::QadPlacedObject p;
      p.type = uint16_t(i % 4);
      p.position[0] = cell.sphere[0] + float(i % 50) * 10;
      p.position[2] = cell.sphere[2] + float(i / 50) * 10;
      q.placed.push_back(p);
    }
    for (int i = 0; i < 300; ++i) q.lights.push_back(testsupport::QadLight{});
    cell.placedCount = 1000;
    cell.lightCount = 300;
  }
  q.named.clear();
  const std::string geo = testsupport::BuildGeo(set.geo), qad = testsupport::BuildQad(set.qad);
  g_Geo = dir.str() + "/big.geo";
  g_Qad = dir.str() + "/big.qad";
  WriteBytes(g_Geo, geo);
  WriteBytes(g_Qad, qad);
  g_GeoBytes = int64_t(geo.size());
  g_QadBytes = int64_t(qad.size());
}

void BM_ReadGeo(benchmark::State& state) {
  for (auto _ : state)
    if (!ReadGeoFile(g_Geo.c_str())) state.SkipWithError("geo");
  state.SetBytesProcessed(int64_t(state.iterations()) * g_GeoBytes);
  FreeTerrainGeometry();
}
BENCHMARK(BM_ReadGeo)->Unit(benchmark::kMillisecond);

void BM_ReadQad(benchmark::State& state) {
  if (!ReadGeoFile(g_Geo.c_str())) state.SkipWithError("geo");
  for (auto _ : state)
    if (!ReadQadFile(g_Qad.c_str())) state.SkipWithError("qad");
  state.SetBytesProcessed(int64_t(state.iterations()) * g_QadBytes);
  FreeQadRecords();
  FreeNamedObjects();
  FreeTerrainGeometry();
}
BENCHMARK(BM_ReadQad)->Unit(benchmark::kMillisecond);

void BM_ReadPair(benchmark::State& state) {
  for (auto _ : state) {
    if (!ReadGeoFile(g_Geo.c_str()) || !ReadQadFile(g_Qad.c_str())) state.SkipWithError("pair");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (g_GeoBytes + g_QadBytes));
  FreeQadRecords();
  FreeNamedObjects();
  FreeTerrainGeometry();
}
BENCHMARK(BM_ReadPair)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    for (const std::string* path : {&g_Geo, &g_Qad}) {
      int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
      while (::read(fd, buf.data(), buf.size()) > 0) {
      }
      ::close(fd);
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (g_GeoBytes + g_QadBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  testsupport::TempDir dir;
  MakeFiles(dir);
  std::printf(".geo %.1f MB, .qad %.1f MB\n", double(g_GeoBytes) / 1e6, double(g_QadBytes) / 1e6);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
