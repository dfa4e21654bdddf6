#pragma once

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

// The corner of a camera-facing quad at camera-plane offset (x, y) from
// `centre` (h is the quad's half-size): its position, and the normal
// normalised(right * x / h + up * y / h - forward * 0.75) that tilts the
// corners outward for the lighting.
void SpriteCorner(const EffectCamera& camera, const float* centre, float x, float y, float h, SpriteVertex* out);
