#include "state/race_info.h"

RaceInfoRecord RaceInfo;
int32_t RaceType = 0;
