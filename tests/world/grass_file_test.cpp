// Grass files: round trip through the writer, the budget and wind rules,
// damaged and cut files (the cells and types the grass pass indexes with
// are checked at load), and the file the detail setting picks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/settings.h"
#include "game/race_load.h"
#include "loader_fixture.h"
#include "scenario_test_util.h"
#include "state/grass_buffers.h"
#include "world/grass_file.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using testsupport::BuildGrass;
using testsupport::GrassFile;
using testsupport::MakeGrassFile;

class GrassFileTest : public ScenarioLoaderTest {
 protected:
  void SetUp() override {
    ScenarioLoaderTest::SetUp();
    for (const char* name : {"Gras1", "Gras2"})
      game_.Write(std::string("Extra/") + name + ".PTX", testsupport::SolidPtx(0xFF00FF00));
  }
  void TearDown() override {
    FreeGrass();
    ScenarioLoaderTest::TearDown();
  }
  bool LoadFile(const std::string& bytes, int32_t detail = 2) {
    game_.Write("Demo.ro2", bytes);
    return LoadGrassFile("Demo.ro2", "Extra", detail);
  }
  // Nothing of the grass is left.
  void ExpectNone() {
    EXPECT_EQ(Grass.Instances, nullptr);
    EXPECT_EQ(Grass.Cells, nullptr);
    EXPECT_EQ(Grass.InstanceCount, 0);
    EXPECT_EQ(Grass.GridWidth, 0);
    EXPECT_EQ(GrassBuffers.QuadBudget, 0);
    EXPECT_EQ(GrassBuffers.Buffers[0], nullptr);
    EXPECT_EQ(Now(), baseline_);
  }
};

TEST_F(GrassFileTest, FileRoundTrip) {
  GrassFile f = MakeGrassFile(4, 2, 2, 5);
  f.types[1].height = 44;
  f.instances[3].ambient = 0xBEEF;
  ASSERT_TRUE(LoadFile(BuildGrass(f))) << log_;
  EXPECT_EQ(Grass.GridWidth, 4);
  EXPECT_EQ(Grass.GridHeight, 2);
  EXPECT_EQ(Grass.CellCount, 8);
  EXPECT_EQ(Grass.InstanceCount, 40);
  EXPECT_EQ(Grass.TypeCount, 2);
  EXPECT_EQ(Grass.TextureCount, 2);
  EXPECT_NE(Grass.Textures[1], nullptr);
  EXPECT_EQ(Grass.Textures[2], nullptr);
  EXPECT_EQ(Grass.Types[1].U0, 0.5f);
  EXPECT_EQ(Grass.Types[1].Width, 16.0f);
  EXPECT_EQ(Grass.Types[1].Height, 44.0f);
  EXPECT_EQ(Grass.Cells[7].First, 35);
  EXPECT_EQ(Grass.Cells[7].Count, 5);
  for (size_t i = 0; i < f.instances.size(); ++i) {
    const GrassInstance& s = Grass.Instances[i];
    ASSERT_EQ(s.Pos[0], f.instances[i].position[0]) << i;
    ASSERT_EQ(s.Pos[2], f.instances[i].position[2]) << i;
    ASSERT_EQ(s.Type, f.instances[i].type) << i;
    ASSERT_EQ(s.SizeIndex, f.instances[i].size) << i;
    ASSERT_EQ(s.LitColour, f.instances[i].lit) << i;
    ASSERT_EQ(s.WindIndex, GrassWindIndex(s.Pos[0], s.Pos[2])) << i;
    ASSERT_EQ(s.Zero, 0) << i;
  }
  EXPECT_EQ(Grass.Instances[3].AmbientColour, 0xBEEF);
  ASSERT_NE(GrassBuffers.Buffers[1], nullptr);
  EXPECT_EQ(GrassBuffers.QuadBudget, 2048);
  EXPECT_EQ(GrassBuffers.FillPosition, 0);
  gfx::D3DVERTEXBUFFER_DESC desc;
  GrassBuffers.Buffers[1]->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 2048u * 128u);
  EXPECT_EQ(desc.Pool, gfx::D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Usage, gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY);
}

