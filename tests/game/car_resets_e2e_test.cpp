// The car resets on the demo circuit, through the real load and step: the
// player's reset key, a fall out of the world and a car far off the road are
// put back when their countdown reaches 0.75 s, at the place the resets
// choose, and a put-back always ends on the road, in the lane, facing along
// it; a launched drone that is reset hands the player back to its carrier; a
// script's set-back moves the car once at 1 s.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "cars/car_place.h"
#include "cars/player_controls.h"
#include "hud/race_overlays.h"
#include "race/car_cameras.h"
#include "race/car_resets.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/race_rules.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/terrain_height.h"

namespace {

using race_load_fixture::DemoDrivingTest;

constexpr float kDt = 0.04f;

class CarResetsTest : public DemoDrivingTest {
 protected:
  // One step of the scripted driver, with the reset key pressed when asked.
  void Step(bool resetKey = false) {
    FrameTime = kDt;
    AutoStruct& p = CarArray[PlayerCarIndex];
    testsupport::ScriptedDriverInput(p, PlayerInput[0]);
    if (resetKey) {
      PlayerInput[0].actions |= kActReset;
      PlayerInput[0].actionsChanged |= kActReset;
    }
    SimulationStep();
  }
  // Steps until the player's car has been put back; the steps it took (-1
  // when it was not within `seconds`).
  int StepsToPlacement(float seconds) {
    AutoStruct& p = CarArray[PlayerCarIndex];
    for (int s = 1; s <= int(seconds / kDt); ++s) {
      const float before = p.Controls.ResetTimer;
      pointBefore_ = p.Track.Point;
      Step();
      if (p.Race.ResetPlaced) {
        // The placement comes in the step that takes the countdown to 0.75 s.
        EXPECT_GT(before, 0.75f);
        EXPECT_LE(p.Controls.ResetTimer, 0.75f);
        return s;
      }
    }
    return -1;
  }
  int32_t pointBefore_ = -1;  // the car's race-line point before the placement step
  static float Distance(const float* a, const float* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
  }
};

// The reset key: 2 s of countdown, the car put back after 1.25 s at its
// reset point, or without one on the race line: at the preferred point or
// two points ahead, rounded down to even, beside the ideal line.
struct ResetKeyCase {
  const char* name;
  bool resetPoint;
  int32_t preferredBack;  // the preferred point: this many points behind the car (-1 none)
};
class ResetKeyTest : public CarResetsTest, public testing::WithParamInterface<ResetKeyCase> {};

TEST_P(ResetKeyTest, PutsTheCarBackAtItsPlaceAfterItsTime) {
  const ResetKeyCase& c = GetParam();
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return p.Race.Reset.Present && p.State.Speed > 5.0f; }));
  if (!c.resetPoint) p.Script.NoRespawnHere = 1;  // no new reset point is kept
  Step(true);
  EXPECT_TRUE(p.Controls.ResetRequested);
  EXPECT_NEAR(p.Controls.ResetTimer, 2.0f - kDt, 1e-4f);
  // A second press while the countdown runs changes nothing.
  Step(true);
  EXPECT_NEAR(p.Controls.ResetTimer, 2.0f - 2 * kDt, 1e-4f);
  if (!c.resetPoint) p.Race.Reset.Present = 0;
  const int32_t preferred = c.preferredBack >= 0 ? std::max(p.Track.Point - c.preferredBack, 0) : -1;
  p.Race.PreferredResetPoint = preferred;
  const int steps = StepsToPlacement(3.0f);
  const int32_t pointBefore = pointBefore_;
  ASSERT_GT(steps, 0);
  EXPECT_NEAR(2.0f - 2 * kDt - steps * kDt, 0.75f, kDt + 1e-4f) << "placed at 0.75 s";
  EXPECT_FALSE(p.Controls.ResetRequested) << "the placement clears the request";
  EXPECT_NEAR(p.Race.PlaceTime, RaceClock, kDt * 1.01f);
  if (c.resetPoint) {
    EXPECT_LT(Distance(p.Pos, p.Race.Reset.Pos), 0.01f);
  } else {
    // On the line: the even point beside its ideal line, two on (over the
    // start on the closed ring, at most the last point on an open line).
    bool matched = false;
    const int32_t last = RaceLineCount - 1;
    auto ahead = [&](int32_t k) {
      const int32_t i = pointBefore + k;
      return (RaceLineClosed && i > last ? i % RaceLineCount : std::min(i, last)) & ~1;
    };
    for (int32_t i : {preferred & ~1, ahead(2), ahead(4)}) {
      if (i < 0 || i >= RaceLineCount) continue;
      const RaceLinePoint& lp = RaceLine[i];
      const float dx = p.Pos[0] - (lp.Pos[0] + lp.KiOffset * lp.Axes[0]);
      const float dz = p.Pos[2] - (lp.Pos[2] + lp.KiOffset * lp.Axes[6]);
      if (std::sqrt(dx * dx + dz * dz) < 0.5f) matched = true;
      if (preferred >= 0) break;
    }
    EXPECT_TRUE(matched) << "at (" << p.Pos[0] << ", " << p.Pos[2] << "), point before " << pointBefore;
  }
  // The countdown runs out; the next reset can come.
  DriveUntil(1.0f, [&] { return p.Controls.ResetTimer <= 0.0f; });
  Step();
  EXPECT_FALSE(p.Race.ResetPlaced);
  EXPECT_EQ(p.Race.Outcome, 0) << "lateral " << p.Track.Lateral << " in " << p.Track.LeftLimit << ".."
                               << p.Track.RightLimit << ", point " << p.Track.Point << ", timer "
                               << p.Controls.ResetTimer << ", off-road " << p.Race.OffRoadTimer;
}

const ResetKeyCase kResetKeyCases[] = {
    {"ResetPoint", true, -1}, {"LineAhead", false, -1}, {"PreferredPoint", false, 6}};
INSTANTIATE_TEST_SUITE_P(Places, ResetKeyTest, testing::ValuesIn(kResetKeyCases),
                         [](const testing::TestParamInfo<ResetKeyCase>& info) { return info.param.name; });

