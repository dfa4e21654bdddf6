#pragma once

// Every file a scenario load reads for one scenario variant, built around a
// ScenarioSet (scenario_set_writer.h): the set's files, a texture for each of
// its ground textures, a box model with its material file and texture for
// each object type that is no tree (a kickable variant for kickable types),
// a tree model with its two textures for each tree type,
// a collision file for each name of the collision list, the cloud pictures, the road network (a loop around
// the grid with lanes, junction connectors and transitions), the race line of track 1 with a checkpoint gate
// on each side, a waypoint route, rail paths with their train and helicopter lists, and the road-side
// sprites of every detail level with their textures. Every part is a plain writer record, so a test or the
// demo data can change it before the files are built.

#include <string>
#include <utility>
#include <vector>

#include "writers/grass_writer.h"
#include "writers/scenario_set_writer.h"
#include "writers/track_writer.h"

namespace testsupport {

struct ScenarioTree {
  ScenarioSet set;
  RoadNetFile roads;
  TrkFile raceLine;                     // track 1
  std::vector<TobObject> trackObjects;  // track 1's ".tob" (124-byte records), written when not empty
  WypFile waypoints;
  GrassFile grass;  // written as ".ro1" to ".ro4"
  // Further files (path relative to the game folder, bytes): textures,
  // models, clouds, rail paths. Tests may add, change or drop entries.
  std::vector<std::pair<std::string, std::string>> extra;

  // Every file, '/' separated, relative to the game folder.
  std::vector<std::pair<std::string, std::string>> Files() const;
};

ScenarioTree MakeScenarioTree(const ScenarioSetOptions& options = {});

// Appends an object type that is no tree with a box model of the given half
// extents, its material file and texture; returns its index.
uint16_t AddBoxType(ScenarioTree& t, const QadObjectType& type, float hx, float hy, float hz);

// A small PTX texture (4 x 4, one level) of one colour.
std::string SolidPtx(uint32_t argb);

}  // namespace testsupport
