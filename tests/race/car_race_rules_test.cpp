// The per-car rules: laps over the line (also backwards), lap times, the
// knock-out, the penalties, pending wrecks and the race positions.
#include <cmath>
#include <string>
#include <vector>

#include "ai/ki_driver.h"
#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "race/replay_ring.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"

#include "race_rules_fixture.h"
#include "support/temp_dir.h"
#include "writers/lane_network_writer.h"
#include "writers/track_writer.h"

namespace {

using race_rules_fixture::RulesTest;

class CarRulesTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    MakeLoop();
  }
  // One rules step after moving the car to `d`.
  void DriveTo(AutoStruct& car, float d) {
    PlaceOnLine(car, d);
    UpdateCarRaceRules(&car);
  }
};

TEST_F(CarRulesTest, ReversingOverTheLineNeverCountsALapTwice) {
  MakeCars(1, 1);
  RaceInfo.TotalLaps = 3;
  LapsFinishRace = 1;
  RaceRunning = 1;
  AutoStruct& car = CarArray[0];
  car.Flags &= ~uint32_t(CF_StartHold);
  PlaceOnLine(car, 990.0f);
  car.PrevTrack = car.Track;
  DriveTo(car, 5.0f);  // over the line: lap 1 begins
  EXPECT_EQ(car.Race.Lap, 1);
  EXPECT_EQ(car.Race.LapCounter, 1);
  // Around to the line again and lap 2 begins.
  for (float d = 100.0f; d < 1000.0f; d += 100.0f) DriveTo(car, d);
  DriveTo(car, 5.0f);
  ASSERT_EQ(car.Race.Lap, 2);
  const float lapTime = car.Rules.LastLapTime;
  EXPECT_GT(lapTime, 0.0f);
  EXPECT_EQ(car.Rules.BestLapTime, lapTime);
  EXPECT_EQ(RaceInfo.BestLapCar, 0);
  // Backwards over the line twice: the counter drops once, never below
  // Lap - 1...
  DriveTo(car, 995.0f);
  EXPECT_EQ(car.Race.LapCounter, 1);
  DriveTo(car, 5.0f);
  DriveTo(car, 995.0f);
  EXPECT_EQ(car.Race.LapCounter, 1);
  // ...and forward again the lap is not begun a second time.
  DriveTo(car, 5.0f);
  EXPECT_EQ(car.Race.LapCounter, 2);
  EXPECT_EQ(car.Race.Lap, 2);
  EXPECT_EQ(car.Rules.LastLapTime, lapTime) << "no second lap time";
  EXPECT_FLOAT_EQ(car.Rules.Progress, 2 * 1000.0f + 5.0f);
}

TEST_F(CarRulesTest, CountingPastTheLastLapFinishesAndTheWinnerFinishesTheRest) {
  MakeCars(2, 1);
  RaceInfo.TotalLaps = 1;
  LapsFinishRace = 1;
  RaceRunning = 1;
  for (int i = 0; i < 2; ++i) {
    AutoStruct& car = CarArray[i];
    car.Flags &= ~uint32_t(CF_StartHold);
    car.Race.Lap = car.Race.LapCounter = 1;
    PlaceOnLine(car, 990.0f);
    car.PrevTrack = car.Track;
  }
  DriveTo(CarArray[1], 5.0f);
  EXPECT_TRUE(CarArray[1].Flags & CF_Finished);
  EXPECT_TRUE(RaceWinnerFlag);
  EXPECT_EQ(CarArray[1].Race.Outcome, 1);
  EXPECT_FALSE(CarArray[0].Flags & CF_Finished);
  DriveTo(CarArray[0], 5.0f);
  EXPECT_TRUE(CarArray[0].Flags & CF_Finished);
}

