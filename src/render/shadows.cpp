#include "render/shadows.h"

#include <cmath>
#include <cstring>

#include "frame/settings.h"
#include "render/camera.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/rotor_blur.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/view_setup.h"
#include "state/scenario_light.h"
#include "state/views.h"

ShadowCascadeRecord ShadowCascades[kShadowCascades];
float ShadowSplits[kShadowCascades + 1] = {};
bool ShadowCastingFlag = false;
int32_t EnvCubeNextFace = -1;
bool SceneStandsStill = false;

namespace {

// What a kept picture was drawn from: the values its pass reads besides the
// still world. Drawn again as soon as one differs.
constexpr int kKeyValues = 24;
struct PassKey {
  float values[kKeyValues] = {};
  const void* target = nullptr;
  int count = 0;
  void Add(float v) {
    if (count < kKeyValues) values[count++] = v;
  }
  void Add(const float* v, int n) {
    for (int i = 0; i < n; ++i) Add(v[i]);
  }
  bool operator==(const PassKey& o) const {
    return target == o.target && count == o.count && std::memcmp(values, o.values, sizeof values) == 0;
  }
};

// A picture kept over a still world: its key, the presented frame it was
// last drawn or kept in, and (for the cube) which faces it holds.
struct KeptPass {
  bool valid = false;
  PassKey key;
  uint32_t frame = 0;
  uint32_t faces = 0;
};
KeptPass g_KeptAtlas, g_KeptCube;

// The helicopters' rotor blur turns while the race is paused.
void AddRotorAngle(PassKey& key) {
  key.Add(RotorBlurTexture ? RotorAngle : 0.0f);
}

// Whether the kept picture may stand for one drawn from `key` now; either
// way it is noted as the picture of this frame.
bool KeepPass(KeptPass& kept, const PassKey& key) {
  const bool keep =
      SceneStandsStill && kept.valid && kept.key == key && kept.frame + 1 == PresentedFrameCount;
  if (!keep) kept.faces = 0;
  kept.valid = SceneStandsStill;
  kept.key = key;
  kept.frame = PresentedFrameCount;
  return keep;
}

constexpr float kFirstSplit = 150.0f;
constexpr gfx::DWORD kShadowSampler = 7;

float Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
// Normalises v in place; false (v untouched) when it is shorter than 1e-20.
bool Normalize(float* v) {
  const float l2 = Dot(v, v);
  if (!(l2 > 1e-20f)) return false;
  const float s = 1.0f / std::sqrt(l2);
  for (int i = 0; i < 3; ++i) v[i] *= s;
  return true;
}

// The light basis for a camera looking along `forward`.
void LightBasis(const float* light, const float* forward, float* right, float* up) {
  Cross(light, forward, right);
  if (Dot(right, right) < 1e-6f) {
    right[0] = light[1];
    right[1] = 0.0f;
    right[2] = -light[0];
    if (!Normalize(right)) {
      right[0] = 1.0f;
      right[1] = right[2] = 0.0f;
    }
  } else {
    Normalize(right);
  }
  Cross(light, right, up);
  Normalize(up);
}

// A rotation whose columns are the three axes.
void AxesToRotation(const float* x, const float* y, const float* z, float* rotation) {
  for (int i = 0; i < 3; ++i) {
    rotation[i * 3 + 0] = x[i];
    rotation[i * 3 + 1] = y[i];
    rotation[i * 3 + 2] = z[i];
  }
}

void ReleaseSurface(gfx::Surface*& s) {
  if (s) s->Release();
  s = nullptr;
}

}  // namespace

void ResetEnvCubeSchedule() {
  EnvCubeNextFace = -1;
  g_KeptCube = KeptPass{};
}

void ForgetKeptScenePasses() {
  g_KeptAtlas = KeptPass{};
  g_KeptCube = KeptPass{};
}

void SendShadowsFlag() {
  if (!DeviceD3D) return;
  const gfx::BOOL flag = ShadowsFlag ? 1 : 0;
  DeviceD3D->SetPixelShaderConstantB(1, &flag, 1);
}

