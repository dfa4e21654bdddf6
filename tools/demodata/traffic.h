#pragma once

// The demo scenario's traffic: the town's roads in its road network.

#include "support/writers/scenario_tree_writer.h"

namespace demodata {

// Lays the scenario's road network: the road loop round the scenario with
// rounded corners, and a small town in the middle of it: a crossing, four
// T junctions, a bend whose connectors stop before they cross, a one-way
// road that drops a lane, and corners where the roads run on round a curve.
// Every road lies on the ground, whose height at (x, z) `height` gives.
void AddTownRoads(testsupport::ScenarioTree& t, float (*height)(float, float));
// Appends the rail lines of the train and the helicopter (rails.cpp) and
// names them in the scenario's path lists.
void AddRailLines(testsupport::ScenarioTree& t, float (*height)(float, float));

}  // namespace demodata