TEST_F(CarRulesTest, PassingTimesAreInterpolatedBetweenSteps) {
  MakeCars(1, 1);
  AutoStruct& car = CarArray[0];
  PlaceOnLine(car, 100.0f);
  car.PrevTrack = car.Track;
  car.Rules.PassClock = 2.0f;
  RaceClock = 3.0f;
  DriveTo(car, 140.0f);  // points 11..14 at 110, 120, 130, 140
  EXPECT_FLOAT_EQ(CarPassTime(0, 11), 2.25f);
  EXPECT_FLOAT_EQ(CarPassTime(0, 14), 3.0f);
  EXPECT_EQ(CarPassTime(0, 15), -1.0f);
  EXPECT_EQ(car.Rules.PassClock, 3.0f);
}

TEST_F(CarRulesTest, KnockOutWithSixCars) {
  MakeCars(6, 7);
  RacingCarCount = 6;
  RaceRunning = 1;
  AutoStruct& last = CarArray[5];
  last.Race.Position = 6;
  last.Race.LapCounter = 1;  // 6 - 1 + 1 = 6, not below 6
  UpdateCarRaceRules(&last);
  EXPECT_FALSE(last.Flags & CF_Out);
  last.Race.LapCounter = 2;  // 6 - 2 + 1 = 5 < 6
  PlaceOnLine(last, 500.0f);
  last.PrevTrack = last.Track;
  UpdateCarRaceRules(&last);
  EXPECT_TRUE(last.Flags & CF_Out);
  EXPECT_EQ(last.Race.WreckKind, 2);
  UpdateCarRaceRules(&last);
  EXPECT_TRUE(last.Wrecked);
  EXPECT_FALSE(last.Racing);
  EXPECT_TRUE(last.Race.DoneMarker) << "its place is kept";
  EXPECT_EQ(RacingCarCount, 5);
  // The car in fifth place is not last: it stays.
  CarArray[4].Race.Position = 5;
  CarArray[4].Race.LapCounter = 2;
  UpdateCarRaceRules(&CarArray[4]);
  EXPECT_FALSE(CarArray[4].Flags & CF_Out);
}

TEST_F(CarRulesTest, PenaltyArithmetic) {
  const struct {
    float strength;
    int points;
  } clumsy[] = {{45, 4}, {27, 1}, {20.5f, 1}, {28, 2}, {500, 4}};
  for (const auto& c : clumsy) EXPECT_EQ(ClumsyPointsFor(c.strength), c.points) << c.strength;
  const struct {
    float rating;
    int points;
  } unfair[] = {{40, 3}, {7.9f, 0}, {8, 1}, {16, 2}, {0, 0}};
  for (const auto& c : unfair) EXPECT_EQ(UnfairPointsFor(c.rating), c.points) << c.rating;
}

TEST_F(CarRulesTest, ClumsinessPointsFromAnImpactRecord) {
  MakeCars(1, 1);
  RaceStartSwitches.StyleScoring = 1;
  AutoStruct& car = CarArray[0];
  car.Rules.Impacts[0] = CarImpactRecord{1.95f, 45.0f};
  UpdateCarRaceRules(&car);  // 2.05 s since the impact
  EXPECT_EQ(RaceInfo.Entries[0].ClumsyPoints, 4);
  EXPECT_EQ(car.Rules.Impacts[0].Strength, 0.0f);
  ASSERT_EQ(Tickers().size(), 1u);
  UpdateCarRaceRules(&car);
  EXPECT_EQ(RaceInfo.Entries[0].ClumsyPoints, 4) << "counted once";
  // The second kind does not count when the race switch turns it off.
  RaceStartSwitches.ClumsySecondImpact = 1;
  car.Rules.Impacts[1] = CarImpactRecord{2.5f, 45.0f};
  UpdateCarRaceRules(&car);
  EXPECT_EQ(RaceInfo.Entries[0].ClumsyPoints, 4);
}

