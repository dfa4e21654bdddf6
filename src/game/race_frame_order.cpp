// The race frame, once per engine frame while a race runs and no replay
// plays (the pause menu does not stop it: it then reads the menu and draws
// the still scene). "The race runs" below: not paused and the free camera
// off.
//
//   1. View 0's viewport; it is the current view.
//   2. The demo camera picks another car every 5 to 14 s.
//   3. Input: the race keys, or the pause menu's answer while paused.
//   4. The simulation step, unless paused or the free camera is on (which
//      moves instead).
//   5. While the race runs, the world's animations: path objects, the shade
//      of cars, traffic, trailers, trains and helicopters, brake lights,
//      exhaust flames, section highlights, lamps, texture animations; the
//      animation clock.
//   6. The scene begins; the overlay fade advances.
//   7. A stunt-camera flight's end timer counts down and ends the flight.
//   8. The cars' light flares.
//   9. While the race runs, the traffic cars' lamp flags.
//  10. The water phases.
//  11. The rotor blur texture.
//  12. One view with the dynamic environment map: the map.
//  13. The single-view flag; shadows off.
//  14. Per view the scene: shadow atlas (one view only), render target, car
//      camera, camera velocity, frustum, car poses, gate colours; the level,
//      cockpit, test bodies, exhaust flames, particles; opponent indicators
//      and markers, the objective marker, identification markers, the
//      target marker; the HUD's pre-draw.
//  15. Per view the post-processing, the mirror state, the HUD's update and
//      draw, the view overlays and the skip hint.
//  16. With three views the empty quarter.
//  17. In split screen view 0 takes view 1's camera (the listener).
//  18. View 0 is current again; culling counter-clockwise.
//  19. In split screen the full-screen HUD.
//  20. The race sound and the mixer.
//  21. Without split screen the stunt-camera fade, reset flash and fade.
//  22. Start lights and the developer overlay.
//  23. The 2D factors back to 1; the traffic debug labels.
//  24. The frame statistics cleared.
//  25. While the race runs, the replay capture.
//  26. Movie capture: one picture.
//  27. Unless paused: the run time; after the load's grace delay the
//      lost-controller check.
//  28. The grace delay counts down (also while paused).
//
// The overview frame (the map screen over the paused race): its view and
// input, the scene, its camera and the level, its HUD, view 0 again, sound
// and developer overlay, steps 23 and 24, the grace delay. No simulation,
// no replay capture, no controller check.
#include "game/race_frame_order.h"

#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "cars/car_draw.h"
#include "cars/car_lamps.h"
#include "cars/car_markers.h"
#include "cars/cockpit_view.h"
#include "cars/trailers.h"
#include "frame/call_trace.h"
#include "frame/input.h"
#include "frame/random.h"
#include "frame/winmain.h"
#include "game/demo_drive.h"
#include "game/frame_order.h"
#include "hud/hud_element.h"
#include "hud/race_hud.h"
#include "hud/race_overlays.h"
#include "hud/view_overlays.h"
#include "physics/test_bodies.h"
#include "platform/fs.h"
#include "platform/gfx/device.h"
#include "race/car_cameras.h"
#include "race/engine_notify.h"
#include "race/free_camera.h"
#include "race/race_input.h"
#include "race/race_load_steps.h"
#include "race/race_markers.h"
#include "race/race_rules.h"
#include "race/replay_ring.h"
#include "race/replay_run.h"
#include "race/stunt_camera.h"
#include "render/batch2d.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/frame.h"
#include "render/models/model_draw.h"
#include "render/post_process.h"
#include "render/renderer.h"
#include "render/rotor_blur.h"
#include "render/screenshot.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "script/objectives.h"
#include "script/script_world.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/status_scaling.h"
#include "state/views.h"
#include "traffic/traffic_frame.h"
#include "world/draw/level_draw.h"
#include "world/draw/path_objects.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/tex_anim.h"

namespace gfx = platform::gfx;

IdentMarkerRecord IdentMarkers[kIdentMarkerSlots];

