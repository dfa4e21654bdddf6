// The demo career's four missions played through: the mission loader runs
// the case's script into the race setup, the setup becomes the race, the
// race loads with the mission state and its objectives, and the simulation
// step judges them. A scripted player drives each mission as a person does
// (toward the place the HUD's waypoint arrow shows, braking where the
// course asks for a stop; ramming the waiting car) and passes it with room
// to spare; standing still runs out the timed ones' time, the player's
// damage fails the night run, mission 4 ends by itself. The career with its
// front end leads from the free roam to the case whose place the player
// stops at, through its missions, and on to the case its end releases.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "cars/car_body_state.h"
#include "cars/player_controls.h"
#include "frame/script_budget.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_car_sel.h"
#include "frontend/dialogs/fe_cases.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/dialogs/fe_track_sel.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "game/demo_drive.h"
#include "game/frame_order.h"
#include "gui/element.h"
#include "gui/gui_context.h"
#include "race/race_handover.h"
#include "race/race_results.h"
#include "race_load_fixture.h"
#include "script/career_class.h"
#include "script/mission_loader.h"
#include "script/objective_kinds.h"
#include "script/objectives.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_setup.h"
#include "state/views.h"
#include "support/temp_dir.h"

namespace {

// A person's way through a waypoint course, or to a place: toward `at`
// (world units) with the scripted drive's steering, at up to `top` m/s. A
// bend at `at` (toward `after`, when given) is taken at kBendSpeed; where
// the course asks for a stop the car brakes to a stand at `at`. The brakes
// bring it down at kBraking.
constexpr float kBendSpeed = 14.0f, kBraking = 4.0f;

void DriveToward(const AutoStruct& car, PlayerInputRecord& in, const float* at, const float* after, bool stop,
                 float top) {
  const float dx = at[0] - car.Pos[0], dz = at[2] - car.Pos[2];
  const float d = std::sqrt(dx * dx + dz * dz) * 0.1f;  // m
  float v = top;
  if (stop) {
    v = std::min(v, std::sqrt(2.0f * kBraking * std::max(d - 2.0f, 0.0f)));
  } else if (after) {
    const float bx = after[0] - at[0], bz = after[2] - at[2];
    const float along =
        (dx * bx + dz * bz) / std::max(std::sqrt((dx * dx + dz * dz) * (bx * bx + bz * bz)), 1e-3f);
    if (along < 0.95f)
      v = std::min(v, std::sqrt(kBendSpeed * kBendSpeed + 2.0f * kBraking * std::max(d - 5.0f, 0.0f)));
  }
  const bool halt = stop && d < 4.0f;
  in.steering = SteerToward(car, at);
  in.brake = car.State.Speed > v + 1.0f || halt ? 1.0f : 0.0f;
  in.throttle = in.brake == 0.0f && car.State.Speed < v ? 1.0f : 0.0f;
  in.actions = in.actionsChanged = car.Drive.Gear == 0 && !halt ? uint32_t(kActGearUp) : 0u;
}

// A person ramming a car: toward it at up to `speed` m/s; after each hit
// (the car slowed by more than 2.5 m/s in a step, or stands beside it) it
// backs off in reverse for 2 s and comes again.
struct Rammer {
  float reverse = 0.0f, lastSpeed = 0.0f;
  int hits = 0;

