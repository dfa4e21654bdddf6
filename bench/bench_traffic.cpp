// The traffic agents' cost. BM_TrafficAgents/n: one driving step of n
// agents (50, 100, 250) on a synthetic town of 10 x 10 crossings
// (UpdateTrafficAgents alone; the cars move kinematically by their controls
// between steps, outside the timing), its goal 0.5 ms for 250 on one core;
// the rows side by side show how the cost grows with the count (the
// counter us_per_agent). BM_TrafficAgentsAllPairs/n: the same step with
// every obstacle spot listed for the range queries, as before the queries
// looked only at the spots whose record is active (the same decisions; the
// reference of the rows above). BM_TrafficReference:
// the same loop over the agents doing only what every step must (the car's
// pose read back and the controls written), the reference of the same run.
// BM_ObstacleQuery/n: the obstacle range queries of one such step, one per
// agent at its car (CollectObstacleSpotsNear while the spots are taken);
// BM_ObstacleQueryAllPairs/n the same queries by testing every spot, as
// they were made before the spots whose record is active were listed (the
// reference, in the same run).
// BM_SimulationStepTraffic: the whole simulation step of the demo race with
// eight cars and a street list of 250 traffic cars (a copy of the demo tree
// with that list), 20 s after the start, its goal 1 ms on one core;
// BM_TrafficStepShare is the traffic's part of that step (the manager's
// update and the spawning).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ai/road_net.h"
#include "demo_bench_main.h"
#include "demo_tree_bench.h"
#include "frame/input.h"
#include "frame/random.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/lane_path.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_agent.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"
#include "writers/lane_network_writer.h"
#include "writers/traffic_writer.h"

namespace {

KTB::CF_NDDataSet g_Data;

Mat3 Heading(Vec3 f) {
  f.y = 0;
  f = NormalizeSafe(f);
  Mat3 m{};
  m(0, 0) = f.z;
  m(0, 2) = -f.x;
  m(1, 1) = 1;
  m(2, 0) = f.x;
  m(2, 2) = f.z;
  return m;
}

void MoveKinematic(TrafficCar& car, float dt) {
  float speed = std::max(0.0f, car.Speed + (car.Throttle * 4.0f - car.Brake * 9.0f - 0.05f * car.Speed) * dt);
  Vec3 f = Row(car.rotation, 2);
  const float a = speed * std::tan(std::clamp(car.SteeringInput, -0.6f, 0.6f)) / 3.0f * dt;
  f = NormalizeSafe(f * std::cos(a) + Row(car.rotation, 0) * std::sin(a));
  car.rotation = Heading(f);
  car.Speed = speed;
  car.linearVelocity = f * speed;
  car.position = car.position + f * (speed * dt);
}

// n cars driven by their agents on the synthetic town, set up as the
// spawning leaves them.
struct Town {
  testsupport::TempDir dir;
  std::unique_ptr<TrafficCar[]> cars;
  std::unique_ptr<TrafficType[]> types;

