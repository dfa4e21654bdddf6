// The ring the traffic appears in, through the real load and step of the
// demo scenario: with the player's car standing in the town, traffic cars
// are placed in the ring round it (between the inner and the outer
// ellipse of its zone), none beyond the outer ellipse, and so none is
// taken away again by the next pass and placed anew, over and over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cars/car_place.h"
#include "race_load_fixture.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"
#include "world/terrain_height.h"

namespace {

// What the spawning did, seen after each step: a car placed is one that
// drives now and did not the step before, or stands more than 50 units
// from where it stood (taken away and placed elsewhere in one pass).
struct Placements {
  int32_t placed = 0;
  int32_t beyond = 0;        // placed beyond the outer ellipse of the zone
  int32_t goneAtOnce = 0;    // taken away again within half a second
  float farthest = -1e9f;    // the most a placement's distance sum exceeded the outer sum
  std::vector<uint8_t> was;  // per car: drove the step before
  std::vector<Vec3> last;
  std::vector<float> since;  // seconds since it was placed; -1: long ago

  void Step(float dt, bool count) {
    const ITrafficMain* m = TrafficManagerOwner.get();
    if (!m || m->zoneOuterSum.empty()) return;
    const size_t n = size_t(std::max(TrafficCarCount, 0));
    was.resize(n, 0);
    last.resize(n, Vec3{0, 0, 0});
    since.resize(n, -1.0f);
    for (size_t i = 0; i < n; ++i) {
      const TrafficCar& c = TrafficCarArray[i];
      const bool on = c.IsActive();
      const bool moved = on && was[i] && Length(c.Pos - last[i]) > 50.0f;
      if (((!on && was[i]) || moved) && since[i] >= 0.0f && since[i] <= 0.5f && count) ++goneAtOnce;
      if (since[i] >= 0.0f) since[i] += dt;
      if (on && (!was[i] || moved)) {
        since[i] = 0.0f;
        // The zone it was placed in: the player stands, so this step's.
        float over = 1e9f;
        for (size_t p = 0; p < m->zoneOuterSum.size(); ++p)
          over = std::min(over, Length(c.Pos - m->zoneFocusNear[p]) + Length(c.Pos - m->zoneFocusFar[p]) -
                                    m->zoneOuterSum[p]);
        if (count) {
          ++placed;
          beyond += over > 1.0f;
          farthest = std::max(farthest, over);
        }
      }
      was[i] = on;
      last[i] = c.Pos;
    }
  }
};

// The demo scenario's town in a free drive (race type 6: no race line
// rules, so a car left standing off the circuit is not put back on it),
// at the traffic density of its street list.
class TrafficSpawnE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  bool Load() {
    SetRace({1});
    RaceInfo.TrackNumber = 2;
    RaceInfo.RaceMode = 6;
    RaceInfo.TrafficDensity = 100;
    return LoadRepeatableRace();
  }
};

// The road loop round the scenario runs its two lanes 11 m out to either
// side of its middle. Where a lane's point lay in the ring, its road's
// middle could lie beyond it: at the crossing, where the loop's middle lies
// beyond the ring all round and its inner lanes in it, no traffic appeared
// at all. Where the middle's point lay in the ring, the car could stand
// beyond it: nearly every car placed stood beyond the outer ellipse, the
// next pass took it away again and placed it anew, 30 to 60 times a second.
TEST_F(TrafficSpawnE2ETest, StandingInTheTownTheTrafficIsPlacedInTheRingRoundThePlayer) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  struct Place {
    const char* where;
    float x, z;
  };
  const Place places[] = {
      {"at the crossing", 0, 0},
      {"in the block north-east of the crossing", 100, 100},
      {"in the block south-west of the crossing", -200, -200},
  };
  AutoStruct& player = CarArray[0];
  const float upright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float dt = FrameTime;
  constexpr float kSettle = 5.0f, kCounted = 40.0f;
  for (const Place& place : places) {
    PlaceCarAt(&player, place.x, GroundHeightAt(place.x, place.z, player.Pos[1]) + 10, place.z, upright,
               player.Track.Point);
    // The traffic left from the place before goes and comes round the new
    // one first (and at the start the spawning waits for the traffic's
    // start time); then the count.
    Placements seen;
    for (int step = 0; step < int((kSettle + kCounted) / dt); ++step) {
      PlayerInput[0].steering = PlayerInput[0].throttle = 0;
      PlayerInput[0].brake = 1;
      PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
      SimulationStep();
      seen.Step(dt, float(step) * dt >= kSettle);
    }
    const float rate = float(seen.placed) / kCounted;
    std::printf(
        "[          ] %s: %d placed in %.0f s (%.2f a second), %d beyond the outer ellipse (at most %.0f "
        "units "
        "of distance sum), %d taken away within half a second\n",
        place.where, int(seen.placed), double(kCounted), double(rate), int(seen.beyond),
        double(seen.farthest), int(seen.goneAtOnce));
    EXPECT_NEAR(player.Pos[0], place.x, 20.0f) << place.where << ": the player's car stands";
    EXPECT_NEAR(player.Pos[2], place.z, 20.0f) << place.where << ": the player's car stands";
    EXPECT_GT(seen.placed, 10) << place.where << ": traffic appears";
    EXPECT_EQ(seen.beyond, 0) << place.where << ": at most " << seen.farthest << " units of sum beyond";
    EXPECT_LT(rate, 10.0f) << place.where << ": placed and taken away again, over and over";
  }
}

}  // namespace
