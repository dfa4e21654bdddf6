// The demo town's traffic keeps moving: the demo race at the demo's own
// traffic density through the real load and step, ten minutes of race with
// the player's car driven along the race line for five and standing for
// five. No traffic car stands for more than a minute unless it is a wreck
// or waits behind one, and no traffic car loses a wheel while nothing has
// touched it. The lanes that run on through a node without a junction
// turn there by a few degrees at most. Two town cars meeting where a corner
// curve meets a straight pass each other. On the first track, whose race
// runs down the middle of the road loop the traffic drives, the scripted
// driver gets round the first lap and through the whole single race of the
// menus, never held by the traffic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cars/car_place.h"
#include "cars/player_controls.h"
#include "cars/trailers.h"
#include "footprints.h"
#include "frame/random.h"
#include "game/demo_drive.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "support/demo_race.h"
#include "traffic/lane_graph.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"
#include "world/terrain_height.h"

namespace {

float Horizontal(const Vec3& a, const Vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// The direction of travel of a lane at its start or its end.
Vec3 LaneDirection(const Lane& l, bool atEnd) {
  const float t = atEnd ? l.tEnd : l.tStart;
  Vec3 d = l.link->curve.Derivative(t);
  if (l.direction != 0) d = d * -1.0f;
  const float h = std::hypot(d.x, d.z);
  return h > 0 ? Vec3{d.x / h, 0, d.z / h} : Vec3{0, 0, 0};
}

int32_t LostWheels(const TrafficCar& car) {
  int32_t n = 0;
  for (int32_t w = 0; w < std::clamp(car.wheelCount, 0, kTrafficWheelSlots); ++w)
    n += car.Wheels[w].lost != 0;
  if (const Haenger* t = TrafficCarTrailer(car))
    for (int32_t w = 0; w < std::clamp(t->WheelCount, 0, kTrailerWheelSlots); ++w)
      n += t->Wheels[w].lost != 0;
  return n;
}

class TrafficFlowE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  bool Load() {
    SetRace({1});
    // The circuit the demo race runs on, at the density its street list gives.
    RaceInfo.TrackNumber = 2;
    RaceInfo.TrafficDensity = 100;
    return LoadRepeatableRace();
  }
};

TEST_F(TrafficFlowE2ETest, EveryLaneRunsOnThroughANodeWithoutAJunctionAlmostStraight) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  const LaneGraph* g = ExistingLaneGraph();
  ASSERT_NE(g, nullptr);
  int32_t joins = 0;
  float sharpest = 0;
  g->nodes.ForEach([&](const LaneNode& n) {
    for (const auto& [from, moves] : n.successors)
      for (const LaneTransition& m : moves) {
        const Lane* a = g->LaneAt(from);
        const Lane* b = g->LaneAt(m.lane);
        if (m.kind != 0 || a->isConnector || b->isConnector || a->link == b->link || a->link->subkind == 3 ||
            b->link->subkind == 3)
          continue;
        ++joins;
        const Vec3 in = LaneDirection(*a, true), out = LaneDirection(*b, false);
        const float degrees = std::acos(std::clamp(in.x * out.x + in.z * out.z, -1.0f, 1.0f)) * 57.29578f;
        sharpest = std::max(sharpest, degrees);
        EXPECT_LE(degrees, 5.0f) << "lane " << from << " into lane " << m.lane << " at node " << n.index;
      }
  });
  std::printf("[          ] %d lanes run on through a node, the sharpest by %.2f degrees\n", int(joins),
              double(sharpest));
  EXPECT_GT(joins, 10);
}

