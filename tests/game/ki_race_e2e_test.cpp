// Three computer cars and a scripted player race two laps of the demo
// circuit through the game's own load and simulation step (the real
// drivetrain, physics and steering): every car finishes, none stands stuck
// for more than 5 s, nothing becomes NaN, every car keeps to its lane (the
// player's too: the computer cars and the haulers' tankers leave it room),
// every computer car keeps to the ideal line while nothing draws it off, the
// computer cars change gears and pass, and the finishing order and lap
// times come out as pinned. With a slow player on pole the computer cars
// find room beside it on the straights and get past.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ai/ki_driver.h"
#include "ai/race_line.h"
#include "cars/player_controls.h"
#include "frame/input.h"
#include "frame/random.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"

namespace {

// The race's finishing order and lap times in ms, hashed. It moves with any
// change to the AI, the driving model or the demo circuit: to re-pin, put
// the hash the test prints into kAiRaceHash.
constexpr uint64_t kAiRaceHash = 1809173058697316616ull;

struct RaceOutcome {
  std::vector<int32_t> order;                  // car indices in finishing order
  std::vector<std::vector<int32_t>> lapTimes;  // per car, ms
  float longestStuck = 0;                      // s below 1 m/s after the start, not finished
  bool finite = true;
  int16_t topGear[4] = {};
  double offLine[4] = {};  // m, mean distance from the ideal line while racing
  // m, the same while the car steers for the ideal line (no lateral target
  // of its own: not passing, queuing or making room), and the steps of it.
  double keptOff[4] = {};
  int32_t keepingSteps[4] = {};
  float widest[4] = {};    // m, the widest
  float outside[4] = {};   // m, the furthest beyond the lane's limits
  int32_t passes[4] = {};  // places gained on the road while racing
  int32_t lost[4] = {};    // places lost on the road while racing
  int32_t racingSteps[4] = {};
  bool towing[4] = {};        // the car tows a trailer (the haulers their tanker)
  int32_t playerWaysOut = 0;  // times the player's driver backed off or pressed the reset key
  uint64_t hash = 1469598103934665603ull;
};

void Mix(uint64_t& h, int32_t v) {
  for (int b = 0; b < 4; ++b) h = (h ^ ((uint32_t(v) >> (8 * b)) & 0xFF)) * 1099511628211ull;
}

bool Finite(const AutoStruct& c) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(c.Pos[k]) || !std::isfinite(c.Vel[k]) || !std::isfinite(c.AngVel[k])) return false;
  return std::isfinite(c.Throttle) && std::isfinite(c.Controls.Brake) && std::isfinite(c.Controls.SteerAngle);
}

// The player's scripted driver, stuck: the seconds it stands still before
// it tries a way out, and how long it backs off in reverse.
constexpr float kStuckSeconds = 2.0f, kBackingSeconds = 1.5f;

