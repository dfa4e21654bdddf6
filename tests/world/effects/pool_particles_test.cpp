// Pooled particles: the spawn throttle, ageing and motion, the fade and the
// spark trails written into the point buffer, the draw per type, the spawn
// log and the replay that rebuilds the pool from it.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_fixture.h"
#include "frame/random.h"
#include "render/lighting_params.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "world/effects/pool_particles.h"

namespace {

using effects_fixture::EffectsTest;

PoolParticleSpawn Record(uint16_t type, uint16_t lifeMs, float vx = 0, float vy = 0, float vz = 0) {
  return PoolParticleSpawn{type, lifeMs, {1, 2, 30}, {vx, vy, vz}, 0.5f, 0xFF80FF40u};
}

class PoolParticleTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    g_RandomState = 99;
    PointSpriteStale = true;  // as after the last frame's present
  }
  // Spawns until `count` particles are live.
  void FillTo(int count, const PoolParticleSpawn& s) {
    for (int i = 0; i < 100000 && ParticlePool.LiveCount < count; ++i) SpawnPoolParticle(s);
    ASSERT_EQ(ParticlePool.LiveCount, count);
  }
  // Of `attempts` spawns of a particle that the next 1 ms step frees, how
  // many happened.
  int Successes(int attempts) {
    int spawned = 0;
    FrameTime = 0.001f;
    for (int i = 0; i < attempts; ++i) {
      const int before = ParticlePool.LiveCount;
      SpawnPoolParticle(Record(kPoolWaterDrop, 1));
      spawned += ParticlePool.LiveCount - before;
      UpdatePoolParticles();
    }
    return spawned;
  }
  std::vector<PointVertex> Points(uint32_t first, uint32_t count) {
    return Vertices<PointVertex>(PointSpriteBuffer, first, count);
  }
  // Live play hands over to a replay at time t with nothing live.
  void EmptyAndRestartFromLivePlay(float t) {
    ReplayTime = -5.0f;
    ReplayPoolParticles();
    ParticlePool.PoolReplayTime = -1.0f;
    ReplayTime = t;
    ReplayPoolParticles();
  }
  const PoolParticle& Only(uint16_t type) const {
    return ParticlePool.Particles[ParticlePool.Types[type].Head];
  }
};

TEST_F(PoolParticleTest, SpawnsAreThinnedWhenFewerThanHalfThePoolIsFree) {
  EXPECT_EQ(Successes(500), 500);  // 1024 free: every one
  FillTo(768, Record(kPoolStone, 30000));
  EXPECT_EQ(ParticlePool.FreeCount, 256);
  const int half = Successes(4000);
  EXPECT_GT(half, 1800);
  EXPECT_LT(half, 2200);
  FillTo(1024, Record(kPoolStone, 30000));
  EXPECT_EQ(Successes(100), 0);  // none free
  ResetParticlePool();
  SpawnPoolParticle(Record(3, 100));  // no such type
  EXPECT_EQ(ParticlePool.LiveCount, 0);

  gfx::VertexBuffer* buffer = PointSpriteBuffer;  // without the point buffer there is no pool
  PointSpriteBuffer = nullptr;
  ResetParticlePool();
  PointSpriteBuffer = buffer;
  EXPECT_EQ(Successes(100), 0);
  EXPECT_EQ(ParticleSpawnLog.Count, 0);
}

TEST_F(PoolParticleTest, AStepAgesMovesAndFreesEveryType) {
  Gravity = 12.0f;
  ResetParticlePool();
  SpawnPoolParticle(Record(kPoolStone, 10, 1, 0, 0));
  SpawnPoolParticle(Record(kPoolStone, 100, 1, 0, 0));
  SpawnPoolParticle(Record(kPoolSpark, 100, 1, 2, 0));
  SpawnPoolParticle(Record(kPoolSpark, 100, 0, -2, 0));
  FrameTime = 0.016f;
  UpdatePoolParticles();
  EXPECT_EQ(ParticlePool.LiveCount, 3);  // 10 ms left: freed
  EXPECT_EQ(ParticlePool.FreeCount, kPoolParticles - 3);
  const PoolParticle& stone = Only(kPoolStone);
  EXPECT_EQ(stone.Life, 84);
  EXPECT_NEAR(stone.Velocity[1], -12 * 0.016f, 1e-6f);
  EXPECT_NEAR(stone.Position[0], 1 + 0.16f, 1e-6f);
  EXPECT_NEAR(stone.Position[1], 2 - 12 * 0.016f * 0.16f, 1e-6f);
  // Sparks: drag 0.1 per second; a rising spark gets gravity twice.
  const float drag = std::pow(0.1f, 0.016f);
  const PoolParticle& falling = Only(kPoolSpark);  // the newest is the list's head
  const PoolParticle& rising = ParticlePool.Particles[falling.Next];
  EXPECT_NEAR(falling.Velocity[1], (-2 - 6 * 0.016f) * drag, 1e-5f);
  EXPECT_NEAR(rising.Velocity[1], (2 - 2 * 6 * 0.016f) * drag, 1e-5f);
  EXPECT_NEAR(rising.Velocity[0], drag, 1e-6f);
  EXPECT_TRUE(PointSpriteStale);

  FrameTime = 0;  // a paused frame changes nothing
  UpdatePoolParticles();
  EXPECT_EQ(stone.Life, 84);
  EXPECT_EQ(ParticlePool.PoolReplayTime, -1.0f);
}

