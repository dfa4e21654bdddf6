#pragma once

#include <cstdint>

// The race about to be loaded or running: which scenario, variant and track,
// the race mode and the players. The front end fills it before every race;
// the race loader thread reads it. Only the fields the scenario, its objects
// and its tracks read are held so far.
// One gate of the race's checkpoint course: its race-line point (-1 empty),
// a value and its time (bonus or reference split time).
struct CheckpointEntry {
  int16_t Point;
  float Value;
  float Time;
};
constexpr int kCheckpointCount = 48;

struct RaceInfoRecord {
  char ScenarioName[64] = "";
  int32_t ScenarioClass = 0;     // the atmosphere word: 1 dim sun, 2 and 3 dense fog
  int32_t ScenarioVariant = -1;  // used when 1..3, else variant 1
  int32_t TrackNumber = 0;       // race line and track object files of the scenario
  int32_t RaceMode = 0;          // copied into RaceType
  int32_t CarCount = 1;
  uint8_t SplitScreen = 0;  // more than one player
  uint8_t PointToPoint = 0;  // the race runs from the start to the end of an open race line
  int32_t WaypointObj = 0;   // waypoint style: 0 shows the waypoints' own models
  CheckpointEntry Checkpoints[kCheckpointCount] = {};
};
extern RaceInfoRecord RaceInfo;
// The race info as the front end's race start left it; the race-start reset
// copies it back into RaceInfo. The track loader writes the checkpoint
// course into it.
extern RaceInfoRecord StartRaceInfo;

// The race mode of the loaded race (3 "Waypoint", 4 "Checkpoint", 6
// "FreeRide", 20 "FreeMode", ...).
extern int32_t RaceType;
