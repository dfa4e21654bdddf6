#pragma once

// The demo scenario's traffic: the town's roads in its road network.

#include "support/writers/scenario_tree_writer.h"

namespace demodata {

// Appends a small town in the middle of the scenario to its road network
// (apart from the road loop, whose records keep their indices): a crossing,
// four T junctions, a bend whose connectors stop before they cross, a
// one-way road that drops a lane, and corners where the roads simply run on.
// `height` gives the ground height at (x, z).
void AddTownRoads(testsupport::ScenarioTree& t, float (*height)(float, float));
// Appends the rail lines of the train and the helicopter (rails.cpp) and
// names them in the scenario's path lists.
void AddRailLines(testsupport::ScenarioTree& t, float (*height)(float, float));

}  // namespace demodata
