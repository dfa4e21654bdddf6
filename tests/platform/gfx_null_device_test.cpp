// The device's common behaviour on the null backend: ownership, locks,
// state bookkeeping, format probing and the scripted lost device.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/formats.h"
#include "platform/gfx/null_device.h"
#include "support/device_state.h"

using namespace platform::gfx;

namespace {

// Gives each test its own 320x240 device with an automatic D24S8 depth buffer. The fixture holds
// one reference, given back in TearDown, so a test must balance every AddRef it makes itself.
class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 320;
    p.BackBufferHeight = 240;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use d_
    // without checking it.
    ASSERT_EQ(D3D_OK, NullDevice::Create(p, D3DCREATE_MULTITHREADED, &d_));
  }
  void TearDown() override { SafeRelease(d_); }
  NullDevice* d_ = nullptr;
};

// A caller shaped like the renderer's per-frame device check: it owns one
// default-pool target and one managed texture, releases the first before a
// reset and makes it again afterwards.
struct LostDeviceCaller {
  // Borrowed: the caller neither adds nor drops a reference. It has to stay the first member
  // because the tests write LostDeviceCaller c{d_}.
  NullDevice* device;
  Texture* target = nullptr;   // default pool
  Texture* managed = nullptr;  // survives resets
  // quit is set on both fatal paths; reset_failed is set as well when Reset was the cause, which
  // tells it apart from an unexpected cooperative-level error.
  bool quit = false, reset_failed = false;
  // recreated counts every Create call, the first one included, so it reads 2 after one successful
  // reset. waits counts the checks that found the device lost.
  int recreated = 0, waits = 0;

  void Create() {
    device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &target);
    ++recreated;
  }
  // True when the frame may be drawn.
  bool CheckDevice() {
    // Three answers are handled by name: D3D_OK draws, DEVICELOST waits for a later frame, and
    // DEVICENOTRESET falls through to the reset below. Any other code quits.
    HRESULT hr = device->TestCooperativeLevel();
    if (hr == D3D_OK) return true;
    if (hr == D3DERR_DEVICELOST) {
      ++waits;
      return false;
    }
    if (hr != D3DERR_DEVICENOTRESET) {
      quit = true;
      return false;
    }
    // Has to come before Reset, which is refused while a default-pool object is alive. The managed
    // texture is left alone.
    SafeRelease(target);
    // Starts from the parameters in force, so the reset asks for the same back buffer and depth
    // format again.
    D3DPRESENT_PARAMETERS p = device->GetPresentParameters();
    // On failure the target is already gone and is not made again; the caller only records why it
    // stops.
    if (FAILED(device->Reset(&p))) {
      quit = reset_failed = true;
      return false;
    }
    Create();
    // False even after a good reset: this frame is dropped, and the next call sees D3D_OK and lets
    // drawing go on.
    return false;
  }
};

TEST_F(NullDeviceTest, LostDeviceScriptDrivesTheCallerThroughItsPaths) {
  LostDeviceCaller c{d_};
  c.Create();
  // Made by the test and not by Create, so the caller's reset path never replaces it.
  d_->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &c.managed);
  EXPECT_TRUE(c.CheckDevice());

  // Lost: frames are skipped, presents fail, drawing does nothing, Reset is refused.
  d_->LoseDevice();
  EXPECT_FALSE(c.CheckDevice());
  EXPECT_FALSE(c.CheckDevice());
  EXPECT_EQ(2, c.waits);
  EXPECT_EQ(D3DERR_DEVICELOST, d_->Present(nullptr, nullptr, nullptr, nullptr));
  d_->BeginScene();
  // Clear still answers D3D_OK on a lost device; the loss shows in Present and
  // TestCooperativeLevel.
  EXPECT_EQ(D3D_OK, d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0));
  d_->EndScene();
  ASSERT_NE(nullptr, c.target);  // nothing released yet

  // Resettable: the caller releases its default-pool target and resets.
  d_->MakeResettable();
  // This single call runs the whole recovery: release the target, Reset, Create, return false.
  EXPECT_FALSE(c.CheckDevice());  // the reset frame itself is skipped
  EXPECT_EQ(2, c.recreated);
  EXPECT_FALSE(c.quit);
  EXPECT_TRUE(c.CheckDevice());
  EXPECT_EQ(1u, d_->stats().resets);
  EXPECT_EQ(D3DPOOL_MANAGED, c.managed->GetPool());  // the managed texture lived through it

  // A failed reset ends the run.
  d_->LoseDevice();
  d_->MakeResettable();
  // Makes the next Reset fail with this code, so the check below leaves through the FAILED branch.
  d_->FailResets(1, D3DERR_DRIVERINTERNALERROR);
  EXPECT_FALSE(c.CheckDevice());
  EXPECT_TRUE(c.quit);
  EXPECT_TRUE(c.reset_failed);
  // A failed Reset leaves the device waiting for another one; it becomes neither usable nor lost.
  EXPECT_EQ(D3DERR_DEVICENOTRESET, d_->TestCooperativeLevel());

  // Any other error ends it too.
  LostDeviceCaller other{d_};
  // A fresh caller starts with both flags clear, so the results below come from this error alone.
  // It returns before the release and the Reset.
  d_->SetCooperativeLevelError(D3DERR_DRIVERINTERNALERROR);
  EXPECT_FALSE(other.CheckDevice());
  EXPECT_TRUE(other.quit);
  EXPECT_FALSE(other.reset_failed);
  SafeRelease(c.target);
  SafeRelease(c.managed);
}

