// The frame, the dynamic buffers and the lost-device path on the null backend.
#include "render/frame.h"
#include "platform/window.h"
#include "render/rotor_blur.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render_fixture.h"
#include "state/grass_buffers.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

using namespace render_fixture;

// The first lock of a frame discards the buffer's old contents, and a later lock in the same frame
// appends without overwriting. Presenting swaps the two buffer sets, so the next frame starts with
// a discard again.
TEST_F(RendererTest, DiscardOncePerFrameThenAppendAndAlternateSets) {
  ASSERT_TRUE(Init());
  gfx::Device* d = DeviceD3D;
  gfx::VertexBuffer* first = EffectVertexBuffer;
  gfx::VertexBuffer* other = OtherBufferSet.effect;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(first, other);
  d->ResetStats();

  ASSERT_TRUE(LockEffectVertices(10));
  // Kept to check the append in bytes: the second lock must return a pointer ten strides behind
  // this one.
  uint8_t* start = EffectVertices.write;
  // The caller reports the vertices it wrote in count before unlocking; the next lock then starts
  // at vertex 10.
  EffectVertices.count = 10;
  UnlockEffectVertices();
  ASSERT_TRUE(LockEffectVertices(5));
  EXPECT_EQ(EffectVertices.base, 10u);
  EXPECT_EQ(EffectVertices.write, start + 10 * kEffectVertexStride);
  EffectVertices.count = 5;
  UnlockEffectVertices();
  EXPECT_EQ(d->stats().discard_locks, 1u);
  EXPECT_EQ(d->stats().nooverwrite_locks, 1u);

  BeginSceneFrame();
  EndSceneAndPresent();
  EXPECT_EQ(EffectVertexBuffer, other);  // the next frame fills the other set
  EXPECT_EQ(OtherBufferSet.effect, first);
  EXPECT_TRUE(PointSpriteStale);
  ASSERT_TRUE(LockEffectVertices(1));
  EXPECT_EQ(EffectVertices.base, 0u);
  EffectVertices.count = 1;
  UnlockEffectVertices();
  // The counters still run from the reset above: one discard in the first frame plus one in this
  // one, made on the other set's buffer.
  EXPECT_EQ(d->stats().discard_locks, 2u);
  EndSceneAndPresent();
  // With two sets a second present leads back to the buffer the test began with.
  EXPECT_EQ(EffectVertexBuffer, first);
}

// A lock has three outcomes: refused when the request exceeds the whole buffer, appended when it
// fits behind the frame's vertices, and otherwise started again at vertex 0 with a discard.
TEST_F(RendererTest, LockNeverHandsOutRoomPastTheBuffer) {
  ASSERT_TRUE(Init());
  gfx::Device* d = DeviceD3D;
  const uint32_t cap = EffectVertexCapacity();
  // Integer division rounds 15369.6 down, so the capacity is 15369 whole vertices.
  EXPECT_EQ(cap, 614784u / 40u);
  EXPECT_FALSE(LockEffectVertices(cap + 1));  // larger than the buffer: refused
  // A refused lock leaves no pointer to write through, so callers have to test the result before
  // they fill anything.
  EXPECT_EQ(EffectVertices.write, nullptr);

  d->ResetStats();
  // Leaves four vertices free: 15365 of 15369 are taken, and the ten asked for next would end at
  // 15375.
  ASSERT_TRUE(LockEffectVertices(cap - 4));
  EffectVertices.count = cap - 4;
  UnlockEffectVertices();
  // Ten more no longer fit behind this frame's vertices: a fresh store.
  ASSERT_TRUE(LockEffectVertices(10));
  EXPECT_EQ(EffectVertices.base, 0u);
  EffectVertices.count = 10;
  UnlockEffectVertices();
  EXPECT_EQ(d->stats().discard_locks, 2u);
  EXPECT_EQ(d->stats().nooverwrite_locks, 0u);
  // Four still fit exactly.
  ASSERT_TRUE(LockEffectVertices(cap - 10));
  // 10 + (cap - 10) is exactly the capacity, so a request that ends on the last vertex still
  // appends and needs no further discard.
  EXPECT_EQ(EffectVertices.base, 10u);
  EffectVertices.count = cap - 10;
  UnlockEffectVertices();
  EXPECT_EQ(d->stats().nooverwrite_locks, 1u);

  // The screen buffer and the instance records follow the same rules.
  ASSERT_TRUE(LockScreenVertices(ScreenVertexCapacity()));
  ScreenVertices.count = ScreenVertexCapacity();
  UnlockScreenVertices();
  ASSERT_TRUE(LockScreenVertices(1));
  // The lock before filled the buffer to its last vertex, so even a single vertex goes back to the
  // start.
  EXPECT_EQ(ScreenVertices.base, 0u);
  UnlockScreenVertices();
  EXPECT_FALSE(LockInstanceData(InstanceCapacity() + 1));
  ASSERT_TRUE(LockInstanceData(InstanceCapacity()));
  UnlockInstanceData();
}