// Two moves through a junction from different lanes whose paths come within
// a car's width (32 units) of each other, other than where they leave the
// same point, wait for each other by the junction's right of way: each is
// in the other's conflicts. Where a road's outer lane lay beyond the crossing's
// box, the move into it from the east ran across the start of the move
// from the north without a conflict, and two cars on them stood in each
// other's way for good.
TEST_F(TrafficFlowE2ETest, MovesThatCrossInAJunctionWaitForEachOther) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  const LaneGraph* g = ExistingLaneGraph();
  ASSERT_NE(g, nullptr);
  auto closest = [](const Lane& a, const Lane& b) {
    float best = 1e9f;
    for (int i = 0; i <= 32; ++i)
      for (int j = 0; j <= 32; ++j) {
        const Vec3 p = a.link->curve.At(a.tStart + (a.tEnd - a.tStart) * float(i) / 32.0f);
        const Vec3 q = b.link->curve.At(b.tStart + (b.tEnd - b.tStart) * float(j) / 32.0f);
        best = std::min(best, Horizontal(p, q));
      }
    return best;
  };
  int32_t crossing = 0;
  g->nodes.ForEach([&](const LaneNode& n) {
    for (const auto& [fromA, movesA] : n.successors)
      for (const auto& [fromB, movesB] : n.successors) {
        if (fromA >= fromB) continue;
        for (const LaneTransition& a : movesA)
          for (const LaneTransition& b : movesB) {
            const Lane* la = g->LaneAt(a.lane);
            const Lane* lb = g->LaneAt(b.lane);
            if (!la || !lb || !la->isConnector || !lb->isConnector || a.lane == b.lane) continue;
            if (Horizontal(la->link->curve.At(la->tStart), lb->link->curve.At(lb->tStart)) < 1.0f) continue;
            if (closest(*la, *lb) >= 32.0f) continue;
            ++crossing;
            const bool ab = std::count(b.conflicts.begin(), b.conflicts.end(), a.lane) > 0;
            const bool ba = std::count(a.conflicts.begin(), a.conflicts.end(), b.lane) > 0;
            EXPECT_TRUE(ab && ba) << "at node " << n.index << ": the moves into lanes " << a.lane << " and "
                                  << b.lane << " come within " << closest(*la, *lb) << " units";
          }
      }
  });
  std::printf("[          ] %d pairs of moves cross in a junction\n", int(crossing));
  EXPECT_GT(crossing, 10);
}

