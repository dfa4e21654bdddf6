// Loading a large MOX model: a 448 x 448 vertex grid (200,704 vertices,
// 399,618 triangles with 32-bit indices) split into 64 draw groups under 64
// nodes, with an MTL file and no textures, on the null device (so the time is
// the loader's: reading, checking, node bounds, baking, the texture
// transform and the copy into the managed buffers). Reported as MB/s of MOX
// file. The file is in the page cache after the first run.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/gfx/gfx.h"
#include "platform/memory.h"
#include "render/models/model_registry.h"
#include "render/renderer.h"
#include "support/temp_dir.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"

namespace {

constexpr int kGrid = 448;
constexpr int kGroups = 64;
std::string g_Path;
size_t g_FileSize = 0;

testsupport::MoxFile MakeGrid() {
  testsupport::MoxFile f;
  f.versionWord = testsupport::kMoxVersion202 | testsupport::kMoxIndex32;
  f.vertices.resize(size_t(kGrid) * kGrid);
  for (int z = 0; z < kGrid; ++z)
    for (int x = 0; x < kGrid; ++x) {
      auto& v = f.vertices[size_t(z) * kGrid + x];
      v.position[0] = float(x);
      v.position[1] = float((x * 7 + z * 3) % 11) * 0.1f;
      v.position[2] = float(z);
      v.uv0[0] = float(x) / kGrid;
      v.uv0[1] = float(z) / kGrid;
    }
  // Rows of quads; each group a band of rows (its vertices: the band's rows
  // and the next one).
  const int rowsPerGroup = (kGrid - 1 + kGroups - 1) / kGroups;
  for (int g = 0; g < kGroups; ++g) {
    int z0 = g * rowsPerGroup, z1 = std::min(kGrid - 1, z0 + rowsPerGroup);
    if (z0 >= z1) break;
    testsupport::MoxGroupRecord group;
    group.material = uint32_t(g % 2);
    group.firstTriangle = uint32_t(f.indices.size() / 3);
    for (int z = z0; z < z1; ++z)
      for (int x = 0; x + 1 < kGrid; ++x) {
        uint32_t a = uint32_t(z * kGrid + x), b = a + 1, c = a + kGrid, d = c + 1;
        f.indices.insert(f.indices.end(), {a, c, d, a, d, b});
      }
    group.triangleCount = uint32_t(f.indices.size() / 3) - group.firstTriangle;
    group.firstVertex = uint32_t(z0 * kGrid);
    group.lastVertex = uint32_t((z1 + 1) * kGrid - 1);
    f.groups.push_back(group);
    float t[3] = {0, 0, float(g)};
    f.nodes.push_back(testsupport::MakeNode("Band", int16_t(f.groups.size() - 1), 1, t));
    if (f.nodes.size() > 1) f.nodes[f.nodes.size() - 2].nextSibling = int16_t(f.nodes.size() - 1);
  }
  f.materialIds = {1, 2};
  return f;
}

void BM_LoadMox(benchmark::State& state) {
  for (auto _ : state) {
    int slot = LoadModel(g_Path.c_str(), "Tex", state.range(0) != 0);
    if (slot < 0) {
      state.SkipWithError("load failed");
      break;
    }
    state.PauseTiming();
    FreeModel(slot, false);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_FileSize));
  state.counters["vertices"] = double(kGrid) * kGrid;
}
BENCHMARK(BM_LoadMox)->Arg(0)->Arg(1)->ArgName("vertex_copy")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  testsupport::TempDir dir;
  testsupport::MoxFile grid = MakeGrid();
  std::string bytes = testsupport::BuildMox(grid);
  g_FileSize = bytes.size();
  dir.Write("grid.mox", bytes);
  testsupport::MtlFile mtl;
  mtl.materials.resize(2);
  mtl.materials[0].id = 1;
  mtl.materials[0].texScale = std::array<float, 2>{2, 2};
  mtl.materials[1].id = 2;
  dir.Write("grid.MTL", testsupport::BuildMtl(mtl));
  g_Path = dir.str() + "/grid.mox";
  std::printf("MOX file: %.1f MB, %d vertices, %zu triangles\n", double(g_FileSize) / 1e6, kGrid * kGrid,
              grid.indices.size() / 3);

  platform::gfx::D3DPRESENT_PARAMETERS params;
  platform::gfx::NullDevice* device = nullptr;
  platform::gfx::NullDevice::Create(params, 0, &device);
  DeviceD3D = device;
  benchmark::RunSpecifiedBenchmarks();
  DeviceD3D = nullptr;
  device->Release();
  return 0;
}
