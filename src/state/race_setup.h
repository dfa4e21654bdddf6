#pragma once

#include <cstdint>
#include <string>

#include "state/id_list.h"

namespace QorGui {
class IDataSet;
}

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
  // Written by the race's results: the points, the finishing time or gap
  // and the best lap.
  int32_t Points = 0;
  std::string ResultTime;
  std::string ResultBestLap;
};

constexpr int kSetupMaxDrivers = 32;

// Data-set tables the setup reads: 9 drivers (row 2 names, row 3 colours),
// 13 tracks (row 2 names column, row 3 track number), 15 names (row 2
// scenario folder), 23 cars (1 usable, 2 colour column, 4 rating, 7 class,
// 42 group), 30 colours (row 80).
constexpr int kDriversTable = 9;
constexpr int kColoursTable = 30;

struct RaceSetup {
  RaceSetup() { Reset(); }
  // Keeps the data set and fills the driver ids 1..n from its drivers table.
  explicit RaceSetup(QorGui::IDataSet* dataSet);
  // Takes the data set and fills the driver ids anew.
  void SetDataSet(QorGui::IDataSet* dataSet);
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

  QorGui::IDataSet* DataSet = nullptr;  // the front end's, for look-ups
  int32_t DriverIds[kSetupMaxDrivers] = {};
  int32_t DriverCount = 0;
  int32_t BestLapCar = -1;  // written by the race's results
  // The scenario and the player's slot's car, colour and model at the
  // take-over of the player's car (its state goes into StartPlacement, which
  // the mission loader hands on with HasStartPlacement).
  char CarriedScenario[64] = {};
  int32_t CarriedCar[3] = {};
  // The mission loader handed the free-roam race's car over to the next
  // mission.
  uint8_t ContinueFreeRoam = 0;

  // A single race from the profile's race options: scenario and track of
  // `Track`, the opponents (rated near the player's car with option 6, else
  // the player's car), the drivers, the grid (the player last), laps,
  // nitro, opponent strength and traffic. The car count is option 5 + 1,
  // kept to the eight slots.
  void ChooseOpponents();
  // Split screen: one car per entry, the entry's port + 1 as its driver.
  struct SplitEntry {
    int32_t port;
    int32_t car;
  };
  void ChooseSplitOpponents(const SplitEntry* entries, int count);
  // 2n random swaps of the n driver ids.
  void ShuffleDrivers();
  // The slot's name and colour from its driver's column of table 9.
  void SetDriverName(int slot);
  void SetDriverColor(int slot);
  // Keeps the player's car position and orientation (StartPlacement), the
  // scenario and the player's slot's car, colour and model for the next
  // race.
  void TakeOverPlayerCar();

 private:
  void PlaceTrack();
  void SortGrid();
  void ApplyRaceOptions(int32_t raceMode);
};

// Sorts {key, value} pairs ascending by key, keeping the order of equal
// keys.
void SortPairsByKey(int count, int32_t (*pairs)[2]);

// A race mode's number from its number or name ("FoxHunting", compared
// ignoring case); 0 when it is neither.
int32_t RaceModeFromText(const char* text);

// What the setup asks of the script subsystem: a fresh mission script
// state before a menu race. Installed at start-up; null does nothing.
struct RaceSetupHooks {
  void (*resetScriptState)() = nullptr;
};
extern RaceSetupHooks g_RaceSetupHooks;

// The front end's race setup; null before the front end exists.
extern RaceSetup* CurrentRaceSetup;
