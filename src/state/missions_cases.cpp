/*
 * Keeps the career's cases, their releases and the map points, worked out from the tables of one
 * data set. Release flags are written back into the data set's own cells, where the query methods
 * read them. Starting a career picks the case, car and location, builds the map points from them
 * and then calls the mission hook. Case ids are table columns counted from 1, while CurrentCase is
 * an index into the sorted case list.
 */
#include "state/missions_cases.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "state/profile.h"
#include "state/race_setup.h"

CareerHooks g_CareerHooks;
MissionsCasesData* CurrentCareer = nullptr;

namespace {

int32_t CellInt(const KTB::CF_NDDataSet* ds, int table, int row, int column) {
  return ds ? ds->GetCellAt(table, row, column).ToInt() : 0;
}

// Columns 1.. of a row: its cell count minus one. A table wider than a
// career can be is refused whole.
int ColumnCount(const KTB::CF_NDDataSet* ds, int table, int row) {
  // Column 0 is not counted: a row of 5 cells gives 4, and an empty row is held at 0 instead of
  // -1.
  const int n = ds ? std::max(ds->GetTable(table).GetRow(row).GetCellCount() - 1, 0) : 0;
  if (n <= kMaxCareerColumns) return n;
  DebugLog("Career: table %d row %d has %d columns, more than %d; the row is ignored\n", table, row, n,
           kMaxCareerColumns);
  return 0;
}

}  // namespace

MissionsCasesData::MissionsCasesData(KTB::CF_NDDataSet* dataSet) : DataSet(dataSet) {
  Reset();
}

void MissionsCasesData::Reset() {
  Cases.clear();
  MapPoints.clear();
  ActiveCaseCount = 0;
  CurrentCase = 0;
  StartCarIndex = -1;
  CurrentLocation = 1;
  std::strcpy(ScenarioName, "undefined");
  MadCopFlag = 0;
  SelectedMapPoint = -1;
  ChosenMission = -1;
  LoadCases();
  UpdateCarAvailability(true);
}

// Reads the cases, attaches to each the missions that name it, and sorts last, so the ids still
// match the table columns while the cells are read.
void MissionsCasesData::LoadCases() {
  Cases.clear();
  const int n = ColumnCount(DataSet, kCasesTable, 1);
  for (int i = 1; i <= n; ++i) {
    CaseRecord r;
    r.Id = i;
    r.Order = CellInt(DataSet, kCasesTable, 3, i);
    r.CaseActive = CellInt(DataSet, kCasesTable, 1, i) > 0;
    if (DataSet) r.AllowedCars.Parse(DataSet->GetCellAt(kCasesTable, 24, i).GetText());
    const int cars = ColumnCount(DataSet, kCarsTable, 1);
    for (int32_t car : r.AllowedCars.ids)
      if (car > cars)
        DebugLog("Career: case %d allows car %d, which the cars table does not have; it is ignored\n", i,
                 car);
    Cases.push_back(std::move(r));
  }
  const int missions = ColumnCount(DataSet, kMissionsTable, 31);
  for (int j = 1; j <= missions; ++j) {
    const int32_t owner = CellInt(DataSet, kMissionsTable, 31, j);
    // Owner 0 is passed over in silence; a number outside 1..n is logged. The loop below compares
    // ids, so neither kind gets attached.
    if (owner != 0 && (owner < 0 || owner > n))
      DebugLog("Career: mission %d names case %d, which does not exist; it is left out\n", j, owner);
  }
  for (CaseRecord& r : Cases) {
    for (int j = 1; j <= missions; ++j)
      if (CellInt(DataSet, kMissionsTable, 31, j) == r.Id)
        r.Missions.push_back(CaseMission{j, CellInt(DataSet, kMissionsTable, 32, j)});
    // Missions of equal position stay in the order of their numbers, since they were added in
    // ascending order.
    std::stable_sort(r.Missions.begin(), r.Missions.end(),
                     [](const CaseMission& a, const CaseMission& b) { return a.Position < b.Position; });
    r.MissionCount = int32_t(r.Missions.size());
    // A case without missions is inactive whatever its cell says. This has to come before the
    // count and the sort, which both read CaseActive.
    if (r.MissionCount == 0) r.CaseActive = 0;
  }
  ActiveCaseCount = int32_t(
      std::count_if(Cases.begin(), Cases.end(), [](const CaseRecord& r) { return r.CaseActive != 0; }));
  std::stable_sort(Cases.begin(), Cases.end(), [](const CaseRecord& a, const CaseRecord& b) {
    // Active cases come first, then the lower Order, then the lower id: active cases of order 2
    // and 1 and an inactive one of order 0 end up as 1, 2, 0.
    if ((a.CaseActive != 0) != (b.CaseActive != 0)) return a.CaseActive != 0;
    if (a.Order != b.Order) return a.Order < b.Order;
    return a.Id < b.Id;
  });
  ResetProgress();
}

