/*
 * Plays explosions as timed event lists. The builders fill three shared templates with random
 * directions, sizes and lives; Start adds a record whose cursor points into one of them, and
 * UpdateExplosions advances each record's timer and fires the events that have come due. Fire
 * turns an event from template space into world space and passes it on to the particles, debris or
 * sound. Each record also owns a shock wave slot, and it stays in the list until both its events
 * and that wave are finished. Templates are read while explosions run, so they may be rebuilt only
 * with the list empty.
 */
#include "world/effects/explosions.h"

#include <cmath>
#include <cstring>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "physics/world.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "world/effects/debris_bursts.h"
#include "world/effects/particles.h"

namespace {

// Its time of 0 means the end is reached as soon as the last real event has fired, without a
// further wait.
constexpr ExplosionEvent kEnd = {kEventEnd, {0, 0, 0}, {0, 0, 0}, 0, 0, 0};

// The shock waves of the running explosions. A record keeps a pointer to
// its slot; the slots never move, so compacting the list leaves the
// world's references alone. A slot is free while no record names it: a
// record leaves the list only once the world has counted its wave out and
// let go of it.
PhysExplosion g_Waves[kMaxExplosions];

PhysExplosion* TakeWave() {
  for (PhysExplosion& w : g_Waves) {
    bool taken = false;
    for (int32_t i = 0; i < ExplosionList.Count && !taken; ++i) taken = ExplosionList.Records[i].Wave == &w;
    if (taken) continue;
    w = PhysExplosion{};
    return &w;
  }
  return nullptr;  // cannot happen: one per record
}

void Start(const ExplosionEvent* templ, const float* position, const float* orientation, float scale,
           float delay, float strength, float radius) {
  if (!templ || ExplosionList.Count >= kMaxExplosions) return;
  // The new record is not counted yet, so the search sees just the running ones and cannot mistake
  // this record's old pointer for a slot in use.
  PhysExplosion* wave = TakeWave();
  if (!wave) return;
  ExplosionRecord& r = ExplosionList.Records[ExplosionList.Count];
  r.Cursor = templ;
  std::memcpy(r.Position, position, sizeof r.Position);
  std::memcpy(r.Orientation, orientation, sizeof r.Orientation);
  r.Scale = scale;
  r.Timer = -delay;
  r.Wave = wave;
  // World units become body units at a tenth, and the wave is centred one body unit lower: (100,
  // 50, 20) gives (10, 4, 2).
  wave->position = Vec3{position[0] * 0.1f, position[1] * 0.1f - 1.0f, position[2] * 0.1f};
  wave->remainingTime = 0.2f;
  wave->strength = strength;
  wave->radius = radius;
  // A delayed wave is handed over by UpdateExplosions instead, in the step where the timer reaches
  // 0.
  if (CurrentPhysicsWorld && delay == 0.0f) CurrentPhysicsWorld->AddExplosion(wave);
  ++ExplosionList.Count;
}

// A row of fire or smoke puffs of the small and medium templates.
struct PuffRow {
  int32_t kind;
  int count;
  float rise;                 // a: the upward part of the direction
  float spreadBase, spread;   // k(s) = spreadBase (1 + spread s)
  float sizeBase, sizeRange;  // size = base + range R
  float timeBase, timeStep;   // time = base + step i
  float lifeBase, lifeRange;  // life = base + range R
};

// Writes row.count events from e on and returns the place after the last, so that rows can be
// chained.
ExplosionEvent* AppendPuffs(ExplosionEvent* e, const PuffRow& row) {
  for (int i = 0; i < row.count; ++i, ++e) {
    const float x = 2 * RandomFloat() - 1;
    const float y = row.rise * RandomFloat();
    const float z = 2 * RandomFloat() - 1;
    const float n = std::sqrt(x * x + y * y + z * z);
    const float s = RandomFloat();
    // Dividing by n makes the direction a unit vector, so the speed is 1 / (spreadBase (1 + spread
    // s)). The small template's fire, with 0.5 and 0.6, gets speeds from 1.25 to 2.
    const float k = n * row.spreadBase * (1 + row.spread * s);
    *e = ExplosionEvent{};
    e->Kind = row.kind;
    e->Velocity[0] = x / k;
    e->Velocity[1] = y / k;
    e->Velocity[2] = z / k;
    // Each puff starts where half a second of its own motion would have carried it, not at the
    // centre.
    for (int c = 0; c < 3; ++c) e->Offset[c] = e->Velocity[c] * 0.5f;
    e->Size = row.sizeBase + row.sizeRange * RandomFloat();
    e->Life = row.lifeBase + row.lifeRange * RandomFloat();
    e->Time = row.timeBase + row.timeStep * float(i);
  }
  return e;
}

ExplosionEvent FirstEvent(int32_t kind, float size) {
  ExplosionEvent e{};
  e.Kind = kind;
  e.Size = size;
  return e;
}

void BuildSmallAndMedium() {
  // One debris event, 30 fire, 20 smoke and the end fill the 52 entries exactly, so a longer row
  // needs a larger array. Fire comes first because its times are 0 and smoke starts at 0.5 s;
  // playback stops at the first event not yet due.
  ExplosionEvent* e = ExplosionTemplateSmall;
  *e++ = FirstEvent(kEventDebris, 1.0f);
  e = AppendPuffs(e, {kEventFire, 30, 1.0f, 0.5f, 0.6f, 1, 1, 0, 0, 2, 1});
  e = AppendPuffs(e, {kEventSmoke, 20, 0.1f, 0.6f, 1.0f, 4, 2, 0.5f, 0.05f, 4, 2});
  *e = kEnd;

  // Here 1 + 60 + 50 events and the end make 112. Smoke runs from 0.5 s to 0.5 + 49 x 0.015 =
  // 1.235 s.
  e = ExplosionTemplateMedium;
  *e++ = FirstEvent(kEventDebris, 3.0f);
  e = AppendPuffs(e, {kEventFire, 60, 1.5f, 0.2f, 0.6f, 1.5f, 2, 0, 0, 2.5f, 1});
  e = AppendPuffs(e, {kEventSmoke, 50, 0.1f, 0.24f, 1.0f, 6, 4, 0.5f, 0.015f, 5, 3});
  *e = kEnd;
}

void BuildWater() {
  // The sound, 398 column events, 100 ring events and the end fill the 500 entries exactly.
  ExplosionEvent* e = ExplosionTemplateWater;
  *e++ = FirstEvent(kEventWaterSound, 8.0f);
  // The column: thrown up high in the middle, lower and wider outside.
  for (int i = 0; i < 398; ++i, ++e) {
    const float fi = float(i) / 398.0f;
    const float f = 4 - 3.5f * fi;
    float x = 2 * RandomFloat() - 1;
    float z = 2 * RandomFloat() - 1;
    float h = std::sqrt(x * x + z * z);
    // Points in the corners of the square are pulled back onto the unit circle.
    if (h > 1) {
      x /= h;
      z /= h;
      h = 1;
    }
    if (h > 0) {
      // The sideways length becomes f sqrt(h) / 4, at most a quarter of the upward part f, so the
      // spray stays steep. With h = 0.25 and f = 4 it is 0.5.
      const float k = f / (4 * std::sqrt(h));
      x *= k;
      z *= k;
    }
    const float length = std::sqrt(x * x + f * f + z * z);
    const float s = RandomFloat();
    // length cancels out of the speed, which is 1 / ((0.5 + fi)(1 + 0.6 s)): 1.25 to 2 for the
    // first event, falling to about 0.42 to 0.67 for the last.
    const float k = length * (0.5f + fi) * (1 + 0.6f * s);
    *e = ExplosionEvent{};
    e->Kind = kEventSplashColumn;
    e->Velocity[0] = x / k;
    e->Velocity[1] = f / k;
    e->Velocity[2] = z / k;
    // Later events start further out along their path, from 4 to nearly 16 times the sideways
    // velocity; the height offset stays 0, so they all leave from the surface.
    const float t = 4 + 12 * fi;
    e->Offset[0] = e->Velocity[0] * t;
    e->Offset[2] = e->Velocity[2] * t;
    e->Size = 2 * (1 + RandomFloat());
    // Stays below 0.5 s, where the ring's times begin, which keeps the template in time order.
    e->Time = 0.5f * fi;
    e->Life = RandomFloat() + 24 * e->Velocity[1] / Gravity + 0.5f;
  }
  // The ring running out over the surface.
  for (int i = 0; i < 100; ++i, ++e) {
    const float x = 2 * RandomFloat() - 1;
    const float z = 2 * RandomFloat() - 1;
    const float h = std::sqrt(x * x + z * z);
    // h cancels out, leaving a speed of 1 / (4 - 3 sqrt(i / 100)): 0.25 for the first event, 0.4
    // at i = 25 and nearly 1 for the last.
    const float k = h * (4 - 3 * std::sqrt(float(i) / 100.0f));
    *e = ExplosionEvent{};
    e->Kind = kEventSplashRing;
    // k is 0 only when both draws gave 0; that event then stays still at the centre.
    if (k > 0) {
      e->Velocity[0] = x / k;
      e->Velocity[2] = z / k;
    }
    e->Offset[0] = e->Velocity[0] * 8;
    e->Offset[2] = e->Velocity[2] * 8;
    e->Size = 1 + 3 * RandomFloat();
    e->Time = 0.5f + 0.005f * float(i);
    e->Life = 5 + 3 * RandomFloat();
  }
  *e = kEnd;
}

// (row0.v, row1.v, row2.v) times the scale.
void Turn(const float* o, const float* v, float scale, float* out) {
  // out must not be the same array as v, since v is read again for each row.
  for (int r = 0; r < 3; ++r) out[r] = (o[r * 3] * v[0] + o[r * 3 + 1] * v[1] + o[r * 3 + 2] * v[2]) * scale;
}

void Fire(const ExplosionRecord& r, const ExplosionEvent& e) {
  float p[3], v[3];
  Turn(r.Orientation, e.Offset, r.Scale, p);
  // Only the offset is moved to the explosion's position; a velocity is just turned and scaled.
  for (int c = 0; c < 3; ++c) p[c] += r.Position[c];
  Turn(r.Orientation, e.Velocity, r.Scale, v);
  switch (e.Kind) {
    case kEventFire:
    case kEventSmoke:
    case kEventSplashColumn:
    case kEventSplashRing:
      EmitExplosionParticle(p, v, e.Size * r.Scale, e.Life, e.Kind);
      break;
    case kEventDebris: {
      const float still[3] = {0, 0, 0};
      // The burst has a fixed size and no motion of its own; e.Size sets only the loudness of the
      // sound.
      AddDebrisBurst(p, still, r.Orientation, 1.0f);
      PlayExplosionSound(p, e.Size, false);
      break;
    }
    case kEventWaterSound:
      PlayExplosionSound(p, e.Size, true);
      break;
    default:
      break;
  }
}

// Takes record `i` out of the list: the last one moves into its place.
void RemoveRecord(int32_t i) {
  const int32_t last = --ExplosionList.Count;
  if (i != last) ExplosionList.Records[i] = ExplosionList.Records[last];
}

}  // namespace

