#include "state/race_setup.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/data/idataset.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "state/car_record.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_state.h"
#include "state/scenario_records.h"

RaceSetup* CurrentRaceSetup = nullptr;

void RaceSetup::Reset() {
  Track = 1;
  PlayerCar = 2;
  Scenario.clear();
  TrackNumber = 1;
  RaceMode = 1;
  CarCount = 1;
  PlayerSlot = 0;
  Laps = 1;
  OppStrength = 0;
  Nitro = 0.0f;
  Traffic = 0;
  Arcade = 0;
  FlyingStart = 0;
  FlyingFinish = 1;
  LeadMeter = 0;
  LeadPos = 0;
  JumpZonePos = 0;
  WaypointObj = 5;
  ContactSize = 1.2f;
  StopTime = 0.0f;
  for (int i = 0; i < kSetupCarSlots; ++i) {
    Cars[i] = RaceSetupCarSlot{};
    Cars[i].OrderValue = kSetupCarSlots - i;
    Cars[i].Name = "Driver #" + std::to_string(i + 1);
  }
  Mission = 0;
  MissionId = 0;
  for (int g = 0; g < kSetupGoalCount; ++g) {
    GoalValues[g] = 0;
    GoalSet[g] = 0;
  }
  HasStartPlacement = 0;
  for (float& v : StartPlacement) v = 0.0f;
  FrontEndMode = kFrontEndCase;
  BestLapCar = -1;
}

// ---- Opponents and drivers -------------------------------------------------------

RaceSetupHooks g_RaceSetupHooks;

namespace {

// Missing cells read as 0 or an empty text.
int32_t Cell(const KTB::CF_NDDataSet* ds, int table, int row, int column) {
  return ds ? ds->GetCellAt(table, row, column).ToInt() : 0;
}

const char* CellText(const KTB::CF_NDDataSet* ds, int table, int row, int column) {
  const char* t = ds ? ds->GetCellAt(table, row, column).GetText() : nullptr;
  return t ? t : "";
}

int32_t ColumnCount(const KTB::CF_NDDataSet* ds, int table, int row) {
  if (!ds || !ds->HasTable(table)) return 0;
  const KTB::CF_NDTabelle& t = ds->GetTable(table);
  const auto& rows = t.GetRows();
  const auto it = rows.find(row);
  return it == rows.end() ? 0 : it->second.GetCellCount();
}

constexpr const char* kRaceModeNames[21] = {
    "SingleRace", "Training", "Waypoint",  "Checkpoint", "TrackCheckpoint", "FreeRide", "KORace",
    "FoxHunting", "Rallye",   "TestDrive", "MarginTime", "MarginSpace",     "Destroy",  "HitCount",
    "Stop",       "Contact",  "Speed",     "BrakeFail",  "WayPointFree",    "FreeMode", "SplitRace"};

}  // namespace

RaceSetup::RaceSetup(QorGui::IDataSet* dataSet) {
  Reset();
  SetDataSet(dataSet);
}

void RaceSetup::SetDataSet(QorGui::IDataSet* dataSet) {
  DataSet = dataSet;
  DriverCount = std::clamp(ColumnCount(dataSet, kDriversTable, 2) - 1, 0, kSetupMaxDrivers);
  for (int i = 0; i < kSetupMaxDrivers; ++i) DriverIds[i] = i + 1;
}

void SortPairsByKey(int count, int32_t (*pairs)[2]) {
  for (int i = 1; i < count; ++i) {
    const int32_t key = pairs[i][0], value = pairs[i][1];
    int j = i - 1;
    for (; j >= 0 && pairs[j][0] > key; --j) {
      pairs[j + 1][0] = pairs[j][0];
      pairs[j + 1][1] = pairs[j][1];
    }
    pairs[j + 1][0] = key;
    pairs[j + 1][1] = value;
  }
}