TEST_F(TrafficFlowE2ETest, TheTownsTrafficKeepsMovingAndWholeForTenMinutes) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  LaneGraph* g = ExistingLaneGraph();
  ASSERT_NE(g, nullptr);
  const int32_t cars = TrafficCarCount;
  ASSERT_GT(cars, 0);
  std::vector<float> standing(size_t(cars), 0.0f), lastClose(size_t(cars), -1e9f);
  std::vector<int32_t> lost(size_t(cars), 0);
  std::vector<Vec3> last(static_cast<size_t>(cars));
  std::vector<uint8_t> was(size_t(cars), 0);
  int32_t stuck = 0, wheelsLost = 0, wheelsLostAlone = 0, mostActive = 0, wrecks = 0;
  float longestStand = 0;

  // A wreck: a car that blew up, lost a wheel or was hit, and stopped.
  auto wrecked = [&](int32_t i) {
    const TrafficCar& c = TrafficCarArray[i];
    return c.Exploded || lost[size_t(i)] > 0 || c.HitBy >= 0 || c.FuseTime > 0 || c.BurnTime > 0 ||
           c.SmokeTime > 0;
  };
  auto heading = [](const TrafficCar& c) {
    const Vec3 f = Col(c.Rot, 2);
    const float h = std::hypot(f.x, f.z);
    return h > 0 ? Vec3{f.x / h, 0, f.z / h} : Vec3{0, 0, 1};
  };

  const float dt = FrameTime;
  const int steps = int(600.0f / dt);
  for (int step = 0; step < steps; ++step) {
    const float now = float(step) * dt;
    AutoStruct& player = CarArray[0];
    if (now < 300.0f) {
      testsupport::ScriptedDriverInput(player, PlayerInput[0]);
    } else {
      PlayerInput[0].steering = 0;
      PlayerInput[0].throttle = 0;
      PlayerInput[0].brake = 1;
      PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
    }
    SimulationStep();
    if (TrafficManagerOwner) mostActive = std::max(mostActive, TrafficManagerOwner->activeCount);
    const Vec3 playerPos{player.Pos[0], player.Pos[1], player.Pos[2]};

    for (int32_t i = 0; i < cars; ++i) {
      const TrafficCar& c = TrafficCarArray[i];
      const size_t k = size_t(i);
      const bool on = c.IsActive();
      // A car placed anew (or taken away) starts its count afresh.
      if (!on || !was[k] || Horizontal(c.Pos, last[k]) > 100.0f) {
        standing[k] = 0;
        lost[k] = on ? LostWheels(c) : 0;
        lastClose[k] = -1e9f;
      }
      was[k] = on;
      last[k] = c.Pos;
      if (!on) continue;
      // Something touched it, or could have: a race car or another traffic
      // car beside it.
      bool close = Horizontal(c.Pos, playerPos) < 120.0f;
      for (int32_t j = 0; j < cars && !close; ++j)
        close = j != i && TrafficCarArray[j].IsActive() && Horizontal(c.Pos, TrafficCarArray[j].Pos) < 90.0f;
      if (close || c.HitBy >= 0) lastClose[k] = now;
      const int32_t wheels = LostWheels(c);
      if (wheels > lost[k]) {
        wheelsLost += wheels - lost[k];
        if (now - lastClose[k] > 2.0f && ++wheelsLostAlone <= 5)
          ADD_FAILURE() << "traffic car " << i << " lost a wheel at " << now << " s at (" << c.Pos.x << ", "
                        << c.Pos.y << ", " << c.Pos.z << ") with nothing near";
        lost[k] = wheels;
      }
      standing[k] = std::fabs(c.Speed) < 0.5f ? standing[k] + dt : 0.0f;
      longestStand = std::max(longestStand, standing[k]);
    }

    // Once a second: the cars that have stood for more than a minute, less
    // the wrecks and the cars queued behind a wreck (ahead of them, within
    // a few car lengths, a wreck or a car queued behind one).
    if (step % 25 != 0) continue;
    std::vector<uint8_t> excused(size_t(cars), 0);
    for (int32_t i = 0; i < cars; ++i) excused[size_t(i)] = TrafficCarArray[i].IsActive() && wrecked(i);
    for (bool grew = true; grew;) {
      grew = false;
      for (int32_t i = 0; i < cars; ++i) {
        const TrafficCar& c = TrafficCarArray[i];
        if (excused[size_t(i)] || !c.IsActive() || standing[size_t(i)] <= 0) continue;
        const Vec3 f = heading(c);
        for (int32_t j = 0; j < cars && !excused[size_t(i)]; ++j) {
          if (!excused[size_t(j)]) continue;
          const Vec3 d = TrafficCarArray[j].Pos - c.Pos;
          const float ahead = d.x * f.x + d.z * f.z, side = std::fabs(d.x * f.z - d.z * f.x);
          if (ahead > 0 && ahead < 250.0f && side < 60.0f) excused[size_t(i)] = grew = true;
        }
      }
    }
    for (int32_t i = 0; i < cars; ++i) {
      if (!TrafficCarArray[i].IsActive()) continue;
      wrecks +=
          excused[size_t(i)] && wrecked(i) && standing[size_t(i)] > 60.0f && standing[size_t(i)] < 61.0f;
      if (standing[size_t(i)] <= 60.0f || excused[size_t(i)]) continue;
      const TrafficCar& c = TrafficCarArray[i];
      const TrafficAgent* a = g->agents.Get(i);
      if (++stuck <= 5)
        ADD_FAILURE() << "traffic car " << i << " has stood for " << standing[size_t(i)] << " s at ("
                      << c.Pos.x << ", " << c.Pos.y << ", " << c.Pos.z << ") at " << now << " s"
                      << (a && a->stoppedForGood ? ", stopped for good" : "")
                      << (a && a->currentLane ? ", on lane " : "")
                      << (a && a->currentLane ? a->currentLane->index : -1);
      standing[size_t(i)] = -1e9f;  // once per stand
    }
  }
  std::printf(
      "[          ] traffic: at most %d driving, %d placed, %d wrecks stood, %d wheels lost (%d alone), "
      "longest stand %.0f s\n",
      int(mostActive), int(TrafficSpawnCount), int(wrecks), int(wheelsLost), int(wheelsLostAlone),
      double(longestStand));
  EXPECT_GT(mostActive, 3);
  EXPECT_EQ(stuck, 0);
  EXPECT_EQ(wheelsLostAlone, 0);
}