// A car that lies on its roof does not right itself; the reset key puts it
// back at its reset point on its wheels, and it races on.
TEST_F(CarResetsTest, TheResetKeyRightsACarOnItsRoof) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return p.Race.Reset.Present && p.State.Speed > 5.0f; }));
  // Turned over about its length and dropped from a metre and a half.
  float rot[9];
  for (int k = 0; k < 9; ++k) rot[k] = k % 3 == 2 ? p.Rot[k] : -p.Rot[k];
  PlaceCarAt(&p, p.Pos[0], p.Pos[1] + 15.0f, p.Pos[2], rot, p.Track.Point);
  const float keep[3] = {p.Race.Reset.Pos[0], p.Race.Reset.Pos[1], p.Race.Reset.Pos[2]};
  DriveUntil(
      3.0f, [] { return false; }, kDt, 0.0f);  // it comes to rest
  ASSERT_LT(p.Rot[4], -0.5f) << "on its roof";
  EXPECT_LT(p.State.Speed, 1.0f) << "and lying still";
  EXPECT_LE(p.Controls.ResetTimer, 0.0f) << "no reset of its own";
  Step(true);
  EXPECT_TRUE(p.Controls.ResetRequested);
  const int steps = StepsToPlacement(3.0f);
  ASSERT_GT(steps, 0);
  EXPECT_LT(Distance(p.Pos, keep), 0.01f) << "back at the reset point";
  EXPECT_GT(p.Rot[4], 0.9f) << "on its wheels";
  EXPECT_TRUE(DriveUntil(4.0f, [&] { return p.State.Speed > 5.0f; })) << "and racing on";
  EXPECT_GT(p.Rot[4], 0.9f);
}

// A car that falls out of the world goes through the reset countdown (2 s)
// with the race-over state, is put back at its reset point, and races on;
// so does one put far beside the road, beyond the demo terrain's edge,
// where it drops out of the world at once.
struct LostCase {
  const char* name;
  float down;       // below the terrain's lowest point
  float sideways;   // beyond the race line's right edge
  float countdown;  // the reset countdown it starts
};
class LostCarTest : public CarResetsTest, public testing::WithParamInterface<LostCase> {};

TEST_P(LostCarTest, IsPutBackAtItsResetPoint) {
  const LostCase& c = GetParam();
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return p.Race.Reset.Present && p.State.Speed > 5.0f; }));
  const float* a = p.Track.LineAxes;
  const float side = c.sideways > 0.0f ? p.Track.RightLimit + c.sideways - p.Track.Lateral : 0.0f;
  // Beyond the edge it stands no higher than the terrain's lowest point:
  // with no ground under it, it drops below at once.
  const float at[3] = {p.Pos[0] + a[0] * side,
                       c.down > 0.0f ? TerrainMinY - c.down : std::min(p.Pos[1] + a[3] * side, TerrainMinY),
                       p.Pos[2] + a[6] * side};
  float rot[9];
  std::copy(p.Rot, p.Rot + 9, rot);
  p.Script.NoRespawnHere = 1;  // the reset point stays where it was
  PlaceCarAt(&p, at[0], at[1], at[2], rot, p.Track.Point);
  const float keep[3] = {p.Race.Reset.Pos[0], p.Race.Reset.Pos[1], p.Race.Reset.Pos[2]};
  ASSERT_TRUE(DriveUntil(
      1.0f, [&] { return p.Controls.ResetTimer > 0.0f; }, kDt, 0.0f));
  EXPECT_GT(p.Controls.ResetTimer, c.countdown - 1.0f);
  EXPECT_LE(p.Controls.ResetTimer, c.countdown);
  EXPECT_EQ(p.Race.Outcome, 1);
  EXPECT_FALSE(p.Controls.ResetRequested);
  const int steps = StepsToPlacement(3.0f);
  ASSERT_GT(steps, 0);
  EXPECT_LT(Distance(p.Pos, keep), 0.01f) << "back at the reset point";
  EXPECT_EQ(p.Race.Outcome, 0) << "back in the race";
  EXPECT_TRUE(DriveUntil(3.0f, [&] { return p.State.Speed > 5.0f; })) << "and racing on";
  EXPECT_FALSE(p.Flags & (CF_Out | CF_Finished));
}

const LostCase kLostCases[] = {{"FallsOut", 3000.0f, 0.0f, 2.0f}, {"BeyondTheTerrain", 0.0f, 450.0f, 2.0f}};
INSTANTIATE_TEST_SUITE_P(Ways, LostCarTest, testing::ValuesIn(kLostCases),
                         [](const testing::TestParamInfo<LostCase>& info) { return info.param.name; });

// Off the road and back. The player's car is left on the grass inside the
// road loop, beside the race line's lane (standing, or driving on beside
// it), or
// stands across the road as a car wedged there does; the off-road watch
// (2 s of grace, then a 3 s countdown) or the reset key (a 2 s countdown)
// puts it back, for the watch only when the grace runs out: the car still
// leaves the road then (standing counts), or lies more than 362.5 units
// beyond the edge whatever its heading. The place it stood on, upright on
// its four wheels for over a second, is no place to put it back: it lands
// on the road, within the lane's edges, facing along the line, and drives
// on from there without another reset. While it counts down, its race is
// not over: no result is shown.
struct OffRoadCase {
  const char* name;
  float beyond;     // units beyond the lane's left edge; 0: on the line
  float turn;       // the car's heading from the line's, radians toward its right
  bool drives;      // driving straight ahead, else braked to a stand
  bool key;         // the reset key after 1.5 s
  float countdown;  // the countdown that puts it back (0: none within 4 s)
};
class OffRoadTest : public CarResetsTest, public testing::WithParamInterface<OffRoadCase> {
 protected:
  // The player's input: straight ahead at full throttle, or braked.
  void Hold(bool drives, bool resetKey = false) {
    PlayerInputRecord& in = PlayerInput[0];
    const AutoStruct& p = CarArray[PlayerCarIndex];
    in.steering = 0.0f;
    in.throttle = drives ? 1.0f : 0.0f;
    in.brake = drives ? 0.0f : 1.0f;
    in.actions = in.actionsChanged = drives && p.Drive.Gear == 0 ? uint32_t(kActGearUp) : 0u;
    if (resetKey) {
      in.actions |= kActReset;
      in.actionsChanged |= kActReset;
    }
    FrameTime = kDt;
    SimulationStep();
  }
  // The finish sequence of the view that watches the player's car, as the
  // race frame draws it; the result events it has queued.
  int FinishSequence() {
    ViewRecord* const saved = CurrentView;
    CurrentView = &Views[0];
    Views[0].WatchedCar = PlayerCarIndex;
    RunFinishSequence();
    CurrentView = saved;
    int events = 0;
    for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next) events += e->Kind == kHudKindEvent;
    return events;
  }
};

