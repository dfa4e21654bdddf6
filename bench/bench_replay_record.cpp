// Recording the demo race for the replay: eight cars (the coupe and the
// hauler four times each, the player's at full throttle along the race
// line) and 250 traffic cars on the null device. The demo tree has no
// traffic yet, so the traffic cars are synthetic records with four wheels
// each that roll along beside the track. Each iteration is one race frame of
// 0.04 s: the simulation step (not timed), then RecordReplayFrames, which
// captures every mover, blends the frame due on the 25 Hz grid, packs it
// into the ring and appends the props' record (timed). The counters give the
// slot size, the bytes per second the ring keeps (frames and prop records),
// and the allocations made while recording: the capture, the blend and the
// packing make none (the ring, the snapshots and the staging buffer are
// made once per race); the only ones come from the dents' history, which
// folds a node that leaves the replay window into the next (two buffers
// per fold, while dented cars are recorded).
//
// BM_RawSnapshotCopy is the reference: copying the captured snapshot as it
// is into a slot of a ring, what a recorder without the packed format would
// do per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "demo_bench_main.h"
#include "demo_tree_bench.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race/replay_events.h"
#include "race/replay_ring.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "support/alloc_count.h"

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
      t.LampFlags = uint16_t(i * 64 + (i & 63));
      t.position = Vec3{float(i % 25) * 6.0f - 300.0f, 1.0f, float(i / 25) * 8.0f - 300.0f};
      t.wheelCount = kTrafficWheels;
      t.wheels = &wheels[size_t(i * kTrafficWheels)];
      for (int w = 0; w < kTrafficWheels; ++w) {
        PhysWheel& p = t.wheels[w];
        p.suspensionLength = 0.3f;
        p.onGround = 1;
      }
    }
    TrafficCarArray = cars.get();
    TrafficCarCount = kTraffic;
  }
  ~SyntheticTraffic() {
    TrafficCarArray = nullptr;
    TrafficCarCount = 0;
  }
  // They roll on by a step.
  void Move(float dt) {
    for (int i = 0; i < kTraffic; ++i) {
      TrafficCar& t = cars[i];
      t.position.x += 1.5f * dt;
      const float a = t.position.x * 0.7f;
      for (int w = 0; w < kTrafficWheels; ++w) {
        PhysWheel& p = t.wheels[w];
        p.spinAngle = std::fmod(std::fabs(a) * 3.0f, 6.2831853f);
        p.worldOrientation = Quat{std::sin(a * 0.5f), 0.0f, 0.0f, std::cos(a * 0.5f)};
      }
    }
  }
};

// The demo race with eight cars, started and driven for a second.
bool StartRace() {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || CarCount != 8 || !CurrentPhysicsWorld) return false;
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  PlayerInput[0].throttle = 1.0f;
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1;  // first gear
  return true;
}

void Step() {
  FrameTime = kReplayFrameStep;
  PlayerInput[0].steering = testsupport::SteerAlongRaceLine(CarArray[0]);
  SimulationStep();
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
}

void BM_RecordReplayFrames(benchmark::State& state) {
  if (!StartRace()) {
    state.SkipWithError("the demo race did not load with eight cars");
    return;
  }
  SyntheticTraffic traffic;
  // The recording of this race, with its traffic.
  InitReplayRecording();
  if (!ReplayRecording || ReplayLayout.Traffic != kTraffic) {
    state.SkipWithError("no recording with 250 traffic cars");
    UnloadRace(0);
    return;
  }
  for (int i = 0; i < 25; ++i) {
    Step();
    traffic.Move(FrameTime);
    RecordReplayFrames();
  }
  const int32_t frames = ReplayFrameCount;
  const int64_t events = ReplayEventRing.StreamPos;
  int64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Step();
    traffic.Move(FrameTime);
    const int64_t before = int64_t(testsupport::AllocationCount());
    state.ResumeTiming();
    RecordReplayFrames();
    allocations += int64_t(testsupport::AllocationCount()) - before;
  }
  const double seconds = double(ReplayFrameCount - frames) * kReplayFrameStep;
  state.counters["frames"] = double(ReplayFrameCount - frames);
  state.counters["frame_bytes"] = double(ReplayFrameSize);
  state.counters["ring_bytes_per_s"] =
      (double(ReplayFrameCount - frames) * ReplayFrameSize + double(ReplayEventRing.StreamPos - events)) /
      seconds;
  state.counters["allocations"] = double(allocations);
  UnloadRace(0);
}
BENCHMARK(BM_RecordReplayFrames)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_RawSnapshotCopy(benchmark::State& state) {
  static ReplaySnapshot snapshot;
  std::vector<uint8_t> ring(size_t(sizeof(ReplaySnapshot)) * 64);
  int32_t slot = 0;
  for (auto _ : state) {
    std::memcpy(ring.data() + size_t(slot) * sizeof(ReplaySnapshot), &snapshot, sizeof snapshot);
    slot = (slot + 1) & 63;
    benchmark::ClobberMemory();
  }
  state.counters["frame_bytes"] = double(sizeof(ReplaySnapshot));
}
BENCHMARK(BM_RawSnapshotCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_replay_record", [](const testsupport::TempDir&) {
    if (!benchsupport::StartNullRace(g_Data)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchsupport::StopNullRace();
    return true;
  });
}
