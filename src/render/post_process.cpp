#include "render/post_process.h"

#include <cmath>
#include <utility>

#include "frame/settings.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/views.h"

namespace {

using V = ScreenQuadVertex;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The full quad: the whole target, texture coordinates 0..1 in both sets.
const V kFullQuad[4] = {{-1, 1, 0, kWhite, 0, 0, 0, 0},
                        {1, 1, 0, kWhite, 1, 0, 1, 0},
                        {-1, -1, 0, kWhite, 0, 1, 0, 1},
                        {1, -1, 0, kWhite, 1, 1, 1, 1}};

// The view quad: the whole target, first coordinates over the view's
// rectangle of the scene texture.
void BuildViewQuad(const ViewRecord& view, V out[4]) {
  float w = float(SceneTargets.width ? SceneTargets.width : 1);
  float h = float(SceneTargets.height ? SceneTargets.height : 1);
  float u0 = float(view.Viewport.X) / w, v0 = float(view.Viewport.Y) / h;
  float u1 = float(view.Viewport.X + view.Viewport.Width) / w;
  float v1 = float(view.Viewport.Y + view.Viewport.Height) / h;
  for (int i = 0; i < 4; ++i) out[i] = kFullQuad[i];
  out[0].u0 = u0, out[0].v0 = v0;
  out[1].u0 = u1, out[1].v0 = v0;
  out[2].u0 = u0, out[2].v0 = v1;
  out[3].u0 = u1, out[3].v0 = v1;
}

const ViewRecord& PostView() {
  return CurrentView ? *CurrentView : Views[0];
}

gfx::D3DVIEWPORT9 ViewportOf(const ViewRecord& view) {
  return {view.Viewport.X,      view.Viewport.Y,    view.Viewport.Width,
          view.Viewport.Height, view.Viewport.MinZ, view.Viewport.MaxZ};
}

void Sampler(gfx::DWORD s, gfx::D3DSAMPLERSTATETYPE type, gfx::DWORD value) {
  DeviceD3D->SetSamplerState(s, type, value);
}

void Address(gfx::DWORD s, gfx::DWORD u, gfx::DWORD v, gfx::DWORD w) {
  Sampler(s, gfx::D3DSAMP_ADDRESSU, u);
  Sampler(s, gfx::D3DSAMP_ADDRESSV, v);
  Sampler(s, gfx::D3DSAMP_ADDRESSW, w);
}

void AddressUV(gfx::DWORD s, gfx::DWORD mode) {
  Sampler(s, gfx::D3DSAMP_ADDRESSU, mode);
  Sampler(s, gfx::D3DSAMP_ADDRESSV, mode);
}

void MinMag(gfx::DWORD s, gfx::DWORD filter) {
  Sampler(s, gfx::D3DSAMP_MINFILTER, filter);
  Sampler(s, gfx::D3DSAMP_MAGFILTER, filter);
}

void Filter(gfx::DWORD s, gfx::DWORD minMag, gfx::DWORD mip) {
  MinMag(s, minMag);
  Sampler(s, gfx::D3DSAMP_MIPFILTER, mip);
}

void PixelConstant(uint32_t reg, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f) {
  const float v[4] = {x, y, z, w};
  DeviceD3D->SetPixelShaderConstantF(reg, v, 1);
}

// po c0: (1 / w, 1 / h, w, h) of level 0 of a texture.
void TexelConstant(gfx::Texture* texture) {
  gfx::D3DSURFACE_DESC desc;
  float w = 1.0f, h = 1.0f;
  if (texture && SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Width && desc.Height) {
    w = float(desc.Width);
    h = float(desc.Height);
  }
  PixelConstant(0, 1.0f / w, 1.0f / h, w, h);
}

// One pass: the quad with the row's pixel shader into `target` (which also
// sets the viewport to the whole target). Nothing is drawn into a missing
// target.
void DrawQuad(int row, const V* quad, gfx::D3DPRIMITIVETYPE type) {
  DeviceD3D->SetVertexDeclaration(VertexDecls[26]);
  DeviceD3D->SetVertexShader(VertexShaders[38]);
  DeviceD3D->SetPixelShader(PairedPixelShader(row));
  DeviceD3D->DrawPrimitiveUP(type, 2, quad, sizeof(V));
}

bool BindTarget(gfx::Surface* target) {
  if (!target) return false;
  DeviceD3D->SetRenderTarget(0, target);
  return true;
}

void FullPass(int row, gfx::Surface* target) {
  if (BindTarget(target)) DrawQuad(row, kFullQuad, gfx::D3DPT_TRIANGLESTRIP);
}

// The render target and viewport of the caller, put back afterwards.
struct SavedTarget {
  gfx::Surface* target = nullptr;
  gfx::D3DVIEWPORT9 viewport{};
  SavedTarget() {
    if (FAILED(DeviceD3D->GetRenderTarget(0, &target))) target = nullptr;
    DeviceD3D->GetViewport(&viewport);
  }
  void Restore() {
    if (target) DeviceD3D->SetRenderTarget(0, target);
    DeviceD3D->SetViewport(&viewport);
  }
  ~SavedTarget() { gfx::SafeRelease(target); }
  SavedTarget(const SavedTarget&) = delete;
  SavedTarget& operator=(const SavedTarget&) = delete;
};

int CheckedSlot(int slot) {
  return slot >= 0 && slot < kPostViewSlots ? slot : 0;
}

}  // namespace

