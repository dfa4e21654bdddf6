// Trigger volumes: the box tests, the grid, the per-step queries with their
// enter, hold and leave states, and the events they raise in the scripts.

#include <string>
#include <vector>

#include "script/trigger_tables.h"
#include "script_fixture.h"

namespace {

using script_fixture::ScriptTest;

struct Vec {
  float x, y, z;
};

class TriggerTest : public ScriptTest {
 protected:
  // One step of a moving object from `from` to `to`; the entries afterwards
  // as "trigger:state" pairs.
  std::string Step(Vec from, Vec to, uint32_t category = kTriggerPlayerCar) {
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    count_ = QueryTriggers(a, b, category, entries_, count_, capacity_);
    std::string s;
    for (int32_t i = 0; i < count_; ++i)
      s += (s.empty() ? "" : " ") + std::to_string(entries_[i].Trigger) + ":" +
           std::to_string(entries_[i].State);
    return s;
  }

  TriggerEntry entries_[kCarTriggerEntries] = {};
  int32_t count_ = 0;
  int32_t capacity_ = kCarTriggerEntries;
};

TEST(TriggerGeometry, PointsAndSegments) {
  TriggerRecord r{};
  const float axes[9] = {10, 0, 0, 0, 5, 0, 0, 0, 1};  // thin along z
  std::copy(axes, axes + 9, r.HalfAxes);
  const float inside[3] = {9, 4, 1}, outside[3] = {10.5f, 0, 0};
  EXPECT_TRUE(TriggerContainsPoint(r, inside));
  EXPECT_FALSE(TriggerContainsPoint(r, outside));
  const float before[3] = {0, 0, -50}, after[3] = {0, 0, 50}, beside[3] = {30, 0, 50};
  EXPECT_TRUE(SegmentHitsTrigger(before, after, r));    // crosses within the step
  EXPECT_FALSE(SegmentHitsTrigger(before, beside, r));  // passes beside the box
  EXPECT_TRUE(SegmentHitsTrigger(inside, inside, r));   // standing still inside
  const float edge[3] = {10, 0, 0};
  EXPECT_TRUE(SegmentHitsTrigger(edge, after, r));  // boundaries count
  const float nan[3] = {std::nanf(""), 0, 0};
  EXPECT_FALSE(SegmentHitsTrigger(nan, after, r));
  TriggerRecord flat = r;
  flat.HalfAxes[8] = 0;  // no depth: holds no point
  EXPECT_FALSE(SegmentHitsTrigger(before, after, flat));
  EXPECT_FALSE(TriggerContainsPoint(flat, inside));
}

TEST(TriggerGeometry, CellRangeIsClampedToTheGrid) {
  const float axes[9] = {600, 0, 0, 0, 10, 0, 0, 0, 100};
  const float centre[3] = {0, 0, 0};
  TriggerCellRange r = GetTriggerCellRange(axes, centre, 8, 8);
  EXPECT_EQ(r.FirstColumn, 3);
  EXPECT_EQ(r.LastColumn, 4);
  EXPECT_EQ(r.FirstRow, 3);
  EXPECT_EQ(r.LastRow, 4);
  EXPECT_EQ(r.CellCount, 4);
  const float far[3] = {1e9f, 0, -1e9f};
  r = GetTriggerCellRange(axes, far, 8, 8);
  EXPECT_EQ(r.FirstColumn, 7);
  EXPECT_EQ(r.FirstRow, 0);
  EXPECT_EQ(r.CellCount, 1);
}

TEST(TriggerSets, DiffKeepsOrderAndCapacity) {
  struct Case {
    std::vector<int32_t> touched;
    std::vector<TriggerEntry> before;
    int32_t capacity;
    std::vector<TriggerEntry> after;
  };
  const Case cases[] = {
      {{2, 5}, {}, 8, {{2, 0}, {5, 0}}},
      {{2, 5}, {{2, 0}, {5, 1}}, 8, {{2, 1}, {5, 1}}},
      {{5}, {{2, 1}, {5, 1}}, 8, {{2, 2}, {5, 1}}},
      {{5}, {{2, 2}, {5, 1}}, 8, {{5, 1}}},  // left last step: dropped
      {{1, 3, 9}, {{3, 1}}, 8, {{1, 0}, {3, 1}, {9, 0}}},
      {{1, 2, 3}, {{3, 1}, {4, 1}}, 2, {{3, 1}, {4, 2}}},  // full: 1 and 2 wait
      {{1, 2, 3}, {{3, 1}, {4, 2}}, 2, {{1, 0}, {3, 1}}},  // 4 freed a place
  };
  for (const Case& c : cases) {
    std::vector<TriggerEntry> entries(size_t(c.capacity));
    std::copy(c.before.begin(), c.before.end(), entries.begin());
    const int32_t n = DiffTriggerSets(c.touched.data(), int32_t(c.touched.size()), entries.data(),
                                      int32_t(c.before.size()), c.capacity);
    ASSERT_EQ(n, int32_t(c.after.size()));
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(entries[size_t(i)].Trigger, c.after[size_t(i)].Trigger) << i;
      EXPECT_EQ(entries[size_t(i)].State, c.after[size_t(i)].State) << i;
    }
  }
}

