// The demo race's scripts: the race load's script steps load the scenario's
// trigger file, and a car driven through the gate by the simulation step is
// seen by the trigger's script, as are its timers' ticks.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <cstring>

#include "../render/models/demo_tree.h"
#include "../world/loader_fixture.h"
#include "cars/car_record.h"
#include "game/frame_order.h"
#include "game/race_load.h"
#include "hud/event_text.h"
#include "script/script_world.h"
#include "state/car_record.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/show_counts.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/object_list.h"
#include "world/named_objects.h"

namespace {

class DemoRaceScriptsTest : public loader_fixture::ScenarioLoaderTest {
 protected:
  void SetUp() override {
    ScenarioLoaderTest::SetUp();
    InitCarArray();
    InitScriptWorld();
  }
  void TearDown() override {
    EXPECT_FALSE(LogHas("Script error")) << log_;
    Views[0].ViewHud.DeleteElements();
    DestroyScriptWorld();
    CarCount = 0;
    FrameTime = 0.0f;
    ResetRaceInfo();
    InitCarArray();
    ScenarioLoaderTest::TearDown();
  }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  }
  // The race's one car: the player's, moved by the test, not by its body.
  void OnePlayerCar() {
    CarCount = 1;
    CarArray[0].SlotIndex = 0;
    CarArray[0].Present = 1;
    CarArray[0].State.Frozen = 1;
    CarArray[0].Flags = 0;
  }
  // One step of car 0 to x on the loop's first straight.
  void DriveTo(float x) {
    AutoStruct& car = CarArray[0];
    car.Pos[0] = x;
    car.Pos[2] = -1848.0f;
    SimulationStep();
  }
};

TEST_F(DemoRaceScriptsTest, ACarThroughTheGateIsSeenByTheScript) {
  const std::filesystem::path& demo = model_fixture::DemoTree();
  ASSERT_FALSE(demo.empty()) << "the demo-data tool did not run";
  testsupport::ScopedCurrentDir inDemo(demo);

  // The front end's fresh mission state with the dialog helpers.
  MakeFreshMissionState();
  ASSERT_TRUE(RunMissionScript("Missions\\DialogFunctions.lua")) << log_;

  ASSERT_TRUE(Load("Demo", 1)) << log_;
  OnePlayerCar();
  std::snprintf(RaceInfo.Entries[0].DriverName, sizeof RaceInfo.Entries[0].DriverName, "Tester");
  RaceInfo.TotalLaps = 2;
  LoadRaceScripts();
  EXPECT_TRUE(LogHas("Script: Dialog functions ready")) << log_;
  EXPECT_TRUE(LogHas("Script: Race: 2 laps, 1 cars, ")) << log_;
  EXPECT_FALSE(LogHas("Script error")) << log_;
  EXPECT_EQ(g_ScriptWorld.RecordsUsed, 2);
  // The added crates stand in the hidden group 1.
  int32_t grouped = 0;
  for (int32_t i = 0; i < DynPropCount; ++i) grouped += DynProps[i].group == 1;
  EXPECT_EQ(grouped, 6);
  EXPECT_EQ(GroupShowCounts[1], 0);
  EXPECT_EQ(MarkerShowCounts[255], 1);

  FrameTime = 0.5f;
  DriveTo(-200);
  for (float x = -150; x <= 150; x += 50) DriveTo(x);
  EXPECT_EQ(LogCount("Script: Gate: entered (pass 1, direction 1.00)"), 1u) << log_;
  EXPECT_EQ(LogCount("Script: Gate: left"), 1u) << log_;
  EXPECT_LT(log_.find("Gate: entered"), log_.find("Gate: left"));
  EXPECT_EQ(LogCount("Script: Gate: the crates are shown"), 1u) << log_;
  EXPECT_TRUE(LogHas("Script: Gate: car 0 (Tester) in lap 0 of 2, speed marker at 80 km/h")) << log_;
  EXPECT_EQ(GroupShowCounts[1], 1);
  EXPECT_EQ(CarArray[0].Script.SpeedMarkerShown, 1);
  EXPECT_EQ(CarArray[0].Script.SpeedMarkerValue, 80.0f);

  // Back through the gate the other way, driven by the computer.
  CarArray[0].Flags = CF_Computer;
  for (float x = 150; x >= -150; x -= 50) DriveTo(x);
  EXPECT_EQ(LogCount("Script: Gate: entered (pass 2, direction -1.00)"), 1u) << log_;
  EXPECT_EQ(GroupShowCounts[1], 1) << "shown once";

  // 15 steps of 0.5 s so far: the start's event text is in the whole
  // screen's HUD.
  const HUDElement* shown = FindHudElement(Views[0].ViewHud, kHudKindEvent);
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ(static_cast<const HUDElement_Event*>(shown)->Text, "Drive the loop!");

  // The other timer ticks at 10 s and raises the named door 8 m.
  const int32_t door = FindNamedObject("Door");
  ASSERT_GE(door, 0);
  EXPECT_FALSE(LogHas("Script: Timer:")) << log_;
  for (int i = 0; i < 6; ++i) DriveTo(-200);
  EXPECT_EQ(LogCount("Script: Timer: 10 s of race time, the door goes up"), 1u) << log_;
  const MovedObject& m = MovedObjects[door];
  EXPECT_NEAR(m.targetPosition.y - m.referencePosition.y, 80.0f, 1e-3f);
  EXPECT_FALSE(LogHas("Script error")) << log_;
}