// Three kinds of leftover reference block Reset in turn: an owned buffer, a buffer that only a
// binding keeps alive, and the back buffer. Each is cleared before the next is tried, so each
// refusal has one cause.
TEST_F(NullDeviceTest, ResetIsRefusedWhileDefaultPoolObjectsOrBackBufferReferencesLive) {
  d_->MakeResettable();
  D3DPRESENT_PARAMETERS p = d_->GetPresentParameters();
  VertexBuffer* dynamic = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                           &dynamic));
  // Exactly 1: the device's own back buffer and automatic depth surface are not counted, or no
  // reset could succeed.
  EXPECT_EQ(1, d_->LiveDefaultPoolObjects());
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->Reset(&p));
  // Released while still bound: alive until unbound, so still refused.
  d_->SetStreamSource(0, dynamic, 0, 32);
  // Release reports 0 because the stream binding is not part of the caller's count, yet the object
  // lives on until the binding goes.
  EXPECT_EQ(0u, dynamic->Release());
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->Reset(&p));
  // Unbinding drops the last hold, which is why the live count falls to 0 here and not at the
  // Release above.
  d_->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(0, d_->LiveDefaultPoolObjects());

  Surface* back = nullptr;
  d_->GetBackBuffer(0, 0, 0, &back);
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->Reset(&p));
  back->Release();
  // A size other than the 320x240 of SetUp, so the viewport check can tell the new back buffer
  // from the old.
  p.BackBufferWidth = 800;
  p.BackBufferHeight = 600;
  ASSERT_EQ(D3D_OK, d_->Reset(&p));
  D3DVIEWPORT9 vp;
  d_->GetViewport(&vp);
  EXPECT_EQ(800u, vp.Width);  // render target 0 is the new back buffer
  DWORD cull = 0;
  d_->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(DWORD(D3DCULL_CCW), cull);  // states are back to their defaults
}

TEST_F(NullDeviceTest, SurfacesTooLargeForTheDeviceAreRefused) {
  // A size read from a settings file can be anything: nothing half-made is
  // handed out, and nothing is left that would block the next reset.
  Surface* s = nullptr;
  // The width is too large here and the height in the next call, so each dimension is checked on
  // its own.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            d_->CreateRenderTarget(20000, 64, D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_NONE, 0, 0, &s));
  EXPECT_EQ(nullptr, s);
  EXPECT_EQ(D3DERR_INVALIDCALL,
            d_->CreateDepthStencilSurface(64, 20000, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1, &s));
  EXPECT_EQ(nullptr, s);
  EXPECT_EQ(0, d_->LiveDefaultPoolObjects());
  d_->MakeResettable();
  D3DPRESENT_PARAMETERS p = d_->GetPresentParameters();
  // Succeeds only if the two refused creations left no default-pool object behind.
  EXPECT_EQ(D3D_OK, d_->Reset(&p));
  // Every surface made holds the device, and gives it back when released.
  ASSERT_EQ(D3D_OK, d_->CreateRenderTarget(64, 64, D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_NONE, 0, 0, &s));
  EXPECT_EQ(3u, d_->AddRef());  // the test's, the surface's and this one
  d_->Release();
  s->Release();
  // AddRef returns the new count: the test's reference and this one. The surface's has gone with
  // it, and the Release below leaves one for TearDown.
  EXPECT_EQ(2u, d_->AddRef());
  d_->Release();
}

