/*
 * Simulates sparks, water drops and stones as points in a fixed pool and draws them as point
 * sprites. Each particle is either in the free chain or in the list of its type, both linked by
 * index through Next. In live play SpawnPoolParticle takes records and logs the spawns, and
 * UpdatePoolParticles steps them; in a replay, ReplayPoolParticles spawns again from that log and
 * uses the same step. A step marks the vertex buffer stale, and the next draw refills it once.
 * ResetParticlePool must run before spawning, as it sets up the types.
 */
#include "world/effects/pool_particles.h"

#include <cmath>

#include "frame/random.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/views.h"

ParticlePoolRecord ParticlePool;
ParticleSpawnLogRecord ParticleSpawnLog;

namespace {

constexpr int kPointVertexShader = 36, kPointPixelShader = 57, kPointDeclaration = 10;

// The free chain 0 -> 1 -> ... -> 1023 and empty type lists; the last
// particle's link is left as it is (the free count bounds the takes).
void EmptyPool() {
  ParticlePoolRecord& pool = ParticlePool;
  for (int i = 0; i + 1 < kPoolParticles; ++i) pool.Particles[i].Next = int16_t(i + 1);
  pool.FreeHead = 0;
  for (PoolParticleType& t : pool.Types) {
    t.Head = -1;
    // Cleared with the list, because a draw that finds the buffer up to date still draws by these
    // counts.
    t.VertexCount = 0;
  }
  // Without a vertex buffer nothing could be shown, so the pool offers no free particles.
  pool.FreeCount = PointSpriteBuffer ? kPoolParticles : 0;
  pool.LiveCount = 0;
}

// Takes the free head for the record (the caller made sure one is free).
void Take(const PoolParticleSpawn& s) {
  ParticlePoolRecord& pool = ParticlePool;
  const int16_t i = pool.FreeHead;
  PoolParticle& p = pool.Particles[i];
  // Read before Next is reused for the type list below. FreeCount, not FreeHead, tells when the
  // chain has run out.
  pool.FreeHead = p.Next;
  for (int k = 0; k < 3; ++k) {
    p.Position[k] = s.Position[k];
    p.Velocity[k] = s.Velocity[k];
  }
  p.Size = s.Size;
  p.Colour = s.Colour;
  // Narrowed to 16 bits, so a life has to fit in 32767 ms. The type index must have been checked
  // by the caller as well.
  p.Life = int16_t(s.LifeMs);
  PoolParticleType& type = pool.Types[s.Type];
  p.Next = type.Head;
  type.Head = i;
  ++pool.LiveCount;
  --pool.FreeCount;
}

// Ages, frees and moves every live particle by dt seconds.
void StepPool(float dt) {
  ParticlePoolRecord& pool = ParticlePool;
  // Lives are below 32768 ms: a longer step frees every particle, as it should.
  const float msFloat = dt * 1000.0f;
  // Clamped before the conversion, since a float too large for the integer is undefined behaviour.
  // Fractions of a millisecond are dropped: a step of 0.0169 s takes 16 ms off each life.
  const int32_t ms = msFloat >= 32767.0f ? 32767 : int32_t(msFloat);
  // Rising sparks slow down twice as fast as falling ones speed up.
  PoolParticleType& sparks = pool.Types[kPoolSpark];
  // This adds the spark gravity once for rising sparks, and the main loop below adds it again for
  // all.
  for (int16_t i = sparks.Head; i >= 0; i = pool.Particles[i].Next)
    if (pool.Particles[i].Velocity[1] > 0.0f) pool.Particles[i].Velocity[1] += sparks.Gravity * dt;
  for (PoolParticleType& type : pool.Types) {
    // Raising to the power dt makes the drag independent of the step length: a base of 0.1 gives
    // 0.316 for half a second, and two such steps give 0.1 again. A base of 1 means no drag.
    const float drag = std::pow(type.DragBase, dt);
    int16_t previous = -1;
    for (int16_t i = type.Head; i >= 0;) {
      PoolParticle& p = pool.Particles[i];
      // Saved first, because freeing the particle points its Next into the free chain.
      const int16_t next = p.Next;
      const int32_t left = int32_t(p.Life) - ms;
      if (left <= 0) {
        if (previous >= 0)
          pool.Particles[previous].Next = next;
        else
          type.Head = next;
        // previous is not moved on here: it already links to next and must stay the last survivor.
        p.Next = pool.FreeHead;
        pool.FreeHead = i;
        --pool.LiveCount;
        ++pool.FreeCount;
      } else {
        p.Life = int16_t(left);
        p.Velocity[1] = (p.Velocity[1] + type.Gravity * dt) * drag;
        p.Velocity[0] *= drag;
        p.Velocity[2] *= drag;
        // Velocities are in tenths of world units per second, hence the factor 10.
        for (int k = 0; k < 3; ++k) p.Position[k] += p.Velocity[k] * dt * 10.0f;
        previous = i;
      }
      i = next;
    }
  }
  PointSpriteStale = true;
}

// Writes the points of every type into the locked buffer.
void FillPoints(PointVertex* out) {
  ParticlePoolRecord& pool = ParticlePool;
  uint32_t written = 0;
  for (PoolParticleType& type : pool.Types) {
    const uint32_t first = written;
    const int shift = PoolFadeShift(type.FadeMs);
    const uint32_t fade = uint32_t(type.FadeMs > 0 ? type.FadeMs : 1);
    if (type.TrailPoints < 2) {
      for (int16_t i = type.Head; i >= 0 && written < kMaxPointVertices; i = pool.Particles[i].Next) {
        const PoolParticle& p = pool.Particles[i];
        uint32_t colour = p.Colour;
        // Full alpha until the last FadeMs milliseconds of the life, then a linear fade to 0.
        if (p.Life < type.FadeMs)
          colour = PoolFadedAlpha(colour >> 24, p.Life, shift) << 24 | (colour & 0xFFFFFF);
        out[written++] = PointVertex{{p.Position[0], p.Position[1], p.Position[2]}, p.Size, colour};
      }
    } else {
      // A trail of points behind the particle, fading toward its tail.
      const uint32_t points = uint32_t(type.TrailPoints);
      // A trail is written whole or not at all, so the buffer limit never cuts one in the middle.
      for (int16_t i = type.Head; i >= 0 && written + points <= kMaxPointVertices;
           i = pool.Particles[i].Next) {
        const PoolParticle& p = pool.Particles[i];
        const float* v = p.Velocity;
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Chosen so that the trail is TrailLength long at normal speed: with length 2, 8 points
        // and speed 4, step is 2/28 and the last point lies 7 x 2/28 x 4 = 2 behind. Slow
        // particles use a fixed time instead, which shortens the trail with the speed and avoids
        // dividing by 0. Both give the same length at the threshold.
        const float step = speed <= 0.1f * type.TrailLength ? 10.0f / float(points - 1)
                                                            : type.TrailLength / (speed * float(points - 1));
        const uint32_t alpha = p.Colour >> 24;
        const uint32_t life = uint32_t(p.Life) < fade ? uint32_t(p.Life) : fade;
        for (uint32_t j = 0; j < points; ++j) {
          // j = 0 is the far end of the trail and the last j is the particle itself.
          const float back = float(points - 1 - j) * step;
          // Multiplied out before the one division to keep precision. With alpha 255, 8 points and
          // no fade yet, the tail gets 31 and the head 255.
          const uint32_t a = alpha * (j + 1) * life / (points * fade);
          out[written++] = PointVertex{
              {p.Position[0] - v[0] * back, p.Position[1] - v[1] * back, p.Position[2] - v[2] * back},
              p.Size,
              a << 24 | (p.Colour & 0xFFFFFF)};
        }
      }
    }
    // The types lie in the buffer in array order, and the draw loop finds each start by adding up
    // these counts.
    type.VertexCount = written - first;
  }
}

}  // namespace

