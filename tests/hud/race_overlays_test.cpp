// The race overlays and view overlays without a device: the segment gauge's
// share, the race time text, the status label's look, the finish sequence
// with its result texts and waits, the start lights' lamps, the direction
// arrow's wrong-way rule, the fades and the ticker ring.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ai/race_line.h"
#include "hud/event_text.h"
#include "hud/hud_startup.h"
#include "hud/race_hud.h"
#include "hud/race_overlays.h"
#include "hud/view_overlays.h"
#include "hud_fixture.h"
#include "render/models/mox_model.h"
#include "state/mission_objective.h"
#include "state/race_rules.h"

namespace {

using hud_fixture::HudTest;

// Texts "T<number>" from the data set.
const char* NumberedText(int n) {
  static char buffer[16];
  std::snprintf(buffer, sizeof buffer, "T%d", n);
  return buffer;
}

class RaceOverlayTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    g_HudHooks.text = NumberedText;
    CarCount = 2;
    for (int i = 0; i < 2; ++i) CarArray[i].SlotIndex = i;
    Views[0].WatchedCar = 0;
    Metrics(Views[0], 0, 0, 800, 600);
    Views[0].ViewHud.Visible = 1;
    Views[0].ViewHud.Alpha = 1;
  }
  void TearDown() override {
    g_HudHooks.text = nullptr;
    HudTest::TearDown();
  }
  // The texts of the events in view 0's list, head first.
  static std::string Events() {
    std::string out;
    for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
      if (e->Kind == kHudKindEvent) out += std::string(static_cast<HUDElement_Event*>(e)->Text) + " ";
    return out;
  }
};

