/*
 * Drives a frame on the Direct3D device from scene begin to present, and manages the vertex
 * buffers that are refilled along the way. Writers append through a cursor per buffer: lock,
 * write, set the count, unlock, draw. Ending the frame zeroes the cursors and exchanges the
 * current buffer set with the resting one. When the device was lost, the default-pool objects are
 * released, the device is reset and the objects are created anew, so pointers to them must not be
 * kept across that check.
 */
#include "render/frame.h"

#include <cstdlib>
#include <utility>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "platform/clock.h"
#include "render/batch2d.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/rotor_blur.h"
#include "render/targets.h"
#include "render/textures.h"
#include "state/grass_buffers.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"

gfx::VertexBuffer* ScreenVertexBuffer = nullptr;
gfx::VertexBuffer* EffectVertexBuffer = nullptr;
gfx::VertexBuffer* InstanceBuffer = nullptr;
gfx::VertexBuffer* SkidMarkVertexBuffer = nullptr;
std::atomic<gfx::VertexBuffer*> PointSpriteBuffer{nullptr};
DynamicBufferSet OtherBufferSet;
uint8_t* InstanceMemory = nullptr;
DynamicBufferCursor ScreenVertices;
DynamicBufferCursor EffectVertices;
DynamicBufferCursor InstanceRecords;
gfx::IndexBuffer* QuadIndexBuffer = nullptr;
bool InScene = false;
uint32_t BeginSceneMs = 0, EndSceneMs = 0, PresentMs = 0;
bool PointSpriteStale = false;
uint32_t FrameTriangleCount = 0;

namespace {

// Direct3D allows dynamic buffers only outside the managed pool, so they sit in the default pool
// and must be released before a device reset.
constexpr gfx::DWORD kDynamicUsage = gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY;
constexpr gfx::DWORD kScreenFvf =
    gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_SPECULAR | gfx::D3DFVF_TEX1;
// Adds up to the 40-byte stride: position 12, two colours 8, a 2D texture coordinate 8 and a 3D
// one 12.
constexpr gfx::DWORD kEffectFvf = gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_SPECULAR |
                                  gfx::D3DFVF_TEX2 | gfx::D3DFVF_TEXCOORDSIZE3(1);

DynamicBufferSet CurrentSet() {
  return {ScreenVertexBuffer, EffectVertexBuffer, InstanceBuffer, SkidMarkVertexBuffer, PointSpriteBuffer};
}

// PointSpriteBuffer is the only atomic among the five, so it is the only one another thread may
// read while this runs.
void SetCurrentSet(const DynamicBufferSet& s) {
  ScreenVertexBuffer = s.screen;
  EffectVertexBuffer = s.effect;
  InstanceBuffer = s.instance;
  SkidMarkVertexBuffer = s.skidMark;
  PointSpriteBuffer = s.pointSprite;
}

void ReleaseSet(DynamicBufferSet* s) {
  gfx::SafeRelease(s->screen);
  gfx::SafeRelease(s->effect);
  gfx::SafeRelease(s->instance);
  gfx::SafeRelease(s->skidMark);
  gfx::SafeRelease(s->pointSprite);
}

// The append lock shared by the three cursors: room for `elements` behind
// what this frame wrote, a fresh store when they no longer fit, a refusal
// when the batch is larger than the buffer.
bool LockAppend(gfx::VertexBuffer* buffer, DynamicBufferCursor& c, uint32_t stride, uint32_t capacity,
                uint32_t elements, const char* name) {
  // The previous batch is closed here and not at unlock, because the caller still draws with base
  // and count after unlocking. Base 100 and count 40 become base 140 and count 0.
  c.base += c.count;
  c.count = 0;
  c.write = nullptr;
  if (!buffer) return false;
  if (elements > capacity) {
    DebugLog("%s: a batch of %u elements does not fit the buffer of %u\n", name, elements, capacity);
    return false;
  }
  // Base is compared first so that the unsigned subtraction cannot wrap. With a capacity of 49152
  // and base 49000 only 152 elements are left, so a batch of 200 starts again at 0.
  if (c.base > capacity || elements > capacity - c.base) c.base = 0;  // start a fresh store
  void* data = nullptr;
  // A discard gives new storage while the GPU may still read the old one. No-overwrite promises
  // that elements already written stay untouched, which holds because base lies behind them all.
  gfx::DWORD flags = c.base == 0 ? gfx::D3DLOCK_DISCARD : gfx::D3DLOCK_NOOVERWRITE;
  if (FAILED(buffer->Lock(0, 0, &data, flags)) || !data) return false;
  // The lock covers the whole buffer, so the batch's start has to be added by hand.
  c.write = static_cast<uint8_t*>(data) + size_t(c.base) * stride;
  return true;
}

// The write pointer doubles as the mark of a held lock: it is null after a refused or failed lock,
// and then nothing is unlocked.
void Unlock(gfx::VertexBuffer* buffer, DynamicBufferCursor& c) {
  if (buffer && c.write) buffer->Unlock();
  c.write = nullptr;
}

// Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
// gives 32.
uint32_t ElapsedMs(uint32_t start) {
  return platform::TimeGetTime() - start;
}

}  // namespace

