/*
 * Checks SpawnParticle through its effect on the shared ParticleTable: how many slots can fill
 * with two views, which slot is reused, and how arguments are clamped and stored. The fixture
 * clears the table around each test, so the tests can name slots by index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "state/engine_frame.h"
#include "state/views.h"
#include "world/effects/particles.h"

namespace {

class ParticleSpawn : public ::testing::Test {
 protected:
  void SetUp() override { ClearParticles(true); }
  void TearDown() override {
    ClearParticles(true);
    ViewCount = 1;
    ResetFrameClocks();
  }
  const float origin[3] = {1, 2, 3};
  const float still[3] = {0, 0, 0};
};

}  // namespace

TEST_F(ParticleSpawn, EachViewHasItsShareOfTheTable) {
  ViewCount = 2;
  for (int i = 0; i < 1024; ++i) SpawnParticle(origin, still, 1, 1, 1, 0, kParticleSmoke);
  EXPECT_EQ(ParticleTable.liveCount, 1024);
  // The share is full, so this spawn is dropped and slot 1024, the first beyond it, stays free.
  SpawnParticle(origin, still, 1, 1, 1, 0, kParticleSmoke);
  EXPECT_EQ(ParticleTable.liveCount, 1024);
  EXPECT_EQ(ParticleTable.slots[1024].kind, kParticleFree);
  // A free slot inside the share is taken again; one beyond it never is.
  ParticleTable.slots[7].kind = kParticleFree;
  // Freeing the slot by hand bypasses the count, so it is lowered here too.
  --ParticleTable.liveCount;
  SpawnParticle(origin, still, 1, 1, 1, 0, kParticleFire);
  EXPECT_EQ(ParticleTable.slots[7].kind, kParticleFire);
  // 1024 spawns plus the reuse; the dropped one is not counted.
  EXPECT_EQ(ParticleTable.spawnTotal, 1025);
}

TEST_F(ParticleSpawn, SpawnedValuesAreClampedAndStamped) {
  ReplayRecordClock = 12.5f;
  const float velocity[3] = {0, 0.6f, 0.8f};
  SpawnParticle(origin, velocity, 20, 30, 30, 0x123456, kParticleSmoke);
  SpawnParticle(origin, still, 20, 1, 1, 0, kParticleEmitterSmoke);
  const Particle& p = ParticleTable.slots[0];
  EXPECT_EQ(p.size, 15.0f);
  EXPECT_EQ(p.growth, 15.0f);
  EXPECT_EQ(p.life, 15.0f);
  // The velocity has length 1, stored as speed 10 beside a unit direction.
  EXPECT_NEAR(p.speed, 10.0f, 1e-5f);
  EXPECT_NEAR(p.direction[1], 0.6f, 1e-6f);
  EXPECT_EQ(p.start[2], 3.0f);
  EXPECT_EQ(p.position[0], 1.0f);
  EXPECT_EQ(p.stamp, 12.5f);
  EXPECT_EQ(p.colour, 0x123456u);
  // The bound is about 6.283, one full turn either way.
  EXPECT_LE(std::fabs(p.angle), 1000 * 0.006283186f);
  EXPECT_EQ(ParticleTable.slots[1].size, 20.0f);  // emitter smoke keeps its size
  EXPECT_EQ(ParticleTable.slots[1].speed, 0.0f);
}
