// The speed limits the gauges show (a script's marker, the race line, the
// road under the car) in km/h and mph, and the combined gauge's speed-limit
// display: its fade with the hold-back and the two sounds, the marker's
// turn and pulse, and when it deletes itself.
#include <cmath>

#include "audio/mixer.h"
#include "frame/settings.h"
#include "gauge_fixture.h"
#include "hud/gauges/speed_limit.h"
#include "hud/hud_sound.h"
#include "platform/sound.h"
#include "writers/wav_writer.h"

namespace {

using gauge_fixture::GaugeTest;
using Style = RaceLineLimitStyle;

class SpeedMarkerTest : public GaugeTest {
 protected:
  void TearDown() override {
    GameSwitches = GameSwitchesRecord{};
    GaugeTest::TearDown();
  }
  HUDElement_SpeedMarker* Display(HUDElement_Combi* gauge) { return gauge->MarkerDisplay; }
};

TEST_F(SpeedMarkerTest, LimitSourcesInOrderInKmhAndMph) {
  AutoStruct& car = CarArray[0];
  struct Case {
    const char* what;
    uint8_t raceLine;  // m/s at every point, 0 none
    bool roads;
    bool scripted;
    bool mph;
    float display, readout;  // the single view's display and the split-screen readout
  };
  const Case cases[] = {
      {"race line 14 m/s", 14, true, false, false, 50, 50.4f},
      {"race line 13 m/s", 13, false, false, false, 45, 46.8f},
      {"race line 25 m/s in mph", 25, false, false, true, 55.92841f, 55.92841f},
      {"road 14 m/s (no race line limit)", 0, true, false, false, 50.4f, 50.4f},
      {"road 14 m/s in mph", 0, true, false, true, 31.319910f, 31.319910f},
      {"a script's marker before both", 14, true, true, false, 80, 80},
  };
  for (const Case& c : cases) {
    FreeRaceLine();
    RoadNetwork.Clear();
    LoadRaceLine(c.raceLine);
    if (c.roads) LoadRoads();
    GameSwitches.SpeedUnitMph = c.mph;
    car.Script.SpeedMarkerShown = c.scripted;
    car.Script.SpeedMarkerValue = 80;
    PlaceCar(500, 0);
    const CarSpeedLimit display = SpeedLimitOfCar(&car, Style::kRoundedToFive);
    const CarSpeedLimit readout = SpeedLimitOfCar(&car, Style::kExact);
    EXPECT_TRUE(display.known && readout.known) << c.what;
    EXPECT_EQ(display.scripted, c.scripted) << c.what;
    EXPECT_NEAR(display.value, c.display, 1e-4f) << c.what;
    EXPECT_NEAR(readout.value, c.readout, 1e-4f) << c.what;
  }
  // 25 m/s on a road in mph: 25 x 2.2371364.
  RoadNetwork.Clear();
  FreeRaceLine();
  testsupport::RoadNetFile net = testsupport::MakeRoadLoop(Square(4));
  for (auto& s : net.segments) s.speedLimit = 25;
  dir_.Write("Roads.net", testsupport::BuildRoadNet(net));
  ASSERT_TRUE(LoadRoadNet("Roads.net"));
  GameSwitches.SpeedUnitMph = 1;
  car.Script.SpeedMarkerShown = 0;
  PlaceCar(500, 0);
  EXPECT_NEAR(SpeedLimitOfCar(&car, Style::kRoundedToFive).value, 55.92841f, 1e-4f);
}

// A road's limit counts only near the segment's curve and on an edge
// without a restriction in the car's direction of travel.
TEST_F(SpeedMarkerTest, RoadLimitsNeedTheCarNearAnUnrestrictedEdge) {
  AutoStruct& car = CarArray[0];
  struct Case {
    const char* what;
    int restricted;  // edge with a restriction, -1 none
    float z;
    bool towardPlusX;
    bool known;
  };
  const Case cases[] = {
      {"on the road", -1, 0, true, true},
      {"140 units beside it", -1, 140, true, true},
      {"160 units beside it", -1, 160, true, false},
      {"the edge along its way is restricted", 0, 0, true, false},
      {"driving the other way along the unrestricted edge", 0, 0, false, true},
      {"the edge back is restricted", 3, 0, false, false},
  };
  for (const Case& c : cases) {
    RoadNetwork.Clear();
    LoadRoads(c.restricted);
    PlaceCar(500, c.z, c.towardPlusX);
    car.Ai.KiRoadPos.segment = 0;  // the distance decides, not the nearest road
    const CarSpeedLimit limit = SpeedLimitOfCar(&car, Style::kRoundedToFive);
    EXPECT_EQ(limit.known, c.known) << c.what;
    EXPECT_TRUE(limit.hasTarget) << c.what;
    EXPECT_NEAR(limit.value, 50.4f, 1e-4f) << c.what;
  }
  car.Ai.KiRoadPos.segment = -1;
  EXPECT_FALSE(SpeedLimitOfCar(&car, Style::kRoundedToFive).hasTarget);
}

// A limit at the start shows at once; a road limit that ends fades the
// display out, which is then held back for SplineBaseFadeInOffset /
// MarkerFadeOutTime x MarkerFadeInTime seconds of renewed limit; a
// script's limit is never held back.
TEST_F(SpeedMarkerTest, FadesWithTheHoldBackOfARoadLimit) {
  LoadLayout(
      "SpeedMarker = {MarkerFadeInTime = 0.5, MarkerFadeOutTime = 0.25, SplineBaseFadeInOffset = 0.5, "
      "MarkerSpeed = 40}");
  AutoStruct& car = CarArray[0];
  LoadRoads();
  PlaceCar(500, 0);
  HUDList& list = Views[0].ViewHud;
  HUDElement_Combi* gauge = AddGauge();
  HUDElement_SpeedMarker* display = Display(gauge);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->Prev, gauge);
  EXPECT_EQ(display->Blend, 1.0f) << "known at the start: shown at once";
  EXPECT_NEAR(display->LimitValue, 50.4f, 1e-4f);