uint32_t ScreenVertexCapacity() {
  return kScreenVertexBytes / kScreenVertexStride;
}
// The division rounds down: 614784 bytes hold 15369 whole vertices of 40 bytes, and the last 24
// bytes stay unused.
uint32_t EffectVertexCapacity() {
  return kEffectVertexBytes / kEffectVertexStride;
}
uint32_t InstanceCapacity() {
  return kInstanceBytes / kInstanceStride;
}

bool LockScreenVertices(uint32_t elements) {
  return LockAppend(ScreenVertexBuffer, ScreenVertices, kScreenVertexStride, ScreenVertexCapacity(), elements,
                    "LockScreenVertices");
}

bool LockEffectVertices(uint32_t elements) {
  return LockAppend(EffectVertexBuffer, EffectVertices, kEffectVertexStride, EffectVertexCapacity(), elements,
                    "LockEffectVertices");
}

bool LockInstanceData(uint32_t records) {
  if (GeometryInstancing)
    return LockAppend(InstanceBuffer, InstanceRecords, kInstanceStride, InstanceCapacity(), records,
                      "LockInstanceData");
  // Without instancing the records go to memory: nothing to lock.
  DynamicBufferCursor& c = InstanceRecords;
  // Moves the cursor as LockAppend does, but a restart at record 0 overwrites the same memory, so
  // the earlier records must have been used by then.
  c.base += c.count;
  c.count = 0;
  c.write = nullptr;
  if (!InstanceMemory || records > InstanceCapacity()) return false;
  if (c.base > InstanceCapacity() || records > InstanceCapacity() - c.base) c.base = 0;
  c.write = InstanceMemory + size_t(c.base) * kInstanceStride;
  return true;
}

void UnlockScreenVertices() {
  Unlock(ScreenVertexBuffer, ScreenVertices);
}
void UnlockEffectVertices() {
  Unlock(EffectVertexBuffer, EffectVertices);
}
void UnlockInstanceData() {
  if (GeometryInstancing)
    Unlock(InstanceBuffer, InstanceRecords);
  else
    InstanceRecords.write = nullptr;
}

bool CreateDynamicBuffers(DynamicBufferSet* s) {
  if (!DeviceD3D || !s) return false;
  auto make = [](gfx::UINT bytes, gfx::DWORD usage, gfx::DWORD fvf, gfx::VertexBuffer** out) {
    // A failed creation leaves a null pointer, which the lock functions answer with false.
    if (FAILED(DeviceD3D->CreateVertexBuffer(bytes, usage, fvf, gfx::D3DPOOL_DEFAULT, out))) *out = nullptr;
    return *out != nullptr;
  };
  bool ok = make(kScreenVertexBytes, kDynamicUsage, kScreenFvf, &s->screen);
  // Combined with &= and not &&, so the remaining buffers are still created after one has failed.
  ok &= make(kEffectVertexBytes, kDynamicUsage, kEffectFvf, &s->effect);
  if (GeometryInstancing) ok &= make(kInstanceBytes, kDynamicUsage, 0, &s->instance);
  ok &= make(kSkidMarkVertexBytes, kDynamicUsage, kEffectFvf, &s->skidMark);
  ok &= make(kPointSpriteBytes, kDynamicUsage | gfx::D3DUSAGE_POINTS, 0, &s->pointSprite);
  // Allocated once: the call for the second set finds the block, and both sets share it.
  if (!GeometryInstancing && !InstanceMemory)
    InstanceMemory = static_cast<uint8_t*>(std::calloc(1, kInstanceBytes));
  return ok;
}

