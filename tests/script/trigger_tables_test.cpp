// Trigger tables: the roles their fields give a trigger (object groups,
// obstacles, markers) and the Trigger methods.

#include <vector>

#include "script/trigger_tables.h"
#include "script_fixture.h"
#include "state/dyn_props.h"
#include "world/dyn_objects.h"
#include "world/effects/explosions.h"

namespace {

// Assigns script tables to trigger names, calls BindTriggerTables and checks what the fields
// produced: slots in TriggerObstacles and TriggerMarkers, or group numbers on dynamic props. Boxes
// are added and the script run before the binding, since that call is what turns fields into
// roles. The last test instead calls methods on a trigger's handle and reads the record flags and
// ExplosionList. That list is global, so it is emptied around each test to let counts start at
// zero.
class TriggerTableTest : public script_fixture::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ExplosionList.Count = 0;
  }
  void TearDown() override {
    ExplosionList.Count = 0;
    ScriptTest::TearDown();
  }
  // The index of the obstacle slot of trigger record `record`, or -1.
  static int ObstacleSlotOf(int32_t record) {
    // Used slots lie together at the front, so the first null Record ends the search.
    for (int i = 0; i < kTriggerObstacleSlots && TriggerObstacles[i].Record; ++i)
      if (TriggerObstacles[i].Record == &g_ScriptWorld.Records[record]) return i;
    return -1;
  }
  // Returns the marker's kind, not its slot. Kind 0 is valid, so -1 stands for no marker.
  static int MarkerKindOf(int32_t record) {
    for (int i = 0; i < kTriggerMarkerSlots && TriggerMarkers[i].Record; ++i)
      if (TriggerMarkers[i].Record == &g_ScriptWorld.Records[record]) return TriggerMarkers[i].Kind;
    return -1;
  }
};

TEST_F(TriggerTableTest, FieldsGiveRolesOnlyWithTheirKinds) {
  // Obstacle takes the boolean true; 1 and 'yes' count as true in Lua but are not accepted. Marker
  // takes a number, not the string '1', drops the fraction (2.7 gives 2) and is clamped to 0..5 (9
  // gives 5, -3 gives 0).
  const struct {
    const char* table;
    bool obstacle;
    int marker;
  } cases[] = {
      {"{ Obstacle = true }", true, -1},   {"{ Obstacle = 1 }", false, -1},
      {"{ Obstacle = 'yes' }", false, -1}, {"{ Marker = 9 }", false, 5},
      {"{ Marker = -3 }", false, 0},       {"{ Marker = 2.7 }", false, 2},
      {"{ Marker = '1' }", false, -1},     {"{ Obstacle = true, Marker = 0 }", true, 0},
  };
  for (const auto& c : cases) {
    g_ScriptWorld.Clear(true, false);
    AddBox("Zone", 0, 0);
    ASSERT_EQ(Run(std::string("Zone = ") + c.table), "");
    BindTriggerTables();
    EXPECT_EQ(ObstacleSlotOf(0) == 0, c.obstacle) << c.table;
    EXPECT_EQ(MarkerKindOf(0), c.marker) << c.table;
  }
}

TEST_F(TriggerTableTest, AnObstacleIsTheVolumesBox) {
  const float centre[3] = {10, 20, 30};
  // Three half axes, one per row, with lengths 4, 3 and 2.
  const float axes[9] = {0, 0, 4, 0, 3, 0, -2, 0, 0};  // turned a quarter round y
  L();
  g_ScriptWorld.AddTrigger(centre, axes, kTriggerActive | kTriggerTrafficCar, "Wall");
  ASSERT_EQ(Run("Wall = { Obstacle = true }"), "");
  BindTriggerTables();
  const TriggerObstacle& o = TriggerObstacles[0];
  ASSERT_EQ(o.Record, &g_ScriptWorld.Records[0]);
  EXPECT_EQ(TriggerObstacles[1].Record, nullptr);
  EXPECT_EQ(o.GetObstacleType(), kObstacleTrigger);
  EXPECT_EQ(o.GetPosition().z, 30.0f);
  EXPECT_EQ(o.GetMass(), 50000.0f);
  EXPECT_EQ(o.RaceLineIndex, -1);
  float bounds[6];
  o.GetLocalBounds(bounds);
  // The bounds are in the box's own frame, so they are the axis lengths, minima first, and the
  // turn does not show in them.
  EXPECT_EQ(std::vector<float>(bounds, bounds + 6), (std::vector<float>{-4, -3, -2, 4, 3, 2}));
  EXPECT_FLOAT_EQ(o.Orientation.m[2], 1.0f);  // first row: the first axis, normalised
  // The third row starts at index 6: the axis (-2, 0, 0) divided by its length 2 gives -1.
  EXPECT_FLOAT_EQ(o.Orientation.m[6], -1.0f);
}

