/*
 * Drives one engine frame from the loader's state to the finished 3D picture. The loader's flags
 * decide whether to wait, clean up after a failure or go on, and the loader thread's joinable
 * state marks the one frame in which a finished load is still to be handled. The time step is
 * taken before any simulation or drawing, because the frame kinds work with it. Whatever the
 * chosen frame does to the device, its render target and depth surface are put back before the GUI
 * states are set.
 */
#include "race/engine_frame.h"

#include <cstring>

#include "audio/mixer.h"
#include "frame/random.h"
#include "platform/gfx/device.h"
#include "race/engine_notify.h"
#include "race/race_frame.h"
#include "race/replay_run.h"
#include "race/race_hooks.h"
#include "render/lighting_params.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_state.h"
#include "state/views.h"
#include "traffic/obstacle_tracker.h"
#include "world/draw/level_draw.h"
#include "world/effects/glow_sprites.h"

// The function pointers may be empty, so they are tested before a call.
RaceHooks g_RaceHooks;

namespace {

// Joining also makes the thread no longer joinable, which is how EngineFrame tells later frames
// from the first one after a load.
void CloseLoaderThread() {
  if (LoaderThread.joinable()) LoaderThread.join();
}

// Fog of this frame: the scenario's fog colour, a thin density.
void SetFrameFog() {
  if (!DeviceD3D) return;
  const float fog[3] = {FogColR, FogColG, FogColB};
  const float density = 0.2165f * 0.00025f;
  // The device takes the density as the bit pattern of a float in an integer state, so the bits
  // are copied, not converted.
  uint32_t bits;
  static_assert(sizeof bits == sizeof density);
  std::memcpy(&bits, &density, sizeof bits);
  DeviceD3D->SetRenderState(gfx::D3DRS_FOGCOLOR, LinearToColorRGB(fog));
  DeviceD3D->SetRenderState(gfx::D3DRS_FOGDENSITY, bits);
  DeviceD3D->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
}

// The states the GUI drawing expects after the 3D frame.
void LeaveDeviceForGui() {
  ViewRecord& v0 = Views[0];
  // Set before the device check, so the current view is the first one again even without a device.
  CurrentView = &v0;
  if (!DeviceD3D) return;
  DeviceD3D->SetRenderState(gfx::D3DRS_SRGBWRITEENABLE, 0);
  gfx::D3DVIEWPORT9 vp{v0.Viewport.X, v0.Viewport.Y, v0.Viewport.Width, v0.Viewport.Height, 0.0f, 1.0f};
  DeviceD3D->SetViewport(&vp);
  SetSamplerSrgbMask(0);
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
  DeviceD3D->SetPixelShader(nullptr);
}

}  // namespace

void EngineFrame() {
  // 1. to 3. The loader's flags, in the order the loader writes them.
  if (LoaderBusy.load()) return;
  if (LoaderFailed.load()) {
    if (!LoaderThread.joinable()) return;  // reported already
    CloseLoaderThread();
    // Set on the failed and on the good path alike, so both start with the same delay of 0.5.
    ControllerCheckDelay = 0.5f;
    // A race is unloaded through the hook, a replay by its own teardown; either comes before the
    // error is reported.
    if (!ReplayMode) {
      if (g_RaceHooks.unloadRace) g_RaceHooks.unloadRace(0);
    } else {
      TearDownReplay();
    }
    ReportReadError();
    return;
  }
  // Neither busy nor failed can also mean that nothing has been loaded, and then there is no frame
  // to run.
  if (!RaceLoaded.load()) return;

  // 4. The first frame after a load.
  if (LoaderThread.joinable()) {
    CloseLoaderThread();
    if (DeviceD3D) DeviceD3D->EvictManagedResources();
    WarmUpResources();
    StartSoundBuffer();
    // Must come before StepFrameTime below, which uses this count to limit the first two time
    // steps.
    FramesSinceLoad = 0;
    ControllerCheckDelay = 0.5f;
    if (!ReplayMode) {
      // A race sets the status word and posts a notification; a replay sets only the word.
      WriteRaceStatus("LoadReadyRace");
      PostNotification("LoadReadyRace", 0);
    } else {
      WriteRaceStatus("LoadReadyReplay");
    }
  }

  // 5. and 6.
  if (DeviceD3D) DeviceD3D->SetRenderState(gfx::D3DRS_LIGHTING, 0);
  CurrentView = &Views[0];
  StepFrameTime();

  // 7. to 10.
  LevelDrawCounters = LevelDrawCountersRecord{};
  ClearGlowSprites();
  SetFrameFog();
  gfx::Surface* target = nullptr;
  gfx::Surface* depth = nullptr;
  if (DeviceD3D) {
    // Both getters add a reference to the surface they return, which the releases at the end of
    // the frame give back.
    DeviceD3D->GetRenderTarget(0, &target);
    DeviceD3D->GetDepthStencilSurface(&depth);
  }

  // 11. Exactly one frame kind.
  const bool wasReplay = LastFrameWasReplay;
  bool replayFrame = false;
  // The map screen takes precedence over race and replay and leaves LastFrameWasReplay as it was.
  if (EngineLink.MapScreen) {
    OverviewFrame();
  } else if (!ReplayMode) {
    RaceFrame();
    LastFrameWasReplay = 0;
  } else {
    RunReplayFrame();
    LastFrameWasReplay = 1;
    replayFrame = true;
  }

  // 12. The race has just turned into a replay: every obstacle is reported
  // gone.
  if (!replayFrame && ReplayMode && !wasReplay) {
    // ReplayMode is read again after the frame, because the race frame can switch it on; wasReplay
    // keeps this from running after a replay frame.
    SwapObstacleGrid();
    ReportObstacleChanges();
  }

  // 13. and 14.
  if (DeviceD3D) {
    DeviceD3D->SetRenderTarget(0, target);
    DeviceD3D->SetDepthStencilSurface(depth);
  }
  gfx::SafeRelease(target);
  gfx::SafeRelease(depth);
  LeaveDeviceForGui();
}
