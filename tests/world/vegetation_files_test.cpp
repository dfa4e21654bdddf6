// The vegetation files on the null device: tree models (".tree") and
// impostor trees (".trx") as they load, the damaged files they refuse, the
// full tables, and the merge of the tree models into the shared buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loader_fixture.h"
#include "physics/shapes.h"
#include "render/models/tree_table.h"
#include "render/textures.h"
#include "scenario_test_util.h"
#include "world/tree_models.h"
#include "writers/ptx_writer.h"
#include "writers/scenario_tree_writer.h"
#include "writers/tree_writer.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using testsupport::TreeFile;
using testsupport::TrxFile;

class VegetationFilesTest : public ScenarioLoaderTest {
 protected:
  void TearDown() override {
    for (int s = 0; s < kTreeModelTableSize; ++s) FreeTreeModel(s);
    for (int s = 0; s < kTreeImpostorTableSize; ++s) FreeTreeImpostor(s);
    FreeVegetationTextures();
    EXPECT_EQ(TreeModelCount, 0);
    EXPECT_EQ(TreeImpostorCount, 0);
    ScenarioLoaderTest::TearDown();
  }

  // Writes the tree (and a texture for each of its names) into "Objects".
  int LoadTree(const TreeFile& f, const std::string& name = "T.tree") {
    game_.Write("Objects/" + name, testsupport::BuildTree(f));
    for (const std::string& t : {f.trunkTexture, f.leafTexture})
      if (!t.empty())
        game_.Write("Objects/Textures/" + t.substr(0, t.size() - 4) + ".PTX",
                    testsupport::SolidPtx(0xFF808080));
    return LoadTreeModel(name.c_str(), "Objects", nullptr);
  }
  int LoadImpostor(const TrxFile& f, const std::string& name = "W.trx") {
    game_.Write("Objects/" + name, testsupport::BuildTrx(f));
    game_.Write("Objects/" + name.substr(0, name.size() - 4) + ".MTL",
                testsupport::BuildMtl(testsupport::MakeImpostorMtl("Stamm.tga", "Nadeln.tga")));
    game_.Write("Objects/Textures/Stamm.PTX", testsupport::SolidPtx(0xFF604020));
    game_.Write("Objects/Textures/Nadeln.PTX", testsupport::SolidPtx(0xFF20A020));
    return LoadTreeImpostor(name.c_str(), "Objects", nullptr);
  }
};

// One card of four corners around `centre` (corners `half` across and up)
// and a trunk of one triangle reaching `top`.
TreeFile SmallTree(const float* centre, float half, float top) {
  TreeFile f;
  f.trunkTexture = "Rinde.tga";
  f.leafTexture = "Laub.tga";
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (const auto& c : corners) {
    testsupport::TreeVertexW v;
    v.pos[0] = c[0];
    v.pos[1] = c[1];
    f.vertices.push_back(v);
    testsupport::TreeCardW card;
    std::memcpy(card.centre, centre, sizeof card.centre);
    f.cards.push_back(card);
  }
  f.cardVertexCount = 4;
  f.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  const float trunk[3][3] = {{-2, 0, 0}, {2, 0, 0}, {0, top, 0}};
  for (const auto& p : trunk) {
    testsupport::TreeVertexW v;
    std::memcpy(v.pos, p, sizeof v.pos);
    f.vertices.push_back(v);
  }
  f.indices.insert(f.indices.end(), {4, 6, 5});
  f.mesh[0] = {4, 3, 12, 1};
  for (auto& l : f.cardLevels) l = {0, 4, 0, 1, 0};
  return f;
}

// ---- Tree models ------------------------------------------------------------------------

