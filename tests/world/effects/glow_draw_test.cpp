// Glow sprites in the views: which sprites a view draws (car flares only
// where their car is drawn, nothing behind the near distance or facing
// away), how they are pulled toward the camera and grown with the distance,
// one-frame sprites that last one pass, and lists that stay whole however
// often sprites come and go.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "effects_fixture.h"
#include "frame/random.h"
#include "render/shader_tables.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"

namespace {

using effects_fixture::EffectsTest;

class GlowDrawTest : public EffectsTest {
 protected:
  // A sprite `depth` ahead at height y, facing the camera.
  void Add(float depth, int kind, int list = 2, float y = 0, uint32_t colour = 0xC0FFE0A0u, float size = 2) {
    const float at[3] = {0, y, depth}, facing[3] = {0, 0, -1};
    AddGlowSprite(at, facing, size, colour, kind, list);
  }
  // Quads of the last draw of the glow batch (0 when there was none).
  uint32_t GlowQuads() const {
    for (auto it = Null()->draws().rbegin(); it != Null()->draws().rend(); ++it)
      if (it->vertex_shader == VertexShaders[31]) return it->primitives / 2;
    return 0;
  }
  std::vector<SpriteVertex> Quad() {
    return Vertices<SpriteVertex>(EffectVertexBuffer, EffectVertices.base, 4);
  }
  static float CentreZ(const std::vector<SpriteVertex>& v) {
    return (v[0].Position[2] + v[1].Position[2] + v[2].Position[2] + v[3].Position[2]) / 4;
  }
  static float HalfSize(const std::vector<SpriteVertex>& v) {
    return (v[1].Position[0] - v[0].Position[0]) / 2;
  }
};

TEST_F(GlowDrawTest, AOneFrameSpriteIsGoneForTheSecondViewWhileOthersStay) {
  Add(50, kGlowOneFrame);
  Add(60, 900);
  DrawParticlesAndSprites(1000.0f);
  EXPECT_EQ(GlowQuads(), 2u);
  const auto& d = Null()->draws().back();
  EXPECT_EQ(d.pixel_shader, PairedPixelShader(31));
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_DESTBLEND], uint32_t(gfx::D3DBLEND_INVSRCALPHA));  // reset
  Null()->ClearDraws();
  DrawParticlesAndSprites(1000.0f);  // the next view
  EXPECT_EQ(GlowQuads(), 1u);
  EXPECT_EQ(GlowSpriteListLength(0), kGlowSpriteCount - 1);
}

TEST_F(GlowDrawTest, ACarsFlareShowsOnlyInViewsThatDrawTheCar) {
  CarCount = 3;
  Add(50, 2);
  DrawParticlesAndSprites(1000.0f);
  EXPECT_EQ(GlowQuads(), 0u);
  CarArray[2].DrawnInView = 1;
  DrawParticlesAndSprites(1000.0f);
  EXPECT_EQ(GlowQuads(), 1u);
}

TEST_F(GlowDrawTest, SpritesArePulledTowardTheCameraByTheNearOrTheFarRule) {
  struct Case {
    float depth;
    float pull;  // k: the centre moves by depth x k toward the camera
  };
  const Case cases[] = {
      {30.0f, 0.5f - 0.5f * 10 / 30},  // exactly near + 20: the near formula
      {30.5f, 10 / 30.5f},
      {12.0f, 0.5f - 0.5f * 10 / 12},
  };
  for (const Case& c : cases) {
    ResetSkidMarksAndSprites();
    Add(c.depth, 900);
    DrawParticlesAndSprites(1000.0f);
    const std::vector<SpriteVertex> v = Quad();
    EXPECT_NEAR(CentreZ(v), c.depth * (1 - c.pull), 1e-4f) << c.depth;
    EXPECT_NEAR(HalfSize(v), 2 * (1 - c.pull), 1e-4f) << c.depth;
  }
}