  bool Build(int32_t n) {
    // Every row starts the town from the same draws.
    g_RandomState = 7;
    TrafficTemperamentRandom.state = 7;
    dir.Write("Roads.net", testsupport::BuildRoadNet(
                               testsupport::BuildLaneNetwork(testsupport::MakeLaneCity(10, 10, 600))));
    {
      testsupport::ScopedCurrentDir cwd(dir.path());
      if (!LoadRoadNet("Roads.net")) return false;
    }
    TrafficCarCapacity = n;
    CreateTrafficMain();
    if (!TrafficManagerOwner) return false;
    TrafficManagerOwner->Init();
    cars = std::make_unique<TrafficCar[]>(n);
    types = std::make_unique<TrafficType[]>(n);
    for (int32_t i = 0; i < n; ++i) {
      TrafficType& t = types[size_t(i)];
      t.BodyModel = t.MediumModel = t.LowModel = t.FrontWheelModel = t.RearWheelModel = -1;
      t.TrailerType = -1;
      t.TopSpeed = 20;
      t.SpeedFactor = 1;
      const float box[6] = {-9, 0, -20, 9, 14, 20};
      std::copy(box, box + 3, t.BoxMin);
      std::copy(box + 3, box + 6, t.BoxMax);
      cars[size_t(i)].OwnIndex = i;
      cars[size_t(i)].TypeIndex = i;
      cars[size_t(i)].Built = 1;
    }
    TrafficTypeArray = types.get();
    TrafficTypeCount = n;
    TrafficCarArray = cars.get();
    TrafficCarsBuilt = TrafficCarCount = n;
    ResetTrafficCars();
    LaneGraph& g = *GetLaneGraph();
    std::vector<Lane*> lanes;
    g.lanes.ForEach([&](Lane& l) {
      if (TrafficManagerOwner->SpawnableLane(l)) lanes.push_back(&l);
    });
    for (int32_t i = 0; i < n; ++i) {
      Lane* lane = lanes[size_t(i) % lanes.size()];
      float t = lane->tStart + (lane->tEnd - lane->tStart) * (0.2f + 0.2f * float(size_t(i) / lanes.size()));
      TrafficAgent& a = *g.agents.Get(i);
      ResetAgentForSpawn(a, i, lane, t);
      TrafficCar& car = cars[size_t(i)];
      const Vec3 d = lane->link->curve.Derivative(t);
      const Vec3 travel = NormalizeSafe(lane->direction == 0 ? d : -d);
      const Vec3 side = NormalizeSafe(Vec3{d.z, 0, -d.x});
      car.position = (lane->link->curve.At(t) + side * lane->lateralOffset) * 0.1f;
      car.rotation = Heading(travel);
      car.enabled = 1;
      a.ownObstacle = AddLaneObstacle(g, &car, false);
    }
    TrafficManagerOwner->firstPassDone = 1;
    return true;
  }
  ~Town() {
    ClearTrafficMain();
    DeleteTrafficMain();
    DeleteLaneGraph();
    TrafficCarArray = nullptr;
    TrafficCarCount = TrafficCarCapacity = TrafficCarsBuilt = 0;
    TrafficTypeArray = nullptr;
    TrafficTypeCount = 0;
    RoadNetwork.Clear();
  }
};

// The agents' step as it was before the obstacle queries looked only at
// the spots whose record is active: every spot listed, so every query tests
// them all (the same decisions, the reference of BM_TrafficAgents).
void UpdateTrafficAgentsAllPairs(LaneGraph& g, float dt) {
  TakeObstacleSpots(g);
  g.activeObstacleSpots.clear();
  for (size_t i = 0; i < g.obstacleSpots.size(); ++i)
    g.activeObstacleSpots.push_back(
        ActiveObstacleSpot{g.obstacleSpots[i].position, int32_t(i), g.obstacleSpots[i].record});
  g.agents.ForEach([dt](TrafficAgent& a) {
    if (a.active) DriveTrafficAgent(a, dt);
  });
  DropObstacleSpots(g);
}

// Builds the town with `cars` traffic cars and runs it ten seconds in, so
// that the traffic is moving and queueing at the crossings; false (the
// benchmark skipped) when it does not build.
bool BuildMovingTown(Town& town, benchmark::State& state, float dt) {
  if (!town.Build(int32_t(state.range(0)))) {
    state.SkipWithError("the town did not build");
    return false;
  }
  LaneGraph& g = *GetLaneGraph();
  for (int i = 0; i < 500; ++i) {
    UpdateTrafficAgents(g, dt);
    for (int32_t c = 0; c < TrafficCarCount; ++c) MoveKinematic(town.cars[size_t(c)], dt);
  }
  return true;
}

enum class Step { kAgents, kAgentsAllPairs, kReference };

template <Step kStep>
void TimeTownAgents(benchmark::State& state) {
  Town town;
  const float dt = 0.02f;
  if (!BuildMovingTown(town, state, dt)) return;
  LaneGraph& g = *GetLaneGraph();
  for (auto _ : state) {
    if constexpr (kStep == Step::kReference) {
      g.agents.ForEach([](TrafficAgent& a) {
        Ai2CarInterFace* car = a.Car();
        if (!a.active || !car) return;
        const Vec3 p = car->GetPosition();
        const Mat3 m = car->GetRotationMatrix();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(m);
        car->SetSteering(0.0f);
        car->SetThrottle(0.5f);
        car->SetBrake(0.0f);
      });
    } else if constexpr (kStep == Step::kAgentsAllPairs) {
      UpdateTrafficAgentsAllPairs(g, dt);
    } else {
      UpdateTrafficAgents(g, dt);
    }
    state.PauseTiming();
    for (int32_t c = 0; c < TrafficCarCount; ++c) MoveKinematic(town.cars[size_t(c)], dt);
    state.ResumeTiming();
  }
  state.counters["agents"] = double(CountActiveAgents(g));
  // The rows of one count end with the same cars in the same places.
  uint64_t hash = 1469598103934665603ull;
  for (int32_t c = 0; c < TrafficCarCount; ++c) {
    uint32_t bits[3];
    std::memcpy(bits, &town.cars[size_t(c)].position, sizeof bits);
    for (uint32_t b : bits) hash = (hash ^ b) * 1099511628211ull;
  }
  state.counters["places"] = double(hash & 0xFFFFFF);
  state.counters["us_per_agent"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TrafficAgents(benchmark::State& state) {
  TimeTownAgents<Step::kAgents>(state);
}
BENCHMARK(BM_TrafficAgents)->Arg(50)->Arg(100)->Arg(250)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_TrafficAgentsAllPairs(benchmark::State& state) {
  TimeTownAgents<Step::kAgentsAllPairs>(state);
}
BENCHMARK(BM_TrafficAgentsAllPairs)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

void BM_TrafficReference(benchmark::State& state) {
  TimeTownAgents<Step::kReference>(state);
}
BENCHMARK(BM_TrafficReference)->Arg(250)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The range test the agents' obstacle queries make (1700 units).
constexpr float kReachSq = 1700.0f * 1700.0f;

// The queries as they were: every spot tested, its position read from an
// array of the spots' positions side by side.
int32_t CollectAllPairs(const LaneGraph& g, const std::vector<Vec3>& positions, const Vec3& point,
                        std::vector<const ObstacleSpot*>& out) {
  const size_t n = g.obstacleSpots.size();
  for (size_t i = 0; i < n; ++i)
    if (LengthSq(positions[i] - point) <= kReachSq && g.obstacleSpots[i].record->active)
      out.push_back(&g.obstacleSpots[i]);
  return int32_t(out.size());
}

template <bool kAllPairs>
void TimeObstacleQueries(benchmark::State& state) {
  Town town;
  if (!BuildMovingTown(town, state, 0.02f)) return;
  LaneGraph& g = *GetLaneGraph();
  std::vector<Vec3> points;
  g.agents.ForEach([&points](TrafficAgent& a) {
    if (a.active && a.Car()) points.push_back(a.Car()->GetPosition());
  });
  TakeObstacleSpots(g);
  std::vector<Vec3> positions;
  for (const ObstacleSpot& s : g.obstacleSpots) positions.push_back(s.position);
  std::vector<ObstacleSpot> live;
  std::vector<const ObstacleSpot*> near;
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const Vec3& p : points) {
      near.clear();
      if constexpr (kAllPairs)
        found += size_t(CollectAllPairs(g, positions, p, near));
      else
        found += size_t(CollectObstacleSpotsNear(g, p, live, near));
    }
    benchmark::DoNotOptimize(near.data());
  }
  DropObstacleSpots(g);
  state.counters["spots"] = double(g.obstacleSpots.size());
  state.counters["active"] = double(g.activeObstacleSpots.size());
  state.counters["found_per_query"] = points.empty() ? 0.0 : double(found) / double(points.size());
}

void BM_ObstacleQuery(benchmark::State& state) {
  TimeObstacleQueries<false>(state);
}
BENCHMARK(BM_ObstacleQuery)->Arg(50)->Arg(100)->Arg(250)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ObstacleQueryAllPairs(benchmark::State& state) {
  TimeObstacleQueries<true>(state);
}
BENCHMARK(BM_ObstacleQueryAllPairs)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

// The demo race with eight cars and 250 traffic cars, 20 s after the start.
bool StartTrafficRace() {
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2, 1, 2, 1, 2, 1, 2});
  RaceInfo.TrafficDensity = StartRaceInfo.TrafficDensity = 100;
  RaceUnloaded = false;
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  if (!RaceLoaded.load() || CarCount != 8 || !CurrentPhysicsWorld) return false;
  CurrentPhysicsWorld->solverThreads = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  FrameTime = 0.02f;
  for (int i = 0; i < 150; ++i) SimulationStep();
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  PlayerInput[0].throttle = 1.0f;
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1;
  SimulationStep();
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
  for (int i = 0; i < 1000; ++i) {
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(CarArray[0]);
    SimulationStep();
  }
  return true;
}

