// The race loader: the demo race loads on the loader thread and its cars
// stand on the grid; the hand-shake, the minimum duration on the installed
// clock, the failure path, the quick restart's comparison of the entries and
// the unload.
#include <gtest/gtest.h>
#include <lua.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "../world/loader_fixture.h"
#include "ai/race_line.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "hud/hud_element.h"
#include "hud/race_hud.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "race/race_input.h"
#include "race/race_load_steps.h"
#include "race_load_fixture.h"
#include "render/models/instance_queue.h"
#include "script/script_world.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/object_list.h"

namespace {

using race_load_fixture::DemoRaceTest;

// A clock on which the load seems to take 1.5 s: the first reading is 0,
// every later one 1500 ms plus what was slept.
class SlowLoadClock final : public platform::Clock {
 public:
  uint32_t Milliseconds() override { return readings_++ == 0 ? 0 : 1500 + slept_.load(); }
  int64_t PerfCounter() override { return int64_t(Milliseconds()) * 1000; }
  int64_t PerfFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override { slept_ += ms; }
  uint32_t slept() const { return slept_.load(); }

 private:
  std::atomic<int> readings_{0};
  std::atomic<uint32_t> slept_{0};
};

TEST_F(DemoRaceTest, DemoRaceLoadsOnTheLoaderThread) {
  // What the race frame kept from before: the pause with its time in the
  // menu, and a mirror asked for by a target behind. (The demo's script
  // asks for the mirror again once it is loaded.)
  EngineLink.Paused = 1;
  PauseMenuTimer = 4.5f;
  MirrorTargetBehind = MirrorTargetBehindPrev = 1;
  const uint32_t start = platform::TimeGetTime();
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  EXPECT_FALSE(LoaderFailed.load());
  EXPECT_FALSE(RaceUnloaded);
  EXPECT_EQ(CarCount, 2);
  EXPECT_TRUE(ScenarioLoaded.load());
  // The load lasted its 4 s on the manual clock.
  EXPECT_GE(platform::TimeGetTime() - start, 4000u);
  for (int i = 0; i < 2; ++i) {
    const AutoStruct& car = CarArray[i];
    EXPECT_GE(car.Models.BodyModel, 0) << i;
    EXPECT_EQ(car.Body.worldSlot >= 0, true) << i;
    EXPECT_EQ(car.Race.Position, i + 1);
    EXPECT_TRUE(car.Flags & CF_StartHold);
  }
  EXPECT_GE(CarArray[0].Models.CockpitModel, 0);  // the player's car
  EXPECT_EQ(CarArray[1].Models.CockpitModel, -1);
  EXPECT_EQ(RaceState, 0);
  EXPECT_TRUE(LogHas("RaceLoad: level")) << log_;
  // The race frame starts afresh.
  EXPECT_EQ(EngineLink.Paused, 0);
  EXPECT_EQ(PauseMenuTimer, 0.0f);
  EXPECT_EQ(MirrorTargetBehind, 0);
  EXPECT_EQ(MirrorTargetBehindPrev, 0);
}

// The front end's fresh mission state gets the race: the scenario's script
// sees the race globals and the named objects when it is loaded.
TEST_F(DemoRaceTest, TheRaceIsPublishedIntoTheFreshMissionState) {
  MakeFreshMissionState();
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  EXPECT_TRUE(LogHas("Script: Race: 1 laps, 2 cars, ")) << log_;
  EXPECT_FALSE(LogHas("Script error")) << log_;
  lua_State* L = g_ScriptWorld.State;
  ASSERT_NE(L, nullptr);
  for (const char* name : {"RaceInfos", "Door", "Barrel"}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isuserdata(L, -1)) << name;
    lua_pop(L, 1);
  }
}

TEST_F(DemoRaceTest, TheDemoRaceCountsDownToGoOverItsHud) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  testsupport::SkipStartFlight();
  HUDList& list = Views[0].ViewHud;
  ASSERT_NE(list.Head, nullptr);
  EXPECT_EQ(list.Head->Kind, kHudKindCountdown) << "the countdown heads the list, drawn on top";
  EXPECT_EQ(list.CountdownHold, 1);

  FrameTime = 0.125f;
  for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
  for (int frame = 1; frame <= 31; ++frame) RaceFrame();
  EXPECT_EQ(RaceState, 0);
  EXPECT_EQ(list.CountdownHold, 0);
  EXPECT_GT(list.Alpha, 0.0f);
  RaceFrame();
  EXPECT_EQ(RaceState, 1) << "the cars start";
  for (int frame = 33; frame <= 40; ++frame) RaceFrame();
  EXPECT_EQ(FindHudElement(list, kHudKindCountdown), nullptr) << "gone a second after \"GO!\"";
  EXPECT_NE(list.Head, nullptr) << "the rest of the HUD stays";
  for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
}

