/*
 * Replaces the "rotor.tga" texture of loaded models with a small render target in which that
 * picture turns. CreateRotorBlurTexture swaps the target into matching materials and keeps the
 * first picture found as the source, so the models must be loaded before it runs.
 * DrawRotorBlurTexture advances RotorAngle and redraws the levels, and ReleaseRotorBlurTexture
 * puts the source back. The globals here and the materials each hold their own references to the
 * two textures.
 */
#include "render/rotor_blur.h"

#include <strings.h>

#include <cmath>

#include "render/models/mox_model.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/views.h"

gfx::Texture* RotorBlurTexture = nullptr;
gfx::Surface* RotorBlurLevels[4] = {};
gfx::Texture* RotorSourceTexture = nullptr;
float RotorAngle = 0.0f;

namespace {

constexpr uint32_t kBlurSize = 128;
constexpr uint32_t kBlurLevels = 3;
constexpr float kTwoPi = 6.28318530717958648f;

// Pretransformed vertex: x, y, z, rhw, diffuse, specular, u, v.
struct BlurVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// This is the stride given to DrawPrimitiveUP. The fields must keep the order kBlurFvf implies: 16
// + 4 + 4 + 8 bytes.
static_assert(sizeof(BlurVertex) == 32);
constexpr gfx::DWORD kBlurFvf =
    gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_SPECULAR | gfx::D3DFVF_TEX1;

// The name is compared without regard to case and does not change when the texture is swapped, so
// a swapped material still matches. ReleaseRotorBlurTexture therefore goes by texture pointer
// instead.
bool IsRotorMaterial(const MoxMaterial& m) {
  return m.Texture[0] && ShaderClass(m) != 0 && strcasecmp(m.TexName[0], "rotor.tga") == 0;
}

}  // namespace

// Drops only the references of the globals; a material that still holds the blur texture keeps it
// alive until it releases its own.
void RemoveRotorBlur() {
  // The level surfaces hold the texture: they go first.
  for (gfx::Surface*& s : RotorBlurLevels) gfx::SafeRelease(s);
  ReleaseTexture(RotorBlurTexture);
  ReleaseTexture(RotorSourceTexture);
}

void CreateRotorBlurTexture() {
  RotorAngle = 0.0f;
  if (!DeviceD3D || RotorBlurTexture) return;
  if (FAILED(DeviceD3D->CreateTexture(kBlurSize, kBlurSize, kBlurLevels, gfx::D3DUSAGE_RENDERTARGET,
                                      gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_DEFAULT, &RotorBlurTexture))) {
    RotorBlurTexture = nullptr;
    return;
  }
  // Counted like every texture a material may hold, so that whichever
  // release is the last one keeps the count right.
  LiveTextureCount.fetch_add(1);
  // A level whose surface cannot be had stays null and is skipped when drawing.
  for (uint32_t level = 0; level < kBlurLevels; ++level)
    if (FAILED(RotorBlurTexture->GetSurfaceLevel(level, &RotorBlurLevels[level])))
      RotorBlurLevels[level] = nullptr;
  bool found = false;
  for (int32_t slot = 0; slot < ModelCount; ++slot) {
    MoxModel* model = ModelTable[slot];
    if (!model) continue;
    for (int32_t i = 0; i < model->MaterialCount; ++i) {
      MoxMaterial& m = model->Materials[i];
      if (!IsRotorMaterial(m)) continue;
      if (!RotorSourceTexture) {
        RotorSourceTexture = m.Texture[0];
        // Taken before the material's reference is released below, which might otherwise be the
        // last one and destroy the picture.
        RotorSourceTexture->AddRef();
      }
      ReleaseTexture(m.Texture[0]);  // the source keeps its own reference
      m.Texture[0] = RotorBlurTexture;
      RotorBlurTexture->AddRef();
      found = true;
    }
  }
  // Without a rotor material the target would be redrawn for nothing; once it is gone,
  // DrawRotorBlurTexture returns at once.
  if (!found) RemoveRotorBlur();
}

// Undoes the swap before the globals let go. All swapped materials get the one shared source, the
// picture of the first match.
void ReleaseRotorBlurTexture() {
  if (!RotorBlurTexture || !RotorSourceTexture) return;
  for (int32_t slot = 0; slot < ModelCount; ++slot) {
    MoxModel* model = ModelTable[slot];
    if (!model) continue;
    for (int32_t i = 0; i < model->MaterialCount; ++i) {
      MoxMaterial& m = model->Materials[i];
      if (m.Texture[0] != RotorBlurTexture) continue;
      ReleaseTexture(m.Texture[0]);  // the blur texture keeps its own reference
      m.Texture[0] = RotorSourceTexture;
      RotorSourceTexture->AddRef();
    }
  }
  RemoveRotorBlur();
}

