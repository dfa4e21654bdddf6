// The dial drawing of the gauges on the null device's 2D batch: opacity and
// colours, the fly-in, the layout mapping, needles (upright and turned
// pictures), scale caps and segment ranges, numbers and glyphs on a circle.
#include <cmath>

#include "../render/batch_fixture.h"
#include "hud/gauges/combi_layout.h"
#include "hud/gauges/dial.h"
#include "render/textures.h"

namespace {

using batch_fixture::Batch2DTest;
using batch_fixture::Triangle;

constexpr float kDeg = 0.017453292f;

// Pixels of a 768 x 1024 sheet as texture coordinates.
struct Px {
  float r[4];
  Px(float x0, float y0, float x1, float y1) : r{x0 / 768, y0 / 1024, x1 / 768, y1 / 1024} {}
};

TEST(DialColour, AlphaBytesScaledAndMixedColours) {
  EXPECT_EQ(DialAlphaByte(0.5f), 128u);
  EXPECT_EQ(DialAlphaByte(1.0f), 255u);
  EXPECT_EQ(DialAlpha256(0.5f), 128u);
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t scaled;
  };
  for (const Case& c : {Case{0xFF123456u, 1.0f, 0xFF123456u}, Case{0xFF123456u, 0.5f, 0x7F123456u},
                        Case{0x80FFFFFFu, 0.5f, 0x40FFFFFFu}, Case{0xFFFFFFFFu, 0.0f, 0x00FFFFFFu}})
    EXPECT_EQ(ScaledColour(c.colour, DialAlpha256(c.alpha)), c.scaled)
        << std::hex << c.colour << " " << c.alpha;
  EXPECT_EQ(MixColour(0xFF000000u, 0x00FF8040u, 0.5f), 0x80804020u);
}

