#include "world/race_world.h"

#include "world/effects/glow_sprites.h"

void ResetSkidMarksAndSprites() {
  ResetGlowSprites();
}

void ResetParticlePool() {}

void InitExplosionTemplates() {}

void CollectBlinkLights() {}

void ResetPropPool() {}

void PlaceScenarioObjectBodies() {}

void ResetTouchedProps() {}

void RelinkPropBodies() {}
