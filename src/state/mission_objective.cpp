/*
 * Defines the current objective, null at first, and the waypoint mode.
 */
#include "state/mission_objective.h"

BaseMissObjective* CurrentObjective = nullptr;
int32_t WaypointObjectiveMode = 0;
