// One frame of the world's effects for one view into the null device: 2,048
// particles, a full pool of pooled particles (the pool holds 1,024; 2,048
// spawns are asked for each frame), 4,096 skid segments and 256 glow sprites
// (a view draws 128 of them) updated and drawn. Counters: the particles,
// pooled particles, skid vertices and glow sprites of the frame, and
// allocations per frame (operator new), which must be 0 in a steady frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "frame/random.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "platform/gfx/null_device.h"
#include "platform/memory.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "support/alloc_count.h"
#include "support/temp_dir.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"

namespace {

constexpr int kGlowSprites = 256;
constexpr int kPoolSpawns = 2048;

// Particles ahead of the camera (at the origin, looking along +z) in a
// block 60 to 400 units away.
void FillParticles() {
  while (ParticleTable.liveCount < kParticleSlots) {
    const int i = ParticleTable.spawnTotal;
    const float at[3] = {float(i % 40) * 4 - 80, float(i / 40 % 20) * 3, 60.0f + float(i % 97) * 3.5f};
    const float up[3] = {0.1f, 0.8f, 0.0f};
    SpawnParticle(at, up, 2, 3, 15, 0xC0C0C0, i % 5 == 0 ? kParticleFire : kParticleSmoke);
  }
}

void SpawnPool() {
  for (int i = 0; i < kPoolSpawns; ++i) {
    const float a = float(i) * 0.1f;
    SpawnPoolParticle(PoolParticleSpawn{uint16_t(i % 3),
                                        30000,
                                        {float(i % 50) - 25, 1, 40.0f + float(i % 30)},
                                        {std::cos(a) * 3, 2, std::sin(a) * 3},
                                        0.5f,
                                        0xFFFFC060u});
  }
}

void FillSkidMarks() {
  for (int i = 0; i < kSkidMarkRingSize; ++i) {
    TyreSkidRecord w;
    w.State = kSkidOpen;
    const float x = float(i % 64) * 3 - 96, z = 30.0f + float(i / 64) * 4;
    const float corners[4][2] = {{x - 1, z + 4}, {x + 1, z + 4}, {x + 1, z}, {x - 1, z}};
    for (int k = 0; k < 4; ++k)
      w.Open.Corners[k] = SkidMarkCorner{{corners[k][0], 0, corners[k][1]}, 0x80303030u};
    AddSkidMarkSegment(&w);
  }
}

void AddGlows() {
  const float facing[3] = {0, 0, -1};
  for (int i = 0; i < kGlowSprites; ++i) {
    const float at[3] = {float(i % 32) * 6 - 96, 10, 50.0f + float(i / 32) * 20};
    AddGlowSprite(at, facing, 3, 0xFFFFE0C0u, i % 4 == 0 ? kGlowOneFrame : 900, 1 + i % 3);
  }
}

void BM_EffectsFrame(benchmark::State& state) {
  testsupport::TempDir home, game;
  testsupport::ScopedEnv env("EMBERCHASE_DATA_HOME", home.str().c_str());
  testsupport::ScopedCurrentDir cwd(game.path());
  ResetSettingsToProgramStart();
  g_Windowed = true;
  Xres = 1280;
  Yres = 720;
  SetDirect3DFactory(platform::gfx::CreateNullDirect3D);
  if (!InitRenderer()) {
    state.SkipWithError("no renderer on the null device");
    return;
  }
  auto* device = static_cast<platform::gfx::NullDevice*>(DeviceD3D);

  ViewRecord& view = Views[0];
  CurrentView = &view;
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) view.CamRot[i] = rotation[i];
  view.CamPos[0] = view.CamPos[1] = view.CamPos[2] = 0;
  view.ProjDist = 10;
  view.PixelsPerUnitX = 64;
  ViewCount = 1;
  ResetSkidMarksAndSprites();
  ResetParticlePool();
  FillSkidMarks();
  FrameTime = 0.016f;

  auto frame = [&] {
    device->ClearDraws();
    BeginSceneFrame();
    SetCameraMatrices(view.CamRot, view.CamPos, 10.0f, 1.0f, 1.78f);
    SetupCameraPass(&view);
    ClearGlowSprites();
    AddGlows();
    FillParticles();
    SpawnPool();
    ReplayRecordClock += FrameTime;
    UpdateSmokeAndParticles();
    UpdatePoolParticles();
    DrawSkidMarks(false);
    DrawParticlesAndSprites(16384.0f);
    if (ParticlePool.LiveCount) DrawPoolParticles();
    EndSceneAndPresent();
  };
  for (int i = 0; i < 20; ++i) frame();  // warm: buffers and logs at their size

  uint64_t news = 0;
  for (auto _ : state) {
    const uint64_t before = testsupport::AllocationCount();
    frame();
    news += testsupport::AllocationCount() - before;
  }
  state.counters["particles"] = double(ParticleTable.liveCount);
  state.counters["pooled"] = double(ParticlePool.LiveCount);
  state.counters["skid_vertices"] = double(SkidMarkVertexCount);
  state.counters["glow_sprites"] = double(kGlowSprites);
  state.counters["allocs_per_frame"] = double(news) / double(state.iterations());
  if (news) state.SkipWithError("a steady frame allocated");
  ReleaseRenderer();
  SetDirect3DFactory(nullptr);
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
