// The hooks WinMain installs: what a lower subsystem asks through them
// reaches the front end and the debug log.
#include <gtest/gtest.h>
#include <lua.h>

#include <string>

#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frontend/fe_interface.h"
#include "game/hooks.h"
#include "hud/hud_startup.h"
#include "platform/log.h"
#include "render/render_hooks.h"
#include "script/script_world.h"
#include "state/car_record.h"
#include "state/race_setup.h"
#include "world/world_hooks.h"

namespace {

class GameHooks : public ::testing::Test {
 protected:
  void SetUp() override { InstallGameHooks(); }
  void TearDown() override {
    delete g_FEInterface;
    g_FEInterface = nullptr;
    MapButtonsTextureName = nullptr;
  }
};

TEST_F(GameHooks, TheMapButtonsFollowTheFrontEndsLanguage) {
  LoadMapButtonsTexture();  // no front-end object: nothing chosen
  EXPECT_EQ(MapButtonsTextureName, nullptr);
  g_FEInterface = new FE_Interface;
  const struct {
    int language;
    const char* file;
  } cases[] = {{2, "stdstuff\\mapbuttons_de.tga"},
               {3, "stdstuff\\mapbuttons_en.tga"},
               {4, "stdstuff\\mapbuttons_fr.tga"}};
  for (const auto& c : cases) {
    g_FEInterface->language = c.language;
    LoadMapButtonsTexture();
    EXPECT_STREQ(MapButtonsTextureName, c.file) << c.language;
  }
}

// The volume options set the menu sounds' volume of the front end's GUI,
// and the career's mission loads reach the script side.
TEST_F(GameHooks, VolumesAndTheCareerReachTheFrontEnd) {
  g_FEInterface = new FE_Interface;
  g_FEInterface->profile.SetGameOption(kGameOptionEffectsVolume, 35);
  ApplyVolumeOptions(1.0f);
  EXPECT_FLOAT_EQ(g_FEInterface->context->volume, 0.35f);
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  g_FEInterface->career->NextLocation = 4;
  g_FEInterface->career->LoadMission(0);
  DebugLogSetCapture(nullptr);
  EXPECT_NE(log.find("LoadMission: "), std::string::npos) << log;
  EXPECT_EQ(g_FEInterface->career->NextLocation, -1);
}

TEST_F(GameHooks, PlatformLinesGoToTheDebugLog) {
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  platform::Log("gfx: %s %d\n", "refused", 3);
  const std::string longLine(700, 'x');  // longer than the formatter's first buffer
  platform::Log("%s\n", longLine.c_str());
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(log, "gfx: refused 3\n" + longLine + "\n");
}

// A knocked prop pays its points to the answerable car; car and trailer
// numbers the tables do not hold do nothing.
TEST_F(GameHooks, TheWorldsCallsReachOnlyCarsTheTableHolds) {
  AutoStruct& car = CarArray[1];
  const auto flags = car.Flags;
  const auto points = car.Rules.CarPoints;
  car.Flags = CF_Computer;
  car.Rules.CarPoints = 0;

  ASSERT_NE(g_WorldHooks.addCarPoints, nullptr);
  g_WorldHooks.addCarPoints(1, 25);
  g_WorldHooks.addCarPoints(-1, 25);
  g_WorldHooks.addCarPoints(kCarSlots, 25);
  EXPECT_EQ(car.Rules.CarPoints, 25);

  ASSERT_NE(g_WorldHooks.wreckCar, nullptr);
  ASSERT_NE(g_WorldHooks.breakAllCarParts, nullptr);
  ASSERT_NE(g_WorldHooks.breakAllTrailerParts, nullptr);
  g_WorldHooks.wreckCar(kCarSlots);
  g_WorldHooks.breakAllCarParts(-1, 0.0f);
  g_WorldHooks.breakAllTrailerParts(1 << 20, 0.0f);

  car.Flags = flags;
  car.Rules.CarPoints = points;
}

// A race from the menus starts with a fresh mission state of its own, into
// which the race load publishes the race.
TEST_F(GameHooks, AMenuRaceStartsWithAFreshMissionState) {
  InitScriptWorld();
  MakeFreshMissionState();
  ASSERT_NE(g_ScriptWorld.State, nullptr);
  lua_pushnumber(g_ScriptWorld.State, 1);
  lua_setglobal(g_ScriptWorld.State, "Leftover");
  RaceSetup setup;
  setup.ChooseOpponents();
  lua_State* L = g_ScriptWorld.State;
  ASSERT_NE(L, nullptr);
  lua_getglobal(L, "Leftover");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_getglobal(L, "Engine");
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 2);
  DestroyScriptWorld();
}

}  // namespace