// Shader model 2 hardware has no instancing, so the records are collected in system memory for the
// renderer instead of in a vertex buffer.
TEST_F(RendererTest, InstanceRecordsWithoutInstancingGoToMemory) {
  // Lowered before Init, so that the renderer starts up with this capability already in place.
  ScriptedAdapter().caps.VertexShaderVersion = gfx::D3DVS_VERSION(2, 0);
  ASSERT_TRUE(Init());
  DeviceD3D->ResetStats();
  ASSERT_TRUE(LockInstanceData(3));
  EXPECT_EQ(InstanceRecords.write, InstanceMemory);
  InstanceRecords.count = 3;
  UnlockInstanceData();
  ASSERT_TRUE(LockInstanceData(2));
  // The memory block appends like the buffers do: three records were reported, so the next ones
  // start three strides on.
  EXPECT_EQ(InstanceRecords.write, InstanceMemory + 3 * kInstanceStride);
  // The sum is zero only if neither kind of lock reached the device.
  EXPECT_EQ(DeviceD3D->stats().discard_locks + DeviceD3D->stats().nooverwrite_locks, 0u);
}

TEST_F(RendererTest, OneScenePerFrameAndTheClearWhileNoRaceIsLoaded) {
  ASSERT_TRUE(Init());
  gfx::NullDevice* d = Null();
  d->ResetStats();
  BeginSceneFrame();
  BeginSceneFrame();
  // The second BeginSceneFrame finds the scene already open and does nothing: neither another
  // scene nor another clear is counted.
  EXPECT_EQ(d->stats().scenes, 1u);
  EXPECT_EQ(d->stats().clears, 1u);
  EXPECT_TRUE(InScene);
  EndSceneAndPresent();
  EXPECT_FALSE(InScene);
  EXPECT_EQ(d->stats().presents, 1u);
  gfx::BaseTexture* t = nullptr;
  // Direct3D's GetTexture hands out a reference to a bound texture; a null result leaves nothing
  // to release.
  d->GetTexture(15, &t);
  EXPECT_EQ(t, nullptr);

  RaceLoaded = 1;
  BeginSceneFrame();
  EXPECT_EQ(d->stats().clears, 1u);  // a loaded race draws the whole screen itself
  EndSceneAndPresent();
  // RaceLoaded is a global, so the value for "no race" is put back.
  RaceLoaded = 0;
}

// Quads share one index buffer with the pattern 0, 1, 2, 0, 2, 3. The screen quad's corners run in
// the matching order: bottom left, top left, top right, bottom right.
TEST_F(RendererTest, QuadIndexBufferAndScreenQuad) {
  ASSERT_TRUE(Init());
  ASSERT_NE(QuadIndexBuffer, nullptr);
  void* data = nullptr;
  ASSERT_TRUE(SUCCEEDED(QuadIndexBuffer->Lock(0, 0, &data, gfx::D3DLOCK_READONLY)));
  const auto* idx = static_cast<const uint16_t*>(data);
  const uint16_t first[6] = {0, 1, 2, 0, 2, 3};
  // The last quad starts at vertex 63996, which is 4 x 15999, so there are 16000 quads. The
  // highest index, 63999, still fits 16 bits.
  const uint16_t last[6] = {63996, 63997, 63998, 63996, 63998, 63999};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(idx[i], first[i]);
    // kQuadIndexCount counts quads, not indices, hence the factor of six.
    EXPECT_EQ(idx[(kQuadIndexCount - 1) * 6 + i], last[i]);
  }
  QuadIndexBuffer->Unlock();

  gfx::Texture* t = nullptr;
  ASSERT_TRUE(
      SUCCEEDED(DeviceD3D->CreateTexture(64, 32, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED, &t)));
  ScreenQuadVertex v[4];
  BuildScreenQuad(t, v, gfx::RECT{8, 4, 40, 20});
  // Columns are x, y, u0, v0, u1, v1. The first set addresses the rectangle with half a texel
  // added, for example (8 + 0.5) / 64 on the left; the second spans 0 to 1. Clip space y points up
  // and v down, so y = -1 goes with the rectangle's bottom, 20.
  const float want[4][6] = {{-1, -1, 8.5f / 64, 20.5f / 32, 0, 1},
                            {-1, 1, 8.5f / 64, 4.5f / 32, 0, 0},
                            {1, 1, 40.5f / 64, 4.5f / 32, 1, 0},
                            {1, -1, 40.5f / 64, 20.5f / 32, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, want[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, want[i][1]);
    EXPECT_FLOAT_EQ(v[i].u0, want[i][2]);
    EXPECT_FLOAT_EQ(v[i].v0, want[i][3]);
    EXPECT_FLOAT_EQ(v[i].u1, want[i][4]);
    EXPECT_FLOAT_EQ(v[i].v1, want[i][5]);
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].z, 0.0f);
  }
  t->Release();
}