TEST_P(OffRoadTest, PutsTheCarBackOnTheRoadInItsLane) {
  const OffRoadCase& c = GetParam();
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  // Out of the start, round the first corner and along the straight after it.
  ASSERT_TRUE(DriveUntil(20.0f, [&] { return p.State.Speed > 10.0f && p.Track.Point == 5; }));
  const TrackPos t = p.Track;
  const float* a = t.LineAxes;  // columns: right, up, forward
  const float side = c.beyond > 0.0f ? t.LeftLimit - c.beyond - t.Lateral : -t.Lateral;
  const float x = p.Pos[0] + a[0] * side, z = p.Pos[2] + a[6] * side;
  const float ride = p.Pos[1] - GroundHeightAt(p.Pos[0], p.Pos[2], p.Pos[1]);
  // The line's frame turned about the up axis.
  const float cs = std::cos(c.turn), sn = std::sin(c.turn);
  float rot[9];
  for (int r = 0; r < 3; ++r) {
    rot[r * 3] = a[r * 3] * cs - a[r * 3 + 2] * sn;
    rot[r * 3 + 1] = a[r * 3 + 1];
    rot[r * 3 + 2] = a[r * 3] * sn + a[r * 3 + 2] * cs;
  }
  PlaceCarAt(&p, x, GroundHeightAt(x, z, p.Pos[1]) + ride, z, rot, p.Track.Point);
  const int events = FinishSequence();
  int most = events;  // the most events the finish sequence has queued
  // The grace, or 1.5 s and the reset key.
  const int keyStep = int(1.5f / kDt);
  int step = 0;
  while (step < int(4.0f / kDt) && !(p.Controls.ResetTimer > 0.0f)) {
    ++step;
    Hold(c.drives, c.key && step == keyStep);
    most = std::max(most, FinishSequence());
  }
  EXPECT_EQ(most, events) << "a result was shown as the countdown started";
  if (c.countdown == 0.0f) {
    EXPECT_FALSE(p.Controls.ResetTimer > 0.0f)
        << "counted down at step " << step << ", lateral " << p.Track.Lateral;
    return;
  }
  ASSERT_GT(p.Controls.ResetTimer, 0.0f) << "no countdown, lateral " << p.Track.Lateral;
  // The grace is set in the first step and runs out 2 s of steps later.
  EXPECT_NEAR(float(step) * kDt, c.key ? float(keyStep) * kDt : 2.0f + kDt, kDt * 1.01f)
      << "the countdown starts when the grace runs out";
  EXPECT_NEAR(p.Controls.ResetTimer, c.countdown, kDt * 1.01f);
  if (!c.key) {
    EXPECT_EQ(p.Race.Outcome, 1) << "the off-road countdown sets the outcome";
  }
  // The countdown to the placement.
  int steps = 0;
  for (; steps < 100 && !p.Race.ResetPlaced; ++steps) {
    Hold(c.drives);
    most = std::max(most, FinishSequence());
  }
  ASSERT_TRUE(p.Race.ResetPlaced) << "never put back";
  EXPECT_EQ(most, events) << "a result was shown while the car was put back";
  EXPECT_EQ(p.Hud.FinishTimer, 0.0f);
  EXPECT_EQ(RaceState, 1) << "the race runs on";
  // On the road, in the lane, facing along the line.
  Step();
  const TrackPos& at = p.Track;
  EXPECT_GE(at.Lateral, at.LeftLimit) << "at (" << p.Pos[0] << ", " << p.Pos[2] << ")";
  EXPECT_LE(at.Lateral, at.RightLimit) << "at (" << p.Pos[0] << ", " << p.Pos[2] << ")";
  EXPECT_GT(p.Rot[2] * at.LineAxes[2] + p.Rot[5] * at.LineAxes[5] + p.Rot[8] * at.LineAxes[8], 0.9f)
      << "facing along the line";
  EXPECT_EQ(p.Race.Outcome, 0) << "back in the race";
  // And drives on: up to speed within 4 s, then 5 s without a reset.
  EXPECT_TRUE(DriveUntil(4.0f, [&] { return p.State.Speed > 8.0f; })) << "and driving on";
  DriveUntil(1.0f, [&] { return p.Controls.ResetTimer <= 0.0f; });
  int offRoad = 0;
  DriveUntil(5.0f, [&] {
    offRoad += p.Race.OffRoadTimer > 0.0f || p.Controls.ResetTimer > 0.0f;
    return false;
  });
  EXPECT_EQ(offRoad, 0) << "steps off the road after the put-back";
  EXPECT_FALSE(p.Flags & (CF_Out | CF_Finished));
}

constexpr float kHalfTurn = 1.5707963f;
const OffRoadCase kOffRoadCases[] = {
    {"StandsOnTheGrass", 200.0f, 0.0f, false, false, 3.0f},
    {"DrivesOnFarOffTheRoad", 600.0f, 0.0f, true, false, 3.0f},
    {"DrivesOnBesideTheRoad", 200.0f, 0.0f, true, false, 0.0f},
    {"ResetKeyOnTheGrass", 200.0f, 0.0f, false, true, 2.0f},
    {"ResetKeyAcrossTheRoad", 0.0f, kHalfTurn, false, true, 2.0f},
    // In the lane but turned 35 degrees off the line's way: no place to
    // be put back to either, though the car stood upright there.
    {"ResetKeyAskewInTheLane", 0.0f, 0.61f, false, true, 2.0f},
};
INSTANTIATE_TEST_SUITE_P(Ways, OffRoadTest, testing::ValuesIn(kOffRoadCases),
                         [](const testing::TestParamInfo<OffRoadCase>& info) { return info.param.name; });

