// Whole scenario loads: the order of the steps, what the records hold after
// a load of writer-made trees, and the unload.

#include <gtest/gtest.h>

#include <thread>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "game/race_load.h"
#include "loader_fixture.h"
#include "render/models/instance_queue.h"
#include "render/models/tree_table.h"
#include "scenario_test_util.h"
#include "state/grass_buffers.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "traffic/rail_paths.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/grass_file.h"
#include "world/named_objects.h"
#include "world/props.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using testsupport::MakeScenarioTree;
using testsupport::ScenarioTree;

// The recorder hands back the untyped pointer it was registered with, so user must be the address
// of a std::vector of std::string. Each name is copied into its own string, so the list does not
// depend on how long the caller's text lives.
void RecordStep(const char* step, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(step);
}

// One vector takes the steps of the load and then of the unload. Both lists are compared whole, so
// a step that is missing, added, repeated or swapped fails the test, and a new step in the loader
// has to be entered here at its place.
TEST_F(ScenarioLoaderTest, LoadRunsItsStepsInOrderAndUnloadReleasesInOrder) {
  Write(MakeScenarioTree());
  std::vector<std::string> steps;
  SetScenarioStepRecorder(RecordStep, &steps);
  ASSERT_TRUE(Load()) << log_;
  EXPECT_EQ(steps, (std::vector<std::string>{"identity",
                                             "sky",
                                             "shadow map",
                                             "start view",
                                             "environment cubes",
                                             "terrain",
                                             "grid",
                                             "terrain buffers",
                                             "textures",
                                             "key paths",
                                             "face normals",
                                             "object types",
                                             "collision",
                                             "vegetation",
                                             "names",
                                             "road-side objects",
                                             "grass",
                                             "road network",
                                             "waypoints",
                                             "rail paths",
                                             "track",
                                             "lighting"}));
  // The recorder still writes to this same vector; without the clear, the 22 load steps would
  // stand in front of the unload steps.
  steps.clear();
  UnloadScenario(false);
  // The unload is not the load run backwards: names and textures go early, while the sky dome, the
  // second load step, goes next to last.
  EXPECT_EQ(steps, (std::vector<std::string>{"unload script world",   "unload identity",
                                             "unload names",          "unload textures",
                                             "unload placed objects", "unload object models",
                                             "unload objects",        "unload prop box",
                                             "unload grass",          "unload terrain",
                                             "unload named objects",  "unload track objects",
                                             "unload dynamic props",  "unload rail paths",
                                             "unload waypoints",      "unload road network",
                                             "unload materials",      "unload key paths",
                                             "unload route",          "unload shadow map",
                                             "unload sky dome",       "unload hud"}));
}