  void Input(const AutoStruct& car, const AutoStruct& target, PlayerInputRecord& in, float speed) {
    in.steering = in.throttle = in.brake = 0.0f;
    in.actions = in.actionsChanged = 0;
    lastSpeed = car.State.Speed;
    if (reverse > 0.0f) {
      reverse -= FrameTime;
      if (car.Drive.Gear >= 0) {
        in.brake = 1.0f;
        if (car.State.Speed < 1.0f) in.actions = in.actionsChanged = kActGearDown;
      } else {
        in.throttle = 1.0f;
      }
      return;
    }
    in.steering = SteerToward(car, target.Pos);
    in.throttle = car.State.Speed < speed ? 1.0f : 0.0f;
    if (car.Drive.Gear <= 0) in.actions = in.actionsChanged = kActGearUp;
  }
  void After(const AutoStruct& car, const AutoStruct& target) {
    const float dx = target.Pos[0] - car.Pos[0], dz = target.Pos[2] - car.Pos[2];
    if (reverse > 0.0f || std::sqrt(dx * dx + dz * dz) > 90.0f) return;
    if (lastSpeed - car.State.Speed > 2.5f || car.State.Speed < 1.0f) {
      reverse = 2.0f;
      ++hits;
    }
  }
};

class MissionsE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    CloseCurrentObjective();
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    CurrentRaceSetup = nullptr;
    CurrentCareer = nullptr;
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
  // Loads mission `progress` (0-based) of case `caseId` of the demo career
  // into the race setup and the race, past the start flight.
  bool LoadMission(int32_t caseId, int32_t progress, int32_t frontEndMode) {
    career_ = std::make_unique<MissionsCasesData>(&data_);
    career_->LoadCases();
    career_->CurrentCase = career_->FindCase(caseId);
    CaseRecord* c = career_->Current();
    if (!c || c->Id != caseId) return false;
    c->Progress = progress;
    CurrentCareer = career_.get();
    CurrentRaceSetup = &setup_;
    setup_.FrontEndMode = frontEndMode;
    LoadMissionScript(*career_, false);
    PreviousRaceInfo = RaceInfo;
    CopyRaceSetupToRaceInfo(setup_);
    StartRaceInfo = RaceInfo;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load()) return false;
    testsupport::SkipStartFlight();
    FrameTime = 0.05f;
    return true;
  }
  // Steps with the player's car held at `at` (world units), standing (a
  // frozen car's body stays where the test puts it).
  void StepAt(const float* at, int steps) {
    AutoStruct& car = CarArray[0];
    car.State.Frozen = 1;
    for (int s = 0; s < steps; ++s) {
      std::copy(at, at + 3, car.Pos);
      car.Body.position = Vec3{at[0] * 0.1f, at[1] * 0.1f, at[2] * 0.1f};
      SimulationStep();
    }
  }

  // The countdown, the player's car standing.
  void RunCountdown() {
    for (int s = 0; s < 500 && RaceState == 0; ++s) {
      PlayerInput[0].throttle = PlayerInput[0].brake = PlayerInput[0].steering = 0.0f;
      SimulationStep();
    }
  }
  // The current waypoint course driven by DriveToward at up to `top` m/s,
  // in steps of 40 ms, until it is settled or `seconds` have passed; the
  // seconds driven.
  float DriveCourse(float top, float seconds) {
    auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
    if (!course) return 0.0f;
    AutoStruct& car = CarArray[PlayerCarIndex];
    FrameTime = 0.04f;
    float t = 0.0f;
    for (; t < seconds && course->State <= kObjectiveRunning && !(car.Flags & CF_Finished); t += FrameTime) {
      const int32_t k = std::clamp(course->Current, 0, ActiveRouteCount - 1);
      const bool stop = course->WaitTime > 0.0f || k == ActiveRouteCount - 1;
      DriveToward(car, PlayerInput[0], ActiveRoute[k].Pos,
                  k + 1 < ActiveRouteCount ? ActiveRoute[k + 1].Pos : nullptr, stop, top);
      SimulationStep();
    }
    return t;
  }
  // Driven to the place `at` and stopped there (at most `seconds`): true
  // once the car stands (1 m/s at most) within `reach` units of it.
  bool DriveToAndStop(const float* at, float reach, float seconds) {
    AutoStruct& car = CarArray[PlayerCarIndex];
    FrameTime = 0.04f;
    const auto standing = [&] {
      const float dx = at[0] - car.Pos[0], dz = at[2] - car.Pos[2];
      return car.State.Speed <= 1.0f && std::sqrt(dx * dx + dz * dz) < reach;
    };
    for (float t = 0.0f; t < seconds && RaceState == 1 && !standing(); t += FrameTime) {
      DriveToward(car, PlayerInput[0], at, nullptr, true, 20.0f);
      SimulationStep();
    }
    return standing();
  }

  std::unique_ptr<MissionsCasesData> career_;
  RaceSetup setup_;
};