// Both system-memory destinations are refused, a second surface as well as the source itself; the
// same source into a render target works. The null arguments stand for the whole surface and its
// top-left corner.
TEST_F(NullDeviceTest, UpdateSurfaceWritesOnlyIntoTheDefaultPool) {
  Surface *a = nullptr, *b = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &a));
  ASSERT_EQ(D3D_OK, d_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &b));
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->UpdateSurface(a, nullptr, b, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->UpdateSurface(a, nullptr, a, nullptr));
  Surface* target = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target));
  EXPECT_EQ(D3D_OK, d_->UpdateSurface(a, nullptr, target, nullptr));
  for (Surface* s : {a, b, target}) s->Release();
}

TEST_F(NullDeviceTest, SurfacesShareTheirTexturesCount) {
  Texture* t = nullptr;
  // A level count of 0 asks for the full chain: 8, 4, 2 and 1 make four levels.
  ASSERT_EQ(D3D_OK, d_->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
  EXPECT_EQ(4u, t->GetLevelCount());
  Surface* level2 = nullptr;
  ASSERT_EQ(D3D_OK, t->GetSurfaceLevel(2, &level2));
  // Surface and texture share one count, so the test's Release leaves the surface's reference.
  // From here the texture is reached through level2 alone.
  EXPECT_EQ(1u, t->Release());  // the surface keeps the texture
  D3DSURFACE_DESC desc;
  level2->GetDesc(&desc);
  // Level 2 of an 8-pixel texture is 8 >> 2 = 2 pixels wide, and at 4 bytes a pixel its pitch is
  // 8.
  EXPECT_EQ(2u, desc.Width);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(D3D_OK, level2->LockRect(&lr, nullptr, 0));
  EXPECT_EQ(8, lr.Pitch);
  level2->UnlockRect();
  // The last reference to the pair: 0 means the texture goes together with its surface.
  EXPECT_EQ(0u, level2->Release());
}

TEST_F(NullDeviceTest, LocksFollowTheDirect3DRules) {
  Texture* dxt = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateTexture(16, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &dxt));
  D3DLOCKED_RECT lr;
  ASSERT_EQ(D3D_OK, dxt->LockRect(0, &lr, nullptr, 0));
  EXPECT_EQ(64, lr.Pitch);  // four blocks of 16 bytes per row of blocks
  EXPECT_EQ(D3DERR_INVALIDCALL, dxt->LockRect(0, &lr, nullptr, 0)) << "locked twice";
  dxt->UnlockRect(0);
  // RECT holds left, top, right, bottom. The first starts at x = 2, inside a 4x4 block, and is
  // refused; the second covers exactly the block in column 1, row 1.
  RECT unaligned{2, 0, 6, 4}, aligned{4, 4, 8, 8};
  EXPECT_EQ(D3DERR_INVALIDCALL, dxt->LockRect(0, &lr, &unaligned, 0));
  uint8_t* base = nullptr;
  // A whole-level lock just to learn where the level starts. The comparison below relies on the
  // next lock handing out the same memory.
  dxt->LockRect(0, &lr, nullptr, 0);
  base = static_cast<uint8_t*>(lr.pBits);
  dxt->UnlockRect(0);
  ASSERT_EQ(D3D_OK, dxt->LockRect(0, &lr, &aligned, 0));
  // One row of blocks down (64 bytes) and one block across (16 bytes).
  EXPECT_EQ(base + 64 + 16, lr.pBits);
  dxt->UnlockRect(0);
  EXPECT_EQ(D3DERR_INVALIDCALL, dxt->UnlockRect(0)) << "not locked";

  Texture* target = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target));
  EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &lr, nullptr, 0))
      << "render targets are read back instead";
  Texture* managed_target = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, &managed_target));
  EXPECT_EQ(nullptr, managed_target);

  VertexBuffer* vb = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateVertexBuffer(4096, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb));
  void* p = nullptr;
  // Clears the counters so that the lock counts below start from zero.
  d_->ResetStats();
  // Size 0 at offset 0 locks the whole buffer.
  ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &p, D3DLOCK_DISCARD));
  vb->Unlock();
  ASSERT_EQ(D3D_OK, vb->Lock(1024, 512, &p, D3DLOCK_NOOVERWRITE));
  vb->Unlock();
  // 4000 + 200 = 4200 bytes, past the 4096 the buffer has. The lock before it ends at 1536 and
  // fits.
  EXPECT_EQ(D3DERR_INVALIDCALL, vb->Lock(4000, 200, &p, 0)) << "beyond the end";
  EXPECT_EQ(1u, d_->stats().discard_locks);
  EXPECT_EQ(1u, d_->stats().nooverwrite_locks);
  SafeRelease(vb);
  SafeRelease(target);
  SafeRelease(dxt);
}