// The town's traffic around the player's car, which stands beside the town
// where its south-east corner curve meets the straight to the south
// crossing, for ten minutes: cars of the two directions meet there and
// everywhere else in the town, and no two of them on the roads (out of the
// junctions) stand nose to nose, touching, for more than 20 s (with lanes
// 4 m apart a car turning in on
// the inside of a 25 m curve touched the one coming the other way, and
// both stood for good, each driving into the other).
TEST_F(TrafficFlowE2ETest, TwoTownCarsMeetingNoseToNosePassEachOther) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  const LaneGraph* g = ExistingLaneGraph();
  ASSERT_NE(g, nullptr);
  // Driving a road's lane, not through a junction (where crossing cars
  // wait for each other by the junction's rules).
  auto OnARoad = [](const TrafficAgent* a) {
    return a && a->currentLane && !a->currentLane->isConnector && !a->inJunction;
  };
  AutoStruct& player = CarArray[0];
  const float px = 300, pz = -600;
  const float upright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  PlaceCarAt(&player, px, GroundHeightAt(px, pz, player.Pos[1]) + 10, pz, upright, player.Track.Point);
  const int32_t cars = TrafficCarCount;
  std::vector<float> standing(size_t(cars), 0.0f), noseToNose(size_t(cars) * size_t(cars), 0.0f);
  int32_t met = 0, stuck = 0;
  float longest = 0;
  const float dt = FrameTime;
  for (int step = 0; step < int(600.0f / dt); ++step) {
    PlayerInput[0].steering = PlayerInput[0].throttle = 0;
    PlayerInput[0].brake = 1;
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
    SimulationStep();
    for (int32_t i = 0; i < cars; ++i) {
      const TrafficCar& c = TrafficCarArray[i];
      standing[size_t(i)] = c.IsActive() && std::fabs(c.Speed) < 0.5f ? standing[size_t(i)] + dt : 0.0f;
    }
    if (step % 5 != 0) continue;
    for (int32_t i = 0; i < cars; ++i)
      for (int32_t j = i + 1; j < cars; ++j) {
        const TrafficCar& a = TrafficCarArray[i];
        const TrafficCar& b = TrafficCarArray[j];
        float& t = noseToNose[size_t(i) * size_t(cars) + size_t(j)];
        const Vec3 fa = Col(a.Rot, 2), fb = Col(b.Rot, 2);
        const bool facing = a.IsActive() && b.IsActive() && fa.x * fb.x + fa.z * fb.z < -0.3f &&
                            std::hypot(a.Pos.x - b.Pos.x, a.Pos.z - b.Pos.z) < 150.0f;
        if (!facing || !OnARoad(g->agents.Get(i)) || !OnARoad(g->agents.Get(j)) ||
            FootprintGap(a, b) > 2.0f) {
          t = 0;
          continue;
        }
        if (t == 0) ++met;
        t = std::min(standing[size_t(i)], standing[size_t(j)]);
        longest = std::max(longest, t);
        if (t > 20.0f && t <= 20.0f + 5 * dt && ++stuck <= 5)
          ADD_FAILURE() << "traffic cars " << i << " and " << j << " stand nose to nose at (" << a.Pos.x
                        << ", " << a.Pos.z << ") and (" << b.Pos.x << ", " << b.Pos.z << ") at "
                        << float(step) * dt << " s";
      }
  }
  std::printf("[          ] %d times two cars touched nose to nose, standing so at most %.1f s\n", int(met),
              double(longest));
  EXPECT_EQ(stuck, 0);
}

// How the player's car fares among the traffic, step by step: how long at
// most it was held by a traffic car driving into it (the driver's throttle
// on, in gear, the car all but standing), how long at most it stood after
// GO (below 1 m/s), and which traffic cars came within 200 units of it.
struct PlayerAmongTraffic {
  float held = 0, longestHeld = 0, heldAt = -1;
  float stand = 0, longestStand = 0, standAt = -1;
  std::vector<uint8_t> passed;

  void Step(const AutoStruct& player, float now, float dt) {
    passed.resize(size_t(std::max(TrafficCarCount, 0)), 0);
    const PlayerInputRecord& in = PlayerInput[0];
    bool pushing = false;
    for (int32_t i = 0; i < TrafficCarCount; ++i) {
      const TrafficCar& c = TrafficCarArray[i];
      const float distance = std::hypot(c.Pos.x - player.Pos[0], c.Pos.z - player.Pos[2]);
      if (!c.IsActive() || distance > 200.0f) continue;
      passed[size_t(i)] = 1;
      if (pushing || distance > 150.0f || FootprintGap(player, c) > 5.0f) continue;
      // Driving into it: the player's car lies ahead of the traffic car,
      // within 45 degrees of its heading.
      const Vec3 f = Col(c.Rot, 2);
      const float dx = player.Pos[0] - c.Pos.x, dz = player.Pos[2] - c.Pos.z;
      const float ahead = dx * f.x + dz * f.z, beside = std::fabs(dx * f.z - dz * f.x);
      pushing = c.Throttle > 0.05f && c.Brake < 0.5f && ahead > beside;
    }
    const bool pinned = pushing && player.State.Speed < 1.0f && in.throttle > 0.5f && player.Drive.Gear >= 1;
    held = pinned ? held + dt : 0.0f;
    if (held > longestHeld) longestHeld = held, heldAt = now;
    stand = player.State.Speed < 1.0f ? stand + dt : 0.0f;
    if (stand > longestStand) longestStand = stand, standAt = now;
  }
  int32_t Passed() const { return int32_t(std::count(passed.begin(), passed.end(), uint8_t(1))); }
};