void ViewProjectionScales(const ViewRecord& view, float* scaleX, float* scaleY) {
  // m11 = n / (0.5 WindowW), m22 = n / (0.5 WindowH).
  *scaleX = view.WindowW != 0.0f ? 2.0f * view.ProjDist / view.WindowW : 0.0f;
  *scaleY = view.WindowH != 0.0f ? 2.0f * view.ProjDist / view.WindowH : 0.0f;
}

void MotionBlurConstants(const ViewRecord& view, float m[4], float proj[4]) {
  const float* v = view.MeanCamVel;
  float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  float f = n > 1e-6f ? 0.2f * 55.0f * (1.0f - std::exp(-0.000025f * n * n * n)) / n : 0.0f;
  const float* r = view.CamRot;
  for (int j = 0; j < 3; ++j) m[j] = (v[0] * r[0 * 3 + j] + v[1] * r[1 * 3 + j] + v[2] * r[2 * 3 + j]) * f;
  m[3] = view.ProjDist;
  float sx = 0.0f, sy = 0.0f;
  ViewProjectionScales(view, &sx, &sy);
  proj[0] = sx;
  proj[1] = -sy;
  proj[2] = proj[3] = 0.0f;
}

void GaussianBlurWeights(float w[8]) {
  float sum = 0.0f;
  for (int i = 0; i < 8; ++i) {
    w[i] = std::exp(-0.05f * float(i * i));
    sum += i ? 2.0f * w[i] : w[i];
  }
  for (int i = 0; i < 8; ++i) w[i] /= sum;
}

void StreakWeights(float falloff, float w[12]) {
  float sum = 0.0f;
  for (int i = 0; i < 12; ++i) sum += w[i] = std::exp(-falloff * float(i));
  for (int i = 0; i < 12; ++i) w[i] /= sum;
}

void HaloOffsets(uint32_t width, uint32_t height, float o[32]) {
  float w = float(width ? width : 1), h = float(height ? height : 1);
  for (int i = 0; i < 16; ++i) {
    o[i * 2 + 0] = std::sin(float(i) * 0.392699f) * 30.0f / w;
    o[i * 2 + 1] = std::cos(float(i) * 0.392699f) * 30.0f / h;
  }
}

void RunPostProcessing(int viewSlot) {
  if (!DeviceD3D || !SceneTargets.texture) return;
  const int slot = CheckedSlot(viewSlot);
  const ViewRecord& view = PostView();

  // 1. The back buffer with the frame's depth surface, the view's viewport.
  if (BackBufferSurface) DeviceD3D->SetRenderTarget(0, BackBufferSurface);
  DeviceD3D->SetDepthStencilSurface(DepthStencilSurface);
  const gfx::D3DVIEWPORT9 vp = ViewportOf(view);
  DeviceD3D->SetViewport(&vp);

  // 2. Resolve the multisampled scene into the scene texture.
  SceneTargetSet& s = SceneTargets;
  if (s.renderSurface && s.textureSurface && s.renderSurface != s.textureSurface)
    DeviceD3D->StretchRect(s.renderSurface, nullptr, s.textureSurface, nullptr, gfx::D3DTEXF_NONE);

  // 3. The view's rectangle.
  const gfx::RECT rect = {int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)};

  // 4.-6.
  if (PostMotionBlur && s.motionBlur && s.motionBlurSurface && view.BlurKind != 0) ApplyMotionBlur(rect);
  ApplyHdrBloom(slot);
  ComposeFinalImage(rect, slot);
  Address(0, gfx::D3DTADDRESS_WRAP, gfx::D3DTADDRESS_WRAP, gfx::D3DTADDRESS_WRAP);
  Filter(0, gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_LINEAR);
}

