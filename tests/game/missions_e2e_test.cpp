// The demo career's four missions played through: the mission loader runs
// the case's script into the race setup, the setup becomes the race, the
// race loads with the mission state and its objectives, and the simulation
// step judges them: mission 1's course succeeds, mission 2 fails on its time
// limit, mission 3 on the player's damage, mission 4 ends by itself.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/waypoints.h"
#include "cars/car_body_state.h"
#include "game/frame_order.h"
#include "race/race_handover.h"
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

namespace {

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

  std::unique_ptr<MissionsCasesData> career_;
  RaceSetup setup_;
};

TEST_F(MissionsE2ETest, MissionOneDrivesTheCourse) {
  ASSERT_TRUE(LoadMission(kCareerCaseId, 0, kFrontEndCareer)) << log_;
  EXPECT_EQ(RaceType, 20);
  EXPECT_EQ(CarCount, 2);
  EXPECT_EQ(RaceInfo.Mission, 1);
  EXPECT_EQ(RaceInfo.MissionID, 1);
  EXPECT_EQ(RaceInfo.CareerMission, 1);
  auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
  ASSERT_NE(course, nullptr) << log_;
  EXPECT_EQ(WaypointObjectiveMode, 2);
  // Standing at each waypoint in turn passes it; the last ends the course.
  ASSERT_GE(ActiveRouteCount, 2);
  AutoStruct& car = CarArray[0];
  const int32_t count = ActiveRouteCount;
  for (int32_t k = std::max(course->Current, 0); k < count && course->State <= kObjectiveRunning; ++k) {
    const float at[3] = {ActiveRoute[k].Pos[0], ActiveRoute[k].Pos[1], ActiveRoute[k].Pos[2]};
    StepAt(at, 3);
  }
  EXPECT_EQ(course->State, kObjectiveSucceeded);
  EXPECT_EQ(RaceInfo.GoalStats[kGoalObjectiveWayPoint], 1);
  EXPECT_NE(log_.find("Mission 1: waypoint 1 passed"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Mission 1: objective state 2 (condition 0)"), std::string::npos) << log_;
  EXPECT_EQ(car.Flags & CF_Out, 0u) << "the mission did not fail";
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
    ASSERT_EQ(RaceState, 1) << "the race ended after " << clock << " s, next location " << career_->NextLocation << ", player at " << car.Pos[0] << " " << car.Pos[2] << "\n" << log_;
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
            (std::vector<std::string>{"Patrol: drive through the ring's four waypoints within a minute. / 0"}));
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

// Standing still past the course's minute fails it.
TEST_F(CareerStartTest, TheFirstMissionFailsWhenItsMinuteRunsOut) {
  ASSERT_TRUE(StartCareerRace()) << log_;
  auto* course = dynamic_cast<MissObj_WayPoint*>(CurrentObjective);
  ASSERT_NE(course, nullptr) << log_;
  int steps = 0;
  for (; steps < 1300 && course->State <= kObjectiveRunning; ++steps) Drive(0.05f, 0.0f, 1.0f);
  EXPECT_EQ(course->State, kObjectiveFailed) << log_;
  EXPECT_GE(steps, 1190) << "not before the minute";
  // The script hears of it, the player sees the failure once; the
  // free-roam race goes on until the player leaves it.
  EXPECT_NE(log_.find("Mission 1: objective state 3"), std::string::npos) << log_;
  for (int s = 0; s < 40; ++s) Drive(0.05f);
  EXPECT_EQ(RaceInfo.GoalMessagePending, 0);
  EXPECT_EQ(RaceState, 1);
}

TEST_F(MissionsE2ETest, MissionTwoRunsOutOfTime) {
  ASSERT_TRUE(LoadMission(2, 0, kFrontEndCase)) << log_;
  EXPECT_EQ(RaceInfo.GoalEnabled[kGoalRaceTimeTotal], 1);
  ASSERT_NE(dynamic_cast<MissObj_WayPoint*>(CurrentObjective), nullptr) << log_;
  // The player stands on the grid: the race time runs from the end of the
  // countdown (the free mode has no race line to start a lap at).
  AutoStruct& car = CarArray[0];
  const float grid[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  for (int s = 0; s < 400 && !(car.Flags & CF_Finished); ++s) StepAt(grid, 1);
  EXPECT_NE(log_.find("Mission 2: failed, TimeOut"), std::string::npos) << log_;
  size_t reports = 0;
  for (size_t at = log_.find("Mission 2: failed,"); at != std::string::npos;
       at = log_.find("Mission 2: failed,", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << "reported once";
  EXPECT_TRUE(car.Flags & CF_Finished);
  EXPECT_TRUE(car.Flags & CF_Out);
  EXPECT_GE(car.Race.DrivingTime, 3.0f);
  EXPECT_LT(car.Race.DrivingTime, 3.3f);
  EXPECT_EQ(CurrentObjective->State, kObjectiveFailed) << "the failure message fails the running course";
}

TEST_F(MissionsE2ETest, MissionThreeFailsOnThePlayersDamage) {
  ASSERT_TRUE(LoadMission(2, 1, kFrontEndCase)) << log_;
  EXPECT_EQ(GameSwitches.DamageOn, 1);
  ASSERT_NE(dynamic_cast<MissObj_Destroy*>(CurrentObjective), nullptr) << log_;
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  // The player's car turned toward the computer car and sent into it at
  // 80 km/h, again until the damage breaks the limit.
  AutoStruct& car = CarArray[0];
  AutoStruct& other = CarArray[1];
  for (int run = 0; run < 6 && !(car.Flags & CF_Finished); ++run) {
    Vec3 d = other.Body.position - car.Body.position;
    d.y = 0.0f;
    const Vec3 f = NormalizeSafe(d);
    const float facing[9] = {f.z, 0.0f, f.x, 0.0f, 1.0f, 0.0f, -f.x, 0.0f, f.z};
    std::copy(facing, facing + 9, car.Rot);
    PushCarStateToBody(&car.Body);
    car.Body.linearVelocity = f * (80.0f / 3.6f);
    for (int s = 0; s < 60 && !(car.Flags & CF_Finished); ++s) SimulationStep();
  }
  EXPECT_TRUE(car.Flags & CF_Finished) << "damage " << car.Race.Damage;
  EXPECT_TRUE(car.Flags & CF_Out);
  EXPECT_GT(car.Race.Damage, 5.0f);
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

}  // namespace
