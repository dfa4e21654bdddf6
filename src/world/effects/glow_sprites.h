#pragma once

#include <cstdint>

// Glow sprites: the additive halos of lamps (vehicle lights, lamps of
// scenario objects and of models). Whoever draws a lamp adds a sprite during
// the frame; the particle drawing draws the sprites of the current view
// after its particles, and the engine frame clears them at its start.
//
// 384 records in four singly linked lists: list 0 is the free list, lists 1
// to 3 the draw lists (1 the highest priority). Every record is in exactly
// one list.

constexpr int kGlowSpriteCount = 384;
constexpr int kGlowSpriteLists = 4;
// A sprite of this kind lives for one draw pass only.
constexpr int16_t kGlowOneFrame = 1024;

struct GlowSprite {
  float Position[3];   // world units
  float Direction[3];  // the side the light faces
  float Size;          // half-size of the quad, world units
  uint32_t Colour;     // A8R8G8B8; alpha is the base intensity
  int16_t Kind;        // 0..7 the car of that index, kGlowOneFrame, or drawn in every view
  int16_t Next;        // next record of its list, -1 ends it
};

struct GlowSpriteListHead {
  int16_t Head;
  int16_t Tail;
};

extern GlowSprite GlowSprites[kGlowSpriteCount];
extern GlowSpriteListHead GlowSpriteLists[kGlowSpriteLists];

// Adds a sprite to draw list `list` (1..3). Taken from the free list, else
// robbed from the front of a lower-priority list (3, then 2); refused when
// none is left, for a list outside 1..3, and for a one-frame sprite whose
// light faces away from the current view's camera.
void AddGlowSprite(const float* position, const float* direction, float size, uint32_t colour, int kind,
                   int list);
// Moves every one-frame sprite of the draw lists back to the free list.
void DropOneFrameSprites();
// Appends the draw lists to the free list (start of every engine frame).
void ClearGlowSprites();
// Links every record into the free list in index order and empties the draw
// lists (level reset).
void ResetGlowSprites();
// Records in a list (walks it).
int GlowSpriteListLength(int list);

// Drawing (inside DrawParticlesAndSprites): at most this many sprites a view,
// taken from list 1, then 2, then 3.
constexpr int kGlowSpritesPerView = 128;
struct EffectCamera;
struct SpriteVertex;
// Writes the quads of the sprites seen from `camera` (a car's sprites only
// where the car is drawn in this view; nothing behind the near distance or
// facing away), pulled toward the camera and grown with the distance; then
// drops the one-frame sprites. Returns the number of quads (room for
// kGlowSpritesPerView quads at `out`).
int BuildGlowSpriteQuads(const EffectCamera& camera, SpriteVertex* out);
