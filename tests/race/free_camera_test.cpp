// The free camera's mouse and Alt handling, the overview camera's height
// limits and its fly-to, and the debug tuning list's lines and ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "platform/window.h"
#include "race/free_camera.h"
#include "race/rewind.h"
#include "race/tuning_list.h"
#include "race_fixture.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace {

float Distance(const float* a, const float* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

class FreeCameraTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetCameraSwitches();
    ResetFreeCamera();
    platform::InstallScriptedWindowSystem(&window_);
    view_ = ViewRecord{};
    view_.CamPos[2] = -20.0f;  // 20 units behind the centre, looking at it
    CurrentView = &view_;
    ViewedCarIndex = -1;
    ReplayPlayback.OrbitMode = 0;
    MouseState = MouseStateRecord{};
    FrameTime = 0.05f;
  }
  void TearDown() override {
    platform::InstallScriptedWindowSystem(nullptr);
    MouseState = MouseStateRecord{};
    CurrentView = &Views[0];
    ResetFreeCamera();
    RaceTest::TearDown();
  }
  // `frames` frames of the free camera with this mouse motion and buttons.
  void Frames(int frames, float dx, float dy, uint32_t buttons, bool alt) {
    window_.altHeld = alt;
    MouseState.x = dx, MouseState.y = dy, MouseState.buttons = buttons;
    for (int i = 0; i < frames; ++i) UpdateFreeCamera();
  }
  platform::ScriptedWindowSystem window_;
  ViewRecord view_;
};

// Alt with the mouse rolls the camera; letting go of a tap of 0.25 s or
// less levels it again, a longer hold keeps the roll.
TEST_F(FreeCameraTest, AnAltTapLevelsTheRollAndAHoldKeepsIt) {
  struct Case {
    int frames;  // of 0.05 s with Alt held
    bool kept;
  };
  for (const Case c : {Case{4, false}, Case{6, true}, Case{20, true}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames with Alt");
    ResetFreeCamera();
    Frames(c.frames, 10.0f, 0.0f, 0, true);
    EXPECT_NEAR(FreeCamRoll, c.frames * 10 * 0.0062831854f, 1e-4f);
    Frames(1, 0.0f, 0.0f, 0, false);
    EXPECT_EQ(FreeCamRoll != 0.0f, c.kept);
    EXPECT_EQ(FreeCamAltHold, 0.0f);
    // The roll turns the camera's right axis out of the horizontal.
    EXPECT_EQ(std::fabs(view_.CamRot[3]) > 1e-3f, c.kept);
  }
}

// Zooming with the left button stops at 5 and 20000 units; orbiting keeps
// the camera at that distance from the centre it looks at; while Alt is
// held the buttons do nothing.
TEST_F(FreeCameraTest, ZoomStopsAtItsLimitsAndTheOrbitKeepsTheDistance) {
  struct Case {
    float dy;
    float distance;
  };
  for (const Case c : {Case{-500.0f, kFreeCamMinDistance}, Case{4000.0f, kFreeCamMaxDistance}}) {
    Frames(10, 0.0f, c.dy, 1, false);
    EXPECT_EQ(FreeCamDistance, c.distance);
    EXPECT_NEAR(Distance(view_.CamPos, FreeCamCentre), c.distance, c.distance * 1e-4f);
  }
  FreeCamDistance = 50.0f;
  Frames(1, 0.0f, 0.0f, 1, false);
  Frames(7, 40.0f, -25.0f, 0, false);
  EXPECT_NEAR(Distance(view_.CamPos, FreeCamCentre), 50.0f, 0.01f);
  EXPECT_GT(std::fabs(view_.CamPos[0]), 1.0f) << "the camera went round";
  const float before = FreeCamDistance;
  Frames(3, 0.0f, 300.0f, 1, true);
  EXPECT_EQ(FreeCamDistance, before) << "Alt holds the buttons back";
}

class OverviewCameraTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetFreeCamera();
    saved_ = QuadGrid;
    savedMin_ = TerrainMinY, savedMax_ = TerrainMaxY;
    QuadGrid.width = QuadGrid.height = 40;
    OverviewView = ViewRecord{};
    OverviewView.ViewportRect[2] = 800.0f;
    OverviewView.ViewportRect[3] = 600.0f;
    OverviewView.ProjDist = 1.0f;
    CarCount = 2;
    PlayerCarIndex = 0;
  }
  void TearDown() override {
    QuadGrid = saved_;
    TerrainMinY = savedMin_, TerrainMaxY = savedMax_;
    OverviewView = ViewRecord{};
    ResetFreeCamera();
    RaceTest::TearDown();
  }
  QuadGridRecord saved_;
  float savedMin_ = 0, savedMax_ = 0;
};

// The overview starts 3000 above the player's car, inside the far plane
// over deep terrain and above the near plane over high terrain.
TEST_F(OverviewCameraTest, TheOverviewStartsAboveTheCarWithinTheTerrainsLimits) {
  struct Case {
    float low, high;
    float height;
  };
  const Case cases[] = {
      {0.0f, 100.0f, 3000.0f},
      {-14000.0f, -13000.0f, -14000.0f + 16384.0f - 1.0f},
      {0.0f, 5000.0f, 5000.0f + 1.0f + 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "terrain " << c.low << ".." << c.high);
    TerrainMinY = c.low, TerrainMaxY = c.high;
    OverviewFlyTime = 2.0f;
    EnterOverview();
    EXPECT_FLOAT_EQ(OverviewView.CamPos[1], c.height);
    EXPECT_EQ(OverviewView.CamRot[5], -1.0f) << "looking straight down";
    EXPECT_EQ(OverviewFlyTime, 0.0f);
  }
}