void DrawRotorBlurTexture() {
  if (!RotorBlurTexture || !DeviceD3D) return;
  // Turns 10 radians per unit of FrameTime: from 6.0 with a FrameTime of 0.1, the sum 7.0 wraps to
  // about 0.717. fmod keeps the sign, so a negative result is lifted into range below.
  RotorAngle = std::fmod(RotorAngle + FrameTime * 10.0f, kTwoPi);
  if (RotorAngle < 0.0f) RotorAngle += kTwoPi;
  // The unit square turned by a about its centre.
  const float a = kTwoPi - RotorAngle;
  // At RotorAngle 0, c is 0.5 and s is 0, so the corners read (0, 1), (1, 1), (1, 0) and (0, 0).
  // With a at 45 degrees the second corner's u is about 1.207, outside the texture, which is why
  // addressing is set to clamp.
  const float c = std::cos(a) * 0.5f, s = std::sin(a) * 0.5f;
  const float uv[4][2] = {{s - c + 0.5f, s + c + 0.5f},
                          {s + c + 0.5f, c - s + 0.5f},
                          {c - s + 0.5f, 0.5f - s - c},
                          {0.5f - s - c, s - c + 0.5f}};

  gfx::Surface* keptTarget = nullptr;
  gfx::Surface* keptDepth = nullptr;
  if (FAILED(DeviceD3D->GetRenderTarget(0, &keptTarget))) keptTarget = nullptr;
  if (FAILED(DeviceD3D->GetDepthStencilSurface(&keptDepth))) keptDepth = nullptr;
  DeviceD3D->SetStreamSource(0, nullptr, 0, 0);
  DeviceD3D->SetVertexShader(nullptr);
  DeviceD3D->SetPixelShader(nullptr);
  DeviceD3D->SetFVF(kBlurFvf);
  DeviceD3D->SetTexture(0, RotorSourceTexture);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
  DeviceD3D->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  gfx::DWORD fog = 0;
  DeviceD3D->GetRenderState(gfx::D3DRS_FOGENABLE, &fog);
  DeviceD3D->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  for (gfx::D3DSAMPLERSTATETYPE t : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV, gfx::D3DSAMP_ADDRESSW})
    DeviceD3D->SetSamplerState(0, t, gfx::D3DTADDRESS_CLAMP);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_POINT);

  // Every level is drawn, not filtered down from the one above.
  for (uint32_t level = 0; level < kBlurLevels; ++level) {
    if (!RotorBlurLevels[level]) continue;
    const float size = float(kBlurSize >> level);
    DeviceD3D->SetRenderTarget(0, RotorBlurLevels[level]);
    DeviceD3D->SetDepthStencilSurface(nullptr);
    const gfx::D3DVIEWPORT9 viewport{0, 0, kBlurSize >> level, kBlurSize >> level, 0.0f, 1.0f};
    DeviceD3D->SetViewport(&viewport);
    const float corner[4][2] = {{0.0f, 0.0f}, {size, 0.0f}, {size, size}, {0.0f, size}};
    BlurVertex quad[4];
    for (int i = 0; i < 4; ++i)
      quad[i] = BlurVertex{corner[i][0], corner[i][1], 0.0f, 1.0f, 0u, 0u, uv[i][0], uv[i][1]};
    DeviceD3D->DrawPrimitiveUP(gfx::D3DPT_TRIANGLEFAN, 2, quad, sizeof(BlurVertex));
  }

  DeviceD3D->SetRenderTarget(0, keptTarget);
  DeviceD3D->SetDepthStencilSurface(keptDepth);
  // The getters added a reference to each surface, which would leak on every call without these
  // releases.
  gfx::SafeRelease(keptTarget);
  gfx::SafeRelease(keptDepth);
  if (CurrentView) {
    // Binding render target 0 resets the viewport to the whole surface, so the view's own viewport
    // has to be set after it.
    const auto& vp = CurrentView->Viewport;
    const gfx::D3DVIEWPORT9 viewport{vp.X, vp.Y, vp.Width, vp.Height, vp.MinZ, vp.MaxZ};
    DeviceD3D->SetViewport(&viewport);
  }
  DeviceD3D->SetRenderState(gfx::D3DRS_FOGENABLE, fog);
  // Depth testing is switched on, not restored, and the shader, texture stage and sampler settings
  // stay as set above; drawing code that follows must set its own.
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 1);
}
