#include "race/race_results.h"

#include <algorithm>
#include <cstdio>

#include "frame/data/idataset.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/race_setup.h"
#include "state/race_state.h"

namespace {

// CarRace::LapTimes: the last, the best and the slowest completed lap.
constexpr int kBestLap = 1;

const char* Text(RaceSetup& setup, int n) {
  return setup.DataSet ? setup.DataSet->GetText(n) : "";
}

}  // namespace

void FormatResultTime(float seconds, char* buffer, size_t size) {
  const int t = int(seconds * 100.0f);
  const int minutes = t / 6000;
  std::snprintf(buffer, size, "%i:%02d.%02d", minutes, t / 100 - minutes * 60, t % 100);
}

void CompileRaceResults() {
  RaceSetup* setup = CurrentRaceSetup;
  if (!setup || RaceType == 6) return;
  const int n = std::clamp(std::min(CarCount, RaceInfo.CarCount), 0, kSetupCarSlots);
  int32_t ranking[kSetupCarSlots][2];
  for (int i = 0; i < n; ++i) {
    const int32_t position = RaceInfo.Entries[i].RacePosition;
    ranking[i][0] = position > 0 ? position : CarArray[i].Race.Position;
    ranking[i][1] = i;
  }
  if (n >= 2) SortPairsByKey(n, ranking);

  char text[64];
  setup->BestLapCar = -1;
  float fastest = 0.0f;
  const CarRace* leader = n > 0 ? &CarArray[ranking[0][1]].Race : nullptr;
  for (int k = 0; k < n; ++k) {
    const int i = ranking[k][1];
    const AutoStruct& car = CarArray[i];
    RaceSetupCarSlot& slot = setup->Cars[i];
    slot.OrderValue = ranking[k][0];
    slot.Points = 0;
    if (car.Wrecked) {
      slot.ResultTime = Text(*setup, 534);
    } else if (k == 0) {
      FormatResultTime(car.Race.RaceTime, text, sizeof text);
      slot.ResultTime = text;
    } else if (car.Race.Lap >= leader->Lap) {
      FormatResultTime(car.Race.RaceTime - leader->RaceTime, text, sizeof text);
      slot.ResultTime = std::string(text) + "+";
    } else {
      std::snprintf(text, sizeof text, "%i %s+", leader->Lap - car.Race.Lap, Text(*setup, 81));
      slot.ResultTime = text;
    }
    const float best = car.Race.LapTimes[kBestLap];
    if (best > 0.0f) {
      FormatResultTime(best, text, sizeof text);
      slot.ResultBestLap = text;
      if (setup->BestLapCar < 0 || best < fastest) {
        setup->BestLapCar = i;
        fastest = best;
      }
    } else {
      slot.ResultBestLap = "-:--.--";
    }
  }
}