// The writer puts every instance inside the cell that lists it, as the pass
// expects when it picks cells by their place.
TEST_F(GrassFileTest, WriterPlacesInstancesInTheirCells) {
  const GrassFile f = MakeGrassFile(5, 3, 1, 6);
  for (uint32_t row = 0; row < f.height; ++row)
    for (uint32_t column = 0; column < f.width; ++column) {
      const testsupport::GrassCellRecord& c = f.cells[row * f.width + column];
      for (int32_t i = c.first; i < c.first + c.count; ++i) {
        const float x = f.instances[size_t(i)].position[0], z = f.instances[size_t(i)].position[2];
        EXPECT_GE(x, testsupport::GrassCellX(5, column));
        EXPECT_LT(x, testsupport::GrassCellX(5, column) + 256);
        EXPECT_GE(z, testsupport::GrassCellZ(3, row));
        EXPECT_LT(z, testsupport::GrassCellZ(3, row) + 256);
      }
    }
}

TEST_F(GrassFileTest, BudgetIsRoundedUpToWholeKilosAndDoubledAboveDetailFour) {
  struct Case {
    int32_t budget, detail, expected;
  };
  for (const Case& c : {Case{1500, 2, 2048}, Case{1024, 2, 1024}, Case{1, 1, 1024}, Case{0, 2, 32768},
                        Case{-5, 2, 32768}, Case{40000, 2, 32768}, Case{2048, 5, 4096}, Case{0, 5, 65536}})
    EXPECT_EQ(NormaliseGrassBudget(c.budget, c.detail), c.expected) << c.budget << " " << c.detail;
}

TEST_F(GrassFileTest, WindIndexFollowsTheDiagonal) {
  EXPECT_EQ(GrassWindIndex(0, 0), 0);
  EXPECT_EQ(GrassWindIndex(100.0f, 214.1593f), 8);  // x + z = 100 pi: half a turn
  EXPECT_EQ(GrassWindIndex(-1.0f, 0), 15);          // just below a whole turn
  EXPECT_EQ(GrassWindIndex(628.32f, 0), 0);
  // Positions that are no numbers (a damaged file) take index 0.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(GrassWindIndex(nan, 0), 0);
  EXPECT_EQ(GrassWindIndex(inf, 1), 0);
  EXPECT_EQ(GrassWindIndex(inf, -inf), 0);
  EXPECT_EQ(GrassWindIndex(3e38f, 3e38f), 0);
}

// An instance no scenario holds is named once per file; the grass loads.
TEST_F(GrassFileTest, InstancesBeyondAnyScenarioAreNamedOnce) {
  GrassFile f = MakeGrassFile(2, 2, 2, 3);
  f.instances[4].position[2] = 5e9f;
  ASSERT_TRUE(LoadFile(BuildGrass(f))) << log_;
  EXPECT_TRUE(LogHas("Grass Demo.ro2: an instance's position holds 5e+09, farther than any scenario reaches"))
      << log_;
  EXPECT_EQ(std::count(log_.begin(), log_.end(), '\n'), 1) << log_;
}

// Cut anywhere, the file drops the grass and gives everything back.
TEST_F(GrassFileTest, CutFileDropsTheGrass) {
  const std::string bytes = BuildGrass(MakeGrassFile(2, 2, 2, 5));
  for (size_t cut : scenario_test::CutPoints(bytes.size(), {32, 96, 160, 224}, 200, 7)) {
    SCOPED_TRACE(cut);
    log_.clear();
    EXPECT_FALSE(LoadFile(bytes.substr(0, cut)));
    EXPECT_TRUE(LogHas("no grass")) << log_;
    ExpectNone();
  }
}

