/*
 * Renders a second view of the race into a texture and shows that texture on the HUD inside a soft
 * frame. Start sizes the target, creates the surfaces and copies the first view into MirrorView;
 * each Update then moves Alpha, and Draw uses Alpha for the slide and the opacity. Draw calls
 * ScenePass before it lays down its own quads, because the pass takes over the device's targets
 * and the renderer's camera and gives them back at its end. The two share MirrorView.Viewport,
 * which tells Draw how much of the larger target holds the picture.
 */
#include "hud/mirror.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cars/car_draw.h"
#include "cars/car_lamps.h"
#include "cars/car_markers.h"
#include "frame/settings.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "hud/info_panels.h"
#include "hud/race_hud.h"
#include "physics/test_bodies.h"
#include "render/batch2d.h"
#include "render/camera.h"
#include "render/models/model_draw.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/mission_objective.h"
#include "state/race_info.h"
#include "state/race_marker_models.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"

namespace gfx = platform::gfx;

namespace {

constexpr float kSceneRange = 16384.0f;
constexpr int32_t kMaxTargetSide = 8192;

// Rounds to the nearest whole number with halves going up, so 580.5 gives 581 and -0.5 gives 0.
float R(float v) {
  return std::floor(v + 0.5f);
}

// Rounding down to a multiple of 16 takes off at most 15, so adding 17 first keeps the side at
// least 2 pixels above the scaled length. For 300 units at 1.5 pixels each: 280 * 1.5 = 420, plus
// 17 is 437, down to 432. Draw's picture, inset by 26 units instead of 20, needs only 411 of them.
int32_t TargetSide(float units, float ppu) {
  const float pixels = std::ceil(std::fabs(units - 20.0f) * ppu);
  // A size that is not finite becomes 0, for which CreateDeviceObjects makes nothing.
  if (!std::isfinite(pixels)) return 0;
  const float side = std::min(pixels + 17.0f, float(kMaxTargetSide));
  return int32_t(side) & ~15;
}

gfx::D3DMULTISAMPLE_TYPE MirrorMultisample() {
  // The setting is used as an index into the table, so it is held to 0..16 first.
  const int32_t level = std::clamp(AntiAlias, int32_t(0), int32_t(16));
  return MultiSampleTable[level];
}

// The objective's target with its marker, bobbing and turning with the race
// clock.
void DrawObjectiveTarget() {
  float at[3];
  int32_t kind = 0;
  if (!CurrentObjective || !CurrentObjective->GetTargetPos(at, &kind)) return;
  // The kind picks one of three consecutive slots from kMarkerIdent0 on, so a value outside 0..2
  // must not reach the index.
  kind = std::clamp(kind, int32_t(0), int32_t(2));
  const int32_t slot = RaceMarkerModels[kMarkerIdent0 + kind];
  if (!ModelAt(slot)) return;
  const float t = RaceClock;
  const float angle = 2.0f * t;
  // The height swings between 25 and 75 above the target. The sine runs at twice the turning rate,
  // which gives two bobs for each full turn.
  const float position[3] = {at[0], at[1] + 50.0f + 25.0f * std::sin(4.0f * t), at[2]};
  const float c = std::cos(angle), s = std::sin(angle);
  const float rotation[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  BeginModelDrawing();
  DrawModelSimple(slot, false, position, 5.0f, rotation, 0.0f, nullptr, -1, 1.0f);
  EndModelDrawing();
}

// The camera matrices of the renderer, kept across the mirror's pass.
struct CameraMatrices {
  float view[16], projection[16], viewProj[16], viewProjT[16], viewProjRel[16];
  void Save() {
    std::memcpy(view, ViewMatrix, sizeof view);
    std::memcpy(projection, ProjectionMatrix, sizeof projection);
    std::memcpy(viewProj, ViewProjMatrix, sizeof viewProj);
    std::memcpy(viewProjT, ViewProjMatrixT, sizeof viewProjT);
    std::memcpy(viewProjRel, ViewProjRelMatrix, sizeof viewProjRel);
  }
  void Restore() const {
    std::memcpy(ViewMatrix, view, sizeof view);
    std::memcpy(ProjectionMatrix, projection, sizeof projection);
    std::memcpy(ViewProjMatrix, viewProj, sizeof viewProj);
    std::memcpy(ViewProjMatrixT, viewProjT, sizeof viewProjT);
    std::memcpy(ViewProjRelMatrix, viewProjRel, sizeof viewProjRel);
  }
};

}  // namespace

void MirrorTargetSize(float x0, float y0, float x1, float y1, float ppuX, float ppuY, int32_t* width,
                      int32_t* height) {
  *width = TargetSide(x1 - x0, ppuX);
  *height = TargetSide(y1 - y0, ppuY);
}

float MirrorSlideFor(float a, float ppuY) {
  return (2.0f * a - a * a) * ppuY * 50.0f;
}

HUDElement_Mirror::HUDElement_Mirror() = default;

HUDElement_Mirror::~HUDElement_Mirror() {
  ReleaseDeviceObjects();
  MirrorView.ViewHud.DeleteElements();
}

void HUDElement_Mirror::ReleaseDeviceObjects() {
  gfx::SafeRelease(DepthSurface);
  gfx::SafeRelease(RenderSurface);
  gfx::SafeRelease(ResolveSurface);
  gfx::SafeRelease(Texture);
}

// Can be called again at any time, since it drops the old surfaces first. On failure some pointers
// stay null, and WarmUp and Draw test for that before they use them.
void HUDElement_Mirror::CreateDeviceObjects() {
  ReleaseDeviceObjects();
  if (!DeviceD3D || TargetWidth <= 0 || TargetHeight <= 0) return;
  const gfx::UINT w = gfx::UINT(TargetWidth), h = gfx::UINT(TargetHeight);
  if (FAILED(DeviceD3D->CreateTexture(w, h, 1, gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_A8R8G8B8,
                                      gfx::D3DPOOL_DEFAULT, &Texture)) ||
      !Texture) {
    Texture = nullptr;
    return;
  }
  const gfx::D3DMULTISAMPLE_TYPE samples = MirrorMultisample();
  // A Direct3D 9 texture cannot be multisampled itself, so the scene then goes into a separate
  // render target and is resolved into the texture's level 0. Without multisampling the scene is
  // drawn straight into that level, and ResolveSurface stays null to say that no resolve is
  // needed.
  if (samples != gfx::D3DMULTISAMPLE_NONE) {
    Texture->GetSurfaceLevel(0, &ResolveSurface);
    if (FAILED(DeviceD3D->CreateRenderTarget(w, h, gfx::D3DFMT_A8R8G8B8, samples, 0, 0, &RenderSurface)))
      RenderSurface = nullptr;
  } else {
    Texture->GetSurfaceLevel(0, &RenderSurface);
  }
  // The depth surface takes the same size and sample type as the colour target, as Direct3D 9
  // requires of surfaces bound together.
  if (FAILED(DeviceD3D->CreateDepthStencilSurface(w, h, gfx::D3DFMT_D24S8, samples, 0, 1, &DepthSurface)))
    DepthSurface = nullptr;
}

void HUDElement_Mirror::WarmUp() {
  if (!DeviceD3D || !RenderSurface || !DepthSurface) return;
  gfx::Surface* target = nullptr;
  gfx::Surface* depth = nullptr;
  gfx::D3DVIEWPORT9 viewport{};
  DeviceD3D->GetRenderTarget(0, &target);
  DeviceD3D->GetDepthStencilSurface(&depth);
  DeviceD3D->GetViewport(&viewport);
  DeviceD3D->SetRenderTarget(0, RenderSurface);
  DeviceD3D->SetDepthStencilSurface(DepthSurface);
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, 0, 1.0f,
                   0);
  // SetRenderTarget resets the viewport to the whole target, so the saved viewport can only go
  // back after it.
  if (target) DeviceD3D->SetRenderTarget(0, target);
  DeviceD3D->SetDepthStencilSurface(depth);
  if (target) DeviceD3D->SetViewport(&viewport);
  // The Get calls added a reference to each surface, which has to be released here.
  gfx::SafeRelease(target);
  gfx::SafeRelease(depth);
  if (ResolveSurface)
    DeviceD3D->StretchRect(RenderSurface, nullptr, ResolveSurface, nullptr, gfx::D3DTEXF_NONE);
  WarmUpTexture(Texture);
}

