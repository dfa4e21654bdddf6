// Every file a scenario load reads, damaged four ways (cut one byte past its
// middle, every byte flipped, emptied, a folder in its place): the load goes
// on or fails cleanly, gives back everything it took, and the debug log
// names the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "game/race_load.h"
#include "loader_fixture.h"
#include "render/lighting_table.h"
#include "support/file_faults.h"
#include "writers/prc_writer.h"

namespace {

using loader_fixture::ScenarioLoaderTest;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

TEST_F(ScenarioLoaderTest, EveryDamagedFileIsNamedInTheLog) {
  const std::string dir = "Scenarios/Demo/V1/";
  // The files of a load with the default settings (road-side sprites of
  // detail 2; every cloud picture at once, since the load picks one).
  const std::vector<std::string> files = {
      "Demo.sky",
      "Demo.lvl",
      "Demo.geo",
      "Demo.qad",
      "Demo.sni",
      "Demo_00.prc",
      "Extra/ShdwMap.smp",
      "Colli/ColliList",
      "Colli/Haus01.cpo",
      "Demo.ro2",
      "Extra/Gras1.PTX",
      "Textures/Gras01.PTX",
      "Objects/Haus01.mox",
      "Objects/Haus01.MTL",
      "Objects/Textures/Haus01.PTX",
      "Objects/Pylon01_kp.mox",
      "Objects/Pylon01_kp.MTL",
      "Clouds/hemispherical_",
      "Tracks/Roads.net",
      "Tracks/Demo_01.trk",
      "Tracks/Demo_01.tob",
      "Demo.wyp",
      "Tracks/Ring.rail",
      "default.trn",
  };
  testsupport::ScenarioTree tree = testsupport::MakeScenarioTree();
  for (int i = 0; i < 3; ++i) {
    testsupport::TobObject o;
    o.pos[0] = 40.0f + 20.0f * float(i);
    o.pos[2] = 60.0f;
    tree.trackObjects.push_back(o);
  }
  std::vector<testsupport::PrcRecord> lighting;
  for (int i = 0; i < kLightingParamCount; i += 7)
    lighting.push_back(LightingParams[i].type == kLightingFloat
                           ? testsupport::PrcFloat(LightingParams[i].name, 0.5f)
                           : testsupport::PrcInt(LightingParams[i].name, 2));
  tree.extra.emplace_back(dir + "Demo_00.prc", testsupport::BuildPrc(lighting));
  std::string silent;
  for (const std::string& name : files) {
    for (testsupport::FileDamage d : testsupport::kFileDamages) {
      std::filesystem::remove_all(game_ / "Scenarios");
      Write(tree);
      bool found = false;
      for (const auto& [rel, bytes] : tree.Files()) {
        if (rel.compare(0, dir.size() + name.size(), dir + name) != 0) continue;
        found = true;
        testsupport::WriteDamaged(game_ / rel, bytes, d);
      }
      ASSERT_TRUE(found) << name;
      log_.clear();
      Load();
      if (Lower(log_).find(Lower(std::filesystem::path(name).filename().string())) == std::string::npos)
        silent += name + " " + testsupport::FileDamageName(d) + "\n";
      UnloadScenario(false);
      EXPECT_EQ(Now(), baseline_) << name << " " << testsupport::FileDamageName(d);
    }
  }
  EXPECT_EQ(silent, "");
}

}  // namespace
