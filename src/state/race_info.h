#pragma once

#include <cstdint>

// The race about to be loaded or running: which scenario, variant and track,
// the race mode and the players. The front end fills it before every race;
// the race loader thread reads it. Only the fields the scenario, its objects
// and its tracks read are held so far.
struct RaceInfoRecord {
  char ScenarioName[64] = "";
  int32_t ScenarioClass = 0;     // the atmosphere word: 1 dim sun, 2 and 3 dense fog
  int32_t ScenarioVariant = -1;  // used when 1..3, else variant 1
  int32_t TrackNumber = 0;       // race line and track object files of the scenario
  int32_t RaceMode = 0;          // copied into RaceType
  int32_t CarCount = 1;
  uint8_t SplitScreen = 0;  // more than one player
};
extern RaceInfoRecord RaceInfo;

// The race mode of the loaded race (3 "Waypoint", 4 "Checkpoint", 6
// "FreeRide", 20 "FreeMode", ...).
extern int32_t RaceType;