void CaseRecord::ResetProgress() {
  Difficulty = -1;
  DoneIndex = -1;
  Progress = 0;
  Started = 0;
  Flag2 = 0;
  Car = -1;
}

void MissionsCasesData::ResetProgress() {
  for (CaseRecord& r : Cases) r.ResetProgress();
  ReservedWord = 1;
  NewCareer = 1;
  PendingCase = -1;
  NextLocation = -1;
  // The first call takes the releases back, the second opens the entries that wait for case 0. In
  // the reverse order those would be closed again.
  ReleaseByCase(-1);
  ReleaseByCase(0);
}

// The cell in byRow holds the id of the case that releases an entry. A caseId of kReleaseNever
// releases all entries but those whose own cell says kReleaseNever, another negative one closes
// them, and a plain id opens just the entries that name it.
void MissionsCasesData::ApplyReleaseRule(int table, int releasedRow, int byRow, int32_t caseId, int kind) {
  if (!DataSet) return;
  const int n = ColumnCount(DataSet, table, releasedRow);
  for (int i = 1; i <= n; ++i) {
    const int32_t by = CellInt(DataSet, table, byRow, i);
    if (by == kReleaseNever) continue;
    KTB::CF_NDCell& released = DataSet->GetCellAt(table, releasedRow, i);
    if (caseId == kReleaseNever) {
      released.SetInt(1);
    } else if (caseId < 0) {
      released.SetInt(0);
    } else if (caseId == by) {
      // Reports an entry only when it was still closed. Column and kind share one number: column 5
      // of kind 2 gives 5 + 2 * 65536 = 131077.
      if (released.ToInt() == 0) NewlyReleased.push_back(i + kind * 65536);
      released.SetInt(1);
    }
  }
}

void MissionsCasesData::ReleaseByCase(int32_t caseId) {
  // The list covers the latest call only, so it must be read before the next release.
  NewlyReleased.clear();
  ApplyReleaseRule(kCasesTable, 4, 14, caseId, kReleasedCase);
  ApplyReleaseRule(kCarsTable, 5, 6, caseId, kReleasedCar);
  ApplyReleaseRule(kTracksTable, 6, 14, caseId, kReleasedTrack);
  ApplyReleaseRule(kLocationsTable, 6, 14, caseId, kReleasedLocation);
}

void MissionsCasesData::UpdateCarAvailability(bool clearOnly) {
  const int cars = ColumnCount(DataSet, kCarsTable, 1);
  // One slot more than there are cars, so that a car number is its own index; slot 0 stays 0.
  CarAvailable.assign(size_t(cars) + 1, 0);
  if (clearOnly) return;
  const int32_t area = CellInt(DataSet, kLocationsTable, 2, CurrentLocation);
  for (const CaseRecord& r : Cases) {
    if (r.DoneIndex >= 0 || r.Progress != 0 || !IsCaseReleased(r.Id) || GetCaseArea(r.Id) != area) continue;
    // A case without car ids admits every car, so later cases could add nothing.
    if (r.AllowedCars.ids.empty()) {
      std::fill(CarAvailable.begin() + 1, CarAvailable.end(), 1);
      return;
    }
    if (r.AllowedCars.inverted) {
      for (int c = 1; c <= cars; ++c)
        if (r.AllowedCars.Contains(c)) CarAvailable[size_t(c)] = 1;
    } else {
      for (int32_t c : r.AllowedCars.ids)
        if (c >= 1 && c <= cars) CarAvailable[size_t(c)] = 1;
    }
  }
}

int32_t MissionsCasesData::FindCase(int32_t id) const {
  // Cases are not sorted by id, so a binary search would fail here.
  for (size_t i = 0; i < Cases.size(); ++i)
    if (Cases[i].Id == id) return int32_t(i);
  return -1;
}

