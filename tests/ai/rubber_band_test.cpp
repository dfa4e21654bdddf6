// The rubber band of a race on the race line: the opponents' strength by
// their distance ahead of or behind the player, its limits and rates, the
// end of the race, the cases in which it rests, and the base strength's
// adaptation.

#include <gtest/gtest.h>

#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "ki_fixture.h"
#include "state/race_info.h"

namespace {

class RubberBandTest : public ki_fixture::KiTest {
 protected:
  void SetUp() override {
    KiTest::SetUp();
    LoadStraight(40, 100);  // 3900 units a lap
    ResetRaceInfo();
    RaceInfo.TotalLaps = 1;
    RaceInfo.GridRank = 1;  // the player did not start first
    RaceStrength = 1.0f;
    BaseStrength = 0.6f;
    RubberBandWait = 0;
    FrameTime = 0.04f;
    player_ = &AddCar(0, 0, 0, 0);
    PlayerCarIndex = 0;
  }
  void TearDown() override {
    RaceStrength = BaseStrength = 0.8f;
    RubberBandWait = 0;
    ResetRaceInfo();
    KiTest::TearDown();
  }
  // The player at race distance `distance` in place `place`.
  void SetPlayer(float distance, int32_t place) {
    player_->Rules.Progress = distance;
    player_->Race.Position = place;
  }
  // An opponent `metres` behind the player (negative: ahead) in place
  // `place`, with strength `strength`.
  AutoStruct& Opponent(float metres, int32_t place, float strength) {
    AutoStruct& car = AddCar(0, 0, 0, 0);
    car.Rules.Progress = player_->Rules.Progress - metres * 10;
    car.Race.Position = place;
    car.Ai.GegPerf = strength;
    car.Ai.KiFollow = -1;
    return car;
  }
  AutoStruct* player_ = nullptr;
};

// The worked examples: 30 m behind with a place between them, 5 m count,
// +0.0017; 100 m behind in the next place, +0.667 but no more than the
// race's strength; beyond 150 up to 1.0 while far from the finish; 200 m
// ahead in the next place the floor, 0.6 of the race's strength.
TEST_F(RubberBandTest, TargetsFollowTheGapToThePlayer) {
  struct Case {
    float metres;
    int32_t place;
    float raceStrength;
    float target;
  } cases[] = {
      {30, 3, 1.0f, 0.6f + 25 * 0.02f / 300},
      {100, 2, 1.0f, 1.0f},
      {100, 2, 0.9f, 0.9f},
      {200, 2, 0.9f, 1.0f},
      {-200, 0, 1.0f, 0.6f},
      {-200, 0, 0.5f, 0.4f},  // the floor is never below 0.4
  };
  for (const Case& c : cases) {
    CarCount = 1;
    RaceStrength = c.raceStrength;
    BaseStrength = 0.6f;
    SetPlayer(1000, c.place == 0 ? 2 : 1);
    AutoStruct& car = Opponent(c.metres, c.place == 0 ? 1 : c.place, 0.6f);
    // Enough steps to reach any target from 0.6 at 0.05 per second.
    for (int step = 0; step < 300; ++step) {
      ApplyRubberBanding();
      BaseStrength = 0.6f;  // its adaptation is another test's
    }
    EXPECT_NEAR(car.Ai.GegPerf, c.target, 1e-4f) << c.metres << " m, place " << c.place;
  }
}

// Up at 0.05 per second; down at 0.05, or at 0.5 while above the limit.
TEST_F(RubberBandTest, StrengthMovesAtItsRates) {
  struct Case {
    float metres, strength, raceStrength, after;
  } cases[] = {
      {100, 0.6f, 1.0f, 0.6f + 0.002f},   // rising toward 1.0
      {-200, 0.9f, 1.0f, 0.9f - 0.002f},  // sinking toward the floor
      {0, 1.0f, 0.9f, 1.0f - 0.02f},      // above the race's strength
  };
  for (const Case& c : cases) {
    CarCount = 1;
    RaceStrength = c.raceStrength;
    BaseStrength = 0.6f;
    SetPlayer(1000, 2);
    AutoStruct& car = Opponent(c.metres, c.metres < 0 ? 1 : 3, c.strength);
    ApplyRubberBanding();
    EXPECT_NEAR(car.Ai.GegPerf, c.after, 1e-5f) << c.metres << " " << c.strength;
  }
}

// Less than 5000 units before the player's finish nobody is above the base
// strength, the player's car included.
TEST_F(RubberBandTest, NearTheFinishEveryCarDropsToTheBase) {
  SetPlayer(2 * RaceLineKiLength - 4000, 1);
  player_->Ai.GegPerf = 0.9f;
  AutoStruct& behind = Opponent(100, 2, 0.95f);
  AutoStruct& slow = Opponent(150, 3, 0.5f);
  ApplyRubberBanding();
  EXPECT_EQ(player_->Ai.GegPerf, 0.6f);
  EXPECT_EQ(behind.Ai.GegPerf, 0.6f);
  EXPECT_NEAR(slow.Ai.GegPerf, 0.5f + 0.002f, 1e-5f);
}

// The band rests with one car on the line, in split screen, with an
// opponent speed cap, while the player is finished or held, and while a
// staggered start waits for the player to reach the staggered place.
TEST_F(RubberBandTest, NothingChangesWhenTheBandRests) {
  struct Case {
    const char* what;
    void (*set)(AutoStruct& player, AutoStruct& opponent);
  } cases[] = {
      {"one car on the line", [](AutoStruct&, AutoStruct& o) { o.Race.OnRaceLine = 0; }},
      {"split screen", [](AutoStruct&, AutoStruct&) { RaceInfo.SplitScreen = 1; }},
      {"speed cap", [](AutoStruct&, AutoStruct&) { RaceInfo.OpponentTopSpeed = 30; }},
      {"player finished", [](AutoStruct& p, AutoStruct&) { p.Flags |= CF_Finished; }},
      {"player held", [](AutoStruct& p, AutoStruct&) { p.Flags |= CF_StartHold; }},
      {"staggered start",
       [](AutoStruct&, AutoStruct&) {
         RubberBandWait = 1;
         RaceInfo.LeadPosition = 1;
       }},
      {"escort", [](AutoStruct&, AutoStruct& o) { o.Ai.KiState = kKiEscorting; }},
  };
  for (const Case& c : cases) {
    CarCount = 1;
    ResetRaceInfo();
    RaceInfo.TotalLaps = 1;
    player_->Flags = 0;
    SetPlayer(1000, 2);
    AutoStruct& car = Opponent(100, 3, 0.6f);
    c.set(*player_, car);
    ApplyRubberBanding();
    EXPECT_EQ(car.Ai.GegPerf, 0.6f) << c.what;
    RubberBandWait = 0;
  }
  // The staggered start's wait ends once the player reaches the place.
  CarCount = 1;
  ResetRaceInfo();
  RaceInfo.TotalLaps = 1;
  player_->Flags = 0;
  RubberBandWait = 1;
  RaceInfo.LeadPosition = 2;
  SetPlayer(1000, 2);
  AutoStruct& car = Opponent(100, 3, 0.6f);
  ApplyRubberBanding();
  EXPECT_EQ(RubberBandWait, 0);
  EXPECT_GT(car.Ai.GegPerf, 0.6f);
}

// The race start gives every opponent 10 s at the base strength, so with
// all of them counted the base adapts from the first step: the mean of the
// long-run and the present root mean square strengths.
TEST_F(RubberBandTest, TheBaseFollowsTheOpponentsStrength) {
  SetPlayer(1000, 4);
  AutoStruct* cars[3] = {&Opponent(0, 1, 0.9f), &Opponent(0, 2, 0.9f), &Opponent(0, 3, 0.9f)};
  for (AutoStruct* car : cars) {
    car->Ai.KiStrengthTime = 10;
    car->Ai.KiStrengthSquareSum = 0.36f * 10;
    car->Rules.Progress = 5000;  // far ahead: their targets are the floor
  }
  ApplyRubberBanding();
  float S = 0, T = 0, Q = 0;
  for (AutoStruct* car : cars) {
    S += car->Ai.KiStrengthSquareSum;
    T += car->Ai.KiStrengthTime;
    Q += car->Ai.GegPerf * car->Ai.GegPerf;
  }
  EXPECT_NEAR(T, 30.12f, 1e-4f);
  EXPECT_NEAR(BaseStrength, (std::sqrt(S / T) + std::sqrt(Q / 3)) * 0.5f, 1e-5f);
  // With one opponent escorting, the others' time must first pass the
  // threshold.
  BaseStrength = 0.6f;
  cars[2]->Ai.KiState = kKiEscorting;
  for (AutoStruct* car : cars) car->Ai.KiStrengthTime = 10;
  ApplyRubberBanding();
  EXPECT_EQ(BaseStrength, 0.6f);
}

}  // namespace
