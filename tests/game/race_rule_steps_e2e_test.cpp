// The race rules' smaller steps on the demo tree, through the real load and
// simulation step: the hand-over race's mode-1 flags, the ghost of a car
// put back while it blinks, the wrecked car a
// knock-out race takes out of the scene, the overtaking that ends after an
// impact, the start of a staggered grid and of a Speed race in miles, the
// after-race state, a restart after an explosion, a computer car's wreck in
// the player's statistics and the drone's launch and hand-over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/ki_driver.h"
#include "ai/race_line.h"
#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "cars/car_damage.h"
#include "cars/car_place.h"
#include "cars/player_controls.h"
#include "cars/trailers.h"
#include "game/race_restart.h"
#include "platform/sound.h"
#include "race/car_resets.h"
#include "race/race_handover.h"
#include "race/race_rules.h"
#include "race_load_fixture.h"
#include "state/profile.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

using race_load_fixture::DemoDrivingTest;

constexpr float kDt = 0.04f;

class RaceRuleStepsTest : public DemoDrivingTest {
 protected:
  void TearDown() override {
    CurrentProfile = nullptr;
    GameSwitches.SpeedUnitMph = 0;
    DemoDrivingTest::TearDown();
  }
  // Loads the demo race of `ids` as race type `type`, runs it to its start.
  bool Start(std::initializer_list<int32_t> ids, int32_t type) {
    SetRace(ids);
    RaceInfo.TrackNumber = 2;
    RaceInfo.RaceMode = type;
    return LoadRace() && RunToStart();
  }
  // Moves `car` along the race line by `ahead` world units from `from`,
  // `side` units to the right, standing still.
  static void PlaceOnLine(AutoStruct& car, const AutoStruct& from, float ahead, float side) {
    const float* a = from.Track.LineAxes;
    const float at[3] = {from.Pos[0] + a[2] * ahead + a[0] * side, from.Pos[1] + 2.0f,
                         from.Pos[2] + a[8] * ahead + a[6] * side};
    PlaceCarAt(&car, at[0], at[1], at[2], from.Rot, from.Track.Point);
  }
};

// The hand-over race: a car whose AI race mode is 1 and which carries the
// hand-over flag ends the player's race and makes the next car the
// player's, once; a car with the explode flag in that mode blows up.
TEST_F(RaceRuleStepsTest, TheContactRaceFlagsOfModeOne) {
  ASSERT_TRUE(Start({1, 1, 1}, 16)) << log_;
  ASSERT_EQ(PlayerCarIndex, 0);
  AutoStruct& handing = CarArray[2];
  handing.Ai.KiState = kKiRaceMode1;
  handing.Rules.HandoverInMode1 = 1;
  DriveStep();
  EXPECT_TRUE(HandoverDone);
  EXPECT_EQ(CarArray[0].Flags & (CF_Finished | CF_Out), uint32_t(CF_Finished | CF_Out));
  EXPECT_EQ(PlayerCarIndex, 1);
  EXPECT_EQ(RaceInfo.PlayerCar, 1);
  EXPECT_EQ(ViewedCarIndex, 1);
  EXPECT_EQ(Views[0].WatchedCar, 1);
  // Once: the flag held on moves nobody again.
  DriveStep();
  EXPECT_EQ(PlayerCarIndex, 1);
  EXPECT_FALSE(CarArray[1].Flags & CF_Out);

  AutoStruct& exploding = CarArray[2];
  exploding.Rules.HandoverInMode1 = 0;
  exploding.Rules.ExplodeInMode1 = 1;
  exploding.Ai.KiState = kKiRaceMode1;
  DriveStep();
  EXPECT_NE(exploding.Effects.ExplosionStep, kExplosionNone);
  EXPECT_TRUE(exploding.Flags & CF_Out);
  EXPECT_TRUE(DriveUntil(2.0f, [&] { return exploding.StateWord == kCarStateExploded; })) << "it blows up";
}