// R is the farthest reach: a card's centre plus its first corner across, or
// a trunk vertex.
TEST_F(VegetationFilesTest, TreeSizeIsItsFarthestReach) {
  struct Case {
    float centre[3];
    float half, top, radius;
  };
  const Case cases[] = {
      {{0, 30, 40}, 10, 70, 70},  // the trunk's top reaches farther than the card (50 + 10)
      {{0, 30, 40}, 10, 50, 60},  // the card reaches farther
      {{0, 0, 0}, 0, 0, 2},       // a card at the origin: the trunk's base
  };
  for (const Case& c : cases) {
    const int slot = LoadTree(SmallTree(c.centre, c.half, c.top));
    ASSERT_GE(slot, 0) << log_;
    const TreeModel& t = *TreeModelTable[slot];
    EXPECT_FLOAT_EQ(t.Radius, c.radius);
    EXPECT_FLOAT_EQ(t.Radius10, c.radius * 10);
    EXPECT_FLOAT_EQ(t.Radius20, c.radius * 20);
    FreeTreeModel(slot);
  }
}

// Values no scenario holds in a tree file (a card centre of 3e34, a vertex
// that is no number) are named once per file, with the count at the end;
// the tree still loads as the file gives it. An impostor tree likewise.
TEST_F(VegetationFilesTest, ValuesBeyondAnyScenarioInTreeFilesAreNamedOnce) {
  const float far[3] = {0, 3e34f, 0};
  TreeFile tree = SmallTree(far, 10, 50);
  tree.vertices[5].pos[2] = NAN;
  const int slot = LoadTree(tree);
  EXPECT_GE(slot, 0) << log_;
  EXPECT_TRUE(LogHas("Tree Objects\\T.tree: a vertex position holds nan, which is no number; taken as it is"))
      << log_;
  EXPECT_TRUE(LogHas("Tree Objects\\T.tree: 5 values beyond any scenario in all")) << log_;
  EXPECT_EQ(std::count(log_.begin(), log_.end(), '\n'), 2) << log_;

  log_.clear();
  TrxFile impostor = testsupport::MakeImpostorTree(80, 55, 8, 20);
  impostor.cards[3].place[0] = -2.5e9f;
  EXPECT_GE(LoadImpostor(impostor), 0) << log_;
  EXPECT_TRUE(
      LogHas("Impostor tree Objects\\W.trx: a card position holds -2.5e+09, farther than any scenario"))
      << log_;
  EXPECT_EQ(std::count(log_.begin(), log_.end(), '\n'), 1) << log_;

  // Trees of any real size say nothing.
  log_.clear();
  EXPECT_GE(LoadTree(testsupport::MakeTree(30, 20, 4, 5, "Rinde.tga", "Laub.tga"), "U.tree"), 0);
  EXPECT_GE(LoadImpostor(testsupport::MakeImpostorTree(80, 55, 8, 20), "V.trx"), 0);
  EXPECT_EQ(log_, "");
}

// Two trees with the same texture names share their textures; the tree
// shares with a loaded model of the same folder too.
TEST_F(VegetationFilesTest, TreesShareTheirTextures) {
  const TreeFile f = testsupport::MakeTree(60, 40, 16, 14, "Rinde.tga", "Laub.tga");
  const int before = LiveTextureCount.load();
  const int a = LoadTree(f, "A.tree"), b = LoadTree(f, "B.tree");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(LiveTextureCount.load(), before + 2);
  for (int m = 0; m < 2; ++m) {
    ASSERT_NE(TreeModelTable[a]->Materials[m].Texture[0], nullptr);
    EXPECT_EQ(TreeModelTable[a]->Materials[m].Texture[0], TreeModelTable[b]->Materials[m].Texture[0]);
  }
  EXPECT_STREQ(TreeModelTable[a]->Materials[1].TexName[0], "Laub.tga");
  EXPECT_STREQ(TreeModelTable[a]->Materials[1].TexFolder, "Objects\\Textures");
  EXPECT_EQ(Level0Triangles(*TreeModelTable[a]), 16);  // the eight sides of the trunk
}

struct Damage {
  const char* what;
  std::function<void(TreeFile&)> change;
  const char* logged;
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.what;
}

class TreeDamageTest : public VegetationFilesTest, public ::testing::WithParamInterface<Damage> {};