// A car that drives on beside the race's lane, on the road's asphalt where
// the traffic's lanes run, keeps no reset point there: the one it has lies
// where it last drove in the lane. Come on some points since, the reset key
// puts it on the line at the even point behind it, not back at that place
// (a person who drove the first straight beside the lane and went off at
// the next corner was put back at the start), nor ahead of where it was.
TEST_F(CarResetsTest, TheResetKeyAfterDrivingBesideTheLanePutsTheCarJustBehindNotBackAtTheStart) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  ASSERT_TRUE(
      DriveUntil(20.0f, [&] { return p.Race.Reset.Present && p.State.Speed > 8.0f && p.Track.Point == 5; }));
  // Some points on, beside the lane's left edge, on the asphalt, facing along the line.
  const int32_t on = 9;
  const RaceLinePoint& lp = RaceLine[on];
  const float beside = lp.LeftLimit * 0.1f - 40.0f;
  const float x = lp.Pos[0] + lp.Axes[0] * beside, z = lp.Pos[2] + lp.Axes[6] * beside;
  const float ride = p.Pos[1] - GroundHeightAt(p.Pos[0], p.Pos[2], p.Pos[1]);
  PlaceCarAt(&p, x, GroundHeightAt(x, z, lp.Pos[1]) + ride, z, lp.Axes, on);
  // Driving on beside the lane for 2 s: still on the road, no new reset point.
  const float kept[3] = {p.Race.Reset.Pos[0], p.Race.Reset.Pos[1], p.Race.Reset.Pos[2]};
  const int32_t keptPoint = p.Race.Reset.TrackPoint;
  for (int s = 0; s < int(2.0f / kDt); ++s) {
    PlayerInputRecord& in = PlayerInput[0];
    in = PlayerInputRecord{};
    in.throttle = 0.6f;
    FrameTime = kDt;
    SimulationStep();
  }
  ASSERT_FALSE(p.Controls.ResetTimer > 0.0f) << "counted down beside the lane, lateral " << p.Track.Lateral;
  ASSERT_LT(p.Track.Lateral, p.Track.LeftLimit) << "back in the lane";
  ASSERT_EQ(p.Race.Reset.TrackPoint, keptPoint) << "a reset point was kept beside the lane";
  ASSERT_GT(p.Track.Point, keptPoint + 2);
  Step(true);
  const int steps = StepsToPlacement(3.0f);
  ASSERT_GT(steps, 0);
  EXPECT_GT(Distance(p.Pos, kept), 1000.0f) << "put back at the reset point left behind";
  Step();
  EXPECT_NEAR(p.Track.Dist, RaceLine[pointBefore_ & ~1].Dist, 20.0f)
      << "put back at the even point at or behind point " << pointBefore_;
  EXPECT_GE(p.Track.Lateral, p.Track.LeftLimit);
  EXPECT_LE(p.Track.Lateral, p.Track.RightLimit);
  EXPECT_GT(p.Rot[2] * p.Track.LineAxes[2] + p.Rot[5] * p.Track.LineAxes[5] + p.Rot[8] * p.Track.LineAxes[8],
            0.7f);
}

// The player's car stood by hand on the demo circuit's race line, braked,
// as a car that drove there would stand.
class LinePlacesTest : public CarResetsTest {
 protected:
  // One step with the car braked, the reset key pressed when asked.
  void Stand(bool resetKey = false) {
    PlayerInputRecord& in = PlayerInput[0];
    in = PlayerInputRecord{};
    in.present = true;
    in.brake = 1.0f;
    if (resetKey) in.actions = in.actionsChanged = kActReset;
    FrameTime = kDt;
    SimulationStep();
  }
  // The car stood at `place` on the closed line (a point and the fraction of
  // the way on to the next), `lateral` units right of the line, facing along
  // it (on a point: its axes; between two: along the way from one to the
  // other) or, with `back`, against it, on the ground; then `steps` braked
  // steps.
  void PutAt(float place, float lateral, int steps, bool back = false) {
    AutoStruct& p = CarArray[PlayerCarIndex];
    const int32_t n = RaceLineCount;
    place = std::fmod(std::fmod(place, float(n)) + float(n), float(n));
    const int32_t i = std::min(int32_t(place), n - 1);
    const float f = place - float(i);
    const RaceLinePoint& lp = RaceLine[i];
    const RaceLinePoint& next = RaceLine[(i + 1) % n];
    float axes[9];
    std::copy(lp.Axes, lp.Axes + 9, axes);
    float at[3];
    for (int r = 0; r < 3; ++r) at[r] = lp.Pos[r] + (next.Pos[r] - lp.Pos[r]) * f;
    if (f > 0.0f) {
      float way[3] = {next.Pos[0] - lp.Pos[0], next.Pos[1] - lp.Pos[1], next.Pos[2] - lp.Pos[2]};
      const float l = std::sqrt(way[0] * way[0] + way[1] * way[1] + way[2] * way[2]);
      for (float& w : way) w /= l;
      const float h = std::hypot(way[0], way[2]);
      const float side[3] = {way[2] / h, 0.0f, -way[0] / h};
      const float up[3] = {way[1] * side[2] - way[2] * side[1], way[2] * side[0] - way[0] * side[2],
                           way[0] * side[1] - way[1] * side[0]};
      for (int r = 0; r < 3; ++r) {
        axes[r * 3] = side[r];
        axes[r * 3 + 1] = up[r];
        axes[r * 3 + 2] = way[r];
      }
    }
    const float x = at[0] + axes[0] * lateral, z = at[2] + axes[6] * lateral;
    if (back) {
      for (int r = 0; r < 3; ++r) {
        axes[r * 3] = -axes[r * 3];
        axes[r * 3 + 2] = -axes[r * 3 + 2];
      }
    }
    const float ride = p.Pos[1] - GroundHeightAt(p.Pos[0], p.Pos[2], p.Pos[1]);
    PlaceCarAt(&p, x, GroundHeightAt(x, z, at[1]) + ride, z, axes, i);
    for (int s = 0; s < steps; ++s) Stand();
  }
  // The distance along the line from point `from` on to the car's place.
  static float LineDistanceTo(int32_t from, const TrackPos& at) {
    float d = at.Dist - RaceLine[((from % RaceLineCount) + RaceLineCount) % RaceLineCount].Dist;
    if (d < 0.0f) d += RaceLineLength;
    return d;
  }
};

// Put-backs of a car driven on beside the race's lane, on the road's
// asphalt, where it keeps no reset point: the one it has lies where it last
// drove in the lane (the grid, or the start of the lap), however far back
// that is. The reset key (a 2 s countdown) and a script's set-back
// (Car.SetBack) put it back in each quarter of the lap, from either side
// of the lane, on the first lap of a 1-lap race and on the second lap of a
// 3-lap one; and on a track whose lane lies beside its line, off the line
// and its ideal line. Each lands in the lane within a few points behind the
// car, facing along the line, and the lap counting goes on as before: no
// lap credited, the race not finished, the progress only the few points
// less.
struct BesideLaneCase {
  const char* name;
  bool setBack;         // Car.SetBack, else the reset key
  int32_t point;        // the race-line point the car is put back from
  float out;            // units beyond the lane's edge: negative on the left
  int32_t laps;         // the race's laps; with 3 the car is on its second
  bool laneOffTheLine;  // the lane's edges 10 and 70 units right of the line
};
class BesideLaneTest : public LinePlacesTest, public testing::WithParamInterface<BesideLaneCase> {};

