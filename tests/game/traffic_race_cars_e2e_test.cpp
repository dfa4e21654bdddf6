// A traffic car meeting a race car on the town's roads, through the real
// load and step of the demo scenario: the player's car waits far off until
// a traffic car drives along a straight lane of the town, then stands (or
// drives) in its way or beside it. A traffic car never drives into a race
// car in its way, neither one coming toward it nor one standing with a
// corner in its lane, and never pushes one along; one beside its lane is no
// obstacle to it, and hides none in its lane.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cars/car_place.h"
#include "cars/player_controls.h"
#include "footprints.h"
#include "game/demo_drive.h"
#include "race_load_fixture.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "traffic/lane_graph.h"
#include "traffic/traffic_load.h"
#include "world/terrain_height.h"

namespace {

Vec3 Flat(Vec3 v) {
  v.y = 0;
  const float l = std::hypot(v.x, v.z);
  return l > 0 ? v * (1.0f / l) : Vec3{0, 0, 1};
}

// Where the race car stands, seen from the traffic car as it drives its
// lane: `ahead` units ahead of it; in the middle of its way, or on its
// right or left side with a gap of `beside` units (below 0: an overlap)
// between the race car and that side of the traffic car; facing along the
// traffic car's way, toward it, or across its lane, nose first toward it.
// Driven toward the traffic car at `speed` m/s (0: standing, braked) until
// the two come within `stopGap` units.
enum class Facing { Along, Toward, Across };

struct Meeting {
  const char* what;
  float ahead;
  int onSide;  // 0 in the middle, 1 right, -1 left
  float beside;
  Facing facing;
  float speed, stopGap;
  // What must happen.
  bool neverTouch;     // the two never touch
  bool standsWhenMet;  // the traffic car stands when the race car stops in front of it
  bool notPushed;      // the race car is not moved from where it stopped
  bool passes;         // the traffic car drives on past the race car
};

class TrafficRaceCarE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  // The demo town's free drive with its traffic; with `second` a computer
  // car that takes no part (it stands where it is put) beside the player's.
  bool Load(bool second = false) {
    if (second) {
      SetRace({1, 1});
      RaceInfo.Entries[1].DriveMode = kDriveIdle;
    } else {
      SetRace({1});
    }
    RaceInfo.TrackNumber = 2;
    RaceInfo.RaceMode = 6;  // a free drive: no race line rules put the car back
    RaceInfo.TrafficDensity = 100;
    return LoadRepeatableRace();
  }
  void Stand(const Vec3& at, Vec3 heading, int32_t index = 0) {
    heading = Flat(heading);
    const float m[9] = {heading.z, 0, heading.x, 0, 1, 0, -heading.x, 0, heading.z};
    AutoStruct& car = CarArray[index];
    PlaceCarAt(&car, at.x, GroundHeightAt(at.x, at.z, car.Pos[1]) + 5, at.z, m, car.Track.Point);
  }
  static void Brake() {
    PlayerInput[0].steering = PlayerInput[0].throttle = 0;
    PlayerInput[0].brake = 1;
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
  }
  // With the player's car standing north of the town (where the town's
  // southern roads lie in the ring the traffic appears in), steps until a
  // traffic car without a trailer drives a straight road of the town with
  // one lane each way, on
  // its line, at more than 5 m/s with 350 to 500 units of the lane ahead
  // and no other traffic car ahead on it.
  int32_t WaitForCarOnAStraight() {
    Stand(Vec3{0, 0, 1150}, Vec3{1, 0, 0});
    if (CarCount > 1) Stand(Vec3{-80, 0, 1150}, Vec3{1, 0, 0}, 1);
    const LaneGraph* g = ExistingLaneGraph();
    for (int step = 0; step < int(120.0f / FrameTime); ++step) {
      Brake();
      SimulationStep();
      for (int32_t i = 0; i < TrafficCarCount; ++i) {
        const TrafficAgent* a = g->agents.Get(i);
        if (!a || !a->active || !a->currentLane || a->inJunction || a->stoppedForGood) continue;
        const Lane& l = *a->currentLane;
        const Vec3 middle = l.link->curve.At(0.5f);
        if (l.isConnector || !l.isStraight || std::fabs(middle.x) > 800 || std::fabs(middle.z) > 800 ||
            l.link->lanes.size() != 2 || l.link->multiLaneOneWay)
          continue;
        const TrafficCar& car = TrafficCarArray[i];
        const float left = LengthToLaneEnd(l, a->t);
        if (car.HasTrailer() || left < 350 || left > 500 || car.Speed < 5.0f || AgentAhead(l, a->t, true))
          continue;
        // Settled on the lane: on its line (give or take the driver's own
        // few units beside it) and heading along it.
        const Vec3 way = Flat(l.link->curve.Derivative(a->t) * (l.direction == 0 ? 1.0f : -1.0f));
        const Vec3 off = car.Pos - LanePoint(l, a->t);
        if (std::fabs(off.x * way.z - off.z * way.x) < 6.0f && Dot(Flat(Col(car.Rot, 2)), way) > 0.999f)
          return i;
      }
    }
    return -1;
  }
};