TEST_F(ScenarioLoaderTest, WriterMadeTreeLoadsEveryPart) {
  const ScenarioTree tree = MakeScenarioTree();
  Write(tree);
  // A left-over count is planted before the load, so that the zero expected near the end shows the
  // load itself emptied the queue rather than finding it empty.
  ModelInstanceQueue.Count = 3;
  ASSERT_TRUE(Load()) << log_;
  EXPECT_TRUE(ScenarioLoaded);
  EXPECT_STREQ(ScenarioName, "Demo");
  EXPECT_EQ(ScenarioVariant, 1);
  // The check returns a text that is empty when the records agree; comparing it with an empty
  // string makes a failure print what was found.
  EXPECT_EQ(scenario_test::ScenarioInconsistency(), "");
  EXPECT_TRUE(LogHas("Loading Scenario \"Demo\"\n"));
  EXPECT_TRUE(LogHas("+++ TimeTotal: "));
  EXPECT_TRUE(LogHas("Quads: 4\n"));
  EXPECT_TRUE(LogHas("--- ScenarioMemory: "));

  // Start view and sky.
  EXPECT_EQ(Views[0].CamPos[1], StartCameraPose.position[1]);
  EXPECT_NE(SkyDome.vertices, nullptr);
  EXPECT_NE(SkyDome.clouds, nullptr);
  // Terrain with its buffers and face normals (the gentle hills face up).
  EXPECT_NE(TerrainChunks[0].buffer, nullptr);
  EXPECT_NE(TerrainIndexBuffer, nullptr);
  // For a normal of unit length, y above 0.9 means a tilt of less than about 26 degrees. The
  // assert stops at the first bad triangle, whose index is printed, instead of reporting each one.
  for (int32_t t = 0; t < FaceNormalCount; ++t) ASSERT_GT(FaceNormals[t].y, 0.9f) << t;
  // Textures: both ground textures, names freed.
  EXPECT_EQ(ScenarioTextureCount, 2);
  // Index 1 shows that the second ground texture was really found: when its file is missing, the
  // loader puts texture 0 here instead.
  EXPECT_EQ(TexChunks[1].textures[0], 1);
  EXPECT_EQ(TextureNames, nullptr);
  EXPECT_EQ(ObjectTypeNames, nullptr);
  // Object types: boxes for the house, the pylon (with its kickable variant)
  // and the start banner; the tree's model merged into the vegetation.
  ASSERT_EQ(ObjectTypeCount, 4);
  EXPECT_STREQ(ObjectTypes[0].name, "Haus01");
  // Slot 0 is a valid slot and -1 stands for no model, hence the comparison with zero.
  EXPECT_GE(ObjectTypes[0].modelSlot, 0);
  EXPECT_GT(ObjectTypes[0].size, 10.0f);
  // The kickable variants lie in a table of their own under the same slot as the main model, so a
  // type without one, such as the house, has a null entry at its slot.
  EXPECT_NE(AltModelTable[ObjectTypes[1].modelSlot], nullptr);
  EXPECT_EQ(AltModelTable[ObjectTypes[0].modelSlot], nullptr);
  EXPECT_EQ(SpecialModelSlots[kSpecialStartz], ObjectTypes[2].modelSlot);
  EXPECT_EQ(SpecialModelSlots[kSpecialBauwagen], -1);
  // This has to be an assert, because the slot indexes TreeDrawRecords below and -1 would read in
  // front of the table. For a tree type the slot counts in the tree tables, not in ModelTable.
  ASSERT_GE(ObjectTypes[3].modelSlot, 0);
  EXPECT_STREQ(ObjectTypes[3].name, "Tree01");
  EXPECT_GT(ObjectTypes[3].size, 40.0f);
  const TreeDrawRecord& drawn = TreeDrawRecords[ObjectTypes[3].modelSlot];
  EXPECT_EQ(drawn.Radius, ObjectTypes[3].size);
  EXPECT_GT(drawn.Mesh[0].TriangleCount, drawn.Mesh[1].TriangleCount);
  EXPECT_EQ(drawn.Cards[0].TriangleCount, 16 * 4);
  EXPECT_EQ(VegetationTextureCount, 2);
  EXPECT_NE(VegetationBuffers.MeshVertices, nullptr);
  EXPECT_EQ(ObjectTypes[0].viewDistance, kUnlimitedViewDistance);
  EXPECT_NE(PropUnitBox, nullptr);
  EXPECT_EQ(MovedObjectCount, 1);
  // Grass (GrassDetail 2 by default), road network, route, rail path, race line.
  EXPECT_EQ(Grass.InstanceCount, 64);
  EXPECT_EQ(GrassBuffers.QuadBudget, 2048);
  EXPECT_NE(GrassBuffers.Buffers[1], nullptr);
  EXPECT_EQ(RoadNetwork.nodeCount, 4);
  EXPECT_EQ(WaypointTables.routeCount, 1);
  // Asserted because the next line dereferences the first path.
  ASSERT_EQ(RailPathCount, 2);
  EXPECT_TRUE(RailPaths[0]->Closed);
  // A load without the race line file still succeeds but leaves a count of 1, so 32 shows that the
  // file's points were taken.
  EXPECT_EQ(RaceLineCount, 32);
  EXPECT_TRUE(RaceLineClosed);
  EXPECT_EQ(RaceStartPoint, 0);
  EXPECT_EQ(ScenarioTrackNumber, 1);
  EXPECT_EQ(ModelInstanceQueue.Count, 0);
  EXPECT_EQ(PathObjectCount, 2);
}

TEST_F(ScenarioLoaderTest, UnloadLeavesEveryRecordEmptyAndASecondUnloadIsHarmless) {
  Write(MakeScenarioTree());
  ASSERT_TRUE(Load());
  UnloadScenario(false);
  EXPECT_EQ(Now(), baseline_);
  EXPECT_FALSE(ScenarioLoaded);
  // The counts and pointers are checked one by one besides the residue, so a record that still
  // claims entries after its memory was given back is caught as well.
  EXPECT_EQ(ObjectTypeCount, 0);
  EXPECT_EQ(PlacedObjectCount, 0);
  EXPECT_EQ(QuadGrid.cellCount, 0);
  EXPECT_EQ(TerrainIndexCount, 0);
  EXPECT_EQ(ScenarioTextureCount, 0);
  EXPECT_EQ(SurfaceMaterialCount, 0);
  EXPECT_EQ(LightObjectCount, 0);
  EXPECT_EQ(MovedObjectCount, 0);
  EXPECT_EQ(PathObjectCount, 0);
  EXPECT_EQ(ShadowMap.depth, nullptr);
  EXPECT_EQ(Grass.InstanceCount, 0);
  EXPECT_EQ(GrassBuffers.QuadBudget, 0);
  EXPECT_EQ(RoadNetwork.nodeCount, 0);
  EXPECT_EQ(RaceLineCount, 0);
  EXPECT_EQ(TrackObjectCount, 0);
  EXPECT_EQ(RailPathCount, 0);
  EXPECT_EQ(WaypointTables.routeCount, 0);
  EXPECT_EQ(SkyDome.vertices, nullptr);
  EXPECT_EQ(PropUnitBox, nullptr);
  // The second call meets null pointers and zero counts. Releasing anything again would move the
  // residue away from the baseline.
  UnloadScenario(false);
  EXPECT_EQ(Now(), baseline_);
}

