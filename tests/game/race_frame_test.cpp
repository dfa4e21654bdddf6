// The race frame on the null device: the order of its steps for one to four
// views, what pausing changes, the camera velocity history, and the demo
// camera's pick with a stuck generator.
#include <gtest/gtest.h>

#include <lauxlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "../render/render_fixture.h"
#include "audio/mixer.h"
#include "cars/car_record.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "game/race_frame_order.h"
#include "race/race_input.h"
#include "platform/fs.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

class RaceFrameTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    InitCarArray();
    ResetRaceInfo();
    ResetFrameClocks();
    ResetCameraSwitches();
    EngineLink = EngineLinkRecord{};
    CarCount = 4;
    for (int i = 0; i < CarCount; ++i) {
      AutoStruct& car = CarArray[i];
      car.SlotIndex = i;
      car.Present = 1;
      car.Identity.TrailerIndex = -1;
      car.Wear.WreckTimer = -1.0f;
      car.Camera.PrevMode = -1;
      car.Handling.ChaseDistance = 30.0f;
      car.Handling.ChaseHeight = 6.0f;
      car.Pos[0] = float(i) * 40.0f;
      for (int k = 0; k < 9; ++k) car.Rot[k] = k % 4 == 0 ? 1.0f : 0.0f;
      for (AxlePart& a : car.Models.AxleParts) a.NodeA = -1;
      car.Models.BodyModel = -1;
      RaceInfo.ControlPlayer[i] = -1;
    }
    FrameTime = 0.02f;
    ControllerCheckDelay = -1.0f;
    for (PlayerInputRecord& in : PlayerInput) in.present = true;
  }
  void TearDown() override {
    for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
    ViewCount = 1;
    for (ViewRecord& v : Views) v.WatchedCar = -1;
    EngineLink = EngineLinkRecord{};
    ResetCameraSwitches();
    ResetFrameClocks();
    ResetRaceInfo();
    InitCarArray();  // fresh records for the next test, as the test main left them
    RendererTest::TearDown();
  }

  // Lays out `n` views side by side, view v watching car v - 1 (one view:
  // view 0 watching car 0).
  void LayOutViews(int n) {
    ViewCount = n;
    const uint32_t w = 640, h = 480;
    for (int v = 0; v < kViewSlots; ++v) {
      Views[v].Viewport.X = v == 0 ? 0 : (v - 1) % 2 * w / 2;
      Views[v].Viewport.Y = v == 0 ? 0 : (v - 1) / 2 * h / 2;
      Views[v].Viewport.Width = v == 0 ? w : w / 2;
      Views[v].Viewport.Height = v == 0 ? h : h / 2;
      Views[v].WatchedCar = v == 0 ? 0 : v - 1;
      Views[v].Mirror = 0;
    }
    for (int p = 0; p < n; ++p) RaceInfo.ControlPlayer[p] = n == 1 ? 0 : p + 1;
  }

  // The frame's own steps, in order (the subsystems' inner steps left out).
  std::vector<std::string> Trace() {
    static const std::set<std::string> kSteps = {"ReadRaceInput",
                                                 "HandlePauseMenu",
                                                 "SimulationStep",
                                                 "AnimateWorld",
                                                 "Scene 0",
                                                 "Scene 1",
                                                 "Scene 2",
                                                 "Scene 3",
                                                 "Scene 4",
                                                 "RenderShadowAtlas",
                                                 "UpdateChaseCamera",
                                                 "DrawLevel",
                                                 "PreDrawHud",
                                                 "Post 0",
                                                 "Post 1",
                                                 "Post 2",
                                                 "Post 3",
                                                 "Post 4",
                                                 "DrawHud",
                                                 "FillEmptyQuarter",
                                                 "FullScreenHud",
                                                 "UpdateRaceSound",
                                                 "Fades",
                                                 "RecordReplayFrames",
                                                 "CheckControllers"};
    calls_.clear();
    RecordCalls();
    DeviceD3D->BeginScene();
    RunRaceFrame();
    DeviceD3D->EndScene();
    SetSubsystemCallRecorder(nullptr, nullptr);
    std::vector<std::string> steps;
    for (const std::string& c : calls_)
      if (kSteps.count(c)) steps.push_back(c);
    return steps;
  }
};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(RaceFrameTest, StepOrderForOneToFourViews) {
  const std::vector<std::string> head = {"ReadRaceInput", "SimulationStep", "AnimateWorld"};
  const std::vector<std::string> tail = {"UpdateRaceSound", "RecordReplayFrames", "CheckControllers"};
  auto scene = [](int v) {
    return std::vector<std::string>{"Scene " + std::to_string(v), "UpdateChaseCamera", "DrawLevel",
                                    "PreDrawHud"};
  };
  auto post = [](int v) { return std::vector<std::string>{"Post " + std::to_string(v), "DrawHud"}; };

  LayOutViews(1);
  EXPECT_EQ(Trace(), Join({head,
                           {"Scene 0", "RenderShadowAtlas", "UpdateChaseCamera", "DrawLevel", "PreDrawHud"},
                           post(0),
                           {"UpdateRaceSound", "Fades", "RecordReplayFrames", "CheckControllers"}}));

  LayOutViews(2);
  EXPECT_EQ(Trace(), Join({head, scene(1), scene(2), post(1), post(2), {"FullScreenHud", "DrawHud"}, tail}));

  LayOutViews(3);
  EXPECT_EQ(Trace(), Join({head,
                           scene(1),
                           scene(2),
                           scene(3),
                           post(1),
                           post(2),
                           post(3),
                           {"FillEmptyQuarter", "FullScreenHud", "DrawHud"},
                           tail}));

  LayOutViews(4);
  EXPECT_EQ(Trace(), Join({head,
                           scene(1),
                           scene(2),
                           scene(3),
                           scene(4),
                           post(1),
                           post(2),
                           post(3),
                           post(4),
                           {"FullScreenHud", "DrawHud"},
                           tail}));
  // In split screen view 0 (the sound's listener) takes view 1's camera.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Views[0].CamPos[k], Views[1].CamPos[k]);
}