// Headers, cells and instances the pass would read past: the file is
// refused with a line that says why.
TEST_F(GrassFileTest, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(GrassFile&);
    const char* log;
  };
  for (const Case& c : {
           Case{"version", [](GrassFile& f) { f.version = 0x10001; }, "not a grass file"},
           Case{"no texture", [](GrassFile& f) { f.textureCountOverride = 0; }, "texture count"},
           Case{"17 textures", [](GrassFile& f) { f.textureCountOverride = 17; }, "texture count"},
           Case{"no type", [](GrassFile& f) { f.typeCountOverride = 0; }, "type count"},
           Case{"17 types", [](GrassFile& f) { f.typeCountOverride = 17; }, "type count"},
           Case{"no cell", [](GrassFile& f) { f.cellCountOverride = 0; }, "no cells"},
           Case{"no instance", [](GrassFile& f) { f.instanceCountOverride = 0; }, "no instances"},
           Case{"huge counts", [](GrassFile& f) { f.instanceCountOverride = 0xFFFFFFFF; }, "too large"},
           Case{"grid wider than its cells", [](GrassFile& f) { f.width = 3; }, "needs more cells"},
           Case{"grid of no width", [](GrassFile& f) { f.width = 0; }, "needs more cells"},
           Case{"cell past the instances", [](GrassFile& f) { f.cells[2].count = 11; },
                "cell 2 names instances 10..20 of 20"},
           Case{"cell before the instances", [](GrassFile& f) { f.cells[1].first = -1; }, "cell 1 names"},
           Case{"cell of a negative count", [](GrassFile& f) { f.cells[3].count = -2; }, "cell 3 names"},
           Case{"cell whose end wraps", [](GrassFile& f) { f.cells[0].first = 0x7FFFFFFF; },
                "cell 0 names instances 2147483647..2147483651 of 20"},
           Case{"type past the registers", [](GrassFile& f) { f.instances[6].type = 16; },
                "instance 6 is of type 16"},
           Case{"missing texture", [](GrassFile& f) { f.textureNames[1] = "Nothing.tga"; }, "Nothing.tga"},
       }) {
    SCOPED_TRACE(c.name);
    log_.clear();
    GrassFile f = MakeGrassFile(2, 2, 2, 5);
    c.damage(f);
    EXPECT_FALSE(LoadFile(BuildGrass(f)));
    EXPECT_TRUE(LogHas(c.log)) << log_;
    EXPECT_TRUE(LogHas("no grass")) << log_;
    ExpectNone();
  }
}

// A type past the file's own types but within the sixteen the pass has
// registers for is kept: the pass draws it as a quad of no size.
TEST_F(GrassFileTest, TypeWithinTheRegistersIsKept) {
  GrassFile f = MakeGrassFile(2, 2, 2, 2);
  f.instances[5].type = 15;
  ASSERT_TRUE(LoadFile(BuildGrass(f))) << log_;
  EXPECT_EQ(Grass.Instances[5].Type, 15);
}

// More cells than the grid has are allowed (the pass reads W x H of them).
TEST_F(GrassFileTest, SpareCellsAreAllowed) {
  GrassFile f = MakeGrassFile(2, 2, 2, 2);
  f.cells.push_back(testsupport::GrassCellRecord{0, 1});
  ASSERT_TRUE(LoadFile(BuildGrass(f))) << log_;
  EXPECT_EQ(Grass.CellCount, 5);
}

TEST_F(GrassFileTest, GrassDetailPicksTheFile) {
  testsupport::ScenarioTree tree = testsupport::MakeScenarioTree();
  Write(tree);
  Remove("Scenarios/Demo/V1/Demo.ro1");
  struct Case {
    int32_t detail;
    int32_t budget;  // 0: no grass
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{3, 2048}, Case{5, 4096}}) {
    SCOPED_TRACE(c.detail);
    GrassDetail = c.detail;
    ASSERT_TRUE(Load());
    EXPECT_EQ(GrassBuffers.QuadBudget, c.budget);
    EXPECT_EQ(Grass.InstanceCount > 0, c.budget > 0);
    UnloadScenario(false);
  }
}

}  // namespace
