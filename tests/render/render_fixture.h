#pragma once

// The renderer brought up on the null device: settings at their program
// start values, a temporary data folder and game tree, the manual clock.
// Tests script the adapter (formats, multisampling, caps) before Init().

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/call_trace.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "game/winmain.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "render/renderer.h"
#include "state/view_record.h"
#include "support/fake_clock.h"
#include "support/render_test.h"
#include "support/temp_dir.h"

namespace render_fixture {

// What the null Direct3D object of the next InitRenderer answers.
inline gfx::NullAdapter& ScriptedAdapter() {
  static gfx::NullAdapter adapter;
  return adapter;
}

inline gfx::Direct3D* MakeScriptedNullDirect3D() {
  gfx::Direct3D* d3d = gfx::CreateNullDirect3D();
  *d3d->null_adapter() = ScriptedAdapter();
  return d3d;
}

inline void RecordCall(const char* entry, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(entry);
}

// The game's main window (Xres x Yres) for a renderer on the OpenGL device,
// under SDL's offscreen driver in the tests; g_hMainWnd holds it.
inline bool OpenMainWindowForGl(const char* className) {
  platform::WindowClass wc;
  wc.proc = MainWndProc;
  wc.className = className;
  platform::RegisterClass(wc);
  g_hMainWnd = platform::CreateWindowEx(0, className, className, platform::WS_POPUP, 0, 0, Xres, Yres);
  return g_hMainWnd != nullptr;
}
// Camera at `eye` looking at `target`: the rotation's columns are right, up, forward.
inline void LookAt(ViewRecord& v, const float* eye, const float* target) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& c : f) c /= l;
  float r[3] = {f[2], 0.0f, -f[0]};  // (0, 1, 0) x f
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

inline void CloseMainWindow() {
  if (g_hMainWnd) platform::DestroyWindow(g_hMainWnd);
  g_hMainWnd = nullptr;
}

// What the renderer's back buffer holds now (empty without one).
inline render_test::Image ReadBackBuffer() {
  render_test::Image image;
  gfx::D3DSURFACE_DESC desc;
  gfx::Surface* copy = nullptr;
  if (!BackBufferSurface || FAILED(BackBufferSurface->GetDesc(&desc)) ||
      FAILED(DeviceD3D->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                    gfx::D3DPOOL_SYSTEMMEM, &copy)))
    return image;
  if (SUCCEEDED(DeviceD3D->GetRenderTargetData(BackBufferSurface, copy)))
    image = render_test::ImageFromSurface(copy);
  copy->Release();
  return image;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsToProgramStart();
    g_Windowed = true;
    Xres = 640;
    Yres = 480;
    ShadowMapSize = 256;
    CubeMapSize = 32;
    ScriptedAdapter() = gfx::NullAdapter();
    SetDirect3DFactory(MakeScriptedNullDirect3D);
    ForgetUserDataFolder();
    g_QuitGame = false;
  }
  void TearDown() override {
    SetSubsystemCallRecorder(nullptr, nullptr);
    ReleaseRenderer();
    SetDirect3DFactory(nullptr);
    ResetSettingsToProgramStart();
    ForgetUserDataFolder();
    g_QuitGame = false;
  }

  bool Init() { return InitRenderer(); }
  gfx::NullDevice* Null() const { return static_cast<gfx::NullDevice*>(DeviceD3D); }
  void RecordCalls() { SetSubsystemCallRecorder(RecordCall, &calls_); }
  void WriteConfig(const std::string& text) {
    std::string folder = platform::GameDataFolderIn(home_.str());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Config.ini") << text;
  }

  testsupport::TempDir home_;
  testsupport::TempDir game_;
  testsupport::ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
  testsupport::ScopedCurrentDir cwd_{game_.path()};
  testsupport::ScopedManualClock clock_;
  std::vector<std::string> calls_;
};

}  // namespace render_fixture
