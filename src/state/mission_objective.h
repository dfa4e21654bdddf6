#pragma once

#include <cstdint>

// The mission's objective as everything below the scripts sees it: one
// interface whose kinds (the objectives of the mission scripts) answer the
// HUD and the race frame, and the state a waypoint objective keeps for the
// bottom info panel. The script subsystem makes and owns the objectives.

// A mission objective's events and answers. Every event does nothing and
// every answer is "none" unless a kind of objective says otherwise.
class MissionObjective {
 public:
  virtual ~MissionObjective() = default;
  // The script settles the objective (RaceInfo.SetObjectiveResult).
  virtual void Fail() {}
  virtual void Succeed() {}
  // Two race cars (participant indices) touched with the given strength.
  virtual void OnCarCollision(int32_t carA, int32_t carB, float strength) {
    (void)carA, (void)carB, (void)strength;
  }
  // An objective that runs a timer writes its elapsed seconds, its limit
  // and the number of the data-set text that labels it, and returns true.
  virtual bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
    (void)elapsed, (void)limit, (void)textNumber;
    return false;
  }
  // While the objective runs and has a target: its position (world units)
  // and the kind of marker shown over it (0..2).
  virtual bool GetTargetPos(float* position, int32_t* markerKind) {
    (void)position, (void)markerKind;
    return false;
  }
  // The objective's current waypoint (world units), when it has one.
  virtual bool GetWaypointPos(float* position) {
    (void)position;
    return false;
  }
  // The car the objective is about (the player's route guidance leads to
  // it); false when it has none.
  virtual bool GetTargetCar(int32_t* car) const {
    (void)car;
    return false;
  }
};

// The objective the mission runs now, or null (not owned here).
extern MissionObjective* CurrentObjective;

// What a running waypoint objective tells the bottom info panel: its mode
// (0 none, 1 a waypoint objective runs, 2 it runs with an overall time
// limit) and the route's first waypoint that counts (1 when no objective
// set it). The waypoint objective writes both and resets them when it ends.
extern int32_t WaypointObjectiveMode;
extern int32_t WaypointObjectiveFirst;