// The crates the demo script adds stand in the volume whose table makes them
// object group 1: the scenario drawing shows them while the group's show
// count is above 0 and leaves them out once it has dropped to 0 or below.
// The count moves only through the script's Engine.ShowGroup.
TEST_F(DemoRaceScriptsTest, TheScriptsCratesAreObjectGroupOneAndShowWithIt) {
  const std::filesystem::path& demo = model_fixture::DemoTree();
  ASSERT_FALSE(demo.empty()) << "the demo-data tool did not run";
  testsupport::ScopedCurrentDir inDemo(demo);
  MakeFreshMissionState();
  ASSERT_TRUE(RunMissionScript("Missions\\DialogFunctions.lua")) << log_;
  ASSERT_TRUE(Load("Demo", 1)) << log_;
  OnePlayerCar();
  LoadRaceScripts();
  int32_t grouped = 0;
  for (int32_t i = 0; i < DynPropCount; ++i) grouped += DynProps[i].group == 1;
  ASSERT_EQ(grouped, 6) << log_;

  // Looking at them from the road, 500 units away.
  loader_fixture::AimViewAlongZ(317, 150, -1848 - 135 - 500);
  auto collected = [] {
    ViewRecord& v = Views[0];
    std::memcpy(v.CamPrevPos, v.CamPos, sizeof v.CamPos);
    CollectVisibleQuads(LevelViewRange(v));
    CollectLevelObjects(true);
    int n = 0;
    for (int32_t i = 0; i < ObjectDrawCount; ++i)
      n += (ObjectDrawList[i].value & ~0xFFFF) == kDrawDynamicProp;
    return n;
  };
  auto run = [this](const char* chunk) {
    lua_State* L = g_ScriptWorld.State;
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(luaL_loadstring(L, chunk), 0);
    ASSERT_TRUE(ScriptPCall(L, 0, 0, "test")) << log_;
  };
  // The script hid the group at load.
  EXPECT_EQ(GroupShowCounts[1], 0);
  const int hidden = collected();
  // A car through the gate shows it.
  FrameTime = 0.5f;
  DriveTo(-200);
  for (float x = -150; x <= 150; x += 50) DriveTo(x);
  EXPECT_EQ(GroupShowCounts[1], 1);
  EXPECT_EQ(collected(), hidden + grouped);
  // Hidden twice, then shown once: still hidden.
  run("Engine.ShowGroup(1, false) Engine.ShowGroup(1, false)");
  EXPECT_EQ(collected(), hidden);
  run("Engine.ShowGroup(1, true)");
  EXPECT_EQ(GroupShowCounts[1], 0);
  EXPECT_EQ(collected(), hidden);
  run("Engine.ShowGroup(1, true)");
  EXPECT_EQ(collected(), hidden + grouped);
}

}  // namespace
