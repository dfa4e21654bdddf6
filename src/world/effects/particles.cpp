/*
 * Runs the smoke, fire and splash particles from spawn to draw call. SpawnParticle fills a free
 * slot of a fixed table, UpdateSmokeAndParticles ages the live slots and places them by a formula
 * of their age, and DrawParticlesAndSprites sorts the visible ones and writes their quads into the
 * shared effect vertex buffer. The glow sprites' quads follow in the same lock, so one buffer
 * serves two draw calls with different shaders and blending. A slot is free exactly when its kind
 * is kParticleFree, and liveCount must change together with that kind, because the loops use it to
 * stop early.
 */
#include "world/effects/particles.h"

#include <cmath>

#include "frame/random.h"
#include "frame/sort.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/smoke_emitters.h"
#include "world/effects/sprite_vertex.h"
#include "world/world_hooks.h"

ParticleTableRecord ParticleTable;

namespace {

constexpr float kTwoPi = 6.2831853f;
// The vertex and pixel programs and declaration of the two batches.
constexpr int kParticleVertexShader = 32, kParticlePixelShader = 32;
constexpr int kGlowVertexShader = 31, kGlowPixelShader = 31;
constexpr int kSpriteDeclaration = 21;
// Entry 5 of the sky cubes (counted from 1): the sun's diffuse light.
constexpr int kParticleEnvCube = 4;

// Which part of the atlas "particle2.tga" a kind shows and which channels
// of it the pixel program reads (red, green, blue bytes of the mask).
struct AtlasCell {
  uint32_t mask;
  float u0, v0, u1, v1;
};
constexpr AtlasCell kSmokeCell = {0xFF0000, 0.0f, 0.0f, 0.125f, 0.25f};
constexpr AtlasCell kAtlas[8] = {
    {0, 0, 0, 0, 0},                        // free
    kSmokeCell,                             // 1 smoke
    {0, 0, 0, 0, 0},                        // (2 is not a kind)
    {0x00FF00, 0.5f, 0.0f, 1.0f, 1.0f},     // 3 explosion fire
    {0x00FF00, 0.0f, 0.5f, 0.25f, 1.0f},    // 4 fire
    {0xF0FF00, 0.0f, 0.0f, 0.125f, 0.25f},  // 5 splash ring
    {0xF0FF00, 0.0f, 0.0f, 0.125f, 0.25f},  // 6 splash column
    kSmokeCell,                             // 7 emitter smoke
};

// The particles listed for drawing in the current view (key -256 x distance).
SortPair g_Listed[kParticleSlots];

float Clamp01(float v) {
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Appends the quad of particle p at camera distance d.
void BuildParticleQuad(const Particle& p, const EffectCamera& camera, float range, SpriteVertex* out) {
  // A particle without a positive life counts as finished: f is 1 and its alpha comes out as 0.
  const float f = p.life > 0.0f ? std::fmin(p.age / p.life, 1.0f) : 1.0f;
  // Growth is quick at first and then slows. Size 2 and growth 3 at a quarter of the life give 2 x
  // (1 + 3 x 0.5) = 5.
  const float s = (std::sqrt(f) * p.growth + 1.0f) * p.size;
  const float d = p.cameraDistance;
  // Fades in from 0 at 20 units to full at 30, so a puff does not pop out of view at the 20-unit
  // cut of the draw loop.
  const float nearFade = Clamp01((d - 20.0f) * 0.1f);
  // Fades out over the last fifth of the range. With range 100, farFade is 0 up to 80 units, 0.5
  // at 90 and 1 at 100.
  const float farFade = range > 0.0f ? Clamp01((d - 0.8f * range) / (0.2f * range)) : 1.0f;
  // A new particle between the two distance fades starts at 0.66 x 255, alpha 168; at half its
  // life 1 - f x f is 0.75, giving 126.
  const uint32_t alpha = uint32_t((1.0f - farFade) * (1.0f - f * f) * 0.66f * nearFade * 255.0f);
  const uint32_t diffuse = alpha << 24 | (p.colour & 0xFFFFFF);
  // The cells are indexed by kind, so a new kind needs its own entry here; a kind outside the
  // table gets the empty cell 0.
  const AtlasCell& cell = kAtlas[p.kind >= 0 && p.kind < 8 ? p.kind : 0];
  // Raised by two thirds of the half-size, so that a growing puff spreads mostly upward from its
  // position.
  const float centre[3] = {p.position[0], p.position[1] + s * 0.666f, p.position[2]};
  const float c = std::cos(p.angle), n = std::sin(p.angle);
  // The square (-1, 1), (1, 1), (1, -1), (-1, -1) turned by -angle.
  const float corners[4][2] = {{n - c, c + n}, {c + n, c - n}, {c - n, -(n + c)}, {-(c + n), n - c}};
  const float uv[4][2] = {{cell.u0, cell.v0}, {cell.u1, cell.v0}, {cell.u1, cell.v1}, {cell.u0, cell.v1}};
  for (int k = 0; k < 4; ++k) {
    SpriteVertex& v = out[k];
    SpriteCorner(camera, centre, corners[k][0], corners[k][1], s, &v);
    v.Diffuse = diffuse;
    v.Mask = cell.mask;
    v.U = uv[k][0];
    v.V = uv[k][1];
  }
}

bool AnyGlowSprites() {
  for (int l = 1; l < kGlowSpriteLists; ++l)
    if (GlowSpriteLists[l].Head >= 0) return true;
  return false;
}

void SetSamplerStates(gfx::DWORD sampler, gfx::DWORD address, gfx::DWORD mip) {
  DeviceD3D->SetSamplerState(sampler, gfx::D3DSAMP_ADDRESSU, address);
  DeviceD3D->SetSamplerState(sampler, gfx::D3DSAMP_ADDRESSV, address);
  DeviceD3D->SetSamplerState(sampler, gfx::D3DSAMP_ADDRESSW, address);
  DeviceD3D->SetSamplerState(sampler, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(sampler, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(sampler, gfx::D3DSAMP_MIPFILTER, mip);
}

// The indices are used from 0 for each batch and firstVertex is added to them as the base vertex,
// so both batches can share one index buffer. A quad is 4 vertices and 2 triangles.
void DrawQuads(uint32_t firstVertex, uint32_t quads) {
  DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, int32_t(firstVertex), 0, quads * 4, 0, quads * 2);
}

}  // namespace

void SpawnParticle(const float* position, const float* velocity, float size, float growth, float life,
                   uint32_t colour, int16_t kind) {
  ParticleTableRecord& t = ParticleTable;
  // Every view may fill its share of the table.
  const int32_t views = ViewCount > 0 ? ViewCount : 1;
  // With 2 views the limit is 1024. It caps both the live count and the slots searched, so while
  // liveCount is right and below the limit, the search finds a free slot.
  const int32_t limit = kParticleSlots / views;
  if (t.liveCount >= limit) return;
  Particle* p = nullptr;
  for (int32_t i = 0; i < limit; ++i) {
    if (t.slots[i].kind == kParticleFree) {
      p = &t.slots[i];
      break;
    }
  }
  if (!p) return;
  ++t.liveCount;
  ++t.spawnTotal;

  p->kind = kind;
  p->life = life > 15 ? 15 : life;
  p->growth = growth > 15 ? 15 : growth;
  p->size = size > 15 && kind != kParticleEmitterSmoke ? 15 : size;
  const float v2 = velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2];
  const float speed = std::sqrt(v2);
  // Velocities come in tenths of the table's units: a velocity of 3 moves a particle 30 world
  // units per second at first.
  p->speed = speed * 10.0f;
  for (int k = 0; k < 3; ++k) {
    p->position[k] = p->start[k] = position[k];
    // A particle at rest keeps a zero direction instead of dividing by 0, and PlaceParticleAt then
    // adds no motion along it.
    p->direction[k] = speed > 0 ? velocity[k] / speed : velocity[k];
  }
  p->angle = float((RandomInt() % 2000) - 1000) * 0.006283186f;
  p->spin = float((RandomInt() % 2000) - 1000) * 0.0006283185f;
  if (kind == kParticleFire) p->spin *= 5;
  p->age = 0;
  p->colour = colour;
  p->stamp = ReplayRecordClock;
  // Called last, so the recorder sees the spawn values after clamping.
  if (g_WorldHooks.recordSmokeCloud) g_WorldHooks.recordSmokeCloud(*p);
}

void ClearParticles(bool levelReset) {
  // Freeing touches just the kind; the other fields keep old values until a spawn overwrites them.
  for (Particle& p : ParticleTable.slots) p.kind = kParticleFree;
  ParticleTable.liveCount = 0;
  if (levelReset) ParticleTable.spawnTotal = 0;
}

// The position is worked out from the spawn point and t, not from the previous position, so the
// result does not depend on the step length and a replay can ask for any age in any order.
void PlaceParticleAt(Particle& p, float t) {
  const float* s = p.start;
  const float* d = p.direction;
  const float v = p.speed;
  auto along = [&](float k) {
    for (int i = 0; i < 3; ++i) p.position[i] = s[i] + d[i] * v * k;
  };
  switch (p.kind) {
    case kParticleSmoke:
    case kParticleSplashRing:
    case kParticleEmitterSmoke:
      // The logarithm models drag: the particle leaves at its full speed, since 0.2 x 5 = 1, and
      // slows steadily. After 1 second it has covered 0.36 x speed; explosion fire, with 0.05 x 20
      // = 1, just 0.15 x speed.
      along(0.2f * std::log(5.0f * t + 1.0f));
      break;
    case kParticleExplosionFire:
      along(0.05f * std::log(20.0f * t + 1.0f));
      break;
    case kParticleFire:  // rises
      along(t);
      // Replaces the height set by along. The term 2.5 x Gravity x t x t is an upward acceleration
      // of 5 x Gravity; the splash column below gets 10 x Gravity downward.
      p.position[1] = s[1] + (d[1] * v + 2.5f * Gravity * t) * t;
      break;
    case kParticleSplashColumn:  // falls back
      along(t);
      p.position[1] = s[1] + (d[1] * v - 5.0f * Gravity * t) * t;
      break;
    default:
      break;
  }
  if (p.kind == kParticleEmitterSmoke) {
    // Emitter smoke drifts off, big puffs faster.
    float w = t < 2.0f ? t * t * 0.25f : t - 1.0f;
    // Both branches of w give 1 at t = 2 with the same slope, so the drift has no jerk there. The
    // size factor starts at 1 for size 5 and reaches 2 for size 10.
    if (p.size > 5.0f) w *= p.size * 0.2f;
    p.position[0] += 10.0f * w;
    p.position[1] += 20.0f * w;
  }
  // fmod keeps the sign of its argument, so a negative spin needs the extra turn to land between 0
  // and two pi.
  float a = std::fmod(p.spin * t + p.baseAngle, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  p.angle = a;
}

void UpdateSmokeAndParticles() {
  // Runs before liveCount is read below, so that puffs spawned now are counted in this step's
  // loop.
  UpdateSmokeEmitters();
  const float dt = FrameTime;
  ParticleTableRecord& t = ParticleTable;
  int32_t seen = 0;
  // Held fixed because t.liveCount falls inside the loop. With 3 live particles of which the first
  // 2 expire, a test against the falling count would stop before the third.
  const int32_t live = t.liveCount;
  for (int i = 0; i < kParticleSlots && seen < live; ++i) {
    Particle& p = t.slots[i];
    if (p.kind == kParticleFree) continue;
    ++seen;
    p.age += dt;
    if (p.age >= p.life) {
      p.kind = kParticleFree;
      --t.liveCount;
      continue;
    }
    PlaceParticleAt(p, p.age);
  }
}

void DrawParticlesAndSprites(float range) {
  ParticleTableRecord& t = ParticleTable;
  const bool sprites = AnyGlowSprites();
  if (!sprites && (t.liveCount == 0 || ParticleDrawBudget >= kParticleSlots)) return;
  if (!DeviceD3D || !CurrentView) return;

  // Room for every particle the budget still allows and the most sprites.
  const int32_t budgetLeft = ParticleDrawBudget < kParticleSlots ? kParticleSlots - ParticleDrawBudget : 0;
  const int32_t mostParticles = t.liveCount < budgetLeft ? t.liveCount : budgetLeft;
  // The space is reserved before the visibility tests, so it is an upper bound of 4 vertices a
  // quad. The particle loop below must keep the same budget test, or it could write past the lock.
  const uint32_t room = uint32_t(mostParticles + (sprites ? kGlowSpritesPerView : 0)) * 4;
  if (room == 0 || !LockEffectVertices(room)) return;
  auto* out = reinterpret_cast<SpriteVertex*>(EffectVertices.write);

  EffectCamera camera;
  EffectCameraOf(*CurrentView, &camera);

  // The particles in front of the camera, beyond 20 units and within range.
  int32_t listed = 0, seen = 0;
  const float range2 = range * range;
  for (int i = 0; i < kParticleSlots && seen < t.liveCount && ParticleDrawBudget < kParticleSlots; ++i) {
    Particle& p = t.slots[i];
    if (p.kind == kParticleFree) continue;
    ++seen;
    float d[3], ahead = 0.0f, d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
      d[k] = p.position[k] - camera.Position[k];
      ahead += d[k] * camera.Forward[k];
      d2 += d[k] * d[k];
    }
    // Written as negated comparisons so that a NaN position is rejected too. Squared distances
    // spare the square root for particles that are skipped.
    if (!(ahead > 0.0f) || !(d2 > 400.0f) || !(d2 < range2)) continue;
    p.cameraDistance = std::sqrt(d2);
    // The negative key makes an ascending sort put the farthest first: distance 100 gives -25600
    // and sorts before 50 with -12800. The slot index travels along as the value.
    g_Listed[listed++] = SortPair{int32_t(-256.0f * p.cameraDistance), i};
    ++ParticleDrawBudget;
  }
  HeapSortPairs(g_Listed, listed);  // farthest first
  for (int32_t i = 0; i < listed; ++i)
    BuildParticleQuad(t.slots[g_Listed[i].value], camera, range, out + size_t(i) * 4);

  // Placed straight after the particle quads, which lets the second draw call find them at listed
  // x 4. The call also removes the one-frame sprites, so they are gone for the next view.
  const int32_t glows = BuildGlowSpriteQuads(camera, out + size_t(listed) * 4);
  const uint32_t written = uint32_t(listed + glows) * 4;
  // A lock that wrote nothing still takes one vertex of the buffer.
  EffectVertices.count = written > 0 ? written : 1;
  UnlockEffectVertices();
  if (written < 4) return;

  // Both batches: the stream, the matrices and the samplers.
  const uint32_t first = EffectVertices.base;
  DeviceD3D->SetVertexShaderConstantF(16, ViewProjMatrixT, 4);
  DeviceD3D->SetStreamSource(0, EffectVertexBuffer, 0, kEffectVertexStride);
  DeviceD3D->SetVertexDeclaration(VertexDecls[kSpriteDeclaration]);
  DeviceD3D->SetIndices(QuadIndexBuffer);
  SetSamplerStates(0, gfx::D3DTADDRESS_WRAP, gfx::D3DTEXF_LINEAR);
  SetSamplerStates(1, gfx::D3DTADDRESS_CLAMP, gfx::D3DTEXF_NONE);
  DeviceD3D->SetTexture(1, SkyEnvCubes[kParticleEnvCube]);
  DeviceD3D->SetTexture(10, SceneTargets.motionBlur);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
  // Blended quads test depth without writing it, otherwise a near-transparent corner could hide
  // what is drawn behind it later.
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);