TEST(DialFlyIn, SlidesInFromTheNearestEdgeAwayFromTheCentre) {
  struct Case {
    float rect[4];
    float alpha;
    float moved[4];
  };
  // A view of 800 x 600 units.
  const Case cases[] = {
      // At the bottom centre: a quarter of the way to just below the view.
      {{150, 500, 650, 590}, 0.5f, {150, 525, 650, 615}},
      {{150, 500, 650, 590}, 0.0f, {150, 600, 650, 690}},
      {{150, 500, 650, 590}, 1.0f, {150, 500, 650, 590}},
      // In the top left corner: the nearer edge (the left one, 100 units
      // away) sets the distance, along the way from the view's centre
      // (-350, -200).
      {{0, 0, 100, 200}, 0.0f, {-86.8243f, -49.6139f, 13.1757f, 150.3861f}},
      // At the centre it stays.
      {{300, 250, 500, 350}, 0.0f, {300, 250, 500, 350}},
  };
  for (const Case& c : cases) {
    float r[4] = {c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
    DialFlyIn(r, c.alpha, 800, 600);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(r[i], c.moved[i], 1e-3f) << c.rect[0] << " " << c.alpha << " " << i;
  }
}

TEST(DialFlyIn, AHalfBlendIsThreeQuartersOfTheWay) {
  float r[4] = {100, 500, 600, 590};
  const float display[4] = {180, 480, 620, 600};
  DialBlendRect(r, display, 0.5f);
  EXPECT_FLOAT_EQ(r[0], 160.0f);
  EXPECT_FLOAT_EQ(r[1], 485.0f);
  EXPECT_FLOAT_EQ(r[2], 615.0f);
  EXPECT_FLOAT_EQ(r[3], 597.5f);
}

TEST(DialPieces, CapSlicesAndScrollingSegments) {
  const Px middle(432, 576, 528, 672), quarter(408, 576, 432, 672), none(432, 576, 432, 672);
  EXPECT_EQ(DialCapSlices(quarter.r, middle.r, 8), 2);
  EXPECT_EQ(DialCapSlices(quarter.r, middle.r, 3), 1) << "ceil(0.75)";
  EXPECT_EQ(DialCapSlices(quarter.r, none.r, 8), 0) << "a middle piece without width";

  // The speedometer's default range at offset 0 (-70..70 degrees, 25 per
  // 20 km/h, 8 segments): 0 at angle 0.
  DialSegmentRange r = DialScrollingSegments(-70 * kDeg, 70 * kDeg, 20, 25 * kDeg, 8, 0);
  EXPECT_EQ(r.k0, -23);
  EXPECT_EQ(r.k1, 23);
  // The rev counter's negative step swaps the draw angles: 2500 rpm at 0.
  r = DialScrollingSegments(-31 * kDeg, 68 * kDeg, 1000, -20 * kDeg, 8, 2500);
  EXPECT_EQ(r.k0, -8);  // floor((68 / -20 x 1000 + 2500) x 8 / 1000) = floor(-7.2)
  EXPECT_EQ(r.k1, 33);  // ceil((-31 / -20 x 1000 + 2500) x 8 / 1000) = ceil(32.4)
  EXPECT_NEAR(DialSegmentAngle(20, 1000, -20 * kDeg, 8, 2500), 0.0f, 1e-6f);
  // A step angle that makes thousands of segments is cut.
  r = DialScrollingSegments(-70 * kDeg, 70 * kDeg, 20, 0.001f * kDeg, 8, 0);
  EXPECT_EQ(r.k1 - r.k0, kMaxDialSegments);
}

class DialDrawTest : public Batch2DTest {
 protected:
  void SetUp() override {
    Batch2DTest::SetUp();
    texture_ = CreateSolidColorTexture(0xFFFFFFFFu);
    ASSERT_NE(texture_, nullptr);
    // Layout (0, 0)-(100, 50) on screen (200, 100)-(400, 200): 2 units per layout unit.
    const float reference[4] = {0, 0, 100, 50}, screen[4] = {200, 100, 400, 200};
    map_ = MakeLayoutMapping(reference, screen);
    const float centre[2] = {50, 50};
    dial_ = MakeDial(map_, centre, texture_);
  }
  void TearDown() override {
    Flush2DBatch();
    ReleaseTexture(texture_);
    Batch2DTest::TearDown();
  }
  // The pending quads' corners in drawing order (two triangles each: 0-1-2, 0-2-3).
  std::vector<std::array<Vertex2D, 4>> Quads() const {
    std::vector<std::array<Vertex2D, 4>> out;
    const std::vector<Triangle> t = PendingTriangles();
    for (size_t i = 0; i + 1 < t.size(); i += 2) out.push_back({t[i][0], t[i][1], t[i][2], t[i + 1][2]});
    return out;
  }

  gfx::Texture* texture_ = nullptr;
  LayoutMapping map_{};
  Dial dial_{};
};

TEST_F(DialDrawTest, MappingAndDialCentre) {
  EXPECT_EQ(map_.sx, 2.0f);
  EXPECT_EQ(map_.ox, 200.0f);
  EXPECT_EQ(dial_.cx, 300.0f);
  EXPECT_EQ(dial_.cy, 200.0f);
  float p[2];
  dial_.Point(90 * kDeg, 10, p);
  EXPECT_NEAR(p[0], 320.0f, 1e-4f);
  EXPECT_NEAR(p[1], 200.0f, 1e-4f);
}

// A turned needle picture (its u0 edge at the tip) and an upright one (v0
// at the tip), both as wide as their pictures' proportions.
TEST_F(DialDrawTest, NeedlesKeepTheirPicturesProportions) {
  const Px turned(550, 696, 410, 840);
  DrawDialNeedle(dial_, 0, 150, 180, turned.r, 0xFFFFFFFFu);
  auto q = Quads();
  ASSERT_EQ(q.size(), 1u);
  // Half width: 30 x (144 / 1024) / (140 / 768) / 2 layout units.
  const float w = 30 * (144.0f / 1024) / (140.0f / 768) / 2;
  EXPECT_NEAR(q[0][1].x, 300 - w * 2, 1e-3f);  // P1: outer, left of the direction
  EXPECT_NEAR(q[0][1].y, 200 - 180 * 2, 1e-3f);
  EXPECT_NEAR(q[0][0].y, 200 - 150 * 2, 1e-3f);  // P0: inner
  EXPECT_FLOAT_EQ(q[0][1].u, 550.0f / 768);      // the u0 edge at the tip
  EXPECT_FLOAT_EQ(q[0][0].u, 410.0f / 768);
  EXPECT_FLOAT_EQ(q[0][2].v, 840.0f / 1024);

  Flush2DBatch();
  const Px upright(0, 0, 0.5f * 768, 1024);  // twice as high as wide in texture space
  DrawDialNeedle(dial_, 90 * kDeg, 0, 40, upright.r, 0xFFFFFFFFu);
  q = Quads();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NEAR(q[0][1].x, 300 + 40 * 2, 1e-3f);  // pointing right
  EXPECT_NEAR(q[0][1].y, 200 - 10 * 2, 1e-3f);  // half width 40 x 0.5 / 1 / 2
  EXPECT_FLOAT_EQ(q[0][1].v, 0.0f);             // v0 at the tip
  EXPECT_FLOAT_EQ(q[0][0].v, 1.0f);
}

TEST_F(DialDrawTest, ScaleSegmentsTakeTheirSlices) {
  const Px piece(432, 576, 528, 672);
  DrawDialScaleSegment(dial_, 0, 10 * kDeg, 180, 195, piece.r, 3, 8, 0xFFFFFFFFu);
  const auto q = Quads();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0][0].u, (432 + 96 * 3 / 8.0f) / 768);  // inner at a0: edge 3
  EXPECT_FLOAT_EQ(q[0][0].v, 672.0f / 1024);
  EXPECT_FLOAT_EQ(q[0][1].v, 576.0f / 1024);                // outer at a0
  EXPECT_FLOAT_EQ(q[0][2].u, (432 + 96 * 4 / 8.0f) / 768);  // outer at a1: edge 4
  EXPECT_NEAR(q[0][1].y, 200 - 195 * 2, 1e-3f);
}

