#include "world/effects/skid_marks.h"

#include "render/camera.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"
#include "world/effects/sprite_vertex.h"
#include "world/grass_file.h"
#include "world/world_hooks.h"

SkidMarkRingRecord SkidMarkRing;
uint32_t SkidMarkVertexCount = 0;

namespace {

constexpr int kSkidVertexShader = 33, kSkidPixelShader = 42, kSkidDeclaration = 22;
constexpr uint32_t kSkidVertexCapacity = kSkidMarkVertexBytes / sizeof(SpriteVertex);

// Appends the segment's quad at `out`: each corner with its colour twice,
// u 1, 0, 0, 1 for corners 0 to 3, v 0.
void BuildSkidMarkQuad(const SkidMarkSegment& s, SpriteVertex* out) {
  static constexpr float kU[4] = {1, 0, 0, 1};
  for (int k = 0; k < 4; ++k) {
    const SkidMarkCorner& c = s.Corners[k];
    SpriteVertex& v = out[k];
    v.Position[0] = c.Position[0], v.Position[1] = c.Position[1], v.Position[2] = c.Position[2];
    v.Diffuse = v.Mask = c.Colour;
    v.U = kU[k], v.V = 0.0f;
    v.Normal[0] = v.Normal[1] = v.Normal[2] = 0.0f;
  }
}

// Refills the buffer; false when it cannot be locked. The buffer and its
// count then stay as they were, for the frame's later views.
bool RefillSkidMarkBuffer() {
  void* data = nullptr;
  if (!SkidMarkVertexBuffer || FAILED(SkidMarkVertexBuffer->Lock(0, 0, &data, gfx::D3DLOCK_DISCARD)) || !data)
    return false;
  SkidMarkVertexCount = 0;
  auto* out = static_cast<SpriteVertex*>(data);
  auto add = [&](const SkidMarkSegment& s) {
    if (SkidMarkVertexCount + 4 > kSkidVertexCapacity) return;
    BuildSkidMarkQuad(s, out + SkidMarkVertexCount);
    SkidMarkVertexCount += 4;
  };
  const SkidMarkRingRecord& ring = SkidMarkRing;
  if (!RewindFlag) {
    for (int32_t i = 0; i < ring.Count; ++i) add(ring.Segments[i]);
    for (int32_t c = 0; c < CarCount && c < kCarSlots; ++c)
      for (const TyreSkidRecord& wheel : CarArray[c].Effects.SkidRecords)
        if (wheel.State == kSkidOpen) add(wheel.Open);
  } else {
    // Rewinding: only what had been laid at the replay time.
    for (int32_t i = 0; i < ring.Count; ++i)
      if (ring.Segments[i].Stamp < ReplayTime) add(ring.Segments[i]);
  }
  SkidMarkVertexBuffer->Unlock();
  return true;
}

// The transposed rows of a 4x4 row-vector matrix: register k holds column k.
void Transposed(const float* m, int columns, float* out) {
  for (int k = 0; k < columns; ++k)
    for (int r = 0; r < 4; ++r) out[k * 4 + r] = m[r * 4 + k];
}

}  // namespace

void AddSkidMarkSegment(TyreSkidRecord* wheel) {
  if (wheel->State == kSkidOpen &&
      (wheel->Open.Corners[0].Colour != 0 || wheel->Open.Corners[2].Colour != 0)) {
    SkidMarkRingRecord& ring = SkidMarkRing;
    ++ring.Total;
    int32_t slot;
    if (ring.Count < kSkidMarkRingSize) {
      slot = ring.Count++;
    } else {
      slot = ring.Start;  // the oldest goes
      ring.Start = ring.Start + 1 < kSkidMarkRingSize ? ring.Start + 1 : 0;
    }
    SkidMarkSegment& stored = ring.Segments[slot];
    stored = wheel->Open;
    if (g_WorldHooks.recordSkidMark) g_WorldHooks.recordSkidMark(stored, wheel->Begin);
    stored.Stamp = (ReplayRecordClock + wheel->Begin) * 0.5f;
  }
  wheel->State = kSkidNone;
}

void DrawSkidMarks(bool reuse) {
  if (SkidMarkRing.Count == 0 || !DeviceD3D) return;
  if (!reuse && !RefillSkidMarkBuffer()) return;
  if (SkidMarkVertexCount < 4) return;

  float view[12], projection[16];
  Transposed(ViewMatrix, 3, view);
  Transposed(ProjectionMatrix, 4, projection);
  DeviceD3D->SetVertexShaderConstantF(6, view, 3);
  DeviceD3D->SetVertexShaderConstantF(12, projection, 4);
  DeviceD3D->SetStreamSource(0, SkidMarkVertexBuffer, 0, sizeof(SpriteVertex));
  DeviceD3D->SetIndices(QuadIndexBuffer);
  DeviceD3D->SetVertexShader(VertexShaders[kSkidVertexShader]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[kSkidDeclaration]);
  DeviceD3D->SetPixelShader(PairedPixelShader(kSkidPixelShader));
  DeviceD3D->SetTexture(0, GlobalTextures[kTexSkid1]);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSW, gfx::D3DTADDRESS_WRAP);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_ANISOTROPIC);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MAXANISOTROPY, 2);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, SkidMarkVertexCount, 0,
                                  SkidMarkVertexCount / 2);
  // The cars are drawn next: depth writes on, no blending.
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
}

void ResetSkidMarksAndSprites() {
  SkidMarkRing.Count = SkidMarkRing.Start = SkidMarkRing.Total = 0;
  ClearParticles(true);
  // The particle draw budget is the frame's: the end of every frame resets
  // it on the main thread (which draws the loading screen while the race
  // loader runs this), so it is not touched here.
  ResetGlowSprites();
  // The top bit of every grass size byte (the pass reads the low four).
  for (int32_t i = 0; i < Grass.InstanceCount; ++i) Grass.Instances[i].SizeIndex &= 0x7F;
}
