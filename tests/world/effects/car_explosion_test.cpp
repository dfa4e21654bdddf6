// The car explosion sequence: when a started car blows up on land or over
// water, what it does to the car and its trailer, and the start rule of
// race control.
#include <gtest/gtest.h>

#include <vector>

#include "effects_fixture.h"
#include "physics/world.h"
#include "race/car_resets.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "world/effects/car_explosion.h"
#include "world/effects/explosions.h"
#include "world/world_hooks.h"

namespace {

// The hooks put into g_WorldHooks log the car and trailer numbers they are called with here, so a
// test can check both which effects were asked for and for whom. The hook lambdas capture nothing
// and reach the running test's record through g_Calls, which is valid only between SetUp and
// TearDown. Each test starts a sequence on car 3, steps it by FrameTime and then compares this
// record, the car's fields and ExplosionList.
struct Calls {
  std::vector<int> wrecked, carParts, trailerParts, trailerFire;
  float trailerSeconds = 0;
};
Calls* g_Calls = nullptr;

class CarExplosionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Calls = &calls_;
    g_WorldHooks.wreckCar = [](int32_t car) { g_Calls->wrecked.push_back(car); };
    g_WorldHooks.breakAllCarParts = [](int32_t car, float) { g_Calls->carParts.push_back(car); };
    g_WorldHooks.breakAllTrailerParts = [](int32_t t, float) { g_Calls->trailerParts.push_back(t); };
    g_WorldHooks.setTrailerFire = [](int32_t t, float seconds) {
      g_Calls->trailerFire.push_back(t);
      g_Calls->trailerSeconds = seconds;
    };
    // The cars are global and outlive a test, so every slot is reset before car 3 gets its
    // position.
    for (int c = 0; c < kCarSlots; ++c) effects_fixture::ResetCarForEffects(CarArray[c], c);
    car_.Pos[0] = 100, car_.Pos[1] = 5, car_.Pos[2] = -40;
    ExplosionList.Count = 0;
  }
  void TearDown() override {
    // The hooks go first, since they write through g_Calls, which is cleared below.
    g_WorldHooks = WorldHooks{};
    ExplosionList.Count = 0;
    FrameTime = 0;
    for (int c = 0; c < kCarSlots; ++c) effects_fixture::ResetCarForEffects(CarArray[c], c);
    g_Calls = nullptr;
  }
  // Steps of `dt` until the sequence is over; the time it took.
  float RunUntilDone(float dt) {
    float t = 0;
    FrameTime = dt;
    // The cap of 1000 steps ends the loop even if the sequence never finishes; the time returned
    // then fails the caller's check.
    for (int i = 0; i < 1000 && car_.Effects.ExplosionStep >= kExplosionStarted &&
                    car_.Effects.ExplosionStep < kExplosionWaterDone;
         ++i) {
      UpdateCarExplosion(&car_);
      t += dt;
    }
    return t;
  }
  AutoStruct& car_ = CarArray[3];
  Calls calls_;
};

TEST_F(CarExplosionTest, OnLandTheCarBlowsUpAtOnceOrAfterItsDelay) {
  StartCarExplosion(&car_, 0.0f);
  EXPECT_EQ(car_.Race.Outcome, 1);
  FrameTime = 0.02f;
  // With no delay, a single update does everything checked below.
  UpdateCarExplosion(&car_);  // the first step after the start
  EXPECT_EQ(car_.Effects.ExplosionStep, kExplosionLandDone);
  ASSERT_EQ(ExplosionList.Count, 1);
  const ExplosionRecord& e = ExplosionList.Records[0];
  EXPECT_EQ(e.Cursor, ExplosionTemplateMedium);
  EXPECT_EQ(e.Scale, 8.0f);
  EXPECT_EQ(e.Position[0], 100.0f);
  EXPECT_EQ(e.Wave->strength, 2 * SWaveStr);  // a big one
  // The burn time is drawn from a range, so only its bounds can be checked.
  EXPECT_GE(car_.Effects.FireTimer, 10.0f);
  EXPECT_LT(car_.Effects.FireTimer, 15.0f);
  EXPECT_EQ(calls_.carParts, std::vector<int>{3});
  EXPECT_EQ(calls_.wrecked, std::vector<int>{3});
  EXPECT_EQ(car_.StateWord, kCarStateExploded);
  UpdateCarExplosion(&car_);  // over: nothing more
  EXPECT_EQ(ExplosionList.Count, 1);

  // A finished sequence ignores another start, so the car is reset before the delayed run.
  effects_fixture::ResetCarForEffects(car_, 3);
  StartCarExplosion(&car_, 2.0f);
  // The delay of 2 s takes 200 steps of 0.01 and the explosion comes on the next one, at 2.01. The
  // tolerance is smaller than a step, so one step more or less fails.
  EXPECT_NEAR(RunUntilDone(0.01f), 2.01f, 1e-3f);
  EXPECT_EQ(car_.Effects.ExplosionStep, kExplosionLandDone);
}

