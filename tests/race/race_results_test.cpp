// The race results' rules that only some finishes meet: of two cars with
// the same best lap the one ranked first has the fastest lap, and a
// mission's placement goal is missed by a wrecked car whatever its place.
#include <gtest/gtest.h>

#include "race/race_results.h"
#include "race_fixture.h"
#include "state/race_rules.h"

namespace {

class RaceResultsTest : public race_fixture::RaceTest {
 protected:
  // A finished single race of `n` cars: car i in place places[i] with the
  // best lap laps[i] (0: none), every car on the same lap.
  void Finish(int n, const int32_t* places, const float* laps) {
    CarCount = RaceInfo.CarCount = n;
    RaceType = 1;
    for (int i = 0; i < n; ++i) {
      AutoStruct& car = CarArray[i];
      RaceInfo.Entries[i].RacePosition = uint16_t(places[i]);
      car.Race.Position = places[i];
      car.Race.Lap = 3;
      car.Race.RaceTime = 100.0f + float(places[i]);
      car.Rules.BestLapTime = laps[i];
      car.Flags |= CF_Finished;
    }
  }
};

TEST_F(RaceResultsTest, TheFirstRankedOfEqualBestLapsHasTheFastestLap) {
  struct Case {
    const char* name;
    int32_t places[3];
    float laps[3];
    int32_t fastest;
  };
  const Case cases[] = {
      {"the winner's lap is slower", {3, 1, 2}, {30.0f, 31.0f, 30.0f}, 2},
      {"the last car's alone is fastest", {3, 1, 2}, {29.5f, 31.0f, 30.0f}, 0},
      {"all three equal", {2, 3, 1}, {30.0f, 30.0f, 30.0f}, 2},
      {"no lap but one", {1, 2, 3}, {0.0f, 0.0f, 42.0f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finish(3, c.places, c.laps);
    setup_.BestLapCar = -7;
    CompileRaceResults();
    EXPECT_EQ(setup_.BestLapCar, c.fastest);
  }
}

TEST_F(RaceResultsTest, APlacementGoalNeedsTheCarWhole) {
  struct Case {
    const char* name;
    int32_t place;
    uint8_t wrecked;
    bool passed;
  };
  const Case cases[] = {
      {"second and whole", 2, 0, true},
      {"second but wrecked", 2, 1, false},
      {"fourth and whole", 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t places[4] = {c.place, c.place == 1 ? 2 : 1, c.place == 3 ? 4 : 3, c.place == 4 ? 2 : 4};
    const float laps[4] = {30.0f, 31.0f, 32.0f, 33.0f};
    Finish(4, places, laps);
    CarArray[0].Wrecked = c.wrecked;
    RaceInfo.Mission = 1;
    RaceInfo.PlayerCar = 0;
    RaceInfo.GoalEnabled[kGoalMinPlacement] = 1;
    RaceInfo.GoalValue[kGoalMinPlacement] = 3;
    CompileRaceResults();
    EXPECT_EQ(setup_.GoalResults[kGoalMinPlacement], c.place);
    EXPECT_EQ(setup_.GoalMet[kGoalMinPlacement], c.passed ? 1 : 0);
    EXPECT_EQ(setup_.MissionPassed, c.passed ? 1 : 0);
    EXPECT_EQ(RaceInfo.MissionSuccess, c.passed ? 1 : 0);
  }
}

// The time texts: the leader's race time, the gap of a car on its lap, and
// the gap of a car ranked behind it that finished before it (it kept its
// place while the leader, unfinished then, was ranked ahead of it), which
// is negative and written with its sign.
TEST_F(RaceResultsTest, TimesAndGapsAreWrittenMinutesSecondsAndHundredths) {
  const int32_t places[3] = {1, 2, 3};
  const float laps[3] = {30.0f, 31.0f, 32.0f};
  Finish(3, places, laps);
  CarArray[0].Race.RaceTime = 83.5f;
  CarArray[1].Race.RaceTime = 83.5f + 1.25f;
  CarArray[2].Race.RaceTime = 83.5f - 3.43f;
  CompileRaceResults();
  EXPECT_EQ(setup_.Cars[0].ResultTime, "1:23.50");
  EXPECT_EQ(setup_.Cars[1].ResultTime, "0:01.25+");
  EXPECT_EQ(setup_.Cars[2].ResultTime, "-0:03.43+");
  const struct {
    float seconds;
    const char* text;
  } cases[] = {{0.0f, "0:00.00"}, {59.99f, "0:59.99"}, {600.0f, "10:00.00"}, {-75.5f, "-1:15.50"}};
  for (const auto& c : cases) {
    char text[32];
    FormatResultTime(c.seconds, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

}  // namespace
