// The replay's pieces that need no recording: the decode slots' reuse, the
// gate fades, the automatic camera picks, the overlay's layout and the
// replay controls with the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai/waypoints.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "race/replay_cameras.h"
#include "race/replay_overlay.h"
#include "race/replay_playback.h"
#include "race/replay_run.h"
#include "race/rewind.h"
#include "race_fixture.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

// Each expected pair shows that both decoded frames survive: the slot that gives up its frame
// takes the other one. With 4 and 5 held, asking for 5 leaves 5 in A and 4 in B, so B is the one
// free to be decoded anew.
TEST(ReplaySlots, StepsReuseDecodedFrames) {
  struct Case {
    int32_t a, b, n;
    int32_t wantA, wantB;
  };
  // Forward by one: B's frame moves to A. Back by one: A's frame moves to B.
  // Holding n and n + 1 already, or neither: nothing moves.
  for (const Case& c : {Case{4, 5, 5, 5, 4}, Case{4, 5, 3, 5, 4}, Case{4, 5, 4, 4, 5}, Case{4, 5, 9, 4, 5},
                        Case{5, 4, 4, 4, 5}}) {
    ReplaySnapshot x, y;
    x.FrameNumber = c.a;
    y.FrameNumber = c.b;
    ReplaySnapshot *a = &x, *b = &y;
    // The slots are passed as pointers to pointers, so the call can exchange which snapshot each
    // names. The last case holds 5 and 4 when 4 is wanted; both needed frames are there, so their
    // order is left alone.
    KeepDecodedFrames(&a, &b, c.n);
    EXPECT_EQ(a->FrameNumber, c.wantA) << c.a << " " << c.b << " -> " << c.n;
    EXPECT_EQ(b->FrameNumber, c.wantB) << c.a << " " << c.b << " -> " << c.n;
  }
}

TEST(ReplayGates, AGateFadesOutForASecondWhileTheNextFadesIn) {
  RouteWaypoint gates[4] = {};
  // The route is global and is about to point at an array on this test's stack. It must be put
  // back before the test returns, or later tests would read a dead array.
  RouteWaypoint* saved = ActiveRoute;
  const int32_t savedCount = ActiveRouteCount;
  ActiveRoute = gates;
  ActiveRouteCount = 4;
  gates[0].PassTime = 2.0f;
  gates[1].PassTime = 10.0f;
  gates[2].PassTime = -1.0f;  // never passed
  gates[3].PassTime = -1.0f;
  struct Case {
    float t;
    float want[4];
  };
  // At 2.5 gate 0 was passed half a second ago, so it is down to 0.5 and gate 1 is up to 0.5. At
  // 10.0, the very moment gate 1 is passed, it is still at 1; a quarter second later it has given
  // 0.25 to gate 2, although that gate is never passed.
  for (const Case& c : {Case{1.5f, {1, 0, 0, 0}}, Case{2.5f, {0.5f, 0.5f, 0, 0}}, Case{3.5f, {0, 1, 0, 0}},
                        Case{10.0f, {0, 1, 0, 0}}, Case{10.25f, {0, 0.75f, 0.25f, 0}}}) {
    SetGateHighlightsForTime(c.t);
    for (int g = 0; g < 4; ++g) EXPECT_FLOAT_EQ(gates[g].Anim, c.want[g]) << "t " << c.t << " gate " << g;
  }
  ActiveRoute = saved;
  ActiveRouteCount = savedCount;
}

TEST(ReplayCameraPicks, TheModeLongestUnseenComesFirst) {
  struct Case {
    int32_t draw;
    std::vector<int32_t> want;
  };
  for (const Case& c : {Case{0, {1, 3, 4, 1, 2}}, Case{4, {1, 3, 4, 2, 1}}}) {
    // Picks depend on the ones before, so each case must start from a cleared history. The same
    // draw then still gives different modes from call to call: both cases begin 1, 3, 4, and the
    // draw first tells at the fourth pick.
    ResetReplayCameraCountdown();
    std::vector<int32_t> got;
    for (int i = 0; i < 5; ++i) got.push_back(PickReplayCameraForDraw(c.draw));
    EXPECT_EQ(got, c.want) << "draws " << c.draw;
  }
  ResetReplayCameraCountdown();
}