void ApplyMotionBlur(const gfx::RECT& rect) {
  if (!DeviceD3D || !SceneTargets.texture) return;
  const ViewRecord& view = PostView();
  SceneTargetSet& s = SceneTargets;

  // 1. The quad over the view's rectangle; linear clamped samplers with sRGB
  // reading; no blending, no depth.
  V quad[4];
  BuildScreenQuad(s.texture, quad, rect);
  for (gfx::DWORD i = 0; i < 2; ++i) {
    MinMag(i, gfx::D3DTEXF_LINEAR);
    AddressUV(i, gfx::D3DTADDRESS_CLAMP);
  }
  SetSamplerSrgbMask(0x3);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);

  // 2. The mask of the camera's blur kind.
  int mask = view.BlurKind == 2 || view.BlurKind == 3 ? kTexBlurMaskMH
             : view.BlurKind == 4                     ? kTexBlurMaskST
                                                      : kTexBlurMask;
  DeviceD3D->SetTexture(1, GlobalTextures[mask]);

  // 3. Camera motion, projection and the centre of the source rectangle.
  float motion[4], proj[4];
  MotionBlurConstants(view, motion, proj);
  DeviceD3D->SetPixelShaderConstantF(3, motion, 1);
  DeviceD3D->SetPixelShaderConstantF(4, proj, 1);
  float cu = 0.0f, cv = 0.0f;
  for (const V& q : quad) cu += q.u0 * 0.25f, cv += q.v0 * 0.25f;
  PixelConstant(5, cu, cv);

  // 4. Scene into the motion-blur target, then a short second blur back.
  {
    SavedTarget saved;
    const gfx::D3DVIEWPORT9 vp = ViewportOf(view);
    DeviceD3D->SetRenderTarget(0, s.motionBlurSurface);
    DeviceD3D->SetViewport(&vp);
    DeviceD3D->SetTexture(0, s.texture);
    PixelConstant(2, 1.0f);
    DrawQuad(kPsMotionBlur, quad, gfx::D3DPT_TRIANGLEFAN);
    if (s.textureSurface) {
      DeviceD3D->SetRenderTarget(0, s.textureSurface);
      DeviceD3D->SetViewport(&saved.viewport);
      DeviceD3D->SetTexture(0, s.motionBlur);
      PixelConstant(2, 0.2f);
      DrawQuad(kPsMotionBlur, quad, gfx::D3DPT_TRIANGLEFAN);
    }
    // 5. Back to the caller's target and viewport.
    saved.Restore();
  }
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  for (gfx::DWORD i = 0; i < 2; ++i) AddressUV(i, gfx::D3DTADDRESS_WRAP);
}

