// Style scoring's jumps on the demo circuit, through the real load and
// simulation step: the player's car, driving along the first straight, is
// lifted 3, 10 or 30 m and let fall as it coasts on. A landing that the
// springs take scores the jump; a car that falls flat, through its springs
// onto the stops of all four wheels, has crashed and its jump fails.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "race_load_fixture.h"
#include "state/car_rules.h"
#include "state/race_rules.h"

namespace {

constexpr float kDt = 0.02f;

struct DropCase {
  const char* name;
  float speed;   // m/s along the straight
  float metres;  // the lift
  bool scored;
};

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class StyleJumpTest : public race_load_fixture::DemoDrivingTest,
                      public testing::WithParamInterface<DropCase> {};

TEST_P(StyleJumpTest, AJumpFailsWhenTheCarLandsOnItsSuspensionStops) {
  const DropCase& c = GetParam();
  SetRace({1});
  RaceInfo.TrackNumber = 2;
  RaceInfo.RuleBytes[0] = 1;  // style scoring, which the front end leaves off
  ASSERT_TRUE(LoadRepeatableRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& car = CarArray[0];
  // Past the start line (no jump counts before the first lap), no longer
  // blinking, at the speed of the case.
  ASSERT_TRUE(DriveUntil(
      20.0f,
      [&] {
        return car.Race.Lap >= 1 && car.Race.ResetBlinkTime <= 0.0f && car.State.Speed > c.speed - 1.0f;
      },
      kDt, c.speed));
  DriveUntil(
      1.0f, [] { return false; }, kDt, c.speed);
  const float damage = car.Race.Damage;

  // The drop (body units are metres), then coasting along the line until
  // 1.5 s after the first wheel is back on the ground.
  car.Body.position.y += c.metres;
  car.Body.angularVelocity = Vec3{0, 0, 0};
  car.Body.UpdateMatrices();
  int landed = -1;
  bool onTheStops = false;
  for (int s = 0; s < int(8.0f / kDt) && (landed < 0 || s < landed + int(1.5f / kDt)); ++s) {
    FrameTime = kDt;
    PlayerInput[0] = PlayerInputRecord{};
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(car);
    SimulationStep();
    if (landed < 0 && (car.Flags & 0xFu)) landed = s;
    bool allFour = true;
    for (int w = 0; w < 4; ++w) allFour = allFour && car.State.WheelTravel[w] > car.Handling.TravelMax - 0.1f;
    onTheStops = onTheStops || allFour;
  }
  ASSERT_GE(landed, 0) << "the car never came down";
  const CarStyle& st = car.Rules.Style;
  EXPECT_EQ(onTheStops, !c.scored) << "the landing of the case";
  // On its wheels, hardly damaged: neither rule but the suspension's fails
  // the jump.
  EXPECT_GT(car.Rot[4], 0.9f);
  EXPECT_LE(std::floor(car.Race.Damage) - std::floor(damage), 5.0f);
  EXPECT_EQ(st.JumpCount, c.scored ? 1 : 0);
  if (c.scored) {
    EXPECT_GE(st.LongestJump, 5.0f);
  }
  std::printf("[          ] %s: landed after %.2f s, jumps %d, longest %.1f m\n", c.name,
              double(landed) * double(kDt), int(st.JumpCount), double(st.LongestJump));
}

const DropCase kDropCases[] = {
    // At speed the car flies nose along its path and lands on its springs.
    {"ThreeMetresAtSpeed", 14.0f, 3.0f, true},
    {"TenMetresAtSpeed", 14.0f, 10.0f, true},
    // Slowly it falls flat onto all four stops.
    {"TenMetresSlowly", 6.0f, 10.0f, false},
    {"ThirtyMetresSlowly", 6.0f, 30.0f, false},
};
INSTANTIATE_TEST_SUITE_P(Drops, StyleJumpTest, testing::ValuesIn(kDropCases),
                         [](const testing::TestParamInfo<DropCase>& info) { return info.param.name; });

}  // namespace