TEST(ReplayOverlay, TheBarsScrollAndLeaveOverTheLastThreeQuarterSecond) {
  ReplayBarsLayout l = LayoutReplayBars(12.34f, 20.0f, false, 600.0f, 0.0f, 0.0f);
  EXPECT_NEAR(l.Offset, 0.4f, 1e-3f);
  EXPECT_FLOAT_EQ(l.Strength, 1.0f);
  EXPECT_FLOAT_EQ(l.TopBottom, 60.0f);
  EXPECT_FLOAT_EQ(l.BottomTop, 540.0f);
  EXPECT_EQ(l.LogoAlpha, 255u);
  // 0.3 s remain of the last 0.75 s, so the strength is 0.3 / 0.75 = 0.4. Bar height and logo
  // follow it: 60 x 0.4 = 24 and 255 x 0.4 = 102.
  l = LayoutReplayBars(19.7f, 20.0f, true, 600.0f, 0.0f, 0.0f);
  EXPECT_NEAR(l.Strength, 0.4f, 1e-4f);
  EXPECT_NEAR(l.TopBottom, 24.0f, 1e-3f);
  EXPECT_EQ(l.LogoAlpha, 102u);
  EXPECT_EQ(LayoutReplayBars(20.0f, 20.0f, true, 600.0f, 0.0f, 0.0f).Strength, 0.0f) << "nothing at the end";
}

TEST(ReplayOverlay, TheControlBarSlidesInAndTheMiddleButtonShowsPlayOrPause) {
  const ReplayButtonRect hidden = LayoutReplayControlButton(0, 800.0f, 600.0f, 0.0f, true);
  const ReplayButtonRect shown = LayoutReplayControlButton(0, 800.0f, 600.0f, 1.0f, true);
  EXPECT_FLOAT_EQ(hidden.Y1 - shown.Y1, 50.0f);
  // Five buttons of 50 are centred on the screen, so the row begins 125 left of the middle at 400.
  EXPECT_FLOAT_EQ(shown.X0, 400.0f - 125.0f);
  EXPECT_FLOAT_EQ(shown.X1 - shown.X0, 50.0f);
  EXPECT_EQ(LayoutReplayControlButton(2, 800.0f, 600.0f, 1.0f, true).Column, 2);
  EXPECT_EQ(LayoutReplayControlButton(2, 800.0f, 600.0f, 1.0f, false).Column, 3);
  // The button size follows the screen width: at twice the width and the same height, the half row
  // is 250 instead of 125.
  EXPECT_EQ(LayoutReplayControlButton(4, 1600.0f, 600.0f, 1.0f, false).X1, 800.0f + 250.0f);
  // After a rewind start the middle button is highlighted.
  ReplayPlayback.SelectedButton = -1;
  // No button is selected here. The value of 2 on button 0 makes the next step select the middle
  // button and clear button 0.
  ReplayButtonFlash[0] = 2.0f;
  StepReplayButtonHighlights(0.1f);
  EXPECT_EQ(ReplayPlayback.SelectedButton, 2);
  EXPECT_EQ(ReplayButtonFlash[0], 0.0f);
  for (int i = 0; i < 5; ++i) StepReplayButtonHighlights(0.1f);
  EXPECT_FLOAT_EQ(ReplayButtonFlash[2], 1.0f);
}

