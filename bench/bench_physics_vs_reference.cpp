// The same scenes stepped by our physics world and by the reference engine
// (Bullet), single thread, the same fixed time step: 1,000 boxes falling into
// a pile on a plane, and a pyramid of boxes 20 high.

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "physics/physics_scene.h"
#include "physics/rigid_body.h"
#include "physics/shapes.h"
#include "physics/world.h"
#include "platform/memory.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct BoxPose {
  float x, y, z;
  float rx, ry, rz;  // rotation vector
};

// 1,000 unit boxes on a 10 x 10 x 10 lattice above the plane, slightly turned.
std::vector<BoxPose> PileScene() {
  std::vector<BoxPose> poses;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
  for (int i = 0; i < 1000; ++i) {
    poses.push_back({float(i % 10) * 1.3f - 5.85f + jitter(rng), 1.0f + float(i / 100) * 1.3f,
                     float((i / 10) % 10) * 1.3f - 5.85f + jitter(rng), jitter(rng), jitter(rng),
                     jitter(rng)});
  }
  return poses;
}

// A pyramid 20 boxes high: row r holds 20 - r unit boxes side by side.
std::vector<BoxPose> PyramidScene() {
  std::vector<BoxPose> poses;
  for (int row = 0; row < 20; ++row)
    for (int i = 0; i < 20 - row; ++i)
      poses.push_back({(float(i) - float(19 - row) * 0.5f) * 1.02f, 0.5f + float(row), 0, 0, 0, 0});
  return poses;
}

// ---------------------------------------------------------------------------

struct OurScene : phystest::PhysicsScene {
  explicit OurScene(const std::vector<BoxPose>& poses) {
    box.MakeBox(1, 1, 1);
    AddGround(0);
    for (const BoxPose& p : poses) {
      RigidBody* b = AddBody(&box, Vec3{p.x, p.y, p.z}, 1.0f, false);
      b->friction = 0.5f;
      b->orientation = QuatFromRotationVector(Vec3{p.rx, p.ry, p.rz});
      b->UpdateMatrices();
      b->UpdateShapeInstances();
      b->UpdateBounds();
      world->AddBody(b);
    }
  }
  void Step() { world->Step(kDt); }
  float MaxHeight() const {
    float h = 0;
    for (const auto& b : bodies) h = std::max(h, b->position.y);
    return h;
  }
  int ContactPoints() const { return world->contactCount; }

  Convex box;
};

struct BulletScene {
  explicit BulletScene(const std::vector<BoxPose>& poses)
      : dispatcher(&config),
        world(&dispatcher, &broadphase, &solver, &config),
        box(btVector3(0.5f, 0.5f, 0.5f)),
        plane(btVector3(0, 1, 0), 0) {
    world.setGravity(btVector3(0, -9.81f, 0));
    groundBody = std::make_unique<btRigidBody>(0.0f, nullptr, &plane);
    groundBody->setFriction(0.5f);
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
      info.m_friction = 0.5f;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    }
  }
  ~BulletScene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(groundBody.get());
  }
  void Step() { world.stepSimulation(kDt, 0); }
  float MaxHeight() const {
    float h = 0;
    for (const auto& b : bodies) h = std::max(h, float(b->getWorldTransform().getOrigin().y()));
    return h;
  }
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

// Each iteration builds the scene (not timed) and steps it `steps` times.
template <class Scene>
void RunScene(benchmark::State& state, std::vector<BoxPose> (*makeScene)(), int steps) {
  const std::vector<BoxPose> poses = makeScene();
  float height = 0;
  int points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>(poses);
    state.ResumeTiming();
    for (int i = 0; i < steps; ++i) scene->Step();
    state.PauseTiming();
    height = scene->MaxHeight();
    points = scene->ContactPoints();
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["steps/s"] =
      benchmark::Counter(double(state.iterations()) * steps, benchmark::Counter::kIsRate);
  state.counters["top_y"] = height;
  state.counters["contact_points"] = points;  // at the last step
}

// 2.5 s of falling and piling, 2 s of the pyramid: both before bodies sleep.
void BM_Pile1000_Ours(benchmark::State& s) {
  RunScene<OurScene>(s, PileScene, 150);
}
void BM_Pile1000_Bullet(benchmark::State& s) {
  RunScene<BulletScene>(s, PileScene, 150);
}
void BM_Pyramid20_Ours(benchmark::State& s) {
  RunScene<OurScene>(s, PyramidScene, 120);
}
void BM_Pyramid20_Bullet(benchmark::State& s) {
  RunScene<BulletScene>(s, PyramidScene, 120);
}
BENCHMARK(BM_Pile1000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile1000_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pyramid20_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pyramid20_Bullet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