// Every damaged tree is refused with a line naming the file; nothing stays
// loaded (the fixture checks for textures and buffers left behind).
TEST_P(TreeDamageTest, IsRefused) {
  TreeFile f = testsupport::MakeTree(60, 40, 16, 14, "Rinde.tga", "Laub.tga");
  GetParam().change(f);
  EXPECT_EQ(LoadTree(f), -1);
  EXPECT_EQ(TreeModelCount, 0);
  EXPECT_TRUE(LogHas("Objects\\T.tree: ")) << log_;
  EXPECT_TRUE(LogHas(GetParam().logged)) << log_;
}

INSTANTIATE_TEST_SUITE_P(
    Tree, TreeDamageTest,
    ::testing::Values(
        Damage{"WrongMagic", [](TreeFile& f) { f.magic = 0x45455254; }, "magic"},
        Damage{"NegativeVertexCount", [](TreeFile& f) { f.vertexCountOverride = -5; }, "count is impossible"},
        Damage{"MoreCardsThanVertices",
               [](TreeFile& f) { f.cardCountOverride = int32_t(f.vertices.size()) + 1; },
               "count is impossible"},
        Damage{"IndicesPastTheEnd", [](TreeFile& f) { f.indexCountOverride = 1 << 20; }, "ends before"},
        Damage{"MeshLevelPastTheVertices", [](TreeFile& f) { f.mesh[1].vertexCount = 100000; },
               "mesh level lies outside"},
        Damage{"MeshLevelPastTheIndices", [](TreeFile& f) { f.mesh[0].triangleCount = 1 << 28; },
               "mesh level lies outside"},
        Damage{"NegativeFirstVertex",
               [](TreeFile& f) {
                 f.mesh[2] = {-4, 4, 0, 0};
               },
               "mesh level lies outside"},
        Damage{"TriangleOutsideItsLevel", [](TreeFile& f) { f.indices[size_t(f.mesh[0].firstIndex)] = 0; },
               "vertex outside the level"},
        Damage{"CardLevelPastTheCards", [](TreeFile& f) { f.cardLevels[0].vertexCount += 4; },
               "card level lies outside"},
        Damage{"CardGroupsPastTheIndices", [](TreeFile& f) { f.cardLevels[2].groupCount = 1 << 26; },
               "card level lies outside"},
        Damage{"CardTriangleOutsideItsLevel", [](TreeFile& f) { f.indices[0] = uint16_t(f.cardVertexCount); },
               "corner outside the level"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });

// A file cut anywhere is refused.
TEST_F(VegetationFilesTest, CutTreesAreRefused) {
  TreeFile f = testsupport::MakeTree(30, 20, 4, 5, "Rinde.tga", "Laub.tga");
  const size_t size = testsupport::BuildTree(f).size();
  for (size_t cut : scenario_test::CutPoints(size, {16, 252, size - 2}, 24, 97)) {
    f.cutAt = cut;
    EXPECT_EQ(LoadTree(f), -1) << "cut at " << cut;
  }
  EXPECT_EQ(TreeModelCount, 0);
}

// The table holds 64 trees; the 65th is refused and the table stays whole.
TEST_F(VegetationFilesTest, TheSixtyFifthTreeIsRefused) {
  const TreeFile f = testsupport::MakeTree(30, 20, 4, 5, "Rinde.tga", "Laub.tga");
  for (int i = 0; i < kTreeModelTableSize; ++i) ASSERT_EQ(LoadTree(f), i);
  EXPECT_EQ(LoadTree(f), -1);
  EXPECT_EQ(TreeModelCount, kTreeModelTableSize);
  EXPECT_TRUE(LogHas("tree slots are taken")) << log_;
  // A freed slot is taken again.
  FreeTreeModel(10);
  EXPECT_EQ(LoadTree(f), 10);
}

// ---- Impostor trees ------------------------------------------------------------------------

TEST_F(VegetationFilesTest, ImpostorLoads) {
  const TrxFile f = testsupport::MakeImpostorTree(80, 55, 8, 20);
  const int slot = LoadImpostor(f);
  ASSERT_GE(slot, 0) << log_;
  const TreeImpostor& t = *TreeImpostorTable[slot];
  EXPECT_EQ(t.Size, 1.0f);
  EXPECT_EQ(t.Radius, f.radius);
  EXPECT_EQ(t.Centre[1], f.centre[1]);
  EXPECT_EQ(t.CardCount, 32);
  EXPECT_EQ(t.IndexCount, int32_t(f.meshIndices.size() + f.cardIndices.size()));
  // Card groups point behind the mesh's triangles in the common list.
  EXPECT_EQ(t.CardPart.Groups[0].FirstIndex, int32_t(f.meshIndices.size()));
  // Three rows: the trunk at levels 0 and 1, cards at every level.
  EXPECT_EQ(t.Rows[0], 0);
  EXPECT_EQ(t.Rows[1], 1);
  EXPECT_EQ(t.Rows[2], 2);
  EXPECT_EQ(t.MeshPart.Choice[2], -1);
  // The materials from the material file, with their textures.
  ASSERT_EQ(t.MaterialCount, 2);
  EXPECT_EQ(t.Materials[1].Id, 1);
  EXPECT_EQ(BlendKind(t.Materials[1]), 4);
  EXPECT_STREQ(t.Materials[1].TexName[0], "Nadeln.tga");
  EXPECT_NE(t.Materials[1].Texture[0], nullptr);
  EXPECT_EQ(t.Materials[0].SpecSize[0], 79);  // the defaults the file does not change

  // Every card's light direction: from the middle of the crown's box, its
  // vertical part a quarter, unit length.
  void* p = nullptr;
  ASSERT_TRUE(SUCCEEDED(t.Cards->Lock(0, 0, &p, gfx::D3DLOCK_READONLY)));
  const auto* cards = static_cast<const TrxCard*>(p);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (const testsupport::TrxCardW& c : f.cards)
    for (int k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], c.place[k]), hi[k] = std::fmax(hi[k], c.place[k]);
  for (int i = 0; i < t.CardCount; ++i) {
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = f.cards[size_t(i)].place[k] - (lo[k] + hi[k]) * 0.5f;
    d[1] *= 0.25f;
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(cards[i].Direction[k], d[k] / l, 1e-5f) << i;
    EXPECT_EQ(cards[i].Position[0], f.cards[size_t(i)].place[0]);  // the rest as it was
  }
  t.Cards->Unlock();
}

