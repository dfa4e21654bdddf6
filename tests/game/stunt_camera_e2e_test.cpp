// The stunt camera in the demo race, through the real load and engine
// frames: the race opens with the start flight along the track, which the
// countdown waits for and the player may skip; mission scripts make, play,
// chain and stop flights; the demo race's own script flies around the
// crates once the race is under way in the command line's scripted drive,
// and leaves a person's race its view.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/input.h"
#include "game/demo_drive.h"
#include "race/engine_frame.h"
#include "race/stunt_camera.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

class StuntCameraRaceTest : public race_load_fixture::EngineFrameRaceTest {
 protected:
  // The two short frames that notice the load.
  void FirstFrames() {
    Frame(30);
    Frame(30);
  }
  void Run(const char* chunk) {
    ASSERT_NE(g_ScriptWorld.State, nullptr);
    ASSERT_EQ(luaL_dostring(g_ScriptWorld.State, chunk), 0) << lua_tostring(g_ScriptWorld.State, -1);
  }
  std::string Global(const char* name) {
    lua_State* L = g_ScriptWorld.State;
    lua_getglobal(L, name);
    const char* s = lua_tostring(L, -1);
    std::string out = s ? s : "(none)";
    lua_pop(L, 1);
    return out;
  }
  // The flight's time in the camera update of the last frame (the recording
  // clock moves on at the frame's end).
  static float CameraTime() { return ReplayRecordClock - FrameTime - StuntCamStart; }
};

TEST_F(StuntCameraRaceTest, TheDemoRaceOpensWithItsStartFlightWhichTheCountdownAwaits) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  ASSERT_TRUE(StuntCamActive) << log_;
  const StuntCameraTrack& t = StuntCamTrack;
  ASSERT_EQ(t.Count, 20);
  // 200 units a second along the 19 distances between the keys; both race
  // timers moved back by that.
  float length = 0.0f;
  for (int k = 1; k < t.Count; ++k) {
    const float* a = t.Keys[k - 1].Position;
    const float* b = t.Keys[k].Position;
    length += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
  }
  EXPECT_NEAR(t.EndTime, length / 200.0f, 1e-3f);
  EXPECT_GT(t.EndTime, 4.0f);
  EXPECT_FLOAT_EQ(RaceStateTimer, -t.EndTime);
  EXPECT_FLOAT_EQ(RaceTotalTime, -t.EndTime);
  EXPECT_TRUE(LogHas("StuntCamera: the start flight")) << log_;

  // The main view flies the keys, absolute and zoomed in, while the cars
  // wait on the grid.
  FirstFrames();
  for (int i = 0; i < 10; ++i) {
    Frame(200);
    ASSERT_TRUE(StuntCamActive);
    StuntCameraKey key;
    EvaluateStuntCameraTrack(&key, &t, CameraTime());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Views[0].CamPos[k], key.Position[k], 1e-2f) << i;
    EXPECT_FLOAT_EQ(Views[0].ProjDist, 0.9f);
    EXPECT_GE(CarArray[0].Race.StartCountdown, 4.0f);
    EXPECT_TRUE(CarArray[0].Flags & CF_StartHold);
  }
  EXPECT_EQ(RaceSkipState, 1);

  // The player skips it: both timers move on by what was left, and the
  // countdown starts.
  const float left = t.EndTime - (ReplayRecordClock - StuntCamStart);
  const float stateTimer = RaceStateTimer, totalTime = RaceTotalTime;
  testsupport::SkipStartFlight();
  EXPECT_FALSE(StuntCamActive);
  EXPECT_NEAR(RaceStateTimer, stateTimer + left, 1e-4f);
  EXPECT_NEAR(RaceTotalTime, totalTime + left, 1e-4f);
  Frame(200);
  EXPECT_LT(CarArray[0].Race.StartCountdown, 4.0f);
  EXPECT_GT(CarArray[0].Race.StartCountdown, 3.0f);
  EXPECT_FALSE(StuntCamActive);
}

