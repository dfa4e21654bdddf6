// Trigger volumes: the box tests, the grid, the per-step queries with their
// enter, hold and leave states, and the events they raise in the scripts.

#include <string>
#include <vector>

#include "frame/script_budget.h"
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

// ---- The step's callback time ----------------------------------------------------------

// Four cars standing in one trigger whose callbacks each take `Cost` ms of
// the budget's clock (the test's, moved on by Spend): the callbacks of a
// step share kTriggerStepTimeMs, the events raised once it is spent wait for
// the next step in the order they came.
class TriggerStepTimeTest : public TriggerTest {
 protected:
  void SetUp() override {
    TriggerTest::SetUp();
    nowNs_ = 0;
    SetScriptBudgetClock(Now);
    lua_register(L(), "Spend", Spend);
    AddBox("Gate", 0, 0, 20);
    ASSERT_EQ(Run("Cars = { [0] = 0, 1, 2, 3 }\n"
                  "Seen = {}; Cost = 60\n"
                  "local function Note(kind) return function(t, car) Seen[#Seen + 1] = kind .. car "
                  "Spend(Cost) end end\n"
                  "Gate = { OnEnter = Note('E'), OnHold = Note('H'), OnLeave = Note('L') }"),
              "");
    BindTriggerTables();
  }
  void TearDown() override {
    SetScriptBudgetClock(nullptr);
    TriggerTest::TearDown();
  }
  static int64_t Now() { return nowNs_; }
  static int Spend(lua_State* s) {
    nowNs_ += int64_t(lua_tonumber(s, 1) * 1e6);
    return 0;
  }
  // One step with every car standing at z (x -15, -5, 5, 15), as the game
  // steps them: the step's callback time begins, then each car is tested.
  // The callbacks called, in order.
  std::string StepCars(float z) {
    EXPECT_EQ(Run("Seen = {}"), "");
    const int64_t before = nowNs_;
    BeginTriggerStep();
    for (int32_t car = 0; car < 4; ++car) {
      const float at[3] = {-15.0f + 10.0f * float(car), 0.0f, z};
      TestObjectTriggers(at, at, kTriggerPlayerCar, cars_[car], &counts_[car], kCarTriggerEntries, "Cars",
                         car);
    }
    EXPECT_LE(nowNs_ - before, (kTriggerStepTimeMs + 60) * 1000000) << "the step's callbacks took too long";
    return Eval("table.concat(Seen, ' ')");
  }

  static int64_t nowNs_;
  TriggerEntry cars_[4][kCarTriggerEntries]{};
  int32_t counts_[4]{};
};
int64_t TriggerStepTimeTest::nowNs_ = 0;

TEST_F(TriggerStepTimeTest, OneStepsCallbacksShareOneAllowanceAndTheRestWaitInOrder) {
  // Two callbacks of 60 ms a step. A hold that still waits is brought up to
  // date, not repeated: every car's hold comes round in turn, and each car
  // sees enter, holds and leave in this order.
  const struct {
    float z;
    const char* seen;
    int32_t waiting;
  } steps[] = {
      {0, "E0 E1", 2},   {0, "E2 E3", 4},   {0, "H0 H1", 4},   {0, "H2 H3", 4}, {100, "H0 H1", 6},
      {100, "H2 H3", 4}, {100, "L0 L1", 2}, {100, "L2 L3", 0}, {100, "", 0},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    EXPECT_EQ(StepCars(s.z), s.seen);
    EXPECT_EQ(PendingTriggerEventCount(), s.waiting);
  }
  EXPECT_TRUE(LogHas("Trigger events: the step's 100 ms of callbacks are spent")) << log_;
  // Quick callbacks all run in their step.
  ASSERT_EQ(Run("Cost = 1"), "");
  EXPECT_EQ(StepCars(0), "E0 E1 E2 E3");
  EXPECT_EQ(StepCars(0), "H0 H1 H2 H3");
  EXPECT_EQ(PendingTriggerEventCount(), 0);
}

TEST_F(TriggerStepTimeTest, WaitingEventsAreBoundedAndGoWithTheTriggers) {
  // One callback spends the step's time; then 1100 objects enter: 1024 wait
  // and the rest are dropped with one line.
  ASSERT_EQ(Run("Cost = 200; Cars = {}; for i = 0, 1099 do Cars[i] = i end"), "");
  const float d[3] = {0, 0, 1};
  for (int32_t i = 0; i < 1100; ++i) FireTriggerEvent(0, kTriggerEntered, "Cars", i, d);
  EXPECT_EQ(PendingTriggerEventCount(), kMaxPendingTriggerEvents);
  EXPECT_EQ(LogCount("Trigger events: 1024 events wait for their callbacks; further ones are dropped"), 1u)
      << log_;
  ASSERT_EQ(Run("Cost = 0; Seen = {}"), "");
  BeginTriggerStep();
  EXPECT_EQ(Eval("#Seen"), "1024");
  EXPECT_EQ(Eval("Seen[1] .. ' ' .. Seen[1024]"), "E1 E1024");
  // Waiting events go with the trigger records.
  ASSERT_EQ(Run("Cost = 200; Seen = {}"), "");
  FireTriggerEvent(0, kTriggerEntered, "Cars", 0, d);
  FireTriggerEvent(0, kTriggerEntered, "Cars", 1, d);
  EXPECT_EQ(PendingTriggerEventCount(), 1);
  g_ScriptWorld.Clear(true, false);
  EXPECT_EQ(PendingTriggerEventCount(), 0);
  BeginTriggerStep();
  EXPECT_EQ(Eval("table.concat(Seen, ' ')"), "E0");
}

}  // namespace
