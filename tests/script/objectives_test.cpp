// Mission objectives as the scripts set them (RaceInfo.SetObjective), their
// kinds stepped by the mission goals' update with the cars placed by the
// test, the waypoint course, and the goals' failure reports.
#include <cmath>
#include <functional>
#include <string>

#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "script/objective_kinds.h"
#include "script/objectives.h"
#include "script/race_info_class.h"
#include "script_fixture.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/views.h"

namespace {

using script_fixture::ScriptTest;

// Holds a three-car race that the tests drive by hand: Place puts a car somewhere, Steps runs the
// mission goals' update, and State reads the running objective. The race records are globals, so
// SetUp fills them for each test and TearDown has to put them back, or one test's objective and
// cars would reach the next.
class ObjectivesTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    InitCarArray();
    ResetRaceInfo();
    ResetRaceRules();
    CarCount = 3;
    PlayerCarIndex = 0;
    // The Destroy and Waypoint kinds are refused with an error in race type 1, as the error table
    // below shows, so the fixture starts in type 20 and the tests that step those kinds need no
    // change.
    RaceType = 20;
    for (int32_t i = 0; i < CarCount; ++i) {
      AutoStruct& car = CarArray[i];
      car.SlotIndex = i;
      car.Present = 1;
      car.Flags = i == 0 ? 0u : uint32_t(CF_Computer);
      // Body x becomes 0, 1000 and 2000, which is world x 0, 10000 and 20000, so no car starts
      // near another.
      Place(i, float(i) * 1000.0f, 0.0f);
    }
    L();
    RegisterRaceGlobals();
    // The step counts in the tests rest on this value: 55 steps stand for 5.5 s. Changing it
    // shifts the time limits checked below.
    FrameTime = 0.1f;
  }
  void TearDown() override {
    // Closing an objective writes to the race records, for instance it sets HitCountMode back to
    // 0, and it gives an active route back. It therefore comes before the resets, which leave the
    // final state.
    CloseCurrentObjective();
    Views[0].ViewHud.DeleteElements();
    FreeActiveRoute();
    // The tables may point at arrays that are members of the derived waypoint fixture. They are
    // emptied here, while the fixture object still exists, so no pointer into it outlives the
    // test.
    WaypointTables = WaypointTablesRecord{};
    ResetRaceRules();
    ResetRaceInfo();
    RaceType = 0;
    CarCount = 0;
    InitCarArray();
    ScriptTest::TearDown();
  }
  // Car `i`'s body at (x, 0, z) in body units, its world position with it.
  static void Place(int32_t i, float x, float z) {
    AutoStruct& car = CarArray[i];
    car.Body.position = Vec3{x, 0.0f, z};
    // World coordinates are ten times the body's: Place(1, 150, 0) gives Body.position.x 150 and
    // Pos[0] 1500. Both are written because a car with only one of them moved would stand in two
    // places. The distances in the SetObjective calls below compare with the body values.
    car.Pos[0] = x * 10.0f;
    car.Pos[1] = 0.0f;
    car.Pos[2] = z * 10.0f;
  }
  // Cars, speeds and hit counters stay as the test left them through all n updates; only time
  // passes, 0.1 s a step.
  static void Steps(int n) {
    for (int k = 0; k < n; ++k) UpdateMissionGoals();
  }
  // Without an objective this gives -1 instead of reading through a null pointer, so a lost
  // objective shows up as a failed comparison.
  static int32_t State() { return CurrentObjective ? CurrentObjective->State : -1; }
};

// ---- SetObjective's checks ---------------------------------------------------------------

