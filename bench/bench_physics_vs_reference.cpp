// The same scenes stepped by our physics world and by the reference engine
// (Bullet), single thread, the same fixed time step: 1,000 boxes falling into
// a pile on a plane, and a pyramid of boxes 20 high.
//
// Each scene is timed in two windows: the first steps from the drop, and a
// settled window after 600 steps (10 s). Sleeping is off in both engines, so
// the settled window measures resting contact, not sleeping bodies. Bullet
// runs in three settings: its defaults (10 iterations, each body's friction
// 0.5, which Bullet multiplies to 0.25 between two bodies, where our solver
// takes the smaller, 0.5), and with the friction matched (sqrt 0.5 per body,
// 0.5 combined) at 10 and at 30 iterations (our solver runs up to 30 passes).
// Every row reports CPU time per step and the contact points per step; the
// table at the end puts the rows side by side.

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "physics/bench_scenes.h"
#include "platform/memory.h"

namespace {

using phystest::BoxPose;
using phystest::kBenchDt;

constexpr int kSettleSteps = 600;
constexpr int kSettledWindow = 60;

struct OurScene : phystest::BoxScene {
  explicit OurScene(const std::vector<BoxPose>& poses) : BoxScene(poses) {
    keepAwake = true;
    world->solverThreads = 1;  // as Bullet
  }
  int ContactPoints() const { return world->contactCount; }
};

struct BulletScene {
  BulletScene(const std::vector<BoxPose>& poses, float friction, int iterations)
      : dispatcher(&config),
        world(&dispatcher, &broadphase, &solver, &config),
        box(btVector3(0.5f, 0.5f, 0.5f)),
        plane(btVector3(0, 1, 0), 0) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = iterations;
    groundBody = std::make_unique<btRigidBody>(0.0f, nullptr, &plane);
    groundBody->setFriction(friction);
    world.addRigidBody(groundBody.get());
    btVector3 inertia;
    box.calculateLocalInertia(1.0f, inertia);
    for (const BoxPose& p : poses) {
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(p.x, p.y, p.z));
      btVector3 rv(p.rx, p.ry, p.rz);
      if (rv.length() > 1e-8f) t.setRotation(btQuaternion(rv.normalized(), rv.length()));
      states.push_back(std::make_unique<btDefaultMotionState>(t));
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &box, inertia);
      info.m_friction = friction;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      bodies.back()->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(bodies.back().get());
    }
  }
  ~BulletScene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(groundBody.get());
  }
  void Step() { world.stepSimulation(kBenchDt, 0); }
  int ContactPoints() {
    int n = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
      n += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
    return n;
  }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btBoxShape box;
  btStaticPlaneShape plane;
  std::unique_ptr<btRigidBody> groundBody;
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
};

// ---------------------------------------------------------------------------
// Settings, scenes and windows of the table.

struct Engine {
  const char* label;        // column and benchmark name
  const char* description;  // printed above the table
  float bulletFriction;     // per Bullet body; 0 for ours
  int iterations;
};
const Engine kEngines[] = {
    {"Ours",
     "our solver: friction min(0.5, 0.5) = 0.5, up to 30 passes, up to 8 points per box pair, 1 thread", 0,
     0},
    {"Bullet_f0.25_it10", "Bullet defaults: 10 iterations, friction 0.5 per body = 0.25 combined (product)",
     0.5f, 10},
    {"Bullet_f0.5_it10", "Bullet, friction matched: sqrt(0.5) per body = 0.5 combined, 10 iterations",
     std::sqrt(0.5f), 10},
    {"Bullet_f0.5_it30", "Bullet, friction matched: sqrt(0.5) per body = 0.5 combined, 30 iterations",
     std::sqrt(0.5f), 30},
};

struct SceneKind {
  const char* label;
  std::vector<BoxPose> (*poses)();
  int dropSteps;  // the first steps from the drop
};
const SceneKind kSceneKinds[] = {
    {"Pile1000", phystest::PileScene, 150},
    {"Pyramid20", phystest::PyramidScene, 120},
};

const char* const kWindows[] = {"drop", "settled"};

// The timed loop, on its own so that an instruction count can be limited to
// it (valgrind --tool=callgrind --toggle-collect='*TimedSteps*'). Returns the
// sum of the contact points after each step.
template <class Scene>
[[gnu::noinline]] double TimedSteps(benchmark::State& state, Scene* scene) {
  double points = 0;
  for (auto _ : state) {
    scene->Step();
    state.PauseTiming();
    points += scene->ContactPoints();
    state.ResumeTiming();
  }
  return points;
}