// Mission 1's patrol driven as a person keeps to the road at up to 72 km/h:
// through its nine waypoints, to a stop at the last, with more than a third
// of its 90 s to spare; the free roam runs on.
TEST_F(MissionsE2ETest, MissionOneIsDrivenRoundItsCourseWithTimeToSpare) {
  ASSERT_TRUE(LoadMission(kCareerCaseId, 0, kFrontEndCareer)) << log_;
  EXPECT_EQ(RaceType, 20);
  EXPECT_EQ(CarCount, 2);
  EXPECT_EQ(RaceInfo.Mission, 1);
  EXPECT_EQ(RaceInfo.MissionID, 1);
  EXPECT_EQ(RaceInfo.CareerMission, 1);
  auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
  ASSERT_NE(course, nullptr) << log_;
  EXPECT_EQ(WaypointObjectiveMode, 2);
  EXPECT_EQ(ActiveRouteCount, 9);
  RunCountdown();
  const float driven = DriveCourse(20.0f, 90.0f);
  AutoStruct& car = CarArray[0];
  EXPECT_EQ(course->State, kObjectiveSucceeded)
      << "after " << driven << " s at " << car.Pos[0] << " " << car.Pos[2];
  EXPECT_GE(car.Race.TimeLeft, course->TimeLimit / 3.0f) << "passed after " << driven << " s";
  EXPECT_LT(car.Race.Damage, 1.0f) << "the course keeps to the road";
  EXPECT_EQ(RaceInfo.GoalStats[kGoalObjectiveWayPoint], 1);
  EXPECT_NE(log_.find("Mission 1: waypoint 8 passed"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Mission 1: objective state 2 (condition 0)"), std::string::npos) << log_;
  EXPECT_EQ(car.Flags & (CF_Out | CF_Finished), 0u) << "the free roam goes on";
}

// Mission 2's three stops along the harbour driven as mission 1's course:
// with more than a third of its race time of 70 s to spare; the script ends
// the race and the results judge it passed. Its waiting car stands at the
// depot, off the course, though a race on the circuit ran before (a
// free-mode race has no race line of its own, and the start of the last one
// lies on the harbour's side).
TEST_F(MissionsE2ETest, MissionTwoIsDrivenThroughTheDocksWithTimeToSpare) {
  SetRace({1, 2});
  RaceInfo.TrackNumber = 2;
  ASSERT_TRUE(LoadRace()) << log_;
  UnloadRace(0);
  ASSERT_TRUE(LoadMission(2, 0, kFrontEndCase)) << log_;
  const Waypoint& depot = WaypointTables.waypoints[WaypointTables.routes[8].FirstWaypoint];
  EXPECT_LT(std::hypot(CarArray[1].Pos[0] - depot.Pos[0], CarArray[1].Pos[2] - depot.Pos[2]), 80.0f)
      << CarArray[1].Pos[0] << " " << CarArray[1].Pos[2];
  EXPECT_EQ(RaceInfo.GoalEnabled[kGoalRaceTimeTotal], 1);
  EXPECT_EQ(RaceInfo.GoalValue[kGoalRaceTimeTotal], 700);
  auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
  ASSERT_NE(course, nullptr) << log_;
  EXPECT_EQ(ActiveRouteCount, 3);
  RunCountdown();
  const float driven = DriveCourse(20.0f, 70.0f);
  AutoStruct& car = CarArray[0];
  EXPECT_EQ(course->State, kObjectiveSucceeded) << "after " << driven << " s";
  EXPECT_TRUE(car.Flags & CF_Finished) << "the script ends the race";
  CompileRaceResults();
  EXPECT_EQ(setup_.MissionPassed, 1);
  EXPECT_EQ(setup_.GoalMet[kGoalRaceTimeTotal], 1);
  EXPECT_LE(setup_.GoalResults[kGoalRaceTimeTotal], RaceInfo.GoalValue[kGoalRaceTimeTotal] * 2 / 3)
      << "a third of the time to spare";
  EXPECT_EQ(log_.find("Mission 2: failed"), std::string::npos) << log_;
}

// Mission 3's waiting car rammed from behind at up to 72 km/h: it is wrecked
// while the player's car takes less than two thirds of the 50 damage
// allowed; the script ends the race and the results judge it passed.
TEST_F(MissionsE2ETest, MissionThreeWrecksTheWaitingCarWithDamageToSpare) {
  ASSERT_TRUE(LoadMission(2, 1, kFrontEndCase)) << log_;
  EXPECT_EQ(RaceInfo.GoalValue[kGoalMaxCarDamage], 50);
  auto* destroy = dynamic_cast<MissObj_Destroy*>(CurrentObjective);
  ASSERT_NE(destroy, nullptr) << log_;
  RunCountdown();
  AutoStruct& car = CarArray[0];
  const AutoStruct& target = CarArray[1];
  Rammer rammer;
  FrameTime = 0.04f;
  for (int s = 0; s < 1500 && destroy->State == kObjectiveRunning && !(car.Flags & CF_Finished); ++s) {
    rammer.Input(car, target, PlayerInput[0], 20.0f);
    SimulationStep();
    rammer.After(car, target);
  }
  EXPECT_EQ(destroy->State, kObjectiveSucceeded) << rammer.hits << " hits, damage " << car.Race.Damage;
  EXPECT_TRUE(target.Wrecked);
  EXPECT_LE(car.Race.Damage, float(RaceInfo.GoalValue[kGoalMaxCarDamage]) * 2.0f / 3.0f)
      << rammer.hits << " hits: a third of the damage to spare";
  EXPECT_TRUE(car.Flags & CF_Finished) << "the script ends the race";
  EXPECT_EQ(car.Flags & CF_Out, 0u);
  CompileRaceResults();
  EXPECT_EQ(setup_.MissionPassed, 1);
  EXPECT_EQ(setup_.GoalMet[kGoalMaxCarDamage], 1);
  EXPECT_EQ(setup_.GoalMet[kGoalObjectiveDestroy], 1);
}

// The career as the front end starts it ("Career and cases", then the
// career): the first released location, its area's map points, the first
// mission. The race loads and the countdown runs out.
class CareerStartTest : public MissionsE2ETest {
 protected:
  void SetUp() override {
    MissionsE2ETest::SetUp();
    savedHooks_ = g_CareerScriptHooks;
    Boxes().clear();
    g_CareerScriptHooks.showDialogText = [](const char* text, int32_t box, float) {
      Boxes().push_back(std::string(text) + " / " + std::to_string(box));
    };
    profile_.Reset();
    CurrentProfile = &profile_;
  }
  void TearDown() override {
    g_CareerScriptHooks = savedHooks_;
    CurrentProfile = nullptr;
    MissionsE2ETest::TearDown();
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  bool StartCareerRace() {
    career_ = std::make_unique<MissionsCasesData>(&data_);
    CurrentCareer = career_.get();
    CurrentRaceSetup = &setup_;
    career_->StartCareer(true);
    if (career_->MapPoints.empty() || setup_.FrontEndMode != kFrontEndCareer) return false;
    PreviousRaceInfo = RaceInfo;
    CopyRaceSetupToRaceInfo(setup_);
    StartRaceInfo = RaceInfo;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load()) return false;
    testsupport::SkipStartFlight();
    for (int s = 0; s < 400 && RaceState == 0; ++s) Drive(0.05f);
    return RaceState == 1;
  }
  Profile profile_;
  CareerScriptHooks savedHooks_;
  // One step of `dt` s with the player's throttle and brake as given.
  void Drive(float dt, float throttle = 0.0f, float brake = 0.0f) {
    FrameTime = dt;
    PlayerInput[0].throttle = throttle;
    PlayerInput[0].brake = brake;
    PlayerInput[0].steering = 0.0f;
    SimulationStep();
  }
};

// The first mission is driven: it runs on past its start and the car moves
// with the throttle; no change point or location fires at the start grid.
TEST_F(CareerStartTest, TheFirstMissionRunsAndIsDriven) {
  ASSERT_TRUE(StartCareerRace()) << log_;
  EXPECT_EQ(RaceInfo.CareerMission, 1);
  auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
  ASSERT_NE(course, nullptr) << log_;
  AutoStruct& car = CarArray[PlayerCarIndex];
  const float start[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  float fastest = 0.0f, clock = 0.0f;
  // 20 s of race time: throttle for 6 s, then the brake.
  for (int s = 0; s < 400; ++s) {
    Drive(0.05f, s < 120 ? 1.0f : 0.0f, s < 120 ? 0.0f : 1.0f);
    clock += 0.05f;
    fastest = std::max(fastest, car.State.Speed);
    ASSERT_EQ(RaceState, 1) << "the race ended after " << clock << " s, next location "
                            << career_->NextLocation << ", player at " << car.Pos[0] << " " << car.Pos[2]
                            << "\n"
                            << log_;
  }
  EXPECT_GT(fastest, 5.0f) << "the car drives";
  const float dx = car.Pos[0] - start[0], dz = car.Pos[2] - start[2];
  EXPECT_GT(std::sqrt(dx * dx + dz * dz), 100.0f);
  EXPECT_EQ(career_->NextLocation, -1);
  EXPECT_EQ(career_->PendingCase, -1);
  EXPECT_EQ(course->State, kObjectiveRunning);
  EXPECT_EQ(car.Flags & (CF_Finished | CF_Out), 0u);
  // The objective showed in the dialog text box.
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"Patrol the waypoints in 90 s. Marked places start cases. / 1"}));
}

