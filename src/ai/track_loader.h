#pragma once

#include <cstdint>

// The per-track data of the race: the track objects of the track (".tob"),
// its race line (".trk") and the course of the race.

struct TrackObject {
  int16_t Type;  // scenario object type, -1 none
  int16_t ParamWord;
  int16_t LinkWord;  // -1 at load
  float Pos[3];
  float Axes[9];      // row-major, columns right, up, forward
  float Orient[4];    // quaternion x, y, z, w
  int32_t LinePoint;  // race-line point of a direction-arrow sign, -1 otherwise
  uint16_t InShadow;
  uint16_t Touched;  // set while a loose prop stands in for it
  uint32_t ObjectWord;
  float Scale;
  float BoundsMin[3], BoundsMax[3];  // world box, body units
};

// Sorted by terrain cell; each cell (Quad) names its run.
extern TrackObject* TrackObjects;
extern int32_t TrackObjectCount;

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