namespace {

constexpr float kSceneRange = 16384.0f;
// Tries of the demo camera before it takes the next car in order.
constexpr int kDemoPickTries = 64;

// The frame's steps report themselves to the call trace (nothing is kept
// unless a test listens).
void Mark(const char* step) {
  RecordSubsystemCall(step);
}
const char* const kSceneMarks[kViewSlots] = {"Scene 0", "Scene 1", "Scene 2", "Scene 3", "Scene 4"};
const char* const kPostMarks[kViewSlots] = {"Post 0", "Post 1", "Post 2", "Post 3", "Post 4"};

bool Paused() {
  return EngineLink.Paused != 0;
}
bool RaceRuns() {
  return !Paused() && !ReplayOrbitCamera;
}
bool SplitScreen() {
  return ViewCount >= 2;
}
// View index of pass entry i.
int ViewIndex(int i) {
  return SplitScreen() ? i + 1 : i;
}

void SetViewViewport(const ViewRecord& v) {
  if (!DeviceD3D) return;
  gfx::D3DVIEWPORT9 vp{v.Viewport.X,      v.Viewport.Y,    v.Viewport.Width,
                       v.Viewport.Height, v.Viewport.MinZ, v.Viewport.MaxZ};
  DeviceD3D->SetViewport(&vp);
}

// Makes view v current: its viewport and its watched car.
void MakeCurrent(ViewRecord& v) {
  CurrentView = &v;
  SetViewViewport(v);
  ViewedCarIndex = v.WatchedCar;
}

void SetMipFilterLinear() {
  SetSamplerSrgbMask(0);
  if (DeviceD3D) DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
}

// 2. The demo camera.
void StepDemoCamera() {
  if (!DemoCamera || CarCount <= 1 || ReplayOrbitCamera) return;
  DemoTimer -= FrameTime;
  if (DemoTimer >= 0.0f) return;
  uint32_t state = g_RandomState.load();
  ViewedCarIndex = PickDemoCar(&state, CarCount, ViewedCarIndex, &DemoTimer);
  g_RandomState.store(state);
  // The main view watches it (each view makes its watched car the viewed one).
  if (!SplitScreen()) Views[0].WatchedCar = ViewedCarIndex;
  SoundResyncFlag = 1;  // the sound jumps with the camera
}

// 5. The world's animations.
void AnimateWorld() {
  UpdatePathObjects();
  UpdateCarShading();
  UpdateTrafficShading();
  UpdateTrailerShading();
  UpdateTrainShading();
  UpdateHeliShading();
  UpdateBrakeLights();
  UpdateCarExhaustFlames();
  UpdateSectionHighlights();
  UpdateCarLampStates();
  UpdateTexAnims();
  WorldAnimTime += FrameTime;
}

// 10. The water phases.
void AdvanceWaterPhases() {
  static const float kRates[4] = {0.1f, 0.117f, 0.053f, 0.0573f};
  for (int k = 0; k < 4; ++k) {
    float p = WaterPhases[k] + kRates[k] * FrameTime;
    p -= std::floor(p);
    if (p < 0.0f) p += 1.0f;
    WaterPhases[k] = p;
  }
}

// 14.5 The camera's velocity over the last three frames.
void UpdateCameraVelocity(ViewRecord& v) {
  for (float& c : v.MeanCamVel) c = 0.0f;
  if (!Paused() && !ReplayOrbitCamera && !v.CameraCut) {
    if (FrameTime > 0.000001f) {
      for (int s = 2; s > 0; --s)
        for (int k = 0; k < 3; ++k) v.CamVelSamples[s][k] = v.CamVelSamples[s - 1][k];
      for (int k = 0; k < 3; ++k)
        v.CamVelSamples[0][k] = (v.CamPos[k] - v.CamPrevPos[k]) * (0.1f / FrameTime);
      for (int k = 0; k < 3; ++k)
        v.MeanCamVel[k] =
            (v.CamVelSamples[0][k] + v.CamVelSamples[1][k] + v.CamVelSamples[2][k]) * (1.0f / 3.0f);
    }
  } else {
    for (auto& s : v.CamVelSamples)
      for (float& c : s) c = 0.0f;
    v.CameraCut = 0;
  }
  for (int k = 0; k < 3; ++k) v.CamPrevPos[k] = v.CamPos[k];
  if (Paused()) v.CameraCut = 1;
}

// The clock of the spinning markers.
float MarkerClock() {
  return ReplayMode ? ReplayTime : RaceClock;
}

void DrawMarkerModel(int32_t slot, float x, float y, float z, float angle, float scale, float fade) {
  float rot[9];
  RotationY3(rot, angle);
  DrawModel(slot, rot, x, y, z, scale, 0.0f, nullptr, nullptr, -1, -1, false, fade, false, false);
}

// A marker bobbing 50 units above `p` as it turns with the clock.
void DrawBobbingMarker(int32_t slot, const float* p, float clock) {
  const float angle = 2.0f * clock;
  DrawMarkerModel(slot, p[0], p[1] + 25.0f * std::sin(2.0f * angle) + 50.0f, p[2], angle, 5.0f, 1.0f);
}

// 14.10 to 14.12 The objective marker and the identification markers.
void DrawObjectMarkers() {
  bool begun = false;
  auto begin = [&] {
    if (!begun) BeginModelDrawing();
    begun = true;
  };
  const float clock = MarkerClock();
  float at[3];
  int32_t kind = 0;
  if (CurrentObjectiveMarker(at, &kind)) {
    kind = kind < 0 ? 0 : (kind > 2 ? 2 : kind);
    const int32_t slot = RaceMarkerModels[kMarkerIdent0 + kind];
    if (slot >= 0) {
      begin();
      DrawBobbingMarker(slot, at, clock);
    }
  }
  for (IdentMarkerRecord& m : IdentMarkers) {
    if (!m.Position || !m.Flags) continue;
    const float* p = m.Position;
    if ((*m.Flags & 0xC0000000u) == 0xC0000000u) {
      m.Alpha = std::fmin(1.0f, m.Alpha + 2.0f * FrameTime);
    } else {
      m.Alpha = std::fmax(0.0f, m.Alpha - 5.0f * FrameTime);
    }
    if (!(m.Alpha > 0.0f)) continue;
    const int32_t k = ((m.Kind % 3) + 3) % 3;
    const int32_t slot = RaceMarkerModels[kMarkerIdent0 + k];
    if (slot < 0) continue;
    begin();
    if (m.Kind >= 0 && m.Kind <= 2) {
      DrawMarkerModel(slot, p[0], p[1] + 24.0f, p[2], 5.0f * clock, 10.0f, m.Alpha);
    } else {
      DrawBobbingMarker(slot, p, clock);
    }
  }
  if (begun) EndModelDrawing();
  DrawTargetMarker();
}

// The HUD is drawn over this view.
bool HudDrawn() {
  return HUDShown && ((!Paused() && !StuntCamActive) || EngineLink.MapScreen);
}

// 14. The scene of view v.
void DrawViewScene(int i) {
  ViewRecord& v = Views[ViewIndex(i)];
  Mark(kSceneMarks[ViewIndex(i)]);
  MakeCurrent(v);
  const bool single = !SplitScreen();
  ShadowsFlag = false;
  SendShadowsFlag();
  if (single) {
    Mark("RenderShadowAtlas");
    RenderShadowAtlas();
    CurrentView = &v;
    ShadowsFlag = true;
    SendShadowsFlag();
  }
  SetSceneRenderTarget();
  v.BlurKind = 0;
  if (!ReplayOrbitCamera) {
    Mark("UpdateChaseCamera");
    UpdateChaseCamera();
  }
  UpdateCameraVelocity(v);
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();
  PrepareCarModelsForView();
  UpdateCheckpointGateColours();

  Mark("DrawLevel");
  DrawLevel(i == 0, nullptr);
  DrawInCarCockpit();
  DrawTestBodies();
  DrawCarExhaustFlames(kSceneRange);
  DrawParticlesAndSprites(kSceneRange);
  if (ParticlePool.LiveCount != 0) DrawPoolParticles();

  const bool lookingBack =
      v.WatchedCar >= 0 && v.WatchedCar < CarCount && CarArray[v.WatchedCar].Controls.LookBack;
  if (GameSwitches.OpponentIndicator && !ReplayOrbitCamera && !StuntCamActive && !StartFlightActive &&
      !Paused() && HUDShown && !v.Mirror && !lookingBack)
    DrawOpponentIndicators();
  switch (RaceType) {
    case 8:
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
      if (!StartFlightActive) DrawOpponentMarkers();
      break;
    default:
      break;
  }
  DrawObjectMarkers();
  if (HudDrawn()) {
    Mark("PreDrawHud");
    v.ViewHud.PreDraw();
  }
  SetMipFilterLinear();
}

// The HUD update and draw of one view's list (15.4 to 15.6).
void UpdateAndDrawHud(ViewRecord& v) {
  if (LastFrameWasReplay) {
    v.ViewHud.Alpha = 0.0f;
    v.ViewHud.Visible = 0;
  }
  v.ViewHud.Update();
  if (HudDrawn()) {
    Mark("DrawHud");
    Set2DVirtualProjection();
    v.ViewHud.Draw();
  }
}

// 15. The post pass of view v.
void FinishView(int i) {
  ViewRecord& v = Views[ViewIndex(i)];
  Mark(kPostMarks[ViewIndex(i)]);
  MakeCurrent(v);
  RunPostProcessing(ViewIndex(i));
  SetSamplerSrgbMask(0);
  if (DeviceD3D) DeviceD3D->SetRenderState(gfx::D3DRS_SRGBWRITEENABLE, 0);
  MirrorTargetBehindPrev = MirrorTargetBehind;
  MirrorTargetBehind = 0;
  UpdateAndDrawHud(v);
  if (v.Mirror) return;
  if (HUDShown && !Paused() && !StuntCamActive) DrawViewOverlays();
  if (RaceSkipHint || g_ScriptWorld.CancelPending) {
    Set2DPixelProjection();
    const HUDList& hud = v.ViewHud;
    const float right = float(v.Viewport.X + v.Viewport.Width);
    const float bottom = float(v.Viewport.Y + v.Viewport.Height);
    DrawQuad2D(0x80FFFFFFu, GlobalTextures[kTexEscape], right - 40.0f * hud.PixelsPerUnitX,
               bottom - 40.0f * hud.PixelsPerUnitY, right - 8.0f * hud.PixelsPerUnitX,
               bottom - 8.0f * hud.PixelsPerUnitY, 0.0f, 0.0f, 0.5f, 1.0f, false);
  }
}

// 16. The empty quarter of three players.
void FillEmptyQuarter() {
  Mark("FillEmptyQuarter");
  ViewRecord& v = Views[4];
  SetViewViewport(v);
  if (!DeviceD3D) return;
  if (!SplitScreenFiller) {
    DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL,
                     0x303030u, 1.0f, 0);
    return;
  }
  const bool wide = GetDisplayAspect() > 1.5f;
  const float x0 = wide ? 0.0f : 53.0f, x1 = wide ? 426.0f : 373.0f;
  gfx::D3DSURFACE_DESC desc{};
  SplitScreenFiller->GetLevelDesc(0, &desc);
  const float w = desc.Width ? float(desc.Width) : 512.0f, h = desc.Height ? float(desc.Height) : 256.0f;
  DrawTexturedRect(0xFFFFFFFFu, float(v.Viewport.X), float(v.Viewport.Y), float(v.Viewport.Width),
                   float(v.Viewport.Height), x0 / w, 0.0f, x1 / w, 240.0f / h, false, SplitScreenFiller);
}

