#pragma once

#include <cstdint>

// Explosions: a template (a list of timed events) played from a position,
// an orientation and a scale, with one shock wave for the physics world.
//
// Held so far: the records, the list of running explosions and starting
// one. The templates' events, their playing (UpdateExplosions) and the hand
// over of the shock wave to the physics world come with the rest of the
// world's objects in play.

struct ExplosionEvent {
  int32_t Kind;  // -1 ends the template
  float Offset[3];
  float Velocity[3];
  float Size;
  float Time;
  float Life;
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
  // The shock wave: position in body units, its timer, strength and radius.
  float WavePosition[3];
  float WaveTimer;
  float WaveStrength;
  float WaveRadius;
};

constexpr int kMaxExplosions = 32;
struct ExplosionListRecord {
  ExplosionRecord Records[kMaxExplosions];
  int32_t Count = 0;
};
extern ExplosionListRecord ExplosionList;

// Shock-wave strength and range (lines of the debug tuning list).
extern float SWaveStr;
extern float SWaveRnge;

// Starts an explosion of `templ` (one of the three templates); refused while
// 32 run. The big one has twice the shock wave's strength and 1.5 times its
// range.
void AddExplosion(const ExplosionEvent* templ, const float* position, const float* orientation, float scale,
                  float delay);
void AddBigExplosion(const ExplosionEvent* templ, const float* position, const float* orientation,
                     float scale, float delay);
