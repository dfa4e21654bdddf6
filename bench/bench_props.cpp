#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo_bench_main.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/frame_order.h"
#include "game/hooks.h"
#include "game/race_load.h"
#include "physics/world.h"
#include "platform/memory.h"
#include "render/renderer.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/temp_dir.h"
#include "world/dyn_objects.h"
#include "world/effects/explosions.h"
#include "world/props.h"
#include "world/terrain_height.h"
#include "writers/dyn_writer.h"

// Props in the demo scenario on the null device: 2000 kickable crates
// (added-object placements, resting as scenery until something knocks them
// loose) spread over the whole map, 20 props kept tumbling, and the rest of
// the 128-prop pool lying asleep on the ground. One iteration is a
// simulation step without cars: the moved objects, the water, the physics
// step, the particles and explosions, the hidden objects and UpdateProps.
//
//  - BM_PropsStep/20/0: the 20 moving props alone.
//  - BM_PropsStep/20/108: with 108 sleeping props as well.
//  - BM_PropsStep/0/0 and /0/128: no moving prop, the pool empty or asleep.
//    The counter ns_per_sleeping_prop is what one sleeping prop adds to a
//    step: (t with them - t without) / their number, against the run without
//    sleeping props just before.
//  - BM_UpdatePropsAsleep: UpdateProps alone over 128 sleeping props
//    (s_per_prop is the time per prop).

namespace gfx = platform::gfx;

namespace {

constexpr int kScenery = 2000;
constexpr int kMoving = 20;
constexpr float kDt = 0.02f;

// The crate model's slot.
int16_t CrateSlot() {
  for (int32_t t = 0; t < ObjectTypeCount; ++t)
    if (std::strcmp(ObjectTypes[t].name, "Crate") == 0) return ObjectTypes[t].modelSlot;
  return -1;
}

class PropScene {
 public:
  PropScene() {
    ResetSettingsToProgramStart();
    g_Windowed = true;
    SetDirect3DFactory(gfx::CreateNullDirect3D);
    if (!InitRenderer()) return;
    RaceInfoRecord race;
    std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Demo");
    race.ScenarioVariant = 1;
    race.TrackNumber = 1;
    if (!LoadRaceLevel(race)) return;
    InitExplosionTemplates();
    ResetRaceWorldObjects();
    // The cameras are far away: no body wakes the kickable scenery.
    Views[0].CamPos[1] = 100000;
    // 2000 crates in a grid over the map, in the added-object file "Bench".
    testsupport::DynFile dyn;
    dyn.typeNames = {"Crate"};
    for (int i = 0; i < kScenery; ++i) {
      const float x = -1800 + float(i % 45) * 80, z = -1800 + float(i / 45) * 80;
      dyn.placements.push_back(testsupport::DynPlacement{0, {x, GroundHeightAt(x, z, 0), z}});
    }
    const std::string bytes = testsupport::BuildDyn(dyn);
    FILE* f = std::fopen("Scenarios/Demo/V1/Dyn/Bench.dyn", "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (!AddDynObjectsNamed("Bench") || DynPropCount != kScenery) return;
    ok_ = CrateSlot() >= 0;
  }
  ~PropScene() {
    ResetTouchedProps();
    UnloadRaceWorld(false);
    ReleaseRenderer();
    SetDirect3DFactory(nullptr);
  }
  bool ok() const { return ok_; }

  // Props between the grid's crates: `moving` thrown up, `sleeping` left
  // to settle until they sleep.
  void Spawn(int moving, int sleeping) {
    ResetPropPool();
    const int16_t slot = CrateSlot();
    for (int i = 0; i < moving + sleeping; ++i) {
      const float x = -1760 + float(i % 40) * 80, z = -1760 + float(i / 40) * 80;
      SinglePylon* p = SpawnPylon(-1, slot, -1, x, GroundHeightAt(x, z, 0) + 30, z, IdentityMat3(), 1);
      if (!p) continue;
      PropStateToBody(p);
    }
    for (int i = 0; i < 600; ++i) Step();
    moving_ = 0;
    for (SinglePylon& p : PropPool.records)
      if (p.inUse && moving_ < moving) movers_[moving_++] = &p;
    Kick(true);
  }
  // The moving ones are thrown up again whenever they slow down.
  void Kick(bool all) {
    for (int i = 0; i < moving_; ++i) {
      RigidBody& b = movers_[i]->body;
      if (!all && b.sleepState == kSleepAwake && LengthSq(b.linearVelocity) > 1) continue;
      b.linearVelocity = Vec3{0, 6, 0};  // straight up: they stay where they are
      b.angularVelocity = Vec3{0, 1, 0};
      b.sleepState = kSleepAwake;
      b.sleepTimer = 0;
    }
  }
  static void Step() {
    FrameTime = kDt;
    SimulationStep();
    ReplayRecordClock += kDt;
  }
  int moving() const { return moving_; }

 private:
  bool ok_ = false;
  SinglePylon* movers_[kMoving] = {};
  int moving_ = 0;
};

PropScene* g_Scene = nullptr;
// Nanoseconds a step took without sleeping props, with and without the
// moving ones.
double g_AwakeOnlyNs[2] = {0, 0};

void BM_PropsStep(benchmark::State& state) {
  if (!g_Scene || !g_Scene->ok()) return state.SkipWithError("no demo scene");
  const int moving = int(state.range(0)), sleeping = int(state.range(1));
  g_Scene->Spawn(moving, sleeping);
  int asleep = 0;
  for (const SinglePylon& p : PropPool.records) asleep += p.inUse && p.body.sleepState >= kSleepAsleep;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    g_Scene->Kick(false);
    PropScene::Step();
  }
  const double ns =
      double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                 .count()) /
      double(state.iterations());
  double& base = g_AwakeOnlyNs[moving > 0 ? 1 : 0];
  if (sleeping == 0) base = ns;
  if (sleeping > 0 && base > 0) state.counters["ns_per_sleeping_prop"] = (ns - base) / sleeping;
  int asleepAtEnd = 0;
  for (const SinglePylon& p : PropPool.records) asleepAtEnd += p.inUse && p.body.sleepState >= kSleepAsleep;
  state.counters["props"] = double(PropPool.inUseCount);
  state.counters["asleep_at_start"] = double(asleep);
  state.counters["asleep_at_end"] = double(asleepAtEnd);
  state.counters["moving"] = double(g_Scene->moving());
}
BENCHMARK(BM_PropsStep)
    ->Args({kMoving, 0})
    ->Args({kMoving, kPropPoolSize - kMoving})
    ->Args({0, 0})
    ->Args({0, kPropPoolSize})
    ->Unit(benchmark::kMicrosecond);

void BM_UpdatePropsAsleep(benchmark::State& state) {
  if (!g_Scene || !g_Scene->ok()) return state.SkipWithError("no demo scene");
  g_Scene->Spawn(0, kPropPoolSize);
  int asleep = 0;
  for (const SinglePylon& p : PropPool.records) asleep += p.inUse && p.body.sleepState >= kSleepAsleep;
  for (auto _ : state) UpdateProps();
  state.counters["asleep"] = double(asleep);
  state.counters["s_per_prop"] =
      benchmark::Counter(double(kPropPoolSize) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdatePropsAsleep)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_props", [](const testsupport::TempDir&) {
    PropScene scene;
    g_Scene = &scene;
    benchmark::RunSpecifiedBenchmarks();
    g_Scene = nullptr;
  });
}
