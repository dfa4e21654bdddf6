// The point queries of the scenario's light: the precomputed shadow map
// read bilinearly with its edge clamped, and the nearest lamp weighted by
// its distance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "state/scenario_records.h"
#include "world/shadow_queries.h"

namespace {

// A 3 x 3 map seen from straight above: u = x / 10, v = z / 10, depth = -y
// (matrix rows (1 0 0), (0 0 -1), (0 1 0)); one texel's worth of depth
// (u scale / depth scale) is 10 / 10 = 1.
class ShadowMapQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Surface heights: the middle texel stands 20 up, the rest at 0.
    depth_ = {0, 0, 0, 0, -20, 0, 0, 0, 0};
    ShadowMapHeader& h = ShadowMap.header;
    h = ShadowMapHeader{};
    h.width = h.height = 3;
    h.uScale = h.vScale = 10.0f;
    h.depthScale = 10.0f;
    const float m[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    for (int i = 0; i < 9; ++i) h.matrix[i] = m[i];
    ShadowMap.depth = depth_.data();
  }
  void TearDown() override { ShadowMap = ShadowMapRecord{}; }
  std::vector<float> depth_;
};

TEST_F(ShadowMapQueryTest, DepthAgainstTheBilinearSurface) {
  // Depths are stored over the depth scale: the middle texel at -2.
  depth_[4] = -2.0f;
  // At the middle texel the surface is at depth -2 (20 up): a point at
  // height 0 is 2 deeper, more than the one-texel margin.
  EXPECT_TRUE(IsPointInShadow(10, 0, 10));
  EXPECT_FALSE(IsPointInShadow(10, 25, 10));
  // Halfway to the next texel the surface is at -1: within the margin.
  EXPECT_FALSE(IsPointInShadow(15, 0, 10));
  EXPECT_TRUE(IsPointInShadow(15, -10.5f, 10));
  // A quarter of the way in both directions: -2 x 0.75 x 0.75 = -1.125, so
  // shadow begins one texel (10 units) below height 11.25.
  EXPECT_TRUE(IsPointInShadow(12.5f, 1.0f, 12.5f));
  EXPECT_FALSE(IsPointInShadow(12.5f, 1.5f, 12.5f));
}

TEST_F(ShadowMapQueryTest, OutsideTheMapTheEdgeTexelsAreRead) {
  depth_ = {5, 5, 5, 5, 5, 5, 5, 5, 5};  // deep down everywhere
  depth_[0] = -5;
  // Far left and below: texels (0, 0) and its neighbours with the unclamped
  // fractions (u = -3.75: fraction -0.75).
  const float y = -(-5 * 1.75f + 5 * -0.75f) * 10;  // the surface there, as a height
  EXPECT_FALSE(IsPointInShadow(-37.5f, y + 5, 0));
  EXPECT_TRUE(IsPointInShadow(-37.5f, y - 15, 0));
  // Far right: the last two columns, fraction 0.
  EXPECT_FALSE(IsPointInShadow(400.0f, -55.0f, 10));
  EXPECT_TRUE(IsPointInShadow(400.0f, -65.0f, 10));
}

TEST_F(ShadowMapQueryTest, NoMapNoShadow) {
  ShadowMap.depth = nullptr;
  EXPECT_FALSE(IsPointInShadow(10, -1000, 10));
  // A map with a zero scale gives no shadow rather than a wild read.
  ShadowMap.depth = depth_.data();
  ShadowMap.header.uScale = 0.0f;
  EXPECT_FALSE(IsPointInShadow(10, -1000, 10));
}

