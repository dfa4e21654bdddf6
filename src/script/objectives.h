#pragma once

#include <cstdint>

#include "state/mission_objective.h"

// The mission's current objective as the race frame marks it: its target's
// position and marker kind (MissionObjective::GetTargetPos). False while no
// objective is current or it has no target.
bool CurrentObjectiveMarker(float* position, int32_t* kind);

struct lua_State;
// RaceInfo.SetObjective (permanent) and RaceInfo.SetObjectiveTemp: the
// objective kinds follow with the mission goals; until then no objective is
// made and the call returns nothing.
int SetObjectiveImpl(lua_State* L, bool permanent);

// The current objective's target car; false without an objective or a
// target.
bool CurrentObjectiveTargetCar(int32_t* car);

// The car contact code's report of a collision between race cars.
void ObjectiveOnCarCollision(int32_t carA, int32_t carB, float strength);