TEST_F(TriggerTableTest, ObstaclesAndMarkersFollowTheirRecords) {
  AddBox("Wall", 0, 0);
  ASSERT_EQ(Run("Wall = { Obstacle = true, Marker = 3 }"), "");
  BindTriggerTables();
  for (int i = 0; i < 200; ++i) AddBox(("More" + std::to_string(i)).c_str(), 0, 0);  // the records move
  // Compared with the array's present address, so a slot that kept a pointer from before the
  // growth would fail here.
  EXPECT_EQ(TriggerObstacles[0].Record, &g_ScriptWorld.Records[0]);
  EXPECT_EQ(TriggerMarkers[0].Record, &g_ScriptWorld.Records[0]);
  g_ScriptWorld.Clear(true, false);
  EXPECT_EQ(TriggerObstacles[0].Record, nullptr);
  EXPECT_EQ(TriggerMarkers[0].Record, nullptr);
}

TEST_F(TriggerTableTest, GroupsTagThePropsInsideTheirVolumes) {
  std::vector<Quad> cells(64, Quad{});
  // Index 0 is a real prop, so empty lists need -1; zeroed cells would all seem to hold prop 0.
  for (Quad& q : cells) q.dynHead = q.dynTail = -1;
  QuadGrid.cells = cells.data();
  QuadGrid.cellCount = 64;
  DynProps = new DynProp[3]{};
  DynPropCapacity = DynPropCount = 3;
  const float positions[3][2] = {{100, 100}, {300, 100}, {-3000, -3000}};
  for (int i = 0; i < 3; ++i) {
    DynProps[i].position = Vec3{positions[i][0], 0, positions[i][1]};
    DynProps[i].group = -1;
  }
  // Cells are numbered row * 8 + column: 4 * 8 + 4 = 36 here, and 1 * 8 + 1 = 9 for prop 2. Props
  // in a cell are chained through next until -1.
  cells[36].dynHead = 0;  // props 0 and 1 in the cell at (4, 4)
  DynProps[0].next = 1;
  DynProps[1].next = -1;
  cells[9].dynHead = 2;  // prop 2 at (1, 1)
  DynProps[2].next = -1;

  // Yard reaches from 50 to 150 in x. Prop 1 at x = 300 shares its cell but lies outside, so
  // sharing a cell is not enough to be tagged.
  AddBox("Yard", 100, 100, 50);
  AddBox("Far", -3000, -3000, 50);
  AddBox("Nowhere", 100, 100, 50);
  // 255.9 is cut to 255, the largest group. Nowhere covers the same place as Yard, so a -1 wrongly
  // applied would show on prop 0.
  ASSERT_EQ(Run("Yard = { Group = 255.9 }; Far = { Group = 256 }; Nowhere = { Group = -1 }"), "");
  BindTriggerTables();
  EXPECT_EQ(DynProps[0].group, 255);
  EXPECT_EQ(DynProps[1].group, -1);  // outside the volume
  EXPECT_EQ(DynProps[2].group, -1);  // no group: 256 is out of range

  FreeDynamicProps();
  // The cells belong to a local vector, so the global pointer must not outlive this test.
  QuadGrid.cells = nullptr;
  QuadGrid.cellCount = 0;
}

TEST_F(TriggerTableTest, ActivateDeactivateAndExplode) {
  AddBox("Gate", 100, 200);
  // Two volumes of one name share a handle, so a single call switches both records.
  AddBox("Gate", 300, 200);
  auto active = [](int i) { return (g_ScriptWorld.Records[i].Flags & kTriggerActive) != 0; };
  ASSERT_EQ(Run("Gate:Activate(false)"), "");
  EXPECT_FALSE(active(0));
  EXPECT_FALSE(active(1));
  ASSERT_EQ(Run("Gate:Activate()"), "");
  EXPECT_TRUE(active(0) && active(1));
  ASSERT_EQ(Run("Gate:Deactivate(); Gate:Activate(1)"), "");
  EXPECT_TRUE(active(1));
  // An explicit nil counts as an argument and deactivates, whereas a call without arguments
  // activates.
  ASSERT_EQ(Run("Gate:Activate(nil)"), "");
  EXPECT_FALSE(active(1));

  ASSERT_EQ(Run("Gate:Explode(); Gate:Explode(2.5, false)"), "");
  // One explosion per call, although Gate has two volumes; the first is placed at the first
  // volume, x = 100.
  ASSERT_EQ(ExplosionList.Count, 2);
  const ExplosionRecord& now = ExplosionList.Records[0];
  EXPECT_EQ(now.Cursor, ExplosionTemplateMedium);
  EXPECT_EQ(now.Scale, 5.0f);
  EXPECT_EQ(now.Timer, 0.0f);
  EXPECT_EQ(now.Position[0], 100.0f);
  EXPECT_EQ(now.Orientation[0], 1.0f);
  EXPECT_EQ(ExplosionList.Records[1].Cursor, ExplosionTemplateSmall);
  // A delay is stored as a negative timer: 2.5 becomes -2.5, while no delay gives 0.
  EXPECT_EQ(ExplosionList.Records[1].Timer, -2.5f);
  EXPECT_NE(ErrorOf("Gate:Explode('soon')").find("number expected"), std::string::npos);
  // Called with a dot, the 5 arrives in place of the handle and is refused.
  EXPECT_NE(ErrorOf("Gate.Activate(5)").find("LuaObject expected, got number"), std::string::npos);
}

}  // namespace
