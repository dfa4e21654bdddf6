#include "race/race_frame.h"

#include "render/frame.h"
#include "state/car_record.h"
#include "state/race_state.h"
#include "world/draw/path_objects.h"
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
  // The key-path objects travel in the race and the replay alike.
  UpdatePathObjects();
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
  UpdatePathObjects();
  BeginSceneFrame();
}

void TearDownReplay() {
  ReplayMode = 0;
  RaceLoaded = 0;
}