class ReplayControlsTest : public race_fixture::RaceTest {
 protected:
  // The replay runs from 1 s to 5 s and stands at 2 s, clear of both bounds. The camera starts at
  // 2 so that a switch back to 0 can be seen, and the zeroed playback record means a hidden bar.
  void SetUp() override {
    RaceTest::SetUp();
    CarCount = 2;
    ReplayStartTime = 1.0f;
    ReplayEndTime = 5.0f;
    ReplayTime = 2.0f;
    ReplaySpeed = 1.0f;
    RewindCamera = 2;
    ReplayUserControl = ReplayEnding = ReplayManualCamera = ReplayShuttle = 0;
    ReplayOrbitCamera = 0;
    ReplayPlayback = ReplayPlaybackRecord{};
  }
  // These globals outlive the test, so speed and modes go back to normal play before the base
  // fixture cleans up.
  void TearDown() override {
    ReplaySpeed = 1.0f;
    ReplayShuttle = ReplayUserControl = ReplayEnding = ReplayManualCamera = 0;
    RaceTest::TearDown();
  }
  static ReplayInput Char(char c) {
    ReplayInput in{};
    in.KeyMessage = true;
    in.Char = c;
    return in;
  }
  static ReplayInput Key(int32_t k) {
    ReplayInput in{};
    in.KeyMessage = true;
    in.Key = k;
    return in;
  }
  // Controller input: KeyMessage stays false, and a shuttle of 0 means the stick is released.
  static ReplayInput Actions(uint32_t bits, float shuttle = 0.0f) {
    ReplayInput in{};
    in.Actions = bits;
    in.Shuttle = shuttle;
    return in;
  }
};

TEST_F(ReplayControlsTest, KeysWaitForTheViewerThenSetSpeedPauseAndCamera) {
  ApplyReplayInput(Char('1'));
  EXPECT_EQ(ReplaySpeed, 1.0f) << "inert until the viewer takes control";
  // Enter on the hidden bar only shows it; Left and Right do not take
  // control; an acting Enter does.
  ReplayPlayback.SelectedButton = 2;
  ApplyReplayInput(Key(0x0D));
  EXPECT_EQ(ReplayUserControl, 0);
  EXPECT_EQ(ReplayPlayback.BarShown, 1);
  ApplyReplayInput(Key(0x25));
  EXPECT_EQ(ReplayUserControl, 0);
  EXPECT_EQ(ReplayPlayback.SelectedButton, 1);
  ApplyReplayInput(Key(0x0D));  // button 1: slow back
  EXPECT_EQ(ReplayUserControl, 1);
  EXPECT_FLOAT_EQ(ReplaySpeed, -0.2f);

  struct Case {
    char c;
    float speed;
  };
  for (const Case& c : {Case{'1', -5.0f}, Case{'2', -1.0f}, Case{'5', 1.0f}, Case{'6', 5.0f}}) {
    // Paused again before every key, to show that choosing a speed also resumes play.
    EngineLink.Paused = 1;
    ApplyReplayInput(Char(c.c));
    EXPECT_EQ(ReplaySpeed, c.speed) << c.c;
    EXPECT_EQ(EngineLink.Paused, 0) << c.c;
  }
  // Paused, 4 steps a frame on; five presses move five frames.
  EngineLink.Paused = 1;
  for (int i = 0; i < 5; ++i) ApplyReplayInput(Char('4'));
  // No clock runs here, so the time is still 2.0 before the presses; 5 frames of 0.04 s make 2.2.
  EXPECT_NEAR(ReplayTime, 2.2f, 1e-5f);
  ApplyReplayInput(Char(' '));
  EXPECT_EQ(EngineLink.Paused, 0);

  // F1 from 7 wraps to 0, F3 from 0 to 7; both hold the camera.
  RewindCamera = 7;
  ApplyReplayInput(Key(0x70));
  EXPECT_EQ(RewindCamera, 0);
  ApplyReplayInput(Key(0x72));
  EXPECT_EQ(RewindCamera, 7);
  EXPECT_EQ(ReplayManualCamera, 1);
  ViewedCarIndex = 1;
  ApplyReplayInput(Key(0x71));
  EXPECT_EQ(ViewedCarIndex, 0) << "F2 wraps at the car count";
}

