#include "world/effects/tex_anim.h"

#include <cmath>

#include "state/engine_frame.h"

TexAnim TexAnims[kTexAnimCount];

namespace {

constexpr float kTwoPi = 6.2831853f;

float Fraction(float x) {
  return x - std::floor(x);
}

// The u row and the v row of a matrix; the fourth entry of each keeps its value.
void SetRows(float* m, const float* r) {
  m[0] = r[0], m[1] = r[1], m[2] = r[2];
  m[4] = r[3], m[5] = r[4], m[6] = r[5];
}

}  // namespace

void InitTexAnim(TexAnim* anim) {
  *anim = TexAnim{};
}

void UpdateTexAnim(TexAnim* a, float dt) {
  const bool ticking = a->tick != 0 && a->steps != 0;
  if (ticking) {
    a->tickTimer -= dt * 1000.0f / float(a->tick);
    if (a->tickTimer < 0.0f) {
      a->stepRemainder = 1.0f / float(a->steps);
      a->phase = a->stepTarget;
      a->stepTarget = Fraction(a->stepTarget + 1.0f / float(a->steps));
      a->tickTimer = 1.0f;
    }
  }
  float increase = a->period != 0 ? dt * 1000.0f / float(a->period) : 0.0f;
  if (ticking) {
    if (increase > a->stepRemainder) increase = a->stepRemainder;
    a->stepRemainder -= increase;
  }
  a->phase = Fraction(a->phase + increase);

  // The u row (a, b, c) and the v row (d, e, f) of the mode.
  float r[6];
  const float phase = a->phase;
  switch (a->mode) {
    case 0:  // scroll along u
      r[0] = 1, r[1] = 0, r[2] = phase, r[3] = 0, r[4] = 1, r[5] = 0;
      break;
    case 1:  // scroll along v
      r[0] = 1, r[1] = 0, r[2] = 0, r[3] = 0, r[4] = 1, r[5] = phase;
      break;
    case 2: {  // turn about the texture's centre
      const float c = std::cos(kTwoPi * phase), s = std::sin(kTwoPi * phase);
      r[0] = c, r[1] = s, r[2] = 0.5f - 0.5f * c - 0.5f * s;
      r[3] = -s, r[4] = c, r[5] = 0.5f + 0.5f * s - 0.5f * c;
      break;
    }
    case 3: {  // flip-book cell
      if (a->columns == 0 || a->rows == 0) return;
      // In 64 bits: the grid comes from the scenario's file.
      const int64_t columns = a->columns, rows = a->rows;
      const int64_t frame = int64_t(std::floor(double(columns * rows) * double(phase)));
      r[0] = 1, r[1] = 0, r[2] = float(frame % columns) / float(columns);
      r[3] = 0, r[4] = 1, r[5] = float(frame / columns) / float(rows);
      break;
    }
    default:
      return;
  }
  if (a->targets & 1) SetRows(a->matrix1, r);
  if (a->targets & 2) SetRows(a->matrix2, r);
}

void UpdateTexAnims() {
  for (int i = 1; i < kTexAnimCount; ++i) UpdateTexAnim(&TexAnims[i], FrameTime);
}