TEST_F(CarRulesTest, ShortcutPoints) {
  MakeCars(1, 1);
  RaceStartSwitches.StyleScoring = 1;
  AutoStruct& car = CarArray[0];
  car.State.Speed = 30.0f;
  PlaceOnLine(car, 100.0f);
  car.PrevTrack = car.Track;
  auto step = [&](float d, float lateral, float odometer) {
    PlaceOnLine(car, d, lateral);
    car.State.Distance = odometer;
    UpdateCarRaceRules(&car);
  };
  // Off for 0.1 s only: no points, whatever the gain.
  step(100.0f, 0.0f, 0.0f);
  step(110.0f, 90.0f, 10.0f);
  step(400.0f, 90.0f, 20.0f);
  step(500.0f, 0.0f, 30.0f);
  EXPECT_EQ(RaceInfo.Entries[0].ShortcutPoints, 0);
  // Off for 0.5 s and 10 units for a 400-unit gain: a clear shortcut.
  step(500.0f, 0.0f, 30.0f);
  step(510.0f, 90.0f, 32.0f);
  for (int k = 0; k < 4; ++k) step(510.0f + 100.0f * float(k + 1), 90.0f, 34.0f + 2.0f * float(k));
  step(910.0f, 0.0f, 44.0f);
  EXPECT_GE(RaceInfo.Entries[0].ShortcutPoints, 1);
  EXPECT_LE(RaceInfo.Entries[0].ShortcutPoints, 10);
}

TEST_F(CarRulesTest, UnfairPointsAfterTheRatingWindow) {
  MakeCars(2, 1);
  RaceStartSwitches.StyleScoring = 1;
  AutoStruct& car = CarArray[0];
  CarCollisionRating& r = car.Rules.Ratings[1];
  r.Side = 40.0f;
  r.SideWindow = 1.95f;
  r.VictimTimer = 5.0f;
  UpdateCarRaceRules(&car);
  EXPECT_EQ(RaceInfo.Entries[0].UnfairPoints, 3);
  EXPECT_EQ(r.Side, 0.0f);
  // Rammed from behind by the opponent less than 4 s ago: no points.
  r.Rear = 40.0f;
  r.RearWindow = 1.95f;
  r.VictimTimer = 1.0f;
  UpdateCarRaceRules(&car);
  EXPECT_EQ(RaceInfo.Entries[0].UnfairPoints, 3);
}

TEST_F(CarRulesTest, RankCars) {
  MakeCars(4, 1);
  for (int i = 0; i < 4; ++i) CarArray[i].Rules.Progress = 0.0f;
  RankCars();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CarArray[i].Race.Position, i + 1) << "equal progress: index order";

  // Car 2 finished second; car 3 drives on faster than everyone.
  CarArray[2].Race.Position = 2;
  CarArray[2].Flags |= CF_Finished;
  CarArray[0].Rules.Progress = 100.0f;
  CarArray[1].Rules.Progress = 50.0f;
  CarArray[3].Rules.Progress = 900.0f;
  RankCars();
  EXPECT_EQ(CarArray[2].Race.Position, 2);
  EXPECT_EQ(CarArray[3].Race.Position, 1);
  EXPECT_EQ(CarArray[0].Race.Position, 3);
  EXPECT_EQ(CarArray[1].Race.Position, 4);
  EXPECT_EQ(CarArray[3].Rules.Style.PrevPosition, 4);
  EXPECT_EQ(RaceInfo.Entries[3].RacePosition, 1);

  // A car out of the race goes behind every racing car.
  CarArray[3].Racing = 0;
  RankCars();
  EXPECT_EQ(CarArray[3].Race.Position, 4);
  EXPECT_EQ(CarArray[0].Race.Position, 1);
}

