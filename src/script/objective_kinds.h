#pragma once

#include <cstdint>

#include "state/mission_objective.h"
#include "state/race_info.h"

// The kinds of mission objective. Each decides once per simulation step
// whether the player's car does what it asks. Distances between cars are
// between their bodies in body units (a tenth of the world's), rounded to
// whole units; times are seconds. Every kind but the escape and the
// waypoint course is about a target car: while it runs it answers the
// target car and its position (world units) and shows the distance bar
// between the player's car and the target.

class HUDElement;

// Stand in one of the two zones beside the target (the contact zones, a
// factor `ContactSize` of the player's car) for `HoldTime` whole seconds.
class MissObj_Contact : public BaseMissObjective {
 public:
  MissObj_Contact(int32_t target, float holdTime, float size);
  ~MissObj_Contact() override { Release(); }
  void Start() override;
  void Update(float dt) override;
  void Succeed() override;
  int32_t GetGoalIndex() const override { return kGoalObjectiveContact; }
  bool IsAchieved() const override { return State == kObjectiveSucceeded; }
  bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) override;
  bool GetTargetCar(int32_t* car, int32_t* flag) const override;
  bool GetTargetPos(float* position, int32_t* flag) override;
  bool GetContactTarget(int32_t* car, float* size) const override;

  HUDElement* HudMarker = nullptr;
  int32_t Target;
  float HoldTime;  // whole seconds
  float HoldTimer = 0;
  float ContactSize;

 protected:
  void ReleaseRecords() override;
};

// Only marks the target car; never ends by itself.
class MissObj_Marker : public BaseMissObjective {
 public:
  explicit MissObj_Marker(int32_t target) : Target(target) {}
  ~MissObj_Marker() override { Release(); }
  void Start() override;
  int32_t GetGoalIndex() const override { return -1; }
  bool GetTargetCar(int32_t* car, int32_t* flag) const override;
  bool GetTargetPos(float* position, int32_t* flag) override;

  HUDElement* HudMarker = nullptr;
  int32_t Target;

 protected:
  void ReleaseRecords() override;
};

// Wreck the target; farther than `MaxDistance` for longer than `TimeLimit`
// fails. The race's destroy mode is on while it exists.
class MissObj_Destroy : public BaseMissObjective {
 public:
  MissObj_Destroy(int32_t target, float maxDistance, float timeLimit);
  ~MissObj_Destroy() override { Release(); }
  void Start() override;
  void Update(float dt) override;
  void Fail() override;
  int32_t GetGoalIndex() const override { return kGoalObjectiveDestroy; }
  bool IsAchieved() const override { return State == kObjectiveSucceeded; }
  bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) override;
  bool GetTargetCar(int32_t* car, int32_t* flag) const override;
  bool GetTargetPos(float* position, int32_t* flag) override;

  HUDElement* HudMarker = nullptr;
  int32_t Target;
  float MaxDistance;  // rounded
  float TimeLimit;
  float FarTimer = 0;

 protected:
  void ReleaseRecords() override;
};

// Get farther than `EscapeDistance` from the pursuer for `EscapeTime`;
// nearer than `CatchDistance` for `CatchTime` (after a grace of 5 s) fails.
class MissObj_Escape : public BaseMissObjective {
 public:
  MissObj_Escape(int32_t pursuer, float escapeDistance, float escapeTime, float catchDistance,
                 float catchTime);
  ~MissObj_Escape() override { Release(); }
  void Start() override;
  void Update(float dt) override;
  void Fail() override;
  void Succeed() override;
  int32_t GetGoalIndex() const override { return kGoalObjectiveEscape; }
  bool IsAchieved() const override { return State == kObjectiveSucceeded; }
  bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) override;

  int32_t Pursuer;
  float EscapeDistance;  // rounded
  float EscapeTime;
  float Timer = 0;
  float CatchDistance;
  float CatchTime;
  float GraceTimer = 5.0f;
  HUDElement* HudMarker = nullptr;

 protected:
  void ReleaseRecords() override;
};