TEST_P(BesideLaneTest, PutsTheCarBackJustBehindItWithNoLapCredited) {
  const BesideLaneCase& c = GetParam();
  SetRace({1});
  RaceInfo.TotalLaps = c.laps;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RaceLineClosed);
  ASSERT_EQ(RaceLineCount, 32);
  if (c.laneOffTheLine) {
    // A track whose lane lies right of its line: the line and its ideal
    // line run 10 units outside the lane's left edge.
    for (int32_t i = 0; i <= RaceLineCount; ++i) {
      RaceLine[i].LeftLimit = 100;
      RaceLine[i].RightLimit = 700;
    }
  }
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  // The scripted driver in the middle of the lane, until it has kept a
  // reset point there on lap `lap`.
  const float lane = c.laneOffTheLine ? 40.0f : 0.0f;
  const auto driveToAResetPointOnLap = [&](int32_t lap) {
    for (int s = 0; s < int(30.0f / kDt); ++s) {
      testsupport::ScriptedDriverInput(p, PlayerInput[0]);
      PlayerInput[0].steering = testsupport::SteerAlongRaceLine(p, lane);
      FrameTime = kDt;
      SimulationStep();
      if (p.Race.Reset.Progress >= float(lap) * RaceLineLength) return true;
    }
    return false;
  };
  // Out of the start, over the line, in the lane.
  ASSERT_TRUE(driveToAResetPointOnLap(1));
  if (c.laps > 1) {
    // Round the first lap (a few points at a time, so the lap counting
    // follows) over the line, and on in the lane, where the car keeps a
    // reset point on its second lap.
    for (int32_t i = p.Track.Point + 3; i < RaceLineCount; i += 3) PutAt(i, lane, 2);
    PutAt(0, lane, 2);
    ASSERT_EQ(p.Race.Lap, 2);
    ASSERT_TRUE(driveToAResetPointOnLap(2));
  }
  ASSERT_EQ(p.Race.Lap, c.laps > 1 ? 2 : 1);
  ASSERT_LT(p.Track.Point, 7);
  // On beside the lane to the point, a few points at a time.
  const auto beside = [&](int32_t i) {
    const RaceLinePoint& lp = RaceLine[i];
    return c.out < 0.0f ? float(lp.LeftLimit) * 0.1f + c.out : float(lp.RightLimit) * 0.1f + c.out;
  };
  const CarResetPoint kept = p.Race.Reset;
  for (int32_t i = p.Track.Point + 3; i < c.point; i += 3) PutAt(i, beside(i), 2);
  PutAt(c.point, beside(c.point), 25);
  ASSERT_NEAR(p.Track.Dist, RaceLine[c.point].Dist, 30.0f) << "at point " << p.Track.Point;
  ASSERT_TRUE(c.out < 0.0f ? p.Track.Lateral < p.Track.LeftLimit : p.Track.Lateral > p.Track.RightLimit)
      << "beside the lane, lateral " << p.Track.Lateral;
  ASSERT_FALSE(p.Controls.ResetTimer > 0.0f) << "counted down beside the lane";
  ASSERT_EQ(p.Race.Reset.Progress, kept.Progress) << "a reset point was kept beside the lane";
  const int32_t lap = p.Race.Lap, counter = p.Race.LapCounter;
  const float progress = p.Rules.Progress;
  const TrackPos from = p.Track;
  ASSERT_EQ(lap, c.laps > 1 ? 2 : 1);

  // Put back.
  if (c.setBack) {
    p.Race.SetBackTimer = 1.5f;
    for (int s = 0; s < 40 && !p.Race.SetBackDone; ++s) Stand();
    ASSERT_TRUE(p.Race.SetBackDone) << "never set back";
  } else {
    Stand(true);
    ASSERT_TRUE(p.Controls.ResetRequested);
    for (int s = 0; s < 60 && !p.Race.ResetPlaced; ++s) Stand();
    ASSERT_TRUE(p.Race.ResetPlaced) << "never put back";
  }
  Stand();
  const TrackPos& at = p.Track;
  const std::string where = "put back from point " + std::to_string(from.Point) + " to point " +
                            std::to_string(at.Point) + " at lateral " + std::to_string(at.Lateral);
  EXPECT_GE(at.Lateral, at.LeftLimit) << where;
  EXPECT_LE(at.Lateral, at.RightLimit) << where;
  EXPECT_GT(p.Rot[2] * at.LineAxes[2] + p.Rot[5] * at.LineAxes[5] + p.Rot[8] * at.LineAxes[8], 0.9f)
      << "facing along the line, " << where;
  const float back = LineDistanceTo(from.Point - 3, from);
  EXPECT_LE(p.Rules.Progress, progress + 1.0f) << "put ahead, " << where;
  EXPECT_GE(p.Rules.Progress, progress - back) << "put back more than 3 points, " << where;
  // The lap counting goes on from there as before.
  for (int s = 0; s < 25; ++s) Stand();
  EXPECT_EQ(p.Race.Lap, lap) << where;
  EXPECT_EQ(p.Race.LapCounter, counter) << where;
  EXPECT_FALSE(p.Flags & (CF_Finished | CF_Out)) << where;
}

const BesideLaneCase kBesideLaneCases[] = {
    // The reset key, in each quarter (on the straights between the corners
    // at 2, 10, 18 and 26), left and right, 30 and 50 units out.
    {"KeyFirstQuarterLeft30", false, 7, -30.0f, 1, false},
    {"KeySecondQuarterRight50", false, 14, 50.0f, 1, false},
    {"KeyThirdQuarterRight30", false, 22, 30.0f, 1, false},
    {"KeyFourthQuarterLeft50", false, 30, -50.0f, 1, false},
    {"KeyFirstQuarterRight50ThreeLaps", false, 7, 50.0f, 3, false},
    {"KeySecondQuarterLeft30ThreeLaps", false, 14, -30.0f, 3, false},
    {"KeyThirdQuarterLeft50ThreeLaps", false, 22, -50.0f, 3, false},
    {"KeyFourthQuarterRight30ThreeLaps", false, 30, 30.0f, 3, false},
    // The set-back the same.
    {"SetBackFirstQuarterRight30", true, 7, 30.0f, 1, false},
    {"SetBackSecondQuarterLeft50", true, 14, -50.0f, 1, false},
    {"SetBackThirdQuarterLeft30", true, 22, -30.0f, 1, false},
    {"SetBackFourthQuarterRight50", true, 30, 50.0f, 1, false},
    {"SetBackFirstQuarterLeft50ThreeLaps", true, 7, -50.0f, 3, false},
    {"SetBackSecondQuarterRight30ThreeLaps", true, 14, 30.0f, 3, false},
    {"SetBackThirdQuarterRight50ThreeLaps", true, 22, 50.0f, 3, false},
    {"SetBackFourthQuarterLeft30ThreeLaps", true, 30, -30.0f, 3, false},
    // A lane beside the line.
    {"KeyLaneOffTheLine", false, 22, 30.0f, 1, true},
    {"SetBackLaneOffTheLine", true, 14, -30.0f, 1, true},
};
INSTANTIATE_TEST_SUITE_P(Ways, BesideLaneTest, testing::ValuesIn(kBesideLaneCases),
                         [](const testing::TestParamInfo<BesideLaneCase>& info) { return info.param.name; });

