#pragma once

#include <cstdint>

// Two small special draws beside the model renderer: the exhaust and nitro
// flames (each draw group of the flame model "stdstuff\flame.mox" is one
// flame shape) and the scrolling start/finish banner of a race line.

// Slot of the flame model, -1 while none is loaded (race control loads it
// with the race's common models and frees it at unload).
extern int32_t FlameModel;

// Binds the flame model with its additive states; false when no flame model
// is loaded. Call once before a run of DrawFlame.
bool BeginFlameDrawing();
// Draws flame shape `group` at `position`, turned by the column-vector
// rotation `rotation`, `width` times as wide and `length` times as long as
// modelled. Returns the triangles drawn (0: skipped, culled or not visible
// in this view).
int DrawFlame(const float* rotation, int group, float width, float length, float x, float y, float z);

// Vertex of the banner (vertex declaration 9).
struct BannerVertex {
  float Position[3];
  float Uv0[2];
  float Uv1[2];
  uint32_t Colour;  // A8R8G8B8
};
static_assert(sizeof(BannerVertex) == 32);

// Fills the four fan vertices of a banner: across the frame's first column
// from `left` to `right`, 40 units up its second column, the texture
// scrolling with the world animation clock and fading in with distance.
void BuildBannerQuad(const float* frame, const float* position, float left, float right, const float* eye,
                     float animTime, BannerVertex* out);
// Draws the banner in the current view (nothing in an orthographic view).
void DrawBillboardQuad(const float* frame, float x, float y, float z, float left, float right);
