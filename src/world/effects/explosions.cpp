#include "world/effects/explosions.h"

#include <cstring>

namespace {

constexpr ExplosionEvent kEnd = {-1, {0, 0, 0}, {0, 0, 0}, 0, 0, 0};

void Start(const ExplosionEvent* templ, const float* position, const float* orientation, float scale,
           float delay, float strength, float radius) {
  if (!templ || ExplosionList.Count >= kMaxExplosions) return;
  ExplosionRecord& r = ExplosionList.Records[ExplosionList.Count];
  r.Cursor = templ;
  std::memcpy(r.Position, position, sizeof r.Position);
  std::memcpy(r.Orientation, orientation, sizeof r.Orientation);
  r.Scale = scale;
  r.Timer = -delay;
  for (int i = 0; i < 3; ++i) r.WavePosition[i] = position[i] * 0.1f;
  r.WavePosition[1] -= 1.0f;
  r.WaveTimer = 0.2f;
  r.WaveStrength = strength;
  r.WaveRadius = radius;
  ++ExplosionList.Count;
}

}  // namespace

// Until the templates are built each is its end marker alone.
ExplosionEvent ExplosionTemplateSmall[kExplosionTemplateSmallSize] = {kEnd};
ExplosionEvent ExplosionTemplateMedium[kExplosionTemplateMediumSize] = {kEnd};
ExplosionEvent ExplosionTemplateWater[kExplosionTemplateWaterSize] = {kEnd};
ExplosionListRecord ExplosionList;
float SWaveStr = 40.0f;
float SWaveRnge = 12.0f;

void AddExplosion(const ExplosionEvent* templ, const float* position, const float* orientation, float scale,
                  float delay) {
  Start(templ, position, orientation, scale, delay, SWaveStr, SWaveRnge);
}

void AddBigExplosion(const ExplosionEvent* templ, const float* position, const float* orientation,
                     float scale, float delay) {
  Start(templ, position, orientation, scale, delay, 2.0f * SWaveStr, 1.5f * SWaveRnge);
}
