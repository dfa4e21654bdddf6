#pragma once

// The demo race loaded by the race loader on the null device: the demo
// tree's cars on its scenario, the manual clock (the loader's padding
// advances it instead of sleeping). The tear-down unloads the race and
// checks that every model, texture and device object is gone again, and
// that no script of the race logged an error.

#include <memory>
#include <string>
#include <thread>

#include "../cars/car_fixture.h"
#include "frame/input.h"
#include "game/race_load.h"
#include "race/race_frame.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "support/demo_race.h"

namespace race_load_fixture {

class DemoRaceTest : public car_fixture::DemoCarTest {
 protected:
  void SetUp() override {
    DemoCarTest::SetUp();
    if (!demoCwd_) return;
    refs_ = DeviceRefs();
    MinFullLoadMs = 4000;
    MinQuickLoadMs = 1000;
  }
  void FreeCars() override {
    // The demo tree's scripts run clean on what the game has built.
    EXPECT_EQ(log_.find("Script error"), std::string::npos) << log_;
    WaitForLoader();
    RaceUnloaded = false;  // unload whatever the test left
    UnloadRace(0);
    EXPECT_EQ(DeviceRefs(), refs_) << "the race left device objects behind";
    ResetRaceState();
  }

  uint32_t DeviceRefs() const {
    DeviceD3D->AddRef();
    return DeviceD3D->Release();
  }

  // The demo race with the cars of the catalogue columns `ids`, handed over
  // as the front end does (StartRaceInfo, PreviousRaceInfo).
  void SetRace(std::initializer_list<int32_t> ids) {
    PreviousRaceInfo = RaceInfo;
    RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo(ids);
  }

  // Waits (without a clock) until the loader thread has ended and closes it.
  static void WaitForLoader() {
    while (LoaderBusy.load()) std::this_thread::yield();
    if (LoaderThread.joinable()) LoaderThread.join();
  }

  bool LoadDemoRace(std::initializer_list<int32_t> ids) {
    SetRace(ids);
    StartRaceLoader(0);
    WaitForLoader();
    return RaceLoaded.load() != 0;
  }

  uint32_t refs_ = 0;
};

// The demo race driven through the simulation step: the players' input,
// the game switches, the race records and the pause a race run to its end
// leaves go back to their start values after each test.
class DemoDrivingTest : public DemoRaceTest {
 protected:
  void TearDown() override {
    for (PlayerInputRecord& r : PlayerInput) r = PlayerInputRecord{};
    GameSwitches = GameSwitchesRecord{};
    DemoRaceTest::TearDown();
    testsupport::ResetRaceRecords();
    EngineLink.Paused = 0;
  }
};

}  // namespace race_load_fixture