// Left alone after the start, the player's car only rolls a little down
// the slope it starts on: the mission's waiting car stands clear of it.
TEST_F(CareerStartTest, TheWaitingCarStandsClearOfTheStart) {
  ASSERT_TRUE(StartCareerRace()) << log_;
  AutoStruct& car = CarArray[PlayerCarIndex];
  float fastest = 0.0f;
  for (int s = 0; s < 300; ++s) {
    Drive(0.05f);
    fastest = std::max(fastest, car.State.Speed);
  }
  EXPECT_LT(fastest, 4.0f) << "the player's car was pushed";
}

// Its course passed: the objective succeeds and the race runs on.
TEST_F(CareerStartTest, TheFirstMissionIsPassedAtItsLastWaypoint) {
  ASSERT_TRUE(StartCareerRace()) << log_;
  auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
  ASSERT_NE(course, nullptr) << log_;
  const int32_t count = ActiveRouteCount;
  ASSERT_GE(count, 2);
  for (int32_t k = std::max(course->Current, 0); k < count && course->State <= kObjectiveRunning; ++k) {
    const float at[3] = {ActiveRoute[k].Pos[0], ActiveRoute[k].Pos[1], ActiveRoute[k].Pos[2]};
    StepAt(at, 3);
  }
  EXPECT_EQ(course->State, kObjectiveSucceeded) << log_;
  EXPECT_NE(log_.find("Mission 1: objective state 2"), std::string::npos) << log_;
  EXPECT_EQ(RaceState, 1);
  EXPECT_EQ(CarArray[PlayerCarIndex].Flags & CF_Out, 0u);
}

// Standing still past the course's 90 s fails it.
TEST_F(CareerStartTest, TheFirstMissionFailsWhenItsTimeRunsOut) {
  ASSERT_TRUE(StartCareerRace()) << log_;
  auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
  ASSERT_NE(course, nullptr) << log_;
  int steps = 0;
  for (; steps < 1900 && course->State <= kObjectiveRunning; ++steps) Drive(0.05f, 0.0f, 1.0f);
  EXPECT_EQ(course->State, kObjectiveFailed) << log_;
  EXPECT_GE(steps, 1790) << "not before its time";
  // The script hears of it, the player sees the failure once; the
  // free-roam race goes on until the player leaves it.
  EXPECT_NE(log_.find("Mission 1: objective state 3"), std::string::npos) << log_;
  for (int s = 0; s < 40; ++s) Drive(0.05f);
  EXPECT_EQ(RaceInfo.GoalMessagePending, 0);
  EXPECT_EQ(RaceState, 1);
}

// Where the car stands against the free roam's roads: how far its middle
// lies beyond the asphalt of the nearest road (negative: that far inside
// its edge), and the cosine of its heading against that road's way (either
// way along it). Found by walking every road of the network.
struct OnTheRoads {
  float beyond;
  float along;
};
OnTheRoads WhereOnTheRoads(const AutoStruct& car) {
  OnTheRoads best{1e9f, 0.0f};
  float nearest = 1e9f;
  const Vec3 at{car.Pos[0], 0.0f, car.Pos[2]};
  const Vec3 forward = NormalizeSafe(Vec3{car.Rot[2], 0.0f, car.Rot[8]});
  for (int32_t s = 0; s < RoadNetwork.segmentCount; ++s) {
    const RoadSegment& segment = RoadNetwork.segments[s];
    if (segment.kind > 1) continue;
    for (int i = 0; i <= 400; ++i) {
      const float t = float(i) / 400.0f;
      Vec3 p = RoadCurvePoint(segment.start, t);
      p.y = 0.0f;
      const float d = Length(at - p);
      if (d >= nearest) continue;
      nearest = d;
      float profile[4];
      SampleLaneProfile(s, false, t, profile);
      const float half = std::max(std::fabs(profile[0]), std::fabs(profile[3]));
      Vec3 way = RoadCurveDerivative(segment.start, t);
      way.y = 0.0f;
      way = NormalizeSafe(way);
      const Vec3 side{way.z, 0.0f, -way.x};
      best = {std::fabs(Dot(at - p, side)) - half, std::fabs(Dot(forward, way))};
    }
  }
  return best;
}

