// The demo town's traffic keeps moving: the demo race at the demo's own
// traffic density through the real load and step, ten minutes of race with
// the player's car driven along the race line for five and standing for
// five. No traffic car stands for more than a minute unless it is a wreck
// or waits behind one, and no traffic car loses a wheel while nothing has
// touched it. The lanes that run on through a node without a junction
// turn there by a few degrees at most.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cars/trailers.h"
#include "frame/random.h"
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

}  // namespace
