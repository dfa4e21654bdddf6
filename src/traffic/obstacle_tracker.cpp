/*
 * Keeps two arrays of obstacle items, one for the running step and one for the step before, and
 * turns their differences into calls on the active reporter. UpdateObstacleTracker drives a step:
 * it exchanges the arrays, refills the current one from the object pools and then merges both by
 * key. The merge works in one pass because items are added in key order. Trigger obstacles found
 * in the merge also set or clear marks on the race line.
 */
#include "traffic/obstacle_tracker.h"

#include <climits>
#include <new>

#include "ai/race_line.h"
#include "cars/trailers.h"
#include "state/car_record.h"
#include "state/traffic_car.h"
#include "state/trigger_records.h"
#include "traffic/helis.h"
#include "world/props.h"

namespace {

DummyReportClass g_DummyReporter;
constexpr float kObstaclePropMinMass = 50.0f;

}  // namespace

IObstacleReporter* ActiveObstacleReporter = &g_DummyReporter;

// A reporter that has already been replaced changes nothing here, so the order in which an old one
// leaves and a new one installs itself does not matter.
void RestoreDummyObstacleReporter(const IObstacleReporter* leaving) {
  if (ActiveObstacleReporter == leaving) ActiveObstacleReporter = &g_DummyReporter;
}

void CreateObstacleGrid(int32_t capacity) {
  FreeObstacleGrid();
  if (capacity <= 0) return;
  ObstacleGrid.Current = new (std::nothrow) ObstacleItem[size_t(capacity)];
  ObstacleGrid.Previous = new (std::nothrow) ObstacleItem[size_t(capacity)];
  if (!ObstacleGrid.Current || !ObstacleGrid.Previous) {
    FreeObstacleGrid();
    return;
  }
  // Capacity is set last, once both arrays exist; while it is 0, AddObstacleItem refuses every
  // item and touches no array.
  ObstacleGrid.Capacity = capacity;
}

void FreeObstacleGrid() {
  delete[] ObstacleGrid.Current;
  delete[] ObstacleGrid.Previous;
  ObstacleGrid = ObstacleGridRecord{};
}

void SwapObstacleGrid() {
  ObstacleItem* const previous = ObstacleGrid.Previous;
  ObstacleGrid.Previous = ObstacleGrid.Current;
  ObstacleGrid.PreviousCount = ObstacleGrid.CurrentCount;
  // The older array is reused without clearing; its stale items lie beyond the count of 0 and are
  // overwritten as new ones are added.
  ObstacleGrid.Current = previous;
  ObstacleGrid.CurrentCount = 0;
}

ObstacleItem* AddObstacleItem(int32_t key, IObstacleBase* obstacle) {
  if (ObstacleGrid.CurrentCount >= ObstacleGrid.Capacity) return nullptr;
  ObstacleItem* item = &ObstacleGrid.Current[ObstacleGrid.CurrentCount++];
  item->Key = key;
  item->Obstacle = obstacle;
  // The state is copied now, so the next step can compare against it even after the object has
  // changed.
  item->State = obstacle->GetObstacleState();
  obstacle->trackerKey = key;
  return item;
}

namespace {

// ReportObstacleChanges needs ascending keys, so the loops must stay in the order of their key
// bases.
void RegisterObstacles() {
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    if (car.Body.enabled) AddObstacleItem(kObstacleKeyCar + i, &car);
  }
  for (int32_t i = 0; i < TrafficCarCount; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    if (car.enabled) AddObstacleItem(kObstacleKeyTrafficCar + i, &car);
  }
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    Haenger& trailer = TrailerArray[i];
    if (trailer.Body.enabled && !trailer.Free) AddObstacleItem(kObstacleKeyTrailer + i, &trailer);
  }
  // Props light enough to push aside (below 50) are no obstacle.
  for (int32_t i = 0; i < kPropPoolSize; ++i) {
    SinglePylon& prop = PropPool.records[i];
    if (prop.inUse && prop.body.enabled && prop.body.mass >= kObstaclePropMinMass)
      AddObstacleItem(kObstacleKeyProp + i, &prop);
  }
  for (int32_t i = 0; i < HeliCount; ++i) {
    AniXBody& heli = HeliArray[i];
    if (heli.enabled) AddObstacleItem(kObstacleKeyHelicopter + i, &heli);
  }
  for (int32_t j = 0; j < kTriggerObstacleSlots; ++j) {
    TriggerObstacle& o = TriggerObstacles[j];
    if (!o.Record) break;
    const uint32_t both = kTriggerInUse | kTriggerActive;
    if ((o.Record->Flags & both) == both) AddObstacleItem(kObstacleKeyTrigger + j, &o);
  }
}

