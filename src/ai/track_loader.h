#pragma once

#include <cstdint>

#include "ai/track_objects.h"
#include "state/race_state.h"

// The per-track data of the race: the track objects of the track (".tob",
// ai/track_objects.h), its race line (".trk") and the course of the race.

// The race's start and finish points on the race line (RaceStartPoint,
// RaceFinishPoint, state/race_state.h) are set here: on a line too short to
// have a point 480 units in, the start is point 0; on one too short to have
// a point 1000 units before its end, the finish is its last point.
// The scenario is the test centre (track 1 or 17 of "testcenter").
extern bool TestCenterTrack;

// Loads the track objects, the race line and the course for `track` of the
// loaded scenario (ScenarioName, ScenarioVariant), by RaceType, and writes
// the checkpoint course into StartRaceInfo. The same race line loaded again
// is kept (only its corners are analysed anew). False when the race line
// cannot be read or the race mode's route cannot be built.
bool RoadLengthKi(const char* scenarioName, int32_t track);
