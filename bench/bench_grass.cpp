// The grass pass into the null device: a dense generated grid (800 tufts in
// every 256-unit cell), one level view that takes the full 16000 quads of a
// draw; the pass's own processor time per view (cell culling and sorting,
// the budget, writing four vertices per quad, constants and the draw).
// Counters per view: quads written, cells taken, draws.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/settings.h"
#include "game/hooks.h"
#include "hud/grass/grass_pass.h"
#include "platform/gfx/gfx.h"
#include "platform/memory.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/render_fixture.h"
#include "render/renderer.h"
#include "render/view_setup.h"
#include "state/grass_buffers.h"
#include "state/views.h"
#include "support/temp_dir.h"
#include "world/grass_file.h"
#include "writers/grass_writer.h"
#include "writers/scenario_tree_writer.h"

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kGrid = 32;
constexpr int kPerCell = 800;

// The renderer on the null device with the generated grass loaded and view 0
// a level camera in the middle of the grid; released at the end of the scope.
class GrassScene {
 public:
  GrassScene() {
    ResetSettingsToProgramStart();
    GrassDetail = 2;
    SetDirect3DFactory(gfx::CreateNullDirect3D);
    if (!InitRenderer()) return;
    game_.Write("Extra/Gras1.PTX", testsupport::SolidPtx(0xFF40A040));
    testsupport::GrassFile f = testsupport::MakeGrassFile(kGrid, kGrid, 1, kPerCell);
    f.budget = 0;  // the largest: 32768 quads a frame
    game_.Write("bench.ro2", testsupport::BuildGrass(f));
    if (!LoadGrassFile("bench.ro2", "Extra", GrassDetail)) return;
    ViewRecord& v = Views[0];
    const float eye[3] = {10, 30, 10}, at[3] = {300, 20, 900};
    render_fixture::LookAt(v, eye, at);
    v.ProjDist = 1.0f;
    v.WindowParam = 2.0f;
    v.Viewport.Width = 1280;
    v.Viewport.Height = 720;
    CurrentView = &v;
    BuildViewProjection(&v, ProjectionMatrix, false);
    BuildViewFrustumPlanes();
    ok_ = true;
  }
  ~GrassScene() {
    FreeGrass();
    ReleaseRenderer();
    SetDirect3DFactory(nullptr);
  }
  bool ok() const { return ok_; }

 private:
  testsupport::TempDir game_;
  testsupport::ScopedCurrentDir cwd_{game_.path()};
  bool ok_ = false;
};

void BM_DrawGrassNull(benchmark::State& state) {
  GrassScene scene;
  if (!scene.ok()) {
    state.SkipWithError("the grass does not load");
    return;
  }
  GrassCellPick pick;
  PickGrassCells(Views[0], &pick);
  auto* device = static_cast<gfx::NullDevice*>(DeviceD3D);
  device->ResetStats();
  for (auto _ : state) {
    DeviceD3D->BeginScene();
    DrawGrass();
    DeviceD3D->EndScene();
    device->ClearDraws();
  }
  const double n = double(state.iterations());
  state.counters["quads"] = double(pick.Quads);
  state.counters["cells"] = double(pick.Count);
  state.counters["draws"] = double(device->stats().draw_calls) / n;
}
BENCHMARK(BM_DrawGrassNull)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  InstallGameHooks();
  testsupport::TempDir home;
  testsupport::ScopedEnv env("EMBERCHASE_DATA_HOME", home.str().c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
