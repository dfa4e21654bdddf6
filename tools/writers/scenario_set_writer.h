#pragma once

// A small but complete and consistent file set of one scenario variant:
// terrain of width x height cells (each in its own vertex slot), two ground
// materials with one texture animation, object types with placements, a
// named object, lamps and a glow light, an ambient sound point, a collision
// grid that lists every triangle in the 256-unit cells it touches, sky
// colours with two sections, the start view with its colour block, a shadow
// map over the whole grid, two key-path objects and a collision list. Every
// part is a plain writer record, so a test or the demo data can change any
// of it before the files are built.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "writers/scenario_files_writer.h"
#include "writers/scenario_terrain_writer.h"

namespace testsupport {

struct ScenarioSetOptions {
  std::string name = "Demo";
  int variant = 1;
  // Cells of 1024 units; width x height <= 64. Odd sizes are rounded up:
  // the 256-unit collision grid lines up with the cells only for even sizes.
  uint32_t width = 2, height = 2;
  uint32_t patches = 4;            // squares along a cell's edge, two triangles each (<= 255)
  uint32_t dataVersion = 0x10003;  // of the .geo, and the .qad's formats with it
  std::function<float(float x, float z)> terrainHeight;  // default: gentle hills
};

struct ScenarioSet {
  std::string name;
  int variant = 1;
  std::vector<std::string> skyLines;
  LvlFile lvl;
  ShadowMapFile shadowMap;
  GeoFile geo;
  QadFile qad;
  SniFile sni;
  std::vector<std::string> colliList;

  // "Scenarios/<name>/V<variant>/".
  std::string Folder() const;
  // Every file as (path relative to the game folder, '/' separated; bytes):
  // <name>.sky, <name>.lvl, <name>.geo, <name>.qad, <name>.sni,
  // Extra/ShdwMap.smp and Colli/ColliList in the variant's folder.
  std::vector<std::pair<std::string, std::string>> Files() const;
};

ScenarioSet MakeScenarioSet(const ScenarioSetOptions& options = {});

}  // namespace testsupport