// A level whose mesh and card records are those of an earlier level draws
// that level's row; a level without groups has none.
TEST_F(VegetationFilesTest, RepeatedLevelChoicesShareARow) {
  TrxFile f = testsupport::MakeImpostorTree(80, 55, 8, 20);
  f.meshLevels = {{0, 1, 0, 3}};
  f.cardLevels = {{0, 1, 0, 1}, {1, 1, 1, 3}};
  ASSERT_GE(LoadImpostor(f, "A.trx"), 0);
  EXPECT_EQ(TreeImpostorTable[0]->Rows[0], 0);
  EXPECT_EQ(TreeImpostorTable[0]->Rows[1], 1);
  EXPECT_EQ(TreeImpostorTable[0]->Rows[2], 1);

  f.meshLevels = {{0, 1, 0, 1}};
  f.cardLevels = {{0, 1, 0, 1}, {2, 0, 2, 3}};  // level 1 covered by nothing, level 2 by no groups
  ASSERT_GE(LoadImpostor(f, "B.trx"), 0);
  EXPECT_EQ(TreeImpostorTable[1]->Rows[0], 0);
  EXPECT_EQ(TreeImpostorTable[1]->Rows[1], -1);
  EXPECT_EQ(TreeImpostorTable[1]->Rows[2], -1);

  // Levels 0 and 2 choose the same records (the first record covering
  // level 1 comes before the one of all three levels): level 2 takes row 0.
  f.meshLevels = {{0, 1, 0, 3}};
  f.cardLevels = {{1, 1, 1, 2}, {0, 1, 0, 3}};
  ASSERT_GE(LoadImpostor(f, "C.trx"), 0);
  EXPECT_EQ(TreeImpostorTable[2]->Rows[0], 0);
  EXPECT_EQ(TreeImpostorTable[2]->Rows[1], 1);
  EXPECT_EQ(TreeImpostorTable[2]->Rows[2], 0);
}

