// The race's own input on the demo race through the real load and step:
// the pause button (the menu, the start flight's skip, a mission's cancel
// handler), the pause menu's demo camera and its answers, the race keys,
// the restart in place against a fresh load, and the cockpit view.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cars/cockpit_view.h"
#include "cars/player_controls.h"
#include "frame/ctrl_mappings.h"
#include "frontend/dialogs/fe_controls.h"
#include "platform/input/scripted_input.h"
#include "race/rewind.h"
#include "support/temp_dir.h"
#include "frame/input.h"
#include "frame/random.h"
#include "frame/winmain.h"
#include "hud/hud_element.h"
#include "hud/race_overlays.h"
#include "platform/gfx/null_device.h"
#include "race/engine_notify.h"
#include "race/race_input.h"
#include "render/models/mox_model.h"
#include "race/replay_ring.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/views.h"
#include "world/effects/particles.h"

namespace {

using race_load_fixture::DemoDrivingTest;

constexpr uint32_t kPauseBit = 1u << 18;

class RaceInputTest : public DemoDrivingTest {
 protected:
  void TearDown() override {
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    MapScreenHUD.DeleteElements();
    FrameTime = 0.0f;
    PauseMenuTimer = 0.0f;
    KeyboardMessages = KeyboardMessagesRecord{};
    for (int32_t& m : CameraViewMode) m = 1;
    NameTagsShown = 0;
    ActivePort = -1;
    ResetCameraSwitches();
    DemoDrivingTest::TearDown();
  }
  static void Press(int32_t record, uint32_t bits) {
    PlayerInput[record].actions = PlayerInput[record].actionsChanged = bits;
  }
  static size_t ElementCount(const HUDList& list) {
    size_t n = 0;
    for (const HUDElement* e = list.Head; e; e = e->Next) ++n;
    return n;
  }
  static bool Posted(const char* name) {
    for (const FE_Notification& n : EngineLink.Notifications)
      if (n.Name == name) return true;
    return false;
  }
  static lua_State* Script(const char* text) {
    if (!g_ScriptWorld.State) return nullptr;
    return luaL_dostring(g_ScriptWorld.State, text) == 0 ? g_ScriptWorld.State : nullptr;
  }
  static double Number(const char* name) {
    lua_State* L = g_ScriptWorld.State;
    lua_getglobal(L, name);
    const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
    lua_pop(L, 1);
    return v;
  }
  // The cars' places every 0.2 s over the first 3 s of driving, from the
  // same generator state.
  std::vector<float> FirstSeconds() {
    g_RandomState = 7;
    std::vector<float> trace;
    for (int s = 1; s <= 75; ++s) {
      DriveStep(0.04f);
      if (s % 5) continue;
      for (int i = 0; i < CarCount; ++i)
        for (int k = 0; k < 3; ++k) trace.push_back(CarArray[i].Pos[k]);
    }
    return trace;
  }
};

// The pause button during the race: the menu opens (with no skip state),
// the start flight is skipped instead while it can be, a mission's cancel
// handler takes the press, and a controlling player the setup got wrong
// reads no input record at all.
TEST_F(RaceInputTest, ThePauseButtonOpensTheMenuSkipsTheFlightOrGoesToTheMissionsHandler) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart()) << log_;
  ASSERT_EQ(RaceSkipState, 0);

  struct Case {
    const char* name;
    uint8_t mission;
    int32_t controlPlayer;
    bool menu;
  };
  const Case cases[] = {
      {"a race", 0, 0, true},
      {"a mission with a cancel handler", 1, 0, false},
      {"a controlling player past the records", 0, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLink.Paused = 0;
    EngineLink.Notifications.clear();
    RaceInfo.Mission = c.mission;
    RaceInfo.ControlPlayer[0] = c.controlPlayer;
    if (c.mission) {
      ASSERT_TRUE(Script("Cancelled = 0; Engine.SetOnCancel(function() Cancelled = 1 end, 10)")) << log_;
    }
    Press(0, kPauseBit);
    ReadRaceInput();
    EXPECT_EQ(EngineLink.Paused != 0, c.menu);
    EXPECT_EQ(Posted("EngineMenu"), c.menu);
    if (c.mission) {
      EXPECT_EQ(Number("Cancelled"), 1.0) << "the handler ran";
    }
  }
  RaceInfo.Mission = 0;
  RaceInfo.ControlPlayer[0] = 0;
  EngineLink.Paused = 0;
  EngineLink.Notifications.clear();
}

