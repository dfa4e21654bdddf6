#pragma once

#include <cstdint>

#include "state/mission_objective.h"

// Mission objectives as the scripts set them (RaceInfo.SetObjective and
// SetObjectiveTemp), the one current objective's life and the mission goals
// that judge the player during the race.
//
// An objective may be replaced while it is running its own step: a script
// event it raises (OnHitCountCollision, OnWaypointDone, OnStateChanged)
// may call SetObjective. The replaced objective is settled and releases at
// once what it set in other records, but its memory is freed only once no
// objective's step is running any more, and a step that sees its objective
// replaced returns without touching anything.

struct lua_State;

// RaceInfo.SetObjective (permanent) and RaceInfo.SetObjectiveTemp: reads the
// objective's type and parameters from the script (argument 1 the race
// info), checks them and installs the new objective; a bad call raises its
// script error and leaves the current objective as it was.
int SetObjectiveImpl(lua_State* L, bool permanent);

// Settles the current objective (which must exist): a permanent one that
// is still open becomes achieved or failed by IsAchieved, and an achieved
// one adds its success count to its goal's statistics. Nothing is reported
// to the script.
void FinishCurrentObjective();
// Settles and removes the current objective (when there is one) and
// installs `objective` (may be null), permanent or not.
void SetCurrentObjective(BaseMissObjective* objective, bool permanent);
// The race unload, restart and the results: the current objective settled
// and removed.
void CloseCurrentObjective();

// Once per simulation step after the per-car updates: starts, runs and
// reports the current objective, then (in a mission race) evaluates the
// mission goals, reports a newly broken limit to the script ("OnFailure")
// and fails the player's race when a limit stays broken or nobody handles
// it.
void UpdateMissionGoals();

// The current objective's target's position and marker flag; false while
// no objective is current or it has no target.
bool CurrentObjectiveMarker(float* position, int32_t* flag);
// The current objective's target car; false without an objective or a
// target.
bool CurrentObjectiveTargetCar(int32_t* car);
// The car contact code's report of a collision between race cars.
void ObjectiveOnCarCollision(int32_t carA, int32_t carB, float strength);