// Hit the target `RequiredHits` times (the contact code counts the hits);
// the race's hit-count mode is on while it exists.
class MissObj_HitCount : public BaseMissObjective {
 public:
  MissObj_HitCount(int32_t target, int32_t requiredHits);
  ~MissObj_HitCount() override { Release(); }
  void Start() override;
  void Update(float dt) override;
  void Fail() override;
  int32_t GetGoalIndex() const override { return kGoalObjectiveHitCount; }
  bool IsAchieved() const override { return State == kObjectiveSucceeded; }
  bool GetTargetCar(int32_t* car, int32_t* flag) const override;
  bool GetTargetPos(float* position, int32_t* flag) override;

  HUDElement* HudMarker = nullptr;
  int32_t Target;
  int32_t RequiredHits;
  int32_t LastHits = 0;

 protected:
  void ReleaseRecords() override;
};

// Keep between `MinDistance` and `MaxDistance` (0: no limit) of the target:
// too close for `TooCloseTime` or too far for `TooFarTime` fails, so does
// touching the target while too close; observing also fails when the
// player's siren goes on.
class MissObj_Observe : public BaseMissObjective {
 public:
  MissObj_Observe(int32_t target, float minDistance, float maxDistance, float tooCloseTime, float tooFarTime,
                  bool observe, bool showBand);
  ~MissObj_Observe() override { Release(); }
  void Start() override;
  void Update(float dt) override;
  void Fail() override;
  int32_t GetGoalIndex() const override { return ObserveFlag ? kGoalObjectiveObserve : kGoalObjectiveFollow; }
  bool IsAchieved() const override { return State != kObjectiveFailed; }
  bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) override;
  bool GetTargetCar(int32_t* car, int32_t* flag) const override;
  bool GetTargetPos(float* position, int32_t* flag) override;
  void OnCarCollision(int32_t carA, int32_t carB, float strength) override;

  HUDElement* HudMarker = nullptr;
  int32_t Target;
  float MinDistance;  // rounded
  float MaxDistance;  // rounded
  float TooCloseTime;
  float TooFarTime;
  float Timer = 0;
  uint8_t ObserveFlag;  // 1 "Observe", 0 "Follow"
  uint8_t ShowBand;

 protected:
  void ReleaseRecords() override;
};

// Bring the target to a stand: within 8 units and slower than 1 m/s for
// longer than `StopTime`; farther than `MaxDistance` for `TooFarTime`
// fails. The target's AI may spin away from the player meanwhile.
class MissObj_Stop : public BaseMissObjective {
 public:
  MissObj_Stop(int32_t target, float maxDistance, float tooFarTime, float stopTime, float reaction);
  ~MissObj_Stop() override { Release(); }
  void Start() override;
  void Update(float dt) override;
  void Fail() override;
  void Succeed() override;
  int32_t GetGoalIndex() const override { return kGoalObjectiveStop; }
  bool IsAchieved() const override { return State == kObjectiveSucceeded; }
  bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) override;
  bool GetTargetCar(int32_t* car, int32_t* flag) const override;
  bool GetTargetPos(float* position, int32_t* flag) override;

  HUDElement* HudMarker = nullptr;
  int32_t Target;
  float MaxDistance;  // rounded
  float TooFarTime;
  float StopTime;
  float FarTimer = 0;
  float StopTimer = 0;

 protected:
  void ReleaseRecords() override;
};

// Drive through the waypoints of a route of the scenario's waypoint file,
// within an overall time limit (0 none), standing `WaitTime` seconds at
// every waypoint (0: only the last one needs a stop). It owns the race's
// active route while it exists.
class MissObj_WayPoint : public BaseMissObjective {
 public:
  MissObj_WayPoint(int32_t routeIndex, int32_t countLimit, float waitTime, float timeLimit,
                   int32_t startIndex);
  ~MissObj_WayPoint() override { Release(); }
  void Start() override;
  void Update(float dt) override;
  int32_t GetGoalIndex() const override { return kGoalObjectiveWayPoint; }
  bool IsAchieved() const override { return State == kObjectiveSucceeded; }
  bool GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) override;
  bool GetWaypointPos(float* position) override;
  bool GetNextWaypointPos(float* position) override;

  int32_t Route;
  int32_t Current = 0;  // the active-route entry to reach
  float WaitTimer;
  float WaitTime;
  float TimeLimit;

 protected:
  void ReleaseRecords() override;
};

// The player's car, null when the race has none.
struct AutoStruct;
AutoStruct* ObjectivePlayerCar();
