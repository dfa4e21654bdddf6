#include "world/effects/particles.h"

#include <cmath>

#include "frame/random.h"
#include "state/engine_frame.h"
#include "state/views.h"

ParticleTableRecord ParticleTable;

void SpawnParticle(const float* position, const float* velocity, float size, float growth, float life,
                   uint32_t colour, int16_t kind) {
  ParticleTableRecord& t = ParticleTable;
  // Every view may fill its share of the table.
  const int32_t views = ViewCount > 0 ? ViewCount : 1;
  const int32_t limit = kParticleSlots / views;
  if (t.liveCount >= limit) return;
  Particle* p = nullptr;
  for (int32_t i = 0; i < limit; ++i) {
    if (t.slots[i].kind == kParticleFree) {
      p = &t.slots[i];
      break;
    }
  }
  if (!p) return;
  ++t.liveCount;
  ++t.spawnTotal;

  p->kind = kind;
  p->life = life > 15 ? 15 : life;
  p->growth = growth > 15 ? 15 : growth;
  p->size = size > 15 && kind != kParticleEmitterSmoke ? 15 : size;
  const float v2 = velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2];
  const float speed = std::sqrt(v2);
  p->speed = speed * 10.0f;
  for (int k = 0; k < 3; ++k) {
    p->position[k] = p->start[k] = position[k];
    p->direction[k] = speed > 0 ? velocity[k] / speed : velocity[k];
  }
  p->angle = float((RandomInt() % 2000) - 1000) * 0.006283186f;
  p->spin = float((RandomInt() % 2000) - 1000) * 0.0006283185f;
  if (kind == kParticleFire) p->spin *= 5;
  p->age = 0;
  p->colour = colour;
  p->stamp = ReplayRecordClock;
}

void ClearParticles(bool levelReset) {
  for (Particle& p : ParticleTable.slots) p.kind = kParticleFree;
  ParticleTable.liveCount = 0;
  if (levelReset) ParticleTable.spawnTotal = 0;
}
