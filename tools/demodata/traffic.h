#pragma once

// The demo scenario's traffic: the town's roads in its road network.

#include "writers/scenario_tree_writer.h"

namespace demodata {

// The road loop round the scenario is a wide road: its traffic keeps to one
// lane each way this far either side of its middle, out of the way of the
// race down the middle (a lane of 60 units either side of it, with a car's
// half width and a truck's beyond), and its asphalt reaches kLoopHalfWidth
// to either side.
constexpr float kLoopLaneOut = 110.0f, kLoopHalfWidth = 150.0f;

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
