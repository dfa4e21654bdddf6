#pragma once

#include <cmath>
#include <cstdint>

// The 40-byte vertex of the effect and skid-mark buffers (vertex declaration
// 21): position, diffuse colour, a second colour (the particles' channel
// mask: which channels of the texture atlas the pixel program reads), one
// texture coordinate and a normal.
struct SpriteVertex {
  float Position[3];
  uint32_t Diffuse;  // A8R8G8B8
  uint32_t Mask;     // A8R8G8B8
  float U, V;
  float Normal[3];
};
static_assert(sizeof(SpriteVertex) == 40);

// The current view's camera axes in world space (the columns of its
// camera matrix; the right axis turned round in a mirrored view) and its
// position.
struct EffectCamera {
  float Position[3];
  float Right[3], Up[3], Forward[3];
  float Near;  // the view's near distance
};

struct ViewRecord;
void EffectCameraOf(const ViewRecord& view, EffectCamera* out);

// The corner of a camera-facing quad of half-size h at camera-plane offset
// (ux, uy) x h from `centre`: its position, and the normal
// normalised(right * ux + up * uy - forward * 0.75) that tilts the corners
// outward for the lighting.
inline void SpriteCorner(const EffectCamera& c, const float* centre, float ux, float uy, float h,
                         SpriteVertex* out) {
  const float sx = c.Right[0] * ux + c.Up[0] * uy, sy = c.Right[1] * ux + c.Up[1] * uy,
              sz = c.Right[2] * ux + c.Up[2] * uy;
  out->Position[0] = centre[0] + sx * h;
  out->Position[1] = centre[1] + sy * h;
  out->Position[2] = centre[2] + sz * h;
  const float nx = sx - c.Forward[0] * 0.75f, ny = sy - c.Forward[1] * 0.75f, nz = sz - c.Forward[2] * 0.75f;
  const float inv = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
  out->Normal[0] = nx * inv;
  out->Normal[1] = ny * inv;
  out->Normal[2] = nz * inv;
}