TEST_F(TrafficRaceCarE2ETest, ATrafficCarNeverDrivesIntoARaceCarInItsLane) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load()) << log_;
  const Meeting meetings[] = {
      // Without the race car's motion read along the traffic car's way, the
      // traffic car drove on at the race car's speed and ran into it.
      {"coming toward it in its lane at 5 m/s, stopping 2 m short", 300, 0, 0, Facing::Toward, 5, 20, true,
       true, false, false},
      // A race car whose corner the traffic car touched was pushed along at
      // full throttle for good.
      {"standing with its rear corner 0.6 m into its lane", 250, 1, -6, Facing::Along, 0, 0, false, false,
       true, false},
      // Creeping past one across its lane, the traffic car ran into its nose.
      {"standing across its lane, its nose 0.5 m in it", 250, 1, -5, Facing::Across, 0, 0, true, false, true,
       false},
      // Within the half metre in which the traffic counts two cars as
      // touching, but beside its way: no obstacle, on either side. These
      // show the traffic car drives on past; the side test of the rule for
      // a race car touching it does not decide that (met at once or not,
      // one beside the way asks for no swerve, and the driving step takes
      // nothing from a scan that asks for none). What that side test
      // decides, whether such a car hides one in the lane, the next test
      // shows.
      {"standing beside its lane on the right, 0.4 m from its side", 250, 1, 4, Facing::Along, 0, 0, false,
       false, true, true},
      {"standing beside its lane on the left, 0.4 m from its side", 250, -1, 4, Facing::Along, 0, 0, false,
       false, true, true},
  };
  AutoStruct& player = CarArray[0];
  for (const Meeting& m : meetings) {
    const int32_t i = WaitForCarOnAStraight();
    ASSERT_GE(i, 0) << m.what << ": no traffic car on a straight of the town";
    const TrafficCar& car = TrafficCarArray[i];
    const TrafficAgent& a = *ExistingLaneGraph()->agents.Get(i);
    const Lane& lane = *a.currentLane;
    const Vec3 way = Flat(lane.link->curve.Derivative(a.t) * (lane.direction == 0 ? 1.0f : -1.0f));
    const Vec3 side{way.z, 0, -way.x};
    // The race car's place across the lane: beside the traffic car as it
    // drives (settled on its line), from the two boxes.
    float ownBox[6], raceBox[6];
    car.GetLocalBounds(ownBox);
    player.GetLocalBounds(raceBox);
    float across = 0;
    if (m.onSide != 0) {
      const float own = m.onSide > 0 ? ownBox[3] : -ownBox[0];
      const float reach = m.facing == Facing::Across ? raceBox[5] : m.onSide > 0 ? -raceBox[0] : raceBox[3];
      across = float(m.onSide) * (own + reach + m.beside);
    }
    const Vec3 at = car.Pos + way * m.ahead + side * across;
    const Vec3 heading = m.facing == Facing::Along    ? way
                         : m.facing == Facing::Toward ? way * -1.0f
                                                      : side * -float(m.onSide);
    Stand(at, heading);
    const Vec3 aim = at + heading * 2000.0f;

    bool stopping = m.speed <= 0.0f, halted = false;
    float closest = 1e9f, speedWhenMet = -1.0f, passedBy = -1e9f, braked = 0;
    Vec3 stoppedAt{0, 0, 0};
    for (int step = 0; step < int(20.0f / FrameTime); ++step) {
      if (!stopping && FootprintGap(player, car) < m.stopGap) {
        stopping = true;
        speedWhenMet = car.Speed;
      }
      if (stopping) {
        Brake();
      } else {
        const float target[3] = {aim.x, aim.y, aim.z};
        PlayerInput[0].steering = SteerToward(player, target);
        PlayerInput[0].brake = 0;
        PlayerInput[0].throttle = player.State.Speed < m.speed ? 1.0f : 0.0f;
        PlayerInput[0].actions = PlayerInput[0].actionsChanged =
            player.Drive.Gear == 0 ? uint32_t(kActGearUp) : 0u;
      }
      SimulationStep();
      // Where the race car came to a stand, once it has braked for a second.
      braked += stopping ? FrameTime : 0.0f;
      if (!halted && braked > 1.0f && player.State.Speed < 0.2f) {
        halted = true;
        stoppedAt = Vec3{player.Pos[0], player.Pos[1], player.Pos[2]};
      }
      closest = std::min(closest, FootprintGap(player, car));
      passedBy = std::max(passedBy, Dot(car.Pos - Vec3{player.Pos[0], player.Pos[1], player.Pos[2]}, way));
    }
    ASSERT_TRUE(halted) << m.what << ": the race car never stood";
    const float shoved = std::hypot(player.Pos[0] - stoppedAt.x, player.Pos[2] - stoppedAt.z);
    std::printf(
        "[          ] %s: traffic car %d, closest %.1f units, %.2f m/s when met, the race car moved %.1f "
        "units "
        "after it stopped, the traffic car's middle got %.0f units past the race car's\n",
        m.what, int(i), double(closest), double(speedWhenMet), double(shoved), double(passedBy));
    EXPECT_LT(closest, 40.0f) << m.what << ": the traffic car never came up to the race car";
    if (m.neverTouch) {
      EXPECT_GT(closest, 0.5f) << m.what << ": they touched";
    }
    if (m.standsWhenMet) {
      EXPECT_LT(speedWhenMet, 0.5f) << m.what << ": the traffic car still drove";
    }
    if (m.notPushed) {
      EXPECT_LT(shoved, 3.0f) << m.what << ": the race car was pushed along";
    }
    if (m.passes) {
      EXPECT_GT(passedBy, 100.0f) << m.what << ": the traffic car did not get past";
    } else {
      EXPECT_LT(passedBy, 0.0f) << m.what << ": the traffic car got past";
    }
  }
}