// In the free roam a person who misses the first corner and drives on
// into the trees beyond it presses the reset key: the car is put back on
// the road, all of it on the asphalt and facing along the road, and stays
// there left alone.
TEST_F(CareerStartTest, TheResetKeyPutsACarThatMissedTheFirstCornerBackOnTheRoad) {
  ASSERT_TRUE(StartCareerRace()) << log_;
  AutoStruct& car = CarArray[PlayerCarIndex];
  // Straight on at full throttle along the loop's west side, past the
  // corner at its end and into what lies beyond.
  float farthest = -1e9f;
  for (int s = 0; s < 400; ++s) {
    Drive(0.05f, 1.0f);
    farthest = std::max(farthest, WhereOnTheRoads(car).beyond);
  }
  ASSERT_GT(farthest, 100.0f) << "the car left the road";
  for (int s = 0; s < 60; ++s) Drive(0.05f, 0.0f, 1.0f);
  ASSERT_GT(WhereOnTheRoads(car).beyond, 0.0f) << "the car stands off the road";
  PlayerInput[0].actions |= kActReset;
  PlayerInput[0].actionsChanged |= kActReset;
  Drive(0.05f);
  PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
  EXPECT_GT(car.Controls.ResetTimer, 0.0f) << "the key starts the countdown";
  for (int s = 0; s < 60; ++s) Drive(0.05f);
  const float halfWidth = car.Handling.LocalBox[3];
  OnTheRoads put = WhereOnTheRoads(car);
  EXPECT_LT(put.beyond, -halfWidth) << "put back at " << car.Pos[0] << " " << car.Pos[2];
  EXPECT_GT(put.along, 0.9f) << "put back facing off the road's way";
  for (int s = 0; s < 100; ++s) Drive(0.05f);
  put = WhereOnTheRoads(car);
  EXPECT_LT(put.beyond, -halfWidth) << "rolled off to " << car.Pos[0] << " " << car.Pos[2];
}

