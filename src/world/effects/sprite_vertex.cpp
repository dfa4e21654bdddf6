#include "world/effects/sprite_vertex.h"

#include <cmath>

#include "state/view_record.h"

void EffectCameraOf(const ViewRecord& view, EffectCamera* out) {
  const float* r = view.CamRot;
  const float mirror = view.Mirror ? -1.0f : 1.0f;
  for (int i = 0; i < 3; ++i) {
    out->Position[i] = view.CamPos[i];
    out->Right[i] = r[i * 3] * mirror;
    out->Up[i] = r[i * 3 + 1];
    out->Forward[i] = r[i * 3 + 2];
  }
  out->Near = view.ProjDist;
}

void SpriteCorner(const EffectCamera& c, const float* centre, float x, float y, float h, SpriteVertex* out) {
  // A quad of no size has its corners on the centre; its normal faces the camera.
  const float nx = h != 0.0f ? x / h : 0.0f, ny = h != 0.0f ? y / h : 0.0f;
  float n[3], len2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    out->Position[i] = centre[i] + c.Right[i] * x + c.Up[i] * y;
    n[i] = c.Right[i] * nx + c.Up[i] * ny - c.Forward[i] * 0.75f;
    len2 += n[i] * n[i];
  }
  const float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
  for (int i = 0; i < 3; ++i) out->Normal[i] = n[i] * inv;
}