// Finds the shift that brings fadeMs to 2 to the power 24, so PoolFadedAlpha can fade without a
// division: 256 gives 16 and 32 gives 19. The match is exact for powers of two, which the fade
// times of the three types are.
int PoolFadeShift(int32_t fadeMs) {
  int shift = 16;
  int64_t fade = fadeMs > 0 ? fadeMs : 1;
  for (; fade > 256; fade >>= 1) --shift;
  for (; fade < 256; fade <<= 1) ++shift;
  return shift;
}

// Needs life below the fade time, as FillPoints checks. Alpha 255 with life 16 of 32 and shift 19
// gives 127.
uint32_t PoolFadedAlpha(uint32_t alpha, int32_t life, int shift) {
  // (31 << 19) x 255 is above INT_MAX: the product is unsigned.
  return ((uint32_t(life) << shift) * alpha) >> 24;
}

void ResetParticlePool() {
  EmptyPool();
  // Gravity is copied into the types here, so a later change of it has no effect until the next
  // reset.
  const float g = Gravity;
  PoolParticleType* t = ParticlePool.Types;
  t[kPoolSpark] = {-1, 0, 8, 2.0f, 256, 0.1f, -0.5f * g, kTexSpark, 1};
  t[kPoolWaterDrop] = {-1, 0, 1, 0.0f, 32, 1.0f, -g, kTexWDrop, 0};
  t[kPoolStone] = {-1, 0, 1, 0.0f, 256, 1.0f, -g, kTexStone, 0};
  ParticleSpawnLog.Count = 0;
  ParticlePool.PoolReplayTime = 0.0f;
}