void ComputeShadowCascades() {
  const ViewRecord* view = CurrentView;
  if (!view) return;
  // 1. The view's position and axes; the light's travel direction.
  const float* p = view->CamPos;
  float axis[3][3];
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < 3; ++i) axis[a][i] = view->CamRot[i * 3 + a];
    Normalize(axis[a]);
  }
  const float* camRight = axis[0];
  const float* camUp = axis[1];
  const float* camForward = axis[2];
  float light[3] = {-SunDirection[0], -SunDirection[1], -SunDirection[2]};
  if (!Normalize(light)) light[0] = 0.0f, light[1] = -1.0f, light[2] = 0.0f;

  // 2. The light basis.
  float right[3], up[3];
  LightBasis(light, camForward, right, up);

  // 3. The split distances and the corners of the view's cross-sections
  // there, in light space. The cross-section at depth d is the window of
  // the view's projection scaled to d.
  const float n = view->ProjDist;
  ShadowSplits[0] = n;
  for (int i = 1; i <= kShadowCascades; ++i)
    ShadowSplits[i] = std::fmin(kFirstSplit * std::pow(4.0f, float(i - 1)) + n, kFarPlane);
  float tx = 1.0f, ty = 0.75f;
  if (n > 0.0f && view->WindowW > 0.0f && view->WindowH > 0.0f) {
    tx = view->WindowW * 0.5f / n;
    ty = view->WindowH * 0.5f / n;
  }
  float corners[kShadowCascades + 1][4][3];
  for (int s = 0; s <= kShadowCascades; ++s) {
    const float d = ShadowSplits[s];
    for (int k = 0; k < 4; ++k) {
      const float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f;
      float c[3];
      for (int i = 0; i < 3; ++i)
        c[i] = p[i] + camForward[i] * d + camRight[i] * (sx * tx * d) + camUp[i] * (sy * ty * d);
      corners[s][k][0] = Dot(c, right);
      corners[s][k][1] = Dot(c, up);
      corners[s][k][2] = Dot(c, light);
    }
  }

  // 4 and 5. Per cascade the box, its camera, projection and texture matrix.
  const float size = float(ShadowMapSize > 0 ? ShadowMapSize : 1);
  const float halfTexel = 0.5f / size;
  for (int c = 0; c < kShadowCascades; ++c) {
    ShadowCascadeRecord& r = ShadowCascades[c];
    std::memcpy(r.Right, right, sizeof right);
    std::memcpy(r.Up, up, sizeof up);
    std::memcpy(r.Light, light, sizeof light);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int s = c; s <= c + 1; ++s)
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) {
          lo[i] = std::fmin(lo[i], corners[s][k][i]);
          hi[i] = std::fmax(hi[i], corners[s][k][i]);
        }
    // Casters up to 16384 units towards the sun still reach the slice.
    lo[2] = std::fmin(lo[2], hi[2] - kFarPlane);
    std::memcpy(r.BoxMin, lo, sizeof lo);
    std::memcpy(r.BoxMax, hi, sizeof hi);
    const float width = std::fmax(hi[0] - lo[0], 1e-3f), height = std::fmax(hi[1] - lo[1], 1e-3f);
    const float depth = std::fmax(hi[2] - lo[2], 1e-3f);
    const float cx = (lo[0] + hi[0]) * 0.5f, cy = (lo[1] + hi[1]) * 0.5f;
    for (int i = 0; i < 3; ++i) r.CameraPos[i] = right[i] * cx + up[i] * cy + light[i] * lo[2];
    std::memset(r.Projection, 0, sizeof r.Projection);
    r.Projection[0] = 2.0f / width;
    r.Projection[5] = 2.0f / height;
    r.Projection[10] = 1.0f / depth;
    r.Projection[15] = 1.0f;
    const float offU = (c & 1) ? 0.5f : 0.0f, offV = (c & 2) ? 0.5f : 0.0f;
    const float ku = 0.5f / width, kv = 0.5f / height, kd = 1.0f / depth;
    for (int i = 0; i < 3; ++i) {
      r.TexMatrix[i] = right[i] * ku;
      r.TexMatrix[4 + i] = -up[i] * kv;
      r.TexMatrix[8 + i] = light[i] * kd;
    }
    r.TexMatrix[3] = -lo[0] * ku + offU + halfTexel;
    r.TexMatrix[7] = hi[1] * kv + offV + halfTexel;
    r.TexMatrix[11] = -lo[2] * kd;
  }

  // 6. The constants.
  if (!DeviceD3D) return;
  float camera[16] = {};
  for (int a = 0; a < 3; ++a) {
    std::memcpy(&camera[a * 4], axis[a], sizeof axis[a]);
    camera[a * 4 + 3] = -Dot(axis[a], p);
  }
  camera[15] = 1.0f;
  DeviceD3D->SetVertexShaderConstantF(32, camera, 4);
  const float shadowDir[4] = {light[0], light[1], light[2], 0.0f};
  DeviceD3D->SetVertexShaderConstantF(36, shadowDir, 1);
  const float select[4] = {1.0f / kFirstSplit, -n / kFirstSplit, 0.5f, 1.0f};
  DeviceD3D->SetPixelShaderConstantF(35, select, 1);
  for (int c = 0; c < kShadowCascades; ++c)
    DeviceD3D->SetPixelShaderConstantF(36 + gfx::UINT(c) * 3, ShadowCascades[c].TexMatrix, 3);
}

