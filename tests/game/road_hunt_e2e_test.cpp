// Computer cars on the demo roads through the game's own load and
// simulation step (the real drivetrain, physics and steering), handed to
// the road driver by the mission script's Car.SetKiModule: a hunter runs
// down the parked player's car in the time the road allows and stands its
// hunt distance behind it, also in the demo race on the circuit, whose
// race line is not its way; a hunter stuck off the road or wedged in its
// turn-round is soon driving on the road again; cruisers wander the roads;
// none leaves the road network by more than a lane, no control is ever not
// a number. In a race the rubber band holds the opponents that lead a
// player who stays behind.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/ki_road.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "cars/car_place.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "world/terrain_height.h"

namespace {

bool Finite(const AutoStruct& c) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(c.Pos[k]) || !std::isfinite(c.Vel[k])) return false;
  return std::isfinite(c.Throttle) && std::isfinite(c.Controls.Brake) &&
         std::isfinite(c.Controls.SteerTarget) && std::isfinite(c.Controls.SteerAngle) &&
         std::isfinite(c.Controls.Handbrake);
}

float Gap(const AutoStruct& a, const AutoStruct& b) {
  const float dx = a.Pos[0] - b.Pos[0], dz = a.Pos[2] - b.Pos[2];
  return std::sqrt(dx * dx + dz * dz) * 0.1f;
}

// How far the car is beyond the edge of the nearest road (metres; 0 on
// the road): the nearest of 64 points of each road curve, less the road's
// half width there (through a junction too, where no curve ends).
float BeyondTheRoad(const AutoStruct& car) {
  float best = 1e9f;
  for (int s = 0; s < RoadNetwork.segmentCount; ++s)
    for (int k = 0; k <= 64; ++k) {
      const float t = float(k) / 64;
      const Vec3 c = RoadCurvePoint(RoadNetwork.segments[s].start, t);
      float profile[4];
      SampleLaneProfile(s, false, t, profile);
      const float half = std::max(std::fabs(profile[0]), std::fabs(profile[3]));
      best = std::min(best, std::hypot(car.Pos[0] - c.x, car.Pos[2] - c.z) - half);
    }
  return std::max(0.0f, best) * 0.1f;
}

// The demo loop's western road (x = -1848) is clear of the scenery; the
// others pass trees and houses.
constexpr float kWestRoad = -1848.0f, kEastRoad = 1848.0f;
const float kNorth[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // columns right (+x), up, forward (+z)

class RoadHuntTest : public race_load_fixture::DemoDrivingTest {
 protected:
  // Puts the car on the ground at (x, z) with rotation `m`, standing.
  static void Park(AutoStruct& car, float x, float z, const float* m) {
    const float ride = car.Pos[1] - GroundHeightAt(car.Pos[0], car.Pos[2], car.Pos[1]);
    PlaceCarAt(&car, x, GroundHeightAt(x, z, 0.0f) + ride, z, m, car.Track.Point);
    car.Body.triggerFlag = 0;
  }
  // The demo race (on the road loop, track 1, or on the circuit, track 2)
  // with the opponents' strength `strength` percent, started: the cars
  // released from the grid.
  bool Load(std::initializer_list<int32_t> ids, int32_t strength = 0, int32_t track = 1) {
    SetRace(ids);
    RaceInfo.OppStrength2 = StartRaceInfo.OppStrength2 = strength;
    RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = track;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load() || !CurrentPhysicsWorld) return false;
    CurrentPhysicsWorld->solverThreads = 1;
    GameSwitches.DrivetrainSwitch2 = 1;  // the player's automatic gearbox
    FrameTime = 0.04f;
    SimulationStep();
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
    return true;
  }
  // Runs a line of the mission script.
  static std::string Script(const char* code) {
    lua_State* L = g_ScriptWorld.State;
    if (!L) return "no mission state";
    if (luaL_loadstring(L, code) != 0) {
      std::string e = lua_tostring(L, -1);
      lua_pop(L, 1);
      return e;
    }
    return ScriptPCall(L, 0, 0, "test") ? "" : "failed";
  }
  // The player's input: along the race line at up to `speed` m/s, or
  // braking to a stand.
  static void PlayerDrives(float speed) {
    AutoStruct& player = CarArray[0];
    PlayerInput[0].steering = testsupport::SteerAlongRaceLine(player);
    PlayerInput[0].throttle = player.State.Speed < speed ? 1.0f : 0.0f;
    PlayerInput[0].brake = speed > 0 ? 0.0f : 1.0f;
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = player.Drive.Gear == 0 && speed > 0 ? 1u : 0u;
  }
};