void HUDElement_Mirror::Start() {
  HUDElement::Start();
  const float sx = Owner ? Owner->PixelsPerUnitX : 1.0f, sy = Owner ? Owner->PixelsPerUnitY : 1.0f;
  MirrorTargetSize(X0, Y0, X1, Y1, sx, sy, &TargetWidth, &TargetHeight);
  CreateDeviceObjects();
  // The copy replaces the whole record, so the mirror's own settings below have to follow it. The
  // target size must already be known, as the viewport is taken from it.
  MirrorView = Views[0];
  MirrorView.ProjDist = 2.5f;
  MirrorView.Mirror = 1;
  const uint32_t w = uint32_t(std::max(TargetWidth, int32_t(0))),
                 h = uint32_t(std::max(TargetHeight, int32_t(0)));
  MirrorView.Viewport.X = MirrorView.Viewport.Y = 0;
  MirrorView.Viewport.Width = w, MirrorView.Viewport.Height = h;
  MirrorView.ViewportRect[0] = MirrorView.ViewportRect[1] = 0.0f;
  MirrorView.ViewportRect[2] = float(w), MirrorView.ViewportRect[3] = float(h);
  const int32_t clip[4] = {0, 0, int32_t(w), int32_t(h)};
  SetViewClipRect(&MirrorView, clip);
}