class KiRaceTest : public race_load_fixture::DemoDrivingTest {
 protected:
  // The demo race on the circuit, two laps: the computer cars, hauler and
  // coupe by turns, and the player's coupe on grid place `playerPlace` (1
  // pole, 4 last), the computer cars on the others in order.
  RaceOutcome Race(int32_t playerPlace) {
    RaceOutcome r;
    SetRace({1, 2, 1, 2});
    for (int32_t i = 0; i < 4; ++i)
      RaceInfo.Entries[i].StartPos = uint16_t(i == 0 ? playerPlace : i + (i >= playerPlace ? 1 : 0));
    RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;
    RaceInfo.TotalLaps = StartRaceInfo.TotalLaps = 2;
    StartRaceInfo = RaceInfo;
    g_RandomState = 7;  // the shared generator as at program start
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load() || CarCount != 4 || !CurrentPhysicsWorld) return r;
    testsupport::SkipStartFlight();
    // The race from a pinned state, whatever the load drew (the traffic
    // types draw their top speeds, trailers and colours from the shared
    // generator): the state the race had when its outcome was pinned.
    g_RandomState = 3202357175u;
    CurrentPhysicsWorld->solverThreads = 1;
    GameSwitches.DrivetrainSwitch2 = 1;  // the player's automatic gearbox
    FrameTime = 0.02f;
    r.lapTimes.resize(4);
    int32_t lap[4] = {};
    int32_t place[4] = {};
    float stuck[4] = {};
    float standing = 0, backing = 0;  // the player's driver: s stood still, s left to back off
    int32_t tries = 0;                // backing off since it last drove on
    for (int step = 0; step < 300 * 50 && r.order.size() < 4; ++step) {
      // The player's script: the game's scripted steering toward the race
      // line ahead, 15 m/s, first gear out of neutral (or reverse). Where
      // it stands stuck against something it finds its way out as a player
      // does: it backs off in reverse, and after two tries presses the
      // reset key.
      AutoStruct& player = CarArray[0];
      PlayerInputRecord& in = PlayerInput[0];
      const float forward =
          player.Vel[0] * player.Rot[2] + player.Vel[1] * player.Rot[5] + player.Vel[2] * player.Rot[8];
      in.actions = in.actionsChanged = 0;
      if (backing > 0) {
        backing -= FrameTime;
        in.steering = -testsupport::SteerAlongRaceLine(player);
        in.throttle = player.Drive.Gear < 0 ? 1.0f : 0.0f;
        in.brake = player.Drive.Gear >= 0 && forward > 1.0f ? 1.0f : 0.0f;
        if (player.Drive.Gear >= 0 && forward <= 1.0f) in.actions = in.actionsChanged = kActGearDown;
      } else {
        in.steering = testsupport::SteerAlongRaceLine(player);
        in.throttle = player.State.Speed < 15.0f ? 1.0f : 0.0f;
        in.brake = 0;
        if (player.Drive.Gear <= 0) in.actions = in.actionsChanged = kActGearUp;
        const bool racing = RaceState == 1 && !(player.Flags & CF_Finished);
        standing = racing && player.State.Speed < 1.0f ? standing + FrameTime : 0.0f;
        if (player.State.Speed > 5.0f) tries = 0;
        if (standing > kStuckSeconds && !(player.Controls.ResetTimer > 0.0f)) {
          standing = 0;
          if (tries < 2) {
            ++tries;
            backing = kBackingSeconds;
          } else {
            tries = 0;
            in.actions |= kActReset;
            in.actionsChanged |= kActReset;
          }
          ++r.playerWaysOut;
        }
      }
      SimulationStep();
      for (int32_t i = 0; i < 4; ++i) {
        const AutoStruct& c = CarArray[i];
        r.finite = r.finite && Finite(c);
        r.topGear[i] = std::max(r.topGear[i], c.Drive.Gear);
        r.towing[i] = r.towing[i] || c.Identity.TrailerIndex >= 0;
        if (c.Race.Lap != lap[i]) {
          if (lap[i] >= 1) r.lapTimes[size_t(i)].push_back(int32_t(std::lround(c.Rules.LastLapTime * 1000)));
          lap[i] = c.Race.Lap;
        }
        const bool running = RaceState == 1 && !(c.Flags & CF_Finished);
        if (running) {
          const float off = std::fabs(c.Track.KiLateral) * 0.1f;
          r.offLine[i] += off;
          if (!(c.Ai.KiLateralBlend > 0)) {
            r.keptOff[i] += off;
            ++r.keepingSteps[i];
          }
          r.widest[i] = std::max(r.widest[i], off);
          const float beyond =
              std::max(c.Track.Lateral - c.Track.RightLimit, c.Track.LeftLimit - c.Track.Lateral);
          r.outside[i] = std::max(r.outside[i], beyond * 0.1f);
          ++r.racingSteps[i];
          if (place[i] > 0 && c.Race.Position < place[i]) r.passes[i] += place[i] - c.Race.Position;
          if (place[i] > 0 && c.Race.Position > place[i]) r.lost[i] += c.Race.Position - place[i];
        }
        place[i] = c.Race.Position;
        stuck[i] = running && c.State.Speed < 1.0f ? stuck[i] + FrameTime : 0.0f;
        r.longestStuck = std::max(r.longestStuck, stuck[i]);
        if ((c.Flags & CF_Finished) && std::find(r.order.begin(), r.order.end(), i) == r.order.end())
          r.order.push_back(i);
      }
    }
    for (int32_t i : r.order) Mix(r.hash, i);
    for (const auto& laps : r.lapTimes)
      for (int32_t t : laps) Mix(r.hash, t);
    return r;
  }
};

void Print(const RaceOutcome& r) {
  std::printf("[          ] finishing order:");
  for (int32_t i : r.order) std::printf(" %d", int(i));
  std::printf("; the player's driver found its way out %d times\n", int(r.playerWaysOut));
  for (int32_t i = 0; i < 4; ++i) {
    std::printf(
        "[          ] car %d: %.1f m from the ideal line on average, %.1f m at most, %.1f m beyond the lane; "
        "%d "
        "places gained, %d lost; %.1f m off while keeping to it (%d%% of the race); laps",
        int(i), r.offLine[i] / std::max(1, r.racingSteps[i]), double(r.widest[i]), double(r.outside[i]),
        int(r.passes[i]), int(r.lost[i]), r.keptOff[i] / std::max(1, r.keepingSteps[i]),
        int(100 * r.keepingSteps[i] / std::max(1, r.racingSteps[i])));
    for (int32_t t : r.lapTimes[size_t(i)]) std::printf(" %.2f s", double(t) * 0.001);
    std::printf("\n");
  }
}

