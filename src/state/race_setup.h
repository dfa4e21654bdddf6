#pragma once

#include <cstdint>
#include <string>

#include "state/id_list.h"

// The front end's description of the next race: filled by the menus or by
// the mission loader from a mission script's StartParams, and copied into
// RaceInfo right before every race. Values that came from a mission script
// are outside input: the copy checks every one that indexes a table or sizes
// an array.

constexpr int kSetupCarSlots = 8;
constexpr int kSetupGoalCount = 24;

// Front-end race modes: what the front end does around the race.
enum : int32_t {
  kFrontEndCase = 0,    // a case mission
  kFrontEndCareer = 1,  // the free-roam career
  kFrontEndSingle = 2,  // a single race
  kFrontEndSplit = 3,   // split screen
  kFrontEndFinal = 4,   // the final case
};

struct RaceSetupCarSlot {
  int32_t Driver = 0;      // drivers-table column; in split screen the player's port + 1
  int32_t Car = 0;         // car catalogue column
  int32_t Colour = -1;     // "Color"
  int32_t Model = 1;       // model variant
  int32_t StartPos = 0;    // grid position 1..n
  int32_t OrderValue = 0;  // ranks the grid of menu races
  int32_t Waypoint = -1;   // the route the car follows, -1 none
  int32_t Mode = 0;        // 0 normal, 1 invisible, 2 idle
  std::string Name;        // "Driver #<slot + 1>"
};

struct RaceSetup {
  RaceSetup() { Reset(); }
  // The defaults: track 1, player car 2, track number 1, race mode 1, one car, flying finish, the
  // waypoint style 5, contact size 1.2; slot names "Driver #1" ... "#8".
  void Reset();

  int32_t Track = 1;      // tracks-table column
  int32_t PlayerCar = 2;  // cars-table column
  std::string Scenario;
  int32_t TrackNumber = 1;
  int32_t RaceMode = 1;  // 1..21
  int32_t CarCount = 1;
  int32_t PlayerSlot = 0;
  int32_t Laps = 1;
  int32_t OppStrength = 0;
  float Nitro = 0.0f;  // 0..1
  int32_t Traffic = 0;
  int32_t Arcade = 0;
  uint8_t FlyingStart = 0;
  uint8_t FlyingFinish = 1;
  int32_t LeadMeter = 0;
  int32_t LeadPos = 0;
  int32_t JumpZonePos = 0;
  int32_t WaypointObj = 5;
  float ContactSize = 1.2f;
  float StopTime = 0.0f;
  RaceSetupCarSlot Cars[kSetupCarSlots];
  uint8_t Mission = 0;
  int32_t MissionId = 0;
  int32_t GoalValues[kSetupGoalCount] = {};
  uint8_t GoalSet[kSetupGoalCount] = {};
  // Written by the race at the end of a mission: where each goal was met, the
  // achieved values (negative: not shown) and whether the mission passed.
  int32_t GoalMet[kSetupGoalCount] = {};
  int32_t GoalResults[kSetupGoalCount] = {};
  uint8_t MissionPassed = 0;
  uint8_t HasStartPlacement = 0;
  float StartPlacement[12] = {};
  int32_t FrontEndMode = kFrontEndCase;
  IdList AllowedCars;  // the cars that may be chosen; empty allows every car
};

// The front end's race setup; null before the front end exists.
extern RaceSetup* CurrentRaceSetup;