TEST_F(MissionsE2ETest, MissionTwoRunsOutOfTime) {
  ASSERT_TRUE(LoadMission(2, 0, kFrontEndCase)) << log_;
  EXPECT_EQ(RaceInfo.GoalEnabled[kGoalRaceTimeTotal], 1);
  ASSERT_NE(dynamic_cast<MissObj_WayPoint*>(CurrentObjective), nullptr) << log_;
  // The player stands on the grid: the race time runs from the end of the
  // countdown (the free mode has no race line to start a lap at).
  AutoStruct& car = CarArray[0];
  const float grid[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  for (int s = 0; s < 1600 && !(car.Flags & CF_Finished); ++s) StepAt(grid, 1);
  EXPECT_NE(log_.find("Mission 2: failed, TimeOut"), std::string::npos) << log_;
  size_t reports = 0;
  for (size_t at = log_.find("Mission 2: failed,"); at != std::string::npos;
       at = log_.find("Mission 2: failed,", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << "reported once";
  EXPECT_TRUE(car.Flags & CF_Finished);
  EXPECT_TRUE(car.Flags & CF_Out);
  EXPECT_GE(car.Race.DrivingTime, 70.0f);
  EXPECT_LT(car.Race.DrivingTime, 70.3f);
  EXPECT_EQ(CurrentObjective->State, kObjectiveFailed) << "the failure message fails the running course";
}

TEST_F(MissionsE2ETest, MissionThreeFailsOnThePlayersDamage) {
  ASSERT_TRUE(LoadMission(2, 1, kFrontEndCase)) << log_;
  EXPECT_EQ(GameSwitches.DamageOn, 1);
  ASSERT_NE(dynamic_cast<MissObj_Destroy*>(CurrentObjective), nullptr) << log_;
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  // The player's car put 8 m beside the computer car, facing its side, and
  // sent into it at 80 km/h, again until the damage breaks the limit (side
  // hits leave the other car's engine whole, so it is not wrecked first).
  AutoStruct& car = CarArray[0];
  AutoStruct& other = CarArray[1];
  for (int run = 0; run < 12 && !(car.Flags & CF_Finished); ++run) {
    const Vec3 side = NormalizeSafe(Vec3{other.Rot[0], 0.0f, other.Rot[6]});
    const Vec3 f = side * -1.0f;
    const float facing[9] = {f.z, 0.0f, f.x, 0.0f, 1.0f, 0.0f, -f.x, 0.0f, f.z};
    std::copy(facing, facing + 9, car.Rot);
    car.Pos[0] = other.Pos[0] + side.x * 80.0f;
    car.Pos[2] = other.Pos[2] + side.z * 80.0f;
    PushCarStateToBody(&car.Body);
    car.Body.linearVelocity = f * (80.0f / 3.6f);
    for (int s = 0; s < 60 && !(car.Flags & CF_Finished); ++s) SimulationStep();
  }
  EXPECT_TRUE(car.Flags & CF_Finished) << "damage " << car.Race.Damage;
  EXPECT_TRUE(car.Flags & CF_Out);
  EXPECT_GT(car.Race.Damage, 50.0f);
  EXPECT_NE(log_.find("Mission goals: MaxDamagePlayer"), std::string::npos) << log_;
  EXPECT_NE(RaceEventFlags & kRaceEventOwnDamage, 0u);
}

// A Contact objective set by the mission's script on the career's other
// car: the player's car held beside it, wholly inside the zone the race's
// zone model gives, for the hold time passes it; held further out it does
// not count.
TEST_F(MissionsE2ETest, HeldBesideTheTargetForTheHoldTimeAContactObjectivePasses) {
  ASSERT_TRUE(LoadMission(kCareerCaseId, 0, kFrontEndCareer)) << log_;
  AutoStruct& car = CarArray[0];
  const float grid[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  for (int s = 0; s < 200 && RaceState != 1; ++s) StepAt(grid, 1);
  ASSERT_EQ(RaceState, 1) << "the countdown is over";
  lua_State* L = g_ScriptWorld.State;
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(luaL_dostring(L, "RaceInfos:SetObjective('Contact', 1, 1, 120)"), 0) << lua_tostring(L, -1);
  auto* contact = dynamic_cast<MissObj_Contact*>(CurrentObjective);
  ASSERT_NE(contact, nullptr) << log_;
  StepAt(grid, 1);
  ASSERT_EQ(contact->State, kObjectiveRunning);
  EXPECT_FLOAT_EQ(contact->ContactSize, 1.2f);
  const AutoStruct& target = CarArray[1];
  // The zone's centre on the target's side: the player's half width scaled,
  // the target's half width and 3 units out along its first axis.
  const float out = car.Handling.LocalBox[3] * 1.2f + target.Handling.LocalBox[3] + 3.0f;
  auto holdAt = [&](float distance, int steps) {
    const float at[3] = {target.Pos[0] + distance * target.Rot[0], target.Pos[1] + distance * target.Rot[3],
                         target.Pos[2] + distance * target.Rot[6]};
    std::copy(target.Rot, target.Rot + 9, car.Rot);
    PushCarStateToBody(&car.Body);
    for (int s = 0; s < steps && contact->State == kObjectiveRunning; ++s) StepAt(at, 1);
  };
  holdAt(out + 8.0f, 60);
  EXPECT_EQ(contact->State, kObjectiveRunning) << "outside the zone";
  EXPECT_EQ(contact->HoldTimer, 0.0f);
  holdAt(out, 5);
  EXPECT_EQ(contact->Condition, 1) << "inside the zone";
  EXPECT_GT(contact->HoldTimer, 0.0f);
  holdAt(out, 40);
  EXPECT_EQ(contact->State, kObjectiveSucceeded) << log_;
  EXPECT_EQ(RaceInfo.GoalStats[kGoalObjectiveContact], 1);
}

// Mission 4, the one mission of the case "Dock Call": its script reads the
// career through MissionData, shows its radio call in the dialog text box
// (the game option is on in a new profile) and finishes the race by itself.
TEST_F(MissionsE2ETest, MissionFourCallsOverTheRadioAndFinishesByItself) {
  Profile profile;
  profile.Reset();
  CurrentProfile = &profile;
  const CareerScriptHooks saved = g_CareerScriptHooks;
  static std::vector<std::string> boxes;
  boxes.clear();
  g_CareerScriptHooks.showDialogText = [](const char* text, int32_t box, float seconds) {
    boxes.push_back(std::string(text) + " / " + std::to_string(box) + " / " + std::to_string(int(seconds)));
  };
  ASSERT_TRUE(LoadMission(3, 0, kFrontEndCase)) << log_;
  EXPECT_EQ(career_->Case, 3);
  EXPECT_EQ(career_->Mission, 4);
  EXPECT_NE(log_.find("Mission 4: the radio call, case 3 at difficulty 0"), std::string::npos) << log_;
  AutoStruct& car = CarArray[0];
  const float grid[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  for (int s = 0; s < 400 && !(car.Flags & CF_Finished); ++s) StepAt(grid, 1);
  g_CareerScriptHooks = saved;
  CurrentProfile = nullptr;
  EXPECT_TRUE(car.Flags & CF_Finished) << log_;
  EXPECT_EQ(car.Flags & CF_Out, 0u);
  EXPECT_NE(log_.find("Mission 4: done"), std::string::npos) << log_;
  EXPECT_EQ(boxes, (std::vector<std::string>{"Dispatch: all quiet at the docks. Come back in. / 0 / 3"}));
}

// In the career the mission flow ends the race: once a mission script asks
// for the next case, the player's car is finished and the race ends. Until
// then the career race runs on; outside the career the same call is inert.
class MissionFlowTest : public MissionsE2ETest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(MissionFlowTest, ACaseStartAskedForByTheScriptEndsOnlyTheCareerRace) {
  const int32_t mode = GetParam();
  ASSERT_TRUE(LoadMission(kCareerCaseId, 0, mode)) << log_;
  ASSERT_NE(g_ScriptWorld.State, nullptr);
  AutoStruct& car = CarArray[0];
  const float grid[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  for (int s = 0; s < 200 && RaceState != 1; ++s) StepAt(grid, 1);
  ASSERT_EQ(RaceState, 1) << "the countdown is over";
  StepAt(grid, 20);
  ASSERT_EQ(RaceState, 1) << "the race runs on by itself";
  ASSERT_EQ(luaL_dostring(g_ScriptWorld.State, "MissionData:StartCase(3, 2, false)"), 0)
      << lua_tostring(g_ScriptWorld.State, -1);
  StepAt(grid, 2);
  if (mode == kFrontEndCareer) {
    EXPECT_EQ(career_->PendingCase, career_->FindCase(3));
    EXPECT_EQ(RaceState, 2) << "the race ends on the mission result";
    EXPECT_TRUE(car.Flags & CF_Finished);
  } else {
    EXPECT_EQ(career_->PendingCase, -1);
    EXPECT_EQ(RaceState, 1) << "outside the career the race runs on";
    EXPECT_FALSE(car.Flags & CF_Finished);
  }
}

INSTANTIATE_TEST_SUITE_P(FrontEndModes, MissionFlowTest, ::testing::Values(kFrontEndCareer, kFrontEndCase));

// The career as a person plays it, with its front end: the free roam's
// marked place starts the case that begins there (stop at it, the race ends,
// the front end loads the case's first mission); the case's missions follow
// one another through the results; its end releases the place where the
// next case begins, which the next free roam marks.
class CareerE2ETest : public MissionsE2ETest {
 protected:
  void SetUp() override {
    MissionsE2ETest::SetUp();
    if (!demoCwd_) return;
    ForgetUserDataFolder();
    fe_ = std::make_unique<FE_Interface>();
    Profile_New(*fe_, "Sam");
    fe_->menuArea = kMenuAreaCases;
  }
  void TearDown() override {
    fe_.reset();
    ForgetUserDataFolder();
    MissionsE2ETest::TearDown();
  }
  // The engine's notifications, handled as the front end's frame does.
  void HandleNotifications() {
    FE_Notification n;
    while (TakeNotification(&n)) fe_->EngineNotification(n.Name.c_str(), n.Value);
  }
  // `seconds` of front-end updates (the screens' timers, the saving notice).
  void Screens(float seconds) {
    for (float t = 0.0f; t < seconds; t += 0.1f) fe_->UpdateGui(0.1f);
  }
  // The confirm button of the keyboard's pad, pressed and released once the
  // screen has settled.
  void Confirm() {
    Screens(2.0f);
    fe_->controller->currentButtons[1] = QorGui::ButtonBit(QorGui::kButtonConfirm);
    fe_->controller->Update(0.01f);
    fe_->controller->currentButtons[1] = 0;
    fe_->controller->Update(0.01f);
  }
  template <class T>
  bool Shows() const {
    return QorGui::FindInTree<T>(fe_->root) != nullptr;
  }
  // The race the loading screen started, loaded (a race on the scenario
  // that stands restarts in place in the next engine frames), past the
  // start flight and the countdown.
  bool RaceUp() {
    testsupport::WaitForRaceLoader();
    for (int f = 0; f < 3; ++f) {
      clock_.AdvanceMs(40);
      EngineFrame();
    }
    HandleNotifications();
    if (!RaceLoaded.load() || Shows<FE_Loading1>()) return false;
    testsupport::SkipStartFlight();
    GameSwitches.DrivetrainSwitch2 = 1;
    RunCountdown();
    return RaceState == 1;
  }
  // Standing steps until the race has ended and told the front end.
  bool RaceEnds() {
    for (int s = 0; s < 500; ++s) {
      for (const FE_Notification& n : EngineLink.Notifications)
        if (n.Name == "QuitRace") return true;
      PlayerInput[0].throttle = PlayerInput[0].steering = 0.0f;
      PlayerInput[0].brake = 1.0f;
      SimulationStep();
    }
    return false;
  }
  // The free roam's place `location`: where its map point stands.
  const float* Place(int32_t location) const {
    for (const MapPoint& p : fe_->career->MapPoints)
      if (p.Location == location)
        return WaypointTables.waypoints[WaypointTables.routes[p.Route].FirstWaypoint].Pos;
    return nullptr;
  }
  bool Marked(int32_t location) const {
    for (const MapPoint& p : fe_->career->MapPoints)
      if (p.Location == location) return p.Marked && p.Released;
    return false;
  }
  // Along the road (through `via`, world x and z) to `location`'s place,
  // and a stop there.
  bool DriveToPlace(std::initializer_list<std::array<float, 2>> via, int32_t location) {
    const float* at = Place(location);
    if (!at) return false;
    AutoStruct& car = CarArray[PlayerCarIndex];
    for (const auto& v : via) {
      const float point[3] = {v[0], car.Pos[1], v[1]};
      for (float t = 0.0f; t < 60.0f; t += FrameTime) {
        DriveToward(car, PlayerInput[0], point, at, false, 20.0f);
        SimulationStep();
        const float dx = point[0] - car.Pos[0], dz = point[2] - car.Pos[2];
        if (std::sqrt(dx * dx + dz * dz) < 60.0f) break;
      }
    }
    return DriveToAndStop(at, 40.0f, 60.0f);
  }

  std::unique_ptr<FE_Interface> fe_;
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
};

TEST_F(CareerE2ETest, TheFreeRoamsPlacesLeadThroughTheHarbourHeistToTheNextCase) {
  MissionsCasesData& career = *fe_->career;
  // A new career, from the main menu: the free roam at the first location.
  career.StartCareer(true);
  FE_Loading1::Create(fe_->root);
  ASSERT_TRUE(RaceUp()) << log_;
  EXPECT_EQ(career.Case, kCareerCaseId);
  EXPECT_EQ(RaceInfo.CareerMission, 1);
  EXPECT_TRUE(Marked(1)) << "the harbour gate starts the harbour heist";
  EXPECT_FALSE(Marked(2)) << "the market square is not released yet";

  // Stopped at the harbour gate: the case starts.
  ASSERT_TRUE(DriveToPlace({}, 1)) << log_;
  ASSERT_TRUE(RaceEnds()) << log_;
  EXPECT_NE(log_.find("Mission 1: location 1 starts case 2"), std::string::npos) << log_;
  HandleNotifications();
  EXPECT_EQ(career.Case, 2);
  EXPECT_EQ(career.Mission, 2) << "the docks";
  EXPECT_EQ(fe_->raceSetup.FrontEndMode, kFrontEndCase);
  EXPECT_EQ(career.Current()->Difficulty, 1) << "the script asked for the middle difficulty";
  ASSERT_TRUE(Shows<FE_Loading1>());

  // Mission 2, the docks: driven, passed; the results lead to mission 3.
  ASSERT_TRUE(RaceUp()) << log_;
  ASSERT_NE(dynamic_cast<MissObj_WayPoint*>(CurrentObjective), nullptr);
  DriveCourse(20.0f, 70.0f);
  ASSERT_TRUE(RaceEnds()) << log_;
  HandleNotifications();
  ASSERT_TRUE(Shows<FE_RaceResults>());
  EXPECT_EQ(fe_->raceSetup.MissionPassed, 1);
  Confirm();
  EXPECT_EQ(career.Mission, 3) << "the night run";
  Screens(2.0f);  // the profile is saved, then the race loads
  ASSERT_TRUE(Shows<FE_Loading1>());

  // Mission 3, the night run: the waiting car rammed until it is wrecked.
  ASSERT_TRUE(RaceUp()) << log_;
  ASSERT_NE(dynamic_cast<MissObj_Destroy*>(CurrentObjective), nullptr);
  Rammer rammer;
  AutoStruct& car = CarArray[0];
  for (int s = 0; s < 1500 && !(car.Flags & CF_Finished); ++s) {
    rammer.Input(car, CarArray[1], PlayerInput[0], 20.0f);
    SimulationStep();
    rammer.After(car, CarArray[1]);
  }
  ASSERT_TRUE(RaceEnds()) << log_;
  HandleNotifications();
  ASSERT_TRUE(Shows<FE_RaceResults>());
  EXPECT_EQ(fe_->raceSetup.MissionPassed, 1);
  Confirm();
  // The case is solved; it releases the market square.
  ASSERT_TRUE(Shows<FE_CaseDone>());
  EXPECT_GE(career.Current()->DoneIndex, 0);
  EXPECT_TRUE(career.IsLocationReleased(2));
  Confirm();
  ASSERT_TRUE(Shows<FE_CasesMain>());

  // Back into the free roam from the case menu, as a person goes: the
  // career, its location, the car.
  Confirm();
  ASSERT_TRUE(Shows<FE_TargetSel1>());
  Confirm();
  ASSERT_TRUE(Shows<FE_CarSel1>());
  Confirm();
  EXPECT_EQ(career.Case, kCareerCaseId);
  ASSERT_TRUE(RaceUp()) << log_;
  EXPECT_FALSE(Marked(1)) << "the harbour heist is solved";
  EXPECT_TRUE(Marked(2)) << "the market square starts the next case";

  // Along the harbour's side and round the corner to the market square.
  ASSERT_TRUE(DriveToPlace({{1500.0f, -1848.0f}, {1760.0f, -1760.0f}, {1848.0f, -1500.0f}}, 2)) << log_;
  ASSERT_TRUE(RaceEnds()) << log_;
  EXPECT_NE(log_.find("Mission 1: location 2 starts case 3"), std::string::npos) << log_;
  HandleNotifications();
  EXPECT_EQ(career.Case, 3);
  EXPECT_EQ(career.Mission, 4) << "the radio call";
  ASSERT_TRUE(Shows<FE_Loading1>());
  ASSERT_TRUE(RaceUp()) << log_;
  EXPECT_NE(log_.find("Mission 4: the radio call, case 3"), std::string::npos) << log_;
}

// The main menu's question before a new career ("play the special case
// first?") answered yes: the special case's briefing plays, ends by itself,
// and closes as a solved case that leads to the case menu, where the career
// starts; the briefing counts for no completion.
TEST_F(CareerE2ETest, TheFirstQuestionOfANewCareerPlaysTheBriefing) {
  MissionsCasesData& career = *fe_->career;
  fe_->menuArea = kMenuAreaMain;
  FE_MainDialog::Create(fe_->root);
  Confirm();  // career and cases
  ASSERT_TRUE(Shows<FE_Requester1>());
  Confirm();  // yes, the special case first
  EXPECT_EQ(career.Case, kSpecialCaseId);
  EXPECT_EQ(career.Mission, 5);
  EXPECT_EQ(fe_->raceSetup.FrontEndMode, kFrontEndCase);
  ASSERT_TRUE(RaceUp()) << log_;
  ASSERT_TRUE(RaceEnds()) << log_;
  EXPECT_NE(log_.find("Mission 5: done"), std::string::npos) << log_;
  HandleNotifications();
  ASSERT_TRUE(Shows<FE_RaceResults>());
  EXPECT_EQ(fe_->raceSetup.MissionPassed, 1);
  Confirm();
  ASSERT_TRUE(Shows<FE_CaseDone>());
  EXPECT_EQ(career.GetCompletionPercent(), 0);
  Confirm();
  EXPECT_TRUE(Shows<FE_CasesMain>());
  EXPECT_EQ(career.NewCareer, 0) << "asked once";
}

// A mission whose scripts cannot load, as on a machine so slow that every
// compile runs out of its time (here the budget's clock leaps 3 s at every
// look while the mission loads): the loader names the script in the log,
// the race it would start does not load, the front end says "The game data
// could not be read." and goes back to the main menu, and nothing is lost:
// the saved profile is as it was, and the career starts as before.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[entry.path().string()] = text.str();
  }
  return files;
}

int64_t g_LeapNs = 0;
int64_t LeapingClock() {
  return g_LeapNs += 3000000000;
}

TEST_F(CareerE2ETest, AMissionWhoseScriptCannotLoadLeadsBackToTheMenusWithNothingLost) {
  MissionsCasesData& career = *fe_->career;
  const auto saved = FilesUnder(home_.path());
  ASSERT_FALSE(saved.empty()) << "the new profile was saved";
  fe_->menuArea = kMenuAreaMain;
  FE_MainDialog::Create(fe_->root);
  Confirm();  // career and cases
  ASSERT_TRUE(Shows<FE_Requester1>());
  SetScriptBudgetClock(LeapingClock);
  Confirm();  // yes, the special case first: its mission loads
  SetScriptBudgetClock(nullptr);
  EXPECT_EQ(career.Mission, 5);
  EXPECT_NE(log_.find("Script Missions\\m05.lua does not compile: compiling took longer than 2000 ms and was "
                      "stopped"),
            std::string::npos)
      << log_;
  EXPECT_FALSE(RaceUp());
  EXPECT_FALSE(RaceLoaded.load());
  ASSERT_TRUE(Shows<FE_BadDisc>()) << log_;
  EXPECT_NE(log_.find("FE_Loading1: the race could not be loaded"), std::string::npos) << log_;
  Confirm();
  EXPECT_TRUE(Shows<FE_MainDialog>());
  EXPECT_FALSE(Shows<FE_BadDisc>());
  EXPECT_EQ(FilesUnder(home_.path()), saved) << "the saved profile is untouched";
  EXPECT_EQ(career.GetCompletionPercent(), 0);
  // The career goes on as before: its first mission loads and runs.
  career.StartCareer(true);
  FE_Loading1::Create(fe_->root);
  ASSERT_TRUE(RaceUp()) << log_;
  EXPECT_EQ(RaceInfo.CareerMission, 1);
}

}  // namespace