TEST_F(CarRulesTest, CollisionRatings) {
  MakeCars(2, 1);
  AutoStruct& a = CarArray[0];
  AutoStruct& b = CarArray[1];
  const float none[3] = {0, 0, 0};
  // b drives into a from behind (both face +z, a ahead).
  a.Pos[2] = 10.0f;
  b.Pos[2] = 0.0f;
  RateCarCollision(&a, &b, none, none, 12.0f);
  EXPECT_EQ(b.Rules.Ratings[0].Rear, 12.0f);
  EXPECT_EQ(b.Rules.Ratings[0].RearWindow, 0.0f);
  EXPECT_EQ(a.Rules.Ratings[1].VictimTimer, 0.0f);
  EXPECT_EQ(a.Rules.Ratings[1].Rear, 0.0f);

  // Side by side, both drifting right (+x): the left car (lower offset)
  // caused it, when it is faster than 8.3.
  ResetCarRaceRules(&a);
  ResetCarRaceRules(&b);
  a.Pos[2] = b.Pos[2] = 0.0f;
  a.Pos[0] = -2.0f;
  b.Pos[0] = 2.0f;
  a.Track.Lateral = -2.0f;
  b.Track.Lateral = 2.0f;
  for (AutoStruct* c : {&a, &b}) {
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) c->Track.LineAxes[k] = axes[k];
  }
  const float right[3] = {3, 0, 0};
  a.State.Speed = 8.0f;
  RateCarCollision(&a, &b, right, right, 10.0f);
  EXPECT_EQ(a.Rules.Ratings[1].Side, 0.0f) << "too slow: nobody rated";
  EXPECT_EQ(b.Rules.Ratings[0].Side, 0.0f);
  a.State.Speed = 9.0f;
  RateCarCollision(&a, &b, right, right, 10.0f);
  EXPECT_EQ(a.Rules.Ratings[1].Side, 10.0f);

  // Head-on: the car against the race direction caused it, above 8.3.
  ResetCarRaceRules(&a);
  ResetCarRaceRules(&b);
  a.Pos[0] = b.Pos[0] = 0.0f;
  a.Pos[2] = 10.0f;
  b.Pos[2] = 0.0f;
  a.Rot[0] = -1.0f;
  a.Rot[8] = -1.0f;  // a faces -z, toward b
  a.State.Speed = 8.0f;
  RateCarCollision(&a, &b, none, none, 10.0f);
  EXPECT_EQ(a.Rules.Ratings[1].Rear, 0.0f);
  a.State.Speed = 9.0f;
  RateCarCollision(&a, &b, none, none, 10.0f);
  EXPECT_EQ(a.Rules.Ratings[1].Rear, 10.0f);
  EXPECT_EQ(b.Rules.Ratings[0].Rear, 0.0f);
}

TEST_F(CarRulesTest, PendingWrecks) {
  MakeCars(2, 1);
  AutoStruct& car = CarArray[1];
  ScheduleCarWreck(&car, 0.5f, 1);
  ScheduleCarWreck(&car, 0.15f, 2);  // replaces the first
  FrameTime = 0.1f;
  ProcessPendingWreck(&car);
  EXPECT_FALSE(car.Wrecked);
  ProcessPendingWreck(&car);
  ProcessPendingWreck(&car);
  EXPECT_TRUE(car.Wrecked);
  EXPECT_EQ(car.Race.WreckKind, 2);
  EXPECT_EQ(Tickers().size(), 1u) << "the other driver hears of it";
  ScheduleCarWreck(&car, 0.0f, 6);
  EXPECT_EQ(car.Race.WreckKind, 2) << "a wrecked car keeps its wreck";

  Tickers().clear();
  ScheduleCarWreck(&CarArray[0], 0.0f, 6);
  ProcessPendingWreck(&CarArray[0]);
  EXPECT_TRUE(CarArray[0].Wrecked);
  EXPECT_TRUE(Tickers().empty()) << "a caught car leaves quietly";
}

TEST_F(CarRulesTest, NitroRefillAndCheckpointTime) {
  MakeCars(1, 4);
  RaceInfo.NitroAmount = 4.0f;
  AutoStruct& car = CarArray[0];
  car.Race.NitroAmount = 1.0f;
  StartNitroRefill(&car);
  FrameTime = 0.5f;
  for (int s = 0; s < 4; ++s) UpdateNitroRefill(&car);
  EXPECT_FLOAT_EQ(car.Race.NitroAmount, 2.0f) << "2 s at 0.5 per second";
  EXPECT_EQ(car.Rules.NitroRefillTimer, 0.0f);

  RaceInfo.Checkpoints[0].Time = 30.0f;
  car.Race.Lap = 1;
  car.Race.TimeLeft = 0.0f;
  AddCheckpointTime(0, &car);
  EXPECT_FLOAT_EQ(car.Race.TimeLeft, 30.0f);
  car.Race.Lap = 2;
  AddCheckpointTime(0, &car);
  EXPECT_FLOAT_EQ(car.Race.TimeLeft, 56.5f);
  AddCheckpointTime(kCheckpointSlots, &car);
  EXPECT_FLOAT_EQ(car.Race.TimeLeft, 56.5f) << "a gate beyond the table gives nothing";
}