// A car put back by its reset passes through the others (its body's
// trigger mode, the ghost) while it blinks, 1.99 s, and collides again
// after it, its trailer with it. While its trailer, a ghost too, overlaps
// another car, the blinking is held on, so the trailer never turns solid
// inside it. The start grid's haulers pull solid tankers from the start.
TEST_F(RaceRuleStepsTest, AResetCarAndItsTrailerCollideAgainAfterTheBlinking) {
  ASSERT_TRUE(Start({2, 1}, 1)) << log_;
  AutoStruct& p = CarArray[PlayerCarIndex];
  Haenger* tanker = CarTrailer(p);
  ASSERT_NE(tanker, nullptr) << "the hauler pulls its tanker";
  EXPECT_FALSE(p.Body.triggerFlag) << "the grid's cars are solid";
  EXPECT_FALSE(tanker->Body.triggerFlag) << "and so are their trailers";
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return p.Race.Reset.Present && p.State.Speed > 5.0f; }));

  // The reset key: put back, a ghost while it blinks.
  auto reset = [&] {
    FrameTime = kDt;
    testsupport::ScriptedDriverInput(p, PlayerInput[0]);
    PlayerInput[0].actions |= kActReset;
    PlayerInput[0].actionsChanged |= kActReset;
    SimulationStep();
    return DriveUntil(3.0f, [&] { return p.Race.ResetPlaced != 0; });
  };
  // Nothing in the way of the first put-back: the computer car leaves the
  // scene until the second.
  AutoStruct& other = CarArray[PlayerCarIndex == 0 ? 1 : 0];
  other.Present = 0;
  PlaceCarAt(&other, other.Pos[0] + 2000.0f, other.Pos[1] + 500.0f, other.Pos[2], other.Rot, 0);
  ASSERT_TRUE(reset());
  DriveStep();
  EXPECT_TRUE(p.Body.triggerFlag);
  EXPECT_TRUE(tanker->Body.triggerFlag);
  EXPECT_GT(p.Race.ResetBlinkTime, 1.8f) << "it blinks";
  float blinked = kDt;
  while (p.Race.ResetBlinkTime > 0.0f && blinked < 5.0f) {
    DriveStep();
    blinked += kDt;
  }
  EXPECT_NEAR(blinked, 1.99f, 2 * kDt);
  EXPECT_FALSE(p.Body.triggerFlag) << "solid again";
  EXPECT_FALSE(tanker->Body.triggerFlag) << "its trailer too";

  // Put back again, with the other car standing in the tanker's way.
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return p.State.Speed > 5.0f; }));
  ASSERT_TRUE(reset());
  other.Present = 1;
  auto inTheWay = [&] {
    const Vec3 at = tanker->Body.position * 10.0f;
    PlaceCarAt(&other, at.x, at.y, at.z, p.Rot, p.Track.Point);
    other.Body.triggerFlag = 0;
  };
  for (float t = 0; t < 4.0f; t += kDt) {
    inTheWay();
    DriveStep();
  }
  EXPECT_GE(p.Race.ResetBlinkTime, 1.0f - kDt) << "held on while the tanker overlaps the other car";
  EXPECT_TRUE(p.Body.triggerFlag);
  EXPECT_TRUE(tanker->Body.triggerFlag);
  // The other car gone, the blinking runs out.
  other.Present = 0;
  PlaceCarAt(&other, other.Pos[0] + 2000.0f, other.Pos[1] + 500.0f, other.Pos[2], other.Rot, 0);
  EXPECT_TRUE(DriveUntil(2.5f, [&] { return p.Race.ResetBlinkTime <= 0.0f; }));
  EXPECT_FALSE(p.Body.triggerFlag);
  EXPECT_FALSE(tanker->Body.triggerFlag);
}

// A knock-out race: a wrecked car out of sight (not drawn) leaves the scene
// and its effect voices stop.
class KnockOutSoundTest : public RaceRuleStepsTest {
 protected:
  void SetUp() override {
    RaceRuleStepsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform::sound::UseManualSoundDevice(&device_);
    device_.SetPeriodFrames(1024);
    OutputRate = 48000;
    QuadroOut = false;
    SoundEnable = true;
    ASSERT_TRUE(InitSound());
  }
  void TearDown() override {
    RaceRuleStepsTest::TearDown();
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
  }
  platform::sound::ManualSoundDevice device_;
};

