#pragma once

#include <cstdint>

#include "state/track_objects.h"

// The per-track data of the race: the track objects of the track (".tob",
// state/track_objects.h), its race line (".trk") and the course of the race.

// Race-line points where the race starts and (open lines) ends, -1 none.
extern int32_t RaceStartPoint;
extern int32_t RaceFinishPoint;
// The scenario is the test centre (track 1 or 17 of "testcenter").
extern bool TestCenterTrack;

// Loads the track objects, the race line and the course for `track` of the
// loaded scenario (ScenarioName, ScenarioVariant), by RaceType. False when the
// race line cannot be read or the race mode's route cannot be built.
bool RoadLengthKi(const char* scenarioName, int32_t track);
// Frees the track objects and clears every cell's track-object run.
void FreeTrackObjects();