// Load, unload and load again: the second load finds nothing of the first
// and leaves the same records; the unload gives everything back.
TEST_F(ScenarioLoaderTest, LoadUnloadLoadLeavesNoResidue) {
  Write(MakeScenarioTree());
  ASSERT_TRUE(Load());
  const loader_fixture::Residue loaded = Now();
  const int32_t types = ObjectTypeCount, placed = PlacedObjectCount, textures = ScenarioTextureCount;
  // These two checks give the snapshot its worth: if a load raised no counter, both the comparison
  // with the baseline and the one with the snapshot would pass without proving anything.
  EXPECT_GT(loaded.textures, baseline_.textures);
  EXPECT_GT(loaded.models, baseline_.models);
  UnloadScenario(false);
  EXPECT_EQ(Now(), baseline_);
  ASSERT_TRUE(Load());
  EXPECT_EQ(Now(), loaded);
  EXPECT_EQ(ObjectTypeCount, types);
  EXPECT_EQ(PlacedObjectCount, placed);
  EXPECT_EQ(ScenarioTextureCount, textures);
  // Compared with the number itself: a list that kept its old entry across the unload would hold 2
  // here.
  EXPECT_EQ(MovedObjectCount, 1);
}

// The race loader runs the load on its own thread while the main thread
// only animates; the device keeps what is made there for the main thread.
TEST_F(ScenarioLoaderTest, LoadsOnTheLoaderThread) {
  Write(MakeScenarioTree());
  bool loaded = false;
  std::thread loader([&] { loaded = Load(); });
  // The join must come before loaded and the records are read; it is what makes the loader
  // thread's writes visible here without a lock or an atomic.
  loader.join();
  EXPECT_TRUE(loaded) << log_;
  EXPECT_TRUE(ScenarioLoaded);
  EXPECT_NE(TerrainChunks[0].buffer, nullptr);
}

// Variants, data versions and grid sizes of the writer: every one loads and
// leaves records that point only inside what they index.
TEST_F(ScenarioLoaderTest, WriterMadeSetsOfEveryDataVersionLoad) {
  struct Case {
    uint32_t dataVersion;
    int variant;
    uint32_t width, height;
  };
  // Each data version is paired with one variant and one grid size, not with all of them. The
  // grids that are not square catch swapped sides: 4 by 2 read the wrong way round would give a
  // width of 2.
  for (const Case& c :
       {Case{0x10000, 1, 2, 2}, Case{0x10001, 2, 4, 2}, Case{0x10002, 3, 2, 4}, Case{0x10003, 2, 6, 4}}) {
    // The hex setting stays on the stream, so it is set back before the variant; the last case
    // reads "10003 V2".
    SCOPED_TRACE(testing::Message() << std::hex << c.dataVersion << std::dec << " V" << c.variant);
    testsupport::ScenarioSetOptions options;
    options.dataVersion = c.dataVersion;
    // The variant picks the folder the tree is written to, so the Load call below must ask for the
    // same one.
    options.variant = c.variant;
    options.width = c.width;
    options.height = c.height;
    Write(MakeScenarioTree(options));
    ASSERT_TRUE(Load("Demo", c.variant)) << log_;
    EXPECT_EQ(ScenarioVariant, c.variant);
    EXPECT_EQ(QuadGrid.width, int32_t(c.width));
    EXPECT_EQ(scenario_test::ScenarioInconsistency(), "");
    EXPECT_EQ(ScenarioTextureCount, 2);
    UnloadScenario(false);
    EXPECT_EQ(Now(), baseline_);
  }
}

// Only a number outside the range is replaced: 7 becomes 1, the folder this tree is written to. A
// variant within the range whose folder is missing, such as 2, makes the load fail instead.
TEST_F(ScenarioLoaderTest, VariantOutsideOneToThreeLoadsVariantOne) {
  Write(MakeScenarioTree());
  ASSERT_TRUE(Load("Demo", 7));
  EXPECT_EQ(ScenarioVariant, 1);
}

// The warm-up after a race load hands the driver the scenario's textures and
// the merged road-side objects' textures with the rest.
TEST_F(ScenarioLoaderTest, WarmUpTakesTheScenarioTextures) {
  Write(testsupport::MakeScenarioTree());
  ASSERT_TRUE(Load());
  // Drops the draws recorded so far, so that the count below sees those of the warm-up alone.
  Null()->ClearDraws();
  WarmUpResources();
  int found = 0;
  // Adds one for each draw that has a scenario texture in its first stage. With the two textures
  // of this tree, one draw for each gives 2.
  for (const auto& draw : Null()->draws())
    for (int i = 0; i < ScenarioTextureCount; ++i) found += draw.textures[0] == ScenarioTextures[i];
  EXPECT_EQ(found, ScenarioTextureCount);
}

}  // namespace
