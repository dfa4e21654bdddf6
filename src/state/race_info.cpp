#include "state/race_info.h"

RaceInfoRecord RaceInfo;
RaceInfoRecord PreviousRaceInfo;
RaceInfoRecord StartRaceInfo;
int32_t RaceType = 0;
GameSwitchesRecord GameSwitches;

void ResetRaceInfo() {
  // Assigning a fresh record restores member defaults, so HitCountTarget returns to 1 and
  // DestroyDamageFactor to 5.0, not zero.
  RaceInfo = RaceInfoRecord{};
  PreviousRaceInfo = RaceInfoRecord{};
  StartRaceInfo = RaceInfoRecord{};
  RaceType = 0;
  GameSwitches = GameSwitchesRecord{};
}