// 27. The lost-controller check.
void CheckControllers() {
  int32_t lost = -1;
  for (int32_t c = 0; c < CarCount && c < kRaceCarSlots; ++c) {
    const int32_t p = RaceInfo.ControlPlayer[c];
    if (p < 0 || p > kInputPorts) continue;
    if (!PlayerInput[p].present) lost = p;
  }
  if (lost < 0) return;
  if (SplitScreen() && lost != 0) {
    OpenLostPort(lost);
  } else {
    OpenLostDefaultPort();
  }
}

void SetScreen2DFactorsBack() {
  StatusScaling.ScaleX = StatusScaling.ScaleY = 1.0f;
  StatusScaling.Active = 0;
  if (HUDShown && TrafficDebugLabels) DrawTrafficDebugLabels();
}

}  // namespace

int32_t PickDemoCar(uint32_t* state, int32_t carCount, int32_t current, float* timer) {
  if (carCount <= 1) return current;
  int32_t candidate = current;
  for (int tries = 0; tries < kDemoPickTries && candidate == current; ++tries) {
    *state *= 52137u;
    candidate = int32_t(((*state >> 12) & 0xFFFFFu) % uint32_t(carCount));
  }
  // A generator that keeps giving the same car moves on in order.
  if (candidate == current) candidate = (current + 1 + carCount) % carCount;
  *state *= 52137u;
  const uint32_t r = (*state >> 8) & 0xFFFFFFu;
  *timer = float(r % 10u) + 5.0f;
  return candidate;
}