// Until the templates are built each is its end marker alone.
ExplosionEvent ExplosionTemplateSmall[kExplosionTemplateSmallSize] = {kEnd};
ExplosionEvent ExplosionTemplateMedium[kExplosionTemplateMediumSize] = {kEnd};
ExplosionEvent ExplosionTemplateWater[kExplosionTemplateWaterSize] = {kEnd};
ExplosionListRecord ExplosionList;
float SWaveStr = 40.0f;
float SWaveRnge = 12.0f;
int32_t ExplosionSamples[kExplosionSamples] = {-1, -1, -1, -1};

void InitExplosionTemplates() {
  // The world has to let go of the waves while the records still name them, because emptying the
  // list frees the slots for reuse.
  for (int32_t i = 0; i < ExplosionList.Count; ++i)
    if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveExplosion(ExplosionList.Records[i].Wave);
  ExplosionList.Count = 0;
  ClearDebrisBursts();
  BuildSmallAndMedium();
  BuildWater();
}

void AddExplosion(const ExplosionEvent* templ, const float* position, const float* orientation, float scale,
                  float delay) {
  Start(templ, position, orientation, scale, delay, SWaveStr, SWaveRnge);
}

void AddBigExplosion(const ExplosionEvent* templ, const float* position, const float* orientation,
                     float scale, float delay) {
  // With the starting values this gives strength 80 and range 18.
  Start(templ, position, orientation, scale, delay, 2.0f * SWaveStr, 1.5f * SWaveRnge);
}

