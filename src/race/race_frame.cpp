#include "race/race_frame.h"

#include "render/frame.h"
#include "state/car_record.h"
#include "state/race_state.h"
#include "world/effects/car_explosion.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/tex_anim.h"

std::thread LoaderThread;

void OverviewFrame() {
  BeginSceneFrame();
}

void RaceFrame() {
  // The world's animations (the replay frame leaves them standing).
  UpdateTexAnims();
  BeginSceneFrame();
}

void StepRaceEffects() {
  for (int32_t c = 0; c < CarCount && c < kCarSlots; ++c) UpdateCarExplosion(&CarArray[c]);
  UpdateSmokeAndParticles();
  UpdatePoolParticles();
}

void DrawViewEffects(float range) {
  DrawParticlesAndSprites(range);
  if (ParticlePool.LiveCount != 0) DrawPoolParticles();
}

void RunReplayFrame() {
  BeginSceneFrame();
}

void TearDownReplay() {
  ReplayMode = 0;
  RaceLoaded = 0;
}