struct TrxDamage {
  const char* what;
  std::function<void(TrxFile&)> change;
  const char* logged;
};

void PrintTo(const TrxDamage& d, std::ostream* os) {
  *os << d.what;
}

class TrxDamageTest : public VegetationFilesTest, public ::testing::WithParamInterface<TrxDamage> {};

TEST_P(TrxDamageTest, IsRefused) {
  TrxFile f = testsupport::MakeImpostorTree(80, 55, 8, 20);
  GetParam().change(f);
  EXPECT_EQ(LoadImpostor(f), -1);
  EXPECT_EQ(TreeImpostorCount, 0);
  EXPECT_TRUE(LogHas("Objects\\W.trx: ")) << log_;
  EXPECT_TRUE(LogHas(GetParam().logged)) << log_;
}

INSTANTIATE_TEST_SUITE_P(
    Impostor, TrxDamageTest,
    ::testing::Values(
        TrxDamage{"WrongMagic", [](TrxFile& f) { f.magic = 0x4D4F5821; }, "magic"},
        TrxDamage{"WrongVersion", [](TrxFile& f) { f.version = 0x00010000; }, "version"},
        TrxDamage{"HugeCount", [](TrxFile& f) { f.countOverride[4] = 0x80000000u; }, "count is impossible"},
        TrxDamage{"RecordsPastTheEnd", [](TrxFile& f) { f.countOverride[0] = 100000; }, "ends before"},
        TrxDamage{"GroupWithoutItsMaterial", [](TrxFile& f) { f.cardGroups[1].material = 2; },
                  "material the file does not have"},
        TrxDamage{"GroupWithANegativeMaterial", [](TrxFile& f) { f.meshGroups[0].material = -1; },
                  "material the file does not have"},
        TrxDamage{"GroupPastItsVertices", [](TrxFile& f) { f.meshGroups[0].vertexCount += 1; },
                  "outside its vertices"},
        TrxDamage{"CardGroupPastTheCards", [](TrxFile& f) { f.cardGroups[0].firstVertex = 4; },
                  "outside its vertices"},
        TrxDamage{"GroupPastItsTriangles", [](TrxFile& f) { f.cardGroups[0].triangleCount += 1; },
                  "outside its triangles"},
        // A first index at the top of its field: moving it behind the mesh's
        // triangles must not wrap into the list.
        TrxDamage{"CardGroupFirstIndexAtTheTop", [](TrxFile& f) { f.cardGroups[0].firstIndex = 0x7FFFFFFF; },
                  "outside its triangles"},
        TrxDamage{"MeshGroupIntoTheCards", [](TrxFile& f) { f.meshGroups[0].triangleCount += 1; },
                  "outside its triangles"},
        TrxDamage{"LevelPastItsGroups", [](TrxFile& f) { f.cardLevels[2].groupCount = 2; },
                  "level names groups"},
        TrxDamage{"TriangleWithoutItsVertex",
                  [](TrxFile& f) { f.meshIndices[4] = uint16_t(f.vertices.size()); },
                  "mesh triangle uses a vertex"},
        TrxDamage{"TriangleWithoutItsCard", [](TrxFile& f) { f.cardIndices[7] = uint16_t(f.cards.size()); },
                  "card triangle uses a card"}),
    [](const ::testing::TestParamInfo<TrxDamage>& info) { return std::string(info.param.what); });

TEST_F(VegetationFilesTest, CutImpostorsAreRefused) {
  TrxFile f = testsupport::MakeImpostorTree(40, 30, 4, 10);
  const size_t size = testsupport::BuildTrx(f).size();
  for (size_t cut : scenario_test::CutPoints(size, {60, size - 336}, 64, 101)) {
    f.cutAt = cut;
    EXPECT_EQ(LoadImpostor(f), -1) << "cut at " << cut;
  }
  EXPECT_EQ(TreeImpostorCount, 0);
}

