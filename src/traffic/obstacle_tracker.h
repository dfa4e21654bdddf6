#pragma once

#include <cstdint>

#include "state/obstacle_grid.h"

// The obstacle tracker: once per simulation step it lists every object the
// traffic and the AI must reckon with (state/obstacle_grid.h) and compares
// the list with the previous step's. New keys are reported through
// ObstacleAppeared, vanished ones through ObstacleDisappeared, and an object
// whose obstacle state changed through both. Trigger volumes that start or
// stop being listed also mark or unmark the race-line points they cover.
//
// Registered, kind by kind in ascending index:
//   1  race car i (i < CarCount) whose body is enabled
//   2  traffic car i (i < TrafficCarCount) whose body is enabled
//   3  trailer i whose body is enabled and whose slot is in use
//   4  prop i whose body is enabled and whose mass is at least 50
//   5  helicopter i (i < HeliCount) whose body is enabled
//   6  trigger obstacle j, up to the first slot without a record, while its
//      trigger is in use and active
// Trains are not registered.

// Where the reports go: the traffic manager once it exists.
class IObstacleReporter {
 public:
  virtual void ObstacleAppeared(IObstacleBase* obstacle) = 0;
  virtual void ObstacleDisappeared(IObstacleBase* obstacle, int32_t key) = 0;

 protected:
  ~IObstacleReporter() = default;
};

// The reporter of a race without traffic manager: hears nothing.
class DummyReportClass final : public IObstacleReporter {
 public:
  void ObstacleAppeared(IObstacleBase*) override {}
  void ObstacleDisappeared(IObstacleBase*, int32_t) override {}
};

// Never null: a static DummyReportClass until a manager installs itself.
extern IObstacleReporter* ActiveObstacleReporter;
// A reporter that goes away hands the reports back to the dummy (when it
// is the active one).
void RestoreDummyObstacleReporter(const IObstacleReporter* leaving);

// Allocates both lists with room for `capacity` items (the race's traffic
// car capacity plus 360) and empties them; the old lists are freed first.
// Without memory the lists stay empty with capacity 0.
void CreateObstacleGrid(int32_t capacity);
// The current list becomes the previous one (with its count); the current
// list is empty.
void SwapObstacleGrid();
// Appends {key, obstacle} to the current list and writes the key into the
// obstacle; null, and nothing changed, when the list is full.
ObstacleItem* AddObstacleItem(int32_t key, IObstacleBase* obstacle);
// Once per step before the cars are driven: swap, register (unless
// `clearOnly`), report the changes.
void UpdateObstacleTracker(bool clearOnly);
// Merges the current list with the previous one and reports the
// differences. Right after a SwapObstacleGrid it reports every listed
// object as gone (the race unload, the quick restart and the replay do
// that).
void ReportObstacleChanges();
// For a trigger obstacle: sets (or clears) the trigger mark of the three
// race-line points from the one nearest the obstacle within its box
// (searched once, within 500 units; never again when there is none).
void MarkRaceLineNearObstacle(IObstacleBase* obstacle, bool mark);
// Frees the lists.
void FreeObstacleGrid();