// A computer car on a waypoint route of the road network passes each
// waypoint where its road position reaches the waypoint's in the way it
// moves along the road (forward: at or beyond it; against the road: before
// it), waits there the route's stop time, and at the route's end finishes
// or, on a cruise route, cruises on.
TEST_F(CarRulesTest, AComputerCarFollowsItsWaypointRouteToItsEnd) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  testsupport::LaneNetwork roads;
  roads.points = {{0, 0, 0}, {1000, 0, 0}};
  roads.roads = {testsupport::LaneRoad{.from = 0, .to = 1}};
  dir.Write("Roads.net", testsupport::BuildRoadNet(testsupport::BuildLaneNetwork(roads)));
  ASSERT_TRUE(LoadRoadNet("Roads.net"));
  testsupport::WypFile w;
  w.routes = {testsupport::WypRoute{"Route", 0, 2}};
  w.waypoints.resize(2);
  w.waypoints[0].roadT = 0.5f;
  w.waypoints[1].roadT = 0.9f;
  dir.Write("Route.wyp", testsupport::BuildWyp(w));
  ASSERT_TRUE(LoadWaypointFile("Route.wyp"));

  static std::string events;
  g_RaceRulesHooks.onWaypointDone = [](int32_t car, int32_t w) {
    events += std::to_string(car) + ":" + std::to_string(w) + " ";
  };
  g_RaceRulesHooks.onRaceFinished = [](int32_t car) { events += "finished " + std::to_string(car) + " "; };
  struct Drive {
    float t;
    int passed;
    float wait;  // the wait at the waypoint the step started
    const char* events;
  };
  struct Case {
    const char* what;
    float velocity;  // along the road
    bool cruise;
    std::vector<Drive> drive;
  } cases[] = {
      {"along the road",
       10,
       false,
       {{0.4f, 0, 0, ""}, {0.6f, 1, 3, "1:0 "}, {0.8f, 1, 0, "1:0 "}, {0.95f, 1, 0, "1:0 1:1 finished 1 "}}},
      {"against the road",
       -10,
       false,
       {{0.95f, 0, 0, ""}, {0.45f, 1, 3, "1:0 "}, {0.85f, 1, 0, "1:0 1:1 finished 1 "}}},
      {"a cruise route", 10, true, {{0.6f, 1, 3, "1:0 "}, {0.95f, 1, 0, "1:0 1:1 finished 1 "}}},
  };
  for (const Case& c : cases) {
    MakeCars(2, 1);
    events.clear();
    AutoStruct& car = CarArray[1];
    car.Flags &= ~uint32_t(CF_StartHold);
    car.Ai.KiRoute = 0;
    car.Ai.KiRoutePos = 0;
    KiModuleArgs stopTime;
    stopTime.HasArg3 = true;
    stopTime.Arg3 = 3;
    SetKiModule(&car, c.cruise ? "WaypointCruise" : "Waypoint", stopTime);
    car.Vel[0] = c.velocity;
    car.Ai.KiRoadPos.segment = 0;
    for (const Drive& d : c.drive) {
      car.Ai.KiStopTimer = 0;
      car.Ai.KiRoadPos.t = d.t;
      UpdateCarRaceRules(&car);
      EXPECT_EQ(car.Ai.KiRoutePos, d.passed) << c.what << " " << d.t;
      EXPECT_EQ(events, d.events) << c.what << " " << d.t;
      EXPECT_EQ(car.Ai.KiStopTimer, d.wait) << c.what << " " << d.t;
    }
    if (c.cruise) {
      EXPECT_FALSE(car.Flags & CF_Finished) << c.what;
      EXPECT_EQ(car.Ai.KiMode, kKiModeCruise);
      EXPECT_EQ(car.Ai.KiRecentSegments[0], -1);
    } else {
      EXPECT_TRUE(car.Flags & CF_Finished) << c.what;
      EXPECT_EQ(car.Ai.KiState, 7);
    }
  }
  // A waypoint index beyond the route idles the car.
  AutoStruct& car = CarArray[1];
  car.Flags &= ~uint32_t(CF_Finished);
  car.Ai.KiState = 0;
  car.Ai.KiMode = kKiModeWaypoints;
  car.Ai.KiRoutePos = 7;
  UpdateCarRaceRules(&car);
  EXPECT_EQ(car.Ai.KiState, 7);
  FreeWaypoints();
  RoadNetwork.Clear();
}

}  // namespace

