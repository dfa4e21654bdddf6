#include "state/race_info.h"

RaceInfoRecord RaceInfo;
RaceInfoRecord StartRaceInfo;
int32_t RaceType = 0;