TEST_F(RendererTest, ViewportsOfTheSceneTargetAndTheFullTarget) {
  ASSERT_TRUE(Init());
  ViewRecord& v = Views[1];
  v.Viewport.X = 320;
  v.Viewport.Y = 0;
  v.Viewport.Width = 320;
  v.Viewport.Height = 240;
  CurrentView = &v;
  SetSceneRenderTarget();
  gfx::D3DVIEWPORT9 vp;
  DeviceD3D->GetViewport(&vp);
  EXPECT_EQ(vp.X, 320u);
  EXPECT_EQ(vp.Width, 320u);
  EXPECT_EQ(vp.Height, 240u);
  gfx::Surface* target = nullptr;
  DeviceD3D->GetRenderTarget(0, &target);
  EXPECT_EQ(target, SceneTargets.renderSurface);
  // GetRenderTarget adds a reference, which has to be given back or the surface would outlive the
  // renderer's own release.
  target->Release();
  SetFullViewport();
  DeviceD3D->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, 640u);
  EXPECT_EQ(vp.Height, 480u);
  // The view pointer is global; it goes back to the first view.
  CurrentView = &Views[0];
}

// ---- Lost device ----

TEST_F(RendererTest, LostDeviceWaitsThenResetsInOrderSkippingOneFrame) {
  ASSERT_TRUE(Init());
  CreatePostTargets(3);
  // Optional objects that must come back: grass buffers of 20 quads, the
  // second of them in use.
  GrassBuffers.QuadBudget = 20;
  // Values other than zero, so that the fill position's return to 0 after the reset can be seen.
  GrassBuffers.Current = 1;
  GrassBuffers.FillPosition = 12;
  for (gfx::VertexBuffer*& b : GrassBuffers.Buffers)
    DeviceD3D->CreateVertexBuffer(20 * kGrassQuadBytes, gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY, 0,
                                  gfx::D3DPOOL_DEFAULT, &b);
  gfx::NullDevice* d = Null();
  // Puts the mask into the sampler state cache before the reset; the end of the test relies on it
  // having been set.
  SetSamplerSrgbMask(0x3);

  d->LoseDevice();
  uint32_t before = platform::TimeGetTime();
  EXPECT_FALSE(CheckDeviceLost());
  EXPECT_EQ(platform::TimeGetTime() - before, 50u);  // waited on the game's clock
  // A device that is still lost cannot be reset, so the check waits and reports failure without
  // trying.
  EXPECT_EQ(d->stats().resets, 0u);

  d->MakeResettable();
  // Recording starts here, so the list below holds the calls of the reset alone.
  RecordCalls();
  EXPECT_FALSE(CheckDeviceLost());  // the frame of the reset is skipped
  EXPECT_EQ(d->stats().resets, 1u);
  // Direct3D 9 refuses a Reset while objects of the default pool exist, so the releases have to
  // come before it and the creations after it. A new default-pool object needs a place on both
  // sides.
  const std::vector<std::string> expected = {"ReleaseDeviceSurfaces",
                                             "ReleaseDynamicBuffers",
                                             "ReleaseAllHUDDeviceObjects",
                                             "ReleaseSceneTargets",
                                             "ReleaseShadowTargets",
                                             "ReleaseGuiDeviceObjects",
                                             "ReleaseRotorBlurTexture",
                                             "ReleaseWaterBumpTexture",
                                             "ReleaseEnvCubeTarget",
                                             "ReleasePostTargets",
                                             "Reset",
                                             "TakeDeviceSurfaces",
                                             "CreateGuiDeviceObjects",
                                             "CreateShadowTargets",
                                             "CreateSceneTargets",
                                             "CreateAllHUDDeviceObjects",
                                             "CreateDynamicBufferPairs",
                                             "CreateEnvCubeTarget",
                                             "CreateGrassVertexBuffers",
                                             "EvictManagedResources",
                                             "WarmUpResources",
                                             "CreatePostTargets"};
  EXPECT_EQ(calls_, expected);
  EXPECT_TRUE(CheckDeviceLost());
  EXPECT_FALSE(g_QuitGame.load());

  // Everything is back: the layout before the reset, the grass buffers of
  // the same size (fresh: nothing of them is in use), buffers, targets and
  // the surfaces of the frame.
  EXPECT_EQ(PostTargetKind, 3);
  // The targets are new and hold no earlier brightness, so the adaptation has to start afresh.
  EXPECT_TRUE(AdaptationReset);
  EXPECT_EQ(PostTargets.width, 512u);
  EXPECT_EQ(PostTargets.height, 192u);
  ASSERT_NE(GrassBuffers.Buffers[1], nullptr);
  gfx::D3DVERTEXBUFFER_DESC desc;
  GrassBuffers.Buffers[1]->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 20 * kGrassQuadBytes);
  EXPECT_EQ(GrassBuffers.FillPosition, 0);
  GrassBuffers.QuadBudget = GrassBuffers.Current = 0;  // the buffers go with the renderer
  EXPECT_NE(EffectVertexBuffer, nullptr);
  EXPECT_NE(OtherBufferSet.effect, nullptr);
  EXPECT_NE(SceneTargets.renderSurface, nullptr);
  EXPECT_NE(ShadowMapTexture, nullptr);
  EXPECT_NE(EnvCubeTarget, nullptr);
  EXPECT_NE(BackBufferSurface, nullptr);
  EXPECT_NE(FalloffTexture, nullptr);
  // The sampler states went back to their defaults with the reset, and so
  // did the cache: the same mask is sent again.
  d->ResetStats();
  SetSamplerSrgbMask(0x3);
  // One change for each of the two samplers in mask 0x3. A cache that still held the old mask
  // would have sent none and left the device at its defaults.
  EXPECT_EQ(d->stats().state_changes, 2u);
  // A frame after the reset draws and presents.
  BeginSceneFrame();
  EndSceneAndPresent();
  EXPECT_EQ(d->stats().presents, 1u);
}

