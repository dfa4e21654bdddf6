#include "state/mission_objective.h"

MissionObjective* CurrentObjective = nullptr;
int32_t WaypointObjectiveMode = 0;
int32_t WaypointObjectiveFirst = 1;