// The scripted drive to the finish of the command line's demo race, from
// GO on: its timed drive, and the hunter that sends the last computer car
// after the player's car, left out, as if it were over.
struct ScriptedDriveToTheFinish {
  ScriptedDriveToTheFinish() {
    DemoDriveSeconds = 0.04f;
    ArmLaunchRaceStart();
    DemoDrive.Reported = 1;
  }
  ~ScriptedDriveToTheFinish() {
    DemoDriveSeconds = 0.0f;
    DisarmLaunchRace();
  }
  void Step() {
    LaunchRaceBeforeStep();
    SimulationStep();
    LaunchRaceAfterStep();
  }
};

// The first track's race runs down the middle of the road loop, whose
// traffic keeps to a lane each way well out to either side. The player's
// car, driven round the first lap by the scripted driver of the command
// line's demo race (alone: the traffic is all it meets), at the traffic
// density of a single race from the menus and after the start flight (the
// traffic drives on while the car stands on the grid), gets round the lap
// in good time, stands no more than a few seconds and is never held by a
// traffic car driving into it. With the lanes 5 m apart the line ran down the traffic's lanes:
// every car coming the other way stood for the race car ahead of it, the
// race car could pass neither that one nor the one beside it going its own
// way, and it stayed for minutes in the first corner past the start, its
// damage rising to 93 %.
TEST_F(TrafficFlowE2ETest, TheScriptedDriverGetsRoundTheFirstLapThroughTheTraffic) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(SetSingleRaceFromTheMenus(1));
  const int32_t density = RaceInfo.TrafficDensity;
  ASSERT_GT(density, 0);
  SetRace({1});
  RaceInfo.TrackNumber = 1;
  RaceInfo.TrafficDensity = density;
  ASSERT_TRUE(LoadRepeatableRace(true)) << log_;
  ASSERT_TRUE(FlyToTheStart()) << "no GO";
  ScriptedDriveToTheFinish drive;
  const AutoStruct& player = CarArray[PlayerCarIndex];
  PlayerAmongTraffic watch;
  const float dt = FrameTime;
  float lap = 0;
  for (; lap < 150.0f && player.Race.Lap < 2; lap += dt) {
    drive.Step();
    watch.Step(player, lap, dt);
  }
  std::printf(
      "[          ] density %d %%: lap 1 in %.1f s (lap %d, point %d), %d traffic cars passed, held at most "
      "%.2f s, stood at most %.2f s, damage %.0f %%\n",
      int(RaceInfo.TrafficDensity), double(lap), int(player.Race.Lap), int(player.Track.Point),
      int(watch.Passed()), double(watch.longestHeld), double(watch.longestStand), double(player.Race.Damage));
  EXPECT_GE(player.Race.Lap, 2) << "still in lap 1 at point " << player.Track.Point << " after " << lap
                                << " s";
  EXPECT_LT(lap, 120.0f);
  EXPECT_GT(watch.Passed(), 3) << "the drive met little traffic";
  EXPECT_LT(watch.longestHeld, 1.5f) << "held by a traffic car driving into it at " << watch.heldAt << " s";
  EXPECT_LT(watch.longestStand, 8.0f) << "stood at " << watch.standAt << " s";
  EXPECT_LT(player.Race.Damage, 10.0f);
}