TEST_F(NullDeviceTest, StateChangesAreCountedOnlyWhenTheValueChanges) {
  d_->ResetStats();
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d_->SetSamplerState(3, D3DSAMP_SRGBTEXTURE, 1);
  d_->SetSamplerState(3, D3DSAMP_SRGBTEXTURE, 1);
  // Four calls but two changes: the second call of each pair repeats the value already set.
  EXPECT_EQ(2u, d_->stats().state_changes);
  // Pixel samplers run from 0 to 15, so 16 is one past the last.
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->SetSamplerState(16, D3DSAMP_SRGBTEXTURE, 1));
  DWORD v = 0;
  d_->GetSamplerState(3, D3DSAMP_SRGBTEXTURE, &v);
  EXPECT_EQ(1u, v);
}

TEST_F(NullDeviceTest, DrawsAreLoggedWithTheirBindings) {
  const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  VertexDeclaration* d = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexDeclaration(decl, &d));
  VertexShader* vs = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShader("vs_04.glsl", &vs));
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  // 1200 bytes at a stride of 12 hold 100 vertices, and the 600-byte buffer below holds 300 16-bit
  // indices.
  d_->CreateVertexBuffer(1200, 0, 0, D3DPOOL_MANAGED, &vb);
  d_->CreateIndexBuffer(600, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
  d_->SetVertexDeclaration(d);
  d_->SetVertexShader(vs);
  d_->SetStreamSource(0, vb, 0, 12);
  d_->SetIndices(ib);
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 100, 0, 10))
      << "outside a scene";
  d_->BeginScene();
  EXPECT_EQ(D3D_OK, d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 100, 6, 10));
  // Ten triangles take 30 indices, and 290 + 30 = 320 is past the 300 in the buffer. The draw
  // before it ends at 36.
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 100, 290, 10))
      << "indices beyond the buffer";
  d_->EndScene();
  // Three draws were tried and one is logged: a refused draw leaves no record.
  ASSERT_EQ(1u, d_->draws().size());
  const NullDevice::DrawRecord& r = d_->draws()[0];
  EXPECT_EQ(vs, r.vertex_shader);
  EXPECT_EQ(4, r.base_vertex);
  EXPECT_EQ(6u, r.start);
  EXPECT_EQ(10u, r.primitives);
  // A binding keeps its object alive, so all four are taken off the device before the references
  // are dropped.
  d_->SetStreamSource(0, nullptr, 0, 0);
  d_->SetIndices(nullptr);
  d_->SetVertexShader(nullptr);
  d_->SetVertexDeclaration(nullptr);
  // The list type is spelled out because the compiler can't deduce one from four different pointer
  // types.
  for (Unknown* u : std::initializer_list<Unknown*>{d, vs, vb, ib}) u->Release();
}

