// The world's effects at their places in the race: the race frame runs the
// texture animations (the replay frame does not), the simulation step's
// effects run the cars' explosions and age the particles.
#include <gtest/gtest.h>

#include "../world/effects/effects_fixture.h"
#include "race/car_resets.h"
#include "race/race_frame.h"
#include "race_fixture.h"
#include "world/effects/particles.h"
#include "world/effects/tex_anim.h"

namespace {

class RaceEffectsTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    effects_fixture::ResetEffects();
    InitTexAnim(&TexAnims[1]);
    TexAnims[1].mode = 0;
    TexAnims[1].targets = 1;
    TexAnims[1].period = 1000;
  }
  void TearDown() override {
    InitTexAnim(&TexAnims[1]);
    effects_fixture::ResetEffects();
    RaceTest::TearDown();
  }
};

TEST_F(RaceEffectsTest, TheRaceFrameAnimatesTexturesAndTheReplayFrameDoesNot) {
  FrameTime = 0.1f;
  RaceFrame();
  EXPECT_NEAR(TexAnims[1].matrix1[2], 0.1f, 1e-6f);
  RunReplayFrame();
  EXPECT_NEAR(TexAnims[1].matrix1[2], 0.1f, 1e-6f);
  EXPECT_EQ(TexAnims[0].matrix1[2], 0.0f);
}

TEST_F(RaceEffectsTest, TheStepExplodesStartedCarsAndAgesTheParticles) {
  CarCount = 2;
  StartCarExplosion(&CarArray[1], 0.0f);
  const float at[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  SpawnParticle(at, still, 1, 1, 0.05f, 0, kParticleSmoke);
  FrameTime = 0.1f;
  StepRaceEffects();
  EXPECT_EQ(CarArray[1].Effects.ExplosionStep, kExplosionLandDone);
  EXPECT_EQ(CarArray[0].Effects.ExplosionStep, kExplosionNone);
  EXPECT_EQ(ParticleTable.liveCount, 0);
}

}  // namespace