TEST_F(RaceFrameTest, APausedRaceReadsTheMenuDrawsTheStillSceneAndRecordsNothing) {
  LayOutViews(1);
  EngineLink.Paused = 1;
  RaceRunTime = 0.0f;
  const float delay = ControllerCheckDelay = 0.3f;
  EXPECT_EQ(Trace(),
            (std::vector<std::string>{"HandlePauseMenu", "Scene 0", "RenderShadowAtlas", "UpdateChaseCamera",
                                      "DrawLevel", "Post 0", "UpdateRaceSound", "Fades"}));
  EXPECT_EQ(RaceRunTime, 0.0f);
  EXPECT_FLOAT_EQ(ControllerCheckDelay, delay - FrameTime);  // counts down while paused too
  EXPECT_EQ(Views[0].CameraCut, 1);                          // the camera restarts when the race goes on
}

// The recording clock, which the smoke, the sprites, the dents' history and
// the rewind age on, runs with every frame of a running race (recording or
// not) and stands while the race is paused.
TEST_F(RaceFrameTest, TheRecordingClockRunsWithTheRace) {
  LayOutViews(1);
  ReplayRecordClock = 0.0f;
  for (int f = 0; f < 10; ++f) Trace();
  EXPECT_NEAR(ReplayRecordClock, 10 * FrameTime, 1e-5f);
  EngineLink.Paused = 1;
  Trace();
  EXPECT_NEAR(ReplayRecordClock, 10 * FrameTime, 1e-5f);
  ReplayRecordClock = 0.0f;
}

TEST_F(RaceFrameTest, CameraVelocityAveragesThreeFramesAndAZeroStepLeavesIt) {
  LayOutViews(1);
  AutoStruct& car = CarArray[0];
  // The first frame jumps the camera behind the car; the next ones follow
  // it at its speed.
  for (int f = 0; f < 8; ++f) {
    // The step reads the car back from its body (body units).
    car.Body.position.z += 0.2f;  // 100 units per second
    Trace();
  }
  // Velocities are kept in body units (0.1) per second.
  EXPECT_NEAR(Views[0].MeanCamVel[2], 10.0f, 0.5f);
  const float before = Views[0].CamVelSamples[0][2];
  FrameTime = 0.0f;
  Trace();
  EXPECT_EQ(Views[0].CamVelSamples[0][2], before);
  EXPECT_EQ(Views[0].MeanCamVel[2], 0.0f);
}

TEST_F(RaceFrameTest, TheControllerCheckReportsALostPadOnlyAfterTheDelay) {
  LayOutViews(1);
  PlayerInput[0].present = false;
  ControllerCheckDelay = 0.5f;
  int frames = 0;
  while (EngineLink.Notifications.empty() && frames < 100) {
    Trace();
    ++frames;
  }
  ASSERT_FALSE(EngineLink.Notifications.empty());
  EXPECT_EQ(EngineLink.Notifications.front().Name, "LostDefaultPort");
  // 0.5 s of 0.02 s frames, then the first frame below 0.
  EXPECT_GE(frames, 26);
  EXPECT_LE(frames, 27);
}

