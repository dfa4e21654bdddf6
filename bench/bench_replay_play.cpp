// Replay playback on the demo race: eight cars (the coupe and the hauler
// four times each, the player's at full throttle along the race line) and
// 250 synthetic traffic cars recorded for twelve seconds on the null
// device, then a rewind. BM_ReplayPlayForward poses the whole world from
// the ring once per displayed frame while the clock runs forward at speed 1
// (0.04 s a frame): it decodes one new frame per frame. BM_ReplayScrub
// jumps the clock about at random as a viewer scrubbing would: at most two
// decodes per displayed frame. The counters give the decodes per displayed
// frame.
//
// BM_DecodeOneFrame is the reference: unpacking a single frame of the same
// ring into a snapshot, the least a frame of playback must do.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "demo_bench_main.h"
#include "demo_tree_bench.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race/replay_frame.h"
#include "race/replay_playback.h"
#include "race/replay_ring.h"
#include "race/rewind.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/traffic_car.h"

namespace {

KTB::CF_NDDataSet g_Data;
constexpr int kTraffic = 250;
constexpr int kTrafficWheels = 4;

struct SyntheticTraffic {
  std::unique_ptr<TrafficCar[]> cars{new TrafficCar[kTraffic]};
  std::vector<PhysWheel> wheels = std::vector<PhysWheel>(kTraffic * kTrafficWheels);

  SyntheticTraffic() {
    for (int i = 0; i < kTraffic; ++i) {
      TrafficCar& t = cars[i];
      t.Init();
      t.OwnIndex = i;
      t.InUse = 1;
      t.position = Vec3{float(i % 25) * 6.0f - 300.0f, 1.0f, float(i / 25) * 8.0f - 300.0f};
      t.wheelCount = kTrafficWheels;
      t.wheels = &wheels[size_t(i * kTrafficWheels)];
      for (int w = 0; w < kTrafficWheels; ++w) t.wheels[w].suspensionLength = 0.3f;
    }
    TrafficCarArray = cars.get();
    TrafficCarCount = kTraffic;
  }
  ~SyntheticTraffic() {
    TrafficCarArray = nullptr;
    TrafficCarCount = 0;
  }
  void Move(float dt) {
    for (int i = 0; i < kTraffic; ++i) cars[i].position.x += 1.5f * dt;
  }
};

bool g_Ready = false;

// The demo race with eight cars and the traffic recorded for 12 s; then the
// rewind of the whole ring.
std::unique_ptr<SyntheticTraffic> g_Traffic;

bool RecordAndRewind() {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || CarCount != 8 || !CurrentPhysicsWorld) return false;
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  PlayerInput[0].throttle = 1.0f;
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1;
  g_Traffic = std::make_unique<SyntheticTraffic>();
  SyntheticTraffic& traffic = *g_Traffic;
  InitReplayRecording();
  if (!ReplayRecording || ReplayLayout.Traffic != kTraffic) return false;
  for (int i = 0; i < 300; ++i) {
    FrameTime = kReplayFrameStep;
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(CarArray[0]);
    SimulationStep();
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
    traffic.Move(FrameTime);
    RecordReplayFrames();
  }
  RewindCamera = 2;
  RewindFromTime = 0.1f;  // from the oldest frame held
  StartRewind();
  return ReplayMode && ReplayFromRing;
}

void BM_ReplayPlayForward(benchmark::State& state) {
  if (!g_Ready) {
    state.SkipWithError("no replay of the demo race with 250 traffic cars");
    return;
  }
  ReplayCounts = ReplayCountsRecord{};
  ReplayTime = ReplayStartTime;
  for (auto _ : state) {
    ReplayTime += kReplayFrameStep;
    if (ReplayTime > ReplayEndTime) ReplayTime = ReplayStartTime;
    UpdateReplayPlayback();
  }
  state.counters["decodes_per_frame"] = double(ReplayCounts.Decoded) / double(ReplayCounts.Shown);
}
BENCHMARK(BM_ReplayPlayForward)->Unit(benchmark::kMicrosecond);

void BM_ReplayScrub(benchmark::State& state) {
  if (!g_Ready) {
    state.SkipWithError("no replay of the demo race with 250 traffic cars");
    return;
  }
  ReplayCounts = ReplayCountsRecord{};
  uint32_t seed = 7;
  const float span = ReplayEndTime - ReplayStartTime;
  int64_t worst = 0;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    ReplayTime = ReplayStartTime + span * float(seed >> 8) / 16777216.0f;
    const int64_t before = ReplayCounts.Decoded;
    UpdateReplayPlayback();
    worst = std::max(worst, ReplayCounts.Decoded - before);
  }
  state.counters["decodes_per_frame"] = double(ReplayCounts.Decoded) / double(ReplayCounts.Shown);
  state.counters["most_decodes_in_a_frame"] = double(worst);
}
BENCHMARK(BM_ReplayScrub)->Unit(benchmark::kMicrosecond);

void BM_DecodeOneFrame(benchmark::State& state) {
  if (!g_Ready) {
    state.SkipWithError("no replay of the demo race with 250 traffic cars");
    return;
  }
  static ReplaySnapshot scratch;
  const int32_t first = ReplayPlayback.StartFrame, count = ReplayPlayback.EndFrame - first;
  int32_t k = 0;
  for (auto _ : state) {
    scratch.FrameNumber = -1;
    benchmark::DoNotOptimize(DecodeReplayFrame(first + k, &scratch));
    k = (k + 1) % count;
  }
}
BENCHMARK(BM_DecodeOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_replay_play", [](const testsupport::TempDir&) {
    if (!benchsupport::StartNullRace(g_Data)) return false;
    g_Ready = RecordAndRewind();
    benchmark::RunSpecifiedBenchmarks();
    ReplayMode = ReplayFromRing = 0;
    g_Traffic.reset();  // before the unload, which would free the array as the race's
    UnloadRace(0);
    benchsupport::StopNullRace();
    return true;
  });
}
