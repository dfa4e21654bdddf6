// Dents on a 20,000-vertex car mesh with the replay history recording: the
// time per impact, and the bytes the history keeps once trimmed to the last
// 20 seconds (against what a whole copy of the vertices per node would
// keep).

#include <benchmark/benchmark.h>

#include "cars/car_record.h"
#include "cars/deform.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "support/deform_mesh.h"

namespace {

constexpr int kImpacts = 100;
constexpr float kImpactGap = 0.5f;  // seconds between impacts: 50 s in all

void BM_DeformImpacts(benchmark::State& state) {
  GameSwitches.DamageOn = 1;
  ReplayRecording = 1;
  size_t kept = 0, nodes = 0;
  int32_t vertices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::DeformMesh mesh(4000, 100, 0.2f, 0, 200);  // 20 x 40 units
    vertices = mesh.model->VertexCount;
    DeformHistory h{};
    h.DeformFactor = 2.0f;
    h.AmountFactor = 2.0f;
    h.Model = 4000;
    h.RearAxleZ = -12.0f;
    h.FrontAxleZ = 12.0f;
    state.ResumeTiming();
    for (int i = 0; i < kImpacts; ++i) {
      ReplayRecordClock = RaceClock = float(i) * kImpactGap;
      const float x = float(i % 10) * 2.0f - 9.0f, z = float(i / 10) * 4.0f - 18.0f;
      // A hard hit that also scrapes along the side.
      const DeformImpact im{{x, 0, z}, {0, -40, 0}, {0, -1, 0}, {3, 0, 0}};
      benchmark::DoNotOptimize(DeformMeshArrays(im, &h, mesh.vertices.data(), mesh.paint.data()));
    }
    state.PauseTiming();
    TrimDeformHistory(&h, ReplayRecordClock - 20.0f);
    kept = DeformHistoryBytes(h);
    nodes = 0;
    for (const DeformNode* n = h.Head; n; n = n->Next) ++nodes;
    FreeDeformHistory(&h);
    state.ResumeTiming();
  }
  // Seconds per impact (the report prints it with its unit prefix, e.g. 12u).
  state.counters["s_per_impact"] =
      benchmark::Counter(double(kImpacts) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_kept_20s"] = double(kept);
  state.counters["nodes_kept_20s"] = double(nodes);
  // A whole copy per node: position, normal and paint of every vertex.
  state.counters["bytes_whole_copies_20s"] = double(nodes) * double(vertices) * 28.0;
  ReplayRecording = 0;
  GameSwitches = GameSwitchesRecord{};
}
BENCHMARK(BM_DeformImpacts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