TEST_F(GlowDrawTest, WhatIsBehindTheNearDistanceOrFacesAwayIsNotDrawn) {
  Add(9.5f, 900);  // nearer than the near distance 10
  const float at[3] = {0, 0, 50}, away[3] = {0, 0, 1}, side[3] = {1, 0, 0};
  AddGlowSprite(at, away, 2, 0xFFFFFFFF, 900, 2);
  AddGlowSprite(at, side, 2, 0xFFFFFFFF, 900, 2);  // seen edge on
  DrawParticlesAndSprites(1000.0f);
  EXPECT_EQ(GlowQuads(), 0u);
  EXPECT_TRUE(Null()->draws().empty());
}

TEST_F(GlowDrawTest, FarSpritesGrowAndDimWithTheDistanceAndFadeWhenSeenAtAnAngle) {
  Add(2000, 900);
  DrawParticlesAndSprites(16384.0f);
  std::vector<SpriteVertex> v = Quad();
  const float m = std::sqrt(2000.0f / 10 * 0.009f);
  EXPECT_NEAR(HalfSize(v), (1 - 10 / 2000.0f) * 2 * m, 1e-3f);
  EXPECT_EQ(v[0].Diffuse, uint32_t(192 / std::sqrt(m)) << 24 | 0xFFE0A0u);
  EXPECT_EQ(v[0].U, 0.0f);
  EXPECT_EQ(v[2].V, 1.0f);

  ResetSkidMarksAndSprites();
  const float at[3] = {100, 0, 100}, facing[3] = {0, 0, -1};  // 45 degrees off its axis
  AddGlowSprite(at, facing, 2, 0xC0FFFFFFu, 900, 2);
  DrawParticlesAndSprites(16384.0f);
  EXPECT_EQ(Quad()[0].Diffuse >> 24, uint32_t(192 * std::sqrt(0.5f)));
}

TEST_F(GlowDrawTest, AViewDrawsAtMost128SpritesTakingTheHighPriorityListsFirst) {
  for (int i = 0; i < 100; ++i) Add(50, 900, 3, 3);
  for (int i = 0; i < 100; ++i) Add(50, 900, 1, 1);
  DrawParticlesAndSprites(1000.0f);
  EXPECT_EQ(GlowQuads(), 128u);
  const std::vector<SpriteVertex> v =
      Vertices<SpriteVertex>(EffectVertexBuffer, EffectVertices.base, 128 * 4);
  EXPECT_NEAR(v[99 * 4].Position[1] - v[99 * 4 + 3].Position[1], 2 * HalfSize(v), 1e-4f);
  EXPECT_GT(v[99 * 4].Position[1], 1.0f);   // the last of list 1
  EXPECT_GT(v[100 * 4].Position[1], 3.0f);  // then list 3
}

// Every sprite in exactly one list, each list ending at its tail.
void ExpectListsWhole() {
  std::set<int> seen;
  for (int l = 0; l < kGlowSpriteLists; ++l) {
    int16_t last = -1;
    for (int16_t i = GlowSpriteLists[l].Head; i >= 0; i = GlowSprites[i].Next) {
      ASSERT_TRUE(seen.insert(i).second) << "sprite " << i << " twice";
      last = i;
    }
    ASSERT_EQ(GlowSpriteLists[l].Tail, last) << "list " << l;
  }
  ASSERT_EQ(int(seen.size()), kGlowSpriteCount);
}

TEST_F(GlowDrawTest, TheListsStayWholeOverManyFrames) {
  CarCount = 2;
  CarArray[1].DrawnInView = 1;
  g_RandomState = 12345;
  for (int frame = 0; frame < 300; ++frame) {
    const int adds = RandomInt() % 500;  // sometimes more than the pool holds
    for (int i = 0; i < adds; ++i) {
      const int pick = RandomInt() % 4;
      const int kind = pick == 0 ? kGlowOneFrame : pick == 1 ? RandomInt() % 2 : 900;
      Add(20.0f + float(RandomInt() % 200), kind, 1 + RandomInt() % 3);
    }
    for (int view = 0; view < 1 + frame % 3; ++view) DrawParticlesAndSprites(1000.0f);
    ExpectListsWhole();
    if (HasFatalFailure()) return;
    ClearGlowSprites();
    EndSceneAndPresent();
    BeginSceneFrame();
  }
  EXPECT_EQ(GlowSpriteListLength(0), kGlowSpriteCount);
}

}  // namespace