void RunRaceFrame() {
  // 1. and 2.
  MakeCurrent(Views[0]);
  StepDemoCamera();

  // 3. and 4.
  if (!Paused()) {
    Mark("ReadRaceInput");
    ReadRaceInput();
  } else {
    Mark("HandlePauseMenu");
    HandlePauseMenu();
  }
  if (!ReplayOrbitCamera && !Paused()) {
    Mark("SimulationStep");
    LaunchRaceBeforeStep();
    SimulationStep();
    LaunchRaceAfterStep();
  } else if (ReplayOrbitCamera) {
    Mark("UpdateFreeCamera");
    UpdateFreeCamera();
  }

  // 5. to 13.
  if (RaceRuns()) {
    Mark("AnimateWorld");
    AnimateWorld();
  }
  BeginSceneFrame();
  AdvanceOverlayFade();
  StepStuntCameraCountdown();
  DrawCarLightFlares();
  if (RaceRuns()) UpdateTrafficLampFlags();
  AdvanceWaterPhases();
  DrawRotorBlurTexture();
  // While the race stands paused nothing in the world moves (only the
  // front end's answer changes it, and that ends the pause before this
  // point): the environment cube and the shadow atlas keep the pictures
  // they drew in the frame before from the same place.
  SceneStandsStill = Paused() && !ReplayOrbitCamera;
  if (!SplitScreen() && RaceUsesEnvMap) UpdateDynamicEnvMap();
  ShadowCastingFlag = !SplitScreen();
  ShadowsFlag = false;
  SendShadowsFlag();

  // 14. and 15.
  const int views = ViewCount < 1 ? 1 : (ViewCount > 4 ? 4 : ViewCount);
  for (int i = 0; i < views; ++i) DrawViewScene(i);
  SceneStandsStill = false;
  for (int i = 0; i < views; ++i) FinishView(i);

  // 16. to 19.
  if (views == 3) FillEmptyQuarter();
  if (SplitScreen()) {
    for (int k = 0; k < 3; ++k) Views[0].CamPos[k] = Views[1].CamPos[k];
    for (int k = 0; k < 9; ++k) Views[0].CamRot[k] = Views[1].CamRot[k];
  }
  MakeCurrent(Views[0]);
  if (DeviceD3D) DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
  if (SplitScreen()) {
    Mark("FullScreenHud");
    UpdateAndDrawHud(Views[0]);
  }

  // 20. to 24.
  Mark("UpdateRaceSound");
  UpdateRaceSound();
  if (!SplitScreen()) {
    Mark("Fades");
    DrawStuntCameraFade();
    DrawResetFlash();
    DrawFadeOverlay();
  }
  UpdateStartLights();
  DrawDeveloperOverlay();
  SetScreen2DFactorsBack();
  LevelDrawCounters = LevelDrawCountersRecord{};

  // 25. to 28.
  if (RaceRuns()) {
    Mark("RecordReplayFrames");
    RecordReplayFrames();
  }
  if (MovieCapture) SaveMovieFrame();  // 26. one movie picture
  if (!Paused()) {
    RaceRunTime += FrameTime;
    if (ControllerCheckDelay < 0.0f) {
      Mark("CheckControllers");
      CheckControllers();
    }
  }
  if (ControllerCheckDelay >= 0.0f) ControllerCheckDelay -= FrameTime;
}