namespace {

// The rules run the wear: an engine worn out in one step wrecks the car
// there, and the rules' next step makes the wreck known.
TEST_F(CarRulesTest, AWornOutEngineIsWreckedThroughTheRules) {
  MakeCars(2, 1);
  static std::vector<std::string> events;
  events.clear();
  g_RaceRulesHooks.scriptEvent = [](const char* name) { events.push_back(name); };
  const GameSwitchesRecord switches = GameSwitches;
  GameSwitches.DamageOn = 1;
  AutoStruct& car = CarArray[0];
  car.Wear.WreckTimer = -1.0f;
  car.Wear.Components[kWearEngine].Value = car.Wear.Components[kWearEngine].Previous = 100.0f;
  UpdateCarRaceRules(&car);
  EXPECT_EQ(car.Race.WreckKind, 3);
  EXPECT_FALSE(car.Wrecked) << "the wreck is the rules' to announce";
  UpdateCarRaceRules(&car);
  EXPECT_TRUE(car.Wrecked);
  EXPECT_EQ(events, std::vector<std::string>{"OnWrecked"});
  EXPECT_EQ(Tickers().size(), 1u) << "the other driver hears of it";
  GameSwitches = switches;
}

TEST_F(CarRulesTest, AutomaticRewindOnlyWhenOneCanRun) {
  struct Case {
    uint8_t movie, recording;
    float recorded, delay;
    uint8_t now;
    bool requested;
  };
  const Case cases[] = {
      {0, 1, 10.0f, 0.0f, 0, true},   // 3 s back, after 3 s
      {1, 1, 10.0f, 0.0f, 0, false},  // a movie is captured
      {0, 0, 10.0f, 0.0f, 0, false},  // nothing is recorded
      {0, 1, 2.9f, 0.0f, 0, false},   // less than 3 s recorded
      {0, 1, 10.0f, 1.5f, 0, false},  // a rewind is pending
      {0, 1, 10.0f, 0.0f, 1, false},  // ... or starts now
  };
  const uint8_t movie = MovieCapture, recording = ReplayRecording;
  const float clock = ReplayRecordClock;
  const int32_t frames = ReplayFrameCount;
  // The last rewind lies 3 s back (a delayed request needs that).
  TimeSinceRewind = 3.0f;
  for (const Case& c : cases) {
    MovieCapture = c.movie;
    ReplayRecording = c.recording;
    ReplayRecordClock = c.recorded;
    ReplayFrameCount = int32_t(c.recorded * 25.0f);
    RewindDelay = c.delay;
    RewindNow = c.now;
    RewindFromTime = -1.0f;
    RequestAutoRewind(3.0f, 3.0f);
    EXPECT_EQ(RewindFromTime == c.recorded - 3.0f, c.requested) << c.recorded << " " << c.delay;
    if (c.requested) {
      EXPECT_EQ(RewindDelay, 3.0f);
      EXPECT_EQ(RewindCamera, 2);
    }
  }
  MovieCapture = movie;
  ReplayRecording = recording;
  ReplayRecordClock = clock;
  ReplayFrameCount = frames;
  ClearRewindRequest();
}

}  // namespace