// A reset that fails is final: the quit flag ends the game, and ResetFailed records the reason for
// the message.
TEST_F(RendererTest, FailedResetEndsTheGameWithItsMessage) {
  platform::ScriptedWindowSystem windows;
  platform::InstallScriptedWindowSystem(&windows);
  ASSERT_TRUE(Init());
  Null()->MakeResettable();
  // Makes the next reset fail, although the device reports that it can be reset.
  Null()->FailResets(1);
  EXPECT_FALSE(CheckDeviceLost());
  EXPECT_TRUE(g_QuitGame.load());
  EXPECT_TRUE(ResetFailed);
  ReleaseRenderer();
  ASSERT_EQ(windows.messageBoxes.size(), 1u);
  EXPECT_EQ(windows.messageBoxes[0], "Sorry|ID3DDevice::Reset() failed !");
  // The scripted window system is a local object, so it is uninstalled before it goes out of
  // scope.
  platform::InstallScriptedWindowSystem(nullptr);
}

TEST_F(RendererTest, OtherDeviceErrorEndsTheGame) {
  ASSERT_TRUE(Init());
  Null()->SetCooperativeLevelError(gfx::D3DERR_DRIVERINTERNALERROR);
  EXPECT_FALSE(CheckDeviceLost());
  EXPECT_TRUE(g_QuitGame.load());
  // Both flags together tell the cases apart: this error quits as well, but no reset was tried, so
  // the reset message does not apply.
  EXPECT_FALSE(ResetFailed);
  EXPECT_EQ(Null()->stats().resets, 0u);
}

}  // namespace
