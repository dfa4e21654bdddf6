#include "race/race_frame.h"

#include "physics/water.h"
#include "physics/world.h"
#include "render/frame.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "world/effects/car_explosion.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/tex_anim.h"
#include "world/named_objects.h"
#include "world/props.h"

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
  UpdateExplosions();
  ReleaseTouchedProps(false);
  UpdateProps();
}

void StepRacePhysics() {
  UpdateMovedObjects(FrameTime);
  ApplyWaterForcesToAll();
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->Step(FrameTime);
  SyncMovedObjectBodies();
}

void QueueViewProps() {
  QueuePropsForDraw();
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
