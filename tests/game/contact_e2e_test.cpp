// Contacts on the demo race with the real load, the hooks WinMain installs
// and the step: a hit-count hit reaches the objective and the hit counts, a
// knocked prop pays its points to the car that knocked it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "cars/car_body_state.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "race_load_fixture.h"
#include "script/objectives.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "world/props.h"

namespace {

class ContactE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    CurrentObjective = nullptr;
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
  // Loads the race and lets the cars go.
  bool Start() {
    if (!LoadDemoRace({1, 2})) return false;
    GameSwitches.DamageOn = 1;
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
    FrameTime = 0.02f;
    return true;
  }
  // Turns the player's car where it stands to face `to` (body units), sends
  // it there at 80 km/h (the tyres hold it to its heading) and steps until
  // `done` or 150 steps.
  template <typename Done>
  bool DriveAt(Vec3 to, Done done) {
    AutoStruct& car = CarArray[0];
    Vec3 d = to - car.Body.position;
    d.y = 0.0f;
    const Vec3 f = NormalizeSafe(d);
    const float facing[9] = {f.z,  0.0f, f.x,  0.0f, 1.0f,
                             0.0f, -f.x, 0.0f, f.z};  // columns right, up, heading
    std::copy(facing, facing + 9, car.Rot);
    PushCarStateToBody(&car.Body);
    car.Body.linearVelocity = f * (80.0f / 3.6f);
    for (int step = 0; step < 150; ++step) {
      SimulationStep();
      if (done()) return true;
    }
    return false;
  }
};

struct NotingObjective : BaseMissObjective {
  int32_t GetGoalIndex() const override { return -1; }
  std::vector<std::array<float, 3>> seen;
  void OnCarCollision(int32_t a, int32_t b, float strength) override {
    seen.push_back({float(a), float(b), strength});
  }
};

TEST_F(ContactE2ETest, AHitCountHitReachesTheObjectiveAndCounts) {
  ASSERT_TRUE(Start()) << log_;
  ASSERT_GE(CarCount, 2);
  NotingObjective objective;
  CurrentObjective = &objective;
  RaceInfo.HitCountMode = 1;
  RaceInfo.HitCountTarget = 1;
  AutoStruct& car = CarArray[0];
  AutoStruct& other = CarArray[1];
  // A hit counts between two moving cars: the hauler, towing its loaded
  // tanker, gets rolling off the grid first (the coupe held on its brakes).
  PlayerInput[0].brake = 1.0f;
  for (int step = 0; step < 250 && other.State.Speed < 2.0f; ++step) SimulationStep();
  PlayerInput[0].brake = 0.0f;
  ASSERT_GE(other.State.Speed, 2.0f) << "the hauler should have set off";
  ASSERT_TRUE(DriveAt(other.Body.position, [&] { return car.Contacts.OpponentHits[1] > 0; }))
      << "the cars should have met";
  EXPECT_EQ(other.Contacts.OpponentHits[0], car.Contacts.OpponentHits[1]);
  ASSERT_FALSE(objective.seen.empty());
  const auto& first = objective.seen.front();
  EXPECT_EQ(first[0] + first[1], 1.0f) << "cars 0 and 1";
  EXPECT_GE(first[2], 0.6f);
}

TEST_F(ContactE2ETest, AKnockedPropPaysTheCarThatKnockedIt) {
  ASSERT_TRUE(Start()) << log_;
  AutoStruct& car = CarArray[0];
  // A loose wheel-sized prop on the car's way, worth 500 points.
  const Vec3 ahead = car.Body.position + Row(car.Body.rotation, 2) * 1.5f;
  SinglePylon* prop = SpawnPylon(-1, car.Models.WheelModels[0], -1, ahead.x * 10.0f, ahead.y * 10.0f,
                                 ahead.z * 10.0f, IdentityMat3(), 1.0f);
  ASSERT_NE(prop, nullptr);
  prop->points = prop->remainingPoints = 500;
  PropStateToBody(prop);
  // It drops onto the road first (a fall nobody caused pays nobody), the
  // car held on its brakes.
  PlayerInput[0].brake = 1.0f;
  for (int step = 0; step < 25; ++step) SimulationStep();
  PlayerInput[0].brake = 0.0f;
  const int32_t left = prop->remainingPoints;
  const int32_t before = car.Rules.CarPoints;
  ASSERT_TRUE(DriveAt(prop->body.position, [&] { return prop->remainingPoints < left; }))
      << "the car should have hit the prop";
  EXPECT_EQ(prop->responsibleCar, 0);
  EXPECT_GE(car.Rules.CarPoints - before, left - prop->remainingPoints);
}

}  // namespace