void HUDElement_Mirror::Update(float seconds) {
  if (!Owner) return;
  const bool show =
      (GameSwitches.MirrorOn || MirrorTargetBehind || MirrorTargetBehindPrev || ScriptShowMirror) &&
      !FreeCameraActive;
  if (Owner->Visible && show && !Closing)
    Alpha = std::min(Alpha + seconds, 1.0f);
  else
    Alpha = std::max(Alpha - seconds, 0.0f);
  // The ramp takes one second from 0 to 1, but the owner's alpha caps it. The capped value is
  // stored, so with an owner at 0.4 the next step starts from 0.4.
  Alpha = std::min(Alpha, Owner->Alpha);
  MirrorSlideOffset = MirrorSlideFor(Alpha, Owner->PixelsPerUnitY);
  // The element frees itself once it has faded out. This must stay the last statement, and the
  // caller must not touch the element afterwards.
  if (Closing && Alpha <= 0.0f) delete this;
}

// Needs the render and depth surfaces and a target size of at least 1, which Draw ensures by its
// tests; the clamps below rely on that lower bound.
void HUDElement_Mirror::ScenePass(int32_t width, int32_t height) {
  // Quads still waiting in the 2D batch belong to the screen, so they are drawn before the target
  // changes.
  Flush2DBatch();
  ViewRecord& v = MirrorView;
  const uint32_t w = uint32_t(std::clamp(width, int32_t(1), TargetWidth));
  const uint32_t h = uint32_t(std::clamp(height, int32_t(1), TargetHeight));
  v.Viewport.X = v.Viewport.Y = 0;
  v.Viewport.Width = w, v.Viewport.Height = h;
  v.ViewportRect[0] = v.ViewportRect[1] = 0.0f;
  v.ViewportRect[2] = float(w), v.ViewportRect[3] = float(h);
  const int32_t clip[4] = {0, 0, int32_t(w), int32_t(h)};
  SetViewClipRect(&v, clip);
  // Without a current view the first one stands in, and it is also what CurrentView is set to at
  // the end.
  ViewRecord* previous = CurrentView ? CurrentView : &Views[0];
  v.WatchedCar = previous->WatchedCar;

  // Everything the pass changes goes back afterwards: the device's targets,
  // every state of the device (a state block) and the renderer's camera.
  CurrentView = &v;
  gfx::Surface* savedTarget = nullptr;
  gfx::Surface* savedDepth = nullptr;
  DeviceD3D->GetRenderTarget(0, &savedTarget);
  DeviceD3D->GetDepthStencilSurface(&savedDepth);
  gfx::StateBlock* saved = nullptr;
  DeviceD3D->CreateStateBlock(gfx::D3DSBT_ALL, &saved);
  CameraMatrices camera;
  camera.Save();
  // These are the renderer's own variables, which a device state block does not cover.
  const bool shadows = ShadowsFlag;
  const int32_t viewedCar = ViewedCarIndex;

  DeviceD3D->SetRenderTarget(0, RenderSurface);
  DeviceD3D->SetDepthStencilSurface(DepthSurface);
  gfx::D3DVIEWPORT9 vp{0, 0, w, h, 0.0f, 1.0f};
  DeviceD3D->SetViewport(&vp);
  ShadowsFlag = false;
  SendShadowsFlag();
  // Cleared to opaque black; with alpha writes masked off next, drawing under that mask leaves the
  // target's alpha at 255.
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, gfx::D3DCOLORWRITEENABLE_RED |
                                                             gfx::D3DCOLORWRITEENABLE_GREEN |
                                                             gfx::D3DCOLORWRITEENABLE_BLUE);

  // MirrorView is a copy made in Start, so values that change during the race have to be fetched
  // again for each pass.
  for (int k = 0; k < 3; ++k) v.MeanCamVel[k] = Views[0].MeanCamVel[k];
  ViewedCarIndex = v.WatchedCar;
  // The hook runs with CurrentView and ViewedCarIndex already set for the mirror. The matrices
  // come after it, then the frustum planes, then the car models, and only then the drawing.
  if (g_HudHooks.placeViewCamera) g_HudHooks.placeViewCamera();
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();
  PrepareCarModelsForView();
  if (g_HudHooks.updateGateColours) g_HudHooks.updateGateColours();
  DrawLevel(false, nullptr);
  DrawTestBodies();
  DrawCarExhaustFlames(kSceneRange);
  DrawParticlesAndSprites(kSceneRange);
  if (ParticlePool.LiveCount != 0) DrawPoolParticles();
  switch (RaceType) {
    case 9:
    case 10:
    case 11:
    case 12:
    case 17:
      DrawOpponentMarkers();
      break;
    default:
      break;
  }
  DrawObjectiveTarget();
  DrawTargetMarker();
  SetSamplerSrgbMask(0);

  DeviceD3D->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 0xF);
  CurrentView = previous;
  ShadowsFlag = shadows;
  SendShadowsFlag();
  ViewedCarIndex = viewedCar;
  // The targets go back before the state block is applied, because setting a target resets the
  // viewport, which the block then restores.
  if (savedTarget) DeviceD3D->SetRenderTarget(0, savedTarget);
  DeviceD3D->SetDepthStencilSurface(savedDepth);
  gfx::SafeRelease(savedTarget);
  gfx::SafeRelease(savedDepth);
  if (saved) {
    saved->Apply();
    saved->Release();
  }
  camera.Restore();
  // The resolve has to come before Draw samples the texture, or the picture would lag behind the
  // scene just drawn.
  if (ResolveSurface && RenderSurface)
    DeviceD3D->StretchRect(RenderSurface, nullptr, ResolveSurface, nullptr, gfx::D3DTEXF_NONE);
  Set2DVirtualProjection();
}

