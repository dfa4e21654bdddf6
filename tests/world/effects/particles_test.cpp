// The particles' motion laws, their ageing and freeing, and their drawing:
// which particles a view selects, in which order, at which alpha, and the
// frame's budget over the views.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_fixture.h"
#include "render/shader_tables.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"

namespace {

using effects_fixture::EffectsTest;

class ParticleTest : public EffectsTest {
 protected:
  // A particle of `kind` at `at` (the first free slot), turned to angle 0.
  Particle& Spawn(const float* at, const float* velocity, int16_t kind, float size = 1, float growth = 0,
                  float life = 10) {
    int slot = 0;
    while (ParticleTable.slots[slot].kind != kParticleFree) ++slot;
    SpawnParticle(at, velocity, size, growth, life, 0x405060, kind);
    Particle& p = ParticleTable.slots[slot];
    EXPECT_EQ(p.kind, kind);
    p.angle = 0;
    return p;
  }
  Particle& SpawnAhead(float z, int16_t kind = kParticleSmoke) {
    const float at[3] = {0, 0, z}, still[3] = {0, 0, 0};
    return Spawn(at, still, kind);
  }
  std::vector<SpriteVertex> Drawn(uint32_t quads) {
    return Vertices<SpriteVertex>(EffectVertexBuffer, EffectVertices.base, quads * 4);
  }
};

TEST_F(ParticleTest, EachKindMovesByItsLaw) {
  Gravity = 12.0f;
  const float t = 0.75f;
  struct Case {
    int16_t kind;
    float velocity[3];
    float size;
    float expected[3];  // offset from the start at age t
  };
  const float smoke = 2.0f * std::log(5.0f * t + 1.0f);  // speed 10 x 0.2 x ln(5t + 1)
  const float w = t * t * 0.25f;                         // the emitter smoke's drift
  const Case cases[] = {
      {kParticleSmoke, {1, 0, 0}, 1, {smoke, 0, 0}},
      {kParticleSmoke, {0, 0, 0}, 1, {0, 0, 0}},
      {kParticleSplashRing, {0, 0, 2}, 1, {0, 0, 2 * smoke}},
      {kParticleExplosionFire, {0, 1, 0}, 1, {0, 0.5f * std::log(20.0f * t + 1.0f), 0}},
      {kParticleFire, {0.6f, 0.8f, 0}, 1, {6 * t, (8 + 2.5f * 12 * t) * t, 0}},
      {kParticleSplashColumn, {0, 0.5f, 0.5f}, 1, {0, (5 - 5 * 12 * t) * t, 5 * t}},  // speed 10 / sqrt 2
      {kParticleEmitterSmoke, {1, 0, 0}, 2, {smoke + 10 * w, 20 * w, 0}},
      {kParticleEmitterSmoke, {0, 0, 0}, 10, {10 * w * 2, 20 * w * 2, 0}},  // big puffs drift faster
  };
  for (const Case& c : cases) {
    ClearParticles(true);
    const float start[3] = {5, 6, 7};
    Particle& p = Spawn(start, c.velocity, c.kind, c.size);
    FrameTime = t;
    UpdateSmokeAndParticles();
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(p.position[k] - start[k], c.expected[k], 1e-4f) << "kind " << c.kind << " axis " << k;
  }
  // Past two seconds the drift grows by t - 1.
  ClearParticles(true);
  const float start[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  Particle& p = Spawn(start, still, kParticleEmitterSmoke, 1, 0, 15);
  FrameTime = 3.0f;
  UpdateSmokeAndParticles();
  EXPECT_NEAR(p.position[0], 20.0f, 1e-4f);
  EXPECT_NEAR(p.position[1], 40.0f, 1e-4f);
}

TEST_F(ParticleTest, AParticleTurnsWithItsSpinAndIsFreedWhenItsAgeReachesItsLife) {
  const float at[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  Particle& p = Spawn(at, still, kParticleSmoke, 1, 0, 0.5f);
  p.spin = -1.0f;
  FrameTime = 0.25f;
  UpdateSmokeAndParticles();
  EXPECT_NEAR(p.angle, 6.2831853f - 0.25f, 1e-5f);  // a negative turn is brought into [0, 2 pi)
  EXPECT_EQ(ParticleTable.liveCount, 1);
  UpdateSmokeAndParticles();  // age 0.5 = life
  EXPECT_EQ(p.kind, kParticleFree);
  EXPECT_EQ(ParticleTable.liveCount, 0);
  EXPECT_EQ(ParticleTable.spawnTotal, 1);
}

TEST_F(ParticleTest, AViewDrawsWhatIsAheadBeyondTwentyUnitsAndWithinRangeFarthestFirst) {
  SpawnAhead(15);   // too near
  SpawnAhead(-50);  // behind
  SpawnAhead(300);  // beyond the range
  SpawnAhead(25);
  SpawnAhead(100, kParticleExplosionFire);
  DrawParticlesAndSprites(250.0f);
  EXPECT_EQ(ParticleDrawBudget, 2);
  ASSERT_EQ(Null()->draws().size(), 1u);
  const auto& d = Null()->draws()[0];
  EXPECT_EQ(d.primitives, 4u);
  EXPECT_EQ(d.vertex_shader, VertexShaders[32]);
  EXPECT_EQ(d.pixel_shader, PairedPixelShader(32));
  EXPECT_EQ(d.declaration, VertexDecls[21]);

  const std::vector<SpriteVertex> v = Drawn(2);
  ASSERT_EQ(v.size(), 8u);
  // The explosion fire at 100 first: the green channel of its cell.
  EXPECT_EQ(v[0].Mask, 0x00FF00u);
  EXPECT_EQ(v[0].U, 0.5f);
  EXPECT_EQ(v[2].V, 1.0f);
  EXPECT_EQ(v[0].Diffuse >> 24, 168u);  // 0.66 x 255, no fade: it was just spawned
  // The smoke at 25: the near fade halves it; its quad is the square of
  // half-size 1 raised by 0.666, its corners' normals tilted outward.
  const SpriteVertex* q = &v[4];
  EXPECT_EQ(q[0].Diffuse, 84u << 24 | 0x405060u);
  EXPECT_EQ(q[0].Mask, 0xFF0000u);
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  const float uv[4][2] = {{0, 0}, {0.125f, 0}, {0.125f, 0.25f}, {0, 0.25f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(q[k].Position[0], corners[k][0], 1e-5f);
    EXPECT_NEAR(q[k].Position[1], corners[k][1] + 0.666f, 1e-5f);
    EXPECT_EQ(q[k].Position[2], 25.0f);
    EXPECT_EQ(q[k].U, uv[k][0]);
    EXPECT_EQ(q[k].V, uv[k][1]);
    const float n = std::sqrt(2.0f + 0.5625f);
    EXPECT_NEAR(q[k].Normal[0], corners[k][0] / n, 1e-5f);
    EXPECT_NEAR(q[k].Normal[2], -0.75f / n, 1e-5f);
  }
}

TEST_F(ParticleTest, AgeGrowsAndFadesAQuadAndTheFarEndOfTheRangeFadesItOut) {
  Particle& p = SpawnAhead(200);
  p.growth = 3;
  p.life = 4;
  p.age = 1;  // f = 1/4: half-size (sqrt(f) x 3 + 1) x 1 = 2.5
  DrawParticlesAndSprites(1000.0f);
  std::vector<SpriteVertex> v = Drawn(1);
  EXPECT_NEAR(v[1].Position[0] - v[0].Position[0], 5.0f, 1e-4f);
  EXPECT_EQ(v[0].Diffuse >> 24, uint32_t((1.0f - 1.0f / 16) * 0.66f * 255));
  p.age = 0;
  DrawParticlesAndSprites(222.2222f);  // 200 = 0.9 of the range: the far fade is half
  v = Drawn(1);
  EXPECT_NEAR(float(v[0].Diffuse >> 24), 0.5f * 0.66f * 255, 1.0f);
  p.life = 0;  // spawned with no life: drawn faded out, not with a 0 / 0 alpha
  DrawParticlesAndSprites(1000.0f);
  v = Drawn(1);
  EXPECT_EQ(v[0].Diffuse >> 24, 0u);
}

TEST_F(ParticleTest, TheFramesBudgetIsSharedByItsViews) {
  for (int i = 0; i < 6; ++i) SpawnAhead(30.0f + float(i));
  ParticleDrawBudget = kParticleSlots - 4;  // earlier views took nearly all of it
  DrawParticlesAndSprites(1000.0f);
  EXPECT_EQ(ParticleDrawBudget, kParticleSlots);
  ASSERT_EQ(Null()->draws().size(), 1u);
  EXPECT_EQ(Null()->draws()[0].primitives, 8u);
  DrawParticlesAndSprites(1000.0f);  // nothing left for the next view
  EXPECT_EQ(Null()->draws().size(), 1u);
  EndSceneAndPresent();  // a new frame
  EXPECT_EQ(ParticleDrawBudget, 0);
}

}  // namespace
