// The rules a scenario load applies between its files: fog by atmosphere,
// texture surface flags, object type names and slots, the road-side merge,
// the collision list and the indices it keeps in range.

#include <gtest/gtest.h>

#include "frame/settings.h"
#include "game/race_load.h"
#include "loader_fixture.h"
#include "physics/collision/scenery_collision.h"
#include "render/models/tree_table.h"
#include "state/scenario_light.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/object_collision.h"
#include "world/object_types.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using testsupport::MakeScenarioTree;
using testsupport::QadObjectType;
using testsupport::QadPlacedObject;
using testsupport::ScenarioTree;

TEST(ShadowFogQuality, AtmosphereAndViewDistanceSetTheFog) {
  struct Case {
    int32_t atmosphere, level;
    float fog;
    bool dense, dimmed;
  };
  for (const Case& c :
       {Case{0, 0, 0.00014f, false, false}, Case{0, 1, 0.000175f, false, false},
        Case{4, 2, 0.00024f, false, false}, Case{1, 0, 0.00014f, false, true},
        Case{1, 2, 0.00024f, false, true}, Case{2, 0, 0.001f, true, true}, Case{3, 2, 0.001f, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.atmosphere << " " << c.level);
    AtmosphereMode = c.atmosphere;
    ViewDistanceLevel = c.level;
    ApplyShadowFogQuality();
    EXPECT_EQ(FogDensity, c.fog);
    EXPECT_EQ(DenseFogClear, c.dense);
    EXPECT_EQ(DenseFogRangeLimit, c.dense);
    EXPECT_EQ(SunDimmed, c.dimmed);
  }
  AtmosphereMode = 0;
  ViewDistanceLevel = 2;
  SunDimmed = false;
}

TEST(TextureSurfaceFlags, NamesGiveTheSurfaceKinds) {
  struct Case {
    const char* name;
    uint8_t flags;
  };
  for (const Case& c :
       {Case{"Wald_Baum05", kSurfaceVegetation}, Case{"busch2", kSurfaceVegetation}, Case{"Wald3", 0},
        Case{"FELD_BREMSE", kSurfaceBrakingField}, Case{"BSteig_rot", kSurfaceKerb},
        Case{"leitplanke", kSurfaceGuardRail}, Case{"BStei", 0}, Case{"Asphalt01", 0}})
    EXPECT_EQ(TextureSurfaceFlagsOf(c.name), c.flags) << c.name;
}

// A tree with a road-side post type (kind 3) placed along the road in the
// last cell, scaled and half of them in the static shadow.
ScenarioTree TreeWithRoadSidePosts(int posts) {
  ScenarioTree t = MakeScenarioTree();
  t.set.qad.types.push_back(QadObjectType{"Leitpfosten", 3, 0, 0, "", ""});
  const uint16_t type = uint16_t(t.set.qad.types.size() - 1);
  for (int i = 0; i < posts; ++i) {
    QadPlacedObject p;
    p.type = type;
    p.position[0] = 100.0f + float(i);
    p.position[2] = 300.0f;
    p.scale = 2.0f;
    p.shadow = uint16_t(i % 2);
    t.set.qad.placed.push_back(p);
  }
  t.set.qad.cells.back().placedCount = uint16_t(t.set.qad.cells.back().placedCount + posts);
  testsupport::MoxFile post = testsupport::MakeBoxMox(1, 5, 1);
  const std::string dir = t.set.Folder() + "Objects/";
  t.extra.emplace_back(dir + "Leitpfosten.mox", testsupport::BuildMox(post));
  testsupport::MtlMaterial m;
  m.id = 1;
  m.matClass = std::array<int, 4>{0, 1, 0, 0};
  m.tex1Name = "Pfosten.tga";
  testsupport::MtlFile mtl;
  mtl.materials = {m};
  t.extra.emplace_back(dir + "Leitpfosten.MTL", testsupport::BuildMtl(mtl));
  t.extra.emplace_back(dir + "Textures/Pfosten.PTX", testsupport::SolidPtx(0xFFFFFFFF));
  return t;
}

TEST_F(ScenarioLoaderTest, RoadSideObjectsAreMergedIntoOneBufferPair) {
  Write(TreeWithRoadSidePosts(3));
  ASSERT_TRUE(Load()) << log_;
  const int32_t first = PlacedObjectCount - 3;
  const ObjectType& type = ObjectTypes[ObjectTypeCount - 1];
  EXPECT_EQ(type.modelSlot, -1);  // its model is freed once merged
  const RoadSideObjectBuffersRecord& b = RoadSideObjectBuffers;
  ASSERT_NE(b.vertices, nullptr);
  ASSERT_NE(b.indices, nullptr);
  EXPECT_EQ(b.vertexCount, 3 * 24);
  EXPECT_EQ(b.triangleCount, 3 * 12);
  for (int k = 0; k < 3; ++k) {
    const ObjPosBB& bb = ObjPosBBs[first + k];
    EXPECT_EQ(bb.firstVertex, 24 * k);
    EXPECT_EQ(bb.vertexCount, 24);
    EXPECT_EQ(bb.firstTriangle, 12 * k);
    EXPECT_EQ(bb.triangleCount, 12);
    EXPECT_NE(bb.texture, nullptr);
  }
  EXPECT_EQ(ObjPosBBs[0].texture, nullptr);
  EXPECT_EQ(ObjPosBBs[0].firstTriangle, -1);

  void* data = nullptr;
  ASSERT_TRUE(SUCCEEDED(b.vertices->Lock(0, 0, &data, 0)));
  const auto* v = static_cast<const RoadSideVertex*>(data);
  for (int k = 0; k < 3; ++k) {
    const RoadSideVertex& p = v[24 * k];
    EXPECT_EQ(p.origin[0], 100.0f + float(k));
    EXPECT_EQ(p.origin[2], 300.0f);
    EXPECT_EQ(std::fabs(p.local[1]), 10.0f);  // half height 5, scale 2
    EXPECT_NEAR(p.normal[0] * p.normal[0] + p.normal[1] * p.normal[1] + p.normal[2] * p.normal[2], 1.0f,
                1e-5f);
    EXPECT_EQ(p.colour & 0xFFFFFF, AmbCol & 0xFFFFFF);
    EXPECT_EQ(p.colour >> 24, k % 2 ? 0xFFu : AmbCol >> 24);
  }
  b.vertices->Unlock();
  ASSERT_TRUE(SUCCEEDED(b.indices->Lock(0, 0, &data, 0)));
  const auto* idx = static_cast<const uint16_t*>(data);
  uint16_t lowest = 0xFFFF, highest = 0;
  for (int i = 36 * 2; i < 36 * 3; ++i) {
    lowest = std::min(lowest, idx[i]);
    highest = std::max(highest, idx[i]);
  }
  b.indices->Unlock();
  EXPECT_EQ(lowest, 48);
  EXPECT_EQ(highest, 71);
}

// The merged indices are 16-bit: placements whose vertices would pass them
// are left out rather than drawn with wrapped indices.
TEST_F(ScenarioLoaderTest, RoadSideMergeStopsAtTheReachOfSixteenBitIndices) {
  Write(TreeWithRoadSidePosts(2731));  // 24 vertices each: the last one would pass 65536
  ASSERT_TRUE(Load()) << log_;
  EXPECT_EQ(RoadSideObjectBuffers.vertexCount, 2730 * 24);
  EXPECT_EQ(ObjPosBBs[PlacedObjectCount - 1].texture, nullptr);
  EXPECT_EQ(ObjPosBBs[PlacedObjectCount - 1].firstTriangle, -1);
  EXPECT_TRUE(LogHas("Road-side objects: more than 65536 vertices"));
}

TEST_F(ScenarioLoaderTest, ObjectTypeNamesSetSpecialSlotsAndKickClasses) {
  ScenarioTree t = MakeScenarioTree();
  t.set.qad.types[0].name = "bam_BAUWAGEN";
  t.set.qad.types[1].name = "zusPylon";
  t.set.qad.types[2].name = "Richtungspf";
  // Models for the renamed types.
  const std::string dir = t.set.Folder() + "Objects/";
  for (const char* name : {"bam_BAUWAGEN", "zusPylon", "Richtungspf"})
    t.extra.emplace_back(dir + name + ".mox", testsupport::BuildMox(testsupport::MakeBoxMox(2, 2, 2)));
  Write(t);
  ASSERT_TRUE(Load()) << log_;
  EXPECT_EQ(SpecialModelSlots[kSpecialBauwagen], ObjectTypes[0].modelSlot);
  EXPECT_EQ(SpecialModelSlots[kSpecialRichtungspfeil], ObjectTypes[2].modelSlot);
  EXPECT_EQ(SpecialModelSlots[kSpecialStartz], -1);
  EXPECT_GE(ObjectTypes[0].modelSlot, 0);
  EXPECT_EQ(ObjectTypes[1].KickClass, -2);
  EXPECT_EQ(ObjectTypes[0].KickClass, -1);
}

void RecordCollision(int32_t type, const char* path, void* user) {
  static_cast<std::vector<std::pair<int32_t, std::string>>*>(user)->emplace_back(type, path);
}

// Only types with a model get a collision file (a tree's goes to its tree
// model and stays there after the vegetation is merged); the file's named
// groups follow the nodes of the kickable variant.
TEST_F(ScenarioLoaderTest, CollisionListBindsTheFilesOfTypesWithModels) {
  ScenarioTree t = MakeScenarioTree();
  t.set.colliList = {"Haus01", "", "PYLON01", "Tree01", "Unknown", "Startz"};
  t.set.qad.types[1].kind = 11;
  // The pylon gets the house's file under the list's spelling; Startz none.
  std::string box;
  for (const auto& [path, bytes] : t.extra)
    if (path.find("Colli/Haus01.cpo") != std::string::npos) box = bytes;
  t.extra.emplace_back(t.set.Folder() + "Colli/PYLON01.cpo", box);
  Write(t);
  std::vector<std::pair<int32_t, std::string>> asked;
  SetCollisionFileObserver(RecordCollision, &asked);
  ASSERT_TRUE(Load());
  SetCollisionFileObserver(nullptr, nullptr);
  EXPECT_EQ(asked,
            (std::vector<std::pair<int32_t, std::string>>{{0, "Scenarios\\Demo\\V1\\Colli\\Haus01.cpo"},
                                                          {1, "Scenarios\\Demo\\V1\\Colli\\PYLON01.cpo"},
                                                          {3, "Scenarios\\Demo\\V1\\Colli\\Tree01.cpo"},
                                                          {2, "Scenarios\\Demo\\V1\\Colli\\Startz.cpo"}}));
  ASSERT_EQ(ObjectTypes[3].kind, 16);
  ASSERT_NE(TreeModelTable[ObjectTypes[3].modelSlot], nullptr);
  EXPECT_NE(TreeModelTable[ObjectTypes[3].modelSlot]->Collision, nullptr);
  EXPECT_EQ(StaticObjectShape(3), TreeModelTable[ObjectTypes[3].modelSlot]->Collision);
  EXPECT_EQ(TreeModelTable[ObjectTypes[3].modelSlot]->Vertices, nullptr) << "merged";
  EXPECT_EQ(ObjectTypes[1].KickClass, -1);  // kind 11 named by the list
  EXPECT_NE(ModelHullTable[ObjectTypes[0].modelSlot], nullptr);
  EXPECT_EQ(ModelTable[ObjectTypes[0].modelSlot]->Nodes[0].CollisionGroup, 0);
  EXPECT_EQ(AltModelTable[ObjectTypes[1].modelSlot]->Nodes[0].CollisionGroup, 0);
  EXPECT_EQ(ModelTable[ObjectTypes[1].modelSlot]->Nodes[0].CollisionGroup, -1);
  EXPECT_EQ(ModelHullTable[ObjectTypes[2].modelSlot], nullptr);
  EXPECT_TRUE(LogHas("Startz.cpo gives no shape")) << log_;
}

// Key-path objects name their model by slot: a slot past the model table
// is dropped.
TEST_F(ScenarioLoaderTest, KeyPathModelOutsideTheTableIsDropped) {
  ScenarioTree t = MakeScenarioTree();
  t.set.sni.objects[0].model = 5000;
  t.set.sni.objects[1].model = 12;
  Write(t);
  ASSERT_TRUE(Load());
  EXPECT_EQ(PathObjects[0].model, -1);
  EXPECT_EQ(PathObjects[1].model, 12);
  EXPECT_TRUE(LogHas("names model 5000; it has none"));
}

// Every load draws a sky section and a cloud picture; the same picture never
// comes twice in a row.
TEST_F(ScenarioLoaderTest, EveryLoadPicksANewCloudPicture) {
  Write(MakeScenarioTree());
  int32_t last = 0;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(Load());
    ASSERT_NE(SkyDome.clouds, nullptr);
    EXPECT_NE(SkyCloudChoices[5], last);
    last = SkyCloudChoices[5];
    UnloadScenario(false);
  }
}

}  // namespace