// A single race as a new player starts it from the menus (a new profile's
// race options: three laps, five opponents, the traffic at its normal
// density; the first track, the first car), with its start flight: the
// scripted driver drives it from GO to the finish, never held by traffic,
// no race car stands long, nor does the traffic beside the race, and the
// race ends in its results. The opponents, driven on past the results,
// finish their laps too.
TEST_F(TrafficFlowE2ETest, TheScriptedDriverFinishesTheSingleRaceFromTheMenus) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(SetSingleRaceFromTheMenus(1));
  ASSERT_EQ(RaceInfo.TrackNumber, 1);
  const int32_t laps = RaceInfo.TotalLaps;
  ASSERT_GE(laps, 2);
  ASSERT_GE(RaceInfo.CarCount, 2);
  ASSERT_GT(RaceInfo.TrafficDensity, 0);
  ASSERT_TRUE(LoadRepeatableRace(true)) << log_;
  ASSERT_TRUE(FlyToTheStart()) << "no GO";
  ScriptedDriveToTheFinish drive;
  const AutoStruct& player = CarArray[PlayerCarIndex];
  PlayerAmongTraffic watch;
  auto resultsShown = [] {
    for (const FE_Notification& n : EngineLink.Notifications)
      if (n.Name == "QuitRace") return true;
    return false;
  };
  auto allFinished = [] {
    for (int32_t i = 0; i < CarCount; ++i)
      if (!(CarArray[i].Flags & CF_Finished)) return false;
    return true;
  };
  const float dt = FrameTime;
  float now = 0, finished = -1, results = -1;
  // How long each car stood at most (below 1 m/s) while it raced, and how
  // long at most a traffic car near a race car stood.
  float stand[kCarSlots] = {}, longest[kCarSlots] = {};
  std::vector<float> trafficStand(size_t(std::max(TrafficCarCount, 0)), 0.0f);
  float trafficLongest = 0;
  for (; now < 480.0f && !(results >= 0 && allFinished()); now += dt) {
    drive.Step();
    if (finished < 0) watch.Step(player, now, dt);
    if (finished < 0 && (player.Flags & CF_Finished)) finished = now;
    if (results < 0 && resultsShown()) results = now;
    for (int32_t i = 0; i < CarCount; ++i) {
      const AutoStruct& car = CarArray[i];
      stand[i] = !(car.Flags & CF_Finished) && car.State.Speed < 1.0f ? stand[i] + dt : 0.0f;
      longest[i] = std::max(longest[i], stand[i]);
    }
    for (int32_t k = 0; k < TrafficCarCount && size_t(k) < trafficStand.size(); ++k) {
      const TrafficCar& c = TrafficCarArray[k];
      bool near = false;
      for (int32_t i = 0; i < CarCount && !near; ++i)
        near = !(CarArray[i].Flags & CF_Finished) &&
               std::hypot(c.Pos.x - CarArray[i].Pos[0], c.Pos.z - CarArray[i].Pos[2]) < 300.0f;
      float& t = trafficStand[size_t(k)];
      t = c.IsActive() && near && std::fabs(c.Speed) < 0.5f ? t + dt : 0.0f;
      trafficLongest = std::max(trafficLongest, t);
    }
  }
  std::printf(
      "[          ] %d laps, %d cars, traffic %d %%: the player's car finished in place %d after %.1f s, "
      "the results at %.1f s; %d traffic cars passed, held at most %.2f s, stood at most %.2f s, damage "
      "%.0f %%\n",
      int(laps), int(RaceInfo.CarCount), int(RaceInfo.TrafficDensity), int(player.Race.Position),
      double(finished), double(results), int(watch.Passed()), double(watch.longestHeld),
      double(watch.longestStand), double(player.Race.Damage));
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& car = CarArray[i];
    std::printf(
        "[          ] car %d%s: %s, race time %.1f s, best lap %.1f s, stood at most %.1f s, damage %.0f "
        "%%\n",
        int(i), i == PlayerCarIndex ? " (the player's)" : "",
        (car.Flags & CF_Finished) ? "finished" : "not finished", double(car.Race.RaceTime),
        double(car.Rules.BestLapTime), double(longest[i]), double(car.Race.Damage));
  }
  std::printf("[          ] a traffic car near a race car stood at most %.1f s\n", double(trafficLongest));
  ASSERT_GE(finished, 0.0f) << "lap " << player.Race.Lap << ", point " << player.Track.Point;
  EXPECT_LT(finished, 110.0f * float(laps));
  EXPECT_GE(results, finished);
  EXPECT_LE(results, finished + 10.5f);
  EXPECT_LT(watch.longestHeld, 1.5f) << "held by a traffic car driving into it at " << watch.heldAt << " s";
  EXPECT_LT(watch.longestStand, 8.0f) << "stood at " << watch.standAt << " s";
  EXPECT_LT(trafficLongest, 10.0f) << "traffic stood beside the race";
  for (int32_t i = 0; i < CarCount; ++i) {
    EXPECT_TRUE(CarArray[i].Flags & CF_Finished)
        << "car " << i << " in lap " << CarArray[i].Race.Lap << " at point " << CarArray[i].Track.Point;
    EXPECT_LT(longest[i], 10.0f) << "car " << i << " stood";
  }
}

}  // namespace
