// The info panels and the objective's distance bar without a device: the
// layout scripts' keys and the defaults named by other keys, the slot walk
// of the panels, the lap time's states, the bottom panel's values, time
// colours and ticks, and the bar's ranges, marker colours and the
// target-behind flag.
#include <cmath>
#include <string>
#include <vector>

#include "ai/waypoints.h"
#include "audio/mixer.h"
#include "frame/settings.h"
#include "hud/dist_bar.h"
#include "hud/hud_sound.h"
#include "hud/hud_startup.h"
#include "hud/info_panels.h"
#include "hud/race_hud.h"
#include "hud_fixture.h"
#include "platform/sound.h"
#include "state/mission_objective.h"
#include "support/temp_dir.h"
#include "writers/wav_writer.h"

namespace {

using hud_fixture::HudTest;

class PanelTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    InfoTopLayout = InfoTopLayoutRecord{};
    InfoBtmLayout = InfoBtmLayoutRecord{};
    DistInfoLayout = DistInfoLayoutRecord{};
    Metrics(Views[0], 0, 0, 800, 600);
    Views[0].WatchedCar = 0;
    Views[0].ViewHud.Visible = 1;
    Views[0].ViewHud.Alpha = 1;
    CarCount = 2;
    for (int i = 0; i < 2; ++i) CarArray[i].SlotIndex = i;
  }
  void TearDown() override {
    Views[0].ViewHud.DeleteElements();
    InfoTopLayout = InfoTopLayoutRecord{};
    InfoBtmLayout = InfoBtmLayoutRecord{};
    DistInfoLayout = DistInfoLayoutRecord{};
    WaypointObjectiveMode = 0;
    RouteCountOffset = 1;
    MirrorTargetBehind = 0;
    HudTest::TearDown();
  }
  void Script(const char* path, const std::string& source) { dir_.Write(path, source); }

  template <typename T>
  T* Add(T* e, float x0, float y0, float x1, float y1) {
    e->X0 = x0, e->Y0 = y0, e->X1 = x1, e->Y1 = y1;
    EXPECT_TRUE(Views[0].ViewHud.Insert(e, nullptr));
    return e;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

// A key named as another's default takes that value only when its panel
// table exists; panels without a reference rectangle are named in the log.
TEST_F(PanelTest, TopPanelKeysTakeTheirNamedDefaultsOnlyWithTheirTable) {
  Script("stdstuff/info_top.lc",
         "Offset = {4, 6}\n"
         "Position = {ReferenceRect = {0, 0, 100, 50}, ElementWidth = 60, OffsetDir = {1, 0},\n"
         "  TextAlign = 'RIGHT', TextColor = {10, 20, 30, 300}, NumCarsColor = {1, 2, 3},\n"
         "  PosSize1 = 22, PosColor2 = {9, 9, 9}}\n"
         "LapTime = 'not a table'\n");
  LoadInfoTopLayout();
  const InfoTopLayoutRecord& l = InfoTopLayout;
  EXPECT_EQ(l.Offset[0], 4.0f);
  const InfoPanelLayout& p = l.Panels[kInfoPosition];
  EXPECT_EQ(p.ElementHeight, 30.0f) << "the height keeps the reference rectangle's proportions";
  EXPECT_EQ(p.TextAlign, 2);
  EXPECT_EQ(p.TextColor, 0xFF0A141Eu) << "alpha clamped to 255";
  EXPECT_EQ(l.PosSize2, 22.0f);
  EXPECT_EQ(l.PosSize3, 22.0f);
  EXPECT_EQ(l.PosColor1, 0xFF010203u) << "from NumCarsColor";
  EXPECT_EQ(l.PosColor2, 0xFF090909u);
  EXPECT_EQ(l.PosColor3, 0xFF010203u) << "from PosColor1";
  // Without their tables the stored values stand.
  EXPECT_EQ(l.TimeColorBest, 0xFF00FF00u);
  EXPECT_EQ(l.TimeHoldBestTime, 5.0f);
  EXPECT_TRUE(LogHas("no reference rectangle for LapTime, Damage")) << log_;
}

TEST_F(PanelTest, BottomPanelKeysAndTheTimerSound) {
  Script("stdstuff/info_btm.lc",
         "Time = {ReferenceRect = {0, 0, 10, 10}, ElementWidth = 10, TimeColor1 = {1, 1, 1}}\n"
         "Ramps = {ReferenceRect = {0, 0, 10, 10}, CountColor = {5, 5, 5}, NumSize1 = 12}\n"
         "Damage = {ReferenceRect = {0, 0, 10, 10}, MaxColor = {7, 7, 7}}\n"
         "Sounds = {SoundTimer = 42, TimerSoundNumSeconds = 3}\n");
  LoadInfoBtmLayout();
  const InfoBtmLayoutRecord& l = InfoBtmLayout;
  for (int k = 1; k < 4; ++k) EXPECT_EQ(l.TimeColor[k], 0xFF010101u) << "each from the one before";
  const InfoCounterLayout& ramps = l.Counters[kCounterRamps];
  EXPECT_EQ(ramps.NumSize2, 12.0f);
  EXPECT_EQ(ramps.NumColor1, 0xFF050505u);
  EXPECT_EQ(ramps.NumColor2, 0xFF050505u);
  EXPECT_EQ(l.Damage.DamColor1, 0xFF070707u);
  EXPECT_EQ(l.Damage.DamColor2, 0xFF070707u);
  EXPECT_EQ(l.DamageCaused.DamColor1, 0xFF00FF00u) << "no table: the stored green";
  EXPECT_EQ(l.DamageCaused.DamColor2, 0xFFFF0000u);
  EXPECT_STREQ(l.SoundTimer, "42");
  EXPECT_EQ(l.TimerSoundNumSeconds, 3.0f);
}

// Panels in a row: each starts where the shown one before it ends; a
// hidden panel lies its own width left of its place and the next takes it.
TEST(PanelSlots, RowsStacksAndHiddenPanels) {
  PanelSlotInput row[3] = {{true, 60, 30, 0, 0}, {true, 80, 30, 1, 0}, {true, 50, 30, 1, 0}};
  PanelSlots s;
  LayoutPanelSlots(row, 3, &s);
  EXPECT_EQ(s.x[1], 60.0f);
  EXPECT_EQ(s.x[2], 140.0f);
  row[1].shown = false;
  LayoutPanelSlots(row, 3, &s);
  EXPECT_EQ(s.x[1], -20.0f) << "60, less its own 80";
  EXPECT_EQ(s.x[2], 60.0f) << "the third moves into the second's place";
  // Stacked upwards: each above the one before, the group's top at 0.
  PanelSlotInput stack[2] = {{true, 60, 30, 0, 0}, {true, 60, 20, 0, -1}};
  LayoutPanelSlots(stack, 2, &s);
  EXPECT_EQ(s.y[1], -20.0f);
  EXPECT_EQ(s.minY, -20.0f);
  EXPECT_EQ(s.maxBottom, 30.0f);
}

TEST_F(PanelTest, TheTopGroupGrowsOverItsPanelsAndLetsThemSlide) {
  InfoTopLayout.Offset[0] = 2;
  for (InfoPanelLayout& p : InfoTopLayout.Panels) {
    p.ElementWidth = 50, p.ElementHeight = 20;
    p.OffsetDir[0] = 1;
  }
  RaceInfo.TotalLaps = 1;  // no race line: no lap time
  auto* top = Add(new HUDElement_Info1(1.0f), 10, 10, 10, 10);
  EXPECT_EQ(top->Panels[kInfoPosition].X, 2.0f);
  EXPECT_EQ(top->Panels[kInfoDamage].X, 52.0f) << "in the lap time's place";
  EXPECT_EQ(top->Panels[kInfoLapTime].Blend, 0.0f);
  EXPECT_EQ(top->X1, 10.0f + 52.0f + 50.0f);
  EXPECT_EQ(top->Y1, 30.0f);
  // A mission with a damage limit hides the damage: it slides left and
  // fades, keeping a hundredth of the way to its target per second.
  RaceInfo.Mission = 1;
  RaceInfo.GoalValue[kGoalMaxCarDamage] = 50;
  FrameTime = 0.5f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(top->Panels[kInfoDamage].Blend, 0.5f);
  // Its target: its own width left of where the group starts.
  EXPECT_NEAR(top->Panels[kInfoDamage].X, -48.0f + (52.0f + 48.0f) * 0.1f, 1e-4f);
  EXPECT_EQ(top->Panels[kInfoPosition].Shown, 0) << "a mission that is not a race";
}

// The position panel needs a second car in the standings, and in a
// mission a race of its own kind.
TEST_F(PanelTest, ThePositionShowsWithASecondCarInARace) {
  struct Case {
    const char* name;
    int32_t cars;
    uint8_t mission;
    int32_t type;
    uint8_t shown;
  };
  for (const Case& c :
       {Case{"one car", 1, 0, 1, 0}, Case{"two cars", 2, 0, 1, 1},
        Case{"a mission's single race", 2, 1, 1, 1}, Case{"a mission's knock-out race", 2, 1, 7, 1},
        Case{"a mission's waypoint course", 2, 1, 3, 0}}) {
    SCOPED_TRACE(c.name);
    CarCount = c.cars;
    RaceInfo.Mission = c.mission;
    RaceType = c.type;
    auto* top = Add(new HUDElement_Info1(1.0f), 10, 10, 10, 10);
    EXPECT_EQ(top->Panels[kInfoPosition].Shown, c.shown);
    Views[0].ViewHud.DeleteElements();
  }
  RaceInfo.Mission = 0;
  RaceType = 0;
}

// The lap time: the live time, a finished lap held, faded out and the live
// time faded in; a new best lap held in its own colour; after the finish
// the last lap stays.
TEST_F(PanelTest, TheLapTimeHoldsFadesAndKeepsTheFinalLap) {
  InfoTopLayout.TimeHoldTime = 1.0f;
  InfoTopLayout.TimeHoldBestTime = 0.75f;
  InfoTopLayout.TimeBlendTime = 0.5f;
  RaceInfo.TotalLaps = 3;
  LapsFinishRace = 1;
  AutoStruct& car = CarArray[0];
  car.Race.Lap = 1;
  auto* top = Add(new HUDElement_Info1(1.0f), 0, 0, 0, 0);
  FrameTime = 0.25f;
  car.Rules.LapTime = 12.5f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(top->TimeState, kTimeLive);
  EXPECT_EQ(top->ShownTime, 12.5f);

  // Lap 2 begins with the first lap as the race's best: held as best.
  car.Race.Lap = 2;
  car.Rules.LastLapTime = RaceInfo.BestLapTime = 60.0f;
  car.Rules.LapTime = 0.1f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(top->TimeState, kTimeHoldBest);
  EXPECT_EQ(top->ShownTime, 60.0f);
  EXPECT_EQ(LapTimeColour(top->TimeState), 0xFF00FF00u);
  const int32_t expected[] = {kTimeHoldBest, kTimeHoldBest, kTimeFadeOutBest, kTimeFadeOutBest,
                              kTimeFadeIn,   kTimeFadeIn,   kTimeLive,        kTimeLive};
  std::vector<int32_t> states;
  for (int i = 0; i < 8; ++i) {
    Frames(Views[0].ViewHud, 1);
    states.push_back(top->TimeState);
  }
  EXPECT_EQ(states, std::vector<int32_t>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(top->ShownTime, car.Rules.LapTime);

  // A slower lap is held in the normal colour.
  car.Race.Lap = 3;
  car.Rules.LastLapTime = 65.0f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(top->TimeState, kTimeHoldLap);
  // The final lap, a new best: it stays for the rest of the race.
  car.Race.Lap = 4;
  car.Rules.LastLapTime = RaceInfo.BestLapTime = 55.0f;
  Frames(Views[0].ViewHud, 40);
  EXPECT_EQ(top->TimeState, kTimeHoldBest);
  EXPECT_EQ(top->ShownTime, 55.0f);
  LapsFinishRace = 0;
}

TEST(LapTimeFade, NoBlendTimeNeverDividesByZero) {
  InfoTopLayout.TimeBlendTime = 0.0f;
  EXPECT_EQ(LapTimeOpacity(kTimeFadeOut, 0.0f), 0.0f);
  EXPECT_EQ(LapTimeOpacity(kTimeFadeIn, 0.0f), 1.0f);
  InfoTopLayout.TimeBlendTime = 0.5f;
  EXPECT_EQ(LapTimeOpacity(kTimeFadeOut, 0.25f), 0.5f);
  EXPECT_EQ(LapTimeOpacity(kTimeFadeIn, 0.125f), 0.75f);
  InfoTopLayout = InfoTopLayoutRecord{};
}

TEST(TimeLeftColour, GreenYellowRedThenThePulse) {
  InfoBtmLayout = InfoBtmLayoutRecord{};
  const uint32_t green = 0xFF00FF00u, yellow = 0xFFFFFF00u, red = 0xFFFF0000u, pulse = 0x80FF0000u;
  const struct {
    float t;
    uint32_t colour;
  } cases[] = {
      {25.0f, green},  {18.5f, BlendArgb(green, yellow, 0.5f)},
      {12.0f, yellow}, {9.5f, BlendArgb(yellow, red, 0.5f)},
      {7.0f, red},     {4.5f, pulse},
      {4.0f, red},     {0.0f, red},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeLeftColour(c.t), c.colour) << c.t;
}

// The bottom group reads its counters from the race; the hit counters only
// of cars of the race, whatever indices the objective wrote.
TEST_F(PanelTest, HitCountsReadOnlyCarsOfTheRace) {
  RaceInfo.Mission = 1;
  RaceInfo.HitCountMode = 1;
  CarArray[0].Contacts.OpponentHits[1] = 3;
  auto* bottom = Add(new HUDElement_Info2, 5, 495, 105, 595);
  EXPECT_EQ(bottom->HitCar, 0);
  EXPECT_EQ(bottom->TargetCar, 1);
  bottom->HitsRequired = 5;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(bottom->Counters[kCounterCollisions].Value, 3);
  EXPECT_EQ(bottom->Counters[kCounterCollisions].Maximum, 5);
  EXPECT_EQ(bottom->Panels[kInfoBtmCollisions].Shown, 1);
  const int32_t bad[] = {-1, 2, 8, 1 << 30};
  for (int32_t index : bad) {
    bottom->HitCar = index;
    Frames(Views[0].ViewHud, 1);
    EXPECT_EQ(bottom->Counters[kCounterCollisions].Value, 0) << index;
    bottom->HitCar = 0;
    bottom->TargetCar = index;
    Frames(Views[0].ViewHud, 1);
    EXPECT_EQ(bottom->Counters[kCounterCollisions].Value, 0) << index;
    bottom->TargetCar = 1;
  }
}

TEST_F(PanelTest, WaypointsAndTheTimeLeft) {
  RaceInfo.Mission = 1;
  RaceType = 3;
  ActiveRouteCount = 6;
  RouteCountOffset = 1;
  AutoStruct& car = CarArray[0];
  car.Race.LastGate = 2;
  RaceInfo.GoalValue[4] = 900;  // 90 s for the race
  car.Race.Lap = 1;
  car.Race.RaceTime = 30.0f;
  auto* bottom = Add(new HUDElement_Info2, 5, 495, 105, 595);
  EXPECT_EQ(bottom->Counters[kCounterWaypoints].Value, 2);
  EXPECT_EQ(bottom->Counters[kCounterWaypoints].Maximum, 5);
  EXPECT_EQ(bottom->Counters[kCounterWaypoints].Timer, 0.0f) << "no highlight at the start";
  EXPECT_EQ(bottom->TimeLeft, 60.0f);
  EXPECT_EQ(bottom->Panels[kInfoBtmTime].Shown, 1);
  car.Flags |= CF_Finished;
  InfoBtmLayout.Counters[kCounterWaypoints].NumBlendTime = 0.5f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(bottom->Counters[kCounterWaypoints].Value, 5) << "a finished car has them all";
  EXPECT_EQ(bottom->Counters[kCounterWaypoints].Timer, 0.5f);
  ActiveRouteCount = 0;
  car.Race.RaceTime = 200.0f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(bottom->Counters[kCounterWaypoints].Maximum, 1) << "never below 1";
  EXPECT_EQ(bottom->TimeLeft, 0.0f) << "never negative";
}

// The tick: each whole second passed below TimerSoundNumSeconds, not at 0.
class PanelSoundTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    ResetSettingsToProgramStart();
    platform::sound::UseManualSoundDevice(&device_);
    OutputRate = 48000;
    QuadroOut = false;
    ASSERT_TRUE(InitSound());
    testsupport::WavFile wav;
    wav.rate = 22050;
    wav.samples.assign(2000, 3000);
    dir_.Write("tick.wav", testsupport::BuildWav(wav));
  }
  void TearDown() override {
    DestroyInfoBtmSounds();
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
    ResetSettingsToProgramStart();
    PanelTest::TearDown();
  }
  platform::sound::ManualSoundDevice device_;
};

