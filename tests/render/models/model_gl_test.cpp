// Models loaded on a loader thread reach the OpenGL device: the buffers and
// textures the loader made off the device's thread are uploaded when the
// main thread first uses them, and draw what the file holds.
#include <cstring>
#include <memory>
#include <thread>

#include "../demo_gl_fixture.h"
#include "demo_tree.h"
#include "game/winmain.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/model_registry.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/views.h"

namespace {

using namespace render_fixture;

class ModelGlTest : public DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    OpenDemoGl(64, 64, "ModelGlTest");
  }
  void TearDown() override {
    for (int i = 0; i < kModelTableSize; ++i) FreeModel(i, true);
    DemoGlTest::TearDown();
  }
};

TEST_F(ModelGlTest, ModelsLoadedOnAnotherThreadDraw) {
  int car = -1, wheel = -1;
  std::thread loader([&] {
    car = LoadModel("Autos\\Demo\\Demo.mox", "Autos\\Demo\\Textures", true);
    TyreFit fit{6.0f, 4.5f, 7.0f};
    wheel = LoadMox("Autos\\Demo\\Demo_r_hl.mox", "Autos\\Demo\\Textures", false, nullptr, &fit);
  });
  loader.join();
  ASSERT_GE(car, 0);
  ASSERT_GE(wheel, 0);
  WarmUpResources();

  // The car's body from the front, flattened: the position-only warm-up
  // program (x and y of each vertex) with the model's index buffer.
  const MoxModel& m = *ModelTable[car];
  const float eye[3] = {0, 8, -100};
  const float ahead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  SetCameraMatrices(ahead, eye, 10.0f, 2.0f, 2.0f);  // 50 units to each side at 100
  gfx::Surface* target = nullptr;
  ASSERT_TRUE(SUCCEEDED(
      DeviceD3D->CreateRenderTarget(64, 64, gfx::D3DFMT_A8R8G8B8, gfx::D3DMULTISAMPLE_NONE, 0, 0, &target)));
  BeginSceneFrame();
  DeviceD3D->SetRenderTarget(0, target);
  DeviceD3D->SetDepthStencilSurface(nullptr);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  DeviceD3D->SetStreamSource(0, m.VertexBuffer, 0, sizeof(MoxVertex));
  DeviceD3D->SetIndices(m.IndexBuffer);
  DeviceD3D->SetVertexDeclaration(VertexDecls[24]);
  DeviceD3D->SetVertexShaderConstantF(0, ViewProjMatrixT, 4);
  const float c4[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  DeviceD3D->SetVertexShaderConstantF(4, c4, 1);
  DeviceD3D->SetVertexShader(VertexShaders[3]);
  DeviceD3D->SetPixelShader(PixelShaders[0][0]);
  const MoxGroup& body = m.Groups[0];
  ASSERT_TRUE(SUCCEEDED(
      DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, uint32_t(body.FirstVertex),
                                      uint32_t(body.LastVertex - body.FirstVertex + 1),
                                      uint32_t(body.FirstTriangle) * 3, uint32_t(body.TriangleCount))));
  gfx::Surface* copy = nullptr;
  ASSERT_TRUE(SUCCEEDED(
      DeviceD3D->CreateOffscreenPlainSurface(64, 64, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_SYSTEMMEM, &copy)));
  ASSERT_TRUE(SUCCEEDED(DeviceD3D->GetRenderTargetData(target, copy)));
  DeviceD3D->SetRenderTarget(0, BackBufferSurface);
  EndSceneAndPresent();
  target->Release();

  // The body (x -20..20, y 2..14: pixels 20..44 across, 29..35 down) and nothing around it.
  gfx::D3DLOCKED_RECT lr;
  ASSERT_TRUE(SUCCEEDED(copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY)));
  auto pixel = [&lr](int x, int y) {
    return static_cast<const uint32_t*>(lr.pBits)[size_t(y) * size_t(lr.Pitch / 4) + size_t(x)] & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(32, 32), 0xFFFFFFu);
  EXPECT_EQ(pixel(22, 33), 0xFFFFFFu);
  EXPECT_EQ(pixel(42, 30), 0xFFFFFFu);
  EXPECT_EQ(pixel(2, 2), 0u);
  EXPECT_EQ(pixel(32, 20), 0u);
  EXPECT_EQ(pixel(12, 32), 0u);
  copy->UnlockRect();
  copy->Release();
}

}  // namespace
