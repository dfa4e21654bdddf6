// The race state machine: the countdown, the release and the wait after the
// race by race type, staggered and rolling starts, the off-course flag and
// the skip state.
#include <cmath>

#include "race_rules_fixture.h"

namespace {

using race_rules_fixture::RulesTest;

class StateMachineTest : public RulesTest {
 protected:
  // Steps until every car is released (state 1 or -1); the seconds it took.
  float SecondsToStart(int maxSteps = 400) {
    for (int s = 1; s <= maxSteps; ++s) {
      RaceStateStep();
      if (RaceState != 0) return float(s) * FrameTime;
    }
    return -1.0f;
  }
  // From the finish of the player's car: seconds until the race must end.
  float SecondsToEnd(int maxSteps = 400) {
    CarArray[0].Flags |= CF_Finished;
    for (int s = 1; s <= maxSteps; ++s)
      if (RaceStateStep()) return float(s) * FrameTime;
    return -1.0f;
  }
};

TEST_F(StateMachineTest, RaceTypeTable) {
  struct Case {
    int type;
    float start;      // seconds until state 1 (or -1 for the free ride)
    bool countdown;   // the cars get a countdown (else -1)
    bool lapsFinish;  // laps finish the race
    float wait;       // seconds from the finish to the end, -1 never
  };
  const Case cases[] = {
      {1, 4.0f, true, true, 10.0f},  {2, 1.1f, false, false, 4.1f},  {3, 4.1f, true, false, 10.0f},
      {4, 4.1f, true, false, 10.0f}, {5, 4.0f, true, true, 4.1f},    {6, 1.1f, false, false, -1.0f},
      {7, 4.0f, true, true, 10.0f},  {10, 1.1f, false, true, 4.1f},  {11, 4.1f, true, false, 4.1f},
      {13, 4.0f, true, true, 4.1f},  {17, 4.0f, true, false, 10.0f}, {20, 4.1f, true, false, 4.1f},
      {0, 4.1f, true, false, 4.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MakeCars(2, c.type);
    // The opponent is still racing at the end (not every car finished).
    const float start = SecondsToStart();
    EXPECT_NEAR(start, c.start, 0.15f);
    EXPECT_EQ(RaceState, c.type == 6 ? -1 : 1);
    EXPECT_TRUE(RaceRunning);
    EXPECT_EQ(CarArray[1].Flags & CF_StartHold, 0u);
    if (c.type != 17) {
      EXPECT_EQ(CarArray[1].Drive.Gear, 1);
    }
    EXPECT_EQ(CarArray[0].Race.StartCountdown != -1.0f, c.countdown);
    EXPECT_EQ(bool(LapsFinishRace), c.lapsFinish);
    if (c.type == 6) {
      EXPECT_EQ(SecondsToEnd(200), -1.0f) << "a free ride never ends";
      continue;
    }
    CarArray[0].Flags |= CF_Finished;
    RaceStateStep();
    EXPECT_EQ(RaceState, 2);
    EXPECT_EQ(RaceSkipState, 2);
    EXPECT_NEAR(SecondsToEnd(), c.wait, 0.15f);
  }
}

TEST_F(StateMachineTest, WaitShortenedOnceEveryRacingCarHasFinishedAndOverriddenBySetEngineExit) {
  MakeCars(2, 1);
  SecondsToStart();
  CarArray[0].Flags |= CF_Finished;
  CarArray[1].Flags |= CF_Finished;
  RaceStateStep();
  ASSERT_EQ(RaceState, 2);
  EXPECT_NEAR(SecondsToEnd(), 4.1f, 0.15f) << "10 s, or 4 s after every racing car has finished";

  MakeCars(2, 1);
  SecondsToStart();
  CarArray[0].Flags |= CF_Finished;
  RaceStateStep();
  AfterRaceWait = RaceStateTimer + 3.0f;
  EXPECT_NEAR(SecondsToEnd(), 3.1f, 0.15f);

  MakeCars(2, 1);
  RaceInfo.SplitScreen = 1;
  SecondsToStart();
  CarArray[0].Flags |= CF_Finished;
  CarArray[1].Flags |= CF_Finished;
  RaceStateStep();
  EXPECT_NEAR(SecondsToEnd(), 5.1f, 0.15f);
}

TEST_F(StateMachineTest, StaggeredStartReleasesGridThreeFourSecondsAfterGridOne) {
  MakeCars(3, 1);
  RaceInfo.StartInterval = 2.0f;
  FrameTime = 0.25f;
  float released[3] = {-1, -1, -1};
  for (int s = 1; s <= 60 && RaceState == 0; ++s) {
    RaceStateStep();
    for (int i = 0; i < 3; ++i)
      if (released[i] < 0 && !(CarArray[i].Flags & CF_StartHold)) released[i] = float(s) * FrameTime;
  }
  EXPECT_FLOAT_EQ(released[0], 4.0f);
  EXPECT_FLOAT_EQ(released[1], 6.0f);
  EXPECT_FLOAT_EQ(released[2], 8.0f);
  EXPECT_TRUE(RaceRunning);

  // With a count of 2, the first two grid places go together and the rest
  // one interval later.
  MakeCars(3, 1);
  RaceInfo.StartInterval = 2.0f;
  RaceInfo.LeadPosition = 2;
  RaceStateStep();
  EXPECT_FLOAT_EQ(CarArray[0].Race.StartCountdown, 3.75f);
  EXPECT_FLOAT_EQ(CarArray[1].Race.StartCountdown, 5.75f);
  EXPECT_FLOAT_EQ(CarArray[2].Race.StartCountdown, 5.75f);
}

TEST_F(StateMachineTest, SpeedRaceWithoutMinimumSpeedHasNoRollingTerm) {
  // Type 17 with a rolling start and no minimum speed: the start speed is
  // 0. The countdown stays the plain 4 s instead of dividing by it.
  MakeCars(2, 17);
  RaceInfo.FlyingStart = 1;
  StartSpeed = 0.0f;
  StartRollDistance = 0.0f;
  RaceStateStep();
  EXPECT_TRUE(std::isfinite(CarArray[0].Race.StartCountdown));
  EXPECT_NEAR(CarArray[0].Race.StartCountdown, 3.9f, 1e-4f);
  EXPECT_TRUE(CarArray[0].Flags & CF_StartHold) << "not released at once";

  // With a start speed the rolling term is added.
  MakeCars(2, 17);
  RaceInfo.FlyingStart = 1;
  StartSpeed = 10.0f;
  StartRollDistance = 1120.0f;
  RaceStateStep();
  EXPECT_NEAR(CarArray[0].Race.StartCountdown, 3.9f + 100.0f / 10.0f - 6.0f, 1e-4f);
}

TEST_F(StateMachineTest, OffCourseHysteresis) {
  MakeLoop();
  MakeCars(1, 1);
  AutoStruct& car = CarArray[0];
  const struct {
    float lateral;
    bool far;
  } path[] = {{0, false},       {50 + 239, false}, {50 + 250, true},  {50 + 200, true},
              {50 + 121, true}, {50 + 119, false}, {-50 - 250, true}, {-50 - 100, false}};
  for (const auto& p : path) {
    PlaceOnLine(car, 100.0f, p.lateral);
    RaceStateStep();
    EXPECT_EQ(bool(car.Rules.FarOffCourse), p.far) << p.lateral;
  }
}

TEST_F(StateMachineTest, SkipStateWhileTheCountdownIsLong) {
  MakeCars(1, 1);
  RaceInfo.StartInterval = 3.0f;
  RaceInfo.Entries[0].StartPos = 2;  // 7 s to go
  StuntCamActive = 1;
  StuntCamCountdown = -1.0f;
  RaceStateStep();
  EXPECT_EQ(RaceSkipState, 1);
  EXPECT_EQ(RaceSkipHint, 1);
  RaceInfo.Mission = 1;
  RaceStateStep();
  EXPECT_EQ(RaceSkipHint, 0) << "no hint in a mission";
  for (int s = 0; s < 30; ++s) RaceStateStep();
  EXPECT_EQ(RaceSkipState, 0) << "under 4 s left";
  StuntCamActive = 0;
}

}  // namespace
