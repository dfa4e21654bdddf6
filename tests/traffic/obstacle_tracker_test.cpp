// The obstacle tracker: the step's lists by key, the reports of what
// appeared, vanished or changed, a full list, the unload's report, and the
// race-line marks of trigger obstacles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ai/track_fixture.h"
#include "cars/car_record.h"
#include "state/obstacle_grid.h"
#include "state/traffic_car.h"
#include "state/trigger_records.h"
#include "traffic/obstacle_tracker.h"
#include "world/props.h"

namespace {

// Records every report as text: "+key" appeared, "-key" vanished.
class Recorder final : public IObstacleReporter {
 public:
  void ObstacleAppeared(IObstacleBase* o) override { log.push_back("+" + std::to_string(o->trackerKey)); }
  void ObstacleDisappeared(IObstacleBase*, int32_t key) override { log.push_back("-" + std::to_string(key)); }
  std::vector<std::string> log;
};

// An obstacle whose state a test sets.
struct Thing final : IObstacleBase {
  int state = 0;
  int GetObstacleType() const override { return kObstacleProp; }
  Vec3 GetPosition() const override { return Vec3{0, 0, 0}; }
  Vec3 GetVelocity() const override { return Vec3{0, 0, 0}; }
  const Mat3* GetOrientation() const override { return nullptr; }
  float GetMass() const override { return 100; }
  void GetLocalBounds(float* b) const override {
    for (int i = 0; i < 6; ++i) b[i] = 0;
  }
  int GetObstacleState() const override { return state; }
};

std::string Key(int32_t k) {
  return std::to_string(k);
}

class ObstacleTrackerTest : public track_fixture::TrackDataTest {
 protected:
  void SetUp() override {
    TrackDataTest::SetUp();
    InitCarArray();
    CarCount = 0;
    ActiveObstacleReporter = &recorder_;
    CreateObstacleGrid(8);
  }
  void TearDown() override {
    FreeObstacleGrid();
    ActiveObstacleReporter = &dummy_;
    TrafficCarArray = nullptr;
    TrafficCarCount = 0;
    for (TriggerObstacle& o : TriggerObstacles) o = TriggerObstacle{};
    CarCount = 0;
    InitCarArray();
    TrackDataTest::TearDown();
  }
  // One step listing `things` under the keys 0x40000 + their index.
  void List(std::vector<Thing*> things) {
    SwapObstacleGrid();
    for (Thing* t : things) AddObstacleItem(kObstacleKeyProp + int32_t(t - things_), t);
    ReportObstacleChanges();
  }
  Thing things_[4];
  Recorder recorder_;
  DummyReportClass dummy_;
};

TEST_F(ObstacleTrackerTest, ReportsWhatAppearsVanishesAndChangesInKeyOrder) {
  Thing* a = &things_[0];
  Thing* b = &things_[1];
  Thing* c = &things_[2];
  const std::string ka = Key(kObstacleKeyProp), kb = Key(kObstacleKeyProp + 1),
                    kc = Key(kObstacleKeyProp + 2);
  List({a, c});
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"+" + ka, "+" + kc}));
  recorder_.log.clear();
  List({a, c});  // unchanged: nothing to say
  EXPECT_TRUE(recorder_.log.empty());
  c->state = 1;
  List({a, b, c});  // b new, c changed: gone first, then back
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"+" + kb, "-" + kc, "+" + kc}));
  recorder_.log.clear();
  List({b});
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"-" + ka, "-" + kc}));
  recorder_.log.clear();
  // The unload: swap and report lists everything as gone.
  SwapObstacleGrid();
  ReportObstacleChanges();
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"-" + kb}));
}