TEST_F(DemoRaceTest, CarsSettleOnTheirWheelsOnTheGrid) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  ASSERT_NE(CurrentPhysicsWorld, nullptr);
  // The simulation step holds them with the brake until the start.
  FrameTime = 0.02f;
  for (int step = 0; step < 150; ++step) SimulationStep();
  for (int i = 0; i < CarCount; ++i) {
    const AutoStruct& car = CarArray[i];
    EXPECT_EQ(car.Flags & 0xF, 0xFu) << "car " << i << " is not on its four wheels";
    EXPECT_LT(car.State.Speed, 0.5f) << i;
    // Every spring rests between its extended and compressed length.
    for (int w = 0; w < car.Models.WheelCount; ++w) {
      EXPECT_GE(car.State.WheelTravel[w], car.Handling.TravelMin - 0.01f) << i << " " << w;
      EXPECT_LE(car.State.WheelTravel[w], car.Handling.TravelMax + 0.01f) << i << " " << w;
    }
    // Upright: its up axis points up.
    EXPECT_GT(car.Rot[4], 0.99f) << i;
  }
}

// A full load of `ids` on the loader's own thread body, on a clock on which
// it seems to take 1.5 s; what the load slept.
uint32_t SlowLoad(std::initializer_list<int32_t> ids, const char* scenario = "Demo") {
  SlowLoadClock clock;
  platform::Clock* previous = &platform::GetClock();
  platform::SetClock(&clock);
  RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo(ids);
  std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "%s", scenario);
  StartRaceInfo = RaceInfo;
  RaceUnloaded = false;  // as StartRaceLoader leaves it
  LoaderBusy = 1;
  LoadRaceThread(&RaceInfo);
  platform::SetClock(previous);
  return clock.slept();
}

// The race load brings the start-light gantry's four models, and the level
// drawing of a view queues the gantry across the line at the race's start
// point (the demo scenario has a start-line object, so no banner stands
// there instead): both supports at the road's edges, the two lights and the
// beam over the middle.
TEST_F(DemoRaceTest, TheStartLightGantryStandsAtTheRacesStartPoint) {
  ASSERT_TRUE(LoadDemoRace({1})) << log_;
  for (const int32_t slot : StartGantryModels) ASSERT_GE(slot, 0);
  ASSERT_GE(RaceStartPoint, 0);
  const RaceLinePoint& p = RaceLine[RaceStartPoint];
  loader_fixture::AimViewAlongZ(p.Pos[0], p.Pos[1] + 100, p.Pos[2] - 300);
  DeviceD3D->BeginScene();
  DrawLevel(true, nullptr);
  DeviceD3D->EndScene();
  int pieces[kGantryModelCount] = {};
  float lo = 1e9f, hi = -1e9f;  // the pieces' spread across the line
  for (int32_t i = 0; i < ObjectDrawCount; ++i) {
    if ((ObjectDrawList[i].value & ~0xFFFF) != kDrawModelInstance) continue;
    const ModelInstance& m = ModelInstanceQueue.Entries[ObjectDrawList[i].value & 0xFFFF];
    for (int k = 0; k < kGantryModelCount; ++k) {
      if (m.Slot != StartGantryModels[k]) continue;
      const float dx = m.Position[0] - p.Pos[0], dz = m.Position[2] - p.Pos[2];
      if (dx * dx + dz * dz > 200.0f * 200.0f) continue;  // the finish's, if any
      ++pieces[k];
      const float across = dx * p.Axes[0] + dz * p.Axes[6];
      lo = std::min(lo, across), hi = std::max(hi, across);
    }
  }
  EXPECT_EQ(pieces[kGantryLeft], 1);
  EXPECT_EQ(pieces[kGantryRight], 1);
  EXPECT_EQ(pieces[kGantryLight], 2);
  EXPECT_EQ(pieces[kGantryBeam], 1);
  EXPECT_NEAR(lo, p.LeftLimit * 0.1f, 0.5f);
  EXPECT_NEAR(hi, p.RightLimit * 0.1f, 0.5f);
}

TEST_F(DemoRaceTest, ShortLoadIsPaddedToFourSeconds) {
  EXPECT_EQ(SlowLoad({1}), 2500u);
  EXPECT_EQ(RaceLoaded.load(), 1);
  EXPECT_EQ(LoaderBusy.load(), 0);
}

TEST_F(DemoRaceTest, FailedLoadIsNotPadded) {
  EXPECT_EQ(SlowLoad({1}, "Nowhere"), 0u);  // no such scenario
  EXPECT_EQ(LoaderFailed.load(), 1);
  EXPECT_EQ(LoaderBusy.load(), 0);
  EXPECT_EQ(RaceLoaded.load(), 0);
}

