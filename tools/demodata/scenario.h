#pragma once

// The demo scenario is written in steps (scenario.cpp takes them in order):
// the objects and their models (scenario_objects.cpp), the race lines, the
// career's places and the missions' courses (scenario_tracks.cpp), and the
// scenery kept off the roads (scenario_clearance.cpp). Each part compiles on
// its own, so no one of them holds up the build.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/mox_writer.h"
#include "writers/scenario_tree_writer.h"

namespace demodata::scenario {

// The scenario's folder in the game tree.
inline const std::string kScenarioDir = "Scenarios/Demo/V1/";

// The road loop's corners are rounded on 30 m (the asphalt the ground shows
// and the traffic's lanes).
constexpr float kLoopCorner = 300.0f;

// Half-widths of the circuit's lane, units: on the straights room for a
// car to pass another on the line (two demo cars side by side need some
// 50), round the corners the narrower lane that lets them stay wide.
constexpr float kStraightLane = 60.0f, kCornerLane = 35.0f;

// The edges (x, height, z) of the collision boxes of the house, the pylon,
// the crate and the tree's trunk.
constexpr std::array<float, 3> kHouseBox{132, 100, 100}, kPylonBox{8, 24, 8}, kCrateBox{20, 20, 20},
    kTrunkBox{10, 90, 10};

// The objects a car stops at (those with a collision box): their type
// names and the half extents of their footprints along their own x and z.
struct SolidFootprint {
  const char* name;
  float hx, hz;
};
inline constexpr SolidFootprint kSolids[] = {{"Haus01", kHouseBox[0] / 2, kHouseBox[2] / 2},
                                             {"Pylon01", kPylonBox[0] / 2, kPylonBox[2] / 2},
                                             {"Crate", kCrateBox[0] / 2, kCrateBox[2] / 2},
                                             {"XYTree01", kTrunkBox[0] / 2, kTrunkBox[2] / 2},
                                             {"Fass01", 5, 5},
                                             {"Tor01", 2, 80}};

// A 32 x 32 texture with its mip chain: `base` with a lighter checker of
// `cells` cells per edge.
std::string Checker(uint32_t base, int cells, uint32_t alpha = 0xFF);
// A model in the scenario's "Objects" folder with its material file and
// texture, and its kickable variant when asked for.
void Model(testsupport::ScenarioTree& t, const std::string& name, const testsupport::MoxFile& mox,
           uint32_t colour, bool kickable);
// A box standing on the ground.
testsupport::MoxFile Box(float hx, float hy, float hz);
// A collision file of one box standing on the model's origin.
void BoxCollision(testsupport::ScenarioTree& t, const std::string& name, std::array<float, 3> edges);
// Places `p` at the end of cell `cell`'s placements and returns its index.
uint16_t PlaceInCell(testsupport::QadFile& qad, size_t cell, const testsupport::QadPlacedObject& p);
// How far the road loop's middle lies out from (x, z), across the loop.
float LoopMiddleOut(float x, float z, float loopX, float loopZ);
// How far (x, z) lies from the footprint of placed object `o`.
float FootprintDistance(const testsupport::QadPlacedObject& o, float hx, float hz, float x, float z);
// The middle lines of every lane the traffic drives.
std::vector<std::vector<std::array<float, 2>>> LaneLines(const testsupport::RoadNetFile& roads);

// The steps; the ground's height at (x, z) is `height`.
void WriteObjects(testsupport::ScenarioTree& t, float (*height)(float, float));
void FitTrackOneToTheRoad(testsupport::ScenarioTree& t, float (*height)(float, float));
void CareerPlaces(testsupport::ScenarioTree& t, float (*height)(float, float));
void MissionCourses(testsupport::ScenarioTree& t, float (*height)(float, float));
void WriteTrackObjects(testsupport::ScenarioTree& t, float (*height)(float, float));
void WriteWorldObjects(testsupport::ScenarioTree& t, float (*height)(float, float));
void KeepSceneryOffTheRoads(testsupport::ScenarioTree& t, float (*height)(float, float));
void KeepTrackOneClear(testsupport::ScenarioTree& t);
void StartTrackOneOnTheStraight(testsupport::ScenarioTree& t);
testsupport::TrkFile WriteCircuit(testsupport::ScenarioTree& t, float (*height)(float, float));
void KeepTreesBackFromTheRaceRoads(testsupport::ScenarioTree& t, const testsupport::TrkFile& circuit,
                                   float (*height)(float, float));
void WriteCircuitCrates(testsupport::ScenarioTree& t, const testsupport::TrkFile& circuit,
                        float (*height)(float, float));
void AmbientSounds(testsupport::ScenarioTree& t, const testsupport::TrkFile& circuit,
                   float (*height)(float, float));

}  // namespace demodata::scenario
