#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/water.h"
#include "physics_fixture.h"
#include "state/engine_frame.h"
#include "world/effects/particles.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class Water : public phystest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ClearParticles(true);
    ReplayRecordClock = 10.0f;
  }
  void TearDown() override {
    ClearParticles(true);
    ResetFrameClocks();
  }
  // A body whose only hull has the given vertices (body frame).
  RigidBody* AddPoints(const std::vector<Vec3>& points, const Vec3& at, float density) {
    Convex* hull = Own(new Convex);
    std::vector<float> v;
    for (const Vec3& p : points) v.insert(v.end(), {p.x, p.y, p.z});
    EXPECT_TRUE(hull->SetHull(int(points.size()), v.data(), nullptr, 0, 0, false, 1.0f));
    return AddBody(hull, at, density);
  }

  float height = 0;  // the owner's water height, world units
  float splash = 0;  // the owner's splash clock
};

}  // namespace

TEST_F(Water, ImmersionOfOneVertex) {
  struct Case {
    float depth;  // of the vertex below the surface
    float mass;
    float expectedDv;
  } cases[] = {
      // Heavy bodies (500 and more): (12 + 2) x immersion x dt x 4/3.
      {0.1f, 1000, 14 * 0.2f * kDt * 1.3333334f},
      {0.5f, 1000, 14 * 1.0f * kDt * 1.3333334f},
      {2.0f, 1000, 14 * 1.0f * kDt * 1.3333334f},
      // Light ones: (12 - (1.5 - 0.002 m)) x immersion x dt.
      {0.25f, 100, (12 - 1.3f) * 0.5f * kDt},
  };
  for (const Case& c : cases) {
    RigidBody* b = AddPoints({{0, 0, 0}}, {5, 1, 5}, c.mass);
    height = (1 + c.depth) * 10;
    EXPECT_TRUE(ApplyWaterForces(b, &height, &splash, kDt)) << c.depth;
    EXPECT_NEAR(b->linearVelocity.y, c.expectedDv, 1e-5f) << c.depth << " " << c.mass;
    EXPECT_EQ(height, (1 + c.depth) * 10);
  }
}

TEST_F(Water, AboveTheSurfaceTheWaterIsForgotten) {
  RigidBody* b = AddPoints({{0, 0, 0}}, {5, 1, 5}, 1000);
  height = 9.9f;
  splash = 3;
  EXPECT_FALSE(ApplyWaterForces(b, &height, &splash, kDt));
  EXPECT_EQ(height, kNoWaterHeight);
  EXPECT_EQ(splash, 0.0f);
  EXPECT_EQ(b->linearVelocity, (Vec3{0, 0, 0}));
  // No water: nothing at all.
  splash = 3;
  EXPECT_FALSE(ApplyWaterForces(b, &height, &splash, kDt));
  EXPECT_EQ(splash, 3.0f);
}

TEST_F(Water, BodiesThatTheWaterLeavesAlone) {
  RigidBody* ball = AddBall({5, 1, 5}, 0.5f);  // no hull, no vertices
  height = 100;
  EXPECT_FALSE(ApplyWaterForces(ball, &height, &splash, kDt));
  EXPECT_EQ(height, kNoWaterHeight);

  RigidBody* asleep = AddPoints({{0, 0, 0}}, {5, 1, 5}, 1000);
  asleep->sleepState = kSleepAsleep;
  RigidBody* disabled = AddPoints({{0, 0, 0}}, {5, 1, 5}, 1000);
  disabled->enabled = 0;
  for (RigidBody* b : {asleep, disabled}) {
    height = 100;
    splash = 3;
    EXPECT_FALSE(ApplyWaterForces(b, &height, &splash, kDt));
    EXPECT_EQ(height, 100.0f);
    EXPECT_EQ(splash, 3.0f);
    EXPECT_EQ(b->linearVelocity, (Vec3{0, 0, 0}));
  }
}

TEST_F(Water, HeavyBodyFullyUnderWaterIsPushedAndSlowed) {
  // One vertex 3 from the body's origin: drag factor j = -1.5 x (1 + 0.02 x 0.8).
  RigidBody* b = AddPoints({{0, 0, 3}}, {0, -5, 0}, 1000);
  b->linearVelocity = Vec3{1, -2, 0};
  height = 0;
  ASSERT_TRUE(ApplyWaterForces(b, &height, &splash, kDt));
  const float j = -1.5f * (1 + 0.02f * 0.8f);
  const float k = 1000 * kDt * 1.3333334f;
  const Vec3 push{1 * j * k, (14 + -2 * j) * k, 0};
  EXPECT_NEAR(b->linearVelocity.y, -2 + push.y / 1000, 1e-5f);
  EXPECT_NEAR(b->linearVelocity.x, 1 + push.x / 1000, 1e-5f);
  // The push acts at the vertex: it turns the body too.
  const Vec3 spin = MulCol(b->invWorldInertia, Cross(push, Vec3{0, 0, 3}));
  EXPECT_NEAR(b->angularVelocity.x, spin.x, 1e-5f);
  EXPECT_NEAR(b->angularVelocity.y, spin.y, 1e-5f);
  EXPECT_EQ(ParticleTable.liveCount, 0);  // deep: no splash
}