// A state block taken before a pass that changes every kind of state puts
// each one back, and keeps what it holds alive meanwhile.
TEST_F(NullDeviceTest, StateBlockPutsEveryStateBack) {
  StateBlock* refused = nullptr;
  // A pixel-state block is refused and hands out nothing; the test goes on with D3DSBT_ALL.
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->CreateStateBlock(D3DSBT_PIXELSTATE, &refused));
  EXPECT_EQ(refused, nullptr);

  Texture* texture = nullptr;
  d_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
  VertexBuffer* vb = nullptr;
  d_->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &vb);
  d_->SetTexture(2, texture);
  d_->SetStreamSource(1, vb, 16, 32);
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  const float c[4] = {1, 2, 3, 4};
  d_->SetPixelShaderConstantF(20, c, 1);
  d_->SetFVF(0x102);
  // Read just before the block is taken, with nothing changed in between, so it describes the same
  // state that the block captures.
  const testsupport::DeviceStateReading before = testsupport::ReadDeviceState(*d_);

  StateBlock* block = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateStateBlock(D3DSBT_ALL, &block));
  // Unbound before the references are dropped, so that afterwards the block alone keeps the
  // texture and the buffer alive.
  d_->SetTexture(2, nullptr);
  d_->SetStreamSource(1, nullptr, 0, 0);
  texture->Release();  // the block still holds them
  vb->Release();
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // Not set before the block was taken, like the boolean constant and the viewport below: Apply
  // has to restore untouched values too.
  d_->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
  d_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  const float z[4] = {};
  d_->SetPixelShaderConstantF(20, z, 1);
  const BOOL on = 1;
  d_->SetPixelShaderConstantB(1, &on, 1);
  D3DVIEWPORT9 vp{10, 10, 100, 50, 0, 1};
  d_->SetViewport(&vp);
  // Guards the check after Apply: if the changes did not show up in a reading, equal readings
  // later would prove nothing.
  EXPECT_NE(testsupport::FirstStateDifference(before, testsupport::ReadDeviceState(*d_)), "");

  EXPECT_EQ(D3D_OK, block->Apply());
  EXPECT_EQ(testsupport::FirstStateDifference(before, testsupport::ReadDeviceState(*d_)), "");
  block->Release();
  // Apply bound the texture and the buffer again, and with the block gone those bindings are their
  // last holds.
  d_->SetTexture(2, nullptr);
  d_->SetStreamSource(1, nullptr, 0, 0);
}

TEST_F(NullDeviceTest, DeclarationsRefuseElementsSharingALocation) {
  // The elements do not overlap in memory: 12 bytes at 0, 4 at 12, then 12 at 16. The refusal
  // therefore comes from their usages.
  const D3DVERTEXELEMENT9 clash[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                     {0, 12, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                     {0, 16, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 1},
                                     D3DDECL_END()};
  VertexDeclaration* d = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, d_->CreateVertexDeclaration(clash, &d));
  EXPECT_EQ(nullptr, d);
}

TEST_F(NullDeviceTest, FormatProbesCanBeScriptedForTheFallbacks) {
  // The renderer's depth fallback: D24S8, then D32, D24X8, D16.
  d_->SetFormatSupported(D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, false);
  d_->SetFormatSupported(D3DFMT_D32, D3DUSAGE_DEPTHSTENCIL, false);
  D3DFORMAT chosen = D3DFMT_UNKNOWN;
  // The order is the preference. With the first two formats scripted away, the loop stops at D24X8
  // and never asks for D16.
  for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16})
    if (SUCCEEDED(d_->CheckDeviceFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f))) {
      chosen = f;
      break;
    }
  EXPECT_EQ(D3DFMT_D24X8, chosen);
  // The multisample probe lowers the level until the scene format has one.
  d_->SetMultisampleLevels(D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_4_SAMPLES, 0);
  // Starts at a value that is not expected, so the 0 below shows that the call writes the count
  // even when it fails.
  DWORD levels = 7;
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            d_->CheckDeviceMultiSampleType(D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_4_SAMPLES, &levels));
  EXPECT_EQ(0u, levels);
  // The script covers one format at one sample count, so two samples still work.
  EXPECT_EQ(D3D_OK, d_->CheckDeviceMultiSampleType(D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_2_SAMPLES, &levels));
  EXPECT_EQ(1u, levels);
  Surface* s = nullptr;
  // The format refused to the probe is refused to creation as well, so a caller that skips the
  // probe gets an error too.
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            d_->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &s));
}

TEST_F(NullDeviceTest, ShaderCreationFailuresCanBeScripted) {
  d_->FailShader("ps_73.glsl");
  PixelShader* ps = nullptr;
  // The failure is tied to the name: the pointer stays null here, and the next shader is created
  // normally.
  EXPECT_EQ(E_FAIL, d_->CreatePixelShader("ps_73.glsl", &ps));
  EXPECT_EQ(nullptr, ps);
  EXPECT_EQ(D3D_OK, d_->CreatePixelShader("ps_74.glsl", &ps));
  SafeRelease(ps);
}