// The player's car parked on the loop's western road, a computer car 120 m
// behind it on the same road: handed to the hunt, it drives up the road
// after the player and comes to stand about its hunt distance behind it.
TEST_F(RoadHuntTest, AHunterReachesTheParkedPlayerByTheDemoRoads) {
  ASSERT_TRUE(Load({1, 2})) << log_;
  ASSERT_GT(RoadNetwork.segmentCount, 0);
  AutoStruct& player = CarArray[0];
  AutoStruct& hunter = CarArray[1];
  Park(hunter, kWestRoad + 25, -1500, kNorth);
  Park(player, kWestRoad + 25, -300, kNorth);
  ASSERT_EQ(Script("Cars[1]:SetKiModule('Hunt', 0, 10)"), "");
  EXPECT_EQ(hunter.Ai.KiMode, kKiModeHunt);
  // The road between them at 5 m/s, and 10 s more.
  const float road = Gap(player, hunter);
  const float allowed = road / 5 + 10;
  float standing = 0, elapsed = 0, beyond = 0, closest = 1e9f;
  bool finite = true;
  for (; elapsed < allowed && standing < 3; elapsed += FrameTime) {
    PlayerDrives(0);
    SimulationStep();
    finite = finite && Finite(hunter);
    beyond = std::max(beyond, BeyondTheRoad(hunter));
    const float gap = Gap(player, hunter);
    closest = std::min(closest, gap);
    standing = gap < 20 && hunter.State.Speed < 0.5f ? standing + FrameTime : 0.0f;
  }
  std::printf("[          ] the hunter came within %.1f m of the player in %.1f s (%.0f m of road)\n",
              double(closest), double(elapsed), double(road));
  EXPECT_TRUE(finite);
  EXPECT_GE(standing, 3.0f) << "it stands behind the player within " << allowed << " s";
  EXPECT_GT(closest, 4.0f) << "without running into it";
  EXPECT_LT(beyond, 3.0f) << "m beyond the road's edge";
  EXPECT_GT(hunter.Rot[8], 0.9f) << "facing the player";
}

// The player's car drives along one of the loop's roads at 14 m/s, in the
// road's right half, and meets a computer car coming the other way in the
// other half, handed to the hunt: once they have passed, the hunter turns
// round (or, where the turn-round gets it nowhere, is put back on the road)
// and is after the player again, driving its way with no manoeuvre under
// way, within the bound below; it never stands or rocks for good.
//
// On the eastern road they meet beside the house that stands at the road's
// edge, and the hauler's turn-round wedges it against the house.
//
// The bound: the hunter stops and starts its turn-round within some 5 s of
// passing. A turn-round on open ground, its legs at creep pace, is over
// within 30 s on these roads. It can also wedge the car: the hunter is the
// hauler, and at full lock its tanker swings round against its own cab
// (car and trailer collide like any two bodies), so a forward leg off the
// road can end nose-on against the scenery with the tanker pinning the
// cab, jolting back and forth where it stands. A manoeuvre is given up
// after 30 s and the car put back on the road there, facing the way its
// path runs (not at its reset point, facing the way it came, to turn round
// and wedge again), from where it sets off within 10 s. 5 s + 30 s + 10 s =
// 45 s after passing.
TEST_F(RoadHuntTest, AHunterThatMeetsItsTargetHeadOnHuntsAgain) {
  struct Case {
    const char* road;
    float x, z;     // where the player starts, on the road's middle
    float heading;  // the player's, radians from +z toward +x
  };
  constexpr float kHalfPi = 1.5707963f;
  const Case cases[] = {{"west", kWestRoad, -1700, 0},
                        {"south", -1700, kWestRoad, kHalfPi},
                        {"east", kEastRoad, -900, 2 * kHalfPi}};
  constexpr float kLane = 25, kSpeed = 14, kBound = 5 + 30 + 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    ASSERT_TRUE(Load({1, 2})) << log_;
    AutoStruct& player = CarArray[0];
    AutoStruct& hunter = CarArray[1];
    const float fx = std::sin(c.heading), fz = std::cos(c.heading);  // along the road
    auto heading = [](float h) {
      const float m[9] = {std::cos(h), 0, std::sin(h), 0, 1, 0, -std::sin(h), 0, std::cos(h)};
      return std::vector<float>(m, m + 9);
    };
    // Right of the way the player drives is (fz, -fx).
    Park(player, c.x + fz * kLane, c.z - fx * kLane, heading(c.heading).data());
    Park(hunter, c.x + fx * 800 - fz * kLane, c.z + fz * 800 + fx * kLane,
         heading(c.heading + 2 * kHalfPi).data());
    ASSERT_EQ(Script("Cars[1]:SetKiModule('Hunt', 0, 10)"), "");
    ASSERT_EQ(hunter.Ai.KiMode, kKiModeHunt);
    float passed = -1, again = -1, after = 0;
    bool finite = true;
    for (float t = 0; t < 100 && again < 0; t += FrameTime) {
      // The player holds its lane.
      const float side = ((player.Pos[0] - c.x) * fz - (player.Pos[2] - c.z) * fx) * 0.1f - kLane * 0.1f;
      const float turned = std::remainder(std::atan2(player.Rot[2], player.Rot[8]) - c.heading, 6.2831853f);
      PlayerInput[0].steering = std::clamp(-side * 0.15f - turned * 2.0f, -1.0f, 1.0f);
      PlayerInput[0].throttle = player.State.Speed < kSpeed ? 1.0f : 0.0f;
      PlayerInput[0].brake = 0;
      PlayerInput[0].actions = PlayerInput[0].actionsChanged = player.Drive.Gear == 0 ? 1u : 0u;
      SimulationStep();
      finite = finite && Finite(hunter);
      const float ahead = (player.Pos[0] - hunter.Pos[0]) * fx + (player.Pos[2] - hunter.Pos[2]) * fz;
      if (passed < 0 && ahead > 0) passed = t;
      // Hunting again: the player's way, at a driving pace, behind the
      // player, no manoeuvre, for a second on end.
      const bool hunting = passed >= 0 && hunter.Ai.KiTurnState == 0 && hunter.State.Speed > 4 && ahead > 0 &&
                           hunter.Rot[2] * fx + hunter.Rot[8] * fz > 0.8f;
      after = hunting ? after + FrameTime : 0.0f;
      if (after >= 1.0f) again = t;
    }
    std::printf("[          ] %s road: passed at %.1f s, hunting again at %.1f s\n", c.road, double(passed),
                double(again));
    EXPECT_TRUE(finite);
    ASSERT_GE(passed, 0.0f) << "they never met";
    ASSERT_GE(again, 0.0f) << "the hunter is not after the player 100 s on";
    EXPECT_LT(again - passed, kBound);
    EXPECT_EQ(hunter.Ai.KiMode, kKiModeHunt);
    FreeCars();
  }
}