TEST_F(Water, FastBodiesThrowSplashesAtTheSurface) {
  // Half in the water (two of four vertices under).
  const std::vector<Vec3> corners{{1, -0.2f, 1}, {-1, -0.2f, -1}, {1, 0.2f, -1}, {-1, 0.2f, 1}};
  struct Case {
    const char* what;
    Vec3 velocity;
    bool splashes;
  } cases[] = {{"fast", {5, 0, 0}, true}, {"slow", {1.5f, 0, 0}, false}};
  for (const Case& c : cases) {
    ClearParticles(true);
    RigidBody* b = AddPoints(corners, {20, 0, 30}, 1000);
    b->linearVelocity = c.velocity;
    height = 0;
    splash = 0;
    ASSERT_TRUE(ApplyWaterForces(b, &height, &splash, kDt)) << c.what;
    if (!c.splashes) {
      EXPECT_EQ(ParticleTable.liveCount, 0) << c.what;
      continue;
    }
    // Interval 1 / (speed x mass x 0.01): one ring and two columns each.
    const float interval = 1.0f / (Length(b->linearVelocity) * 1000 * 0.01f + 0.001f);
    const int rounds = int(std::ceil((kDt + 1e-6f) / interval));
    EXPECT_EQ(ParticleTable.liveCount, 3 * rounds);
    EXPECT_GT(splash, ReplayRecordClock);
    EXPECT_LE(splash, ReplayRecordClock + interval);
    const Particle& ring = ParticleTable.slots[0];
    EXPECT_EQ(ring.kind, kParticleSplashRing);
    EXPECT_EQ(ParticleTable.slots[1].kind, kParticleSplashColumn);
    EXPECT_EQ(ParticleTable.slots[2].kind, kParticleSplashColumn);
    EXPECT_EQ(ring.colour, 0xE0F0FFu);
    EXPECT_EQ(ring.position[1], 0.0f);
    EXPECT_NEAR(ring.position[0], 200, 0.5f);
    EXPECT_NEAR(ring.position[2], 300, 0.5f);
    EXPECT_EQ(ring.stamp, ReplayRecordClock);
    // The next call in the same clock throws nothing more.
    const int live = ParticleTable.liveCount;
    ApplyWaterForces(b, &height, &splash, kDt);
    EXPECT_EQ(ParticleTable.liveCount, live);
  }
}

TEST_F(Water, ABoxJustInTheWaterIsPushedUp) {
  // Boxes made as the game makes them for props: a box of its own, and the
  // shared box reshaped to a model standing on its origin. Their bottoms lie
  // 0.1 under the surface, far from their middles.
  struct Case {
    const char* what;
    Vec3 lo, hi;
  } cases[] = {{"centred box", {-1, -1, -1}, {1, 1, 1}}, {"box on its origin", {-1, 0, -1}, {1, 2, 1}}};
  for (const Case& c : cases) {
    Convex* hull = Own(new Convex);
    hull->MakeBox(2, 2, 2);
    hull->SetBoxCorners(c.lo, c.hi);
    RigidBody* b = AddBody(hull, {0, 5, 0}, 100);
    height = (5 + c.lo.y + 0.1f) * 10;
    EXPECT_TRUE(ApplyWaterForces(b, &height, &splash, kDt)) << c.what;
    EXPECT_GT(b->linearVelocity.y, 0.0f) << c.what;
  }
}

TEST_F(Water, ABoxFloatsAtTheSurface) {
  Convex* hull = Own(new Convex);
  hull->MakeBox(2, 1, 2);
  RigidBody* box = AddBody(hull, {0, 3, 0}, 300);  // mass 1200, dropped from above
  height = 0;
  bool wet = false;
  for (int i = 0; i < 600; ++i) {
    wet |= ApplyWaterForces(box, &height, &splash, kDt);
    if (height == kNoWaterHeight) height = 0;  // the level query would find the water again
    world->Step(kDt);
    ASSERT_GT(box->position.y, -3.0f) << i;
  }
  EXPECT_TRUE(wet);
  // Its bottom deep in the water, its top at the surface.
  EXPECT_LT(box->position.y - 0.5f, -0.5f);
  EXPECT_NEAR(box->position.y + 0.5f, 0.0f, 0.3f);
  EXPECT_LT(Length(box->linearVelocity), 0.05f);
  EXPECT_GT(ParticleTable.spawnTotal, 0);  // it hit the water hard
}

namespace {
std::vector<std::pair<int, float>> passCalls;
void CarsPass(float dt) {
  passCalls.push_back({0, dt});
}
void PropsPass(float dt) {
  passCalls.push_back({3, dt});
}
}  // namespace

TEST(WaterOwners, EveryInstalledPassRunsInOrderWithTheFrameTime) {
  passCalls.clear();
  WaterOwnerPass installed[kWaterOwnerKinds];
  std::copy(WaterOwnerPasses, WaterOwnerPasses + kWaterOwnerKinds, installed);
  std::fill(WaterOwnerPasses, WaterOwnerPasses + kWaterOwnerKinds, nullptr);
  WaterOwnerPasses[kWaterOwnerProps] = PropsPass;
  WaterOwnerPasses[kWaterOwnerCars] = CarsPass;
  FrameTime = 0.25f;  // not clamped like the world's step
  ApplyWaterForcesToAll();
  FrameTime = 0;
  std::copy(installed, installed + kWaterOwnerKinds, WaterOwnerPasses);
  ASSERT_EQ(passCalls.size(), 2u);
  EXPECT_EQ(passCalls[0], (std::pair<int, float>{0, 0.25f}));
  EXPECT_EQ(passCalls[1], (std::pair<int, float>{3, 0.25f}));
}
