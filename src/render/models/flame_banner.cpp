/*
 * Draws groups of the flame model as additive light, and upright textured quads whose opacity
 * depends on their distance from the camera. BeginFlameDrawing must succeed before a run of
 * DrawFlame calls, since it binds the buffers, programs and blend states that DrawFlame takes for
 * granted. DrawFlame then culls, sends the matrices and draws one group. Quads need no such
 * preparation: their four vertices are computed on the CPU and drawn from memory with states set
 * on the spot.
 */
#include "render/models/flame_banner.h"

#include <cmath>

#include "frame/math3d.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/model_draw.h"
#include "render/models/node_passes.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/views.h"

int32_t FlameModel = -1;

namespace {
float Dot3(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
}  // namespace

bool BeginFlameDrawing() {
  const MoxModel* model = ModelAt(FlameModel);
  if (!model || !DeviceD3D || !CurrentView) return false;
  // The flame's states bypass the cache: whatever model comes next sends its own.
  ResetModelStateCache();
  DeviceD3D->SetIndices(model->IndexBuffer);
  DeviceD3D->SetStreamSource(0, model->VertexBuffer, 0, sizeof(MoxVertex));
  DeviceD3D->SetVertexShader(VertexShaders[26]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[6]);
  DeviceD3D->SetPixelShader(PairedPixelShader(38));
  const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  DeviceD3D->SetVertexShaderConstantF(27, colour, 1);
  const float* eye = CurrentView->CamPos;
  const float camera[4] = {eye[0], eye[1], eye[2], 1.0f};
  DeviceD3D->SetVertexShaderConstantF(24, camera, 1);
  DeviceD3D->SetTexture(0, model->MaterialCount > 0 ? model->Materials[0].Texture[0] : nullptr);
  // Additive, no depth writes.
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  // The target keeps its colour and gains the source times its alpha, so the order in which flames
  // are drawn does not matter.
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  return true;
}

int DrawFlame(const float* r, int group, float a, float b, float x, float y, float z) {
  const MoxModel* model = ModelAt(FlameModel);
  if (!model || !DeviceD3D || !CurrentView || CurrentView->ShadowPass) return 0;
  if (group < 0 || group >= model->GroupCount) return 0;
  // This also keeps the inverse scales below from dividing by zero.
  if (a == 0.0f || b == 0.0f) return 0;  // no width or no length: nothing to see
  const ViewRecord& v = *CurrentView;
  // The larger scale gives a sphere that encloses the stretched model: radius 2 with scales 0.5
  // and 3 becomes 6. A flame is dropped only when that whole sphere lies behind the camera or
  // outside a side plane.
  const float radius = model->Radius * std::fmax(a, b);
  const float d[3] = {x - v.CamPos[0], y - v.CamPos[1], z - v.CamPos[2]};
  if (Dot3(d, v.ViewForward) < -radius) return 0;
  for (const auto& plane : v.SidePlanes)
    if (Dot3(d, plane) < -radius) return 0;
  if (std::sqrt(Dot3(d, d)) > kModelFarLimit) return 0;

  // M: the rotation's columns as rows, scaled by width, width and length;
  // N the same with the inverse scales, for the normals.
  float m[16] = {}, n[16] = {};
  const float scale[3] = {a, a, b};
  // With a = 2 and b = 4 the rows of `m` are scaled by 2, 2 and 4, those of `n` by 0.5, 0.5 and
  // 0.25. The inverse keeps normals perpendicular to the surface when width and length differ.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      m[i * 4 + j] = r[j * 3 + i] * scale[i];
      n[i * 4 + j] = r[j * 3 + i] / scale[i];
    }
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = n[15] = 1.0f;
  // Transposed for the shader: registers 0 to 2 hold `m` with the position in the fourth
  // component, 3 to 5 hold `n`.
  float rows[24];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) {
      rows[i * 4 + k] = m[k * 4 + i];
      rows[12 + i * 4 + k] = n[k * 4 + i];
    }
  DeviceD3D->SetVertexShaderConstantF(0, rows, 6);
  float wvp[16];
  MulMatrix4Transposed(ViewProjMatrix, m, wvp);
  DeviceD3D->SetVertexShaderConstantF(20, wvp, 4);
  if (!AmbientSent) SendAmbientConstants();
  return DrawModelGroup(model->Groups[group]);
}

void BuildBannerQuad(const float* frame, const float* p, float l, float r, const float* eye, float animTime,
                     BannerVertex* out) {
  // The first two columns of the frame are the sideways and upward directions; the quad is 40
  // units high.
  const float across[3] = {frame[0], frame[3], frame[6]};
  const float up[3] = {frame[1] * 40.0f, frame[4] * 40.0f, frame[7] * 40.0f};
  // Runs from 0 towards 2 and jumps back at each whole number. The jump is two full texture
  // repeats, so it cannot be seen with wrapping. At time 3.25 `s` is 0.5, and a quad from -10 to
  // 10 spans u from 0.5 to 2.5.
  const float s = (animTime - std::floor(animTime)) * 2.0f;
  const float u1 = (r - l) * 0.1f + s;
  const float corner[4][2] = {{l, 0.0f}, {l, 1.0f}, {r, 1.0f}, {r, 0.0f}};  // across, up
  const float uv0[4][2] = {{s, 4.0f}, {s, 0.0f}, {u1, 0.0f}, {u1, 4.0f}};
  const float uv1[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
  // A quarter opaque near the camera, fully opaque from 750 units on.
  const float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  // At 50 units or less `f` is 0 and alpha 64; at 400 units `f` is 0.5 and alpha 159; from 750 on
  // alpha is 255.
  const float f = std::fmin(std::fmax((std::sqrt(Dot3(d, d)) - 50.0f) / 700.0f, 0.0f), 1.0f);
  const uint32_t alpha = uint32_t((0.25f + 0.75f * f) * 255.0f + 0.5f);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) out[i].Position[k] = p[k] + across[k] * corner[i][0] + up[k] * corner[i][1];
    out[i].Uv0[0] = uv0[i][0];
    out[i].Uv0[1] = uv0[i][1];
    out[i].Uv1[0] = uv1[i][0];
    out[i].Uv1[1] = uv1[i][1];
    out[i].Colour = alpha << 24 | 0xFFFFFFu;
  }
}

void DrawBillboardQuad(const float* frame, float x, float y, float z, float left, float right) {
  if (!DeviceD3D || !CurrentView || CurrentView->ShadowPass) return;
  const ViewRecord& v = *CurrentView;
  const float position[3] = {x, y, z};
  BannerVertex quad[4];
  BuildBannerQuad(frame, position, left, right, v.CamPos, WorldAnimTime, quad);
  DeviceD3D->SetVertexShader(VertexShaders[14]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[9]);
  DeviceD3D->SetPixelShader(PairedPixelShader(39));
  SetModelBlendKind(kBlendAlpha);
  DeviceD3D->SetTexture(0, GlobalTextures[kTexZiel]);
  SetModelAddressMode(0x11);  // WRAP in u and v
  DeviceD3D->SetVertexShaderConstantF(16, ViewProjMatrixT, 4);
  // The pixel shader was set without the cache, so the class is cleared to make the next model
  // send its own.
  ModelStateCache.PixelClass = -1;
  // The quad must show from both sides. Afterwards culling returns to the view's own winding,
  // which is reversed in a mirror.
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
  DeviceD3D->DrawPrimitiveUP(gfx::D3DPT_TRIANGLEFAN, 2, quad, sizeof(BannerVertex));
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, v.Mirror ? gfx::D3DCULL_CW : gfx::D3DCULL_CCW);
  FrameTriangleCount += 2;
}