void SpawnPoolParticle(const PoolParticleSpawn& spawn) {
  ParticlePoolRecord& pool = ParticlePool;
  const int n = RandomInt() % 1024;
  // Thins out spawns as the pool fills: with 512 or more free none is refused for lack of room,
  // with 256 free about half are, and with 0 free the pool takes no more.
  if (n >= 2 * pool.FreeCount || spawn.Type >= kPoolParticleTypes) return;
  Take(spawn);
  // Once the log is full, particles still appear in live play but are not recorded for the replay.
  if (ParticleSpawnLog.Count < kParticleSpawnLogSize)
    ParticleSpawnLog.Entries[ParticleSpawnLog.Count++] = PoolParticleLogEntry{ReplayRecordClock, spawn};
}

void UpdatePoolParticles() {
  // Marks that live play has used the pool, which makes ReplayPoolParticles empty it first. Set
  // before the early return so that it holds even when nothing moves.
  ParticlePool.PoolReplayTime = -1.0f;
  if (ParticlePool.LiveCount == 0 || FrameTime <= 0.0f) return;
  StepPool(FrameTime);
}

void TrimParticleSpawnLog(float t) {
  ParticleSpawnLogRecord& log = ParticleSpawnLog;
  // Packs the kept entries to the front in their old order; kept never passes i, so nothing unread
  // is overwritten.
  int32_t kept = 0;
  for (int32_t i = 0; i < log.Count; ++i)
    if (log.Entries[i].Stamp >= t) log.Entries[kept++] = log.Entries[i];
  log.Count = kept;
}

void ReplayPoolParticles() {
  ParticlePoolRecord& pool = ParticlePool;
  const float from = pool.PoolReplayTime, to = ReplayTime;
  if (pool.LiveCount > 0 && (from < 0.0f || from > to)) {
    // Live play was here, or the replay jumped backward: start empty.
    EmptyPool();
    pool.PoolReplayTime = to;
    return;
  }
  if (pool.LiveCount == 0 && from >= to) {
    pool.PoolReplayTime = to;
    return;
  }
  const ParticleSpawnLogRecord& log = ParticleSpawnLog;
  for (int32_t i = 0; i < log.Count && pool.FreeCount > 0; ++i) {
    const PoolParticleLogEntry& e = log.Entries[i];
    // The interval includes from and excludes to, so consecutive calls do not spawn an entry
    // twice. Take relies on the type and free-count tests made here.
    if (e.Stamp >= from && e.Stamp < to && e.Spawn.Type < kPoolParticleTypes) Take(e.Spawn);
  }
  // With nothing alive the time is left as it was, and the next call searches the log from the
  // same start.
  if (pool.LiveCount == 0) return;
  pool.PoolReplayTime = to;
  // When the replay is paused, to equals from and a step of 0 leaves lives, velocities and
  // positions as they are.
  StepPool(to - from);
}