TEST_F(RaceFrameTest, TheDemoCameraPicksAnotherCarEvenFromAStuckGenerator) {
  struct Case {
    uint32_t state;
    int32_t cars, current;
  } cases[] = {{7u, 4, 0}, {0u, 4, 0}, {0u, 3, 2}, {0x80000000u, 4, 0}, {0x80000000u, 8, 0}, {12345u, 2, 1}};
  for (const Case& c : cases) {
    uint32_t state = c.state;
    float timer = -1.0f;
    const int32_t pick = PickDemoCar(&state, c.cars, c.current, &timer);
    EXPECT_NE(pick, c.current) << c.state;
    EXPECT_GE(pick, 0);
    EXPECT_LT(pick, c.cars);
    EXPECT_GE(timer, 5.0f);
    EXPECT_LE(timer, 14.0f);
  }
  // One car: nothing to pick.
  uint32_t state = 7u;
  float timer = 0.0f;
  EXPECT_EQ(PickDemoCar(&state, 1, 0, &timer), 0);

  // In the frame: the demo camera moves the watched car and cuts the sound.
  LayOutViews(1);
  DemoCamera = 1;
  DemoTimer = -1.0f;
  ViewedCarIndex = 0;
  g_RandomState = 0;
  SoundResyncFlag = 0;
  SoundEnable = false;  // so that no mixing pass takes the flag in the same frame
  Trace();
  EXPECT_NE(ViewedCarIndex, 0);
  EXPECT_EQ(SoundResyncFlag, 1);
  EXPECT_GE(DemoTimer, 5.0f);
}

// The pause menu's demo camera watches other cars; when the race resumes,
// the view watches the player's car again (it went on watching the demo
// camera's last car, and the player drove a car no view showed).
TEST_F(RaceFrameTest, TheRaceResumesWatchingThePlayersCarAfterThePauseMenusDemoCamera) {
  LayOutViews(1);
  PlayerCarIndex = 0;
  SoundEnable = false;
  g_RandomState = 7;
  EngineLink.Paused = 1;
  FrameTime = 0.5f;
  for (int i = 0; i < 14 && Views[0].WatchedCar == PlayerCarIndex; ++i) Trace();
  ASSERT_EQ(DemoCamera, 1);
  ASSERT_NE(Views[0].WatchedCar, PlayerCarIndex) << "the demo camera watches another car";
  EngineLink.EngineCommand = kEngineCommandResume;
  FrameTime = 0.02f;
  Trace();
  EXPECT_EQ(EngineLink.Paused, 0);
  EXPECT_EQ(DemoCamera, 0);
  EXPECT_EQ(Views[0].WatchedCar, PlayerCarIndex);
  Trace();
  EXPECT_EQ(ViewedCarIndex, PlayerCarIndex) << "the next frame views it";
  PauseMenuTimer = 0.0f;
}

// A movie capture that a script started writes one picture a frame into
// "ScreenShots"; when a picture cannot be written (a full disk) the capture
// stops with one line instead of failing again every frame.
TEST_F(RaceFrameTest, AMovieCaptureStopsWhenAPictureCannotBeWritten) {
  namespace fs = std::filesystem;
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  LayOutViews(1);
  MakeFreshMissionState();
  ASSERT_EQ(luaL_dostring(g_ScriptWorld.State, "Engine.StartRecording()"), 0);
  ASSERT_EQ(MovieCapture, 1);
  MovieTake = 3;
  MovieFrameNumber = 0;
  const fs::path folder = fs::path(UserDataFolderPath()) / "ScreenShots";
  for (int frame = 0; frame < 2; ++frame) {
    DeviceD3D->BeginScene();
    RunRaceFrame();
    DeviceD3D->EndScene();
  }
  EXPECT_TRUE(fs::exists(folder / "Cut03_0000.TGA"));
  EXPECT_TRUE(fs::exists(folder / "Cut03_0001.TGA"));
  EXPECT_EQ(MovieCapture, 1);

  platform::SetWriteFault(folder.string(), ENOSPC);
  for (int frame = 0; frame < 5; ++frame) {
    DeviceD3D->BeginScene();
    RunRaceFrame();
    DeviceD3D->EndScene();
  }
  platform::SetWriteFault("", 0);
  EXPECT_EQ(MovieCapture, 0);
  EXPECT_FALSE(fs::exists(folder / "Cut03_0002.TGA"));
  size_t lines = 0;
  for (size_t at = log.find("could not be written"); at != std::string::npos;
       at = log.find("could not be written", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("Cut03_0002.TGA could not be written; the movie capture stops"), std::string::npos)
      << log;
  DebugLogSetCapture(nullptr);
  DestroyScriptWorld();
  InitScriptWorld();
  MovieCapture = 0;
}

}  // namespace