TEST_F(KnockOutSoundTest, AWreckedCarOutOfSightLeavesWithItsVoices) {
  ASSERT_TRUE(Start({1, 1, 1}, 7)) << log_;
  AutoStruct& o = CarArray[2];
  // Its tyres roll on asphalt, its horn sounds.
  const int32_t rolling = RaceSoundSamples.Rolling[0];
  ASSERT_GE(rolling, 0);
  o.Sounds.RollingVoices[0] = int16_t(PlaySample(rolling, 1, kVoicePositional));
  ASSERT_TRUE(VoicePlays(o.Sounds.RollingVoices[0], rolling));
  StartCarExplosion(&o, 0.0f);
  ASSERT_TRUE(DriveUntil(3.0f, [&] { return o.Wrecked != 0; }));
  ASSERT_EQ(o.DrawMark, -1) << "no view drew it";
  DriveStep();
  EXPECT_FALSE(o.Present) << "taken out of the scene";
  EXPECT_FALSE(VoicePlays(o.Sounds.RollingVoices[0], rolling)) << "its voices stopped";
}

// Style scoring on: the player overtakes a car standing off the line; an
// impact 1 s after it leaves less than 4 s before the combo ends, so the
// place is not scored, and the ended event keeps its positive value.
TEST_F(RaceRuleStepsTest, AnOvertakingEndedByAnImpactKeepsItsPlaces) {
  SetRace({1, 1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.RuleBytes[0] = 1;  // style scoring
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  AutoStruct& o = CarArray[1];
  ASSERT_TRUE(DriveUntil(20.0f, [&] { return p.Race.Lap > 0 && o.Race.Lap > 0; }));
  // The opponent stands 80 units ahead, beside the line.
  SetKiModule(&o, "Idle", KiModuleArgs{});
  PlaceOnLine(o, p, 80.0f, 30.0f);
  DriveStep();
  ASSERT_EQ(o.Race.Position, 1);
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return p.Race.Position == 1; })) << "never passed it";
  DriveStep();  // the style scoring sees the place the ranking gave
  const CarStyle& s = p.Rules.Style;
  ASSERT_EQ(s.Count, 1) << "style " << int(RaceStartSwitches.StyleScoring) << ", impact "
                        << p.Race.ImpactTimers[0] << ", prev " << s.PrevPosition << ", lap " << p.Race.Lap;
  const StyleEvent& e = s.Events[s.Head];
  ASSERT_EQ(e.Kind, kStyleOvertake);
  EXPECT_EQ(e.Value, 1.0f);
  // A second into the combo the contact records a touch that happened 1 s
  // before: more than 1 s ago through the rest of the combo, less than 4 s
  // at its end.
  ASSERT_TRUE(DriveUntil(2.0f, [&] { return s.ComboTimer < 2.0f; }));
  p.Race.ImpactTimers[0] = 1.0f;
  const int32_t before = RaceInfo.Entries[PlayerCarIndex].OvertakePoints;
  ASSERT_TRUE(DriveUntil(4.0f, [&] { return s.ComboTimer < 0.0f; }));
  EXPECT_EQ(e.State, kStyleDone);
  EXPECT_EQ(e.Value, 1.0f) << "the places stand, not cancelled into a negative value";
  EXPECT_EQ(RaceInfo.Entries[PlayerCarIndex].OvertakePoints, before) << "and are not scored";
}

