// Road-side sprite files: round trip through the writer, the budget and
// phase rules, damaged and cut files, and the file the detail setting picks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/settings.h"
#include "game/race_load.h"
#include "loader_fixture.h"
#include "scenario_test_util.h"
#include "state/radar.h"
#include "world/roadside_sprites.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using testsupport::BuildRoadSide;
using testsupport::MakeRoadSideFile;
using testsupport::RoadSideFile;

// Fixture that loads one sprite file from the test's game folder and can check that nothing of it
// remains. The base class supplies the folder, the log and the baseline.
class RoadSideSpritesTest : public ScenarioLoaderTest {
 protected:
  void SetUp() override {
    ScenarioLoaderTest::SetUp();
    for (const char* name : {"Gras1", "Gras2"})
      game_.Write(std::string("Extra/") + name + ".PTX", testsupport::SolidPtx(0xFF00FF00));
  }
  void TearDown() override {
    // Comes before the base class's TearDown, so the sprites' textures and vertex buffers are
    // given back while the base fixture is still up.
    FreeRoadSideSprites();
    ScenarioLoaderTest::TearDown();
  }
  // Detail 2 is the default because it leaves the budget undoubled; a budget of 2048 then stays
  // 2048.
  bool LoadFile(const std::string& bytes, int32_t detail = 2) {
    game_.Write("Demo.ro2", bytes);
    return LoadRoadSideSpriteFile("Demo.ro2", "Extra", detail);
  }
  // Nothing of the sprites is left.
  void ExpectNone() {
    EXPECT_EQ(RoadSideSprites.sprites, nullptr);
    EXPECT_EQ(RoadSideSprites.cells, nullptr);
    EXPECT_EQ(RoadSideSprites.header.spriteCount, 0u);
    EXPECT_EQ(RoadSideSprites.header.budget, 0);
    EXPECT_EQ(RadarVertexBuffers[0], nullptr);
    EXPECT_EQ(RadarVertexCount, 0u);
    // The globals above could be cleared while something is still held; comparing with the
    // baseline catches that too.
    EXPECT_EQ(Now(), baseline_);
  }
};

TEST_F(RoadSideSpritesTest, FileRoundTrip) {
  RoadSideFile f = MakeRoadSideFile(2, 2, 2, 40);
  f.value12 = 77;
  f.sprites[3].value2 = 0xBEEF;
  ASSERT_TRUE(LoadFile(BuildRoadSide(f))) << log_;
  const RoadSideSpriteHeader& h = RoadSideSprites.header;
  EXPECT_EQ(h.version, 0x10002u);
  EXPECT_EQ(h.textureCount, 2u);
  EXPECT_EQ(h.typeCount, 2u);
  EXPECT_EQ(h.value12, 77u);
  EXPECT_EQ(h.cellCount, 64u);
  EXPECT_EQ(h.spriteCount, 40u);
  EXPECT_EQ(h.budget, 2048);
  EXPECT_NE(RoadSideSprites.textures[1], nullptr);
  // Slots past the file's texture count stay null.
  EXPECT_EQ(RoadSideSprites.textures[2], nullptr);
  EXPECT_EQ(std::memcmp(RoadSideSprites.types[1].bytes, f.types[1].data(), 32), 0);
  EXPECT_EQ(std::memcmp(RoadSideSprites.cells[63].bytes, f.cells[63].data(), 8), 0);
  for (size_t i = 0; i < f.sprites.size(); ++i) {
    const RoadSideSprite& s = RoadSideSprites.sprites[i];
    ASSERT_EQ(s.position[0], f.sprites[i].position[0]) << i;
    ASSERT_EQ(s.position[2], f.sprites[i].position[2]) << i;
    ASSERT_EQ(s.type, f.sprites[i].type) << i;
    ASSERT_EQ(s.size, f.sprites[i].size) << i;
    ASSERT_EQ(s.value1, f.sprites[i].value1) << i;
    // The phase is worked out from the position during the load, so it is compared with the
    // function and not with a value from the file.
    ASSERT_EQ(s.phase, RoadSideSpritePhase(s.position[0], s.position[2])) << i;
    ASSERT_EQ(s.zero, 0) << i;
  }
  EXPECT_EQ(RoadSideSprites.sprites[3].value2, 0xBEEF);
  ASSERT_NE(RadarVertexBuffers[0], nullptr);
  EXPECT_EQ(RadarVertexCount, 2048u);
  gfx::D3DVERTEXBUFFER_DESC desc;
  RadarVertexBuffers[1]->GetDesc(&desc);
  // The buffers are sized by the budget and not by the 40 sprites: 2048 vertices of 128 bytes,
  // 262144 in all.
  EXPECT_EQ(desc.Size, 2048u * 128u);
  EXPECT_EQ(desc.Pool, gfx::D3DPOOL_DEFAULT);
}

TEST_F(RoadSideSpritesTest, BudgetIsRoundedUpToWholeKilosAndDoubledAboveDetailFour) {
  struct Case {
    int32_t budget, detail, expected;
  };
  // 1500 goes up to 2 * 1024. Zero, negative and too large budgets all become 32768. Doubling
  // comes last, so detail 5 turns a budget of 0 into 65536, above that limit.
  for (const Case& c : {Case{1500, 2, 2048}, Case{1024, 2, 1024}, Case{1, 1, 1024}, Case{0, 2, 32768},
                        Case{-5, 2, 32768}, Case{40000, 2, 32768}, Case{2048, 5, 4096}, Case{0, 5, 65536}})
    EXPECT_EQ(NormaliseRoadSideBudget(c.budget, c.detail), c.expected) << c.budget << " " << c.detail;
}