void RenderShadowAtlas() {
  if (!DeviceD3D || !CurrentView || !ShadowMapTexture || !ShadowMapSurface || !ShadowColorTarget) return;
  gfx::Device* d = DeviceD3D;
  const ViewRecord& main = *CurrentView;
  const uint32_t half = uint32_t(ShadowMapSize > 1 ? ShadowMapSize / 2 : 1);

  // 1. The light's view: the main view's position and near plane, turned
  // along the light; the main view's track-object window.
  ViewRecord light;
  std::memcpy(light.CamPos, main.CamPos, sizeof light.CamPos);
  light.ProjDist = main.ProjDist;
  light.WatchedCar = main.WatchedCar;
  for (int i : {kLevelDrawTrackWindowStart, kLevelDrawTrackWindowEnd})
    light.LevelDrawState[i] = main.LevelDrawState[i];
  light.ShadowPass = 1;
  light.Viewport = {0, 0, half, half, 0.0f, 1.0f};
  light.ViewportRect[2] = light.ViewportRect[3] = float(half);
  light.ScreenW = light.ScreenH = float(ShadowMapSize);

  // 2. Unbind the atlas, keep the targets, depth only.
  d->SetTexture(kShadowSampler, nullptr);
  gfx::Surface* oldTarget = nullptr;
  gfx::Surface* oldDepth = nullptr;
  d->GetRenderTarget(0, &oldTarget);
  if (FAILED(d->GetDepthStencilSurface(&oldDepth))) oldDepth = nullptr;
  d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 0);
  ComputeShadowCascades();
  AxesToRotation(ShadowCascades[0].Right, ShadowCascades[0].Up, ShadowCascades[0].Light, light.CamRot);

  // Over a still world the atlas of the frame before stands for one drawn
  // from the same view.
  PassKey key;
  key.target = ShadowMapTexture;
  key.Add(main.CamPos, 3);
  key.Add(main.CamRot, 9);
  key.Add(main.ProjDist);
  key.Add(main.WindowW);
  key.Add(main.WindowH);
  key.Add(float(main.WatchedCar));
  // The cascades draw the track objects without their fades: only the
  // window's whole points count.
  key.Add(std::floor(main.LevelDrawState[kLevelDrawTrackWindowStart]));
  key.Add(std::ceil(main.LevelDrawState[kLevelDrawTrackWindowEnd]));
  key.Add(SunDirection, 3);
  key.Add(float(ViewDistanceLevel));
  key.Add(float(ShadowMapSize));
  key.Add(ShadowCastingFlag ? 1.0f : 0.0f);
  AddRotorAngle(key);
  const bool kept = KeepPass(g_KeptAtlas, key);
  CurrentView = &light;

  // 3. The cascades. One depth clear of the whole atlas: the colour target
  // is only bound, never read, and a clear per quadrant costs four passes
  // over the atlas on a rasteriser for the same picture.
  d->SetRenderTarget(0, ShadowColorTarget);
  d->SetDepthStencilSurface(ShadowMapSurface);
  const gfx::D3DVIEWPORT9 whole = {0, 0, half * 2, half * 2, 0.0f, 1.0f};
  d->SetViewport(&whole);
  if (!kept) d->Clear(0, nullptr, gfx::D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);
  for (int c = 0; c < kShadowCascades; ++c) {
    const ShadowCascadeRecord& r = ShadowCascades[c];
    d->SetRenderTarget(0, ShadowColorTarget);
    d->SetDepthStencilSurface(ShadowMapSurface);
    const gfx::D3DVIEWPORT9 vp = {(c & 1) ? half : 0, (c & 2) ? half : 0, half, half, 0.0f, 1.0f};
    d->SetViewport(&vp);
    light.Viewport = {vp.X, vp.Y, vp.Width, vp.Height, 0.0f, 1.0f};
    light.ViewportRect[0] = float(vp.X);
    light.ViewportRect[1] = float(vp.Y);
    std::memcpy(ProjectionMatrix, r.Projection, sizeof ProjectionMatrix);
    // The orthographic view's window is its box; a texel is 2 / (P h) wide.
    light.WindowW = light.OrthoWidth = 2.0f / r.Projection[0];
    light.WindowH = light.OrthoHeight = 2.0f / r.Projection[5];
    light.PixelsPerUnitX = float(half) / light.WindowW;
    light.PixelsPerUnitY = float(half) / light.WindowH;
    const float texelX = 2.0f / (r.Projection[0] * float(half)),
                texelY = 2.0f / (r.Projection[5] * float(half));
    const float texel = std::fmax(texelX, texelY);
    // Models whose radius spans less than a hundredth of a texel per unit
    // of distance drop out of the cascade.
    light.SizeCullFactor = 1.0f / texel;
    const float mode[4] = {texelX, texelY, texel, 0.0f};
    d->SetVertexShaderConstantF(38, mode, 1);
    std::memcpy(light.CamAltPos, r.CameraPos, sizeof light.CamAltPos);
    std::memcpy(light.CamPrevPos, r.CameraPos, sizeof light.CamPrevPos);
    AxesToRotation(r.Right, r.Up, r.Light, light.CamRot);
    SetShadowFrustumPlanes();
    if (ShadowCastingFlag) {
      if (!kept && g_RenderHooks.prepareCarModelsForView) g_RenderHooks.prepareCarModelsForView();
      if (!kept && g_RenderHooks.drawScenario) g_RenderHooks.drawScenario();
      if (g_RenderHooks.dropOneFrameGlows) g_RenderHooks.dropOneFrameGlows();
    }
  }

  // 4. The light direction for the shadow receivers; the atlas size.
  const float* l = ShadowCascades[0].Light;
  const float mode[4] = {l[0], l[1], l[2], 0.0f};
  d->SetVertexShaderConstantF(38, mode, 1);
  const float s = float(ShadowMapSize > 0 ? ShadowMapSize : 1);
  const float atlas[4] = {1.0f / s, 1.0f / s, s, s};
  d->SetPixelShaderConstantF(18, atlas, 1);
  d->SetRenderTarget(0, oldTarget);
  d->SetDepthStencilSurface(oldDepth);
  ReleaseSurface(oldTarget);
  ReleaseSurface(oldDepth);

  // 5. Back to view 0 with the atlas on sampler 7.
  ViewRecord& v0 = Views[0];
  CurrentView = &v0;
  d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 15);
  const gfx::D3DVIEWPORT9 vp0 = {v0.Viewport.X,      v0.Viewport.Y,    v0.Viewport.Width,
                                 v0.Viewport.Height, v0.Viewport.MinZ, v0.Viewport.MaxZ};
  d->SetViewport(&vp0);
  d->SetTexture(kShadowSampler, ShadowMapTexture);
  d->SetSamplerState(kShadowSampler, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  d->SetSamplerState(kShadowSampler, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  d->SetSamplerState(kShadowSampler, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
  d->SetSamplerState(kShadowSampler, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
  d->SetSamplerState(kShadowSampler, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
}

void UpdateDynamicEnvMap() {
  if (!DeviceD3D || EnvMode <= 0 || !EnvCubeTarget || !EnvCubeDepth) return;
  float carPos[3];
  const int car = Views[0].WatchedCar;
  if (car < 0 || !g_RenderHooks.carPosition || !g_RenderHooks.carPosition(car, carPos)) return;
  gfx::Device* d = DeviceD3D;

  // 1. No shadows in the reflection; no stale scene textures.
  ShadowsFlag = false;
  SendShadowsFlag();
  for (gfx::DWORD s = 0; s < 7; ++s) d->SetTexture(s, nullptr);

  // 2. A square 90-degree view at the car: the window 1 wide at 0.5.
  const uint32_t edge = uint32_t(CubeMapSize > 0 ? CubeMapSize : 1);
  ViewRecord face;
  std::memcpy(face.CamPos, carPos, sizeof carPos);
  std::memcpy(face.CamPrevPos, carPos, sizeof carPos);
  face.ProjDist = 0.5f;
  face.WindowParam = 1.0f;
  face.EnvPass = 1;
  face.WatchedCar = car;
  for (int i : {kLevelDrawTrackWindowStart, kLevelDrawTrackWindowEnd})
    face.LevelDrawState[i] = Views[0].LevelDrawState[i];
  face.Viewport = {0, 0, edge, edge, 0.0f, 1.0f};
  face.ViewportRect[2] = face.ViewportRect[3] = float(edge);
  face.ScreenW = face.ScreenH = float(edge);
  BuildViewProjection(&face, ProjectionMatrix, true);

  gfx::Surface* oldTarget = nullptr;
  gfx::Surface* oldDepth = nullptr;
  d->GetRenderTarget(0, &oldTarget);
  if (FAILED(d->GetDepthStencilSurface(&oldDepth))) oldDepth = nullptr;
  // 3. The cube has no alpha to keep.
  d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 7);

  // Over a still world a face drawn before from the same place is kept (the
  // faces draw the track objects' fades: the whole window counts).
  PassKey key;
  key.target = EnvCubeTarget;
  key.Add(carPos, 3);
  key.Add(float(car));
  key.Add(face.LevelDrawState + kLevelDrawTrackWindowStart, 2);
  key.Add(float(ViewDistanceLevel));
  key.Add(float(edge));
  AddRotorAngle(key);
  const uint32_t keptFaces = KeepPass(g_KeptCube, key) ? g_KeptCube.faces : 0u;

  // 4. Which faces this frame.
  int first = EnvCubeNextFace, count = 6;
  if (first < 0 || EnvMode >= 3) {
    first = 0;
  } else {
    count = EnvMode == 1 ? 2 : 3;
  }
  // Drawn in the order +X, -X, -Y, +Z, -Z, +Y; each camera looks along its
  // face's axis with the cube map's up vector.
  struct FaceCamera {
    gfx::D3DCUBEMAP_FACES face;
    float look[3], up[3];
  };
  static const FaceCamera kFaces[6] = {
      {gfx::D3DCUBEMAP_FACE_POSITIVE_X, {1, 0, 0}, {0, 1, 0}},
      {gfx::D3DCUBEMAP_FACE_NEGATIVE_X, {-1, 0, 0}, {0, 1, 0}},
      {gfx::D3DCUBEMAP_FACE_NEGATIVE_Y, {0, -1, 0}, {0, 0, 1}},
      {gfx::D3DCUBEMAP_FACE_POSITIVE_Z, {0, 0, 1}, {0, 1, 0}},
      {gfx::D3DCUBEMAP_FACE_NEGATIVE_Z, {0, 0, -1}, {0, 1, 0}},
      {gfx::D3DCUBEMAP_FACE_POSITIVE_Y, {0, 1, 0}, {0, 0, -1}},
  };
  int end = first;
  CurrentView = &face;
  for (int k = first; k < first + count && k < 6; ++k) {
    const FaceCamera& fc = kFaces[k];
    end = k + 1;
    if (keptFaces & (1u << k)) {
      // The one-frame sprites go as the drawn face would have let them go.
      if (g_RenderHooks.dropOneFrameGlows) g_RenderHooks.dropOneFrameGlows();
      continue;
    }
    // 5. The face's target, camera and scenario.
    gfx::Surface* surface = nullptr;
    if (SUCCEEDED(EnvCubeTarget->GetCubeMapSurface(fc.face, 0, &surface))) {
      d->SetRenderTarget(0, surface);
      d->SetDepthStencilSurface(EnvCubeDepth);
      const gfx::D3DVIEWPORT9 vp = {0, 0, edge, edge, 0.0f, 1.0f};
      d->SetViewport(&vp);
      float right[3];
      Cross(fc.up, fc.look, right);
      AxesToRotation(right, fc.up, fc.look, face.CamRot);
      BuildViewFrustumPlanes();
      if (g_RenderHooks.drawScenario) g_RenderHooks.drawScenario();
      if (g_RenderHooks.dropOneFrameGlows) g_RenderHooks.dropOneFrameGlows();
      ReleaseSurface(surface);
      if (SceneStandsStill) g_KeptCube.faces |= 1u << k;
    }
  }

  // 6. Back to view 0.
  d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 15);
  d->SetRenderTarget(0, oldTarget);
  d->SetDepthStencilSurface(oldDepth);
  ReleaseSurface(oldTarget);
  ReleaseSurface(oldDepth);
  ViewRecord& v0 = Views[0];
  const gfx::D3DVIEWPORT9 vp0 = {v0.Viewport.X,      v0.Viewport.Y,    v0.Viewport.Width,
                                 v0.Viewport.Height, v0.Viewport.MinZ, v0.Viewport.MaxZ};
  d->SetViewport(&vp0);
  CurrentView = &v0;
  EnvCubeNextFace = end >= 6 ? 0 : end;
}