TEST_F(TriggerTest, AThinVolumeCrossedInOneStepEntersThenLeaves) {
  const float centre[3] = {0, 0, 0};
  const float axes[9] = {50, 0, 0, 0, 50, 0, 0, 0, 1};
  L();
  ASSERT_EQ(g_ScriptWorld.AddTrigger(centre, axes, kTriggerActive | kTriggerPlayerCar, "Gate"), 0);
  EXPECT_EQ(Step({0, 0, -40}, {0, 0, 40}), "0:0");
  EXPECT_EQ(Step({0, 0, 40}, {0, 0, 120}), "0:2");
  EXPECT_EQ(Step({0, 0, 120}, {0, 0, 200}), "");
}

TEST_F(TriggerTest, VolumesOfOneNameActAsOneTrigger) {
  AddBox("Road", 0, 0, 20);
  AddBox("Road", 0, 40, 20);
  EXPECT_EQ(g_ScriptWorld.Records[1].First, 0);
  EXPECT_EQ(Step({0, 0, -10}, {0, 0, 0}), "0:0");
  EXPECT_EQ(Step({0, 0, 0}, {0, 0, 30}), "0:1");  // into the second volume
  EXPECT_EQ(Step({0, 0, 30}, {0, 0, 50}), "0:1");
  EXPECT_EQ(Step({0, 0, 65}, {0, 0, 100}), "0:2");
}

TEST_F(TriggerTest, CategoriesAndTheActiveBitFilter) {
  AddBox("TrafficOnly", 0, 0, 20, kTriggerActive | kTriggerTrafficCar);
  AddBox("Sleeping", 100, 0, 20, kTriggerPlayerCar);
  EXPECT_EQ(Step({0, 0, 0}, {0, 0, 1}), "");
  EXPECT_EQ(Step({0, 0, 0}, {0, 0, 1}, kTriggerTrafficCar), "0:0");
  count_ = 0;
  EXPECT_EQ(Step({100, 0, 0}, {100, 0, 1}), "");
  EXPECT_FALSE(SetTriggerActive(1, true));
  EXPECT_EQ(Step({100, 0, 0}, {100, 0, 1}), "1:0");  // standing inside: entered at the next step
  EXPECT_TRUE(SetTriggerActive(1, false));
  EXPECT_EQ(Step({100, 0, 0}, {100, 0, 1}), "1:2");
}

TEST_F(TriggerTest, AFullListLetsNewTriggersWait) {
  capacity_ = kVehicleTriggerEntries;
  for (int i = 0; i < 6; ++i) AddBox(("V" + std::to_string(i)).c_str(), 0, 0, 20);
  EXPECT_EQ(Step({0, 0, 0}, {0, 0, 1}), "0:0 1:0 2:0 3:0");
  SetTriggerActive(1, false);
  EXPECT_EQ(Step({0, 0, 0}, {0, 0, 1}), "0:1 1:2 2:1 3:1");
  EXPECT_EQ(Step({0, 0, 0}, {0, 0, 1}), "0:1 2:1 3:1 4:0");
}

