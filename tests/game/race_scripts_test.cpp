// The demo race's scripts: the race load's script steps load the scenario's
// trigger file, and a car driven through the gate by the simulation step is
// seen by the trigger's script, as are its timers' ticks.

#include <gtest/gtest.h>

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
#include "state/show_counts.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/object_list.h"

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
    InitCarArray();
    ScenarioLoaderTest::TearDown();
  }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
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
  g_ScriptWorld.Clear(false, false);
  g_ScriptWorld.Reserve(0, 0);
  ASSERT_TRUE(RunMissionScript("Missions\\DialogFunctions.lua")) << log_;

  ASSERT_TRUE(Load("Demo", 1)) << log_;
  LoadRaceScripts();
  EXPECT_TRUE(LogHas("Script: Dialog functions ready")) << log_;
  EXPECT_FALSE(LogHas("Script error")) << log_;
  EXPECT_EQ(g_ScriptWorld.RecordsUsed, 2);  // the gate and the crates' volume
  EXPECT_EQ(GroupShowCounts[0], 1);
  EXPECT_EQ(MarkerShowCounts[255], 1);

  CarCount = 1;
  CarArray[0].Present = 1;
  CarArray[0].State.Frozen = 1;  // moved by the test, not by its body
  CarArray[0].Flags = 0;         // the player's car
  FrameTime = 0.5f;
  DriveTo(-200);
  for (float x = -150; x <= 150; x += 50) DriveTo(x);
  EXPECT_EQ(LogCount("Script: Gate: entered (pass 1, direction 1.00)"), 1u) << log_;
  EXPECT_EQ(LogCount("Script: Gate: left"), 1u) << log_;
  EXPECT_LT(log_.find("Gate: entered"), log_.find("Gate: left"));

  // Back through the gate the other way, driven by the computer.
  CarArray[0].Flags = CF_Computer;
  for (float x = 150; x >= -150; x -= 50) DriveTo(x);
  EXPECT_EQ(LogCount("Script: Gate: entered (pass 2, direction -1.00)"), 1u) << log_;

  // 15 steps of 0.5 s so far: the start's event text is in the whole
  // screen's HUD.
  const HUDElement* shown = FindHudElement(Views[0].ViewHud, kHudKindEvent);
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ(static_cast<const HUDElement_Event*>(shown)->Text, "Drive the loop!");

  // The other timer ticks at 10 s.
  EXPECT_FALSE(LogHas("Script: Timer:")) << log_;
  for (int i = 0; i < 6; ++i) DriveTo(-200);
  EXPECT_EQ(LogCount("Script: Timer: 10 s of race time"), 1u) << log_;
}

// The crates the demo script adds stand in the volume whose table makes them
// object group 1: the scenario drawing shows them while the group's show
// count is above 0 and leaves them out once it has dropped to 0 or below.
TEST_F(DemoRaceScriptsTest, TheScriptsCratesAreObjectGroupOneAndShowWithIt) {
  const std::filesystem::path& demo = model_fixture::DemoTree();
  ASSERT_FALSE(demo.empty()) << "the demo-data tool did not run";
  testsupport::ScopedCurrentDir inDemo(demo);
  g_ScriptWorld.Clear(false, false);
  g_ScriptWorld.Reserve(0, 0);
  ASSERT_TRUE(Load("Demo", 1)) << log_;
  LoadRaceScripts();
  ASSERT_EQ(DynPropCount, 7) << log_;
  for (int32_t i = 0; i < DynPropCount; ++i) EXPECT_EQ(DynProps[i].group, 1) << i;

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
  EXPECT_EQ(collected(), 7);
  // Hidden twice (what the scripts' ShowGroup(1, false) does to the count),
  // then shown once: still hidden.
  GroupShowCounts[1] = -1;
  EXPECT_EQ(collected(), 0);
  GroupShowCounts[1] = 0;
  EXPECT_EQ(collected(), 0);
  GroupShowCounts[1] = 1;
  EXPECT_EQ(collected(), 7);
}

}  // namespace