TEST_F(StuntCameraRaceTest, AFreeRideOpensWithoutAFlight) {
  SetRace({1});
  RaceInfo.RaceMode = StartRaceInfo.RaceMode = 6;
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  EXPECT_FALSE(StuntCamActive);
  EXPECT_EQ(RaceStateTimer, 0.0f);
  EXPECT_FALSE(LogHas("StuntCamera: the start flight"));
}

TEST_F(StuntCameraRaceTest, ScriptsCreatePlayChainAndStopFlights) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  testsupport::SkipStartFlight();
  FirstFrames();
  Run(R"lua(
    Done = ""
    A = Engine.StuntCamera.Create({
      { time = 0, pos = { x = 0, y = 300, z = 0 }, blend_rel = 0 },
      { time = 1, pos = { x = 100, y = 300, z = 0 } },
    })
    -- The key with only a time gives nothing and goes.
    B = Engine.StuntCamera.Create({
      { time = 0, pos_rel = { x = 0, y = 40, z = -100 }, blend_orient = 1, orient_car = 1 },
      { time = 2.01 },
      { time = 2.01, pos_rel = { x = 0, y = 15, z = -50 } },
    })
    Long = Engine.StuntCamera.Create({
      { time = 0, pos = { x = 0, y = 300, z = 0 }, blend_rel = 0 },
      { time = 5, pos = { x = 500, y = 300, z = 0 } },
    })
    function StuntCamHasSuccessor(camera) return camera ~= B end
    function OnStuntCameraDone(camera)
      Done = Done .. (camera == A and "A" or camera == B and "B" or "Long") .. " "
      if camera == A then B:Play() end
    end
    local nils = {
      Engine.StuntCamera.Create() == nil,
      Engine.StuntCamera.Create(5) == nil,
      Engine.StuntCamera.Create({}) == nil,
      Engine.StuntCamera.Create({ { time = 1 }, { time = 2 } }) == nil,
      Engine.StuntCamera.Create({ { time = 1, zoom = 2 } }, 1) == nil,
    }
    Nils = ""
    for _, v in ipairs(nils) do Nils = Nils .. tostring(v) .. " " end
    SameTime = select(2, pcall(Engine.StuntCamera.Create, { { time = 1, zoom = 1 }, { time = 1, pos = {} } }))
    NoTime = select(2, pcall(Engine.StuntCamera.Create, { { time = 0 / 0, zoom = 1 } }))
    NotACamera = select(2, pcall(A.Play, RaceInfos))
    Unsorted = Engine.StuntCamera.Create({
      { time = 2, pos = { x = 20, y = 0, z = 0 }, blend_rel = 0 },
      { time = 0, pos = { x = 0, y = 0, z = 0 } },
    })
  )lua");
  EXPECT_EQ(Global("Nils"), "true true true true true ");
  EXPECT_NE(Global("SameTime").find("Engine.StuntCamera.Create: two keys at 1"), std::string::npos)
      << Global("SameTime");
  EXPECT_NE(Global("NoTime").find("no finite time"), std::string::npos) << Global("NoTime");
  EXPECT_NE(Global("NotACamera").find("LuaObject expected"), std::string::npos) << Global("NotACamera");
  EXPECT_FALSE(StuntCamActive);

  // Keys given out of order play in time order.
  Run("Unsorted:Play()");
  ASSERT_TRUE(StuntCamActive);
  ASSERT_EQ(StuntCamTrack.Count, 2);
  EXPECT_EQ(StuntCamTrack.Keys[0].Time, 0.0f);
  EXPECT_EQ(StuntCamTrack.Keys[0].Position[0], 0.0f);
  EXPECT_EQ(StuntCamTrack.EndTime, 2.0f);
  // Stop() ends it at once, without the event.
  Run("Engine.StuntCamera.Stop()");
  EXPECT_FALSE(StuntCamActive);
  EXPECT_EQ(StuntCamCountdown, -1.0f);

  // A has a successor: no cut-off; at its end the event plays B at once,
  // from A's end on.
  Run("A:Play()");
  ASSERT_TRUE(StuntCamActive);
  EXPECT_FALSE(StuntCamNoSuccessor);
  const float startA = StuntCamStart;
  EXPECT_EQ(startA, ReplayRecordClock);
  for (int i = 0; i < 100 && Global("Done").empty(); ++i) {
    EXPECT_LT(StuntCamCountdown, 0.0f);
    Frame(40);
  }
  EXPECT_EQ(Global("Done"), "A ");
  ASSERT_TRUE(StuntCamActive);
  EXPECT_TRUE(StuntCamNoSuccessor);
  EXPECT_FLOAT_EQ(StuntCamStart, startA + 1.0f);
  // B, relative to the player's car and looking at the opponent, has none:
  // it counts down what is left, fades out over its last second and is cut
  // off without the event.
  const AutoStruct& watched = CarArray[Views[0].WatchedCar];
  float fade = 0.0f;
  int frames = 0;
  for (; frames < 200 && StuntCamActive; ++frames) {
    Frame(40);
    fade = std::max(fade, watched.Camera.StuntCamFadeTimer);
  }
  EXPECT_FALSE(StuntCamActive);
  EXPECT_NEAR(float(frames) * 0.04f, 2.01f, 0.05f);
  EXPECT_EQ(Global("Done"), "A ");
  EXPECT_GT(fade, 1.0f);
  EXPECT_LE(fade, 2.0f);
  EXPECT_LE(watched.Camera.StuntCamFadeTimer, 1.0f);

  // Stop(2.5) cuts a 5-second flight off after 2.5 s, without the event.
  Run("Long:Play() Engine.StuntCamera.Stop(2.5)");
  EXPECT_FLOAT_EQ(StuntCamCountdown, 2.5f);
  frames = 0;
  for (; frames < 200 && StuntCamActive; ++frames) Frame(40);
  EXPECT_NEAR(float(frames) * 0.04f, 2.5f, 0.05f);
  EXPECT_EQ(Global("Done"), "A ");
}