TEST_F(ObstacleTrackerTest, RegistersEnabledCarsAndTrafficUnderTheirKeysAndDropsWhatDoesNotFit) {
  CarCount = 3;
  for (int i = 0; i < 3; ++i) CarArray[i].Body.enabled = i != 1;
  std::vector<TrafficCar> traffic(10);
  for (TrafficCar& t : traffic) t.enabled = 1;
  traffic[2].enabled = 0;
  TrafficCarArray = traffic.data();
  TrafficCarCount = 10;
  UpdateObstacleTracker(false);
  // Capacity 8: the two cars and the first six enabled traffic cars.
  ASSERT_EQ(ObstacleGrid.CurrentCount, 8);
  const int32_t keys[] = {0x10000, 0x10002, 0x20000, 0x20001, 0x20003, 0x20004, 0x20005, 0x20006};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ObstacleGrid.Current[i].Key, keys[i]) << i;
  EXPECT_EQ(CarArray[2].trackerKey, 0x10002);
  // A car that goes makes room: the next traffic car is listed, the car
  // reported gone.
  recorder_.log.clear();
  CarArray[0].Body.enabled = 0;
  UpdateObstacleTracker(false);
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"-65536", "+" + Key(0x20007)}));
}

// Props in use with an enabled body are listed from a mass of 50 on, after
// the trailers and before the helicopters.
TEST_F(ObstacleTrackerTest, PropsFromAMassOf50AreListedUnderTheirPoolIndex) {
  struct Case {
    int16_t inUse;
    uint8_t enabled;
    float mass;
    bool listed;
  };
  const Case cases[] = {{1, 1, 49.9f, false},
                        {1, 1, 50.0f, true},
                        {1, 0, 500.0f, false},
                        {0, 1, 500.0f, false},
                        {1, 1, 800.0f, true}};
  for (int i = 0; i < 5; ++i) {
    SinglePylon& p = PropPool.records[i];
    p.inUse = cases[i].inUse;
    p.body.enabled = cases[i].enabled;
    p.body.mass = cases[i].mass;
  }
  CarCount = 1;
  CarArray[0].Body.enabled = 1;
  UpdateObstacleTracker(false);
  std::vector<int32_t> keys;
  for (int32_t i = 0; i < ObstacleGrid.CurrentCount; ++i) keys.push_back(ObstacleGrid.Current[i].Key);
  EXPECT_EQ(keys, (std::vector<int32_t>{0x10000, 0x40001, 0x40004}));
  EXPECT_EQ(PropPool.records[4].trackerKey, 0x40004);
  for (int i = 0; i < 5; ++i) {
    SinglePylon& p = PropPool.records[i];
    p.inUse = 0;
    p.body.enabled = 0;
    p.body.mass = 0;
  }
}

TEST_F(ObstacleTrackerTest, ATriggerMarksTheRaceLineNearItOnceAndOneFarAwayIsSearchedOnce) {
  LoadLine(testsupport::MakeRaceLine(track_fixture::StraightAlongZ(20, 100), false));
  TriggerRecord near{}, far{};
  const float halfAxes[9] = {100, 0, 0, 0, 50, 0, 0, 0, 150};
  for (int k = 0; k < 9; ++k) near.HalfAxes[k] = far.HalfAxes[k] = halfAxes[k];
  near.Centre[2] = 1000;  // covers points 9, 10 and 11
  far.Centre[0] = 5000;
  near.Flags = far.Flags = kTriggerInUse | kTriggerActive;
  TriggerObstacles[0].Record = &near;
  TriggerObstacles[1].Record = &far;
  UpdateObstacleTracker(false);
  EXPECT_EQ(TriggerObstacles[0].RaceLineIndex, 8);  // nearest 10, from 2 before it
  for (int32_t p = 0; p < RaceLineCount; ++p) EXPECT_EQ(RaceLine[p].TriggerMark, p >= 8 && p <= 10) << p;
  EXPECT_EQ(TriggerObstacles[1].RaceLineIndex, -2);
  // Switched off: gone from the list, its marks cleared; the far one is not
  // searched again (a point moved under it would stay unmarked).
  near.Flags &= ~kTriggerActive;
  RaceLine[19].Pos[0] = 5000;
  far.Flags &= ~kTriggerActive;
  UpdateObstacleTracker(false);
  for (int32_t p = 0; p < RaceLineCount; ++p) EXPECT_EQ(RaceLine[p].TriggerMark, 0) << p;
  far.Flags |= kTriggerActive;
  UpdateObstacleTracker(false);
  EXPECT_EQ(RaceLine[19].TriggerMark, 0);
  EXPECT_EQ(TriggerObstacles[1].RaceLineIndex, -2);
}

}  // namespace
