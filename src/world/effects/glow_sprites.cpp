/*
 * Keeps a fixed pool of additive halo sprites in singly linked lists and turns the ones a camera
 * sees into quads. Records are linked by index: adding takes one from the free list, or from a
 * lower-priority draw list when the pool is used up, and appends it to the requested list.
 * BuildGlowSpriteQuads walks the draw lists in priority order, then hands the one-frame sprites
 * back, while ClearGlowSprites returns whole lists by splicing them. The lists are global state,
 * so a sprite has to be added before the quads of the view that should show it are built.
 */
#include "world/effects/glow_sprites.h"

#include <cmath>

#include "state/car_record.h"
#include "state/views.h"
#include "world/effects/sprite_vertex.h"

GlowSprite GlowSprites[kGlowSpriteCount];
GlowSpriteListHead GlowSpriteLists[kGlowSpriteLists];

namespace {

// The pool starts as after a level reset.
const bool g_Initialised = (ResetGlowSprites(), true);

// The record must already be out of its old list, because its link is overwritten here; a caller
// walking that list has to read Next first.
void Append(int list, int16_t index) {
  GlowSprites[index].Next = -1;
  GlowSpriteListHead& l = GlowSpriteLists[list];
  if (l.Tail >= 0)
    GlowSprites[l.Tail].Next = index;
  else
    l.Head = index;
  l.Tail = index;
}

// Taking the last record also clears Tail, since Append judges an empty list by Tail alone.
int16_t PopFront(int list) {
  GlowSpriteListHead& l = GlowSpriteLists[list];
  const int16_t index = l.Head;
  if (index < 0) return -1;
  l.Head = GlowSprites[index].Next;
  if (l.Head < 0) l.Tail = -1;
  return index;
}

}  // namespace

void ResetGlowSprites() {
  for (int i = 0; i < kGlowSpriteCount; ++i)
    GlowSprites[i].Next = int16_t(i + 1 < kGlowSpriteCount ? i + 1 : -1);
  GlowSpriteLists[0] = {0, int16_t(kGlowSpriteCount - 1)};
  for (int l = 1; l < kGlowSpriteLists; ++l) GlowSpriteLists[l] = {-1, -1};
}

void AddGlowSprite(const float* position, const float* direction, float size, uint32_t colour, int kind,
                   int list) {
  (void)g_Initialised;
  if (list < 1 || list > 3) return;
  int source = 0;
  if (GlowSpriteLists[0].Head < 0) {
    // Only lists of lower priority than the requested one are robbed.
    source = -1;
    // List 1 tries 3, then 2; list 2 tries just 3; a request for list 3 finds nothing to rob and
    // is refused.
    for (int l = 3; l > list; --l)
      if (GlowSpriteLists[l].Head >= 0) {
        source = l;
        break;
      }
    if (source < 0) return;
  }
  // Tested before a record is taken, so a refused sprite neither uses up the pool nor robs another
  // list.
  if (kind == kGlowOneFrame && CurrentView) {
    const float* c = CurrentView->CamPos;
    float facing = (c[0] - position[0]) * direction[0] + (c[1] - position[1]) * direction[1] +
                   (c[2] - position[2]) * direction[2];
    if (!(facing > 0.0f)) return;
  }
  const int16_t index = PopFront(source);
  GlowSprite& s = GlowSprites[index];
  for (int i = 0; i < 3; ++i) {
    s.Position[i] = position[i];
    s.Direction[i] = direction[i];
  }
  s.Size = size;
  s.Colour = colour;
  s.Kind = int16_t(kind);
  Append(list, index);
}

void DropOneFrameSprites() {
  for (int l = 1; l < kGlowSpriteLists; ++l) {
    // Kept records are relinked in their old order. If none is kept, both values stay -1, which is
    // the empty list.
    int16_t kept = -1, head = -1;
    for (int16_t i = GlowSpriteLists[l].Head; i >= 0;) {
      const int16_t next = GlowSprites[i].Next;
      if (GlowSprites[i].Kind == kGlowOneFrame) {
        Append(0, i);
      } else {
        GlowSprites[i].Next = -1;
        if (kept >= 0)
          GlowSprites[kept].Next = i;
        else
          head = i;
        kept = i;
      }
      i = next;
    }
    GlowSpriteLists[l] = {head, kept};
  }
}

