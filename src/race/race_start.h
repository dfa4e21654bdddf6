#pragma once

// The start of a loaded race: the race info back to what the front end
// handed over, the race type's rule switches, every car's race values, the
// checkpoint gates and the start grid. Runs on the loader thread at the end
// of a full load and on the main thread at a restart.
void ResetRaceStart();

// Puts the cars on their start places (fixed waypoint slots, or the grid
// along the race line in grid order), chooses the race line's start and
// finish points, gives every car its AI race mode, ties drones to their
// owners and starts the start flight. Called by ResetRaceStart.
void PlaceStartGrid();

// The race info asks for a rolling start.
bool RollingStart();

// The grid spacing for the longest grid car (world units): half of its
// length plus 40, at least 4.
float GridSpacing(float longestCar);
// How far a grid car stands beside the race line toward a course edge
// `edge` units from it: half that distance, at least 25, never beyond it.
float GridLateralOffset(float edge);