  FrameTime = 0.125f;
  PlaceCar(500, 400);  // off the road: its limit no longer counts
  Frames(list, 1);
  EXPECT_FLOAT_EQ(display->Blend, 0.5f);
  EXPECT_NEAR(display->LimitValue, 50.4f, 1e-4f) << "the last value stays while fading";
  Frames(list, 2);
  EXPECT_FLOAT_EQ(display->Blend, -2.0f) << "held back at -0.5 / 0.25";

  PlaceCar(500, 0);
  int frames = 0;
  while (display->Blend <= 0 && frames < 100) {
    Frames(list, 1);
    ++frames;
  }
  EXPECT_EQ(frames, 9) << "1 s (8 frames) back to 0, then one more";
  Frames(list, 2);
  EXPECT_FLOAT_EQ(display->Blend, 0.75f);

  // A script's marker switched on while held back shows without delay.
  PlaceCar(500, 400);
  Frames(list, 3);
  EXPECT_LT(display->Blend, 0.0f);
  car.Script.SpeedMarkerShown = 1;
  car.Script.SpeedMarkerValue = 30;
  Frames(list, 1);
  EXPECT_FLOAT_EQ(display->Blend, 0.25f);
  EXPECT_FLOAT_EQ(display->LimitValue, 30.0f) << "a hidden display jumps to the limit";
  car.Script.SpeedMarkerValue = 50;
  Frames(list, 1);
  EXPECT_FLOAT_EQ(display->LimitValue, 35.0f) << "a shown one moves by MarkerSpeed";
}

// Without a fade-out time the hold-back would be infinite and the display
// would never show again: it is not held back then.
TEST_F(SpeedMarkerTest, WithoutFadeTimesTheDisplayStillComesBack) {
  LoadLayout("");  // the built-in SpeedMarker values: no fade times
  LoadRoads();
  PlaceCar(500, 400);
  HUDList& list = Views[0].ViewHud;
  HUDElement_SpeedMarker* display = Display(AddGauge());
  EXPECT_EQ(display->Blend, 0.0f);
  FrameTime = 0.1f;
  PlaceCar(500, 0);
  Frames(list, 1);
  EXPECT_EQ(display->Blend, 1.0f);
  PlaceCar(500, 400);
  Frames(list, 1);
  EXPECT_EQ(display->Blend, 0.0f);
  PlaceCar(500, 0);
  Frames(list, 1);
  EXPECT_EQ(display->Blend, 1.0f);
}

// A limit beyond the marker's range turns it toward its side, the whole
// quarter turn from MarkerTurnBlendArea beyond on, and makes it pulse; back
// in the range the pulse runs out to 0 and stops.
TEST_F(SpeedMarkerTest, TurnsAndPulsesBeyondItsRange) {
  LoadLayout(
      "SpeedMarker = {MarkerMinAngle = -40, MarkerMaxAngle = 40, MarkerTurnBlendArea = 20, "
      "MarkerTurnSpeed = 3600, MarkerInterval = 1, MarkerSpeed = 10000}");
  AutoStruct& car = CarArray[0];
  car.State.SpeedShown = 100;  // the scale stands with 100 straight up: -40 degrees is 68 km/h
  car.Script.SpeedMarkerShown = 1;
  HUDList& list = Views[0].ViewHud;
  HUDElement_SpeedMarker* display = Display(AddGauge());
  FrameTime = 0.125f;
  struct Case {
    float limit;
    float turnDegrees;
  };
  std::vector<float> phases;
  for (const Case& c : {Case{48, 90}, Case{58, 45}, Case{100, 0}, Case{142, -45}, Case{200, -90}}) {
    car.Script.SpeedMarkerValue = c.limit;
    Frames(list, 1);
    EXPECT_FLOAT_EQ(display->LimitValue, c.limit);
    EXPECT_NEAR(display->TurnAngle / 0.017453292f, c.turnDegrees, 1e-3f) << c.limit;
    phases.push_back(display->PulsePhase);
  }
  EXPECT_EQ(phases, (std::vector<float>{0.875f, 0.75f, 0.625f, 0.5f, 0.375f})) << "wrapped while turned";
  car.Script.SpeedMarkerValue = 100;
  for (int i = 0; i < 6; ++i) Frames(list, 1);
  EXPECT_FLOAT_EQ(display->PulsePhase, 0.0f);
  EXPECT_EQ(display->TurnAngle, 0.0f);
}