TEST_F(PanelSoundTest, TheClockTicksEachSecondOfTheLastFive) {
  std::snprintf(InfoBtmLayout.SoundTimer, sizeof InfoBtmLayout.SoundTimer, "tick.wav");
  CreateInfoBtmSounds();
  ASSERT_NE(InfoBtmTimerSound->Buffer(), nullptr);
  RaceInfo.Mission = 1;
  RaceInfo.Goal3Limit = 100;
  AutoStruct& car = CarArray[0];
  car.Race.TimeLeft = 6.1f;
  auto* bottom = Add(new HUDElement_Info2, 5, 495, 105, 595);
  std::string ticks;
  FrameTime = 0.25f;
  while (car.Race.TimeLeft > -1.0f) {
    car.Race.TimeLeft -= 0.25f;
    Frames(Views[0].ViewHud, 1);
    uint32_t status = 0;
    InfoBtmTimerSound->Buffer()->GetStatus(&status);
    InfoBtmTimerSound->Buffer()->Stop();
    if (status & platform::sound::DSBSTATUS_PLAYING)
      ticks += std::to_string(int(std::ceil(bottom->TimeLeft)));
  }
  EXPECT_EQ(ticks, "54321") << "passing 5, 4, 3, 2 and 1 s, not 0";
}