// A race car standing just beside a traffic car's lane ahead of it, which
// the traffic car passes by, hides no race car standing in its lane: a
// traffic car waiting behind one in its lane goes on waiting when a second
// one stops beside its lane, 0.4 m from its side, on either side. The one
// beside asks for no swerve, and the driving step takes nothing from a scan
// that asks for none: taken for the nearest thing ahead, it hid the one in
// the lane, and the traffic car started and drove into that. The second
// stops alongside the traffic car's front, within the half metre in which
// two cars count as touching, or farther ahead, so straight ahead that the
// scan's close case sees it (and its side test passes it by).
//
// The rows in the close case's reach show that the close case never takes
// a race car it passes by for the nearest thing ahead: taken so, it hides
// the one in the lane (which the close case meets too), and the traffic
// car starts. Whether the close case leaves such a car alone or hands it on
// to the rules after it, they do not show: there its side test passes it
// by again, and the scan keeps an obstacle it passes by apart from those in
// the way, so it hides none in the lane either way (the traffic car moves
// not at all). Only with both gone, handed on and not kept apart, does the
// traffic car start and drive into the one in its lane. That the close
// case leaves it alone is shown by the close cases beside the way in
// TrafficAgentsTest.ARaceCarComingTowardOrTouchingTheCarIsNotDrivenInto.
struct SecondRaceCar {
  const char* what;
  int onSide;      // 1 right, -1 left
  bool closeCase;  // within the close case's reach, else alongside the front
};