// The reset point kept where the car last drove in the race's lane is
// used while the car is near it: come on from it by one or two race-line
// points (beside the lane, where it keeps none), or gone back by one (the
// wrong way, in the lane). The reset key puts the car back there as it was
// kept, position and rotation; farther on or farther back it is put on the
// line at the even point at or behind it, in its lane. Mid-lap and on
// either side of the start line. The lap counting reads the put-back as the
// move it is: the car's progress is the progress of the place it lands on,
// no lap is credited by it, and the next crossing of the line gives the lap
// the car is on there. A car driven the wrong way back over the start line
// far from a point kept beyond it, put there, would be read as having
// crossed no line and drive a whole lap for nothing; one driven the wrong
// way more than half a lap, put forward as far, would be read as having
// crossed the line backwards and lose its next lap.
struct NearByCase {
  const char* name;
  int32_t lap;       // the lap the reset point is kept on, of 3
  float kept;        // where: a race-line point and the fraction on to the next
  float moved;       // then race-line points on beside the lane (> 0), or back the wrong way in it (< 0)
  bool usesKept;     // put back at the kept place, else on the line at the even point at or behind the car
  int32_t lapAfter;  // the lap once the car has driven on from there over the start line
};
class NearByResetPointTest : public LinePlacesTest, public testing::WithParamInterface<NearByCase> {};

TEST_P(NearByResetPointTest, PutsTheCarAtItsKeptPlaceOnlyWhileItIsNearIt) {
  const NearByCase& c = GetParam();
  SetRace({1});
  RaceInfo.TotalLaps = 3;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RaceLineClosed);
  const int32_t n = RaceLineCount;
  ASSERT_EQ(n, 32);
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  ASSERT_EQ(p.Race.LapCounter, 0) << "on the grid before the line";
  // Along the lap in the lane, a few points at a time so that the lap
  // counting follows: `place` counts on over the line, lap 1 from 0.
  float place = float(p.Track.Point) + p.Track.Frac - float(n);
  const auto hop = [&](float to, float lateral, bool back, int steps) {
    const float way = to > place ? 1.0f : -1.0f;
    while (std::fabs(to - place) > 3.0f) {
      place += 3.0f * way;
      PutAt(place, lateral, 2, back);
    }
    place = to;
    PutAt(place, lateral, steps, back);
  };
  hop(float((c.lap - 1) * n) + c.kept, 0.0f, false, 2);
  // It stands there in the lane until it has kept its reset point there.
  for (int s = 0; s < 50 && !(Distance(p.Race.Reset.Pos, p.Pos) < 0.5f &&
                              std::fabs(p.Race.Reset.Progress - p.Rules.Progress) < 1.0f);
       ++s)
    Stand();
  ASSERT_LT(Distance(p.Race.Reset.Pos, p.Pos), 0.5f) << "no reset point kept";
  ASSERT_EQ(p.Race.LapCounter, c.lap);
  const CarResetPoint kept = p.Race.Reset;

  // On beside the lane, or back the wrong way in it.
  const auto beside = [&](float at) {
    const int32_t i = int32_t(std::fmod(at + float(n), float(n)));
    return float(std::min(RaceLine[i].LeftLimit, RaceLine[(i + 1) % n].LeftLimit)) * 0.1f - 30.0f;
  };
  if (c.moved > 0.0f) {
    for (float to = place + std::min(c.moved, 3.0f);; to = std::min(to + 3.0f, place + c.moved)) {
      const bool last = to >= place + c.moved - 0.01f;
      PutAt(to, beside(to), last ? 3 : 2);
      if (last) break;
    }
    place += c.moved;
  } else {
    hop(place + c.moved, 0.0f, true, 3);
  }
  ASSERT_EQ(p.Race.Reset.Progress, kept.Progress) << "a reset point was kept on the way";
  const TrackPos from = p.Track;
  const float progress = p.Rules.Progress;
  const int32_t lap = p.Race.Lap;
  const std::string where = "from point " + std::to_string(from.Point) + " (" + std::to_string(from.Frac) +
                            ") on lap counter " + std::to_string(p.Race.LapCounter);

  // The reset key.
  Stand(true);
  ASSERT_TRUE(p.Controls.ResetRequested);
  for (int s = 0; s < 60 && !p.Race.ResetPlaced; ++s) Stand();
  ASSERT_TRUE(p.Race.ResetPlaced) << "never put back";
  const bool atKept = Distance(p.Pos, kept.Pos) < 1.0f;
  if (c.usesKept) {
    EXPECT_LT(Distance(p.Pos, kept.Pos), 0.01f) << "not put back at the kept place, " << where;
    float turned = 0.0f;
    for (int k = 0; k < 9; ++k) turned = std::max(turned, std::fabs(p.Rot[k] - kept.Rot[k]));
    EXPECT_LT(turned, 1e-4f) << "not as it was kept, " << where;
  } else {
    EXPECT_GT(Distance(p.Pos, kept.Pos), 100.0f) << "put back at the kept place, " << where;
  }
  Stand();
  const TrackPos& at = p.Track;
  EXPECT_GE(at.Lateral, at.LeftLimit) << where;
  EXPECT_LE(at.Lateral, at.RightLimit) << where;
  EXPECT_GT(p.Rot[2] * at.LineAxes[2] + p.Rot[5] * at.LineAxes[5] + p.Rot[8] * at.LineAxes[8], 0.9f)
      << "facing along the line, " << where;
  if (atKept) {
    // Put there, its progress is the kept place's (a lap short, its next
    // crossing of the line would credit none).
    EXPECT_NEAR(p.Rules.Progress, kept.Progress, 20.0f) << "the progress is not the kept place's, " << where;
  } else {
    // The even point at or behind the car.
    const float back = LineDistanceTo(from.Point & ~1, from);
    EXPECT_NEAR(p.Rules.Progress, progress - back, 20.0f) << "not at the even point behind, " << where;
  }
  EXPECT_EQ(p.Race.Lap, lap) << "a lap credited by the put-back, " << where;

  // On in the lane over the start line.
  place = float(at.Point) + at.Frac;
  hop(float(n) + 1.0f, 0.0f, false, 2);
  EXPECT_EQ(p.Race.LapCounter, c.lapAfter) << where;
  EXPECT_EQ(p.Race.Lap, c.lapAfter) << where;
  EXPECT_FALSE(p.Flags & (CF_Finished | CF_Out)) << where;
}