int32_t RaceModeFromText(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end && *end == '\0') return n >= 1 && n <= 21 ? int32_t(n) : 0;
  for (int i = 0; i < 21; ++i)
    if (strcasecmp(text, kRaceModeNames[i]) == 0) return i + 1;
  return 0;
}

void RaceSetup::ShuffleDrivers() {
  const int n = DriverCount;
  if (n < 2) return;
  for (int i = 0; i < 2 * n; ++i) {
    const int a = RandomInt() % n;
    const int b = RandomInt() % n;
    std::swap(DriverIds[a], DriverIds[b]);
  }
}

void RaceSetup::SetDriverName(int slot) {
  if (slot < 0 || slot >= kSetupCarSlots) return;
  Cars[slot].Name = CellText(DataSet, kDriversTable, 2, Cars[slot].Driver);
}

void RaceSetup::SetDriverColor(int slot) {
  if (slot < 0 || slot >= kSetupCarSlots) return;
  Cars[slot].Colour = Cell(DataSet, kDriversTable, 3, Cars[slot].Driver);
}

void RaceSetup::PlaceTrack() {
  if (g_RaceSetupHooks.resetScriptState) g_RaceSetupHooks.resetScriptState();
  Scenario = CellText(DataSet, 15, 2, Cell(DataSet, kTracksTable, 2, Track));
  TrackNumber = Cell(DataSet, kTracksTable, 3, Track);
}

void RaceSetup::SortGrid() {
  int32_t pairs[kSetupCarSlots][2];
  const int n = std::clamp(CarCount, 0, kSetupCarSlots);
  for (int i = 0; i < n; ++i) {
    pairs[i][0] = Cars[i].StartPos;
    pairs[i][1] = i;
  }
  SortPairsByKey(n, pairs);
  for (int k = 0; k < n; ++k) Cars[pairs[k][1]].StartPos = k + 1;
}

void RaceSetup::ApplyRaceOptions(int32_t raceMode) {
  const Profile* p = CurrentProfile;
  auto option = [p](int n) { return p ? p->RaceOption(n) : 0; };
  static constexpr int32_t kStrength[3] = {65, 75, 95};
  static constexpr int32_t kTraffic[4] = {0, 40, 70, 100};
  Laps = option(kRaceOptionLaps);
  Nitro = option(kRaceOptionNitro) ? 1.0f : 0.0f;
  Arcade = 50;
  OppStrength = kStrength[std::clamp(option(kRaceOptionOpponentStrength), 0, 2)];
  Traffic = kTraffic[std::clamp(option(kRaceOptionTraffic), 0, 3)];
  Mission = 0;
  RaceMode = raceMode;
  HasStartPlacement = 0;
}

