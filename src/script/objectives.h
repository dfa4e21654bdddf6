#pragma once

#include <cstdint>

// The mission's current objective as the race frame marks it: its marker's
// position and kind. False while no objective is current or it has no
// marker. The objectives follow with the mission goals.
bool CurrentObjectiveMarker(float* position, int32_t* kind);

// A mission objective's events. Every event does nothing unless a kind of
// objective says otherwise.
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
  // The car the objective is about (the player's route guidance leads to
  // it); false when it has none.
  virtual bool GetTargetCar(int32_t* car) const {
    (void)car;
    return false;
  }
};

// The objective the mission runs now, or null (not owned here).
extern MissionObjective* CurrentObjective;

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