CaseRecord* MissionsCasesData::CaseById(int32_t id) {
  const int32_t index = FindCase(id);
  return index >= 0 ? &Cases[size_t(index)] : nullptr;
}

int32_t MissionsCasesData::FirstReleasedCar() const {
  const int cars = ColumnCount(DataSet, kCarsTable, 5);
  for (int c = 1; c <= cars; ++c)
    if (CellInt(DataSet, kCarsTable, 5, c) != 0) return c;
  return 2;
}

int32_t MissionsCasesData::GetCompletionPercent() const {
  int32_t done = 0, active = 0;
  for (const CaseRecord& r : Cases) {
    if (!r.CaseActive) continue;
    ++active;
    if (r.DoneIndex >= 0) ++done;
  }
  if (active == 0) return 0;
  // Adding half the divisor rounds to the nearest percent: 2 of 3 cases give (200 + 1) / 3 = 67.
  return std::clamp((done * 100 + active / 2) / active, 0, 100);
}

bool MissionsCasesData::IsCaseReleased(int32_t id) const {
  return CellInt(DataSet, kCasesTable, 4, id) > 0;
}
bool MissionsCasesData::IsCarReleased(int32_t car) const {
  return CellInt(DataSet, kCarsTable, 5, car) > 0;
}
bool MissionsCasesData::IsTrackReleased(int32_t track) const {
  return CellInt(DataSet, kTracksTable, 6, track) > 0;
}
bool MissionsCasesData::IsLocationReleased(int32_t location) const {
  return CellInt(DataSet, kLocationsTable, 6, location) > 0;
}

int32_t MissionsCasesData::GetCaseArea(int32_t id) const {
  return CellInt(DataSet, kCasesTable, 15, id);
}
int32_t MissionsCasesData::GetLocationArea(int32_t location) const {
  return CellInt(DataSet, kLocationsTable, 2, location);
}
bool MissionsCasesData::IsCollectableMissing(int32_t location) const {
  const int32_t n = CellInt(DataSet, kLocationsTable, 28, location);
  if (n < 1 || n > kCollectableCount) return false;
  const Profile* profile = CurrentProfile;
  // Without a profile nothing counts as found. Collectable numbers start at 1, hence the - 1 in
  // the slot index.
  return !profile || profile->slots[kProfileCollectablesSlot + n - 1] == 0;
}

bool MissionsCasesData::IsCaseAvailable(int32_t id) const {
  const int32_t index = FindCase(id);
  if (index < 0) return false;
  const CaseRecord& r = Cases[size_t(index)];
  const CaseRecord* current = Current();
  // Without a current case the car is -1. An empty or excluding list still admits it, but a plain
  // list does not, as parsed ids are above 0.
  return r.DoneIndex < 0 && r.Progress == 0 && IsCaseReleased(r.Id) &&
         r.AllowedCars.Contains(current ? current->Car : -1);
}

CaseRecord* MissionsCasesData::Current() {
  return CurrentCase >= 0 && size_t(CurrentCase) < Cases.size() ? &Cases[size_t(CurrentCase)] : nullptr;
}
const CaseRecord* MissionsCasesData::Current() const {
  return CurrentCase >= 0 && size_t(CurrentCase) < Cases.size() ? &Cases[size_t(CurrentCase)] : nullptr;
}

void MissionsCasesData::StartCase(int32_t id, bool chooseLocation) {
  // An unknown id falls back to index 0, the first case of the sorted list.
  CurrentCase = std::max(FindCase(id), 0);
  CaseRecord* r = Current();
  if (!r) return;
  r->Difficulty = 1;
  if (r->MissionCount < 1) return;
  r->Progress = 0;
  // A case already started keeps its car. Otherwise the race setup, StartCarIndex and the case all
  // take the same first released car.
  if (!r->Started) {
    const int32_t car = FirstReleasedCar();
    if (CurrentRaceSetup) CurrentRaceSetup->PlayerCar = car;
    StartCarIndex = car;
    r->Car = car;
  }
  if (chooseLocation) {
    CurrentLocation = 1;
    const int locations = ColumnCount(DataSet, kLocationsTable, 6);
    for (int l = 1; l <= locations; ++l)
      if (CellInt(DataSet, kLocationsTable, 6, l) != 0) {
        CurrentLocation = l;
        break;
      }
  }
}