  if (listed > 0) {
    DeviceD3D->SetVertexShader(VertexShaders[kParticleVertexShader]);
    DeviceD3D->SetPixelShader(PairedPixelShader(kParticlePixelShader));
    DeviceD3D->SetTexture(0, GlobalTextures[kTexParticle2]);
    SetSamplerSrgbMask(0x10001);
    float light[8];
    ColorToLinearRGBA(WlkAmb, light);
    ColorToLinearRGBA(WlkSun, light + 4);
    // Two registers: the ambient colour in 0 and the sun colour in 1.
    DeviceD3D->SetPixelShaderConstantF(0, light, 2);
    // The source is added unscaled and the background dimmed by alpha, so the order of the quads
    // matters, hence the sort above.
    DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
    DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    DrawQuads(first, uint32_t(listed));
  }
  if (glows > 0) {
    DeviceD3D->SetVertexShader(VertexShaders[kGlowVertexShader]);
    DeviceD3D->SetPixelShader(PairedPixelShader(kGlowPixelShader));
    DeviceD3D->SetTexture(0, GlobalTextures[kTexLensflare]);
    // Adding light gives the same sum in any order, so the glow quads need no sorting.
    DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    DrawQuads(first + uint32_t(listed) * 4, uint32_t(glows));
  }
  // Puts back ordinary alpha blending; blending itself stays on and depth writes stay off for the
  // code that follows.
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
  // Direct3D 9 does not allow a texture to be sampled while it is being rendered to, so the scene
  // target is not left bound.
  DeviceD3D->SetTexture(10, nullptr);
}