TEST_F(ObjectivesTest, SetObjectiveRaisesItsErrorTexts) {
  // One script call, the race type it runs under and the exact error text it must raise, with the
  // line break that most texts end in.
  struct Case {
    int32_t raceType;
    const char* call;
    const char* error;  // "" accepted
  };
  // The kind is matched without regard to case, but the error spells it in its own form:
  // 'waypoint' is reported as "Waypoint". An unknown string is quoted as given, and another value
  // by its type name. Marker accepts cars 1 and 2 here: 0 is the player and 3 equals CarCount.
  // Waypoint takes the numeric string '1' where Destroy refuses it, and its routes count from 1,
  // so 0 is invalid.
  const Case cases[] = {
      {20, "RaceInfos:SetObjective()", "Not enough Params for SetObjective()\n"},
      {20, "RaceInfos:SetObjective('Chase', 1)", "Unknown type \"Chase\" for SetObjective()\n"},
      {20, "RaceInfos:SetObjective({}, 1)", "Unknown type \"table\" for SetObjective()\n"},
      {1, "RaceInfos:SetObjective('Destroy', 1, 300, 20)",
       "RaceMode must be #20 for SetObjective(\"Destroy\")\n"},
      {1, "RaceInfos:SetObjective('waypoint', 1, 10, 0)",
       "RaceMode must be #20 for SetObjective(\"Waypoint\")\n"},
      // All stored distances are 0 at a race's start: min = max.
      {1, "RaceInfos:SetObjective('observe', 1)", "Invalid Params for SetObjective(\"Observe\")\n"},
      {1, "RaceInfos:SetObjective('Observe', 1, 5, 3, 40, 5, true)",
       "Wrong number of Params for SetObjective(\"Observe\")\n"},
      {1, "RaceInfos:SetObjective('Follow', 1, 5, 3, 40, 5, true)", ""},
      {1, "RaceInfos:SetObjective('Follow', 1, 40, 3, 5, 5)",
       "Invalid Params for SetObjective(\"Follow\")\n"},
      {1, "RaceInfos:SetObjective('Escape', 2, 100, 'far')",
       "Wrong Param types for SetObjective(\"Escape\")\n"},
      {1, "RaceInfos:SetObjective('Escape', 2, 0, 10)", "Invalid Params for SetObjective(\"Escape\")\n"},
      {1, "RaceInfos:SetObjective('Marker', 0)", "Invalid Params for SetObjective(\"Marker\")\n"},
      {1, "RaceInfos:SetObjective('Marker', 3)", "Invalid Params for SetObjective(\"Marker\")\n"},
      {1, "RaceInfos:SetObjective('Marker', 1, 2)", "Wrong number of Params for SetObjective(\"Marker\")\n"},
      {1, "RaceInfos:SetObjectiveTemp('Marker', 2)", ""},
      {20, "RaceInfos:SetObjective('Destroy', '1', 300, 20)",
       "Wrong Param types for SetObjective(\"Destroy\")\n"},
      {20, "RaceInfos:SetObjective('Destroy', 1, 0, 20)", "Invalid Params for SetObjective(\"Destroy\")\n"},
      {20, "RaceInfos:SetObjective('Stop', 1, 50, 10, 1, 3, 0)",
       "Wrong number of Params for SetObjective(\"Stop\")\n"},
      {20, "RaceInfos:SetObjective('HitCount', 1)", "Invalid Params for SetObjective(\"HitCount\")\n"},
      {20, "RaceInfos:SetObjective('Contact', 1, 2, 0)", "Invalid Params for SetObjective(\"Contact\")\n"},
      {20, "RaceInfos:SetObjective('Waypoint', 1)",
       "Wrong number of Params for SetObjective(\"Waypoint\")\n"},
      {20, "RaceInfos:SetObjective('Waypoint', 'x', 10, 0)",
       "Wrong Param types for SetObjective(\"Waypoint\")\n"},
      {20, "RaceInfos:SetObjective('Waypoint', 0, 10, 0)", "Invalid Params for SetObjective(\"Waypoint\")\n"},
      {20, "RaceInfos:SetObjective('Waypoint', '1', 10, 0)", ""},
      {20, "RaceInfos:SetObjective('Waypoint', 1, 10, 0, -1, 0)",
       "Invalid Params for SetObjective(\"Waypoint\")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The short forms read parameters that earlier calls stored in RaceInfo. Without the reset,
    // the distances of one row could make a later short call valid.
    ResetRaceInfo();
    RaceType = c.raceType;
    // A marker runs before each call: an error leaves it in place.
    ASSERT_EQ(ErrorOf("RaceInfos:SetObjective('Marker', 1)"), "");
    BaseMissObjective* before = CurrentObjective;
    // Counted after the marker was set, so the marker's own log line is already included and the
    // difference belongs to the call under test.
    const size_t made = LogCount("SetObjective: ");
    EXPECT_EQ(ErrorOf(c.call), c.error);
    // A non-empty text means refusal: same object, no new log line. For an accepted call the
    // pointer is not compared, because a new objective may be allocated at the address of the
    // deleted one; the extra log line proves it was made.
    if (*c.error) {
      EXPECT_EQ(CurrentObjective, before);
      EXPECT_EQ(LogCount("SetObjective: "), made);
    } else {
      EXPECT_EQ(LogCount("SetObjective: "), made + 1);
    }
  }
}

TEST_F(ObjectivesTest, ShortFormsReuseWhatTheLongFormsStored) {
  ASSERT_EQ(ErrorOf("RaceInfos:SetObjective('Escape', 2, 100, 10)"), "");
  ASSERT_EQ(ErrorOf("RaceInfos:SetObjective('Escape', 2)"), "");
  // The cast checks the kind as well as the presence: it gives null for no objective or another
  // kind, and the assertion then stops the test before the fields are read.
  auto* escape = dynamic_cast<MissObj_Escape*>(CurrentObjective);
  ASSERT_NE(escape, nullptr);
  EXPECT_EQ(escape->Pursuer, 2);
  EXPECT_EQ(escape->EscapeDistance, 100.0f);
  EXPECT_EQ(escape->EscapeTime, 10.0f);
  // Neither call gave a catch distance, so it stays 0.
  EXPECT_EQ(escape->CatchDistance, 0.0f);
  EXPECT_EQ(RaceInfo.ObjectiveTarget, 2);

  // The stop's damage limits: 0 switches the opponents' limit off, a limit
  // of -1 leaves the player's as it was.
  RaceInfo.GoalEnabled[kGoalMaxCarDamage] = 1;
  RaceInfo.GoalValue[kGoalMaxCarDamage] = 77;
  RaceInfo.GoalEnabled[kGoalMaxOppDamage] = 1;
  ASSERT_EQ(ErrorOf("RaceInfos:SetObjective('Stop', 1, 50, 10, 1, 3, 0, -1)"), "");
  EXPECT_EQ(RaceInfo.GoalEnabled[kGoalMaxOppDamage], 0);
  EXPECT_EQ(RaceInfo.GoalEnabled[kGoalMaxCarDamage], 1);
  EXPECT_EQ(RaceInfo.GoalValue[kGoalMaxCarDamage], 77);
  // The 3 in the call above lands here; the two values after it are the damage limits of the
  // opponents and of the player.
  EXPECT_EQ(RaceInfo.StopTime, 3.0f);
  EXPECT_EQ(CarArray[1].Ai.KiStopper, 0);

  // The hit count's short form takes goal 9 for the hits it needs.
  RaceInfo.GoalValue[kGoalMinOppHitCount] = 4;
  ASSERT_EQ(ErrorOf("RaceInfos:SetObjective('HitCount', 2)"), "");
  auto* hits = dynamic_cast<MissObj_HitCount*>(CurrentObjective);
  ASSERT_NE(hits, nullptr);
  // The same short form is refused in the error table, where the freshly reset record holds no
  // count to take.
  EXPECT_EQ(hits->RequiredHits, 4);
  EXPECT_EQ(RaceInfo.HitCountMode, 1);
  // The mode lasts as long as the objective does: 1 while it runs, 0 once it is closed. The
  // pointer hits is not used after this line.
  CloseCurrentObjective();
  EXPECT_EQ(RaceInfo.HitCountMode, 0);
}

// ---- The kinds, stepped ----------------------------------------------------------------------

TEST_F(ObjectivesTest, EachKindSucceedsOrFailsOnWhatTheCarsDo) {
  // One objective and what the cars do under it. The drive function gets the step number and runs
  // before each update, so the update sees the cars exactly where the row wants them.
  struct Case {
    const char* name;
    const char* call;
    std::function<void(int step)> drive;  // before each step
    int steps;                            // of 0.1 s
    int32_t state;                        // after them
  };
  // Builds a drive function that pins one car at x on the z = 0 line. It captures by value, since
  // the returned function is called long after the arguments are gone.
  auto at = [](int32_t car, float x) { return [car, x](int) { Place(car, x, 0.0f); }; };
  // The step counts leave a margin around each limit, so rounding in the summed 0.1 s steps can't
  // decide a row. Escape with a catch time of 1 s: 5 s of grace plus 1 s is 6 s, so 55 steps still
  // run and 62 steps have failed. Escaping for 2 s takes 22 steps, that is 2.2 s.
  const Case cases[] = {
      // Escape: caught from the start, but not within the first 5 s.
      {"escape grace", "RaceInfos:SetObjective('Escape', 1, 100, 10, 20, 1)", at(1, 5), 55,
       kObjectiveRunning},
      {"escape caught", "RaceInfos:SetObjective('Escape', 1, 100, 10, 20, 1)", at(1, 5), 62,
       kObjectiveFailed},
      {"escape away", "RaceInfos:SetObjective('Escape', 1, 100, 2)", at(1, 150), 22, kObjectiveSucceeded},
      // Destroy: a wreck counts only within the distance.
      {"destroy far", "RaceInfos:SetObjective('Destroy', 1, 300, 20)",
       [](int) {
         Place(1, 400, 0);
         CarArray[1].Wrecked = 1;
       },
       10, kObjectiveRunning},
      {"destroy near", "RaceInfos:SetObjective('Destroy', 1, 300, 20)",
       [](int) {
         Place(1, 200, 0);
         CarArray[1].Wrecked = 1;
       },
       1, kObjectiveSucceeded},
      {"destroy too long far", "RaceInfos:SetObjective('Destroy', 1, 300, 2)", at(1, 400), 22,
       kObjectiveFailed},
      // The siren gives the observer away, not the follower.
      {"observe siren", "RaceInfos:SetObjective('Observe', 1, 5, 3, 40, 5)",
       [](int) {
         // At 20 the car is between the limits 5 and 40, so distance can't fail the objective and
         // the siren is the only cause left. The follow row below uses the same place and siren
         // and keeps running for 3 s.
         Place(1, 20, 0);
         CarArray[0].Controls.SirenMode = 1;
       },
       1, kObjectiveFailed},
      {"follow siren", "RaceInfos:SetObjective('Follow', 1, 5, 3, 40, 5)",
       [](int) {
         Place(1, 20, 0);
         CarArray[0].Controls.SirenMode = 1;
       },
       30, kObjectiveRunning},
      {"observe too close", "RaceInfos:SetObjective('Observe', 1, 5, 3, 40, 5)", at(1, 3), 32,
       kObjectiveFailed},
      {"follow too far", "RaceInfos:SetObjective('Follow', 1, 5, 3, 40, 1)", at(1, 60), 12, kObjectiveFailed},
      // Stop: within 8 units and slower than 1 m/s for longer than the time.
      {"stop held", "RaceInfos:SetObjective('Stop', 1, 50, 10, 1, 2, 0, 0)",
       [](int) {
         // Both conditions hold, 7 is within 8 and 0.5 is below 1, and 22 steps exceed the 2 s
         // asked for. The next two rows break one condition each: distance 9 while standing, then
         // speed 1.5 while near.
         Place(1, 7, 0);
         CarArray[1].State.Speed = 0.5f;
       },
       22, kObjectiveSucceeded},
      {"stop too far off", "RaceInfos:SetObjective('Stop', 1, 50, 10, 1, 2, 0, 0)",
       [](int) {
         Place(1, 9, 0);
         CarArray[1].State.Speed = 0.0f;
       },
       40, kObjectiveRunning},
      {"stop still rolling", "RaceInfos:SetObjective('Stop', 1, 50, 10, 1, 2, 0, 0)",
       [](int) {
         Place(1, 5, 0);
         CarArray[1].State.Speed = 1.5f;
       },
       40, kObjectiveRunning},
      {"stop gone", "RaceInfos:SetObjective('Stop', 1, 50, 1, 1, 2, 0, 0)", at(1, 60), 12, kObjectiveFailed},
      // A marker never ends by itself.
      {"marker", "RaceInfos:SetObjective('Marker', 2)", at(2, 1), 50, kObjectiveRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRaceInfo();
    RaceType = 20;
    for (int32_t i = 0; i < CarCount; ++i) {
      // The drive functions leave wrecks, speeds and sirens behind. Uncleared, the wreck from a
      // Destroy row would still be there when the next row starts.
      CarArray[i].Wrecked = 0;
      CarArray[i].State.Speed = 0.0f;
      CarArray[i].Controls.SirenMode = 0;
      Place(i, 0.0f, 0.0f);
    }
    ASSERT_EQ(ErrorOf(c.call), "");
    for (int k = 0; k < c.steps; ++k) {
      // Applied again before each update rather than once, so the row's placement and flags hold
      // for the whole run.
      c.drive(k);
      UpdateMissionGoals();
    }
    EXPECT_EQ(State(), c.state);
    CloseCurrentObjective();
  }
}

// Three hits that arrive between two updates must give a single event carrying the number 3, not
// three events. The 3 also meets the required count, so the same step that reports them ends the
// objective.
TEST_F(ObjectivesTest, HitsOfOneStepRaiseOneEventAndCount) {
  ASSERT_EQ(Run("Events = {} function OnHitCountCollision(p, t, n) table.insert(Events, n) end "
                "RaceInfos:SetObjective('HitCount', 1, 3, 0, 0)"),
            "");
  Steps(1);
  // Car 0's counter of hits on car 1 goes from 0 to 3 at once, after a step in which it stood at
  // 0.
  CarArray[0].Contacts.OpponentHits[1] = 3;
  Steps(1);
  EXPECT_EQ(Eval("#Events"), "1");
  EXPECT_EQ(Eval("Events[1]"), "3");
  EXPECT_EQ(RaceInfo.GoalStats[kGoalObjectiveHitCount], 3);
  EXPECT_EQ(State(), kObjectiveSucceeded);
}

// The script replaces the objective from inside the objective's own event:
// the replaced one must not be touched after it was deleted (an address
// sanitizer build reports it otherwise), and the new one runs.
TEST_F(ObjectivesTest, AnObjectiveReplacedInItsOwnEventIsNotTouchedAgain) {
  ASSERT_EQ(Run("function OnHitCountCollision(p, t, n) RaceInfos:SetObjective('Marker', 2) end "
                "function OnStateChanged(state, code) Changed = (Changed or 0) + 1 "
                "  RaceInfos:SetObjectiveTemp('Marker', 1) end "
                "RaceInfos:SetObjective('HitCount', 1, 1, 0, 0)"),
            "");
  Steps(1);
  CarArray[0].Contacts.OpponentHits[1] = 1;
  Steps(1);
  auto* marker = dynamic_cast<MissObj_Marker*>(CurrentObjective);
  ASSERT_NE(marker, nullptr);
  // Target 2 is the marker made by the hit handler. Had the old objective gone on to report its
  // success, OnStateChanged would have put a marker on car 1 in its place.
  EXPECT_EQ(marker->Target, 2);
  EXPECT_EQ(RaceInfo.HitCountMode, 0) << "the replaced objective gave its mode back";
  Steps(3);
  EXPECT_EQ(State(), kObjectiveRunning);
  // A state change report that replaces the objective: the step ends there.
  ASSERT_EQ(Run("RaceInfos:SetObjective('Escape', 1, 10, 0)"), "");
  // 50 is beyond the escape distance of 10 and the escape time is 0, so the state changes within
  // the two steps. The handler's marker then takes over, and Changed stays at 1.
  Place(1, 50, 0);
  Steps(2);
  EXPECT_EQ(Eval("Changed"), "1");
  marker = dynamic_cast<MissObj_Marker*>(CurrentObjective);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->Target, 1);
  EXPECT_EQ(RaceInfo.GoalStats[kGoalObjectiveEscape], 0) << "the report is not in a mission race";
}

// ---- The waypoint course -----------------------------------------------------------------

class WaypointObjectiveTest : public ObjectivesTest {
 protected:
  void SetUp() override {
    ObjectivesTest::SetUp();
    // Route 1: four waypoints 1000 units apart along x, at height 0.
    for (int k = 0; k < 4; ++k) {
      points_[k] = Waypoint{};
      // The waypoints lie at world x 1000, 2000, 3000 and 4000.
      points_[k].Pos[0] = 1000.0f * float(k + 1);
      points_[k].RoadSegment = -1;
    }
    // The tables borrow the fixture's own arrays and don't copy them here; the base class's
    // TearDown empties the tables again. Scripts call this route 1 although it is entry 0.
    WaypointTables.routes = routes_;
    WaypointTables.routeCount = 1;
    WaypointTables.waypoints = points_;
    WaypointTables.waypointCount = 4;
    ASSERT_EQ(Run("Passed = {} function OnWaypointDone(car, index) table.insert(Passed, index) end"), "");
  }
  // The player's car at world position (x, y, 0), moving at `speed`.
  static void Drive(float x, float y, float speed) {
    AutoStruct& car = CarArray[0];
    car.Pos[0] = x;
    car.Pos[1] = y;
    car.Pos[2] = 0.0f;
    // Takes world units, unlike Place: Drive(1000, 90, 20) puts the body at (100, 9, 0). Both
    // positions must agree here too.
    car.Body.position = Vec3{x * 0.1f, y * 0.1f, 0.0f};
    car.State.Speed = speed;
  }
  // Name, first waypoint and number of waypoints.
  WaypointRoute routes_[1] = {{"A", 0, 4}};
  Waypoint points_[4];
};

// Walks the car along the whole route without a time limit and checks which heights and speeds
// count. Passing is seen through OnWaypointDone, which collects the zero-based index of each
// waypoint.
TEST_F(WaypointObjectiveTest, AWaypointIsPassedInsideItsHeightWindow) {
  ASSERT_EQ(Run("RaceInfos:SetObjective('Waypoint', 1, 0, 0)"), "");
  Steps(1);
  EXPECT_EQ(WaypointObjectiveMode, 1);
  // Too far below, then too high above: not passed; 90 above at speed is.
  Drive(1000, -6, 20);
  Steps(1);
  Drive(1000, 101, 20);
  Steps(1);
  EXPECT_EQ(Eval("#Passed"), "0");
  Drive(1000, 90, 20);
  Steps(1);
  EXPECT_EQ(Eval("#Passed"), "1");
  // 50 units beyond the waypoint along x still counts as reaching it.
  Drive(2050, 0, 20);
  Steps(1);
  Drive(3000, 0, 20);
  Steps(1);
  EXPECT_EQ(Eval("#Passed"), "3");
  // The last one needs a stop, and a window of 50 only.
  Drive(4000, 60, 0);
  Steps(1);
  // Inside the window but at speed 5, the car gets MustStop and the course keeps running; it ends
  // once the speed is down to 0.5.
  Drive(4000, 0, 5);
  Steps(2);
  EXPECT_EQ(CarArray[0].Rules.MustStop, 1);
  EXPECT_EQ(State(), kObjectiveRunning);
  Drive(4000, 0, 0.5f);
  Steps(1);
  EXPECT_EQ(State(), kObjectiveSucceeded);
  EXPECT_EQ(Eval("table.concat(Passed, ',')"), "0,1,2,3");
  CloseCurrentObjective();
  EXPECT_EQ(ActiveRouteCount, 0) << "the course gave its route back";
  EXPECT_EQ(WaypointObjectiveMode, 0);
}

// Two ways for a course to end before its last waypoint: a count limit, which is a success, and a
// time limit, which is a failure.
TEST_F(WaypointObjectiveTest, TheTimeLimitAndTheCountLimitEndTheCourse) {
  // Count limit 2, standing 1 s at each: ends after the second.
  ASSERT_EQ(Run("RaceInfos:SetObjective('Waypoint', 1, 0, 1, 0, 2)"), "");
  Steps(1);
  // The limit shortens the route when it is built, to 2 of the 4 waypoints, so the second one is
  // the last.
  EXPECT_EQ(ActiveRouteCount, 2);
  Drive(1000, 0, 0);
  Steps(5);
  EXPECT_EQ(Eval("#Passed"), "0") << "still waiting";
  // Five steps were 0.5 s of the 1 s wait; six more make 1.1 s and the waypoint counts.
  Steps(6);
  EXPECT_EQ(Eval("#Passed"), "1");
  Drive(2000, 0, 0);
  Steps(11);
  EXPECT_EQ(State(), kObjectiveSucceeded);

  // A time limit fails the course once the car's time has run out, even at a
  // waypoint.
  ASSERT_EQ(Run("RaceInfos:SetObjective('Waypoint', 1, 30, 0)"), "");
  // The limit reaches the car's clock with the call itself, before any update has run.
  EXPECT_EQ(CarArray[0].Race.TimeLeft, 30.0f);
  Steps(1);
  // A course with a time limit runs in mode 2, one without in mode 1.
  EXPECT_EQ(WaypointObjectiveMode, 2);
  // Set by hand instead of running 30 s of steps. The car then stands at the first waypoint, so
  // the failure shows that the clock is decisive.
  CarArray[0].Race.TimeLeft = 0.0f;
  Drive(1000, 0, 0);
  Steps(1);
  EXPECT_EQ(State(), kObjectiveFailed);
}

// ---- The goals -------------------------------------------------------------------------------

TEST_F(ObjectivesTest, ABrokenTimeLimitIsReportedOnceThenFailsTheRace) {
  RaceInfo.Mission = 1;
  RaceInfo.GoalEnabled[kGoalRaceTimeTotal] = 1;
  // The goal is kept in tenths of a second: 1200 is 120.0 s. A driving time of exactly 120.0 is
  // within the limit, 120.1 is over it.
  RaceInfo.GoalValue[kGoalRaceTimeTotal] = 1200;
  ASSERT_EQ(Run("Reports = {} function OnFailure(name) table.insert(Reports, name) end"), "");
  AutoStruct& car = CarArray[0];
  car.Race.DrivingTime = 120.0f;
  Steps(1);
  EXPECT_EQ(Eval("#Reports"), "0");
  car.Race.DrivingTime = 120.1f;
  Steps(1);
  EXPECT_EQ(Eval("table.concat(Reports, ',')"), "TimeOut");
  EXPECT_EQ(car.Flags & CF_Finished, 0u) << "the script handled it this step";
  // The limit is still broken on this step. There is no second report; the car is now marked
  // finished and out.
  Steps(1);
  EXPECT_EQ(Eval("#Reports"), "1");
  EXPECT_NE(car.Flags & CF_Finished, 0u);
  EXPECT_NE(car.Flags & CF_Out, 0u);
}

// With no OnFailure function in the script there is nobody to give a step's delay to, so the car
// is finished on the same step that finds the limit broken.
TEST_F(ObjectivesTest, WithoutAHandlerABrokenLimitFailsAtOnce) {
  RaceInfo.Mission = 1;
  RaceInfo.GoalEnabled[kGoalMaxCarDamage] = 1;
  RaceInfo.GoalValue[kGoalMaxCarDamage] = 50;
  AutoStruct& car = CarArray[0];
  // The damage is cut to a whole number before it is compared with 50: 50.9 becomes 50 and passes,
  // 51.0 is over.
  car.Race.Damage = 50.9f;
  Steps(1);
  EXPECT_EQ(car.Flags & CF_Finished, 0u) << "50.9 is 50 whole";
  car.Race.Damage = 51.0f;
  Steps(1);
  EXPECT_NE(car.Flags & CF_Finished, 0u);
  EXPECT_NE(RaceEventFlags & kRaceEventOwnDamage, 0u);
}

// Temporary and permanent objectives both report their state change to the script, but in a
// mission race only the permanent one adds to the goal statistics. The last part finishes the
// player's car while a marker runs.
TEST_F(ObjectivesTest, OnlyPermanentObjectivesCountAndAFinishEndsOneUnreported) {
  RaceInfo.Mission = 1;
  ASSERT_EQ(Run("Changes = 0 function OnStateChanged() Changes = Changes + 1 end "
                "RaceInfos:SetObjectiveTemp('Escape', 1, 10, 0.05)"),
            "");
  Place(1, 100, 0);
  // Three steps are 0.3 s, well past the escape time of 0.05 s, and 100 is beyond the distance of
  // 10.
  Steps(3);
  EXPECT_EQ(State(), kObjectiveSucceeded);
  EXPECT_EQ(Eval("Changes"), "1");
  EXPECT_EQ(RaceInfo.GoalStats[kGoalObjectiveEscape], 0);
  ASSERT_EQ(Run("RaceInfos:SetObjective('Escape', 1, 10, 0.05)"), "");
  Steps(3);
  EXPECT_EQ(RaceInfo.GoalStats[kGoalObjectiveEscape], 1);
  // A running one when the player finishes: ended, no report.
  ASSERT_EQ(Run("RaceInfos:SetObjective('Marker', 1)"), "");
  Steps(1);
  CarArray[0].Flags |= CF_Finished;
  Steps(1);
  EXPECT_EQ(State(), kObjectiveEnded);
  // One report from the temporary escape and one from the permanent one; the ended marker added
  // none.
  EXPECT_EQ(Eval("Changes"), "2");
}

}  // namespace
