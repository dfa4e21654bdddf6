// The whole file set of a scenario variant as the builder makes it, read by
// every reader: nothing to mend, and the records hold what was written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/rigid_body.h"
#include "platform/gfx/null_device.h"
#include "scenario_test_util.h"
#include "state/scenario_light.h"
#include "world/effects/tex_anim.h"
#include "writers/scenario_set_writer.h"

namespace {

using namespace testsupport;
using scenario_test::LogCapture;

class ScenarioSetTest : public scenario_test::ScenarioFilesTest {
 protected:
  // Writes the set's files and reads them in the loader's order; returns the
  // variant folder's path (with '\' as the game writes it).
  std::string ReadAll(const ScenarioSet& set) {
    for (const auto& [rel, bytes] : set.Files()) dir_.Write(rel, bytes);
    std::string base = dir_.str() + "\\" + set.Folder();
    for (char& c : base)
      if (c == '/') c = '\\';
    EXPECT_TRUE(ReadSkyFile((base + set.name + ".sky").c_str()));
    EXPECT_TRUE(ReadShadowMapFile((base + "Extra\\ShdwMap.smp").c_str()));
    EXPECT_TRUE(ReadLvlFile((base + set.name + ".lvl").c_str()));
    EXPECT_TRUE(ReadGeoFile((base + set.name + ".geo").c_str()));
    EXPECT_TRUE(ReadQadFile((base + set.name + ".qad").c_str()));
    EXPECT_TRUE(ReadSniFile((base + set.name + ".sni").c_str()));
    EXPECT_EQ(scenario_test::ScenarioInconsistency(), "");
    return base;
  }
};

TEST_F(ScenarioSetTest, BuiltSetReadsWithoutRepairs) {
  const ScenarioSet set = MakeScenarioSet();
  LogCapture log;
  SkySectionPick = 1;
  const std::string base = ReadAll(set);
  EXPECT_TRUE(log.lines().empty()) << log.All();

  // Terrain: 2 x 2 cells, one slot each, 4 x 4 squares per cell.
  EXPECT_EQ(ScenarioDataVersion, 0x10003u);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(TerrainChunks[s].vertexCount, 25) << s;
  EXPECT_EQ(TerrainChunks[4].vertexCount, 0);
  EXPECT_EQ(TerrainChunks[4].vertices, nullptr);
  EXPECT_EQ(TerrainIndexCount, 4 * 32 * 3);
  EXPECT_EQ(FaceNormalCount, 4 * 32);
  EXPECT_EQ(QuadGrid.width, 2);
  EXPECT_EQ(QuadGrid.cellCount, 4);
  EXPECT_EQ(QuadChunkCount, 4);
  EXPECT_EQ(QuadGrid.cells[3].terrainChunk, 3);
  EXPECT_EQ(QuadGrid.cells[3].firstTriangle, 96);
  EXPECT_EQ(QuadChunks[3].texChunk, 1);
  EXPECT_EQ(QuadChunks[3].terrainChunk, 3);
  EXPECT_EQ(TexChunks[1].texAnim, 1);
  EXPECT_EQ(TexAnims[1].mode, 0);
  EXPECT_EQ(TexAnims[1].period, 10000);
  EXPECT_EQ(SurfaceMaterialCount, 2);
  EXPECT_STREQ(SurfaceMaterials[1].name, "Asphalt");
  EXPECT_EQ(TextureMaterialMap[1], 1);
  EXPECT_EQ(TextureLoadCount, 2);
  EXPECT_STREQ(TextureNames[1], "Asphalt01");

  // Objects: Startz in cell 0, then a house, a pylon and a tree per cell.
  EXPECT_EQ(ObjectTypeCount, 4);
  EXPECT_STREQ(ObjectTypeNames[3], "XYTree01");
  EXPECT_EQ(ObjectTypes[1].KickClass, 1);
  EXPECT_STREQ(ObjectTypes[1].soundName1, "Pylon_hit");
  EXPECT_EQ(PlacedObjectCount, 13);
  EXPECT_EQ(QuadGrid.cells[1].firstPlacedObject, 4);
  EXPECT_EQ(QuadGrid.cells[1].placedObjectCount, 3);
  EXPECT_EQ(MovedObjectCount, 1);
  EXPECT_STREQ(NamedObjectName(0), "Pylon_A");
  EXPECT_EQ(PlacedObjects[2].movedObject, 0);
  EXPECT_EQ(PlacedObjects[2].objectType, 1);
  EXPECT_EQ(MovedObjectBody[0].scale, 1.0f);
  EXPECT_EQ(LightObjectCount, 5);
  EXPECT_EQ(LightObjects[1].kind, 7);
  EXPECT_EQ(AmbientSoundPointCount, 1);
  EXPECT_STREQ(AmbientSoundPoints[0].soundName, "Wind");

  // Sky section 1 of two ("#Evening") over the lines before and "#Morning".
  EXPECT_EQ(SunCol, 0xFF9060u);
  EXPECT_EQ(FogCol, 0x806050u);
  EXPECT_EQ(CarShd, 0xC0000000u);
  EXPECT_NEAR(SunDirection[1], 0.8f / std::sqrt(0.89f), 1e-6);
  EXPECT_EQ(ShadowMap.header.width, 16);
  ASSERT_NE(ShadowMap.depth, nullptr);
  EXPECT_EQ(PathObjectCount, 2);
  EXPECT_EQ(PathKeyCount, 7);
  EXPECT_STREQ(PathObjects[1].name, "Rad");

  // The collision list names the house and the tree (by its name from the
  // third character); only types with a model are bound.
  ColliList list;
  ASSERT_TRUE(ReadColliList((base + "Colli\\ColliList").c_str(), &list));
  for (int32_t t = 0; t < ObjectTypeCount; ++t) ObjectTypes[t].modelSlot = int16_t(t);
  std::vector<std::pair<int32_t, std::string>> binds;
  EXPECT_EQ(ApplyColliList(list, [&](int32_t t, const char* name) { binds.emplace_back(t, name); }), 2);
  EXPECT_EQ(binds, (std::vector<std::pair<int32_t, std::string>>{{0, "Haus01"}, {3, "Tree01"}}));
  EXPECT_EQ(ObjectTypes[3].KickClass, -1);
}

// Every triangle the grid lists is one of its cell's triangles, so the
// collision queries can use the block without checks of their own.
TEST_F(ScenarioSetTest, CollisionGridListsEveryTriangleOfItsCell) {
  ScenarioSetOptions options;
  options.width = 4;
  options.height = 2;
  ReadAll(MakeScenarioSet(options));
  std::vector<int> seen(size_t(FaceNormalCount), 0);
  const int32_t cells = QuadGrid.width * QuadGrid.height * 16;
  for (int32_t c = 0; c < cells; ++c) {
    uint32_t offset;
    std::memcpy(&offset, SceneryGridData + c * 4, 4);
    for (;;) {
      uint16_t n, quad;
      std::memcpy(&n, SceneryGridData + offset, 2);
      if (n == 0) break;
      std::memcpy(&quad, SceneryGridData + offset + 2, 2);
      for (uint16_t k = 0; k < n; ++k) {
        uint16_t t;
        std::memcpy(&t, SceneryGridData + offset + 4 + k * 2, 2);
        ++seen[size_t(QuadGrid.cells[quad].firstTriangle + t)];
      }
      offset += 4 + n * 2u;
    }
  }
  for (size_t t = 0; t < seen.size(); ++t) EXPECT_GE(seen[t], 1) << "triangle " << t;
}

TEST_F(ScenarioSetTest, TerrainBuffersHoldTheVerticesAndIndices) {
  ReadAll(MakeScenarioSet());
  platform::gfx::NullDevice* device = nullptr;
  ASSERT_TRUE(platform::gfx::SUCCEEDED(platform::gfx::NullDevice::Create({}, 0, &device)));
  ASSERT_TRUE(CreateTerrainBuffers(device));
  void* data = nullptr;
  ASSERT_NE(TerrainChunks[2].buffer, nullptr);
  EXPECT_EQ(TerrainChunks[5].buffer, nullptr);
  ASSERT_TRUE(platform::gfx::SUCCEEDED(TerrainChunks[2].buffer->Lock(0, 0, &data, 0)));
  EXPECT_EQ(std::memcmp(data, TerrainChunks[2].vertices, 25 * sizeof(TerrainVertex)), 0);
  TerrainChunks[2].buffer->Unlock();
  ASSERT_NE(TerrainIndexBuffer, nullptr);
  ASSERT_TRUE(platform::gfx::SUCCEEDED(TerrainIndexBuffer->Lock(0, 0, &data, 0)));
  EXPECT_EQ(std::memcmp(data, TerrainIndices, size_t(TerrainIndexCount) * 2), 0);
  TerrainIndexBuffer->Unlock();
  FreeTerrainGeometry();
  device->Release();
}

}  // namespace
