// Missing and damaged files of every kind: a hard failure ends the load
// cleanly (false, a line in the debug log, ScenarioLoaded clear) and a soft
// one only drops its part; either way the unload gives everything back.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "game/race_load.h"
#include "loader_fixture.h"
#include "platform/fs.h"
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
  // Why the load failed (ScenarioLoadFailure), "<here>" standing for the
  // game folder; empty for a load that does not fail.
  std::string reason = "";
};

// "the <what> "Scenarios/Demo/V1/<rel>" " and how it failed: missing in its
// folder, or there and unreadable.
std::string Missing(const std::string& what, const std::string& rel) {
  const std::string path = kDir + rel;
  const size_t slash = path.rfind('/');
  return "the " + what + " \"" + path + "\" cannot be opened: the file \"" + path.substr(slash + 1) +
         "\" is missing in \"<here>/" + path.substr(0, slash) + "\"";
}
std::string Damaged(const std::string& what, const std::string& rel) {
  return "the " + what + " \"" + kDir + rel + "\" cannot be read or is damaged";
}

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
      {"start view missing", nullptr, "Demo.lvl", false,
       "Loading Scenario \"Demo\" failed: the start view file", nullptr,
       Missing("start view file", "Demo.lvl")},
      {"start view empty", [](ScenarioTree& t) { Cut(t, "Demo.lvl", 0); }, nullptr, false, "Demo.lvl: empty",
       nullptr, Damaged("start view file", "Demo.lvl")},
      {"terrain missing", nullptr, "Demo.geo", false, "Loading Scenario \"Demo\" failed: the terrain file",
       nullptr, Missing("terrain file", "Demo.geo")},
      {"terrain of a foreign kind", [](ScenarioTree& t) { t.set.geo.magic = 0x12345678; }, nullptr, false,
       "not a terrain file", nullptr, Damaged("terrain file", "Demo.geo")},
      {"terrain cut", [](ScenarioTree& t) { Cut(t, "Demo.geo", 1000); }, nullptr, false,
       "file ends before the vertices", nullptr, Damaged("terrain file", "Demo.geo")},
      {"grid missing", nullptr, "Demo.qad", false, "Loading Scenario \"Demo\" failed: the grid file", nullptr,
       Missing("grid file", "Demo.qad")},
      {"grid cut", [](ScenarioTree& t) { Cut(t, "Demo.qad", 400); }, nullptr, false, "cut short", nullptr,
       Damaged("grid file", "Demo.qad")},
      {"road network missing", nullptr, "Tracks/Roads.net", false,
       "Loading Scenario \"Demo\" failed: the road network", nullptr,
       Missing("road network", "Tracks/Roads.net")},
      {"road network of another version", [](ScenarioTree& t) { t.roads.version = 0x10009; }, nullptr, false,
       "not a road network of this version", nullptr, Damaged("road network", "Tracks/Roads.net")},
      {"road network cut", [](ScenarioTree& t) { t.roads.cutAt = 600; }, nullptr, false, "records cut short",
       nullptr, Damaged("road network", "Tracks/Roads.net")},
      {"road network naming a missing node", [](ScenarioTree& t) { t.roads.edges[3].toNode = 40; }, nullptr,
       false, "an edge's nodes", nullptr, Damaged("road network", "Tracks/Roads.net")},
      {"race line cut", [](ScenarioTree& t) { t.raceLine.pointCountOverride = 500; }, nullptr, false,
       "file ends before its points", nullptr, "the track does not load"},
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
      std::string reason = c.reason;
      if (const size_t at = reason.find("<here>"); at != std::string::npos)
        reason.replace(at, 6, platform::GetCurrentDirectory());
      EXPECT_EQ(ScenarioLoadFailure(), reason);
      EXPECT_TRUE(LogHas("Loading Scenario \"Demo\" failed: " + reason + "\n")) << log_;
    }
    EXPECT_TRUE(LogHas(c.logLine)) << log_;
    if (c.check) c.check();
    UnloadScenario(false);
    EXPECT_EQ(Now(), baseline_);
  }
}

// A scenario that is not there at all: the reason names the first folder of
// the start view file's path that is missing, and the folder it was looked
// for in.
TEST_F(ScenarioLoaderTest, AMissingFolderIsNamedWithTheFolderItWasLookedIn) {
  Write(MakeScenarioTree());
  const std::string here = platform::GetCurrentDirectory();
  struct Case {
    const char* name;
    int variant;
    const char* removed;  // a folder removed first (or null)
    std::string reason;
  };
  const Case cases[] = {
      {"a variant the scenario lacks", 2, nullptr,
       "the start view file \"Scenarios/Demo/V2/Demo.lvl\" cannot be opened: the folder \"V2\" is missing in "
       "\"" +
           here + "/Scenarios/Demo\""},
      {"no scenario folder", 1, "Scenarios",
       "the start view file \"Scenarios/Demo/V1/Demo.lvl\" cannot be opened: the folder \"Scenarios\" is "
       "missing "
       "in \"" +
           here + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removed) std::filesystem::remove_all(game_ / c.removed);
    log_.clear();
    EXPECT_FALSE(Load("Demo", c.variant));
    EXPECT_EQ(ScenarioLoadFailure(), c.reason);
    EXPECT_TRUE(LogHas("Loading Scenario \"Demo\" failed: " + c.reason + "\n")) << log_;
    UnloadScenario(false);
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