// Each benchmark iteration is one step; the scene is built (and for the
// settled window stepped 600 times) before the timed loop. Every run builds
// its own: a row never steps the world of another row, whatever order the
// rows and their repetitions run in (our physics has one world at a time,
// so a scene kept across runs would be the world of the next scene built).
template <class Scene, class... Args>
void RunWindow(benchmark::State& state, const SceneKind& kind, bool settled, Args... args) {
  auto scene = std::make_unique<Scene>(kind.poses(), args...);
  if (settled)
    for (int i = 0; i < kSettleSteps; ++i) scene->Step();
  const double points = TimedSteps(state, scene.get());
  state.counters["points"] = benchmark::Counter(points, benchmark::Counter::kAvgIterations);
}

void RunRow(benchmark::State& state, const SceneKind& kind, bool settled, const Engine& engine) {
  if (engine.iterations == 0)
    RunWindow<OurScene>(state, kind, settled);
  else
    RunWindow<BulletScene>(state, kind, settled, engine.bulletFriction, engine.iterations);
}

// ---------------------------------------------------------------------------
// The table: the console output as usual, then the rows side by side.

struct Row {
  double cpuMs = -1;
  double points = -1;
};

class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // Medians when repeated, else the one run.
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      Kept& k = rows_[r.run_name.function_name];
      if (k.fromMedian && !median) continue;
      k.row.cpuMs = ToMs(r.GetAdjustedCPUTime(), r.time_unit);
      auto p = r.counters.find("points");
      k.row.points = p != r.counters.end() ? double(p->second) : -1;
      k.fromMedian = median;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSettings:\n");
    for (const Engine& e : kEngines) std::printf("  %-18s %s\n", e.label, e.description);
    std::printf("  drop: the first steps from the drop (pile 150, pyramid 120); settled: %d steps after %d\n",
                kSettledWindow, kSettleSteps);
    std::printf("  sleeping off in both engines; CPU time per step; x = Bullet time / our time\n\n");
    std::printf("%-18s", "scene/window");
    for (const Engine& e : kEngines) std::printf(" %18s", e.label);
    std::printf(" | %9s %9s %9s\n", "x it10 f.25", "x it10 f.5", "x it30 f.5");
    for (const SceneKind& kind : kSceneKinds)
      for (const char* window : kWindows) {
        const std::string prefix = std::string(kind.label) + "/" + window + "/";
        char label[64];
        std::snprintf(label, sizeof label, "%s/%s", kind.label, window);
        std::printf("%-18s", label);
        Row rows[4];
        for (int i = 0; i < 4; ++i) {
          auto it = rows_.find(prefix + kEngines[i].label);
          if (it != rows_.end()) rows[i] = it->second.row;
          char cell[40];
          if (rows[i].cpuMs < 0)
            std::snprintf(cell, sizeof cell, "-");
          else
            std::snprintf(cell, sizeof cell, "%.3f ms %5.0f pt", rows[i].cpuMs, rows[i].points);
          std::printf(" %18s", cell);
        }
        std::printf(" |");
        for (int i = 1; i < 4; ++i) {
          if (rows[0].cpuMs > 0 && rows[i].cpuMs > 0)
            std::printf(" %9.2fx", rows[i].cpuMs / rows[0].cpuMs);
          else
            std::printf(" %10s", "-");
        }
        std::printf("\n");
      }
  }

 private:
  struct Kept {
    Row row;
    bool fromMedian = false;
  };
  static double ToMs(double t, benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return t / 1e6;
      case benchmark::kMicrosecond:
        return t / 1e3;
      case benchmark::kMillisecond:
        return t;
      default:
        return t * 1e3;
    }
  }
  std::map<std::string, Kept> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  for (const SceneKind& kind : kSceneKinds)
    for (int w = 0; w < 2; ++w)
      for (const Engine& engine : kEngines) {
        const std::string name = std::string(kind.label) + "/" + kWindows[w] + "/" + engine.label;
        const bool settled = w == 1;
        benchmark::RegisterBenchmark(
            name.c_str(),
            [&kind, settled, &engine](benchmark::State& s) { RunRow(s, kind, settled, engine); })
            ->Iterations(settled ? kSettledWindow : kind.dropSteps)
            ->Unit(benchmark::kMillisecond);
      }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