void MissionsCasesData::StartCareer(bool chooseLocation) {
  StartCase(kCareerCaseId, chooseLocation);
  const CaseRecord* r = Current();
  // StartCase returns no result, so its early exits are tested again; without a mission the
  // front-end mode stays as it was.
  if (!r || r->MissionCount < 1) return;
  BuildMapPoints();
  LoadMission(0);
  if (CurrentRaceSetup) CurrentRaceSetup->FrontEndMode = kFrontEndCareer;
}

void MissionsCasesData::StartSpecialCase() {
  StartCase(kSpecialCaseId, false);
  const CaseRecord* r = Current();
  if (!r || r->MissionCount < 1) return;
  LoadMission(0);
  if (CurrentRaceSetup) CurrentRaceSetup->FrontEndMode = kFrontEndCase;
}

void MissionsCasesData::AdvanceMission() {
  // Stops at the last mission: with 3 missions Progress goes 0, 1, 2 and stays 2. The outer max
  // turns the -1 of a case without missions into 0.
  if (CaseRecord* r = Current()) r->Progress = std::max(std::min(r->Progress + 1, r->MissionCount - 1), 0);
}

void MissionsCasesData::LoadMission(bool keep) {
  if (g_CareerHooks.loadMission) g_CareerHooks.loadMission(*this, keep);
}

void MissionsCasesData::BuildMapPoints() {
  // 1.
  MapPoints.clear();
  const int32_t area = CellInt(DataSet, kLocationsTable, 2, CurrentLocation);
  const char* name = "";
  if (DataSet) {
    const KTB::CF_NDCell& cell = DataSet->GetCellAt(kNamesTable, 2, area);
    if (cell.IsText() && !cell.IsNull()) name = cell.GetText();
  }
  std::snprintf(ScenarioName, sizeof ScenarioName, "%s", name);
  StartLocation = CellInt(DataSet, kLocationsTable, 3, CurrentLocation);
  // 2.
  const Profile* profile = CurrentProfile;
  const int locations = ColumnCount(DataSet, kLocationsTable, 1);
  for (int i = 1; i <= locations; ++i) {
    // The table counts routes from 1: cell 5 becomes route 4, while 0 becomes -1 and the location
    // gets no point.
    const int32_t route = CellInt(DataSet, kLocationsTable, 3, i) - 1;
    if (CellInt(DataSet, kLocationsTable, 2, i) != area || route < 0) continue;
    MapPoint p;
    p.Route = route;
    p.Location = i;
    p.ChangeTarget = CellInt(DataSet, kLocationsTable, 27, i);
    p.Collectable = CellInt(DataSet, kLocationsTable, 28, i);
    p.Released = CellInt(DataSet, kLocationsTable, 6, i) > 0;
    // A collectable takes precedence when a location also has a change target.
    p.Kind = p.Collectable != 0   ? kMapPointCollectable
             : p.ChangeTarget > 0 ? kMapPointChange
                                  : kMapPointLocation;
    if (p.Kind == kMapPointCollectable && profile && p.Collectable >= 1 && p.Collectable <= kCollectableCount)
      p.Found = profile->slots[kProfileCollectablesSlot + p.Collectable - 1] != 0;
    MapPoints.push_back(p);
  }
  // 3.
  MarkCaseStartPoints();
}

void MissionsCasesData::MarkCaseStartPoints() {
  // The binary search below needs the points in order of Location; the sort at the end then sets
  // the final order.
  std::stable_sort(MapPoints.begin(), MapPoints.end(),
                   [](const MapPoint& a, const MapPoint& b) { return a.Location < b.Location; });
  const int cases = ColumnCount(DataSet, kCasesTable, 1);
  for (int i = 1; i <= cases; ++i) {
    const int32_t start = CellInt(DataSet, kCasesTable, 20, i);
    if (start == 0 || !IsCaseAvailable(i)) continue;
    const auto at =
        std::lower_bound(MapPoints.begin(), MapPoints.end(), start,
                         [](const MapPoint& p, int32_t location) { return p.Location < location; });
    // The search returns the first location not below start, so it must be compared: with points 3
    // and 7, a start of 5 finds 7 and marks nothing.
    if (at != MapPoints.end() && at->Location == start) at->Marked = 1;
  }
  std::stable_sort(MapPoints.begin(), MapPoints.end(), [](const MapPoint& a, const MapPoint& b) {
    if (a.Kind != b.Kind) return a.Kind < b.Kind;
    if (a.Released != b.Released) return a.Released > b.Released;
    return a.Location < b.Location;
  });
}