// A 2 x 2 grid of 1024-unit cells with the lamps of each cell.
class LampQueryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QuadGrid = QuadGridRecord{};
    LightObjects = nullptr;
    LightObjectCount = 0;
  }
  // Lamps (kind, x, y, z, colour), all in cell 3 (x, z in 0..1024).
  void Lamps(const std::vector<LightObject>& lamps) {
    lights_ = lamps;
    cells_.assign(4, Quad{});
    cells_[3].firstLightObject = 0;
    cells_[3].lightObjectCount = uint16_t(lights_.size());
    QuadGrid = QuadGridRecord{2, 2, 4, cells_.data()};
    LightObjects = lights_.data();
    LightObjectCount = int32_t(lights_.size());
  }
  static LightObject Lamp(float x, float y, float z, uint32_t colour, int kind = 10) {
    LightObject l{};
    l.kind = kind;
    l.colour = colour;
    l.position = Vec3{x, y, z};
    return l;
  }
  std::vector<Quad> cells_;
  std::vector<LightObject> lights_;
};

TEST_F(LampQueryTest, NearestLampWeightedByDistance) {
  Lamps({Lamp(130, 0, 100, 0xFF0000FF), Lamp(100, 0, 200, 0xFFFF0000), Lamp(100, 5, 100, 0xFF00FF00, 7)});
  LampInfluence r{{9, 9, 9}, 0x12345678};
  // Distance 30 (the glow light of kind 7 at 5 does not count): weight
  // 6000 / 1200 = 5, at most 1.
  ASSERT_TRUE(GetNearestLampInfluence(&r, 100, 0, 100));
  EXPECT_EQ(r.colour, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(r.direction[0], 1.0f);
  EXPECT_FLOAT_EQ(r.direction[2], 0.0f);
  // Distance 100: weight 6000 / 10300.
  ASSERT_TRUE(GetNearestLampInfluence(&r, 230, 0, 100));
  EXPECT_EQ(r.colour, 0xFF0000FFu);
  EXPECT_NEAR(r.direction[0], -6000.0f / 10300.0f, 1e-6f);
}

TEST_F(LampQueryTest, LampsBelowThePointCountFartherOrNotAtAll) {
  // 10 below counts with its distance doubled: 10 x (1 + 1) = 20 beats one
  // 25 away on the level.
  Lamps({Lamp(100, 90, 100, 0xFF000001), Lamp(125, 100, 100, 0xFF000002)});
  LampInfluence r{};
  ASSERT_TRUE(GetNearestLampInfluence(&r, 100, 100, 100));
  EXPECT_EQ(r.colour, 0xFF000001u);
  EXPECT_FLOAT_EQ(r.direction[1], -1.0f / 20 * 10 * 1.0f);  // -10 / 20 x weight 1
  // 10.01 below is ignored.
  Lamps({Lamp(100, 89.99f, 100, 0xFF000001), Lamp(125, 100, 100, 0xFF000002)});
  ASSERT_TRUE(GetNearestLampInfluence(&r, 100, 100, 100));
  EXPECT_EQ(r.colour, 0xFF000002u);
}

TEST_F(LampQueryTest, NoLampInReach) {
  Lamps({Lamp(1000, 0, 1000, 0xFF0000FF)});
  LampInfluence r{{7, 7, 7}, 0xCAFEF00Du};
  // 800 units reach no further than the cells they touch: x 100 reaches
  // column 1 (x 0..1024), so the lamp counts...
  EXPECT_TRUE(GetNearestLampInfluence(&r, 100, 0, 100));
  // ...but a point whose range lies wholly outside the grid finds none, and
  // only the direction is cleared.
  r = LampInfluence{{7, 7, 7}, 0xCAFEF00Du};
  EXPECT_FALSE(GetNearestLampInfluence(&r, 5000, 0, 100));
  EXPECT_EQ(r.direction[0], 0.0f);
  EXPECT_EQ(r.colour, 0xCAFEF00Du);
  // A lamp exactly at the point: its colour, no direction.
  Lamps({Lamp(100, 0, 100, 0xFF00FF00)});
  ASSERT_TRUE(GetNearestLampInfluence(&r, 100, 0, 100));
  EXPECT_EQ(r.colour, 0xFF00FF00u);
  EXPECT_EQ(r.direction[0], 0.0f);
  EXPECT_FALSE(std::isnan(r.direction[1]));
  // No light objects at all.
  Lamps({});
  EXPECT_FALSE(GetNearestLampInfluence(&r, 100, 0, 100));
}

}  // namespace