// A hunter stuck off the road: 14 m beside the loop's eastern road on the
// grass, its nose against the wall of the house that stands there, its
// tanker behind it, where it stands upright for more than a second. It
// backs out and is after the player parked up the road, driving on the
// road, within the bound; the resets never put it back on the grass, and
// the race line's off-road watch, which is not its way, leaves it alone.
TEST_F(RoadHuntTest, AHunterWedgedOffTheRoadIsBackOnItAndHunting) {
  ASSERT_TRUE(Load({1, 2})) << log_;
  AutoStruct& player = CarArray[0];
  AutoStruct& hunter = CarArray[1];
  const float east[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // columns right (-z), up, forward (+x)
  Park(hunter, 1640, -1336, east);
  Park(player, kEastRoad + 25, -600, kNorth);
  ASSERT_EQ(Script("Cars[1]:SetKiModule('Hunt', 0, 10)"), "");
  float onTheRoad = 0, elapsed = 0;
  bool finite = true;
  for (; elapsed < 120 && onTheRoad < 3; elapsed += FrameTime) {
    PlayerDrives(0);
    SimulationStep();
    finite = finite && Finite(hunter);
    // On the road, driving its way, no manoeuvre under way.
    const bool driving = BeyondTheRoad(hunter) == 0 && hunter.State.Speed > 4 && hunter.Ai.KiTurnState == 0;
    onTheRoad = driving ? onTheRoad + FrameTime : 0.0f;
  }
  std::printf("[          ] the wedged hunter drove on the road after %.1f s\n", double(elapsed));
  EXPECT_TRUE(finite);
  EXPECT_GE(onTheRoad, 3.0f) << "driving on the road within 120 s";
  EXPECT_EQ(hunter.Ai.KiMode, kKiModeHunt);
}

// The launched demo race: the circuit (track 2) with the player and three
// computer cars, the last of them (the hauler) handed to the hunt as the
// race starts, as the scripted drive does. The player drives off along the
// circuit for 12 s and stops, where the circuit runs beside the road loop,
// inside it. The hunter follows by the roads; the race line is not its
// way, and the race line's off-road watch leaves it alone. It runs the
// player down in the time the road allows and stands its hunt distance
// (and a car's length) from the player's place on the road: the road beside
// the player, no farther from it than the road's width and the grass
// between.
TEST_F(RoadHuntTest, TheDemoRacesHunterClosesInOnTheStandingPlayer) {
  ASSERT_TRUE(Load({1, 2, 1, 2}, 0, 2)) << log_;
  AutoStruct& player = CarArray[0];
  AutoStruct& hunter = CarArray[3];
  ASSERT_EQ(Script("Cars[3]:SetKiModule('Hunt', 0, 10)"), "");
  ASSERT_EQ(hunter.Ai.KiMode, kKiModeHunt);
  constexpr float kDrive = 12, kBound = 60;
  int putBack = 0;
  float elapsed = 0, standing = 0, fromRoadPlace = 1e9f, offTheRoad = 0;
  bool finite = true;
  for (; elapsed < kDrive + kBound && standing < 3; elapsed += FrameTime) {
    if (elapsed < kDrive) {
      testsupport::ScriptedDriverInput(player, PlayerInput[0], 15.0f);
    } else {
      PlayerDrives(0);
    }
    const float before = hunter.Controls.ResetTimer;
    SimulationStep();
    finite = finite && Finite(hunter);
    putBack += !(before > 0) && hunter.Controls.ResetTimer > 0;
    // The player's place on the road: its road position's curve point.
    const RoadPos& at = player.Ai.KiRoadPos;
    if (elapsed < kDrive || at.segment < 0) continue;
    const Vec3 c = RoadCurvePoint(RoadNetwork.segments[at.segment].start, std::clamp(at.t, 0.0f, 1.0f));
    offTheRoad = std::hypot(player.Pos[0] - c.x, player.Pos[2] - c.z) * 0.1f;
    fromRoadPlace = std::hypot(hunter.Pos[0] - c.x, hunter.Pos[2] - c.z) * 0.1f;
    standing = fromRoadPlace < 10 + 8 && hunter.State.Speed < 0.5f ? standing + FrameTime : 0.0f;
  }
  std::printf(
      "[          ] the hunter stood %.1f m from the player's place on the road (the player %.1f m from it, "
      "%.1f m from the hunter) %.1f s after the player stopped; put back %d times\n",
      double(fromRoadPlace), double(offTheRoad), double(Gap(player, hunter)), double(elapsed - kDrive),
      putBack);
  EXPECT_TRUE(finite);
  EXPECT_EQ(putBack, 0) << "by the race line's off-road watch";
  EXPECT_GE(standing, 3.0f) << "it stands by the player's place on the road within " << kBound << " s";
  EXPECT_LT(Gap(player, hunter), BeyondTheRoad(player) + 13 + 10 + 8) << "m from the player";
  EXPECT_EQ(hunter.Ai.KiMode, kKiModeHunt);
}

// Three computer cars put on the loop's western road facing north, one
// behind the other with room between them (a hauler and its tanker are
// some 20 m long), cruise it for 20 s: on the road, moving, their controls
// numbers.
TEST_F(RoadHuntTest, CruisersWanderTheDemoRoads) {
  ASSERT_TRUE(Load({1, 2, 1, 2})) << log_;
  for (int32_t i = 1; i < 4; ++i) Park(CarArray[i], kWestRoad + 25, -1500.0f + float(i) * 250, kNorth);
  ASSERT_EQ(Script("for i = 1, 3 do Cars[i]:SetKiModule('Cruising') end"), "");
  float beyond[4] = {}, travelled[4] = {};
  bool finite = true;
  for (int step = 0; step < 500; ++step) {
    PlayerDrives(0);
    SimulationStep();
    for (int32_t i = 1; i < 4; ++i) {
      const AutoStruct& c = CarArray[i];
      finite = finite && Finite(c);
      beyond[i] = std::max(beyond[i], BeyondTheRoad(c));
      travelled[i] += c.State.Speed * FrameTime;
    }
  }
  EXPECT_TRUE(finite);
  for (int32_t i = 1; i < 4; ++i) {
    EXPECT_LT(beyond[i], 3.0f) << "car " << i;
    EXPECT_GT(travelled[i], 150.0f) << "car " << i;
  }
}

// A player who stays on the grid: the opponents that lead by more and
// more are held back below the race's strength.
TEST_F(RoadHuntTest, TheRubberBandHoldsBackOpponentsThatLeadFar) {
  ASSERT_TRUE(Load({1, 2, 1}, 100)) << log_;
  const float start = CarArray[1].Ai.GegPerf;
  ASSERT_EQ(start, 1.0f);
  ASSERT_EQ(RaceStrength, 1.0f);
  for (int step = 0; step < 750 && RaceState != 2; ++step) {
    PlayerDrives(0);
    SimulationStep();
  }
  for (int32_t i = 1; i < 3; ++i) EXPECT_LT(CarArray[i].Ai.GegPerf, start - 0.1f) << "car " << i;
}

}  // namespace