void CreateDynamicBufferPairs() {
  DynamicBufferSet first, second;
  CreateDynamicBuffers(&first);
  CreateDynamicBuffers(&second);
  OtherBufferSet = first;
  SetCurrentSet(second);
  ScreenVertices = EffectVertices = InstanceRecords = DynamicBufferCursor{};
}

void ReleaseDynamicBuffers() {
  // The release works on a copy of the globals, so the copy is stored back afterwards to keep the
  // globals in step with it.
  DynamicBufferSet current = CurrentSet();
  ReleaseSet(&current);
  SetCurrentSet(current);
  ReleaseSet(&OtherBufferSet);
  for (gfx::VertexBuffer*& b : GrassBuffers.Buffers) gfx::SafeRelease(b);
  std::free(InstanceMemory);
  InstanceMemory = nullptr;
  ScreenVertices = EffectVertices = InstanceRecords = DynamicBufferCursor{};
}

bool CreateQuadIndexBuffer() {
  if (!DeviceD3D) return false;
  gfx::SafeRelease(QuadIndexBuffer);
  // Six 16-bit indices per quad make 192000 bytes. The highest index, 4 x 16000 - 1 = 63999, still
  // fits 16 bits. Being in the managed pool, the buffer survives a device reset and is not rebuilt
  // there.
  if (FAILED(DeviceD3D->CreateIndexBuffer(kQuadIndexCount * 6 * 2, gfx::D3DUSAGE_WRITEONLY,
                                          gfx::D3DFMT_INDEX16, gfx::D3DPOOL_MANAGED, &QuadIndexBuffer))) {
    QuadIndexBuffer = nullptr;
    return false;
  }
  void* data = nullptr;
  if (FAILED(QuadIndexBuffer->Lock(0, 0, &data, 0)) || !data) {
    gfx::SafeRelease(QuadIndexBuffer);
    return false;
  }
  auto* idx = static_cast<uint16_t*>(data);
  for (uint32_t q = 0; q < kQuadIndexCount; ++q) {
    // Quad 2 starts at vertex 8 and gets the indices 8, 9, 10 and 8, 10, 11.
    uint16_t v = uint16_t(q * 4);
    uint16_t* o = idx + q * 6;
    o[0] = v;
    o[1] = uint16_t(v + 1);
    o[2] = uint16_t(v + 2);
    o[3] = v;
    o[4] = uint16_t(v + 2);
    o[5] = uint16_t(v + 3);
  }
  QuadIndexBuffer->Unlock();
  return true;
}

void BeginSceneFrame() {
  // InScene stays set until EndSceneAndPresent, so further calls in the same frame do nothing.
  if (InScene || !DeviceD3D) return;
  uint32_t start = platform::TimeGetTime();
  DeviceD3D->BeginScene();
  BeginSceneMs = ElapsedMs(start);
  InScene = true;
  if (BackBufferSurface) DeviceD3D->SetRenderTarget(0, BackBufferSurface);
  DeviceD3D->SetDepthStencilSurface(DepthStencilSurface);
  if (!RaceLoaded) {
    gfx::DWORD flags = gfx::D3DCLEAR_TARGET;
    // Direct3D fails a clear that names a depth or stencil buffer which is not there, so these
    // flags depend on what exists.
    if (DepthStencilSurface) flags |= gfx::D3DCLEAR_ZBUFFER | (StencilAvailable ? gfx::D3DCLEAR_STENCIL : 0);
    DeviceD3D->Clear(0, nullptr, flags, 0, 1.0f, 0);
  }
}

void SetSceneRenderTarget() {
  if (!DeviceD3D || !SceneTargets.renderSurface) return;
  DeviceD3D->SetRenderTarget(0, SceneTargets.renderSurface);
  DeviceD3D->SetDepthStencilSurface(SceneTargets.depth);
  const ViewRecord* v = CurrentView ? CurrentView : &Views[0];
  gfx::D3DVIEWPORT9 vp = {v->Viewport.X,      v->Viewport.Y,    v->Viewport.Width,
                          v->Viewport.Height, v->Viewport.MinZ, v->Viewport.MaxZ};
  // Has to follow SetRenderTarget, which sets the viewport to the whole of the new target.
  DeviceD3D->SetViewport(&vp);
}