void ApplyHdrBloom(int viewSlot) {
  if (!DeviceD3D || !SceneTargets.texture) return;
  const int slot = CheckedSlot(viewSlot);
  PostTargetSet& p = PostTargets;
  const int a = 2 * slot;

  // 1. Caller's target and viewport; no depth surface, no blending; clamped
  // point samplers, sampler 0 linear.
  SavedTarget saved;
  DeviceD3D->SetDepthStencilSurface(nullptr);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  for (gfx::DWORD i = 0; i < 4; ++i) {
    Address(i, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP);
    Filter(i, gfx::D3DTEXF_POINT, gfx::D3DTEXF_NONE);
  }
  MinMag(0, gfx::D3DTEXF_LINEAR);

  // 2. A fresh set of targets starts every view's adaptation from 0.
  if (AdaptationReset) {
    AdaptationReset = false;
    PixelConstant(0, 0.0f, 0.0f, 0.0f, 1.0f);
    for (gfx::Surface* target : p.adaptationSurface) FullPass(kPsValue, target);
  }

  // 3. Bright pass into bloom level 0 (through the view quad), then the
  // pyramid down to level 6.
  DeviceD3D->SetTexture(1, p.adaptation[a]);
  if (BindTarget(p.bloomSurface[0][0])) {
    V quad[4];
    BuildViewQuad(PostView(), quad);
    DeviceD3D->SetTexture(0, SceneTargets.texture);
    TexelConstant(SceneTargets.texture);
    DrawQuad(kPsBrightPass, quad, gfx::D3DPT_TRIANGLESTRIP);
  }
  for (int level = 1; level < kBloomLevels; ++level) {
    if (!p.bloomSurface[level][0]) continue;
    DeviceD3D->SetTexture(0, p.bloom[level - 1][0]);
    TexelConstant(p.bloom[level - 1][0]);
    FullPass(kPsBloomDown, p.bloomSurface[level][0]);
  }

  // 4. The value written last frame becomes the previous one.
  DeviceD3D->SetTexture(1, nullptr);
  std::swap(p.adaptation[a], p.adaptation[a + 1]);
  std::swap(p.adaptationSurface[a], p.adaptationSurface[a + 1]);

  // 5. Average luminance: mean log luminance of bloom level 0, then 4 x 4
  // texels into one down to 1 x 1.
  if (p.luminanceCount > 0) {
    DeviceD3D->SetTexture(0, p.bloom[0][0]);
    TexelConstant(p.bloom[0][0]);
    FullPass(kPsLuminanceFirst, p.luminanceSurface[0]);
    for (int i = 1; i < p.luminanceCount; ++i) {
      DeviceD3D->SetTexture(0, p.luminance[i - 1]);
      TexelConstant(p.luminance[i - 1]);
      FullPass(kPsLuminanceDown, p.luminanceSurface[i]);
    }

    // 6. Eye adaptation over the frame's step.
    PixelConstant(0, FrameTime, FrameTime, FrameTime, FrameTime);
    DeviceD3D->SetTexture(0, p.luminance[p.luminanceCount - 1]);
    DeviceD3D->SetTexture(1, p.adaptation[a + 1]);
    FullPass(kPsAdaptation, p.adaptationSurface[a]);
  }

  // 7. Gaussian blur of every bloom level: across into member 1, down back
  // into member 0.
  MinMag(0, gfx::D3DTEXF_POINT);
  float gauss[8];
  GaussianBlurWeights(gauss);
  DeviceD3D->SetPixelShaderConstantF(2, gauss, 2);
  for (int level = 0; level < kBloomLevels; ++level) {
    TexelConstant(p.bloom[level][0]);
    PixelConstant(1, 1.0f, 0.0f);
    DeviceD3D->SetTexture(0, p.bloom[level][0]);
    FullPass(kPsGaussian, p.bloomSurface[level][1]);
    PixelConstant(1, 0.0f, 1.0f);
    DeviceD3D->SetTexture(0, p.bloom[level][1]);
    FullPass(kPsGaussian, p.bloomSurface[level][0]);
  }

  // 8. Four diagonal streaks from bloom level 1: a long sparse pass into
  // glare target 0, a short dense one into target d + 1.
  MinMag(0, gfx::D3DTEXF_POINT);
  AddressUV(0, gfx::D3DTADDRESS_BORDER);
  Sampler(0, gfx::D3DSAMP_BORDERCOLOR, 0);
  float longWeights[12], shortWeights[12];
  StreakWeights(0.75f, longWeights);
  StreakWeights(0.0625f, shortWeights);
  TexelConstant(p.glare[0][0]);
  for (int d = 0; d < 4; ++d) {
    float sx = (d & 1) ? -1.0f : 1.0f, sy = (d & 2) ? -1.0f : 1.0f;
    PixelConstant(1, 12.0f * sx, 12.0f * sy);
    DeviceD3D->SetPixelShaderConstantF(2, longWeights, 3);
    DeviceD3D->SetTexture(0, p.bloom[1][0]);
    FullPass(kPsStreak, p.glareSurface[0][0]);
    PixelConstant(1, sx, sy);
    DeviceD3D->SetPixelShaderConstantF(2, shortWeights, 3);
    DeviceD3D->SetTexture(0, p.glare[0][0]);
    FullPass(kPsStreak, p.glareSurface[0][d + 1]);
  }

  // 9. Halo ring from bloom level 2 into glare target 5.
  MinMag(0, gfx::D3DTEXF_LINEAR);
  Address(0, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP);
  {
    gfx::D3DSURFACE_DESC desc{};
    if (p.glare[0][0]) p.glare[0][0]->GetLevelDesc(0, &desc);
    float rings[32];
    HaloOffsets(desc.Width, desc.Height, rings);
    DeviceD3D->SetPixelShaderConstantF(1, rings, 8);
  }
  DeviceD3D->SetTexture(0, p.bloom[2][0]);
  FullPass(kPsHalo, p.glareSurface[0][5]);

  // 10. Streaks, halo and the bloom levels into glare target 0.
  for (gfx::DWORD i = 0; i < 12; ++i) {
    Address(i, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP);
    Filter(i, i < 6 ? gfx::D3DTEXF_POINT : gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_NONE);
  }
  for (gfx::DWORD i = 0; i < 4; ++i) DeviceD3D->SetTexture(i, p.glare[0][i + 1]);
  DeviceD3D->SetTexture(4, p.glare[0][5]);
  for (gfx::DWORD i = 0; i < kBloomLevels; ++i) DeviceD3D->SetTexture(5 + i, p.bloom[i][0]);
  FullPass(kPsStreakCompose, p.glareSurface[0][0]);

  // 11. Lens flares from the bloom levels into glare group 2.
  for (gfx::DWORD i = 0; i < 8; ++i) {
    Filter(i, gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_NONE);
    Address(i, gfx::D3DTADDRESS_BORDER, gfx::D3DTADDRESS_BORDER, gfx::D3DTADDRESS_CLAMP);
    Sampler(i, gfx::D3DSAMP_BORDERCOLOR, 0);
  }
  for (gfx::DWORD i = 0; i < kBloomLevels; ++i) DeviceD3D->SetTexture(i, p.bloom[i][0]);
  DeviceD3D->SetTexture(7, FalloffTexture);
  DeviceD3D->SetTexture(8, p.glare[0][5]);
  TexelConstant(p.bloom[0][0]);
  FullPass(kPsFlares, p.glareSurface[1][1]);
  DeviceD3D->SetTexture(0, p.glare[1][1]);
  FullPass(kPsFlareCopy, p.glareSurface[1][0]);

  // 12. Back to the caller's target and viewport.
  saved.Restore();
}