void BM_SimulationStepTraffic(benchmark::State& state) {
  if (!StartTrafficRace()) {
    state.SkipWithError("the demo race did not load with eight cars and its traffic");
    return;
  }
  for (auto _ : state) {
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(CarArray[0]);
    SimulationStep();
  }
  state.counters["traffic"] = double(TrafficCarCount);
  state.counters["driving"] = double(TrafficManagerOwner ? TrafficManagerOwner->activeCount : 0);
  UnloadRace(0);
}
BENCHMARK(BM_SimulationStepTraffic)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_TrafficStepShare(benchmark::State& state) {
  if (!StartTrafficRace()) {
    state.SkipWithError("the demo race did not load with eight cars and its traffic");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(CarArray[0]);
    SimulationStep();
    state.ResumeTiming();
    if (TrafficInterface) {
      TrafficInterface->Update(FrameTime);
      TrafficInterface->UpdateSpawning(FrameTime);
    }
  }
  UnloadRace(0);
}
BENCHMARK(BM_TrafficStepShare)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_traffic", [](const testsupport::TempDir&) {
    // A copy of the demo tree whose street list asks for 250 cars.
    testsupport::TempDir copy;
    std::error_code error;
    std::filesystem::copy(std::filesystem::current_path(), copy.path(),
                          std::filesystem::copy_options::recursive, error);
    if (error) return false;
    copy.Write("Traffic/Streets/Demo.slt", testsupport::BuildStreetList(testsupport::CrowdedDemoStreetList()));
    testsupport::ScopedCurrentDir cwd(copy.path());
    if (!benchsupport::StartNullRace(g_Data)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchsupport::StopNullRace();
    return true;
  });
}