TEST_F(RaceInputTest, ThePauseButtonSkipsTheStartFlightWhileItCanBeSkipped) {
  SetRace({1});
  StartRaceInfo = RaceInfo;
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  // The countdown's first steps run behind the flight.
  FrameTime = 0.04f;
  SimulationStep();
  ASSERT_EQ(RaceSkipState, 1);
  ASSERT_TRUE(StuntCamActive);
  Press(0, kPauseBit);
  ReadRaceInput();
  EXPECT_FALSE(StuntCamActive) << "the flight ends";
  EXPECT_EQ(EngineLink.Paused, 0) << "and no menu opens";
}

// In the pause menu the demo camera starts once more than 5 s have passed,
// the map screen stops it, and the resume forgets the presses made in the
// menu and takes the options again.
TEST_F(RaceInputTest, ThePauseMenuStartsTheDemoCameraAfterFiveSecondsAndResumes) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart()) << log_;
  EngineLink.Paused = 1;
  FrameTime = 0.5f;
  for (int i = 0; i < 10; ++i) HandlePauseMenu();
  EXPECT_EQ(DemoCamera, 0) << "5 s are not more than 5 s";
  HandlePauseMenu();
  EXPECT_EQ(DemoCamera, 1);
  EngineLink.MapScreen = 1;
  HandlePauseMenu();
  EXPECT_EQ(DemoCamera, 0) << "the map screen stops the demo camera";
  EXPECT_EQ(PauseMenuTimer, 0.0f);
  EngineLink.MapScreen = 0;

  Press(0, kPauseBit);
  PlayerInput[1].actionsChanged = 0x401;
  ReplayOrbitCamera = 1;
  EngineLink.EngineCommand = kEngineCommandResume;
  HandlePauseMenu();
  EXPECT_EQ(EngineLink.Paused, 0);
  EXPECT_EQ(EngineLink.EngineCommand, kEngineCommandNone);
  EXPECT_EQ(ReplayOrbitCamera, 0);
  for (const PlayerInputRecord& in : PlayerInput) EXPECT_EQ(in.actionsChanged, 0u);
  ReadRaceInput();
  EXPECT_EQ(EngineLink.Paused, 0) << "the press made in the menu does not pause again";
}