void DrawPoolParticles() {
  gfx::VertexBuffer* const buffer = PointSpriteBuffer;
  if (!DeviceD3D || !buffer) return;
  ParticlePoolRecord& pool = ParticlePool;
  if (PointSpriteStale) {
    void* data = nullptr;
    // If the lock fails, the stale flag stays set and the next draw tries again.
    if (SUCCEEDED(buffer->Lock(0, 0, &data, gfx::D3DLOCK_DISCARD)) && data) {
      FillPoints(static_cast<PointVertex*>(data));
      buffer->Unlock();
      PointSpriteStale = false;
    }
  }

  DeviceD3D->SetStreamSource(0, buffer, 0, sizeof(PointVertex));
  DeviceD3D->SetVertexShader(VertexShaders[kPointVertexShader]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[kPointDeclaration]);
  DeviceD3D->SetPixelShader(PairedPixelShader(kPointPixelShader));
  for (gfx::D3DSAMPLERSTATETYPE a : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV, gfx::D3DSAMP_ADDRESSW})
    DeviceD3D->SetSamplerState(0, a, gfx::D3DTADDRESS_CLAMP);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 1);
  float wvp[16];
  CameraPassWorldViewProj(wvp);
  DeviceD3D->SetVertexShaderConstantF(20, wvp, 4);
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  const float pointSize[4] = {view->ProjDist * view->PixelsPerUnitX, 0.125f, 0.0f, 1.0f};
  DeviceD3D->SetVertexShaderConstantF(25, pointSize, 1);

  const float fog[4] = {FogColR, FogColG, FogColB, FogLevel};
  const float noFog[4] = {0, 0, 0, 0};
  // -1 matches no texture, so the first type drawn binds its own. additive starts at 0 to agree
  // with the blend mode set above.
  int32_t texture = -1;
  uint8_t additive = 0;
  uint32_t start = 0;
  for (const PoolParticleType& type : pool.Types) {
    if (type.VertexCount > 0) {
      if (type.Texture != texture) DeviceD3D->SetTexture(0, GlobalTextures[type.Texture]);
      texture = type.Texture;
      // State is changed just when the mode switches. A normal type drawn first therefore relies
      // on register 29 already holding the fog.
      if (type.Additive != additive) {
        // Additive points glow through the fog; the others take its colour.
        DeviceD3D->SetPixelShaderConstantF(29, type.Additive ? noFog : fog, 1);
        DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND,
                                  type.Additive ? gfx::D3DBLEND_ONE : gfx::D3DBLEND_INVSRCALPHA);
        additive = type.Additive;
      }
      DeviceD3D->DrawPrimitive(gfx::D3DPT_POINTLIST, start, type.VertexCount);
    }
    // Added for empty types too, which count 0, so start stays in step with the order of
    // FillPoints.
    start += type.VertexCount;
  }
  // If the last type drawn was additive, the fog register and blend mode are put back for later
  // draws.
  if (additive) {
    DeviceD3D->SetPixelShaderConstantF(29, fog, 1);
    DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
  }
  DeviceD3D->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 0);
  for (gfx::D3DSAMPLERSTATETYPE a : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV, gfx::D3DSAMP_ADDRESSW})
    DeviceD3D->SetSamplerState(0, a, gfx::D3DTADDRESS_WRAP);
}