// A car whose files are missing is still built (the default box, a body
// without shapes); the log names each missing file and the race runs.
TEST_F(DemoRaceTest, ACarWithoutFilesIsBuiltAndTheRaceRuns) {
  ASSERT_TRUE(LoadDemoRace({1, 3})) << log_;  // car 3 has no files
  EXPECT_FALSE(LoaderFailed.load());
  ASSERT_EQ(CarCount, 2);
  const AutoStruct& bare = CarArray[1];
  EXPECT_EQ(bare.Models.BodyModel, -1);
  EXPECT_EQ(bare.Models.CollisionHull, nullptr);
  EXPECT_EQ(bare.Body.shapes, nullptr);
  EXPECT_TRUE(LogHas("no body model")) << log_;
  EXPECT_TRUE(LogHas("no collision hull")) << log_;
  EXPECT_GE(CarArray[0].Models.BodyModel, 0) << "the other car is whole";
}

TEST_F(DemoRaceTest, AFailedLoadReportsBadDisc) {
  SetRace({1});
  std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "Nowhere");
  StartRaceInfo = RaceInfo;
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  EXPECT_EQ(LoaderFailed.load(), 1);
  EXPECT_EQ(RaceLoaded.load(), 0);
  // The next engine frame unloads what was loaded and reports the read error.
  EngineFrame();
  EXPECT_FALSE(LoaderThread.joinable());
  EXPECT_TRUE(RaceUnloaded);
  FE_Notification n;
  ASSERT_TRUE(TakeNotification(&n));
  EXPECT_EQ(n.Name, "BadDisc");
  EXPECT_EQ(CarCount, 0);
}

TEST_F(DemoRaceTest, StartWhileBusyWaitsForTheThread) {
  SetRace({1});
  LoaderBusy = 1;  // a loader runs
  std::atomic<bool> started{false};
  const uint32_t before = platform::TimeGetTime();
  std::thread front([&] {
    StartRaceLoader(0);
    started = true;
  });
  // The caller waits in 100 ms steps on the (manual) clock.
  while (platform::TimeGetTime() - before < 300) std::this_thread::yield();
  EXPECT_FALSE(started.load());
  LoaderBusy = 0;  // the running loader ends
  front.join();
  EXPECT_TRUE(started.load());
  EXPECT_EQ((platform::TimeGetTime() - before) % 100, 0u);
  WaitForLoader();
  EXPECT_TRUE(RaceLoaded.load()) << log_;
}

TEST_F(DemoRaceTest, QuickRestartRebuildsOnlyChangedCars) {
  ASSERT_TRUE(LoadDemoRace({1, 2, 1})) << log_;
  int32_t bodies[3];
  for (int i = 0; i < 3; ++i) bodies[i] = CarArray[i].Models.BodyModel;

  // The same cars: none rebuilt, and the restart in place is asked for.
  SetRace({1, 2, 1});
  StartRaceLoader(1);
  WaitForLoader();
  EXPECT_FALSE(LoaderFailed.load());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(RaceInfo.Entries[i].RestartState, kEntryUnchanged) << i;
    EXPECT_EQ(CarArray[i].Models.BodyModel, bodies[i]) << i;
  }
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandRestart);
  EXPECT_TRUE(RaceLoaded.load());

  // Three cars to two: entry 2 is removed and its files freed.
  EngineLink.EngineCommand = kEngineCommandNone;
  SetRace({1, 2});
  StartRaceLoader(1);
  WaitForLoader();
  EXPECT_EQ(CarCount, 2);
  EXPECT_EQ(RaceInfo.Entries[2].RestartState, kEntryRemoved);
  EXPECT_EQ(CarArray[2].Models.BodyModel, -1);
  EXPECT_EQ(CarArray[1].Models.BodyModel, bodies[1]);

  // Two to three: entry 2 is built again.
  SetRace({1, 2, 2});
  StartRaceLoader(1);
  WaitForLoader();
  EXPECT_EQ(CarCount, 3);
  EXPECT_EQ(RaceInfo.Entries[2].RestartState, kEntryRebuild);
  EXPECT_GE(CarArray[2].Models.BodyModel, 0);
  EXPECT_STREQ(CarArray[2].Params->ModelFolder, "Hauler");
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandRestart);
}

TEST_F(DemoRaceTest, CarCountZeroLoadsOneCar) {
  SetRace({1});
  RaceInfo.CarCount = StartRaceInfo.CarCount = 0;
  StartRaceLoader(0);
  WaitForLoader();
  EXPECT_TRUE(RaceLoaded.load()) << log_;
  EXPECT_EQ(CarCount, 1);
}

TEST_F(DemoRaceTest, UnloadWithNothingLoadedDoesNothing) {
  EXPECT_TRUE(RaceUnloaded);
  UnloadRace(0);
  EXPECT_TRUE(RaceUnloaded);
  EXPECT_FALSE(LogHas("Memory"));
}

}  // namespace
