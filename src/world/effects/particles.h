#pragma once

#include <cstdint>

// Sprite particles of a race: smoke, fire, dust and spray. Each is one
// camera-facing quad that grows, fades, spins and moves along the motion law
// of its kind from its spawn. World units, seconds.
//
// Spawned by explosions, smoke emitters, the cars, traffic cars and the
// water forces; moved once per simulation step (UpdateSmokeAndParticles,
// after the smoke emitters have puffed); drawn once per view together with
// the glow sprites, which share their vertex buffer.

enum : int16_t {
  kParticleFree = 0,
  kParticleSmoke = 1,
  kParticleExplosionFire = 3,
  kParticleFire = 4,
  kParticleSplashRing = 5,
  kParticleSplashColumn = 6,
  kParticleEmitterSmoke = 7,
};

struct Particle {
  int16_t kind = kParticleFree;
  float position[3] = {};
  float start[3] = {};
  float direction[3] = {};  // unit spawn direction (the velocity itself when it is 0)
  float speed = 0;          // |spawn velocity| x 10
  float size = 0;           // start half-size
  float life = 0;           // seconds
  float age = 0;
  float growth = 0;  // half-size = size x (1 + growth x sqrt(age / life))
  float baseAngle = 0;
  float angle = 0;
  float spin = 0;   // radians per second
  float stamp = 0;  // ReplayRecordClock at the spawn
  float cameraDistance = 0;
  uint32_t colour = 0;  // 0xRRGGBB
};

constexpr int kParticleSlots = 2048;

struct ParticleTableRecord {
  Particle slots[kParticleSlots];
  int32_t liveCount = 0;
  int32_t spawnTotal = 0;  // spawns since the last level reset
};
extern ParticleTableRecord ParticleTable;

// Spawns a particle; dropped silently when the views' share of the table is
// full (2048 / number of views slots, the first ones of the table). Size,
// growth and life are clamped to 15 (size not for kind 7). The replay
// recorder gets the new particle.
void SpawnParticle(const float* position, const float* velocity, float size, float growth, float life,
                   uint32_t colour, int16_t kind);

// Frees every slot; the level reset also zeroes the spawn total.
void ClearParticles(bool levelReset);

// Position and angle of a particle at age t, by the motion law of its kind
// (the replay rebuilds its particles with it). Gravity from the race.
void PlaceParticleAt(Particle& p, float t);

// Once per simulation step: the smoke emitters puff, then every live
// particle ages by FrameTime, is freed when its age reaches its life and
// otherwise moves and turns.
void UpdateSmokeAndParticles();

// Once per drawn view, after the scenario: the particles of the current view
// within `range` world units, farthest first, then the view's glow sprites.
// The frame's budget (ParticleDrawBudget) lets all views together draw at
// most 2048 particles.
void DrawParticlesAndSprites(float range);
