// One simulation step of the demo race with eight cars (the coupe and the
// hauler four times each) on the null device, no traffic: the player's car
// at full throttle steering along the race line, the others held on the
// grid, the physics world on one thread. The time per iteration is the
// time per step. BM_SimulationStepAi: the demo circuit (track 2), all eight
// cars driven by the AI, 20 s into the race; BM_AiPass is the AI's part of
// that step alone (the race-line extents, the obstacle tracker and the
// eight drivers). BM_SimulationStepRoadAi and BM_RoadAiPass: the same with
// the eight cars driving the demo roads by the road network (its goal: the
// whole step within 1 ms on one core).

#include <benchmark/benchmark.h>

#include "ai/ki_driver.h"
#include "ai/ki_road.h"
#include "cars/car_place.h"
#include "demo_bench_main.h"
#include "demo_tree_bench.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "platform/memory.h"
#include "race/race_rules.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "traffic/obstacle_tracker.h"
#include "world/terrain_height.h"

namespace {

KTB::CF_NDDataSet g_Data;

void BM_SimulationStep(benchmark::State& state) {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || CarCount != 8 || !CurrentPhysicsWorld) {
    state.SkipWithError("the demo race did not load with eight cars");
    return;
  }
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  FrameTime = 0.02f;
  // The countdown on the grid, then the start.
  for (int i = 0; i < 150; ++i) SimulationStep();
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  PlayerInput[0].throttle = 1.0f;
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1;  // first gear
  SimulationStep();
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
  for (auto _ : state) {
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(CarArray[0]);
    SimulationStep();
  }
  state.counters["cars"] = double(CarCount);
  UnloadRace(0);
}
BENCHMARK(BM_SimulationStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The race rules of one step alone for the same eight cars, style scoring
// on: per car the rules, the scoring and the statistics, then the
// positions and the race state machine.
void BM_RaceRules(benchmark::State& state) {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || CarCount != 8) {
    state.SkipWithError("the demo race did not load with eight cars");
    return;
  }
  RaceStartSwitches.StyleScoring = 1;
  FrameTime = 0.02f;
  for (int i = 0; i < 150; ++i) SimulationStep();
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  for (auto _ : state) {
    for (int32_t i = 0; i < CarCount; ++i) {
      AutoStruct& car = CarArray[i];
      TrackCarResetPoint(&car);
      UpdateCarRaceRules(&car);
      UpdateCarStyleScoring(&car);
      UpdateCarStatistics(&car);
    }
    RecountRacingCars();
    RankCars();
    benchmark::DoNotOptimize(RaceStateStep());
  }
  state.counters["cars"] = double(CarCount);
  UnloadRace(0);
}
BENCHMARK(BM_RaceRules)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The demo race with eight computer cars on track `track`, loaded, the
// countdown run.
bool LoadComputerRace(int32_t track) {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = track;
  for (int32_t& p : RaceInfo.ControlPlayer) p = -1;
  StartRaceInfo = RaceInfo;
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || CarCount != 8 || !CurrentPhysicsWorld) return false;
  CurrentPhysicsWorld->solverThreads = 1;
  FrameTime = 0.02f;
  for (int i = 0; i < 150; ++i) SimulationStep();
  return true;
}

// The demo circuit with eight computer cars, started and driven 20 s.
bool StartAiRace() {
  if (!LoadComputerRace(2)) return false;
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  for (int i = 0; i < 1000; ++i) SimulationStep();
  return true;
}

// The demo race (track 1, the road loop) with the eight cars on the road
// network, handed over by Car.SetKiModule's operation on the loop's western
// road (clear of the scenery, which stands on the other roads), facing
// north: cars 0 to 4 ahead cruise, cars 5 to 7 behind them hunt car 0; 2 s
// into it.
bool StartRoadAiRace() {
  if (!LoadComputerRace(1)) return false;
  const float north[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    car.Flags &= ~uint32_t(CF_StartHold);
    const float ride = car.Pos[1] - GroundHeightAt(car.Pos[0], car.Pos[2], car.Pos[1]);
    const float x = -1848.0f + (i % 2 ? -25.0f : 25.0f), z = -200.0f - 200.0f * float(i);
    PlaceCarAt(&car, x, GroundHeightAt(x, z, 0.0f) + ride, z, north, car.Track.Point);
    car.Body.triggerFlag = 0;
    KiModuleArgs args;
    if (i < 5) {
      SetKiModule(&car, "Cruising", args);
    } else {
      args.HasArg3 = args.HasArg4 = true;
      args.Arg3 = 0;
      args.Arg4 = 10;
      SetKiModule(&car, "Hunt", args);
    }
  }
  for (int i = 0; i < 100; ++i) SimulationStep();
  return true;
}

// The whole step of the race `start` sets up.
void TimeWholeStep(benchmark::State& state, bool (*start)()) {
  if (!start()) {
    state.SkipWithError("the demo race did not load with eight cars");
    return;
  }
  for (auto _ : state) SimulationStep();
  float speed = 0;
  for (int32_t i = 0; i < CarCount; ++i) speed += CarArray[i].State.Speed;
  state.counters["cars"] = double(CarCount);
  state.counters["mean_speed"] = speed / float(CarCount);
  UnloadRace(0);
}

// The AI's part of that step: the race-line extents, the obstacle tracker,
// the eight drivers (and, on the roads, their road positions).
void TimeAiPass(benchmark::State& state, bool (*start)(), bool roadPositions) {
  if (!start()) {
    state.SkipWithError("the demo race did not load with eight cars");
    return;
  }
  for (auto _ : state) {
    for (int32_t i = 0; i < CarCount; ++i) UpdateRaceLineExtents(&CarArray[i]);
    UpdateObstacleTracker(false);
    for (int32_t i = 0; i < CarCount; ++i) UpdateKiDriver(&CarArray[i]);
    if (roadPositions)
      for (int32_t i = 0; i < CarCount; ++i) UpdateRoadPosition(&CarArray[i]);
  }
  state.counters["cars"] = double(CarCount);
  UnloadRace(0);
}

void BM_SimulationStepAi(benchmark::State& state) {
  TimeWholeStep(state, StartAiRace);
}
BENCHMARK(BM_SimulationStepAi)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_AiPass(benchmark::State& state) {
  TimeAiPass(state, StartAiRace, false);
}
BENCHMARK(BM_AiPass)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The road-network race (goal: the whole step within 1 ms on one core).
void BM_SimulationStepRoadAi(benchmark::State& state) {
  TimeWholeStep(state, StartRoadAiRace);
}
BENCHMARK(BM_SimulationStepRoadAi)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_RoadAiPass(benchmark::State& state) {
  TimeAiPass(state, StartRoadAiRace, true);
}
BENCHMARK(BM_RoadAiPass)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_sim_step", [](const testsupport::TempDir&) {
    if (!benchsupport::StartNullRace(g_Data)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchsupport::StopNullRace();
    return true;
  });
}