// The phase has 16 steps, 0 to 15, and a whole turn is 200 pi, about 628.3185, along x + z. So -1
// wraps to 627.3185, step 15.97, cut to 15, and 628.32 is just past the turn and back at 0.
TEST_F(RoadSideSpritesTest, PhaseFollowsTheDiagonal) {
  EXPECT_EQ(RoadSideSpritePhase(0, 0), 0);
  EXPECT_EQ(RoadSideSpritePhase(100.0f, 214.1593f), 8);  // x + z = 100 pi: half a turn
  EXPECT_EQ(RoadSideSpritePhase(-1.0f, 0), 15);          // just below a whole turn
  EXPECT_EQ(RoadSideSpritePhase(628.32f, 0), 0);
  // Positions that are no numbers (a damaged file) take phase 0.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(RoadSideSpritePhase(nan, 0), 0);
  EXPECT_EQ(RoadSideSpritePhase(inf, 1), 0);
  // Infinity plus minus infinity is NaN. In the next case each part is finite, but the sum of 6e38
  // is above float's largest value, about 3.4e38.
  EXPECT_EQ(RoadSideSpritePhase(inf, -inf), 0);
  EXPECT_EQ(RoadSideSpritePhase(3e38f, 3e38f), 0);
}

// Cut anywhere, the file drops the sprites and gives everything back.
TEST_F(RoadSideSpritesTest, CutFileDropsTheSprites) {
  const std::string bytes = BuildRoadSide(MakeRoadSideFile(2, 2, 2, 20));
  // The section edges for this file: a 32-byte header, two textures and two types of 32 bytes
  // each, then 64 cells of 8 bytes, so the sprites start at 672.
  for (size_t cut : scenario_test::CutPoints(bytes.size(), {32, 96, 160, 672}, 200, 7)) {
    SCOPED_TRACE(cut);
    // Without this, the message from an earlier cut would satisfy the check below.
    log_.clear();
    EXPECT_FALSE(LoadFile(bytes.substr(0, cut)));
    EXPECT_TRUE(LogHas("no road-side sprites")) << log_;
    ExpectNone();
  }
}

TEST_F(RoadSideSpritesTest, InvalidHeadersAndMissingTexturesDropTheSprites) {
  struct Case {
    const char* name;
    void (*damage)(RoadSideFile&);
  };
  // The overrides change a count in the header and leave the records as they are. In the last case
  // the first texture does exist, so a load that got that far has to give it back.
  for (const Case& c : {
           Case{"version", [](RoadSideFile& f) { f.version = 0x10001; }},
           Case{"no texture", [](RoadSideFile& f) { f.textureCountOverride = 0; }},
           Case{"17 textures", [](RoadSideFile& f) { f.textureCountOverride = 17; }},
           Case{"no type", [](RoadSideFile& f) { f.typeCountOverride = 0; }},
           Case{"17 types", [](RoadSideFile& f) { f.typeCountOverride = 17; }},
           Case{"no cell", [](RoadSideFile& f) { f.cellCountOverride = 0; }},
           Case{"no sprite", [](RoadSideFile& f) { f.spriteCountOverride = 0; }},
           Case{"huge counts", [](RoadSideFile& f) { f.spriteCountOverride = 0xFFFFFFFF; }},
           Case{"missing texture", [](RoadSideFile& f) { f.textureNames[1] = "Nothing.tga"; }},
       }) {
    SCOPED_TRACE(c.name);
    RoadSideFile f = MakeRoadSideFile(2, 2);
    c.damage(f);
    EXPECT_FALSE(LoadFile(BuildRoadSide(f)));
    ExpectNone();
  }
}

// The drawing indexes its type table by the sprite's type: a type past the
// file's types is taken as type 0.
TEST_F(RoadSideSpritesTest, SpriteOfAnUnknownTypeTakesTypeZero) {
  RoadSideFile f = MakeRoadSideFile(2, 2, 2, 8);
  // With two types, 0 and 1 are valid. 200 is far outside and 2 is the first value past the end;
  // sprite 7, of type 1, must stay as it is.
  f.sprites[5].type = 200;
  f.sprites[6].type = 2;
  ASSERT_TRUE(LoadFile(BuildRoadSide(f)));
  EXPECT_EQ(RoadSideSprites.sprites[5].type, 0);
  EXPECT_EQ(RoadSideSprites.sprites[6].type, 0);
  EXPECT_EQ(RoadSideSprites.sprites[7].type, 1);
  EXPECT_TRUE(LogHas("sprite 5 is of type 200 of 2; type 0 taken"));
}

TEST_F(RoadSideSpritesTest, GrassDetailPicksTheFile) {
  testsupport::ScenarioTree tree = testsupport::MakeScenarioTree();
  Write(tree);
  // With this file gone detail 1 has no sprites, while 3 and 5 still find theirs. Load must
  // succeed all the same: sprites are optional to a scenario.
  Remove("Scenarios/Demo/V1/Demo.ro1");
  struct Case {
    int32_t detail;
    int32_t budget;  // 0: no sprites
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{3, 2048}, Case{5, 4096}}) {
    SCOPED_TRACE(c.detail);
    // Set before Load, which reads the setting to choose the file. Detail 5 also doubles the
    // budget, from 2048 to 4096.
    GrassDetail = c.detail;
    ASSERT_TRUE(Load());
    EXPECT_EQ(RoadSideSprites.header.budget, c.budget);
    EXPECT_EQ(RadarVertexCount, uint32_t(c.budget));
    // Each pass starts without a scenario, so a budget of 0 cannot be confused with sprites left
    // from the pass before.
    UnloadScenario(false);
  }
}

}  // namespace