// The display deletes itself when anything comes between it and its gauge,
// and with its gauge; neither keeps a pointer to the other once it has gone.
TEST_F(SpeedMarkerTest, GoesWhenItsGaugeIsNoLongerBeforeIt) {
  HUDList& list = Views[0].ViewHud;
  HUDElement_Combi* gauge = AddGauge();
  ASSERT_EQ(Count(list), 2);
  std::vector<std::string> log;
  ASSERT_TRUE(list.Insert(new hud_fixture::Probe(&log, "p"), gauge));
  Frames(list, 1);
  EXPECT_EQ(Count(list), 2);
  EXPECT_EQ(gauge->MarkerDisplay, nullptr);
  Frames(list, 1);  // the gauge draws and updates without it

  list.DeleteElements();
  log.clear();
  gauge = AddGauge();
  ASSERT_TRUE(list.Insert(new hud_fixture::Probe(&log, "head"), nullptr));
  gauge->Closing = 1;
  gauge->Alpha = 0.05f;
  FrameTime = 0.1f;
  Frames(list, 1);
  EXPECT_EQ(Count(list), 1) << "the gauge faded out, its display followed it";
  EXPECT_EQ(list.Tail, list.Head);
  list.DeleteElements();  // the probe notes its end in `log`, which goes with this scope
}

// The two sounds: in at SoundBlendInStart within the fade-in, out at
// SoundBlendOutStart within the fade-out; none for a limit at the start.
class SpeedMarkerSoundTest : public SpeedMarkerTest {
 protected:
  void SetUp() override {
    SpeedMarkerTest::SetUp();
    ResetSettingsToProgramStart();
    platform::sound::UseManualSoundDevice(&device_);
    device_.SetPeriodFrames(1024);
    OutputRate = 48000;
    QuadroOut = false;
    ASSERT_TRUE(InitSound());
    testsupport::WavFile wav;
    wav.rate = 22050;
    wav.samples.assign(4000, 3000);
    dir_.Write("in.wav", testsupport::BuildWav(wav));
    dir_.Write("out.wav", testsupport::BuildWav(wav));
  }
  void TearDown() override {
    DestroyCombiSounds();
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
    ResetSettingsToProgramStart();
    SpeedMarkerTest::TearDown();
  }
  // Whether the sound has been started since the last look (then stopped).
  static bool Played(HUDSound* sound) {
    uint32_t status = 0;
    sound->Buffer()->GetStatus(&status);
    sound->Buffer()->Stop();
    return status & platform::sound::DSBSTATUS_PLAYING;
  }
  platform::sound::ManualSoundDevice device_;
};

TEST_F(SpeedMarkerSoundTest, SoundsPlayAtTheirPointsInTheFades) {
  LoadLayout(
      "SpeedMarker = {MarkerFadeInTime = 0.5, MarkerFadeOutTime = 0.5}\n"
      "Sounds = {SoundBlendIn = 'in.wav', SoundBlendOut = 'out.wav', SoundBlendInStart = 0.25, "
      "SoundBlendOutStart = 0.125}");
  CreateCombiSounds();
  ASSERT_NE(CombiBlendInSound->Buffer(), nullptr);
  AutoStruct& car = CarArray[0];
  car.Script.SpeedMarkerShown = 1;
  HUDList& list = Views[0].ViewHud;
  HUDElement_SpeedMarker* display = Display(AddGauge());
  EXPECT_EQ(display->Blend, 1.0f);
  EXPECT_FALSE(Played(CombiBlendInSound)) << "a limit at the start shows without sound";

  FrameTime = 0.125f;
  car.Script.SpeedMarkerShown = 0;
  std::vector<bool> out;
  for (int i = 0; i < 4; ++i) {
    Frames(list, 1);
    out.push_back(Played(CombiBlendOutSound));
  }
  EXPECT_EQ(out, (std::vector<bool>{true, false, false, false}))
      << "at 1 - 0.125 / 0.5 = 0.75 of the blend, where the first frame ends: once";
  car.Script.SpeedMarkerShown = 1;
  std::vector<bool> in;
  for (int i = 0; i < 4; ++i) {
    Frames(list, 1);
    in.push_back(Played(CombiBlendInSound));
  }
  EXPECT_EQ(in, (std::vector<bool>{false, true, false, false})) << "at 0.25 / 0.5 = half the blend";
  EXPECT_EQ(display->Blend, 1.0f);
}

}  // namespace