TEST_F(CarExplosionTest, OverWaterTheCarSinksThenTheWaterExplodesAtItsSurface) {
  car_.WaterLevel = -12.0f;
  StartCarExplosion(&car_, 2.0f);
  // Water adds 0.6 s to the same delay: 2.61 here against 2.01 on land.
  EXPECT_NEAR(RunUntilDone(0.01f), 2.61f, 1e-3f);
  EXPECT_EQ(car_.Effects.ExplosionStep, kExplosionWaterDone);
  ASSERT_EQ(ExplosionList.Count, 1);
  const ExplosionRecord& e = ExplosionList.Records[0];
  EXPECT_EQ(e.Cursor, ExplosionTemplateWater);
  EXPECT_EQ(e.Scale, 12.0f);
  EXPECT_EQ(e.Position[1], -12.0f);  // at the surface, below the car
  EXPECT_EQ(e.Position[2], -40.0f);
  EXPECT_TRUE(calls_.carParts.empty());  // nothing flies off under water
  EXPECT_EQ(car_.Effects.FireTimer, 0.0f);
  EXPECT_EQ(calls_.wrecked, std::vector<int>{3});
}

TEST_F(CarExplosionTest, ACarThatLeavesTheWaterWhileCountingExplodesOnLandAtTheNextTick) {
  car_.WaterLevel = 20.0f;
  StartCarExplosion(&car_, 0.0f);
  FrameTime = 0.25f;
  UpdateCarExplosion(&car_);
  UpdateCarExplosion(&car_);
  EXPECT_EQ(car_.Effects.ExplosionStep, 3);
  // The water level is read again while the sequence runs, so the ending is not fixed at the
  // start.
  car_.WaterLevel = kNoWaterLevel;
  UpdateCarExplosion(&car_);
  EXPECT_EQ(car_.Effects.ExplosionStep, kExplosionLandDone);
  EXPECT_EQ(ExplosionList.Records[0].Cursor, ExplosionTemplateMedium);
}

TEST_F(CarExplosionTest, ASecondStartChangesNothing) {
  StartCarExplosion(&car_, 1.0f);
  FrameTime = 0.5f;
  UpdateCarExplosion(&car_);
  StartCarExplosion(&car_, 0.0f);  // while it counts
  // The timer starts at minus the delay and counts up: -1 plus one step of 0.5 gives -0.5. A
  // restart with no delay would have lost that.
  EXPECT_EQ(car_.Effects.ExplosionTimer, -0.5f);
  RunUntilDone(0.1f);
  StartCarExplosion(&car_, 0.0f);  // after it
  EXPECT_EQ(car_.Effects.ExplosionStep, kExplosionLandDone);
  UpdateCarExplosion(&car_);
  EXPECT_EQ(ExplosionList.Count, 1);
  AutoStruct& idle = CarArray[4];
  UpdateCarExplosion(&idle);  // never started
  EXPECT_EQ(idle.Effects.ExplosionStep, kExplosionNone);
  EXPECT_EQ(idle.Effects.ExplosionTimer, 0.0f);
}

TEST_F(CarExplosionTest, ABoundDroneIsNotWreckedAndATrailerBurnsOnItsOwnDraw) {
  car_.Models.IsDrone = 1;
  // A drone with owner 0 still loses its parts, but the wreck hook is not called and its state
  // word stays 0.
  car_.Drone.Owner = 0;
  car_.Identity.TrailerIndex = 7;
  StartCarExplosion(&car_, 0.0f);
  RunUntilDone(0.02f);
  EXPECT_TRUE(calls_.wrecked.empty());
  EXPECT_EQ(car_.StateWord, 0);
  EXPECT_EQ(calls_.carParts, std::vector<int>{3});
  EXPECT_EQ(calls_.trailerParts, std::vector<int>{7});
  EXPECT_EQ(calls_.trailerFire, std::vector<int>{7});
  EXPECT_GE(calls_.trailerSeconds, 10.0f);
  EXPECT_LT(calls_.trailerSeconds, 15.0f);
  // The trailer's burn time comes from the same range as the car's but is drawn separately, so the
  // two differ.
  EXPECT_NE(calls_.trailerSeconds, car_.Effects.FireTimer);
}

TEST_F(CarExplosionTest, TheThirtyThirdExplosionIsRefused) {
  const float at[3] = {0, 0, 0}, turn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Each explosion's scale is its own index, so the last record shows that the surplus one was
  // dropped and did not overwrite an earlier one.
  for (int i = 0; i < kMaxExplosions + 1; ++i) AddExplosion(ExplosionTemplateSmall, at, turn, float(i), 0.0f);
  EXPECT_EQ(ExplosionList.Count, kMaxExplosions);
  EXPECT_EQ(ExplosionList.Records[kMaxExplosions - 1].Scale, float(kMaxExplosions - 1));
}

}  // namespace