void RaceSetup::ChooseOpponents() {
  PlaceTrack();
  const Profile* p = CurrentProfile;
  auto option = [p](int n) { return p ? p->RaceOption(n) : 0; };
  // A profile file may hold any number of opponents; the race has eight
  // slots.
  const int32_t opponents = option(kRaceOptionOpponents);
  const int32_t kept = std::clamp(opponents, 0, kSetupCarSlots - 1);
  if (kept != opponents)
    DebugLog("RaceSetup: %d opponents outside 0..%d, using %d\n", opponents, kSetupCarSlots - 1, kept);
  CarCount = kept + 1;
  PlayerSlot = 0;

  if (option(kRaceOptionRatedOpponentCars)) {
    for (int i = 0; i < CarCount; ++i) Cars[i].Car = 0;
    Cars[PlayerSlot].Car = PlayerCar;
    const int32_t r0 = Cell(DataSet, kCarsTable, 4, PlayerCar);
    const int32_t g0 = Cell(DataSet, kCarsTable, 42, PlayerCar);
    std::vector<std::array<int32_t, 2>> candidates;
    const int32_t last = ColumnCount(DataSet, kCarsTable, 1) - 1;
    bool playerListed = false;
    for (int32_t c = 1; c <= last; ++c) {
      const int32_t d = Cell(DataSet, kCarsTable, 4, c) - r0;
      if (c == PlayerCar) {
        candidates.push_back({0, c});
        playerListed = true;
        continue;
      }
      if (d < -50 || d > 50) continue;
      if (!Cell(DataSet, kCarsTable, 1, c) || !Cell(DataSet, kCarsTable, 7, c)) continue;
      if (Cell(DataSet, kCarsTable, 42, c) != g0 || !AllowedCars.Contains(c)) continue;
      candidates.push_back({d, c});
    }
    if (!playerListed) candidates.push_back({0, PlayerCar});
    const int count = int(candidates.size());
    SortPairsByKey(count, reinterpret_cast<int32_t(*)[2]>(candidates.data()));
    int at = 0;
    for (int i = 0; i < count; ++i)
      if (candidates[size_t(i)][1] == PlayerCar && candidates[size_t(i)][0] == 0) at = i;
    int below = at, above = at;
    bool fromBelow = true;
    for (int i = 0; i < CarCount; ++i) {
      if (Cars[i].Car != 0) continue;
      if (fromBelow) {
        below = below - 1 < 0 ? count - 1 : below - 1;
        Cars[i].Car = candidates[size_t(below)][1];
      } else {
        above = above + 1 >= count ? 0 : above + 1;
        Cars[i].Car = candidates[size_t(above)][1];
      }
      fromBelow = !fromBelow;
    }
  } else {
    for (int i = 0; i < CarCount; ++i) Cars[i].Car = PlayerCar;
  }

  ShuffleDrivers();
  for (int i = 0; i < CarCount; ++i) {
    RaceSetupCarSlot& s = Cars[i];
    if (i == PlayerSlot) {
      s.Driver = 1;
      s.Colour = Cell(DataSet, kColoursTable, 80, Cell(DataSet, kCarsTable, 2, s.Car));
      s.Name = DataSet ? DataSet->GetText(25) : "";
    } else {
      s.Driver = DriverCount > 0 ? DriverIds[i % DriverCount] : 1;
      SetDriverName(i);
      SetDriverColor(i);
    }
  }
  for (RaceSetupCarSlot& s : Cars) {
    s.Model = 1;
    s.StartPos = s.OrderValue;
    s.Waypoint = -1;
    s.Mode = 0;
  }
  SortGrid();
  ApplyRaceOptions(1);
}

void RaceSetup::ChooseSplitOpponents(const SplitEntry* entries, int count) {
  PlaceTrack();
  const int32_t kept = std::clamp(count, 0, kSetupCarSlots);
  if (kept != count) DebugLog("RaceSetup: %d split-screen cars, using %d\n", count, kept);
  CarCount = kept;
  PlayerSlot = kept > 0 ? entries[0].port : 0;
  for (int i = 0; i < kept; ++i) {
    RaceSetupCarSlot& s = Cars[i];
    s.Driver = entries[i].port + 1;
    s.Car = entries[i].car;
    s.Model = 1;
    s.StartPos = s.OrderValue;
    s.Colour = Cell(DataSet, kColoursTable, 80, Cell(DataSet, kCarsTable, 2, s.Car));
    s.Waypoint = -1;
    s.Mode = 0;
  }
  SortGrid();
  ApplyRaceOptions(21);
}

void RaceSetup::TakeOverPlayerCar() {
  const int player = PlayerCarIndex;
  if (player >= 0 && player < ::CarCount && player < kCarSlots) {
    const AutoStruct& car = CarArray[player];
    std::copy(car.Pos, car.Pos + 3, StartPlacement);
    std::copy(car.Rot, car.Rot + 9, StartPlacement + 3);
  }
  std::snprintf(CarriedScenario, sizeof CarriedScenario, "%s", ScenarioName);
  const int slot = std::clamp(player, 0, kSetupCarSlots - 1);
  CarriedCar[0] = Cars[slot].Car;
  CarriedCar[1] = Cars[slot].Colour;
  CarriedCar[2] = Cars[slot].Model;
}
