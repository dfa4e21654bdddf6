#pragma once

// The demo race loaded by the race loader on the null device: the demo
// tree's cars on its scenario, the manual clock (the loader's padding
// advances it instead of sleeping). The tear-down unloads the race and
// checks that every model, texture and device object is gone again, and
// that no script of the race logged an error.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../cars/car_fixture.h"
#include "audio/volumes.h"
#include "frame/data/idataset.h"
#include "frame/input.h"
#include "frame/random.h"
#include "game/frame_order.h"
#include "game/race_load.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "race/race_handover.h"
#include "race/stunt_camera.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_setup.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/demo_race.h"
#include "traffic/traffic_load.h"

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
    // What a race run to its end leaves behind: the pause, the notices to
    // the front end and the silenced sound.
    EngineLink.Paused = 0;
    EngineLink.Notifications.clear();
    ResetVolumesToProgramStart();
  }

  uint32_t DeviceRefs() const {
    DeviceD3D->AddRef();
    return DeviceD3D->Release();
  }

  // The demo race with the cars of the catalogue columns `ids`, handed over
  // as the front end does (StartRaceInfo, PreviousRaceInfo).
  void SetRace(const std::vector<int32_t>& ids) {
    PreviousRaceInfo = RaceInfo;
    RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo(ids);
  }
  void SetRace(std::initializer_list<int32_t> ids) { SetRace(std::vector<int32_t>(ids)); }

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
  }

  // Loads the race RaceInfo describes now (SetRace, then the test's
  // changes), handed over as the front end does; the automatic gearbox.
  // The start flight is skipped: the countdown follows the load.
  bool LoadRace() {
    StartRaceInfo = RaceInfo;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load()) return false;
    testsupport::SkipStartFlight();
    GameSwitches.DrivetrainSwitch2 = 1;
    return true;
  }

  // LoadRace, for a race with traffic whose steps repeat exactly. The
  // street-list draw's own generator is never reset by the game (a second
  // load would otherwise give the slots other types), and the load's draws
  // depend on the clock, so both generators start from one seed; one solver
  // thread; steps of 40 ms. With `flight` the start flight is left to run
  // (FlyToTheStart).
  bool LoadRepeatableRace(bool flight = false) {
    TrafficTypeRandom = 7;
    if (flight) {
      StartRaceInfo = RaceInfo;
      StartRaceLoader(0);
      WaitForLoader();
      if (!RaceLoaded.load()) return false;
      GameSwitches.DrivetrainSwitch2 = 1;
    } else if (!LoadRace()) {
      return false;
    }
    if (!CurrentPhysicsWorld) return false;
    g_RandomState = 7;
    CurrentPhysicsWorld->solverThreads = 1;
    FrameTime = 0.04f;
    return true;
  }

  // The single race a new player starts from the menus: a new profile's
  // race options, the track of tracks-table column `track`, car `car`, the
  // opponents that the car choice picks, handed over as the front end does.
  bool SetSingleRaceFromTheMenus(int32_t track, int32_t car = 1) {
    QorGui::IDataSet dataSet;
    if (!dataSet.LoadFile("FrontEnd2/FrontEnd.ds")) return false;
    Profile profile;
    profile.Reset();
    RaceSetup setup(&dataSet);
    setup.FrontEndMode = kFrontEndSingle;
    setup.Track = track;
    setup.PlayerCar = car;
    CurrentProfile = &profile;
    CurrentRaceSetup = &setup;
    g_RandomState = 7;
    setup.ChooseOpponents();
    PreviousRaceInfo = RaceInfo;
    CopyRaceSetupToRaceInfo(setup);
    CurrentRaceSetup = nullptr;
    CurrentProfile = nullptr;
    return RaceInfo.CarCount > 0;
  }

  // A race loaded with its start flight: the flight and the countdown run
  // in steps of FrameTime, the cars on the grid, the traffic driving, until
  // GO (at most `seconds`); the flight ends at its end time, as the race's
  // camera ends it. True at GO.
  bool FlyToTheStart(float seconds = 60.0f) {
    float flown = 0.0f;
    for (int s = 0; s < int(seconds / FrameTime) && RaceState == 0; ++s) {
      for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
      SimulationStep();
      flown += FrameTime;
      if (StuntCamActive && StuntCamTrack.Count > 0 && flown >= StuntCamTrack.EndTime)
        EndStuntCameraFlight(true);
    }
    return RaceState == 1 && !StuntCamActive;
  }

  // One step of `dt` s with the scripted driver in the player's car (at
  // `speed` m/s).
  void DriveStep(float dt = 0.04f, float speed = 15.0f) {
    FrameTime = dt;
    if (PlayerCarIndex >= 0 && PlayerCarIndex < CarCount)
      testsupport::ScriptedDriverInput(CarArray[PlayerCarIndex], PlayerInput[0], speed);
    SimulationStep();
  }

  // From the load to the start: the countdown (at most 10 s of steps) until
  // the race runs. Every race test opens its race here.
  bool RunToStart(float dt = 0.04f) {
    for (int s = 0; s < int(10.0f / dt) && RaceState == 0; ++s) DriveStep(dt);
    return RaceState != 0;
  }

  // Scripted steps until `until()` holds, at most `seconds` of race time;
  // true when it held.
  template <class Until>
  bool DriveUntil(float seconds, Until until, float dt = 0.04f, float speed = 15.0f) {
    for (int s = 0; s < int(seconds / dt); ++s) {
      DriveStep(dt, speed);
      if (until()) return true;
    }
    return false;
  }
};

// The demo race run through the game's engine frames on the manual clock.
// What the frames leave behind goes with the test: the views' HUD, a stunt
// camera flight and its keys, a replay under way.
class EngineFrameRaceTest : public DemoDrivingTest {
 protected:
  void TearDown() override {
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    EndStuntCameraFlight(false);
    FreeStuntCameraKeys();
    ReplayMode = 0;
    DemoDrivingTest::TearDown();
  }
  // One engine frame `ms` long; no lost pad pauses the race.
  void Frame(uint32_t ms) {
    clock_.AdvanceMs(ms);
    for (PlayerInputRecord& in : PlayerInput) in.present = true;
    EngineFrame();
  }
};

}  // namespace race_load_fixture