TEST_F(VegetationFilesTest, TheSixtyFifthImpostorIsRefused) {
  const TrxFile f = testsupport::MakeImpostorTree(40, 30, 4, 10);
  for (int i = 0; i < kTreeImpostorTableSize; ++i) ASSERT_EQ(LoadImpostor(f), i);
  EXPECT_EQ(LoadImpostor(f), -1);
  EXPECT_EQ(TreeImpostorCount, kTreeImpostorTableSize);
  EXPECT_TRUE(LogHas("all 64 impostor slots are taken")) << log_;
}

// ---- The merge -------------------------------------------------------------------------------

template <class T, class Buffer>
std::vector<T> Contents(Buffer* b, int32_t count) {
  std::vector<T> out(static_cast<size_t>(count));
  void* p = nullptr;
  if (count > 0 && b && SUCCEEDED(b->Lock(0, 0, &p, gfx::D3DLOCK_READONLY))) {
    std::memcpy(out.data(), p, out.size() * sizeof(T));
    b->Unlock();
  }
  return out;
}

// Every level of every tree is copied behind the ones before, its indices
// rebased to the copy; the trees keep their sizes and collision, not their
// own geometry.
TEST_F(VegetationFilesTest, MergeCopiesEveryLevelAndRebasesItsIndices) {
  const TreeFile a = testsupport::MakeTree(60, 40, 8, 14, "Rinde.tga", "Laub.tga");
  const TreeFile b = testsupport::MakeTree(30, 20, 4, 6, "Rinde2.tga", "Laub.tga");
  ASSERT_EQ(LoadTree(a, "A.tree"), 0);
  ASSERT_EQ(LoadTree(b, "B.tree"), 1);
  auto* collision = new Ball;
  TreeModelTable[1]->Collision = collision;
  BuildVegetationBuffers();

  const VegetationBuffersRecord& v = VegetationBuffers;
  const auto meshVertices = Contents<TreeVertex>(v.MeshVertices, v.MeshVertexCount);
  const auto meshIndices = Contents<uint16_t>(v.MeshIndices, v.MeshIndexCount);
  const auto cardVertices = Contents<TreeCardVertex>(v.CardVertices, v.CardVertexCount);
  const auto cardIndices = Contents<uint16_t>(v.CardIndices, v.CardIndexCount);
  int32_t meshBase = 0, meshIndex = 0, cardBase = 0, cardIndex = 0;
  for (int t = 0; t < 2; ++t) {
    const TreeFile& f = t == 0 ? a : b;
    const TreeDrawRecord& r = TreeDrawRecords[t];
    for (int l = 0; l < 3; ++l) {
      const auto& m = f.mesh[l];
      ASSERT_EQ(r.Mesh[l].FirstVertex, meshBase);
      ASSERT_EQ(r.Mesh[l].FirstIndex, meshIndex);
      ASSERT_EQ(r.Mesh[l].TriangleCount, m.triangleCount);
      for (int32_t k = 0; k < m.vertexCount; ++k)
        EXPECT_EQ(meshVertices[size_t(meshBase + k)].Position[1],
                  f.vertices[size_t(m.firstVertex + k)].pos[1]);
      for (int32_t i = 0; i < m.triangleCount * 3; ++i)
        EXPECT_EQ(meshIndices[size_t(meshIndex + i)],
                  f.indices[size_t(m.firstIndex + i)] - m.firstVertex + meshBase);
      meshBase += m.vertexCount;
      meshIndex += m.triangleCount * 3;

      const auto& c = f.cardLevels[l];
      ASSERT_EQ(r.Cards[l].FirstVertex, cardBase);
      ASSERT_EQ(r.Cards[l].TriangleCount, c.groupCount * 4);  // every triangle of the level's groups
      for (int32_t k = 0; k < c.vertexCount; ++k) {
        const TreeCardVertex& cv = cardVertices[size_t(cardBase + k)];
        EXPECT_EQ(cv.Corner.Position[0], f.vertices[size_t(c.firstVertex + k)].pos[0]);
        EXPECT_EQ(cv.Card.Centre[1], f.cards[size_t(c.firstVertex + k)].centre[1]);
      }
      for (int32_t i = 0; i < c.groupCount * 12; ++i)
        EXPECT_EQ(cardIndices[size_t(cardIndex + i)],
                  f.indices[size_t(c.firstIndex + i)] - c.firstVertex + cardBase);
      cardBase += c.vertexCount;
      cardIndex += c.groupCount * 12;
    }
  }
  EXPECT_EQ(v.MeshVertexCount, meshBase);
  EXPECT_EQ(v.CardIndexCount, cardIndex);
  // Three distinct textures; the shared leaves once.
  EXPECT_EQ(VegetationTextureCount, 3);
  EXPECT_EQ(TreeDrawRecords[0].Textures[1], TreeDrawRecords[1].Textures[1]);
  EXPECT_NE(TreeDrawRecords[0].Textures[0], TreeDrawRecords[1].Textures[0]);
  // The trees without their geometry, with their sizes and collision.
  ASSERT_NE(TreeModelTable[1], nullptr);
  EXPECT_EQ(TreeModelTable[1]->Vertices, nullptr);
  EXPECT_EQ(TreeModelTable[1]->Indices, nullptr);
  EXPECT_EQ(TreeModelTable[1]->Collision, collision);
  EXPECT_EQ(TreeDrawRecords[1].Radius, TreeModelTable[1]->Radius);
}