// A staggered start: the cars on the grid positions below the stagger
// count ("LeadPos") go at 4 s, the others an interval later.
TEST_F(RaceRuleStepsTest, AStaggeredGridStartsItsFirstPositionsTogether) {
  SetRace({1, 1, 1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.StartInterval = 2.0f;
  RaceInfo.LeadPosition = 2;
  ASSERT_TRUE(LoadRace()) << log_;
  float released[3] = {-1.0f, -1.0f, -1.0f};
  float t = 0.0f;
  for (int s = 0; s < 300 && RaceState == 0; ++s) {
    DriveStep();
    t += kDt;
    for (int i = 0; i < 3; ++i)
      if (released[i] < 0.0f && !(CarArray[i].Flags & CF_StartHold)) released[i] = t;
  }
  for (int i = 0; i < 3; ++i) {
    const int32_t grid = RaceInfo.Entries[i].StartPos;
    EXPECT_NEAR(released[i], grid < 2 ? 4.0f : 6.0f, 2 * kDt) << "grid position " << grid;
  }
}

// A Speed race with the miles option: the start speed comes from the
// minimum speed in km/h (100 km/h: 28.8 m/s), not from the limit in mph.
TEST_F(RaceRuleStepsTest, ASpeedRaceInMilesStartsAtItsSpeedInKilometres) {
  SetRace({1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.RaceMode = 17;
  RaceInfo.GoalEnabled[6] = 1;
  RaceInfo.GoalValue[6] = 100;
  GameSwitches.SpeedUnitMph = 1;
  ApplyMissionParameters();  // as the front end's race start does
  ASSERT_EQ(RaceInfo.Goal6SpeedLimit, 62);
  RaceInfo.FlyingStart = 1;
  ASSERT_TRUE(LoadRace()) << log_;
  EXPECT_NEAR(StartSpeed, 100.0f * 0.2777778f + 1.0f, 1e-3f);
  EXPECT_NEAR(StartRollDistance, 70.0f * StartSpeed, 1e-2f);
  ASSERT_TRUE(RunToStart());
  EXPECT_GT(CarArray[0].State.Speed, 20.0f) << "rolling at the start speed, not at 62 km/h";
}

// The Speed race's too-slow rule reads the same minimum speed in km/h as
// its start: with a minimum of 100 km/h a car held at about 80 km/h blows
// up, in miles (whose limit reads 62) as in kilometres.
class SpeedRaceUnitTest : public RaceRuleStepsTest, public testing::WithParamInterface<bool> {};

TEST_P(SpeedRaceUnitTest, BlowsUpACarBelowItsSpeedInKilometres) {
  const bool miles = GetParam();
  SetRace({1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.RaceMode = 17;
  RaceInfo.GoalEnabled[6] = 1;
  RaceInfo.GoalValue[6] = 100;
  RaceInfo.FlyingStart = 1;
  RaceInfo.JumpZonePos = 1 << 20;  // the landing zone beyond the line's end: never reached
  GameSwitches.SpeedUnitMph = miles;
  ApplyMissionParameters();  // as the front end's race start does
  ASSERT_EQ(RaceInfo.Goal6SpeedLimit, miles ? 62 : 100);
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[0];
  float slowest = 1000.0f;
  const bool blown = DriveUntil(
      10.0f,
      [&] {
        slowest = std::min(slowest, p.State.Speed * 3.6f);
        return p.Effects.ExplosionStep != kExplosionNone;
      },
      kDt, 80.0f / 3.6f);
  EXPECT_TRUE(blown) << "never blew up; slowest " << slowest << " km/h";
  EXPECT_FALSE(p.Rules.JumpArmed);
  EXPECT_GT(slowest, 62.0f) << "held above the limit in mph";
}

INSTANTIATE_TEST_SUITE_P(Units, SpeedRaceUnitTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Miles" : "Kilometres";
                         });

// After the race a pending reset is dropped: the on-road byte, the grace
// time, the countdown and the request of every racing car are cleared.
TEST_F(RaceRuleStepsTest, TheAfterRaceStateDropsPendingResets) {
  ASSERT_TRUE(Start({1, 1}, 1)) << log_;
  AutoStruct& p = CarArray[PlayerCarIndex];
  ASSERT_TRUE(DriveUntil(240.0f, [&] { return RaceState == 2; })) << "lap " << p.Race.Lap;
  AutoStruct& o = CarArray[1];
  o.Controls.ResetTimer = 3.0f;  // the camera's or the key's request, just made
  o.Controls.ResetRequested = 1;
  o.Race.OffRoadTimer = 1.0f;
  DriveStep();
  EXPECT_EQ(o.Controls.ResetTimer, 0.0f);
  EXPECT_FALSE(o.Controls.ResetRequested);
  EXPECT_EQ(o.Race.OffRoadTimer, 0.0f);
  EXPECT_FALSE(o.Race.ResetPlaced) << "never put back";
}

// A restart in place after the Speed race blew the car up: the explosion
// is over, and the car can blow up again.
TEST_F(RaceRuleStepsTest, ARestartClearsTheExplosion) {
  SetRace({1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.RaceMode = 17;
  RaceInfo.Goal6SpeedLimit = 80;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[0];
  ASSERT_TRUE(DriveUntil(
      30.0f, [&] { return p.StateWord == kCarStateExploded; }, kDt, 15.0f));
  ASSERT_NE(p.Effects.ExplosionStep, kExplosionNone);
  RestartRace();
  testsupport::SkipStartFlight();
  EXPECT_EQ(p.Effects.ExplosionStep, kExplosionNone);
  EXPECT_EQ(p.Effects.ExplosionTimer, 0.0f);
  ASSERT_TRUE(RunToStart());
  EXPECT_TRUE(DriveUntil(
      30.0f, [&] { return p.Effects.ExplosionStep != kExplosionNone; }, kDt, 15.0f))
      << "too slow again: it blows up again";
}

// A computer car destroyed by its explosion counts once in the player's
// wreck statistic however long it stays wrecked; repaired (as a script or
// the drone's launch repairs it) and destroyed again, it counts again.
TEST_F(RaceRuleStepsTest, AComputerCarsWreckCountsOnceInTheStatistics) {
  Profile profile;
  CurrentProfile = &profile;
  ASSERT_TRUE(Start({1, 1}, 1)) << log_;
  const int32_t before = profile.PlayerStat(kPlayerStatWrecks);
  AutoStruct& o = CarArray[1];
  StartCarExplosion(&o, 0.0f);
  ASSERT_TRUE(DriveUntil(3.0f, [&] { return o.Wrecked != 0; }));
  EXPECT_EQ(o.Race.WreckKind, 3);
  DriveUntil(2.0f, [] { return false; });
  EXPECT_EQ(profile.PlayerStat(kPlayerStatWrecks), before + 1);
  RepairCar(&o);
  DriveUntil(1.0f, [] { return false; });
  EXPECT_EQ(profile.PlayerStat(kPlayerStatWrecks), before + 1) << "the repair is no wreck";
  StartCarExplosion(&o, 0.0f);
  ASSERT_TRUE(DriveUntil(3.0f, [&] { return o.Wrecked != 0; }));
  DriveUntil(2.0f, [] { return false; });
  EXPECT_EQ(profile.PlayerStat(kPlayerStatWrecks), before + 2);
}

// The player launches the carrier's drone: the carrier escorts it from
// behind. The drone reset hands the player back: the drone's body is off,
// the carrier's airborne time starts afresh.
TEST_F(RaceRuleStepsTest, TheDroneLaunchAndHandOverSteps) {
  ASSERT_TRUE(Start({1, 2}, 1)) << log_;
  AutoStruct& carrier = CarArray[0];
  AutoStruct& drone = CarArray[1];
  // Car 1 is the player's car's docked drone.
  drone.Models.IsDrone = 1;
  drone.Models.DroneActive = 0;
  drone.Drone.Owner = 0;
  carrier.Drone.Drone = 1;
  carrier.Controls.DroneLaunchRequest = 1;
  carrier.Ai.KiTargetCar = -1;
  carrier.Ai.KiBehind = 0;
  DriveStep();
  ASSERT_EQ(PlayerCarIndex, 1) << "the player is in the drone";
  EXPECT_EQ(carrier.Ai.KiState, kKiEscorting);
  EXPECT_EQ(carrier.Ai.KiTargetCar, 1);
  EXPECT_EQ(carrier.Ai.KiBehind, 1);
  // The drone is reset: the player goes back to the carrier.
  carrier.Race.AirborneTimer = 8.0f;  // the AI counted the wait as no progress
  FrameTime = kDt;
  testsupport::ScriptedDriverInput(drone, PlayerInput[0]);
  PlayerInput[0].actions |= kActReset;
  PlayerInput[0].actionsChanged |= kActReset;
  SimulationStep();
  ASSERT_TRUE(DriveUntil(3.0f, [&] { return PlayerCarIndex == 0; })) << "never handed back";
  EXPECT_FALSE(drone.Body.enabled);
  EXPECT_EQ(drone.Ai.KiState, 7);
  EXPECT_LT(carrier.Race.AirborneTimer, 1.0f);
}

}  // namespace