// A person's race keeps its view once the start is over: for a minute of
// racing no flight takes the view, though the script's timer ticks on past
// the time its flight around the crates would start.
TEST_F(StuntCameraRaceTest, APersonsRaceKeepsItsViewAfterTheStart) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  testsupport::SkipStartFlight();
  FirstFrames();
  int framesUnderWay = 0, flown = 0;
  for (int frames = 0; frames < 1500; ++frames) {
    Frame(40);
    if (RaceState != 1) continue;
    ++framesUnderWay;
    flown += StuntCamActive ? 1 : 0;
  }
  EXPECT_GT(framesUnderWay, 1000);
  EXPECT_EQ(flown, 0);
  EXPECT_TRUE(LogHas("Script: Timer: 40 s of race time")) << log_;
  EXPECT_FALSE(LogHas("Script: Flight:")) << log_;
}

// The command line's scripted drive ("--race --drive") shows the script's
// flights: once the race is under way the camera flies around the crates
// and back to the player's car.
TEST_F(StuntCameraRaceTest, TheScriptedDriveFliesAroundTheCratesOnceUnderWay) {
  struct Armed {
    Armed() {
      DemoDriveSeconds = 8.0f;
      ArmLaunchRaceStart();
    }
    ~Armed() {
      DemoDriveSeconds = 0.0f;
      DisarmLaunchRace();
    }
  } armed;
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  FirstFrames();
  const char* around = "Script: Flight: the camera flies around the crates";
  int frames = 0;
  for (; frames < 1500 && !LogHas(around); ++frames) Frame(40);
  ASSERT_TRUE(LogHas(around)) << log_;
  EXPECT_TRUE(LogHas("DemoDrive: the race's script knows the drive is scripted")) << log_;
  ASSERT_TRUE(StuntCamActive);
  EXPECT_FALSE(StuntCamNoSuccessor);
  EXPECT_FLOAT_EQ(StuntCamTrack.EndTime, 4.0f);
  // Around the crates, then back to the player's car.
  const char* back = "Script: Flight: around the crates done, back to the car";
  for (int i = 0; i < 150 && !LogHas(back); ++i) Frame(40);
  ASSERT_TRUE(LogHas(back)) << log_;
  ASSERT_TRUE(StuntCamActive);
  EXPECT_TRUE(StuntCamNoSuccessor);
  for (int i = 0; i < 150 && StuntCamActive; ++i) Frame(40);
  EXPECT_FALSE(StuntCamActive);
}

}  // namespace