TEST_F(ReplayControlsTest, ControllerSpeedsToggleAndTheShuttleReturns) {
  ApplyReplayInput(Actions(1u << 13));
  EXPECT_EQ(ReplayUserControl, 1);
  EXPECT_FLOAT_EQ(ReplaySpeed, 0.2f);
  // Every call counts as a new press, so the same bit switches between 0.2 and normal speed.
  ApplyReplayInput(Actions(1u << 13));
  EXPECT_FLOAT_EQ(ReplaySpeed, 1.0f);
  ApplyReplayInput(Actions(1u << 13));
  EXPECT_FLOAT_EQ(ReplaySpeed, 0.2f);
  // The shuttle at -0.5 plays back at 1.25; released, the speed before returns.
  ApplyReplayInput(Actions(0, -0.5f));
  EXPECT_FLOAT_EQ(ReplaySpeed, -1.25f);
  ApplyReplayInput(Actions(0, 0.0f));
  EXPECT_FLOAT_EQ(ReplaySpeed, 0.2f);
  // From a pause it returns to the pause.
  EngineLink.Paused = 1;
  ApplyReplayInput(Actions(0, 0.8f));
  EXPECT_EQ(EngineLink.Paused, 0);
  ApplyReplayInput(Actions(0, 0.0f));
  EXPECT_EQ(EngineLink.Paused, 1);
  // The 0.2 chosen before the pause is not brought back; after the shuttle the speed is 1.
  EXPECT_FLOAT_EQ(ReplaySpeed, 1.0f);
  // To the bounds, paused; stepping never leaves them.
  ApplyReplayInput(Actions(1u << 9));
  EXPECT_FLOAT_EQ(ReplayTime, 5.0f);
  // While paused this bit steps forward instead of toggling the slow speed, and at the end it has
  // nowhere to go.
  ApplyReplayInput(Actions(1u << 13));
  EXPECT_FLOAT_EQ(ReplayTime, 5.0f);
  ApplyReplayInput(Actions(1u << 8));
  EXPECT_FLOAT_EQ(ReplayTime, 1.0f);
  ApplyReplayInput(Actions(1u << 14));
  EXPECT_FLOAT_EQ(ReplayTime, 1.0f);
}

TEST_F(ReplayControlsTest, AnUntouchedReplayPlaysItsLastMomentAgainThenEnds) {
  // 4.98 + 0.04 passes the end at 5.0. The clock then jumps back 0.75 s to 4.25 and reports the
  // end only when it gets there again.
  ReplayTime = 4.98f;
  EXPECT_FALSE(AdvanceReplayClock(0.04f));
  EXPECT_EQ(ReplayEnding, 1);
  EXPECT_EQ(RewindCamera, 0) << "the recorded race camera";
  EXPECT_FLOAT_EQ(ReplayTime, 4.25f);
  int frames = 0;
  while (!AdvanceReplayClock(0.04f) && frames < 100) ++frames;
  // 0.75 s at 0.04 s a frame is 18.75 frames; the tolerance covers rounding and which call reports
  // the end. The limit of 100 keeps a clock that never ends from hanging the test.
  EXPECT_NEAR(frames, 19, 1);
  // A viewer in control holds at the end.
  ReplayEnding = 0;
  ReplayUserControl = 1;
  ReplayTime = 4.98f;
  EXPECT_FALSE(AdvanceReplayClock(0.04f));
  EXPECT_FLOAT_EQ(ReplayTime, 5.0f);
  EXPECT_EQ(ReplayEnding, 0);
  // Backwards the clock stops at the start.
  ReplaySpeed = -5.0f;
  ReplayTime = 1.1f;
  // 1.1 - 5 x 0.04 would be 0.9, before the start, so the time is held at 1.0.
  EXPECT_FALSE(AdvanceReplayClock(0.04f));
  EXPECT_FLOAT_EQ(ReplayTime, 1.0f);
  EXPECT_EQ(ReplayPlayback.Moving, 0);
}