// Numbers: each digit scaled by digit 0's picture height, the box touching
// the circle from inside; 0 is one glyph, 120 three; a number starting
// below the gauge or on a circle too small for it is left out.
TEST_F(DialDrawTest, NumbersSitInsideTheirCircle) {
  LayoutRect digits[10];
  for (int i = 0; i < 10; ++i) {
    const Px g(float(40 * i), 0, float(40 * i + (i == 1 ? 16 : 28)), 70);
    for (int k = 0; k < 4; ++k) digits[i][k] = g.r[k];
  }
  DrawDialNumber(dial_, 0, 0, digits, 20, 2, 180, 0xFFFFFFFFu, 1000);
  EXPECT_EQ(Quads().size(), 1u);
  Flush2DBatch();

  DrawDialNumber(dial_, 120, 0, digits, 20, 2, 180, 0xFFFFFFFFu, 1000);
  const auto q = Quads();
  ASSERT_EQ(q.size(), 3u);
  const float unit = 20 / (70.0f / 1024);                       // layout units per texture v
  const float w1 = 16.0f / 768 * unit, w = 28.0f / 768 * unit;  // digit widths
  const float width = w1 + 2 * w + 2 * 2;
  // Straight up: the box's top edge touches the circle, centred on the dial.
  const float r = std::sqrt(180.0f * 180 - (width * width / 4 + 100 - 100)) - 10;  // h^2 - p^2 = Wt^2 / 4
  EXPECT_NEAR(q[0][1].x, 300 - width / 2 * 2, 1e-2f);
  EXPECT_NEAR(q[0][1].y, 200 - (r + 10) * 2, 1e-2f);
  EXPECT_FLOAT_EQ(q[0][1].u, 40.0f / 768);  // digit 1
  EXPECT_FLOAT_EQ(q[1][1].u, 80.0f / 768);  // digit 2
  EXPECT_FLOAT_EQ(q[2][1].u, 0.0f);         // digit 0
  EXPECT_NEAR(q[1][1].x - q[0][1].x, (w1 + 2) * 2, 1e-3f);
  Flush2DBatch();

  DrawDialNumber(dial_, 5, 0, digits, 20, 2, 180, 0xFFFFFFFFu, 200 - 180 * 2);  // starts on the bottom edge
  EXPECT_TRUE(Quads().empty());
  DrawDialNumber(dial_, 88888, 45 * kDeg, digits, 20, 2, 5, 0xFFFFFFFFu, 1000);  // wider than its circle
  EXPECT_TRUE(Quads().empty());
  const Px e(14, 878, 40, 948);
  DrawDialGlyph(dial_, e.r, -45 * kDeg, 20, 160, 0xFFFFFFFFu);
  ASSERT_EQ(Quads().size(), 1u);
  EXPECT_LT(Quads()[0][1].x, 300.0f) << "left of the centre at -45 degrees";
}

}  // namespace