TEST_F(NullDeviceTest, ReadBackHandsOutTheClearedColour) {
  Texture* rt = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt));
  Surface *level = nullptr, *copy = nullptr;
  rt->GetSurfaceLevel(0, &level);
  d_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
  // Clear writes to the bound target, so the texture's level has to be bound first.
  d_->SetRenderTarget(0, level);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80123456, 1, 0);
  // A render target can't be locked, so its pixels are copied into a system-memory surface that
  // can.
  ASSERT_EQ(D3D_OK, d_->GetRenderTargetData(level, copy));
  D3DLOCKED_RECT lr;
  copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  uint32_t v = 0;
  std::memcpy(&v, lr.pBits, 4);
  copy->UnlockRect();
  EXPECT_EQ(0x80123456u, v);
  Surface* back = nullptr;
  d_->GetBackBuffer(0, 0, 0, &back);
  // Puts the back buffer back in slot 0, so the device no longer holds the texture's level when it
  // is released.
  d_->SetRenderTarget(0, back);
  for (Unknown* u : std::initializer_list<Unknown*>{back, level, copy, rt}) u->Release();
}

TEST(GfxFormats, LayoutsMatchDirect3D) {
  // pitch is the bytes in one row, or in one row of 4x4 blocks for DXT. A 5x5 DXT1 level needs 2x2
  // blocks of 8 bytes: pitch 16, 32 bytes in all. The 3-pixel L8 row shows that rows are not
  // padded.
  struct Case {
    D3DFORMAT format;
    uint32_t width, height, pitch;
    size_t bytes;
  } cases[] = {
      {D3DFMT_A8R8G8B8, 5, 3, 20, 60}, {D3DFMT_X1R5G5B5, 5, 3, 10, 30},      {D3DFMT_DXT1, 5, 5, 16, 32},
      {D3DFMT_DXT5, 1, 1, 16, 16},     {D3DFMT_A16B16G16R16F, 2, 2, 16, 32}, {D3DFMT_L8, 3, 3, 3, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pitch, RowPitch(c.format, c.width)) << c.format;
    EXPECT_EQ(c.bytes, LevelBytes(c.format, c.width, c.height)) << c.format;
  }
  // The larger side decides: 2048 is 2 to the 11th, which gives 11 halvings plus the top level.
  EXPECT_EQ(12u, FullMipCount(2048, 1024));
  // 4 >> 5 would be 0; a mip side never goes below 1.
  EXPECT_EQ(1u, MipSize(4, 5));
}

TEST(GfxFormats, DxtBlocksDecode) {
  // Red and blue end points; rows pick codes 0, 1, 2 and 3.
  const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  // Texels come out row by row, four to a row, so out[4], out[8] and out[12] start the second,
  // third and fourth rows.
  uint32_t out[16];
  DecodeDxtBlock(D3DFMT_DXT1, dxt1, out);
  EXPECT_EQ(0xFFFF0000u, out[0]);
  EXPECT_EQ(0xFF0000FFu, out[4]);
  // Two thirds of 255 is 170 (0xAA) and one third is 85 (0x55); the next check has them swapped.
  EXPECT_EQ(0xFFAA0055u, out[8]);   // two thirds red
  EXPECT_EQ(0xFF5500AAu, out[12]);  // one third red
  // c0 <= c1: code 3 is transparent black.
  const uint8_t punch[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
  DecodeDxtBlock(D3DFMT_DXT1, punch, out);
  EXPECT_EQ(0x00000000u, out[5]);
  // DXT5: the first eight texels use alpha code 1, the rest code 0.
  const uint8_t dxt5[16] = {200, 100, 0x49, 0x92, 0x24, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  DecodeDxtBlock(D3DFMT_DXT5, dxt5, out);
  EXPECT_EQ(100u, out[0] >> 24);
  // Texels 7 and 8 are the two sides of the change of code, so a shift by one texel would show.
  EXPECT_EQ(100u, out[7] >> 24);
  EXPECT_EQ(200u, out[8] >> 24);
}

}  // namespace
