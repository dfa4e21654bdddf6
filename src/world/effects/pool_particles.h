#pragma once

#include <cstdint>

// Pooled particles: small fast point sprites flung from the tyres and from
// impacts — sparks, water drops and stones — from a pool of 1024 with three
// types. The cars spawn them, the simulation step moves them, every drawn
// view draws them as point sprites (only while any is live). Every spawn is
// logged with its time so that the replay can rebuild the pool.
//
// Units: positions in world units, velocities in physics units per second
// (a step moves by velocity x time x 10), lives in milliseconds. The pool
// exists only when the renderer has its point-sprite buffer; without it
// every spawn is refused.

constexpr int kPoolParticles = 1024;
constexpr int kPoolParticleTypes = 3;
enum : uint16_t {
  kPoolSpark = 0,
  kPoolWaterDrop = 1,
  kPoolStone = 2,
};

struct PoolParticle {
  float Position[3];
  float Velocity[3];
  float Size;       // the point size
  uint32_t Colour;  // A8R8G8B8
  int16_t Life;     // milliseconds left
  int16_t Next;     // next particle of the free list or of its type's list
};

struct PoolParticleType {
  int16_t Head;          // first live particle, -1 none
  uint32_t VertexCount;  // vertices of the last refill
  int32_t TrailPoints;   // points drawn per particle (sparks draw a trail)
  float TrailLength;     // world units
  int32_t FadeMs;        // fades out over its last milliseconds
  float DragBase;        // velocity factor per second
  float Gravity;         // added to the vertical velocity per second
  int32_t Texture;       // global texture of "stdstuff"
  uint8_t Additive;
};

struct PoolParticleSpawn {
  uint16_t Type;
  uint16_t LifeMs;
  float Position[3];
  float Velocity[3];
  float Size;
  uint32_t Colour;
};
static_assert(sizeof(PoolParticleSpawn) == 36);

struct PoolParticleLogEntry {
  float Stamp;  // ReplayRecordClock
  PoolParticleSpawn Spawn;
};
static_assert(sizeof(PoolParticleLogEntry) == 40);

constexpr int kParticleSpawnLogSize = 16384;
struct ParticleSpawnLogRecord {
  PoolParticleLogEntry Entries[kParticleSpawnLogSize];
  int32_t Count = 0;
};

struct ParticlePoolRecord {
  PoolParticle Particles[kPoolParticles];
  PoolParticleType Types[kPoolParticleTypes];
  int16_t FreeHead = 0;
  int32_t LiveCount = 0;
  int32_t FreeCount = 0;
  // -1 during live play; else the replay time the pool has been brought to.
  float PoolReplayTime = 0;
};
extern ParticlePoolRecord ParticlePool;
extern ParticleSpawnLogRecord ParticleSpawnLog;

// Point vertex of declaration 10: position, point size, colour.
struct PointVertex {
  float Position[3];
  float Size;
  uint32_t Colour;
};
static_assert(sizeof(PointVertex) == 20);
constexpr uint32_t kMaxPointVertices = 8192;

// Race load and restart: every particle free, the types' lists empty and
// their parameters set, the log empty.
void ResetParticlePool();
// Spawns a particle of the record's type. Thinned while fewer than 512 are
// free (a spawn succeeds with probability free / 512); dropped without a
// free particle. Logged while the log has room.
void SpawnPoolParticle(const PoolParticleSpawn& spawn);
// Once per simulation step: ages the particles by FrameTime (freeing those
// whose life has run out) and moves them with drag and gravity.
void UpdatePoolParticles();
// Keeps the log entries stamped at t or later, in order.
void TrimParticleSpawnLog(float t);
// During replay playback, once per frame: brings the pool to ReplayTime
// from the log; a jump backward empties it.
void ReplayPoolParticles();
// Per drawn view (its callers call it only while a particle is live): refills
// the point buffer when it went stale, then draws each type's points.
void DrawPoolParticles();

// The shift s with fade x 2^s = 2^24, and the faded alpha of a particle
// with `life` ms left: the top byte of (life << s) x alpha, an unsigned
// 32-bit product.
int PoolFadeShift(int32_t fadeMs);
uint32_t PoolFadedAlpha(uint32_t alpha, int32_t life, int shift);