void ComposeFinalImage(const gfx::RECT& rect, int viewSlot) {
  if (!DeviceD3D || !SceneTargets.texture) return;
  const int slot = CheckedSlot(viewSlot);
  PostTargetSet& p = PostTargets;

  // 1. The quad over the view's rectangle; no blending, no depth; sRGB
  // reading of the scene and the colour mask.
  V quad[4];
  BuildScreenQuad(SceneTargets.texture, quad, rect);
  MinMag(0, gfx::D3DTEXF_POINT);
  MinMag(1, gfx::D3DTEXF_LINEAR);
  AddressUV(0, gfx::D3DTADDRESS_CLAMP);
  AddressUV(1, gfx::D3DTADDRESS_CLAMP);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  SetSamplerSrgbMask(0x3);

  // 2. Scene, colour mask, the view's adaptation, streaks, flares and the
  // sharp bloom level.
  gfx::Texture* colourMask = GlobalTextures[kTexColorMask];
  DeviceD3D->SetTexture(0, SceneTargets.texture);
  DeviceD3D->SetTexture(1, colourMask);
  DeviceD3D->SetTexture(2, p.adaptation[2 * slot]);
  Address(2, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP);
  Filter(2, gfx::D3DTEXF_POINT, gfx::D3DTEXF_NONE);
  DeviceD3D->SetTexture(3, p.glare[0][0]);
  DeviceD3D->SetTexture(4, p.glare[1][0]);
  DeviceD3D->SetTexture(5, p.bloom[0][0]);
  for (gfx::DWORD i = 3; i < 6; ++i) {
    Address(i, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP, gfx::D3DTADDRESS_CLAMP);
    Filter(i, gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_NONE);
  }
  TexelConstant(SceneTargets.texture);
  PixelConstant(2, 1.0f, 1.0f, 1.0f, colourMask ? ColBlend : 0.0f);

  // 3. Draw; depth back on; samplers 0 to 5 back to wrapped linear.
  DrawQuad(kPsComposite, quad, gfx::D3DPT_TRIANGLEFAN);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  for (gfx::DWORD i = 0; i < 6; ++i) {
    Address(i, gfx::D3DTADDRESS_WRAP, gfx::D3DTADDRESS_WRAP, gfx::D3DTADDRESS_WRAP);
    Filter(i, gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_NONE);
  }
}