void SetFullViewport() {
  if (!DeviceD3D) return;
  gfx::Surface* target = nullptr;
  if (FAILED(DeviceD3D->GetRenderTarget(0, &target)) || !target) return;
  gfx::D3DSURFACE_DESC desc;
  target->GetDesc(&desc);
  // GetRenderTarget added a reference; keeping it would make a later device reset fail.
  target->Release();
  gfx::D3DVIEWPORT9 vp = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
  DeviceD3D->SetViewport(&vp);
}

void EndSceneAndPresent() {
  // With every base back at 0, the first lock of the next frame discards.
  ScreenVertices = EffectVertices = InstanceRecords = DynamicBufferCursor{};
  ParticleDrawBudget = 0;
  Swap2DBatchBuffers();
  // Exchange the buffer sets: this frame's buffers rest during the next.
  DynamicBufferSet current = CurrentSet();
  SetCurrentSet(OtherBufferSet);
  OtherBufferSet = current;
  // The buffer that has just become current holds the points of an earlier frame.
  PointSpriteStale = true;
  if (!DeviceD3D) return;
  // The device keeps a reference to whatever is bound, so unbinding lets go of this frame's
  // buffers, shaders and textures.
  DeviceD3D->SetStreamSource(0, nullptr, 0, 0);
  DeviceD3D->SetStreamSource(1, nullptr, 0, 0);
  DeviceD3D->SetIndices(nullptr);
  DeviceD3D->SetVertexShader(nullptr);
  DeviceD3D->SetPixelShader(nullptr);
  for (gfx::DWORD s = 0; s < 16; ++s) DeviceD3D->SetTexture(s, nullptr);
  if (InScene) {
    uint32_t start = platform::TimeGetTime();
    DeviceD3D->EndScene();
    EndSceneMs = ElapsedMs(start);
    InScene = false;
  }
  uint32_t start = platform::TimeGetTime();
  // A failed present is only left out of the count; a lost device is dealt with in
  // CheckDeviceLost.
  if (SUCCEEDED(DeviceD3D->Present(nullptr, nullptr, nullptr, nullptr))) ++PresentedFrameCount;
  PresentMs = ElapsedMs(start);
}

void BuildScreenQuad(gfx::Texture* texture, ScreenQuadVertex* v, const gfx::RECT& r) {
  // Without a texture the size stays 1, and the texel coordinates go through undivided.
  float w = 1.0f, h = 1.0f;
  gfx::D3DSURFACE_DESC desc;
  if (texture && SUCCEEDED(texture->GetLevelDesc(0, &desc))) {
    w = float(desc.Width);
    h = float(desc.Height);
  }
  auto set = [&](ScreenQuadVertex& o, float x, float y, float tx, float ty, float u1, float v1) {
    // Half a texel is added because Direct3D 9 puts pixel centres on whole coordinates and texel
    // centres on halves. In a texture 256 wide, left 0 becomes 0.5 / 256. Clip space points up, so
    // y = -1 takes the rectangle's bottom.
    o = {x, y, 0.0f, 0xFFFFFFFFu, (tx + 0.5f) / w, (ty + 0.5f) / h, u1, v1};
  };
  set(v[0], -1.0f, -1.0f, float(r.left), float(r.bottom), 0.0f, 1.0f);
  set(v[1], -1.0f, 1.0f, float(r.left), float(r.top), 0.0f, 0.0f);
  set(v[2], 1.0f, 1.0f, float(r.right), float(r.top), 1.0f, 0.0f);
  set(v[3], 1.0f, -1.0f, float(r.right), float(r.bottom), 1.0f, 1.0f);
}