void RunOverviewFrame() {
  ViewRecord& o = OverviewView;
  CurrentView = &o;
  SetViewViewport(o);
  ReadOverviewInput();
  BeginSceneFrame();
  AdvanceOverlayFade();
  ShadowsFlag = false;
  SendShadowsFlag();
  ShadowCastingFlag = false;
  SetSceneRenderTarget();
  UpdateOverviewCamera();
  BuildViewProjection(&o, ProjectionMatrix, false);
  BuildViewFrustumPlanes();
  DrawLevel(true, nullptr);
  if (HUDShown) MapScreenHUD.PreDraw();
  SetMipFilterLinear();
  RunPostProcessing(0);
  SetSamplerSrgbMask(0);
  if (DeviceD3D) DeviceD3D->SetRenderState(gfx::D3DRS_SRGBWRITEENABLE, 0);
  if (LastFrameWasReplay) {
    o.ViewHud.Alpha = 0.0f;
    o.ViewHud.Visible = 0;
  }
  o.ViewHud.Update();
  if (HUDShown) o.ViewHud.Draw();
  MakeCurrent(Views[0]);
  UpdateRaceSound();
  DrawDeveloperOverlay();
  if (HUDShown && TrafficDebugLabels) {
    // The labels stand over the overview's picture.
    CurrentView = &o;
    DrawTrafficDebugLabels();
    CurrentView = &Views[0];
  }
  SetScreen2DFactorsBack();
  LevelDrawCounters = LevelDrawCountersRecord{};
  if (ControllerCheckDelay >= 0.0f) ControllerCheckDelay -= FrameTime;
}