void UpdateExplosions() {
  const float dt = FrameTime;
  if (!(dt > 0)) return;
  for (int32_t i = 0; i < ExplosionList.Count;) {
    ExplosionRecord& r = ExplosionList.Records[i];
    const float before = r.Timer;
    r.Timer += dt;
    // Without a delay the timer starts at zero, so before < 0 fails and the wave is not handed
    // over twice.
    if (before < 0 && r.Timer >= 0 && CurrentPhysicsWorld) CurrentPhysicsWorld->AddExplosion(r.Wave);
    bool removed = false;
    // One long step can fire several events.
    while (r.Cursor->Time <= r.Timer) {
      if (r.Cursor->Kind == kEventEnd) {
        // Done once the world has counted its shock wave out.
        if (!(r.Wave->remainingTime > 0)) {
          // r now refers to another record or to one past the end, so the loop is left without
          // touching it again.
          RemoveRecord(i);
          removed = true;
        }
        break;
      }
      Fire(r, *r.Cursor);
      ++r.Cursor;
    }
    if (!removed) ++i;  // else the moved record is handled at this index
  }
  // Runs after the events, so a burst made in this step is already dt old when it ends.
  AgeDebrisBursts(dt);
}

void PlayExplosionSound(const float* position, float size, bool fixed) {
  int32_t sample;
  if (fixed) {
    sample = ExplosionSamples[3];
  } else {
    const uint32_t state = RandomStep();
    // Takes the upper 20 bits of the state and reduces them to 0, 1 or 2. The draw comes before
    // the voice check, so the random sequence does not depend on how many voices are free.
    sample = ExplosionSamples[((state >> 12) & 0xFFFFF) % 3];
  }
  if (sample < 0 || FreeVoiceCount() < 2) return;
  const int32_t voice = PlaySample(sample, 0, 2);
  if (voice < 0) return;
  SetVoicePosition(voice, position[0] * 0.1f, position[1] * 0.1f, position[2] * 0.1f);
  // size is the event's Size: 1 for the small template, 3 for the medium and 8 for the water one.
  SetVoiceVolume(voice, SampleVolumes.Explosion * EffectsVolume * size);
  SetVoiceRefDistance(voice, 30.0f);
}

void EmitExplosionParticle(const float* position, const float* velocity, float size, float life,
                           int32_t eventKind) {
  switch (eventKind) {
    case kEventFire:
      SpawnParticle(position, velocity, size, 1.0f, life, 0xFFFFFF, kParticleExplosionFire);
      break;
    case kEventSmoke:
      SpawnParticle(position, velocity, size, 1.0f, life, 0x101010, kParticleSmoke);
      break;
    case kEventSplashColumn:
      SpawnParticle(position, velocity, size, 1.0f, life, 0xE0F0FF, kParticleSplashColumn);
      break;
    case kEventSplashRing:
      // The ring's template sizes of 1 to 4 are quartered here, to 0.25 to 1 before the
      // explosion's scale.
      SpawnParticle(position, velocity, size * 0.25f, 7.0f, life, 0xE0F0FF, kParticleSplashRing);
      break;
    default:
      break;
  }
}
