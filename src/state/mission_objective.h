#pragma once

#include <cstdint>

// The mission's objective: a mission script gives the player one at a time
// (observe, follow, escape, destroy, stop, ram, keep contact with a car,
// mark it, or drive a waypoint course). The script subsystem makes, runs
// and owns the objectives (script/objectives.h); everything below it sees
// the one current objective through this interface: the HUD's timer bar,
// distance bar, map and waypoint arrow, the race frame's markers, the car
// contact code and the player's route guidance.

// Objective states.
enum : int32_t {
  kObjectiveIdle = 0,  // made, not started
  kObjectiveRunning = 1,
  kObjectiveSucceeded = 2,
  kObjectiveFailed = 3,
  kObjectiveEnded = 4,  // the player's car finished while it ran
};

class BaseMissObjective {
 public:
  BaseMissObjective() = default;
  BaseMissObjective(const BaseMissObjective&) = delete;
  BaseMissObjective& operator=(const BaseMissObjective&) = delete;
  virtual ~BaseMissObjective() = default;

  // Called once by the goal update before the first Update.
  virtual void Start() {}
  // Once per simulation step while it is current (dt: the step's seconds).
  virtual void Update(float dt) { (void)dt; }
  virtual void Fail() { State = kObjectiveFailed; }
  virtual void Succeed() { State = kObjectiveSucceeded; }
  // The mission goal whose statistics count its success, -1 none.
  virtual int32_t GetGoalIndex() const = 0;
  // Whether it counts as achieved when it is settled before it ended.
  virtual bool IsAchieved() const { return true; }
  // An objective that runs a timer writes its elapsed seconds, its limit
  // and the number of the data-set text that labels it, and returns true.
  virtual bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
    (void)elapsed, (void)limit, (void)textNumber;
    return false;
  }
  // The car the objective is about and a flag (1), while it runs.
  virtual bool GetTargetCar(int32_t* car, int32_t* flag) const {
    (void)car, (void)flag;
    return false;
  }
  // The target car's position (world units) and the marker flag (1), while
  // it runs.
  virtual bool GetTargetPos(float* position, int32_t* flag) {
    (void)position, (void)flag;
    return false;
  }
  // The car whose contact zones the player must stand in, and the zones'
  // size factor.
  virtual bool GetContactTarget(int32_t* car, float* size) const {
    (void)car, (void)size;
    return false;
  }
  // The waypoint to reach now and the one after it (world units).
  virtual bool GetWaypointPos(float* position) {
    (void)position;
    return false;
  }
  virtual bool GetNextWaypointPos(float* position) {
    (void)position;
    return false;
  }
  // Two race cars (participant indices) touched with the given strength.
  virtual void OnCarCollision(int32_t carA, int32_t carB, float strength) {
    (void)carA, (void)carB, (void)strength;
  }

  // Gives back what the objective set in other records (its HUD element,
  // the race info's modes, the waypoint route, the target car's fields):
  // once, when it is replaced or the race ends, before it is deleted. Every
  // kind's destructor calls it too.
  void Release() {
    if (Released) return;
    Released = 1;
    ReleaseRecords();
  }

  uint8_t Started = 0;    // Start has been called
  uint8_t Permanent = 0;  // set by SetObjective (not SetObjectiveTemp): counts in the goal statistics
  int32_t State = kObjectiveIdle;
  int32_t ReportedState = kObjectiveIdle;  // the state last reported to the script
  int32_t Condition = 0;                   // the kind's code of the present situation, 0 none
  int32_t SuccessCount = 1;                // added to the goal statistics on success

 protected:
  virtual void ReleaseRecords() {}

 private:
  uint8_t Released = 0;
};

// The objective the mission runs now, or null. The script subsystem owns
// it.
extern BaseMissObjective* CurrentObjective;

// What a running waypoint objective tells the bottom info panel: 0 none, 1
// a waypoint objective runs, 2 it runs with an overall time limit. The
// waypoint objective writes it and resets it when it ends.
extern int32_t WaypointObjectiveMode;
