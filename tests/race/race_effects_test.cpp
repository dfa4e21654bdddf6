// The world's effects at their places in the race: the race frame runs the
// texture animations (the replay frame does not), both frames move the
// key-path objects, the simulation step's effects run the cars' explosions
// and age the particles.
#include <gtest/gtest.h>

#include <new>

#include "../world/effects/effects_fixture.h"
#include "race/car_resets.h"
#include "race/race_frame.h"
#include "race/replay_run.h"
#include "race_fixture.h"
#include "world/draw/path_objects.h"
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

// A sign spinning on the spot (two keys, speed 0, half a turn a second):
// each frame turns it by the frame time.
TEST_F(RaceEffectsTest, BothFramesMoveTheKeyPathObjects) {
  PathObjects = static_cast<PathObject*>(::operator new(sizeof(PathObject) + 2 * sizeof(PathKey)));
  PathKeys = reinterpret_cast<PathKey*>(PathObjects + 1);
  PathKeys[0] = PathKey{0, 0, 0, 0, 50};
  PathKeys[1] = PathKey{100, 0, 0, 0, 50};
  PathObjects[0] = PathObject{};
  PathObjects[0].keyCount = 2;
  PathObjects[0].orientationMode = kPathSpinning;
  PathObjects[0].sample = PathObjects[0].voice = -1;
  PathObjectCount = 1;
  PathKeyCount = 2;
  FrameTime = 0.1f;
  RaceFrame();
  EXPECT_NEAR(PathObjects[0].spinAngle, 0.1f * 50 * 0.06283186f, 1e-5f);
  RunReplayFrame();
  EXPECT_NEAR(PathObjects[0].spinAngle, 0.2f * 50 * 0.06283186f, 1e-5f);
  FreePathObjects();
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
