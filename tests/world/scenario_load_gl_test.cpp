// A scenario loaded on a loader thread reaches the OpenGL device: the
// terrain buffers and textures made off the device's thread are uploaded
// when the main thread first uses them, and draw what the files hold.
#include <memory>
#include <thread>
#include <vector>

#include "../render/demo_gl_fixture.h"
#include "game/race_load.h"
#include "game/winmain.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/scenario_records.h"
#include "world/scenario_loader.h"

namespace {

using namespace render_fixture;

class ScenarioGlTest : public DemoGlTest {
 protected:
  void SetUp() override {
    DemoGlTest::SetUp();
    OpenDemoGl(64, 64, "ScenarioGlTest");
  }
  void TearDown() override {
    UnloadScenario(false);
    DemoGlTest::TearDown();
  }
};

TEST_F(ScenarioGlTest, TerrainLoadedOnTheLoaderThreadDraws) {
  bool loaded = false;
  std::thread loader([&] {
    RaceInfoRecord race;
    std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Demo");
    race.ScenarioVariant = 1;
    loaded = LoadScenario(race, 1);
  });
  loader.join();
  ASSERT_TRUE(loaded);
  WarmUpResources();

  // The first cell's terrain seen along z, flattened: x -2048..-1024 across
  // the target, heights -100..100 from the bottom to the top.
  gfx::Surface* target = nullptr;
  ASSERT_TRUE(SUCCEEDED(
      DeviceD3D->CreateRenderTarget(64, 64, gfx::D3DFMT_A8R8G8B8, gfx::D3DMULTISAMPLE_NONE, 0, 0, &target)));
  BeginSceneFrame();
  DeviceD3D->SetRenderTarget(0, target);
  DeviceD3D->SetDepthStencilSurface(nullptr);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  const TerrainChunk& slot = TerrainChunks[0];
  ASSERT_NE(slot.buffer, nullptr);
  DeviceD3D->SetStreamSource(0, slot.buffer, 0, sizeof(TerrainVertex));
  DeviceD3D->SetIndices(TerrainIndexBuffer);
  DeviceD3D->SetVertexDeclaration(VertexDecls[24]);
  const float projection[16] = {2.0f / 1024, 0, 0, 3, 0, 1.0f / 100, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1};
  DeviceD3D->SetVertexShaderConstantF(0, projection, 4);
  const float c4[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  DeviceD3D->SetVertexShaderConstantF(4, c4, 1);
  DeviceD3D->SetVertexShader(VertexShaders[3]);
  DeviceD3D->SetPixelShader(PixelShaders[0][0]);
  const QuadChunk& chunk = QuadChunks[QuadGrid.cells[0].firstQuadChunk];
  ASSERT_TRUE(SUCCEEDED(
      DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, uint32_t(slot.vertexCount),
                                      uint32_t(chunk.firstTriangle) * 3, uint32_t(chunk.triangleCount))));
  gfx::Surface* copy = nullptr;
  ASSERT_TRUE(SUCCEEDED(
      DeviceD3D->CreateOffscreenPlainSurface(64, 64, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_SYSTEMMEM, &copy)));
  ASSERT_TRUE(SUCCEEDED(DeviceD3D->GetRenderTargetData(target, copy)));
  DeviceD3D->SetRenderTarget(0, BackBufferSurface);
  EndSceneAndPresent();
  target->Release();

  // The cell's hills lie between about -36 and -11 units: every column holds
  // them, and nothing lies above 0 (rows 0..31) or below -55 (rows 50..63).
  gfx::D3DLOCKED_RECT lr;
  ASSERT_TRUE(SUCCEEDED(copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY)));
  int outside = 0;
  std::vector<int> columns(64, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool on = (static_cast<const uint32_t*>(lr.pBits)[size_t(y) * size_t(lr.Pitch / 4) + size_t(x)] &
                       0xFFFFFF) != 0;
      columns[size_t(x)] += on;
      if (on && (y < 32 || y > 49)) ++outside;
    }
  copy->UnlockRect();
  copy->Release();
  for (int x = 0; x < 64; ++x) EXPECT_GT(columns[size_t(x)], 2) << "column " << x;
  EXPECT_EQ(outside, 0);
}

}  // namespace
