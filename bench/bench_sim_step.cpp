// The simulation step of a race of eight computer cars on the demo circuit
// (track 2), loaded as the loader thread does on the null device:
//
// - BM_SimStep: the step as far as it runs in this build: the obstacle
//   pass, the AI driver of every car, one physics world step and the cars'
//   state read back with their race-line positions. The cars stand on the
//   grid's wheels (the drivetrain that would move them is not built yet), so
//   the AI's share here is that of a slow race. Counters: ai_us and
//   physics_us per step.
// - BM_AiPassRacing: the AI pass alone for the same eight cars racing round
//   the circuit, moved by the test stand-in of the driving model (no
//   physics): the AI at racing speed, with cars and corners ahead.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "ai/ki_driver.h"
#include "ai/race_line.h"
#include "cars/car_body_state.h"
#include "cars/car_record.h"
#include "game/race_load.h"
#include "physics/world.h"
#include "platform/memory.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "support/demo_bench.h"
#include "support/demo_race.h"
#include "support/stand_in_driving.h"
#include "traffic/obstacle_tracker.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

// The AI pass of a step: extents, obstacles, every car's driver.
void AiPass() {
  for (int32_t i = 0; i < CarCount; ++i) UpdateRaceLineExtents(&CarArray[i]);
  UpdateObstacleTracker(false);
  for (int32_t i = 0; i < CarCount; ++i)
    if (AiDrivesCar(CarArray[i], i)) UpdateKiDriver(&CarArray[i]);
}

// Every car released from the grid and driven by the AI.
void ReleaseCars() {
  PlayerCarIndex = -1;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    car.Flags &= ~CF_StartHold;
    car.Race.OnRaceLine = 1;
    car.Ai.GegPerf = car.Ai.KiPerf = 0.9f;
  }
}

void BM_SimStep(benchmark::State& state) {
  ReleaseCars();
  double ai = 0, physics = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    AiPass();
    const Clock::time_point t1 = Clock::now();
    CurrentPhysicsWorld->Step(FrameTime);
    for (int32_t i = 0; i < CarCount; ++i) {
      AutoStruct& car = CarArray[i];
      PullCarStateFromBody(&car.Body);
      UpdateTrackPos(car.Track, car.Pos[0], car.Pos[1], car.Pos[2]);
    }
    const Clock::time_point t2 = Clock::now();
    ai += Micros(t0, t1);
    physics += Micros(t1, t2);
  }
  const double n = double(state.iterations());
  state.counters["ai_us"] = ai / n;
  state.counters["physics_us"] = physics / n;
  state.counters["cars"] = CarCount;
}
BENCHMARK(BM_SimStep)->Unit(benchmark::kMicrosecond);

void BM_AiPassRacing(benchmark::State& state) {
  ReleaseCars();
  // Two by two along the first straight at racing speed.
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    testsupport::MakeStandInCar(car);
    testsupport::PlaceStandInOnLine(car, 20 - i, 0, (i & 1) ? -25.0f : 25.0f, 30);
    car.Ai.KiProgressDist = car.Track.Dist;
  }
  for (int step = 0; step < 500; ++step) {  // 10 s into the race
    AiPass();
    for (int32_t i = 0; i < CarCount; ++i) testsupport::StepStandInCar(CarArray[i], FrameTime);
  }
  for (auto _ : state) {
    AiPass();
    state.PauseTiming();
    for (int32_t i = 0; i < CarCount; ++i) testsupport::StepStandInCar(CarArray[i], FrameTime);
    state.ResumeTiming();
  }
  state.counters["cars"] = CarCount;
}
BENCHMARK(BM_AiPassRacing)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  testsupport::DemoBenchWorld world;
  if (!world.Start("bench_sim_step")) return 1;
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || !CurrentPhysicsWorld || !RaceLine) {
    std::fprintf(stderr, "bench_sim_step: the demo race did not load\n");
    return 1;
  }
  FrameTime = 0.02f;
  // Settle the cars on their wheels first.
  for (int step = 0; step < 100; ++step) {
    CurrentPhysicsWorld->Step(FrameTime);
    for (int32_t i = 0; i < CarCount; ++i) PullCarStateFromBody(&CarArray[i].Body);
  }
  benchmark::RunSpecifiedBenchmarks();
  UnloadRace(0);
  return 0;
}