TEST_F(PoolParticleTest, TheFadeIsTheTopByteOfAnUnsigned32BitProduct) {
  EXPECT_EQ(PoolFadeShift(32), 19);
  EXPECT_EQ(PoolFadeShift(256), 16);
  EXPECT_EQ(PoolFadeShift(1024), 14);
  // (31 << 19) x 255 = 4144496640: above INT_MAX, below 2^32.
  EXPECT_EQ(PoolFadedAlpha(255, 31, 19), 247u);
  EXPECT_EQ(PoolFadedAlpha(255, 20, 19), 159u);  // 20 / 32 of it
  EXPECT_EQ(PoolFadedAlpha(255, 255, 16), 254u);

  SpawnPoolParticle(Record(kPoolWaterDrop, 31));
  SpawnPoolParticle(Record(kPoolStone, 300));
  DrawPoolParticles();
  const std::vector<PointVertex> v = Points(0, 2);
  EXPECT_EQ(v[0].Colour, 247u << 24 | 0x80FF40u);  // the drop, written after the empty sparks
  EXPECT_EQ(v[1].Colour, 0xFF80FF40u);             // the stone: full
  EXPECT_EQ(v[0].Size, 0.5f);
  EXPECT_FALSE(PointSpriteStale);
}

TEST_F(PoolParticleTest, SparksDrawTrailsTwoUnitsLongThatFadeTowardTheirTail) {
  SpawnPoolParticle(Record(kPoolSpark, 1000));  // at rest
  SpawnPoolParticle(Record(kPoolSpark, 128, 0, 0, 40));
  DrawPoolParticles();
  EXPECT_EQ(ParticlePool.Types[kPoolSpark].VertexCount, 16u);
  const std::vector<PointVertex> v = Points(0, 16);
  // The fast one (the list's head): 8 points back along its velocity, the
  // head at the particle; with 128 of 256 ms left the trail has half alpha.
  EXPECT_NEAR(v[7].Position[2] - v[0].Position[2], 2.0f, 1e-4f);
  EXPECT_EQ(v[7].Position[2], 30.0f);
  EXPECT_EQ(v[7].Colour >> 24, 127u);
  EXPECT_EQ(v[0].Colour >> 24, 15u);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(v[8 + j].Position[2], 30.0f);  // at rest: one spot
    EXPECT_EQ(v[8 + j].Colour >> 24, uint32_t(255 * (j + 1) / 8)) << j;
  }
  // One draw: the additive sparks with a black fog, then everything put back.
  ASSERT_EQ(Null()->draws().size(), 1u);
  const auto& d = Null()->draws()[0];
  EXPECT_EQ(d.type, gfx::D3DPT_POINTLIST);
  EXPECT_EQ(d.primitives, 16u);
  EXPECT_EQ(d.vertex_shader, VertexShaders[36]);
  EXPECT_EQ(d.pixel_shader, PairedPixelShader(57));
  EXPECT_EQ(d.declaration, VertexDecls[10]);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_POINTSPRITEENABLE], 0u);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_DESTBLEND], uint32_t(gfx::D3DBLEND_INVSRCALPHA));
  float fog[4];
  DeviceD3D->GetPixelShaderConstantF(29, fog, 1);
  EXPECT_EQ(fog[0], FogColR);
}