TEST_F(ReplayControlsTest, DeveloperKeysZoomAndSwitchTheOrbitAndFreeCamerasOnlyWhenEnabled) {
  // The destructor resets these globals however the test is left. The fixture's own teardown does
  // not touch them, and developer keys left on would change later tests.
  struct Restore {
    ~Restore() {
      KeyEnabled = false;
      MouseCursorMode = false;
      ReplayZoomMode = 0;
      ReplayOrbitCamera = ReplayFreeCamera = 0;
    }
  } restore;
  ViewRecord& v = Views[0];
  v.ProjDist = 2.0f;
  ViewedCarIndex = 1;
  const float car[3] = {100.0f, 5.0f, -40.0f};
  std::copy(car, car + 3, CarArray[1].Pos);
  const float cam[3] = {100.0f, 5.0f, 160.0f};  // 200 behind, level with the car
  std::copy(cam, cam + 3, v.CamPos);

  // Switched off: the keys do nothing.
  KeyEnabled = false;
  for (char c : {'I', '+', 'V'}) ApplyReplayInput(Char(c));
  EXPECT_FLOAT_EQ(v.ProjDist, 2.0f);
  EXPECT_EQ(ReplayOrbitCamera, 0);

  KeyEnabled = true;
  ApplyReplayInput(Char('+'));
  EXPECT_FLOAT_EQ(v.ProjDist, 2.0f) << "no zoom before I";
  ApplyReplayInput(Char('I'));
  ApplyReplayInput(Char('+'));
  EXPECT_FLOAT_EQ(v.ProjDist, 2.02f);
  ApplyReplayInput(Char('-'));
  EXPECT_NEAR(v.ProjDist, 2.0f, 1e-5f);
  ApplyReplayInput(Char('i'));
  ApplyReplayInput(Char('+'));
  EXPECT_NEAR(v.ProjDist, 2.0f, 1e-5f) << "zoom mode off again";

  // V first ends the mouse-cursor mode, then switches both cameras on.
  MouseCursorMode = true;
  // An unusual speed, so that the return to 1 when the cameras switch on is visible.
  ReplaySpeed = -5.0f;
  ApplyReplayInput(Char('V'));
  EXPECT_FALSE(MouseCursorMode);
  EXPECT_EQ(ReplayOrbitCamera, 0);
  ApplyReplayInput(Char('V'));
  EXPECT_EQ(ReplayOrbitCamera, 1);
  EXPECT_EQ(ReplayFreeCamera, 1);
  EXPECT_EQ(ReplayPlayback.OrbitMode, 2);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(ReplayPlayback.OrbitCentre[k], car[k]);
  // The camera is 200 from the car, so it rises by 100 above the car's height of 5.
  EXPECT_FLOAT_EQ(v.CamPos[1], 105.0f) << "raised to half its distance above the car";
  EXPECT_FLOAT_EQ(ReplaySpeed, 1.0f);
  ReplaySpeed = 0.2f;
  ApplyReplayInput(Char('v'));
  EXPECT_EQ(ReplayOrbitCamera, 0);
  EXPECT_EQ(ReplayFreeCamera, 0);
  EXPECT_FLOAT_EQ(ReplaySpeed, 1.0f);
}

TEST_F(ReplayControlsTest, OnlyTheDeveloperCameraModeLetsTheOrbitGoBelowItsCentre) {
  struct Restore {
    ~Restore() {
      KeyEnabled = false;
      ReplayOrbit = ReplayOrbitRecord{};
    }
  } restore;
  // A mouse at rest, so that no movement of it can turn the orbit.
  MouseState = MouseStateRecord{};
  ReplayPlayback.OrbitMode = 0;
  const float centre[3] = {0.0f, 50.0f, 0.0f};
  std::copy(centre, centre + 3, ReplayPlayback.OrbitCentre);
  for (bool developer : {false, true}) {
    KeyEnabled = developer;
    // Both rounds start from the same orbit state and the same camera, 100 below the centre, so
    // the developer switch is the sole difference between them.
    ReplayOrbit = ReplayOrbitRecord{};
    const float below[3] = {0.0f, -50.0f, 200.0f};
    std::copy(below, below + 3, Views[0].CamPos);
    UpdateReplayOrbitCamera();
    if (developer)
      EXPECT_LT(Views[0].CamPos[1], 0.0f) << "kept below the centre";
    else
      EXPECT_GE(Views[0].CamPos[1], centre[1] - 1e-3f) << "lifted to the centre's height";
  }
}

}  // namespace
