// Missing and damaged files of every kind: a hard failure ends the load
// cleanly (false, a line in the debug log, ScenarioLoaded clear) and a soft
// one only drops its part; either way the unload gives everything back.

#include <gtest/gtest.h>

#include <functional>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "game/race_load.h"
#include "loader_fixture.h"
#include "state/scenario_light.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/grass_file.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using testsupport::MakeScenarioTree;
using testsupport::ScenarioTree;

const std::string kDir = "Scenarios/Demo/V1/";

struct FileCase {
  const char* name;
  std::function<void(ScenarioTree&)> damage;  // applied to the tree before it is written
  const char* missing;                        // a file removed after writing (or null)
  bool loads;
  const char* logLine;  // a line the failure leaves in the debug log
  std::function<void()> check;
};

// Cuts the file `rel` of the tree to `bytes` bytes.
// (Files written later replace earlier ones of the same path.)
void Cut(ScenarioTree& t, const std::string& rel, size_t bytes) {
  std::string cut;
  for (auto& [path, data] : t.Files())
    if (path == kDir + rel) cut = data.substr(0, bytes);
  t.extra.emplace_back(kDir + rel, cut);
}

TEST_F(ScenarioLoaderTest, EveryFileKindFailsCleanly) {
  const FileCase cases[] = {
      // Hard failures.
      {"start view missing", nullptr, "Demo.lvl", false, "no start view file", nullptr},
      {"start view empty", [](ScenarioTree& t) { Cut(t, "Demo.lvl", 0); }, nullptr, false, "Demo.lvl: empty",
       nullptr},
      {"terrain missing", nullptr, "Demo.geo", false, "terrain file missing or damaged", nullptr},
      {"terrain of a foreign kind", [](ScenarioTree& t) { t.set.geo.magic = 0x12345678; }, nullptr, false,
       "not a terrain file", nullptr},
      {"terrain cut", [](ScenarioTree& t) { Cut(t, "Demo.geo", 1000); }, nullptr, false,
       "file ends before the vertices", nullptr},
      {"grid missing", nullptr, "Demo.qad", false, "grid file missing or damaged", nullptr},
      {"grid cut", [](ScenarioTree& t) { Cut(t, "Demo.qad", 400); }, nullptr, false, "cut short", nullptr},
      {"road network missing", nullptr, "Tracks/Roads.net", false, "no road network", nullptr},
      {"road network of another version", [](ScenarioTree& t) { t.roads.version = 0x10009; }, nullptr, false,
       "not a road network of this version", nullptr},
      {"road network cut", [](ScenarioTree& t) { t.roads.cutAt = 600; }, nullptr, false, "records cut short",
       nullptr},
      {"road network naming a missing node", [](ScenarioTree& t) { t.roads.edges[3].toNode = 40; }, nullptr,
       false, "an edge's nodes", nullptr},
      {"race line cut", [](ScenarioTree& t) { t.raceLine.pointCountOverride = 500; }, nullptr, false,
       "file ends before its points", nullptr},
      // Soft failures: the load goes on without the part.
      {"sky missing", nullptr, "Demo.sky", true, "", [] { EXPECT_EQ(FogCol, kFogColDefault); }},
      {"shadow map missing", nullptr, "Extra/ShdwMap.smp", true, "",
       [] { EXPECT_EQ(ShadowMap.depth, nullptr); }},
      {"key paths cut", [](ScenarioTree& t) { t.set.sni.keyCountOverride = 100; }, nullptr, true,
       "no key-path objects", [] { EXPECT_EQ(PathObjectCount, 0); }},
      {"collision list missing", nullptr, "Colli/ColliList", true, "", nullptr},
      {"ground texture missing", nullptr, "Textures/Asphalt01.PTX", true, "texture 0 is used instead",
       [] {
         EXPECT_EQ(ScenarioTextureCount, 1);
         EXPECT_EQ(TexChunks[1].textures[0], 0);
       }},
      {"object model missing", nullptr, "Objects/Haus01.mox", true, "",
       [] { EXPECT_EQ(ObjectTypes[0].modelSlot, -1); }},
      {"cloud picture missing",
       [](ScenarioTree& t) {
         for (auto& [path, data] : t.extra)
           if (path.find("Clouds/") != std::string::npos) data = "not a texture";
       },
       nullptr, true, "cloud picture", [] { EXPECT_EQ(SkyDome.clouds, nullptr); }},
      {"grass cut", [](ScenarioTree& t) { t.grass.instanceCountOverride = 5000; }, nullptr, true, "no grass",
       [] { EXPECT_EQ(Grass.Instances, nullptr); }},
      {"waypoints of another version", [](ScenarioTree& t) { t.waypoints.version = 0x10002; }, nullptr, true,
       "Waypoint file", nullptr},
      {"race line missing", nullptr, "Tracks/Demo_01.trk", true, "", [] { EXPECT_EQ(RaceLineCount, 1); }},
      {"rail path of a foreign kind",
       [](ScenarioTree& t) { t.extra.emplace_back(kDir + "Tracks/Ring.rail", "x"); }, nullptr, true, "",
       nullptr},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioTree tree = MakeScenarioTree();
    if (c.damage) c.damage(tree);
    std::filesystem::remove_all(game_ / "Scenarios");
    Write(tree);
    if (c.missing) Remove(kDir + c.missing);
    log_.clear();
    EXPECT_EQ(Load(), c.loads) << log_;
    EXPECT_EQ(bool(ScenarioLoaded), c.loads);
    if (!c.loads) {
      EXPECT_TRUE(LogHas("Loading Scenario \"Demo\" failed")) << log_;
    }
    EXPECT_TRUE(LogHas(c.logLine)) << log_;
    if (c.check) c.check();
    UnloadScenario(false);
    EXPECT_EQ(Now(), baseline_);
  }
}

// A load that fails at the grid file has built the sky dome and the terrain;
// the unload frees them and leaves every other record empty.
TEST_F(ScenarioLoaderTest, UnloadAfterAFailedGridFreesTheTerrain) {
  ScenarioTree tree = MakeScenarioTree();
  Write(tree);
  Remove(kDir + "Demo.qad");
  ASSERT_FALSE(Load());
  EXPECT_GT(TerrainIndexCount, 0);
  EXPECT_NE(SkyDome.vertices, nullptr);
  EXPECT_EQ(ObjectTypeCount, 0);
  UnloadScenario(false);
  EXPECT_EQ(TerrainIndexCount, 0);
  EXPECT_EQ(TerrainChunks[0].vertices, nullptr);
  EXPECT_EQ(Now(), baseline_);
}

}  // namespace