TEST(SegmentGauge, FillsTheShareOfTimeLeftInTenDegreeSegments) {
  const struct {
    float fraction;
    int32_t segments;
  } cases[] = {
      {10.0f / 40.0f, 27},  // 30 of 40 s left: 270 degrees
      {39.99f / 40.0f, 0},  // less than half a segment left
      {0.0f, 36},
      {1.0f, 0},
      {0.5f, 18},
      {-2.0f, 36},  // more time than the limit: a full dial
      {NAN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SegmentGaugeSegments(c.fraction), c.segments) << c.fraction;
}

TEST(RaceTimeText, MinutesSecondsAndTruncatedHundredths) {
  const struct {
    float seconds;
    const char* text;
  } cases[] = {
      {83.456f, "1:23.45"}, {0.0f, "0:00.00"}, {59.999f, "0:59.99"},  {3600.0f, "60:00.00"},
      {-3.0f, "0:00.00"},   {NAN, "0:00.00"},  {INFINITY, "0:00.00"},
  };
  char text[32];
  for (const auto& c : cases) {
    FormatRaceTime(c.seconds, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

TEST(StatusLabel, GrowsInHoldsThenShrinksAndFades) {
  const struct {
    float seconds;
    int32_t alpha;
    float size;
  } cases[] = {
      {2.75f, 127, 24.0f}, {2.5f, 255, 48.0f}, {2.0f, 255, 48.0f}, {1.0f, 127, 24.0f}, {0.0f, 0, 0.0f}};
  for (const auto& c : cases) {
    int32_t alpha = -1;
    float size = -1;
    StatusLabelLook(c.seconds, &alpha, &size);
    EXPECT_EQ(alpha, c.alpha) << c.seconds;
    EXPECT_FLOAT_EQ(size, c.size) << c.seconds;
  }
}

TEST_F(RaceOverlayTest, TheStatusLabelIsEmptiedWhenItsTimeRunsOut) {
  CarHudState& h = CarArray[0].Hud;
  std::snprintf(h.StatusLabel, sizeof h.StatusLabel, "Stop!");
  h.StatusLabelTimer = 0.15f;
  FrameTime = 0.1f;
  DrawStatusTextTimed();
  EXPECT_STREQ(h.StatusLabel, "Stop!");
  EXPECT_NEAR(h.StatusLabelTimer, 0.05f, 1e-6f);
  DrawStatusTextTimed();
  EXPECT_EQ(h.StatusLabelTimer, 0.0f);
  EXPECT_STREQ(h.StatusLabel, "");
}

// The result of each way a race can end, and how long it is shown before
// the race moves to its after-race state.
TEST_F(RaceOverlayTest, TheFinishSequenceShowsTheResultThenEndsTheRace) {
  const struct {
    int32_t kind;
    const char* text;
    float wait;
  } cases[] = {{0, "T533 ", 4}, {1, "T541 ", 4}, {2, "T539 ", 4}, {3, "T537 ", 5},
               {4, "T569 ", 4}, {5, "T579 ", 4}, {6, "T578 ", 4}, {9, "T533 ", 4}};
  for (const auto& c : cases) {
    Views[0].ViewHud.DeleteElements();
    AutoStruct& car = CarArray[0];
    car.Hud = CarHudState{};
    car.Race.Outcome = 1;
    car.Race.WreckKind = c.kind;
    AddTickerMessage(&car, "lap record");
    car.Hud.StatusLabelTimer = 2.0f;
    RaceState = 1;
    RaceStateTimer = 0;
    FrameTime = 0.5f;
    RunFinishSequence();
    EXPECT_EQ(Events(), c.text) << c.kind;
    EXPECT_EQ(car.Hud.TickerCount, 0) << "the ticker is emptied";
    EXPECT_EQ(car.Hud.StatusLabelTimer, 0.0f);
    int frames = 1;
    while (RaceState != 2 && frames < 40) {
      RunFinishSequence();
      ++frames;
    }
    EXPECT_FLOAT_EQ(float(frames) * 0.5f, c.wait) << c.kind;
    EXPECT_EQ(Events(), c.text) << "one result only";
  }
}

TEST_F(RaceOverlayTest, NoFinishSequenceBeforeTheRaceEndsOrAfterAJumpZoneLanding) {
  AutoStruct& car = CarArray[0];
  FrameTime = 1.0f;
  for (int i = 0; i < 6; ++i) RunFinishSequence();
  EXPECT_EQ(car.Hud.FinishTimer, 0.0f);
  car.Race.Outcome = 1;
  car.Rules.JumpLanded = 1;
  for (int i = 0; i < 6; ++i) RunFinishSequence();
  EXPECT_EQ(car.Hud.FinishTimer, 0.0f);
  EXPECT_EQ(Events(), "");
  EXPECT_NE(RaceState, 2);
}

// A car whose reset countdown runs is being put back on the road: the
// countdown set its outcome, but its race goes on, and no result is shown.
// A car whose race ends while it counts down (finished, out, wrecked or
// blown up) gets its result at once.
TEST_F(RaceOverlayTest, ACarBeingPutBackShowsNoResult) {
  const struct {
    const char* name;
    uint32_t flags;
    uint8_t wrecked;
    int32_t explosion;
    const char* events;
  } cases[] = {{"put back", 0u, 0, kExplosionNone, ""},
               {"finished", uint32_t(CF_Finished), 0, kExplosionNone, "T533 "},
               {"out", uint32_t(CF_Out), 0, kExplosionNone, "T533 "},
               {"wrecked", 0u, 1, kExplosionNone, "T533 "},
               {"blown up", 0u, 0, kExplosionStarted, "T533 "}};
  AutoStruct& car = CarArray[0];
  for (const auto& c : cases) {
    Views[0].ViewHud.DeleteElements();
    car.Hud = CarHudState{};
    car.Race.Outcome = 1;
    car.Controls.ResetTimer = 1.5f;
    car.Flags = c.flags;
    car.Wrecked = c.wrecked;
    car.Effects.ExplosionStep = c.explosion;
    RaceState = 1;
    RaceStateTimer = 0;
    FrameTime = 0.5f;
    for (int i = 0; i < 10; ++i) RunFinishSequence();
    EXPECT_EQ(Events(), c.events) << c.name;
    EXPECT_EQ(RaceState, *c.events ? 2 : 1) << c.name;
  }
  car.Controls.ResetTimer = 0.0f;
  car.Flags = 0;
  car.Wrecked = 0;
  car.Effects.ExplosionStep = kExplosionNone;
}

// A timed waypoint whose time has run out puts its label on the car's
// status label (every frame while it lasts); an objective's timer and text
// take the place of the race's.
TEST_F(RaceOverlayTest, ARunOutWaypointTimerBecomesTheStatusLabel) {
  struct TimedObjective : BaseMissObjective {
    int32_t GetGoalIndex() const override { return -1; }
    bool GetTimerInfo(float* elapsed, float* limit, int32_t* text) override {
      *elapsed = 5, *limit = 4, *text = 1234;
      return true;
    }
  } objective;
  const struct {
    int32_t raceType;
    float held;
    bool finished, withObjective;
    const char* label;
  } cases[] = {
      {3, 2.5f, false, false, "T583"},  // 2.5 of 2 s held: too late
      {3, 1.0f, false, false, ""},      // time left: the stopwatch instead
      {3, 2.5f, true, false, ""},       // finished
      {1, 2.5f, false, false, ""},      // not a waypoint race
      {3, 0.0f, false, true, "T1234"},  // the objective's timer, run out
  };
  RaceInfo.GateHoldTime = 2.0f;
  AutoStruct& car = CarArray[0];
  for (const auto& c : cases) {
    car.Hud = CarHudState{};
    RaceType = c.raceType;
    car.Race.CatchTimer = c.held;
    car.Flags = c.finished ? uint32_t(CF_Finished) : 0u;
    CurrentObjective = c.withObjective ? &objective : nullptr;
    DrawStatusTexts();
    EXPECT_STREQ(car.Hud.StatusLabel, c.label) << c.raceType << " " << c.held;
    EXPECT_EQ(car.Hud.StatusLabelTimer, *c.label ? 2.75f : 0.0f);
  }
  CurrentObjective = nullptr;
}

// In split screen the race waits for every car: finished, or out of its
// race for 8 s.
TEST_F(RaceOverlayTest, SplitScreenWaitsForEveryCarOfTheRace) {
  ViewCount = 2;
  Views[1].WatchedCar = 0;
  CurrentView = &Views[1];
  Metrics(Views[1], 0, 0, 800, 300);
  AutoStruct& a = CarArray[0];
  AutoStruct& b = CarArray[1];
  a.Race.Outcome = b.Race.Outcome = 1;
  a.Race.WreckKind = 2;  // out of the race, not finished
  b.Flags |= CF_Finished;
  RacingCarCount = 0;
  RaceState = 1;
  FrameTime = 0.5f;
  int frames = 0;
  while (RaceState != 2 && frames < 40) {
    RunFinishSequence();  // only car 0's view runs its sequence
    ++frames;
  }
  EXPECT_EQ(frames, 16) << "car 0 holds the race back until its 8 s";
  ViewCount = 1;
}

// A start-light model of six lamps and a housing.
class StartLightTest : public RaceOverlayTest {
 protected:
  void SetUp() override {
    RaceOverlayTest::SetUp();
    model_.NodeCount = 7;
    model_.Nodes = std::make_unique<MoxNode[]>(7);
    for (int i = 0; i < 7; ++i) model_.Nodes[i] = MoxNode{};
    for (int i = 0; i < 6; ++i) model_.Nodes[i].Flags = 0x8000u;
    slot_ = kModelTableSize - 1;
    ModelTable[slot_] = &model_;
    StartGantryModels[kGantryLight] = slot_;
    CarArray[0].Hud.StartLightState = -1;
    RaceType = 1;
  }
  void TearDown() override {
    ModelTable[slot_] = nullptr;
    StartGantryModels[kGantryLight] = -1;
    RaceOverlayTest::TearDown();
  }
  // "1" for a lit lamp, "0" for a dark one.
  std::string Lamps() const {
    std::string s;
    for (int i = 0; i < 6; ++i) s += (model_.Nodes[i].Flags & 0x8000u) ? '0' : '1';
    return s;
  }
  MoxModel model_;
  int32_t slot_ = 0;
};

TEST_F(StartLightTest, LampPairsFillWithTheCountdownThenGoDarkAtTheStart) {
  AutoStruct& car = CarArray[0];
  RaceInfo.StartInterval = 2.0f;  // a staggered start: the state follows from 9 s on
  const struct {
    float countdown;
    int32_t state;
    const char* lamps;
  } steps[] = {
      {9.5f, -1, "000000"}, {8.5f, 9, "000000"}, {4.5f, 5, "000000"}, {3.5f, 4, "000000"},
      {2.5f, 3, "110000"},  {1.5f, 2, "111100"}, {0.5f, 1, "111111"}, {0.0f, -1, "000000"},
  };
  for (const auto& s : steps) {
    car.Race.StartCountdown = s.countdown;
    UpdateStartLights();
    EXPECT_EQ(car.Hud.StartLightState, s.state) << s.countdown;
    EXPECT_EQ(Lamps(), s.lamps) << s.countdown;
  }
}

TEST_F(StartLightTest, RunningLightThenBlinkingOnTheLastHalfLapThenOff) {
  AutoStruct& car = CarArray[0];
  car.Race.StartCountdown = -1;
  RaceInfo.TotalLaps = 2;
  RaceLineCount = 100;
  car.Race.RaceTime = 5.0f;
  RaceClock = 0.4f;  // the second pair's third of a second is dark
  UpdateStartLights();
  EXPECT_EQ(car.Hud.StartLightState, -2);
  EXPECT_EQ(Lamps(), "110011");
  car.Race.Lap = 2;
  car.Track.Point = 50;
  RaceClock = 1.6f;  // an odd half second: dark
  UpdateStartLights();
  EXPECT_EQ(car.Hud.StartLightState, -3);
  EXPECT_EQ(Lamps(), "000000");
  RaceClock = 2.1f;
  UpdateStartLights();
  EXPECT_EQ(Lamps(), "111111");
  car.Flags |= CF_Finished;
  UpdateStartLights();
  EXPECT_EQ(car.Hud.StartLightState, -5);
  EXPECT_EQ(Lamps(), "000000");
  RaceLineCount = 0;
}

TEST_F(StartLightTest, ATrainingRaceRunsItsLightAtOnceAndNeverBlinks) {
  AutoStruct& car = CarArray[0];
  RaceType = 2;
  car.Race.StartCountdown = -1;
  car.Race.Lap = RaceInfo.TotalLaps = 1;
  RaceLineCount = 10;
  car.Track.Point = 9;
  UpdateStartLights();
  EXPECT_EQ(car.Hud.StartLightState, -2);
  car.Flags |= CF_Finished;
  UpdateStartLights();
  EXPECT_EQ(car.Hud.StartLightState, -2);
  RaceLineCount = 0;
}

TEST_F(RaceOverlayTest, TheRaceStartResetsTheDisplay) {
  AutoStruct& car = CarArray[1];
  car.Hud.StatusLabelTimer = 2;
  car.Hud.StartLightState = 3;
  KeepFlightOnFade = 0;
  ScriptShowMirror = MirrorTargetBehind = MirrorTargetBehindPrev = 1;
  HUDShown = 0;
  ResetRaceDisplay();
  EXPECT_EQ(car.Hud.StatusLabelTimer, 0.0f);
  EXPECT_EQ(car.Hud.StartLightState, -1);
  EXPECT_EQ(car.Camera.StuntCamFadeTimer, 1.0f) << "every race opens with a fade from black";
  EXPECT_EQ(KeepFlightOnFade, 1);
  EXPECT_EQ(ScriptShowMirror + MirrorTargetBehind + MirrorTargetBehindPrev, 0);
  EXPECT_EQ(HUDShown, 1);
}

// ---- View overlays ------------------------------------------------------------------------

TEST(WrongWay, OnlyMovingAgainstTheLineFasterThanOneUnitASecond) {
  auto car = std::make_unique<AutoStruct>();
  // The line runs along +z; the car heads along -z.
  const float line[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float against[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  for (int i = 0; i < 9; ++i) car->Track.LineAxes[i] = line[i], car->Rot[i] = against[i];
  const struct {
    float vz;
    bool wrong;
  } cases[] = {{-1.0f, false}, {-1.01f, true}, {-30.0f, true}, {5.0f, false}};
  for (const auto& c : cases) {
    car->Vel[2] = c.vz;
    EXPECT_EQ(DrivesWrongWay(*car), c.wrong) << c.vz;
  }
  car->Rot[8] = 1;  // heading along the line, rolling backwards
  car->Vel[2] = -30;
  EXPECT_FALSE(DrivesWrongWay(*car));
}

TEST(ResetFlash, DarkensThenGreyThenFades) {
  const struct {
    float t;
    uint32_t colour;
  } cases[] = {
      {1.9f, 0x22000000u},   // (2 - 1.9) x 340 = 34
      {1.0f, 0xFF404040u},   // opaque grey of 64
      {0.75f, 0xFF7F7F7Fu},  // 255 at the start of the last phase
      {0.5f, 0xAA7F7F7Fu},
  };
  for (const auto& c : cases) EXPECT_EQ(ResetFlashColour(c.t), c.colour) << c.t;
}

TEST_F(RaceOverlayTest, APausedRaceFreezesTheFlightFadeDarkeningButCancelsItsClearing) {
  float& t = CarArray[0].Camera.StuntCamFadeTimer;
  int released = 0;
  static int* counter = nullptr;
  counter = &released;
  g_HudHooks.releaseStuntCameraPath = [] { ++*counter; };
  EngineLink.Paused = 1;
  KeepFlightOnFade = 0;
  t = 1.5f;
  DrawStuntCameraFade();
  EXPECT_EQ(t, 1.5f);
  t = 0.5f;
  DrawStuntCameraFade();
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(released, 1) << "the flight ends at the darkest point";
  EngineLink.Paused = 0;
  // Kept on the opening fade; no fade clears the keep.
  KeepFlightOnFade = 1;
  t = 0.5f;
  DrawStuntCameraFade();
  EXPECT_EQ(released, 1);
  EXPECT_NEAR(t, 0.4f, 1e-6f);
  t = 0.0f;
  DrawStuntCameraFade();
  EXPECT_EQ(KeepFlightOnFade, 0);
  g_HudHooks.releaseStuntCameraPath = nullptr;
}

TEST_F(RaceOverlayTest, TheSetBackFadeShowsOnlyForThePlayersCar) {
  AutoStruct& car = CarArray[0];
  car.Race.SetBackTimer = 0.5f;
  PlayerCarIndex = 1;
  Views[0].ViewHud.Visible = 1;
  DrawFadeOverlay();
  EXPECT_EQ(Views[0].ViewHud.Visible, 1) << "not the player's car: nothing covers the view";
  PlayerCarIndex = 0;
  DrawFadeOverlay();
  EXPECT_EQ(Views[0].ViewHud.Visible, 0) << "the fade hides the view's HUD";
  EngineLink.Paused = 1;
  DrawFadeOverlay();
  EXPECT_EQ(car.Race.SetBackTimer, 0.0f);
  EngineLink.Paused = 0;
}

// The ring takes "+ text +" behind a lead-in that fills it to 32
// characters; the room for a message is measured with that lead-in.
TEST(TickerRing, PadsToThirtyTwoThenFramesTheMessageAndNeverRunsOver) {
  auto car = std::make_unique<AutoStruct>();
  CarHudState& h = car->Hud;
  char text[300];
  const struct {
    int held;    // characters in the ring before
    int length;  // of the message
    int after;   // characters in the ring after (held: dropped)
  } cases[] = {
      {0, 219, 255},  // 32 + "+ " + 219 + " +"
      {0, 220, 0},    // would leave no spare character: dropped
      {0, 230, 0},    // dropped, not written past the ring
      {10, 5, 41},    // 22 blanks, then the framed message
      {250, 2, 250},  // 250 + 2 + 5 > 256: dropped
      {240, 12, 240}, {240, 11, 255},
  };
  for (const auto& c : cases) {
    ClearTicker(car.get());
    h.TickerHead = 100;
    h.TickerCount = uint16_t(c.held);
    for (int i = 0; i < 256; ++i) h.TickerRing[i] = '.';
    const std::string message(size_t(c.length), 'x');
    AddTickerMessage(car.get(), message.c_str());
    EXPECT_EQ(h.TickerCount, c.after ? c.after : c.held) << c.held << " + " << c.length;
  }
  // The characters wrap over the ring's end from the head on.
  ClearTicker(car.get());
  h.TickerHead = 250;
  AddTickerMessage(car.get(), "go");
  TickerText(*car, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(32, ' ') + "+ go +");
  EXPECT_EQ(h.TickerRing[255], ' ');
  EXPECT_EQ(h.TickerRing[(250 + 32) % 256], '+');
}

TEST(CameraLabel, UpperCaseCutTo98) {
  auto car = std::make_unique<AutoStruct>();
  ShowCameraName("chase cam", car.get());
  EXPECT_STREQ(car->Hud.CameraLabel, "CHASE CAM");
  EXPECT_EQ(car->Hud.CameraLabelTimer, 4.5f);
  const std::string longName(150, 'a');
  ShowCameraName(longName.c_str(), car.get());
  EXPECT_EQ(std::string(car->Hud.CameraLabel), std::string(98, 'A'));
}

}  // namespace