void HUDElement_Mirror::Draw() {
  if (!Owner) return;
  const float sx = Owner->PixelsPerUnitX, sy = Owner->PixelsPerUnitY;
  // Measured on the resting rectangle and not on the slid one, so rounding cannot change the
  // picture's size while it moves. With X0 = 100, X1 = 400 and sx = 1.5 the edges are 581 and 170,
  // which gives 411.
  const int32_t w = int32_t(R((X1 - 13.0f) * sx) - R((X0 + 13.0f) * sx));
  const int32_t h = int32_t(R((Y1 - 13.0f) * sy) - R((Y0 + 13.0f) * sy));
  const float a = Alpha;
  if (!(a > 0.0f) || !Texture || !RenderSurface || !DepthSurface || !DeviceD3D) return;
  float x0 = X0, y0 = Y0, x1 = X1, y1 = Y1;
  SlideAway(*Owner, a, &x0, &y0, &x1, &y1);
  const float ox = R((x0 + 13.0f) * sx), oy = R((y0 + 13.0f) * sy);

  // With the free camera on no new scene is rendered, and the last picture stays in the texture
  // while Update fades it out.
  if (!FreeCameraActive && w > 0 && h > 0) ScenePass(w, h);

  // The frame: a side far enough from the view's edge keeps its place and
  // its soft edge; a side near the edge goes onto it.
  const float W = Owner->UnitsWidth, H = Owner->UnitsHeight;
  uint32_t edges = 0;
  float f[4] = {x0, y0, x1, y1};
  // With a width of 1280 units the margin is 128: a left side at 100 moves to 0 and loses its soft
  // edge, one at 300 keeps both.
  if (f[0] > 0.1f * W)
    edges |= kEdgeLeft;
  else
    f[0] = 0.0f;
  if (f[1] > 0.1f * H)
    edges |= kEdgeTop;
  else
    f[1] = 0.0f;
  if (f[2] < W - 0.1f * W)
    edges |= kEdgeRight;
  else
    f[2] = W;
  if (f[3] < H - 0.1f * H)
    edges |= kEdgeBottom;
  else
    f[3] = H;
  // Black at up to 115 of 255, so the frame stays translucent even when fully shown.
  const uint32_t frame = uint32_t(std::clamp(R(115.2f * a), 0.0f, 255.0f)) << 24;
  DrawRoundedRect2D(f[0], f[1], f[2], f[3], edges, 3.0f, 10.0f, 8, frame, false);

  // The picture.
  const ViewRecord& v = MirrorView;
  // Only the part of the target that the pass filled is sampled: 411 of 432 texels gives 0.951.
  // The quad is as many pixels wide, so texels and pixels match one to one.
  const float u1 = TargetWidth > 0 ? float(v.Viewport.Width) / float(TargetWidth) : 0.0f;
  const float v1 = TargetHeight > 0 ? float(v.Viewport.Height) / float(TargetHeight) : 0.0f;
  const uint32_t picture = uint32_t(std::clamp(R(255.0f * a), 0.0f, 255.0f)) << 24 | 0xFFFFFFu;
  // The quad's corners are whole pixels, so the pixel projection stays on until the batch is
  // flushed with the picture's shader.
  Set2DPixelProjection();
  DrawQuad2D(picture, Texture, ox, oy, ox + float(std::max(w, 0)), oy + float(std::max(h, 0)), 0.0f, 0.0f, u1,
             v1, true);
  Flush2DBatchWithPixelShader(PairedPixelShader(kMirrorPicturePixelShader));
  Set2DVirtualProjection();
}