// The demo camera of a pause left for the menus (the main menu unloads the
// race) does not reach the next race: it starts with the player's camera.
TEST_F(RaceInputTest, TheNextRaceLoadsWithoutThePauseMenusDemoCamera) {
  SetRace({1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  OpenEngineMenu(0);
  FrameTime = 0.5f;
  for (int i = 0; i < 11; ++i) HandlePauseMenu();
  ASSERT_EQ(DemoCamera, 1);
  UnloadRace(0);
  SetRace({1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  EXPECT_EQ(DemoCamera, 0);
  EXPECT_EQ(EngineLink.Paused, 0);
}

// F4 toggles the name tags, F5 stays on port 0 without another device and
// names it on the watched car (nothing in split screen), and every key is
// taken once.
TEST_F(RaceInputTest, TheRaceKeysToggleNameTagsAndCycleThePortOutsideSplitScreen) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  CurrentView = &Views[0];
  AutoStruct& car = CarArray[Views[0].WatchedCar];

  const uint8_t tags = NameTagsShown;
  KeyboardMessages.LastKeyCode = 0x73;
  KeyboardMessages.KeyEvent = true;
  EXPECT_TRUE(HandleRaceKeys());
  EXPECT_NE(NameTagsShown, tags);
  EXPECT_FALSE(KeyboardMessages.KeyEvent) << "the key is taken";
  HandleRaceKeys();
  EXPECT_NE(NameTagsShown, tags) << "and not seen again";

  struct Case {
    uint8_t split;
    int32_t portAfter;
    bool label;
  };
  for (const Case c : {Case{1, -1, false}, Case{0, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "split " << int(c.split));
    RaceInfo.SplitScreen = c.split;
    ActivePort = -1;
    car.Hud.CameraLabelTimer = 0.0f;
    HUDShown = 0;
    KeyboardMessages.LastKeyCode = 0x74;
    KeyboardMessages.KeyEvent = true;
    HandleRaceKeys();
    EXPECT_EQ(ActivePort, c.portAfter);
    EXPECT_EQ(car.Hud.CameraLabelTimer > 0.0f, c.label);
    EXPECT_EQ(HUDShown, 1);
  }
  RaceInfo.SplitScreen = 0;
}

// The restart in place from the pause menu: the race is back at its start
// (the start flight and the countdown again, "OnLoadingDone" and
// "InitDialogFunctions" raised again, no dents, particles or sparks of the
// first run, the replay recorded from the start again), and its first 3 s
// are those of a fresh load.
TEST_F(RaceInputTest, ARestartInPlaceRunsTheFirstSecondsOfAFreshLoad) {
  SetRace({1, 1});
  ASSERT_TRUE(LoadRace()) << log_;
  const std::vector<float> fresh = FirstSeconds();
  const size_t hudElements = ElementCount(Views[0].ViewHud);
  // More of the race: the cars drive on, the countdown is long over; the
  // race frame records it.
  for (int s = 0; s < 100; ++s) {
    DriveStep(0.04f);
    RecordReplayFrames();
  }
  ASSERT_EQ(RaceState, 1);
  ASSERT_TRUE(ReplayRecording);
  ASSERT_GT(ReplayFrameCount, 90);
  // The first run's crash: worn hull and chassis, the HUD's damage follows.
  CarArray[0].Wear.Components[kWearHull].Value = 45.0f;
  CarArray[0].Wear.Components[kWearChassis].Value = 30.0f;
  DriveStep(0.04f);
  ASSERT_GT(CarArray[0].Race.Damage, 5.0f);
  ASSERT_TRUE(
      Script("Loaded = 0; Dialogs = 0\n"
             "function OnLoadingDone() Loaded = Loaded + 1 end\n"
             "function InitDialogFunctions() Dialogs = Dialogs + 1 end"))
      << log_;

  EngineLink.Paused = 1;
  EngineLink.EngineCommand = kEngineCommandRestart;
  HandlePauseMenu();
  EXPECT_EQ(EngineLink.Paused, 0);
  EXPECT_EQ(Number("Loaded"), 1.0);
  EXPECT_EQ(Number("Dialogs"), 1.0);
  EXPECT_EQ(RaceState, 0) << "the countdown again";
  EXPECT_EQ(RaceRunTime, 0.0f);
  EXPECT_TRUE(StuntCamActive) << "the start flight again";
  EXPECT_EQ(CarArray[0].Race.Damage, 0.0f);
  EXPECT_EQ(ParticleTable.liveCount, 0);
  EXPECT_EQ(ElementCount(Views[0].ViewHud), hudElements) << "the HUD made anew, not added to";
  EXPECT_EQ(ReplayRecordClock, 0.0f) << "the recording starts again";
  EXPECT_EQ(ReplayFrameCount, 0);
  EXPECT_EQ(ReplayRingWrite, 0);
  EXPECT_TRUE(ReplayRecording);
  EXPECT_TRUE(LogHas("RestartRace: the race starts again"));

  testsupport::SkipStartFlight();
  const std::vector<float> again = FirstSeconds();
  EXPECT_EQ(CarArray[0].Race.Damage, 0.0f) << "the first run's wear is gone";
  ASSERT_EQ(again.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i)
    ASSERT_NEAR(again[i], fresh[i], 0.01f)
        << "sample " << i / (3 * CarCount) << " car " << i / 3 % CarCount << " axis " << i % 3;
}

// The controls screen's rows against the race: the keyboard's key of each
// row's binding, pressed through the input poll in the demo race, does what
// the row's name (the demo's English text) says; the spare rows drive
// nothing the race reads.
TEST_F(RaceInputTest, EachControlsRowNamesWhatItsKeyDoesInTheRace) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart()) << log_;
  testsupport::TempDir mappings;
  SetCtrlMappingsFolder(mappings.str().c_str());
  platform::input::ScriptedInputSystem keyboard;
  keyboard.AddKeyboard();
  platform::input::InstallInputSystem(&keyboard);
  ASSERT_TRUE(InitInput());
  PollInput(false);
  PollInput(false);
  SelectInputPort(0);
  AutoStruct& car = CarArray[PlayerCarIndex];
  ASSERT_EQ(RaceInfo.ControlPlayer[PlayerCarIndex], 0);
  GameSwitches.DrivetrainSwitch2 = 0;  // the gears by hand
  car.Race.NitroAmount = 1.0f;
  if (car.Models.SirenPhase <= 0.0f) car.Models.SirenPhase = 1.0f;  // a car with siren lamps
  const uint32_t raceBits = kActGearUp | kActGearDown | kActCamera | kActLookBack | kActReset | kActHorn |
                            kActNitro | kActHandbrake | kActSiren | kActStop | kActRewind | kPauseBit;
  struct Seen {
    float steering, throttle, brake;
    uint32_t actions;
    int32_t camera, gear, siren;
    uint8_t paused, lookBack, nitro, stop, resetAsked, rewind;
    float handbrake, horn;
  };
  auto seen = [&] {
    const PlayerInputRecord& in = PlayerInput[0];
    return Seen{in.steering,         in.throttle,          in.brake,          in.actions,
                CameraViewMode[0],   car.Drive.Gear,       car.Controls.SirenMode, EngineLink.Paused,
                car.Controls.LookBack, car.Controls.NitroActive, car.Controls.StopRequest,
                car.Controls.ResetRequested, uint8_t(RewindNow != 0 || RewindDelay > 0.0f),
                car.Controls.Handbrake, car.Controls.HornValue};
  };
  auto frame = [&] {
    FrameTime = 0.04f;
    PollInput(false);
    ReadRaceInput();
    SimulationStep();
  };
  int checked = 0;
  for (const ControlAction& row : kControlActions) {
    const std::string name = data_.GetCellAt(0, 3, row.text).GetText();  // English
    SCOPED_TRACE(name);
    const InputBinding& b = InputDevices[0].bindings[row.action];
    ASSERT_EQ(b.type, 0) << "a keyboard key";
    // Back to a quiet car, in third gear, before the press.
    keyboard.ReleaseAllKeys();
    for (int i = 0; i < 3; ++i) frame();
    EngineLink.Paused = 0;
    EngineLink.Notifications.clear();
    ClearRewindRequest();
    car.Drive.Gear = 3;
    car.Controls.ResetTimer = 0.0f;
    car.Controls.ResetRequested = 0;
    const Seen before = seen();
    keyboard.SetKey(uint8_t(b.index), true);
    frame();
    const Seen held = seen();
    keyboard.SetKey(uint8_t(b.index), false);
    frame();
    if (name == "Steer left") EXPECT_LT(held.steering, 0.0f);
    else if (name == "Steer right") EXPECT_GT(held.steering, 0.0f);
    else if (name == "Accelerate") EXPECT_GT(held.throttle, 0.0f);
    else if (name == "Brake") EXPECT_GT(held.brake, 0.0f);
    else if (name == "Pause") EXPECT_EQ(held.paused, 1);
    else if (name == "Handbrake") EXPECT_EQ(held.handbrake, 1.0f);
    else if (name == "Change camera") EXPECT_NE(held.camera, before.camera);
    else if (name == "Gear up") EXPECT_GT(held.gear, before.gear);
    else if (name == "Gear down") EXPECT_LT(held.gear, before.gear);
    else if (name == "Reset the car") EXPECT_EQ(held.resetAsked, 1);
    else if (name == "Look back") EXPECT_EQ(held.lookBack, 1);
    else if (name == "Nitro") EXPECT_EQ(held.nitro, 1);
    else if (name == "Horn") EXPECT_EQ(held.horn, 1.0f);
    else if (name == "Siren") EXPECT_NE(held.siren, before.siren);
    else if (name == "Rewind") EXPECT_EQ(held.rewind, 1);
    else if (name == "Stop") EXPECT_EQ(held.stop, 1);
    else if (name.rfind("Spare ", 0) == 0) EXPECT_EQ(held.actions & raceBits, 0u) << "a spare key drives nothing";
    else ADD_FAILURE() << "a row whose name the test does not know";
    ++checked;
  }
  EXPECT_EQ(checked, kControlActionCount);
  ClearRewindRequest();
  EngineLink.Paused = 0;
  EngineLink.Notifications.clear();
  ReleaseInput();
  platform::input::InstallInputSystem(nullptr);
  SetCtrlMappingsFolder(nullptr);
}

// The cockpit of the player's car draws in the cockpit camera and not when
// the player looks back, in a mirror or with the free camera.
TEST_F(RaceInputTest, TheCockpitDrawsOnlyThroughTheCockpitCamera) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  AutoStruct& car = CarArray[0];
  ASSERT_GE(car.Models.CockpitModel, 0) << "the demo car has a cockpit";
  ViewRecord& view = Views[0];
  CurrentView = &view;
  view.WatchedCar = 0;
  // The camera sits in the car, looking along it.
  std::copy(car.Pos, car.Pos + 3, view.CamPos);
  for (int k = 0; k < 3; ++k) view.ViewForward[k] = car.Rot[k * 3 + 2];
  for (auto& plane : view.SidePlanes) std::fill(plane, plane + 3, 0.0f);
  auto* null = static_cast<platform::gfx::NullDevice*>(DeviceD3D);
  auto draws = [&] {
    null->ClearDraws();
    DeviceD3D->BeginScene();
    DrawInCarCockpit();
    DeviceD3D->EndScene();
    return null->draws().size();
  };
  struct Case {
    const char* name;
    int32_t mode;
    uint8_t lookBack, mirror, freeCamera;
    bool drawn;
  };
  const Case cases[] = {
      {"the cockpit camera", 3, 0, 0, 0, true},    {"the chase camera", 1, 0, 0, 0, false},
      {"looking back", 3, 1, 0, 0, false},         {"in a mirror", 3, 0, 1, 0, false},
      {"with the free camera", 3, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraViewMode[0] = c.mode;
    car.Controls.LookBack = c.lookBack;
    view.Mirror = c.mirror;
    ReplayOrbitCamera = c.freeCamera;
    EXPECT_EQ(draws() > 0, c.drawn);
  }
  car.Controls.LookBack = 0;
  view.Mirror = 0;
  ReplayOrbitCamera = 0;
  // Without its arms the cockpit still draws.
  CameraViewMode[0] = 3;
  const size_t whole = draws();
  const int32_t arms = car.Models.ArmsModel;
  car.Models.ArmsModel = -1;
  const size_t noArms = draws();
  car.Models.ArmsModel = arms;
  EXPECT_GT(noArms, 0u);
  EXPECT_LT(noArms, whole);
  // Through the cockpit camera the road shows over the dash: the cockpit
  // and the arms lie ahead of the eye and below it.
  const float* eye = car.Handling.CockpitEye;
  for (int32_t model : {car.Models.CockpitModel, car.Models.ArmsModel}) {
    const MoxModel* m = ModelAt(model);
    ASSERT_NE(m, nullptr);
    EXPECT_LT(m->BoxMax[1], eye[1] - 2.0f) << "below the eye";
    EXPECT_GT(m->BoxMax[2], eye[2]) << "ahead of the eye";
  }
}

}  // namespace