TEST_F(TrafficRaceCarE2ETest, ARaceCarBesideTheLaneHidesNoneInIt) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(Load(true)) << log_;
  ASSERT_EQ(CarCount, 2);
  const SecondRaceCar seconds[] = {
      {"alongside its front on the right", 1, false},
      {"alongside its front on the left", -1, false},
      {"ahead in the close case's reach on the right", 1, true},
      {"ahead in the close case's reach on the left", -1, true},
  };
  AutoStruct& inLane = CarArray[0];
  AutoStruct& beside = CarArray[1];
  for (const SecondRaceCar& b : seconds) {
    const int32_t i = WaitForCarOnAStraight();
    ASSERT_GE(i, 0) << b.what << ": no traffic car on a straight of the town";
    const TrafficCar& car = TrafficCarArray[i];
    const TrafficAgent& a = *ExistingLaneGraph()->agents.Get(i);
    const Lane& lane = *a.currentLane;
    const Vec3 way = Flat(lane.link->curve.Derivative(a.t) * (lane.direction == 0 ? 1.0f : -1.0f));
    const Vec3 side{way.z, 0, -way.x};
    // The player's car stands in the middle of the lane ahead; the traffic
    // car comes up and waits behind it.
    Stand(car.Pos + way * 250.0f, way);
    float stood = 0;
    for (int step = 0; step < int(20.0f / FrameTime) && stood < 1.0f; ++step) {
      Brake();
      SimulationStep();
      stood = car.Speed < 0.1f ? stood + FrameTime : 0;
    }
    ASSERT_GE(stood, 1.0f) << b.what << ": the traffic car never waited behind the race car";
    const Vec3 waited = car.Pos;
    // The second one: 0.4 m from the traffic car's side, its middle beside
    // the traffic car's front, or as far ahead as lies between where the
    // traffic car's course sees it straight ahead (within about 25 degrees)
    // and the farthest the close case reaches (both boxes' reaches and 4 m).
    float ownBox[6], besideBox[6];
    car.GetLocalBounds(ownBox);
    beside.GetLocalBounds(besideBox);
    const float across = b.onSide > 0 ? ownBox[3] - besideBox[0] + 4.0f : -ownBox[0] + besideBox[3] + 4.0f;
    const float fewest = across * 0.9f / std::sqrt(1.0f - 0.81f);
    const float most = ownBox[5] - besideBox[2] + 36.0f;
    ASSERT_LT(fewest + 10.0f, most) << b.what;
    const float ahead = b.closeCase ? (fewest + most) * 0.5f : ownBox[5];
    Stand(waited + way * ahead + side * (float(b.onSide) * across), way, 1);
    float closest = 1e9f, moved = 0;
    for (int step = 0; step < int(5.0f / FrameTime); ++step) {
      Brake();
      SimulationStep();
      closest = std::min(closest, FootprintGap(inLane, car));
      moved = std::max(moved, Length(car.Pos - waited));
    }
    std::printf(
        "[          ] %s: traffic car %d, the race car in its lane %.0f units ahead of its middle, the one "
        "beside "
        "%.0f; it moved %.1f units, came within %.1f units of the one in its lane, stood %.1f from the one "
        "beside\n",
        b.what, int(i), double(Dot(Vec3{inLane.Pos[0], inLane.Pos[1], inLane.Pos[2]} - waited, way)),
        double(ahead), double(moved), double(closest), double(FootprintGap(beside, car)));
    EXPECT_LT(moved, 10.0f) << b.what << ": the traffic car started";
    EXPECT_GT(closest, 0.5f) << b.what << ": the traffic car drove into the race car in its lane";
  }
}

}  // namespace