void ClearGlowSprites() {
  for (int l = 1; l < kGlowSpriteLists; ++l) {
    GlowSpriteListHead& src = GlowSpriteLists[l];
    if (src.Head < 0) continue;
    GlowSpriteListHead& free = GlowSpriteLists[0];
    if (free.Tail >= 0)
      GlowSprites[free.Tail].Next = src.Head;
    else
      free.Head = src.Head;
    free.Tail = src.Tail;
    src = {-1, -1};
  }
}

int GlowSpriteListLength(int list) {
  if (list < 0 || list >= kGlowSpriteLists) return 0;
  int n = 0;
  // The bound ends the walk at 385 should the links ever form a ring.
  for (int16_t i = GlowSpriteLists[list].Head; i >= 0 && n <= kGlowSpriteCount; i = GlowSprites[i].Next) ++n;
  return n;
}

namespace {

// The quad of sprite s, or false when the view does not see it.
bool BuildGlowQuad(const GlowSprite& s, const EffectCamera& c, SpriteVertex* out) {
  if (s.Kind >= 0 && s.Kind < kCarSlots && !CarArray[s.Kind].DrawnInView) return false;
  float v[3], depth = 0.0f, len2 = 0.0f, facing = 0.0f;
  for (int i = 0; i < 3; ++i) {
    v[i] = s.Position[i] - c.Position[i];
    depth += v[i] * c.Forward[i];
    len2 += v[i] * v[i];
    facing -= s.Direction[i] * v[i];
  }
  const float nearDist = c.Near;
  if (depth < nearDist || !(depth > 0.0f)) return false;
  // Pulled toward the camera so that it is not cut by what it shines on.
  const float k = depth > nearDist + 20.0f ? 10.0f / depth : 0.5f - 0.5f * nearDist / depth;
  // len2 cannot be 0 here, as depth is positive. With a unit Direction this becomes the cosine
  // between the lit side and the line to the camera.
  facing /= std::sqrt(len2);
  if (!(facing > 0.0f)) return false;
  const float grow = std::fmax(1.0f, std::sqrt(depth / nearDist * 0.009f));
  // The factor 1 - k cancels the pull, so the size on screen is unchanged by it. With near 1 and
  // depth 101, k is 10/101 and the centre comes 10 units nearer in depth. grow exceeds 1 beyond
  // about 111 near distances.
  const float h = (1.0f - k) * s.Size * grow;
  const uint32_t alpha = uint32_t(float(s.Colour >> 24) / std::sqrt(grow) * facing);
  const uint32_t diffuse = alpha << 24 | (s.Colour & 0xFFFFFF);
  const float centre[3] = {s.Position[0] - v[0] * k, s.Position[1] - v[1] * k, s.Position[2] - v[2] * k};
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int n = 0; n < 4; ++n) {
    SpriteCorner(c, centre, corners[n][0], corners[n][1], h, &out[n]);
    out[n].Diffuse = diffuse;
    out[n].Mask = 0;
    out[n].U = uv[n][0];
    out[n].V = uv[n][1];
  }
  return true;
}

}  // namespace

int BuildGlowSpriteQuads(const EffectCamera& camera, SpriteVertex* out) {
  // A rejected sprite writes nothing and its place in out goes to the next one, so the limit
  // counts visible quads.
  int quads = 0;
  for (int l = 1; l < kGlowSpriteLists && quads < kGlowSpritesPerView; ++l)
    for (int16_t i = GlowSpriteLists[l].Head; i >= 0 && quads < kGlowSpritesPerView; i = GlowSprites[i].Next)
      if (BuildGlowQuad(GlowSprites[i], camera, out + quads * 4)) ++quads;
  DropOneFrameSprites();
  return quads;
}
