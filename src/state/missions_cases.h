#pragma once

#include <cstdint>
#include <vector>

#include "state/id_list.h"

namespace KTB {
class CF_NDDataSet;
}
struct CarCatalog;

// The career: cases, each a sequence of missions played in one area, with
// their progress, and the released flags of cases, cars, tracks and
// locations, which live in the loaded data set (the career's unlock state).
// The front end owns the one object and saves its progress with the profile;
// the HUD and the race read it. Starting a mission runs its script, which
// the script subsystem does through CareerHooks.
//
// Data-set tables, one column per entity, column 0 unused:
//   18 cases       1 active, 3 order, 4 released, 14 released by, 15 area,
//                  20 start location, 24 allowed cars (an id list)
//   50 missions    31 case id, 32 order within the case, 82 script name
//   23 cars        1 (column count), 5 released, 6 released by
//   13 tracks      6 released, 14 released by
//   113 locations  2 area, 3 route number, 6 released, 14 released by,
//                  27 change target, 28 collectable number
//   15 names       2 area name

constexpr int kCasesTable = 18;
constexpr int kMissionsTable = 50;
constexpr int kCarsTable = 23;
constexpr int kTracksTable = 13;
constexpr int kLocationsTable = 113;
constexpr int kNamesTable = 15;
// The free-roam career case and the special case.
constexpr int32_t kCareerCaseId = 1;
constexpr int32_t kSpecialCaseId = 28;
// The last case, offered once when every active case is done.
constexpr int32_t kFinalCaseId = 49;
// A released-by value that no release rule changes.
constexpr int32_t kReleaseNever = 999;
// The released-by value of the collectables' rewards.
constexpr int32_t kReleaseByCollectables = 777;
// Columns a career table may have; more are refused.
constexpr int kMaxCareerColumns = 4096;
// Kinds of released entities in NewlyReleased (the high 16 bits).
enum : int32_t { kReleasedCase = 1, kReleasedCar = 2, kReleasedTrack = 3, kReleasedLocation = 4 };

struct CaseMission {
  int32_t Column = 0;    // missions column
  int32_t Position = 0;  // order within the case
};

struct CaseRecord {
  int32_t Id = 0;  // cases column
  int32_t Order = 0;
  int32_t CaseActive = 0;   // row 1 above 0 and at least one mission
  int32_t Difficulty = -1;  // chosen difficulty of the current run, -1 none
  int32_t DoneIndex = -1;   // completed difficulty, -1 not completed
  uint8_t Started = 0;      // a mission of the case has been loaded
  uint8_t Flag2 = 0;        // a passed mission can be continued
  std::vector<CaseMission> Missions;
  int32_t Progress = 0;  // index of the mission to play
  int32_t MissionCount = 0;
  int32_t Car = -1;  // car column the case is played with
  IdList AllowedCars;

  // The progress of a case never played: no difficulty, not done, at its
  // first mission, no flags, no car.
  void ResetProgress();
};

// A place of the free-roam map: one per location of the current area (the
// locations table's columns). The HUD, the map screen and the scenario
// drawing show it; UpdateMapPoints fires its event when the player stops
// there.
struct MapPoint {
  uint8_t Reached = 0;       // 1 while the player stands at it after it fired
  uint8_t Marked = 0;        // it starts an available case, or the script selected it
  int32_t Route = 0;         // waypoint route index; the route's first waypoint is its place
  int32_t Location = 0;      // locations column
  int32_t ChangeTarget = 0;  // a change point's target location (> 0), else 0
  int32_t Collectable = 0;   // collectable number 1..12, else 0
  int32_t Released = 0;      // the location is released
  int32_t Found = 0;         // a collectable the profile has found
  int32_t Kind = 0;          // 0 location, 1 change point, 2 collectable
  float Fade = 1.0f;         // marker visibility 0..1
};
enum : int32_t { kMapPointLocation = 0, kMapPointChange = 1, kMapPointCollectable = 2 };

class MissionsCasesData {
 public:
  explicit MissionsCasesData(KTB::CF_NDDataSet* dataSet);
  MissionsCasesData(const MissionsCasesData&) = delete;
  MissionsCasesData& operator=(const MissionsCasesData&) = delete;