// What every race must come to: all four cars finish both laps, none
// stuck for more than 5 s (the player's driver finds its way out) or NaN,
// and every car keeps to its lane: never further than `lane` m beyond it
// (6 m either side of the line on the demo circuit's straights, 3.5 m
// round its corners). The player's scripted car holds its speed and the
// race line whatever runs beside it: the computer cars passing it and
// coming back onto the line in front of it leave it its lane. Every
// computer car, while it steers for the ideal line (no lateral target of
// its own), is less than kKeepLine m off it on average; passing, queuing
// and making room for a car alongside put a computer car anywhere in its
// lane, so that time does not count toward the mean. (The player's script
// steers for the race line, not for the computer's ideal line.)
// A hauler towing its loaded tanker may run up to kTowingLane m beyond its
// lane: the driver reckons its braking and cornering speeds by the towing
// car's own mass and grip alone, and the tanker, braked by the hauler's
// brake value, pushes it wide out of the corners.
constexpr float kTowingLane = 4.0f;
constexpr double kKeepLine = 0.5;
void ExpectSoundRace(const RaceOutcome& r, float lane) {
  EXPECT_TRUE(r.finite);
  Print(r);
  ASSERT_EQ(r.order.size(), 4u) << "not every car finished";
  EXPECT_LE(r.longestStuck, 5.0f);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.lapTimes[size_t(i)].size(), 2u) << i;
    EXPECT_LT(r.outside[i], r.towing[i] ? std::max(lane, kTowingLane) : lane)
        << "car " << i << " left its lane";
    if (i == 0) continue;  // the player's car: its script keeps to the race line
    EXPECT_GT(r.keepingSteps[i], r.racingSteps[i] / 2)
        << "car " << i << " kept to the line for most of the race";
    EXPECT_LT(r.keptOff[i] / std::max(1, r.keepingSteps[i]), kKeepLine)
        << "car " << i << " wanders off the line";
  }
}

// The AI brakes for the corners ahead by the grip the handling gave the
// car at the race's arcade level: loaded at level 100 a computer car at
// 40 m/s on the grid finds less to brake for than at level 0.
TEST_F(KiRaceTest, TheAiTrustsTheGripTheArcadeLevelGivesTheCar) {
  auto overspeed = [&](int32_t arcade, float* grip) {
    SetRace({1, 1});
    RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;
    RaceInfo.ArcadeLevel = StartRaceInfo.ArcadeLevel = arcade;
    StartRaceLoader(0);
    WaitForLoader();
    EXPECT_TRUE(RaceLoaded.load()) << log_;
    if (!RaceLoaded.load() || CarCount < 2) return 0.0f;
    AutoStruct& car = CarArray[1];
    *grip = car.Handling.GripBase;
    car.State.Speed = 40.0f;  // fast into the circuit's first corner
    const float ratio = ComputeRaceLineSpeedLimit(&car, false);
    UnloadRace(0);
    WaitForLoader();
    return ratio;
  };
  float easyGrip = 0, hardGrip = 0;
  const float hard = overspeed(0, &hardGrip), easy = overspeed(100, &easyGrip);
  EXPECT_NEAR(easyGrip / hardGrip, 2.0f / 1.0625f, 1e-3f);
  EXPECT_GT(hard, 1.0f) << "40 m/s is too fast for a corner ahead";
  EXPECT_LT(easy, hard * 0.9f);
}

TEST_F(KiRaceTest, ThreeComputerCarsAndThePlayerRaceTwoLapsOfTheDemoCircuit) {
  const RaceOutcome r = Race(4);
  ASSERT_EQ(CarCount, 4) << log_;
  ExpectSoundRace(r, 2.5f);
  if (HasFatalFailure()) return;
  int32_t computerPasses = 0;
  for (int32_t i = 1; i < 4; ++i) {
    EXPECT_GE(r.topGear[i], 2) << "computer car " << i << " never left first gear";
    computerPasses += r.passes[i];
  }
  EXPECT_GT(computerPasses, 0) << "no computer car overtook";
  EXPECT_EQ(r.hash, kAiRaceHash) << "the race's hash is now " << r.hash << "ull";
}

// The slow player on pole: the computer cars find room beside it on the
// straights and get past within the two laps. Three abreast on the start
// straight and swinging back after a pass, the haulers run wider than in
// the single file of the other race, but they come back; a car that spends
// a lap passing and being passed in the pack keeps well off the line for
// much of it.
TEST_F(KiRaceTest, ComputerCarsOvertakeASlowPlayerOnPole) {
  const RaceOutcome r = Race(1);
  ASSERT_EQ(CarCount, 4) << log_;
  ExpectSoundRace(r, 5.0f);
  if (HasFatalFailure()) return;
  EXPECT_GT(r.lost[0], 0) << "no computer car got past the player";
  EXPECT_NE(r.order[0], 0) << "the slow player won";
}

}  // namespace