bool CheckDeviceLost() {
  if (!DeviceD3D) return true;
  gfx::HRESULT hr = DeviceD3D->TestCooperativeLevel();
  if (hr == gfx::D3D_OK) return true;
  if (hr == gfx::D3DERR_DEVICELOST) {
    // The device cannot be reset yet. Sleeping keeps the loop from spinning, and emptying the
    // message queue keeps the window responding.
    platform::Sleep(50);
    while (PumpOneMessage()) {
    }
    return false;
  }
  if (hr != gfx::D3DERR_DEVICENOTRESET) {
    DebugLog("CheckDeviceLost: device error 0x%08x\n", unsigned(hr));
    g_QuitGame = true;
    return false;
  }

  // Release every default-pool object, noting what has to come back. Each
  // step reports itself to the call trace (the HUD and GUI entries do so
  // themselves), so the order can be checked.
  auto step = [](const char* name) { RecordSubsystemCall(name); };
  // Noted before the releases below, since these objects are recreated only if they existed. The
  // post target kind is copied for the same reason and handed to CreatePostTargets at the end.
  const bool hadRotorBlur = RotorBlurTexture != nullptr;
  const bool hadWaterBump = WaterBumpTexture != nullptr;
  const bool hadGrass = GrassBuffers.Buffers[0] || GrassBuffers.Buffers[1];
  const int postKind = PostTargetKind;
  // The open scene does not outlast the reset; clearing the flag lets the next BeginSceneFrame
  // start one.
  InScene = false;
  step("ReleaseDeviceSurfaces");
  gfx::SafeRelease(BackBufferSurface);
  gfx::SafeRelease(DepthStencilSurface);
  step("ReleaseDynamicBuffers");
  // This also releases the grass buffers, which CreateDynamicBufferPairs does not bring back; they
  // are recreated separately below.
  ReleaseDynamicBuffers();
  if (g_RenderHooks.releaseHudDeviceObjects) g_RenderHooks.releaseHudDeviceObjects();
  step("ReleaseSceneTargets");
  ReleaseSceneTargets();
  step("ReleaseShadowTargets");
  ReleaseShadowTargets();
  if (g_RenderHooks.releaseGuiDeviceObjects) g_RenderHooks.releaseGuiDeviceObjects();
  step("ReleaseRotorBlurTexture");
  ReleaseRotorBlurTexture();
  step("ReleaseWaterBumpTexture");
  ReleaseWaterBumpTexture();
  step("ReleaseEnvCubeTarget");
  ReleaseEnvCubeTarget();
  step("ReleasePostTargets");
  ReleasePostTargets();

  step("Reset");
  // Direct3D refuses the reset while any default-pool object is still alive, so a new one needs a
  // release step above and a creation step below.
  hr = DeviceD3D->Reset(&PresentParams);
  if (FAILED(hr)) {
    DebugLog("CheckDeviceLost: Reset failed (0x%08x)\n", unsigned(hr));
    g_QuitGame = true;
    ResetFailed = true;
    return false;
  }
  // The device's states are back at their defaults.
  ResetSamplerSrgbCache();

  step("TakeDeviceSurfaces");
  // Both calls hand over references, which the release steps give back before the next reset.
  DeviceD3D->GetRenderTarget(0, &BackBufferSurface);
  if (FAILED(DeviceD3D->GetDepthStencilSurface(&DepthStencilSurface))) DepthStencilSurface = nullptr;
  if (g_RenderHooks.createGuiDeviceObjects) g_RenderHooks.createGuiDeviceObjects();
  step("CreateShadowTargets");
  CreateShadowTargets();
  step("CreateSceneTargets");
  CreateSceneTargets(PresentParams.BackBufferWidth, PresentParams.BackBufferHeight);
  if (g_RenderHooks.createHudDeviceObjects) g_RenderHooks.createHudDeviceObjects();
  step("CreateDynamicBufferPairs");
  CreateDynamicBufferPairs();
  step("CreateEnvCubeTarget");
  CreateEnvCubeTarget(true);
  if (hadRotorBlur) {
    step("CreateRotorBlurTexture");
    CreateRotorBlurTexture();
  }
  if (hadWaterBump) {
    step("LoadWaterBumpTexture");
    LoadWaterBumpTexture();
  }
  if (hadGrass && GrassBuffers.QuadBudget > 0) {
    step("CreateGrassVertexBuffers");
    for (gfx::VertexBuffer*& b : GrassBuffers.Buffers)
      if (FAILED(DeviceD3D->CreateVertexBuffer(uint32_t(GrassBuffers.QuadBudget) * kGrassQuadBytes,
                                               kDynamicUsage, 0, gfx::D3DPOOL_DEFAULT, &b)))
        b = nullptr;
    // The new buffers are empty, so filling starts from the beginning.
    GrassBuffers.FillPosition = 0;
  }
  step("EvictManagedResources");
  // Managed resources have a copy in system memory, so evicting them loses nothing; they are
  // uploaded again when used.
  DeviceD3D->EvictManagedResources();
  step("WarmUpResources");
  WarmUpResources();
  step("CreatePostTargets");
  CreatePostTargets(postKind);
  DebugLog("CheckDeviceLost: the device was reset\n");
  // False even after a successful reset: this frame is skipped, and the next check finds the
  // device ready.
  return false;
}