// ---- The distance bar -----------------------------------------------------------------

TEST(DistBar, LayoutsAndRangesByLimitsAndMode) {
  const struct {
    float min, max;
    uint8_t mode;
    int layout;
    float low, high;
  } cases[] = {
      {30, 250, kDistKeepBand, kMinMaxBar, 30, 250}, {0, 100, kDistKeepBand, kMaxBar, 0, 100},
      {30, 0, kDistKeepBand, kMinBar, 30, 530},      {0, 0, kDistKeepBand, kFreeBar, 0, 500},
      {80, 0, kDistEscape, kEscapeBar, 0, 80},       {0, 40, kDistEscape, kApproachBar, 40, 540},
      {0, 0, kDistEscape, kFreeBar, 0, 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DistBarLayoutFor(c.min, c.max, c.mode), c.layout) << c.min << " " << c.max;
    float low = -1, high = -1;
    DistBarRange(c.min, c.max, c.mode, &low, &high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
  EXPECT_EQ(DistBarFraction(150, 0, 100), 1.0f) << "beyond the range: its end";
  EXPECT_EQ(DistBarFraction(50, 0, 100), 0.5f);
  EXPECT_EQ(DistBarFraction(50, 100, 100), 1.0f) << "equal limits: the end, not 0/0";
  EXPECT_EQ(DistBarFraction(NAN, 0, 100), 0.0f);
}

TEST(DistBar, MarkersTurnNearALimitAndPulseOutsideTheBand) {
  DistCarLayout car;
  car.Threshold = 20;
  car.Interval = 0.5f;
  int32_t i = -1;
  float k = -1;
  DistMarkerBlend(car, 40, 30, 250, kDistKeepBand, 0, &i, &k);
  EXPECT_EQ(i, 0);
  EXPECT_FLOAT_EQ(k, 0.5f) << "half-way to the second colour";
  DistMarkerBlend(car, 240, 30, 250, kDistKeepBand, 0, &i, &k);
  EXPECT_FLOAT_EQ(k, 0.5f);
  DistMarkerBlend(car, 25, 30, 250, kDistKeepBand, 0.25f, &i, &k);
  EXPECT_EQ(i, 1);
  EXPECT_FLOAT_EQ(k, 1.0f) << "mid-pulse: the third colour";
  DistMarkerBlend(car, 25, 30, 250, kDistKeepBand, 0.0f, &i, &k);
  EXPECT_FLOAT_EQ(k, 0.0f);
}

TEST(DistBar, ALayoutWithoutThresholdOrIntervalGivesSteadyColours) {
  DistCarLayout car;  // threshold and interval 0
  int32_t i = -1;
  float k = -1;
  for (float d : {10.0f, 30.0f, 31.0f, 249.0f, 300.0f}) {
    DistMarkerBlend(car, d, 30, 250, kDistKeepBand, 0.3f, &i, &k);
    EXPECT_TRUE(std::isfinite(k)) << d;
    EXPECT_EQ(k, 0.0f) << d;
  }
}

// The bar of an objective: the player's car and its target, the flag that
// lets the mirror show while the target is close behind.
TEST_F(PanelTest, ATargetCloseBehindTheWatchedCarRaisesTheMirrorFlag) {
  PlayerCarIndex = 0;
  // The player's car heads along +z (the third row of its body's rotation).
  CarArray[0].Body.position = Vec3{0, 0, 0};
  auto* bar = ShowDistanceBar(1, 30, 250, kDistKeepBand);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Kind, kHudKindDistance);
  EXPECT_EQ(Views[0].ViewHud.Head, bar);
  EXPECT_EQ(bar->X0, 5.0f);
  EXPECT_EQ(bar->Y0, 300.0f - 180.0f);
  const struct {
    float z;
    uint8_t behind;
  } cases[] = {{-40.0f, 1}, {-60.0f, 0}, {40.0f, 0}};
  for (const auto& c : cases) {
    CarArray[1].Body.position = Vec3{0, 0, c.z};
    MirrorTargetBehind = 0;
    Frames(Views[0].ViewHud, 1);
    EXPECT_EQ(MirrorTargetBehind, c.behind) << c.z;
    EXPECT_EQ(bar->Distance, std::fabs(c.z));
  }
  // A new objective's bar replaces it: the old one closes.
  auto* next = ShowDistanceBar(1, 0, 0, kDistEscape);
  EXPECT_EQ(bar->Closing, 1);
  EXPECT_EQ(Views[0].ViewHud.Head, next);
}

TEST_F(PanelTest, TheBarPulsesOutsideTheBandOnly) {
  DistInfoLayout.Bars[kMinMaxBar].Cars[0].Interval = 0.5f;
  PlayerCarIndex = 0;
  CarArray[1].Body.position = Vec3{0, 0, 100};
  auto* bar = ShowDistanceBar(1, 30, 250, kDistKeepBand);
  FrameTime = 0.2f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_EQ(bar->PulseTimer[0], 0.0f) << "in the band";
  CarArray[1].Body.position = Vec3{0, 0, 10};
  Frames(Views[0].ViewHud, 1);
  EXPECT_FLOAT_EQ(bar->PulseTimer[0], 0.3f) << "wrapped by the interval";
  Frames(Views[0].ViewHud, 1);
  EXPECT_FLOAT_EQ(bar->PulseTimer[0], 0.1f);
}

}  // namespace