const NearByCase kNearByCases[] = {
    // Mid-lap, on the straight after the corner at 10.
    {"OnePointOn", 1, 14.5f, 1.0f, true, 2},
    {"TwoPointsOn", 1, 14.5f, 2.0f, true, 2},
    {"ThreePointsOn", 1, 14.5f, 3.0f, false, 2},
    {"OnePointBack", 1, 14.5f, -1.0f, true, 2},
    {"ThreePointsBack", 1, 14.5f, -3.0f, false, 2},
    // Kept before the start line, the car on over it; kept after it, the
    // car back over it.
    {"TwoPointsOnOverTheLine", 1, 30.5f, 2.0f, true, 2},
    {"ThreePointsOnOverTheLine", 1, 30.5f, 3.0f, false, 3},
    {"OnePointBackOverTheLine", 2, 0.5f, -1.0f, true, 3},
    {"ThreePointsBackOverTheLine", 2, 0.5f, -3.0f, false, 2},
    // The wrong way back over the start line, far; the wrong way more than
    // half a lap.
    {"WrongWayBackOverTheLine", 2, 1.5f, -20.0f, false, 2},
    {"WrongWayMoreThanHalfALap", 1, 20.5f, -17.0f, false, 2},
};
INSTANTIATE_TEST_SUITE_P(Ways, NearByResetPointTest, testing::ValuesIn(kNearByCases),
                         [](const testing::TestParamInfo<NearByCase>& info) { return info.param.name; });

// A road that is closed to reset points (a road file marks a segment
// restricted): while the car drives on it no reset point is kept, unless
// the mission has cleared the car for it (Car.RespawnAltMode).
TEST_F(CarResetsTest, NoResetPointIsKeptOnARestrictedRoad) {
  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "cleared" : "not cleared");
    SetRace({1});
    ASSERT_TRUE(LoadRace()) << log_;
    ASSERT_TRUE(RunToStart());
    AutoStruct& p = CarArray[PlayerCarIndex];
    // Round the first corner and onto the straight after it, back in the
    // lane.
    ASSERT_TRUE(DriveUntil(
        20.0f, [&] { return p.State.Speed > 10.0f && p.Track.Point == 5 && InItsLaneFacingAlong(p); }));
    ASSERT_GE(p.Ai.KiRoadPos.segment, 0) << "on the road loop";
    for (int32_t s = 0; s < RoadNetwork.segmentCount; ++s) RoadNetwork.segments[s].restricted = 1;
    if (cleared) {
      lua_State* L = g_ScriptWorld.State;
      ASSERT_NE(L, nullptr);
      ASSERT_EQ(luaL_loadstring(L, "Cars[0].RespawnAltMode = true"), 0);
      ASSERT_TRUE(ScriptPCall(L, 0, 0, "test"));
      ASSERT_TRUE(p.Script.RespawnAltMode);
    }
    const float keep[3] = {p.Race.Reset.Pos[0], p.Race.Reset.Pos[1], p.Race.Reset.Pos[2]};
    DriveUntil(2.0f, [] { return false; });
    if (cleared) {
      EXPECT_GT(Distance(p.Pos, p.Race.Reset.Pos), 0.0f);
      EXPECT_LT(Distance(p.Pos, p.Race.Reset.Pos), 10.0f) << "kept where it drives";
    } else {
      EXPECT_LT(Distance(keep, p.Race.Reset.Pos), 0.01f) << "none kept on the restricted road";
    }
    FreeCars();
  }
}

// A car that sinks in water, the player's or a computer car the view
// watches: the chase camera freezes and asks for the car's reset, whose
// countdown of 5 s puts the car back at its reset point at 0.75 s, and the
// camera follows it again.
class SunkenCarTest : public CarResetsTest, public testing::WithParamInterface<bool> {};

TEST_P(SunkenCarTest, IsPutBackAtItsResetPoint) {
  const bool computer = GetParam();
  SetRace({1, 1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& car = CarArray[computer ? 1 : PlayerCarIndex];
  ASSERT_EQ((car.Flags & CF_Computer) != 0, computer);
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return car.Race.Reset.Present && car.State.Speed > 5.0f; }));
  car.Script.NoRespawnHere = 1;  // the reset point stays where it was
  const float keep[3] = {car.Race.Reset.Pos[0], car.Race.Reset.Pos[1], car.Race.Reset.Pos[2]};
  ViewRecord* const savedView = CurrentView;
  CurrentView = &Views[0];
  Views[0].WatchedCar = car.SlotIndex;
  // The race frame: the step, then the camera; the water stands 5 units
  // over the car's body.
  const auto frame = [&] {
    Step();
    if (car.Camera.ChaseState == 0 && car.Controls.ResetTimer <= 0.0f) car.WaterLevel = car.Pos[1] + 50.0f;
    UpdateChaseCamera();
  };
  frame();
  EXPECT_EQ(car.Camera.ChaseState, 1) << "the camera froze";
  EXPECT_FLOAT_EQ(car.Controls.ResetTimer, 5.0f);
  float steps = 0.0f;
  for (int s = 0; s < 200 && !car.Race.ResetPlaced; ++s, steps += 1.0f) frame();
  EXPECT_TRUE(car.Race.ResetPlaced) << "the sunken car was never put back";
  EXPECT_NEAR(steps * kDt, 5.0f - 0.75f, kDt + 1e-4f) << "placed at 0.75 s";
  EXPECT_LT(Distance(car.Pos, keep), 0.01f) << "at its reset point";
  frame();
  EXPECT_EQ(car.Camera.ChaseState, 0) << "the camera follows the car again";
  EXPECT_FALSE(car.Flags & (CF_Out | CF_Finished));
  CurrentView = savedView;
}

INSTANTIATE_TEST_SUITE_P(Cars, SunkenCarTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "ComputerCar" : "PlayersCar";
});