// A fly-to closes in by 99% a second and ends in the frame in which the
// distance left falls to 0.1 or less, with the camera on the car.
TEST_F(OverviewCameraTest, AFlyToEndsExactlyOnItsTarget) {
  TerrainMinY = 0.0f, TerrainMaxY = 100.0f;
  EnterOverview();
  CarArray[1].Pos[0] = 500.0f, CarArray[1].Pos[2] = 300.0f;
  OverviewFlyTime = 3.0f;
  OverviewFlyCar = 1;
  FrameTime = 0.1f;
  int frames = 0;
  float left = std::hypot(500.0f, 300.0f);
  while (OverviewFlyTime > 0.0f && frames < 100) {
    UpdateOverviewCamera();
    ++frames;
    left *= std::pow(0.01f, 0.1f);
    if (OverviewFlyTime > 0.0f) {
      EXPECT_GT(left, 0.1f) << "frame " << frames;
    }
  }
  EXPECT_LE(left, 0.1f) << "it ended in the frame the distance fell to 0.1";
  EXPECT_EQ(OverviewView.CamPos[0], 500.0f);
  EXPECT_EQ(OverviewView.CamPos[2], 300.0f);
  EXPECT_EQ(OverviewFlyCar, 0);
  EXPECT_EQ(OverviewView.CamPrevPos[0], 500.0f);
}

class TuningListTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    CarCount = 2;
    defoCar_ = DefoCar;
    trfc_ = TrfcSpeed;
    speed_ = Projection.StartSpeed;
  }
  void TearDown() override {
    DefoCar = defoCar_;
    TrfcSpeed = trfc_;
    Projection.StartSpeed = speed_;
    RaceTest::TearDown();
  }
  float defoCar_ = 0, trfc_ = 0, speed_ = 0;
};

// Each entry prints its value after keeping it in range: the line, what is
// left in the value, and what the deformation strength hands on.
TEST_F(TuningListTest, EachLinePrintsItsValueWithinItsRange) {
  AutoStruct& car = CarArray[0];
  struct Case {
    int32_t n;
    void (*set)(AutoStruct&);
    const char* line;
    bool (*left)(const AutoStruct&);
  };
  const Case cases[] = {
      {0, [](AutoStruct& c) { c.Params->ReifXposV = 7.25f; }, "#00 ReifXposV: 7.2500", nullptr},
      {12, [](AutoStruct& c) { c.Params->GewichtV = 55; }, "#12  GewichtV: 55", nullptr},
      {15, [](AutoStruct& c) { c.Params->Antrieb = 3; }, "#15   Antrieb: 2",
       [](const AutoStruct& c) { return c.Params->Antrieb == 2; }},
      {16, [](AutoStruct& c) { c.Params->SperrDiff = -4; }, "#16 SperrDiff: 0",
       [](const AutoStruct& c) { return c.Params->SperrDiff == 0; }},
      {25, [](AutoStruct& c) { c.Params->NMStep = 250.9f; }, "#25    NMStep: 250", nullptr},
      {34, [](AutoStruct&) { RaceInfo.ArcadeLevel = 7; }, "#34    Arcade: 07", nullptr},
      {41, [](AutoStruct&) { TrfcSpeed = 0.2f; }, "#41 TrfcSpeed: 50%",
       [](const AutoStruct&) { return TrfcSpeed == 0.5f; }},
      {51, [](AutoStruct&) { Projection.StartSpeed = 25.0f; }, "#51 BaseProjSpeed: 90",
       [](const AutoStruct&) { return std::fabs(Projection.StartSpeed - 25.0f) < 1e-4f; }},
      {59,
       [](AutoStruct& c) {
         DefoCar = 0.5f;
         c.Deform.DeformFactor = CarArray[1].Deform.DeformFactor = 2.0f;
       },
       "#59   DefoCar: 1.0",
       [](const AutoStruct&) {
         return DefoCar == 1.0f && CarArray[0].Deform.DeformFactor == 1.0f &&
                CarArray[1].Deform.DeformFactor == 1.0f;
       }},
      {59,
       [](AutoStruct& c) {
         DefoCar = 50.0f;
         c.Deform.DeformFactor = CarArray[1].Deform.DeformFactor = 2.0f;
       },
       "#59   DefoCar: 50.0", [](const AutoStruct&) { return CarArray[0].Deform.DeformFactor == 2.0f; }},
      {69, [](AutoStruct&) {}, "#69 ????", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.n);
    c.set(car);
    EXPECT_STREQ(GetTuningParameterText(&car, c.n), c.line);
    if (c.left) {
      EXPECT_TRUE(c.left(car));
    }
  }
  // Every entry of the list has a line of its own.
  for (int32_t n = 0; n < kTuningParameterCount; ++n)
    EXPECT_EQ(std::string(GetTuningParameterText(&car, n)).find("????"), std::string::npos) << n;
}

}  // namespace