TEST_F(TriggerTest, ObjectsOutsideTheGridSeeNothingVolumesOutsideItAreClampedIn) {
  AddBox("FarAway", 9000, 500, 20);  // beyond the 8 x 8 grid: linked into its last column
  EXPECT_EQ(g_ScriptWorld.LinksUsed, 1);
  EXPECT_EQ(Step({9000, 0, 500}, {9000, 0, 501}), "");
  AddBox("Edge", 3000, 0, 2000);
  EXPECT_EQ(Step({3500, 0, 0}, {3500, 0, 1}), "1:0");
}

// ---- Events ---------------------------------------------------------------------------

class TriggerEventTest : public TriggerTest {
 protected:
  void SetUp() override {
    TriggerTest::SetUp();
    AddBox("Gate", 0, 0, 20);
    ASSERT_EQ(Run("Cars = { [0] = 'car0', [1] = 'car1' }\n"
                  "Seen = ''\n"
                  "Gate = { OnEnter = function(t, o, d) Seen = Seen .. 'E' .. tostring(o) .. "
                  "string.format('%.1f', d) "
                  "end,\n"
                  "         OnLeave = function(t, o, d) Seen = Seen .. 'L' .. t:Type() end }\n"),
              "");
    BindTriggerTables();
  }
  void Move(Vec from, Vec to, int32_t car = 1) {
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    TestObjectTriggers(a, b, kTriggerPlayerCar, entries_, &count_, capacity_, "Cars", car);
  }
};

TEST_F(TriggerEventTest, CallbacksGetTheHandleTheObjectAndTheDirection) {
  Move({0, 0, -30}, {0, 0, -10});  // along the third axis
  Move({0, 0, -10}, {0, 0, 0});    // no OnHold: nothing
  Move({0, 0, 0}, {0, 0, 40});
  Move({0, 0, 40}, {0, 0, 60});
  EXPECT_EQ(Eval("Seen"), "Ecar11.0LTrigger");
  Move({-40, 0, 0}, {0, 0, 0}, 0);  // across: direction 0
  EXPECT_EQ(Eval("Seen"), "Ecar11.0LTriggerEcar00.0");
}

TEST_F(TriggerEventTest, CallbacksAreLookedUpOnceAndErrorsAreDropped) {
  Move({0, 0, -30}, {0, 0, 0});
  ASSERT_EQ(Run("Gate.OnEnter = function() error('late') end"), "");
  Move({0, 0, 40}, {0, 0, 60});
  Move({0, 0, 60}, {0, 0, 0});
  EXPECT_EQ(Eval("Seen"), "Ecar11.0LTriggerEcar1-1.0");  // the first look-up holds
  // A new table in the trigger's name is bound anew, its callbacks looked up again.
  ASSERT_EQ(Run("Gate = { OnEnter = function() error('late') end }"), "");
  BindTriggerTables();
  EXPECT_EQ(Eval("Gate:Type()"), "Trigger");
  Move({0, 0, 60}, {0, 0, 80});
  Move({0, 0, 80}, {0, 0, 0});
  EXPECT_TRUE(LogHas("Script error in OnEnter of trigger \"Gate\": [string \"test\"]:1: late")) << log_;
  // A script that replaced Cars with something else passes that along.
  ASSERT_EQ(Run("Cars = 5; Gate = { OnLeave = function(t, o) Seen = tostring(o) end }"), "");
  BindTriggerTables();
  Move({0, 0, 60}, {0, 0, 80});
  EXPECT_EQ(Eval("Seen"), "5");
}

TEST_F(TriggerEventTest, NoStateNoRecordNoCall) {
  FireTriggerEvent(7, 0, "Cars", 0, nullptr);  // no such record
  FireTriggerEvent(-1, 0, "Cars", 0, nullptr);
  FireTriggerEvent(0, 5, "Cars", 0, nullptr);  // no such kind
  EXPECT_EQ(Eval("Seen"), "");
  g_ScriptWorld.Clear(false, false);
  const float d[3] = {0, 0, 1};
  FireTriggerEvent(0, 0, "Cars", 0, d);
}

}  // namespace