// A launched drone that is reset gives the player back to its carrier
// ("OnDroneReset"); the carrier takes over the countdown, already placed.
TEST_F(CarResetsTest, AResetDroneHandsThePlayerBackToItsCarrier) {
  SetRace({1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& carrier = CarArray[0];
  AutoStruct& drone = CarArray[1];
  // The player is in the launched drone, its carrier waits.
  drone.Models.IsDrone = 1;
  drone.Models.DroneActive = carrier.Models.DroneActive = 1;
  drone.Drone.Owner = 0;
  carrier.Drone.Drone = 1;
  carrier.Flags |= CF_Computer;
  drone.Flags &= ~uint32_t(CF_Computer);
  RaceInfo.ControlPlayer[1] = RaceInfo.ControlPlayer[0];
  RaceInfo.ControlPlayer[0] = -1;
  RaceInfo.PlayerCar = PlayerCarIndex = ViewedCarIndex = 1;
  Views[0].WatchedCar = 1;
  drone.Controls.ResetTimer = 0.78f;
  drone.Controls.ResetRequested = 1;
  FrameTime = kDt;
  UpdateCarResets();
  EXPECT_TRUE(drone.Race.ResetPlaced);
  EXPECT_EQ(PlayerCarIndex, 0);
  EXPECT_EQ(RaceInfo.PlayerCar, 0);
  EXPECT_EQ(Views[0].WatchedCar, 0);
  EXPECT_EQ(RaceInfo.ControlPlayer[0], 0);
  EXPECT_EQ(RaceInfo.ControlPlayer[1], -1);
  EXPECT_TRUE(drone.Flags & CF_Computer);
  EXPECT_FALSE(carrier.Flags & CF_Computer);
  EXPECT_FALSE(drone.Models.DroneActive);
  EXPECT_FALSE(carrier.Models.DroneActive);
  EXPECT_EQ(drone.Ai.KiState, 7);
  EXPECT_EQ(carrier.Drive.Gear, -1) << "the carrier's gearbox starts again";
  EXPECT_NEAR(carrier.Controls.ResetTimer, drone.Controls.ResetTimer, 1e-6f);
  EXPECT_TRUE(carrier.Race.ResetPlaced);
  // A drone that was not launched is reset without a hand-over.
  drone.Controls.ResetTimer = 0.0f;
  UpdateCarResets();
  drone.Controls.ResetTimer = 0.78f;
  UpdateCarResets();
  EXPECT_TRUE(drone.Race.ResetPlaced);
  EXPECT_EQ(PlayerCarIndex, 0);
}

// A set-back (Car.SetBack) moves the car to its reset point once, when its
// timer falls to 1 s, with its rotation kept; the timer's end clears it.
TEST_F(CarResetsTest, ASetBackMovesTheCarOnceAtOneSecond) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RunToStart());
  AutoStruct& p = CarArray[PlayerCarIndex];
  ASSERT_TRUE(DriveUntil(10.0f, [&] { return p.Race.Reset.Present && p.State.Speed > 5.0f; }));
  p.Script.NoRespawnHere = 1;
  p.Race.SetBackTimer = 1.5f;
  int moves = 0;
  for (int s = 0; s < 60; ++s) {
    const float before = p.Race.SetBackTimer;
    const uint8_t done = p.Race.SetBackDone;
    Step();
    if (!done && p.Race.SetBackDone) {
      ++moves;
      EXPECT_GT(before, 1.0f);
      EXPECT_LE(p.Race.SetBackTimer, 1.0f);
      EXPECT_LT(Distance(p.Pos, p.Race.Reset.Pos), 0.01f);
    }
  }
  EXPECT_EQ(moves, 1);
  EXPECT_LE(p.Race.SetBackTimer, 0.0f);
  EXPECT_FALSE(p.Race.SetBackDone);
}

// A set-back in the first second after the grid is placed (a mission that
// sets a car back as its race opens), before the car has stood on its slot
// long enough to keep a reset point of its own there: the car goes back to
// its own grid slot as the grid placed it, not to the race line behind it.
// (After a second on its slot it keeps one there itself.) The player's car
// and the computer cars, in the front row and behind it, on either side.
struct GridSetBackCase {
  const char* name;
  int32_t car;   // the car set back (0 the player's)
  int32_t grid;  // its grid position (it swaps with the car that had it)
};
class GridSetBackTest : public CarResetsTest, public testing::WithParamInterface<GridSetBackCase> {};

TEST_P(GridSetBackTest, PutsTheCarInItsOwnGridSlot) {
  const GridSetBackCase& c = GetParam();
  SetRace({1, 1, 1, 1});
  std::swap(RaceInfo.Entries[c.car].StartPos, RaceInfo.Entries[c.grid - 1].StartPos);
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_EQ(RaceState, 0);
  ASSERT_EQ(RaceInfo.Entries[c.car].StartPos, c.grid);
  AutoStruct& car = CarArray[c.car];
  float slot[3], rot[9];
  std::copy(car.Pos, car.Pos + 3, slot);
  std::copy(car.Rot, car.Rot + 9, rot);
  lua_State* L = g_ScriptWorld.State;
  ASSERT_NE(L, nullptr);
  const std::string call = "Cars[" + std::to_string(c.car) + "]:SetBack(0.5)";
  ASSERT_EQ(luaL_loadstring(L, call.c_str()), 0);
  ASSERT_TRUE(ScriptPCall(L, 0, 0, "test"));
  for (int s = 0; s < 5 && !car.Race.SetBackDone; ++s) {
    for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
    FrameTime = kDt;
    SimulationStep();
  }
  ASSERT_TRUE(car.Race.SetBackDone) << "never set back";
  EXPECT_LT(std::hypot(car.Pos[0] - slot[0], car.Pos[2] - slot[2]), 0.5f)
      << "not in its grid slot: at (" << car.Pos[0] << ", " << car.Pos[2] << "), the slot at (" << slot[0]
      << ", " << slot[2] << "), race-line point " << car.Track.Point;
  EXPECT_GT(car.Rot[2] * rot[2] + car.Rot[5] * rot[5] + car.Rot[8] * rot[8], 0.999f)
      << "facing as on the grid";
  EXPECT_EQ(car.Race.LapCounter, 0) << "still before the line";
}

const GridSetBackCase kGridSetBackCases[] = {
    {"PlayerFirst", 0, 1},
    {"ComputerCarSecond", 1, 2},
    {"ComputerCarLast", 3, 4},
    {"PlayerLast", 0, 4},
};
INSTANTIATE_TEST_SUITE_P(Slots, GridSetBackTest, testing::ValuesIn(kGridSetBackCases),
                         [](const testing::TestParamInfo<GridSetBackCase>& info) { return info.param.name; });

}  // namespace