  // A new career: cases reloaded from the data set, every progress and the
  // released rows as at the start of a career.
  void Reset();
  void LoadCases();
  void ResetProgress();
  // Applies the release rules of the finished case `caseId` (-1 unreleases
  // everything a rule may change, 999 releases it without listing it) to
  // cases, cars, tracks and locations; NewlyReleased lists what it released.
  void ReleaseByCase(int32_t caseId);
  void UpdateCarAvailability(bool clearOnly);

  // Index of the case record with that id, -1 when there is none.
  int32_t FindCase(int32_t id) const;
  // The case record with that id; null when there is none.
  CaseRecord* CaseById(int32_t id);
  // The first car column that is released, else 2.
  int32_t FirstReleasedCar() const;
  // Completed active cases in percent of the active ones, 0..100.
  int32_t GetCompletionPercent() const;
  bool IsCaseReleased(int32_t id) const;
  bool IsCarReleased(int32_t car) const;
  bool IsTrackReleased(int32_t track) const;
  bool IsLocationReleased(int32_t location) const;
  int32_t GetCaseArea(int32_t id) const;
  int32_t GetLocationArea(int32_t location) const;
  // The location holds a collectable (1..12) that the profile has not found.
  bool IsCollectableMissing(int32_t location) const;
  // Every car the front end's car list lists (its usable entries) is
  // released. Defined beside the car list, in the front end.
  bool AreListedCarsReleased(const CarCatalog& list) const;
  // The case with `id` can be started: not done, not begun, released, and
  // its allowed cars take the current case's car.
  bool IsCaseAvailable(int32_t id) const;
  // The current case record; null when there are no cases.
  CaseRecord* Current();
  const CaseRecord* Current() const;

  // Case 1 becomes current with its first released car, the map points of
  // its area are built, its mission loads and the race setup's front-end
  // race mode becomes the career's.
  void StartCareer(bool chooseLocation);
  // The same for case 28, without the location and the map points.
  void StartSpecialCase();
  // The current case moves to its next mission, not beyond the last.
  void AdvanceMission();
  // Runs the current case's mission script into the race setup; `keep`
  // hands the car of a free-roam race on the same scenario over to it (0:
  // a case mission started from the menus).
  void LoadMission(bool keep);
  // The map points of the area of CurrentLocation (its name and start route
  // too), then MarkCaseStartPoints.
  void BuildMapPoints();
  // Marks the points where an available case starts and sorts the points
  // for display: by kind, released first, then by location.
  void MarkCaseStartPoints();

  KTB::CF_NDDataSet* DataSet;
  int32_t CurrentCase = 0;
  int32_t Mission = 0;
  int32_t Difficulty = 0;
  int32_t Case = 0;
  int32_t StartCarIndex = -1;
  int32_t CurrentLocation = 1;
  IdList AllowedCars;  // of the current location: the location choice fills it
  char ScenarioName[64] = "undefined";
  int32_t StartLocation = 0;
  int32_t PendingCase = -1;  // a case start requested by a mission script
  int32_t PendingDifficulty = 0;
  uint8_t PendingFlag = 0;
  uint8_t MadCopFlag = 0;
  int32_t NextLocation = -1;  // target of the last change point reached
  int32_t Language = 3;
  int32_t NumCollectables = 0;
  int32_t ReservedWord = 1;            // 1 after a career reset; saved and restored
  std::vector<int32_t> NewlyReleased;  // column + kind x 65536
  std::vector<int32_t> CarAvailable;   // by car column
  std::vector<CaseRecord> Cases;
  int32_t ActiveCaseCount = 0;
  uint8_t NewCareer = 1;  // 1 after a career reset until the main menu used it
  std::vector<MapPoint> MapPoints;
  int32_t SelectedMapPoint = -1;
  int32_t ChosenMission = -1;  // start-mission override: the case starts at that mission, -1 none

 private:
  void ApplyReleaseRule(int table, int releasedRow, int byRow, int32_t caseId, int kind);
  void StartCase(int32_t id, bool chooseLocation);
};

// What the career asks of the script subsystem, installed at start-up. A
// null hook does nothing.
struct CareerHooks {
  void (*loadMission)(MissionsCasesData& career, bool keep) = nullptr;
};
extern CareerHooks g_CareerHooks;

// The front end's career; null before the front end exists.
extern MissionsCasesData* CurrentCareer;