// The table of shared textures holds 64: the 65th distinct texture gets
// no slot, and its tree draws without it.
TEST_F(VegetationFilesTest, TheSixtyFifthTextureGetsNoSlot) {
  for (int i = 0; i < 33; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(LoadTree(testsupport::MakeTree(20, 10, 4, 3, "R" + n + ".tga", "L" + n + ".tga"), n + ".tree"),
              i);
  }
  BuildVegetationBuffers();
  EXPECT_EQ(VegetationTextureCount, kVegetationTextureSlots);
  EXPECT_EQ(TreeDrawRecords[31].Textures[1], 63);
  EXPECT_EQ(TreeDrawRecords[32].Textures[0], -1);
  EXPECT_EQ(TreeDrawRecords[32].Textures[1], -1);
  EXPECT_GT(TreeDrawRecords[32].Mesh[0].TriangleCount, 0) << "its geometry is merged all the same";
  EXPECT_TRUE(LogHas("more than 64 tree textures")) << log_;
}

// Merged trees of more vertices than 16-bit indices reach: nothing is
// built, with a line in the log; every tree stays undrawn and is still
// released whole.
TEST_F(VegetationFilesTest, MoreThan65536MergedVerticesBuildNothing) {
  TreeFile big = SmallTree(std::array<float, 3>{0, 30, 0}.data(), 5, 40);
  const size_t extra = 30000;
  big.vertices.resize(big.vertices.size() + extra);
  big.mesh[0].vertexCount += int32_t(extra);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(LoadTree(big, std::to_string(i) + ".tree"), i) << log_;
  BuildVegetationBuffers();
  EXPECT_EQ(VegetationBuffers.MeshVertices, nullptr);
  EXPECT_EQ(VegetationBuffers.CardVertices, nullptr);
  EXPECT_EQ(VegetationTextureCount, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(TreeDrawRecords[i].Mesh[0].TriangleCount, 0);
    EXPECT_EQ(TreeDrawRecords[i].Textures[0], -1);
    EXPECT_EQ(TreeModelTable[i]->Vertices, nullptr);
  }
  EXPECT_TRUE(LogHas("no tree is drawn")) << log_;
  // Two of them fit.
  FreeTreeModel(2);
  BuildVegetationBuffers();
  EXPECT_EQ(VegetationBuffers.MeshVertices, nullptr) << "their own geometry went with the first merge";
}

}  // namespace
