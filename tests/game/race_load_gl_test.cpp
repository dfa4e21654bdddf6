// The demo race loaded on the loader thread reaches the OpenGL device: the
// models, textures and buffers the loader made off the device's thread are
// uploaded when the main thread first uses them, the first engine frame
// after the load runs, and the cars on the grid draw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "../render/models/demo_tree.h"
#include "../render/render_fixture.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "game/race_load.h"
#include "race/engine_frame.h"
#include "race/race_frame.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/model_draw.h"
#include "render/models/node_passes.h"
#include "render/targets.h"
#include "render/view_setup.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

using namespace render_fixture;

constexpr int kWidth = 96, kHeight = 64;

class RaceLoadGlTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
    demoCwd_ = std::make_unique<testsupport::ScopedCurrentDir>(model_fixture::DemoTree());
    SetDirect3DFactory(nullptr);  // the OpenGL device
    Xres = kWidth;
    Yres = kHeight;
    ASSERT_TRUE(OpenMainWindowForGl("RaceLoadGlTest"));
    ASSERT_TRUE(InitRenderer());
    ASSERT_TRUE(data_.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
    EngineLink = EngineLinkRecord{};
    EngineLink.DataSet = &data_;
    InitCarArray();
    ResetRaceInfo();
    ResetRaceState();
    ResetRaceRules();
    ResetFrameClocks();
    MinFullLoadMs = 0;
  }
  void TearDown() override {
    if (demoCwd_) {
      while (LoaderBusy.load()) std::this_thread::yield();
      if (LoaderThread.joinable()) LoaderThread.join();
      RaceUnloaded = false;
      UnloadRace(0);
      ResetModelDrawState();
      FreeCarArray();
      EngineLink = EngineLinkRecord{};
      ResetRaceState();
      ResetRaceInfo();
      MinFullLoadMs = 4000;
      ReleaseRenderer();
      CloseMainWindow();
      demoCwd_.reset();
    }
    RendererTest::TearDown();
  }
  KTB::CF_NDDataSet data_;
  std::unique_ptr<testsupport::ScopedCurrentDir> demoCwd_;
};

// Camera at `eye` looking at `target`: columns right, up, forward.
void LookAt(ViewRecord& v, const float* eye, const float* target) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& c : f) c /= l;
  float r[3] = {f[2], 0.0f, -f[0]};
  l = std::sqrt(r[0] * r[0] + r[2] * r[2]);
  r[0] /= l;
  r[2] /= l;
  const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
  for (int i = 0; i < 3; ++i) {
    v.CamPos[i] = eye[i];
    v.CamRot[i * 3 + 0] = r[i];
    v.CamRot[i * 3 + 1] = u[i];
    v.CamRot[i * 3 + 2] = f[i];
  }
}

TEST_F(RaceLoadGlTest, DemoRaceLoadedOnTheLoaderThreadDraws) {
  RaceInfoRecord r;
  std::snprintf(r.ScenarioName, sizeof r.ScenarioName, "Demo");
  r.ScenarioVariant = -1;
  r.TrackNumber = 1;
  r.StartColumn = 1;
  r.RaceMode = 1;
  r.CarCount = 2;
  for (int i = 0; i < 2; ++i) {
    r.Entries[i].CarId = i + 1;
    r.Entries[i].PaintVariant = -1;
    r.Entries[i].StartPos = uint16_t(i + 1);
    r.Entries[i].StartSlot = -1;
  }
  RaceInfo = StartRaceInfo = r;
  StartRaceLoader(0);
  while (LoaderBusy.load()) std::this_thread::yield();
  ASSERT_TRUE(RaceLoaded.load());
  ASSERT_TRUE(LoaderThread.joinable());

  // The first engine frame after the load notices it and warms everything up.
  EngineFrame();
  EXPECT_FALSE(LoaderThread.joinable());
  FE_Notification n;
  ASSERT_TRUE(TakeNotification(&n));
  EXPECT_EQ(n.Name, "LoadReadyRace");
  EndSceneAndPresent();

  // Both cars from behind and above the grid, bodies and wheels.
  ViewRecord& view = Views[0];
  CurrentView = &view;
  const AutoStruct& lead = CarArray[0];
  const float target[3] = {lead.Pos[0], lead.Pos[1], lead.Pos[2]};
  const float eye[3] = {target[0] - lead.Rot[2] * 160.0f, target[1] + 90.0f,
                        target[2] - lead.Rot[8] * 160.0f};
  LookAt(view, eye, target);
  view.ProjDist = 1.0f;
  view.WindowW = 2.0f / 1.1f;
  view.WindowH = view.WindowW * kHeight / kWidth;
  SetCameraMatrices(view.CamRot, view.CamPos, 1.0f, 1.1f, 1.1f * kWidth / kHeight);
  BuildViewFrustumPlanes();
  BeginSceneFrame();
  SetSceneRenderTarget();
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  SetupCameraPass(&view);
  const float fog[4] = {2.718282f, 0, 0, 0.0f};
  DeviceD3D->SetVertexShaderConstantF(31, fog, 1);
  SendFogColour();
  DeviceD3D->SetRenderState(gfx::D3DRS_ZFUNC, gfx::D3DCMP_LESSEQUAL);
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
  for (int pass : {1, 2}) {
    ModelDrawPass = pass;
    BeginModelDrawing();
    for (int c = 0; c < CarCount; ++c) {
      const AutoStruct& car = CarArray[c];
      DrawModelSimple(car.Models.BodyModel, false, car.Pos, 1.0f, car.Rot, 0.0f, nullptr, -1, 1.0f);
      for (int w = 0; w < 4; ++w) {
        const float* at = car.State.WheelPos[w];
        DrawModelSimple(car.Models.WheelModels[w], false, at, 1.0f, car.Rot, 0.0f, nullptr, -1, 1.0f);
      }
    }
    EndModelDrawing();
  }
  ModelDrawPass = 0;
  gfx::Surface* copy = nullptr;
  ASSERT_TRUE(SUCCEEDED(DeviceD3D->CreateOffscreenPlainSurface(kWidth, kHeight, gfx::D3DFMT_A16B16G16R16F,
                                                               gfx::D3DPOOL_SYSTEMMEM, &copy)));
  ASSERT_TRUE(SUCCEEDED(DeviceD3D->GetRenderTargetData(SceneTargets.textureSurface, copy)));
  DeviceD3D->SetRenderTarget(0, BackBufferSurface);
  EndSceneAndPresent();

  // The cars cover a good part of the picture.
  gfx::D3DLOCKED_RECT lr;
  ASSERT_TRUE(SUCCEEDED(copy->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY)));
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
    for (int x = 0; x < kWidth; ++x) lit += (row[x * 4] | row[x * 4 + 1] | row[x * 4 + 2]) != 0;
  }
  copy->UnlockRect();
  copy->Release();
  EXPECT_GT(lit, kWidth * kHeight / 20) << "the cars did not draw";
}

}  // namespace
