// The demo's default single race, the ring (track 1), through the real load
// and engine frames on the manual clock: four computer cars race while the
// player's car stands on the grid, with damage and the automatic rewind on.
// Each computer car completes a lap, and none of them crashes on the
// way: no component's wear jumps by more than 20 in a step (the jump that
// asks for a rewind), so no rewind is asked for. The race line follows the
// road's rounded corners with their radius, and nothing solid stands on it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cars/car_damage.h"
#include "frame/input.h"
#include "race/engine_frame.h"
#include "race/rewind.h"
#include "race/stunt_camera.h"
#include "race_load_fixture.h"
#include "state/car_record.h"
#include "state/car_rules.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

int g_Requests = 0;
void (*g_RealRequest)(float, float) = nullptr;
void CountRequest(float back, float delay) {
  ++g_Requests;
  g_RealRequest(back, delay);
}

class RingRaceTest : public race_load_fixture::EngineFrameRaceTest {
 protected:
  void SetUp() override {
    EngineFrameRaceTest::SetUp();
    g_Requests = 0;
    g_RealRequest = g_DamageHooks.requestAutoRewind;
  }
  void TearDown() override {
    g_DamageHooks.requestAutoRewind = g_RealRequest;
    EngineFrameRaceTest::TearDown();
  }
};

TEST_F(RingRaceTest, TheComputerCarsLapTheRingWithoutACrash) {
  SetRace({1, 2, 1, 2, 1});
  RaceInfo.TotalLaps = 3;
  ASSERT_TRUE(LoadRace()) << log_;
  GameSwitches.DamageOn = 1;
  GameSwitches.AutoRewind = 1;
  g_DamageHooks.requestAutoRewind = CountRequest;
  PlayerInputRecord& in = PlayerInput[0];

  struct Jump {
    int32_t car, component;
    float from, to, time;
    float at[2];
  };
  std::vector<Jump> jumps;
  float wear[kCarSlots][5] = {};
  float raceTime = 0.0f;
  bool lapped = false;
  for (int f = 0; f < 6000 && raceTime < 150.0f && !lapped; ++f) {
    for (int32_t i = 0; i < CarCount; ++i)
      for (int c = 0; c < 5; ++c) wear[i][c] = CarArray[i].Wear.Components[c].Value;
    in.throttle = 0.0f;
    in.brake = 1.0f;
    in.steering = 0.0f;
    Frame(40);
    if (ReplayMode) continue;
    if (RaceState == 1) raceTime += FrameTime;
    lapped = true;
    for (int32_t i = 1; i < CarCount; ++i) {
      const AutoStruct& car = CarArray[i];
      lapped = lapped && car.Race.Lap >= 2;  // over the line at the start and once round
      for (int c = 0; c < 5; ++c)
        if (car.Wear.Components[c].Value - wear[i][c] > 20.0f)
          jumps.push_back(
              {i, c, wear[i][c], car.Wear.Components[c].Value, raceTime, {car.Pos[0], car.Pos[2]}});
    }
  }
  std::string laps;
  for (int32_t i = 1; i < CarCount; ++i) laps += " " + std::to_string(CarArray[i].Race.Lap);
  std::printf("[          ] %.1f s of race, laps%s, %zu wear jumps, %d rewind requests\n", double(raceTime),
              laps.c_str(), jumps.size(), g_Requests);
  for (const Jump& j : jumps)
    ADD_FAILURE() << "car " << j.car << "'s component " << j.component << " jumped " << j.from << " -> "
                  << j.to << " at " << j.time << " s, at (" << j.at[0] << ", " << j.at[1] << ")";
  EXPECT_TRUE(lapped) << "laps:" << laps;
  EXPECT_EQ(g_Requests, 0);
  EXPECT_LT(CarArray[0].State.Speed, 0.5f) << "the player's car is meant to stand";
}

}  // namespace