void MarkIfTrigger(IObstacleBase* obstacle, bool mark) {
  if (obstacle->GetObstacleType() == kObstacleTrigger && RaceLine) MarkRaceLineNearObstacle(obstacle, mark);
}

}  // namespace

void UpdateObstacleTracker(bool clearOnly) {
  SwapObstacleGrid();
  if (!clearOnly) RegisterObstacles();
  ReportObstacleChanges();
}

void ReportObstacleChanges() {
  const ObstacleItem* current = ObstacleGrid.Current;
  const ObstacleItem* previous = ObstacleGrid.Previous;
  const int32_t n = ObstacleGrid.CurrentCount, m = ObstacleGrid.PreviousCount;
  int32_t i = 0, j = 0;
  while (i < n || j < m) {
    // An exhausted list counts as INT32_MAX, so the other one drains. With current keys 3, 5 and
    // previous 3, 4: 3 matches, 4 is reported gone, then 5 appears.
    const int32_t a = i < n ? current[i].Key : INT32_MAX;
    const int32_t b = j < m ? previous[j].Key : INT32_MAX;
    if (a < b) {
      ActiveObstacleReporter->ObstacleAppeared(current[i].Obstacle);
      MarkIfTrigger(current[i].Obstacle, true);
      ++i;
    } else if (a > b) {
      ActiveObstacleReporter->ObstacleDisappeared(previous[j].Obstacle, b);
      // This calls into an object listed a step ago, so it must still exist when its disappearance
      // is reported.
      MarkIfTrigger(previous[j].Obstacle, false);
      ++j;
    } else {
      if (current[i].State != previous[j].State) {
        ActiveObstacleReporter->ObstacleDisappeared(previous[j].Obstacle, b);
        ActiveObstacleReporter->ObstacleAppeared(current[i].Obstacle);
      }
      ++i;
      ++j;
    }
  }
}

void MarkRaceLineNearObstacle(IObstacleBase* obstacle, bool mark) {
  auto* trigger = dynamic_cast<TriggerObstacle*>(obstacle);
  if (!trigger || !trigger->Record || !RaceLine || trigger->RaceLineIndex < -1) return;
  // RaceLineIndex holds the search result: -1 not searched yet, -2 no point found, otherwise the
  // first point to mark.
  if (trigger->RaceLineIndex == -1) {
    const Vec3 at = trigger->GetPosition();
    int32_t nearest = -1;
    float nearestSq = 0;
    for (int32_t p = 0; p < RaceLineCount; ++p) {
      const float* pos = RaceLine[p].Pos;
      const Vec3 d{pos[0] - at.x, pos[1] - at.y, pos[2] - at.z};
      const float dd = LengthSq(d);
      // Distances are compared squared: 250000 is 500 * 500.
      if (dd >= 250000.0f || !PointInOrientedBox(trigger->Record->Centre, trigger->Record->HalfAxes, pos))
        continue;
      if (nearest < 0 || dd < nearestSq) {
        nearest = p;
        nearestSq = dd;
      }
    }
    if (nearest < 0) {
      trigger->RaceLineIndex = -2;
      return;
    }
    // The marked run starts two points before the nearest, but not below 0: nearest 7 marks 5 to
    // 7, nearest 1 marks 0 to 2.
    trigger->RaceLineIndex = nearest - 2 > 0 ? nearest - 2 : 0;
  }
  for (int32_t p = trigger->RaceLineIndex; p < trigger->RaceLineIndex + 3 && p < RaceLineCount; ++p)
    RaceLine[p].TriggerMark = mark ? 1 : 0;
}

namespace {

struct ObstacleGridAtExit {
  ~ObstacleGridAtExit() { FreeObstacleGrid(); }
} g_ObstacleGridAtExit;

}  // namespace