TEST_F(PoolParticleTest, EachTypeIsDrawnWithItsTextureAndBlending) {
  static std::vector<uint32_t> destBlend;
  destBlend.clear();
  Null()->SetDrawObserver([](const gfx::NullDevice& device, const gfx::NullDevice::DrawRecord&) {
    destBlend.push_back(device.render_states()[gfx::D3DRS_DESTBLEND]);
  });
  SpawnPoolParticle(Record(kPoolSpark, 100));
  SpawnPoolParticle(Record(kPoolStone, 100));
  SpawnPoolParticle(Record(kPoolStone, 100));
  DrawPoolParticles();
  Null()->SetDrawObserver(nullptr);
  ASSERT_EQ(Null()->draws().size(), 2u);
  EXPECT_EQ(Null()->draws()[1].start, 8u);  // after the sparks' points
  EXPECT_EQ(Null()->draws()[1].primitives, 2u);
  EXPECT_EQ(Null()->draws()[1].textures[0], GlobalTextures[kTexStone]);
  EXPECT_EQ(destBlend, (std::vector<uint32_t>{gfx::D3DBLEND_ONE, gfx::D3DBLEND_INVSRCALPHA}));
  // A second view of the frame draws what the buffer holds.
  DrawPoolParticles();
  EXPECT_EQ(Null()->draws().size(), 4u);
}

TEST_F(PoolParticleTest, TheReplayBringsThePoolToItsTimeAndAJumpBackEmptiesIt) {
  for (int i = 0; i < 5; ++i) {  // one stone per second, each living 1.5 s
    ReplayRecordClock = float(i);
    SpawnPoolParticle(Record(kPoolStone, 1500, 0, 1, 0));
  }
  EXPECT_EQ(ParticleSpawnLog.Count, 5);
  ResetParticlePool();
  for (int i = 0; i < 5; ++i)
    ParticleSpawnLog.Entries[ParticleSpawnLog.Count++] = {float(i), Record(kPoolStone, 1500, 0, 1, 0)};
  TrimParticleSpawnLog(1.0f);
  ASSERT_EQ(ParticleSpawnLog.Count, 4);
  EXPECT_EQ(ParticleSpawnLog.Entries[0].Stamp, 1.0f);

  ParticlePool.PoolReplayTime = -1.0f;  // live play was here, nothing live
  ReplayTime = 2.5f;
  ReplayPoolParticles();  // the stones of 1 and 2, each moved by all of 3.5 s
  EXPECT_EQ(ParticlePool.PoolReplayTime, 2.5f);
  EXPECT_EQ(ParticlePool.LiveCount, 0);  // 3.5 s outlive them: freed at once

  ParticlePool.PoolReplayTime = 2.5f;
  ReplayTime = 3.2f;
  ReplayPoolParticles();  // the stone of 3
  EXPECT_EQ(ParticlePool.LiveCount, 1);
  EXPECT_EQ(Only(kPoolStone).Life, 800);
  ReplayTime = 4.1f;
  ReplayPoolParticles();  // the stone of 3 runs out; that of 4 joins, aged by the whole 0.9 s
  EXPECT_EQ(ParticlePool.LiveCount, 1);
  EXPECT_NEAR(Only(kPoolStone).Life, 600, 1);  // whole milliseconds of 4.1 - 3.2
  EXPECT_EQ(ParticlePool.PoolReplayTime, 4.1f);

  ReplayTime = 1.0f;  // backward: empty, nothing brought back
  ReplayPoolParticles();
  EXPECT_EQ(ParticlePool.LiveCount, 0);
  EXPECT_EQ(ParticlePool.FreeCount, kPoolParticles);
  EXPECT_EQ(ParticlePool.PoolReplayTime, 1.0f);
  EXPECT_EQ(ParticleSpawnLog.Count, 4);  // the log stays
  ReplayTime = 1.5f;
  ReplayPoolParticles();
  EXPECT_EQ(ParticlePool.LiveCount, 1);  // the stone of 1 again

  // A step of far more than 32767 ms frees every particle; the milliseconds
  // do not wrap round in 16 bits and bring them back to life.
  EmptyAndRestartFromLivePlay(100.0f);
  EXPECT_EQ(ParticlePool.LiveCount, 0);
  EXPECT_EQ(ParticlePool.PoolReplayTime, 100.0f);
}

TEST_F(PoolParticleTest, TheSpawnLogKeepsAtMost16384) {
  for (int i = 0; i < kParticleSpawnLogSize + 10; ++i) {
    SpawnPoolParticle(Record(kPoolWaterDrop, 1));
    FrameTime = 0.001f;
    UpdatePoolParticles();
  }
  EXPECT_EQ(ParticleSpawnLog.Count, kParticleSpawnLogSize);
}

}  // namespace
