#pragma once

#include <cstdint>

struct PhysExplosion;

// Explosions: a template (a list of timed events) played from a position,
// an orientation and a scale. Each event spawns particles (fire, smoke,
// water spray), a burst of debris with an explosion sound, or the water
// explosion's sound; independently the explosion hands one shock wave to
// the physics world, which pushes bodies and wakes props.
//
// Started by the car explosion sequence, the race rules, traffic cars that
// blow up and the scripts; played once per simulation step by
// UpdateExplosions (never during replay playback: what an explosion makes
// is recorded by the particles, the debris history and the sound log).

struct ExplosionEvent {
  int32_t Kind;       // -1 ends the template; see ExplosionEventKind
  float Offset[3];    // in the explosion's frame, times its scale
  float Velocity[3];  // in the explosion's frame, times its scale
  float Size;         // particle size; the loudness of a sound event
  float Time;         // seconds after the start; the template is ordered by it
  float Life;         // of the particle
};

enum ExplosionEventKind : int32_t {
  kEventEnd = -1,
  kEventFire = 0,
  kEventSmoke = 1,
  kEventSplashColumn = 3,
  kEventSplashRing = 4,
  kEventDebris = 16,      // a debris burst and a random explosion sound
  kEventWaterSound = 17,  // the water explosion's sound
};

constexpr int kExplosionTemplateSmallSize = 52;    // 51 events and the end
constexpr int kExplosionTemplateMediumSize = 112;  // 111 and the end
constexpr int kExplosionTemplateWaterSize = 500;   // 499 and the end
extern ExplosionEvent ExplosionTemplateSmall[kExplosionTemplateSmallSize];
extern ExplosionEvent ExplosionTemplateMedium[kExplosionTemplateMediumSize];
extern ExplosionEvent ExplosionTemplateWater[kExplosionTemplateWaterSize];

struct ExplosionRecord {
  const ExplosionEvent* Cursor;  // next event of its template
  float Position[3];             // world units
  float Orientation[9];          // rows; a template vector v goes to (row0.v, row1.v, row2.v)
  float Scale;
  float Timer;  // seconds; starts at minus the delay
  // The shock wave (body units): one of ExplosionWaves, which never move,
  // so the world's reference stays good while the list is compacted.
  PhysExplosion* Wave;
};

constexpr int kMaxExplosions = 32;
struct ExplosionListRecord {
  ExplosionRecord Records[kMaxExplosions];  // packed: 0 .. Count - 1
  int32_t Count = 0;
};
extern ExplosionListRecord ExplosionList;

// Shock-wave strength and range (lines of the debug tuning list).
extern float SWaveStr;
extern float SWaveRnge;

// The explosion sounds, -1 while not loaded: "Sounds\expl_1.wav" to
// "Sounds\expl_3.wav" and the water explosion "Sounds\expl_w.wav". Race
// control's sound loading loads them with the race's samples and hands
// their handles over.
constexpr int kExplosionSamples = 4;
extern int32_t ExplosionSamples[kExplosionSamples];

// Empties the explosion list (taking their shock waves out of the physics
// world), the debris bursts and the debris history, and builds the three
// templates from the shared random generator: small, medium, water, in this
// order. Every race load and restart, before the first step.
void InitExplosionTemplates();

// Starts an explosion of `templ` (one of the three templates); refused while
// 32 run. The shock wave goes to the world at once without a delay, else
// when the delay has run out. The big one has twice the shock wave's
// strength and 1.5 times its range.
void AddExplosion(const ExplosionEvent* templ, const float* position, const float* orientation, float scale,
                  float delay);
void AddBigExplosion(const ExplosionEvent* templ, const float* position, const float* orientation,
                     float scale, float delay);

// Once per simulation step with FrameTime: the timers run, the events whose
// time has come fire in template order, finished explosions leave the list,
// the debris bursts age. A step of 0 or less changes nothing.
void UpdateExplosions();

// An explosion sound at a world position: a random one of the three, or the
// water sound when `fixed`; played only while two voices are free.
void PlayExplosionSound(const float* position, float size, bool fixed);
// The particle of a particle event (kinds 0, 1, 3 and 4).
void EmitExplosionParticle(const float* position, const float* velocity, float size, float life,
                           int32_t eventKind);
