/*
 * Draws loaded models into the current view, with their damage overlays and marker glows.
 * DrawModel is the centre: it culls by bounding sphere, queues glows, binds buffers and a vertex
 * program, then hands a world matrix to the node passes, opaque groups before transparent ones,
 * with dirt and scratches last. The draws of a view belong between BeginModelDrawing and
 * EndModelDrawing, which set up and undo the states they rely on. ModelStateCache records states
 * already sent, so code here that changes them directly resets it afterwards.
 */
#include "render/models/model_draw.h"

#include <cmath>
#include <cstring>

#include "frame/settings.h"
#include "render/camera.h"
#include "render/models/flame_banner.h"
#include "render/models/node_passes.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"

ModelStateCacheRecord ModelStateCache;
bool AmbientSent = false;
int32_t ModelDrawPass = 0;

namespace {

constexpr uint32_t kModelSrgbSamplers = 0x10205;  // samplers 0, 2 and 9
constexpr gfx::DWORD kEnvSampler = 9;
constexpr uint32_t kPoseStreamStride = 24;
constexpr uint32_t kDamageStreamStride = 4;

float Frac(float v) {
  return v - std::floor(v);
}

float Dot3(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// R * v for a column vector (R row-major).
void MulColumn(const float* r, const float* v, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = r[i * 3] * v[0] + r[i * 3 + 1] * v[1] + r[i * 3 + 2] * v[2];
}

// True when a sphere at p of radius r cannot be seen in the view.
bool Culled(const ViewRecord& v, const float* p, float r) {
  float far = kModelFarLimit;
  if (!v.ShadowPass) {
    const float d[3] = {p[0] - v.CamPos[0], p[1] - v.CamPos[1], p[2] - v.CamPos[2]};
    // The camera lies on all of these planes, so a dot product with the offset from the camera is
    // the signed distance. The smallest one decides: with a radius of 5, a centre 6 behind a plane
    // is dropped and one 4 behind is kept.
    float nearest = Dot3(d, v.ViewForward);
    for (const auto& plane : v.SidePlanes) nearest = std::fmin(nearest, Dot3(d, plane));
    if (nearest < -r) return true;
  } else {
    // The box of an orthographic view: its side planes pass through the
    // light camera, the view extends half its width and height beyond them.
    const float d[3] = {p[0] - v.CamAltPos[0], p[1] - v.CamAltPos[1], p[2] - v.CamAltPos[2]};
    // Moves the planes outward by half the view's size. With a width of 200, a centre at -104 from
    // a side plane becomes -4, which a radius of 5 still keeps.
    const float halfW = v.OrthoWidth * 0.5f, halfH = v.OrthoHeight * 0.5f;
    const float nearest =
        std::fmin(std::fmin(Dot3(d, v.SidePlanes[0]) + halfW, Dot3(d, v.SidePlanes[1]) + halfW),
                  std::fmin(Dot3(d, v.SidePlanes[2]) + halfH, Dot3(d, v.SidePlanes[3]) + halfH));
    if (nearest < -r) return true;
    // Small models are dropped early from the shadow.
    far = std::fmin(far, v.SizeCullFactor * r * 100.0f);
  }
  // The range test measures from CamPos in both cases, although the shadow planes above use
  // CamAltPos, and it compares the centre without the radius. In a shadow pass a radius of 2 with
  // a size factor of 1 shortens the limit to 200 units.
  const float d[3] = {p[0] - v.CamPos[0], p[1] - v.CamPos[1], p[2] - v.CamPos[2]};
  return std::sqrt(Dot3(d, d)) > far;
}

// A texture another drawer left on stage 2 is replaced by the second sky
// cube (the tight highlight of the sun).
void ResetStage2(MoxModel* model) {
  if (ModelStateCache.Stage2Owner == -1) return;
  DeviceD3D->SetTexture(2, SkyEnvCubes[1]);
  ModelStateCache.Stage2Owner = -1;
  model->Stage2Owner = -1;
}

// Fills vertex constants c29 (colour) and c30 (position). A null light sends zeros, because the
// registers would otherwise keep the light of the model drawn before. Colour 0xFF804020 unpacks to
// about 1, 0.502, 0.251 and 0.125 for alpha, red, green and blue in turn, stored red first.
void SendTunnelLight(const TunnelLight* light) {
  float c[8] = {};
  if (light) {
    const uint32_t col = light->Colour;
    c[0] = float((col >> 16) & 0xFF) / 255.0f;
    c[1] = float((col >> 8) & 0xFF) / 255.0f;
    c[2] = float(col & 0xFF) / 255.0f;
    c[3] = float(col >> 24) / 255.0f;
    c[4] = light->Position[0];
    c[5] = light->Position[1];
    c[6] = light->Position[2];
  }
  DeviceD3D->SetVertexShaderConstantF(29, c, 2);
}

// The dirt and scratch overlay of a damaged car body, drawn over the
// colour pass at the node matrices it stored.
void DrawDamageOverlay(MoxModel* model, int node, const NodeControl* controls, bool startGiven) {
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
  // The overlay lies on surfaces whose depth the colour pass has dealt with, so it blends without
  // writing depth.
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
  DeviceD3D->SetStreamSource(1, model->DamageStream, 0, kDamageStreamStride);
  DeviceD3D->SetVertexShader(VertexShaders[5]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[12]);
  DeviceD3D->SetPixelShader(PairedPixelShader(56));
  // The square root makes light dirt show early: an amount of 0.25 gives 0.5, and 1 or more gives
  // 0.8. Any amount above zero starts from 0.2, while zero or a missing dirt texture gives exactly
  // 0.
  float v = 0.0f;
  if (model->DirtTexture) {
    const float s = model->DirtAmount > 0.0f ? std::sqrt(model->DirtAmount) : 0.0f;
    v = s > 0.0f ? 0.2f + 0.6f * std::fmin(s, 1.0f) : 0.0f;
  }
  const float dirt[4] = {v, v, v, 0.9f};
  DeviceD3D->SetPixelShaderConstantF(0, dirt, 1);
  const float scratch[4] = {1.0f, 1.0f, 1.0f, 0.5f};
  DeviceD3D->SetPixelShaderConstantF(7, scratch, 1);
  DeviceD3D->SetTexture(0, model->ScratchTexture);
  DeviceD3D->SetTexture(1, model->DirtTexture);
  for (gfx::DWORD s = 0; s < 2; ++s) {
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
  }
  DrawNodesOverlay(model, node, controls, startGiven);
  // The vertex program and declaration go back to the pair that the other draws of the bracket
  // expect.
  DeviceD3D->SetVertexShader(VertexShaders[4]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[6]);
  DeviceD3D->SetStreamSource(1, nullptr, 0, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  // The blend states and the pixel shader were changed without telling the cache. If it kept its
  // old entries, the next model would skip states that it needs to send.
  ResetModelStateCache();
}

}  // namespace

void ResetModelStateCache() {
  if (ModelStateCache.BlendKind == kBlendAdditive && DeviceD3D) SendFogColour();
  ModelStateCache = ModelStateCacheRecord{};
}

void ResetModelDrawState() {
  ModelDrawPass = 0;
  ResetModelStateCache();
  AmbientSent = false;
  FlameModel = -1;
}

// Transposes the column-vector rotation for the row-vector pipeline: r[1], row 0 and column 1,
// lands in out[4], row 1 and column 0. The scale multiplies the rotation part alone, leaving the
// position in world units.
void ModelWorldMatrix(const float* r, float scale, const float* p, float* out) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i * 4 + j] = r[j * 3 + i] * scale;
    out[i * 4 + 3] = 0.0f;
    out[12 + i] = p[i];
  }
  out[15] = 1.0f;
}

void BeginModelDrawing() {
  ResetModelStateCache();
  // The cache is forgotten before this test, so it is cleared even when there is nothing to draw
  // on.
  if (!DeviceD3D || !CurrentView) return;
  const ViewRecord& v = *CurrentView;
  const float camera[4] = {v.CamPos[0], v.CamPos[1], v.CamPos[2], 1.0f};
  DeviceD3D->SetVertexShaderConstantF(24, camera, 1);
  DeviceD3D->SetVertexShaderConstantF(16, ViewProjMatrixT, 4);
  const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  DeviceD3D->SetVertexShaderConstantF(23, one, 1);
  const float light[4] = {SunDirection[0], SunDirection[1], SunDirection[2], 0.0f};
  DeviceD3D->SetPixelShaderConstantF(16, light, 1);
  SendAmbientConstants();
  DeviceD3D->SetVertexShader(VertexShaders[4]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[6]);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATEREQUAL);
  // Alpha-tested texels survive from 128 of 255 upward, about 0.502, because the comparison
  // includes the reference value.
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHAREF, 0x80);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 1);
  SetSamplerSrgbMask(kModelSrgbSamplers);
  for (gfx::DWORD s = 0; s < 3; ++s) {
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_ADDRESSW, gfx::D3DTADDRESS_WRAP);
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_ANISOTROPIC);
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_BORDERCOLOR, s == 1 ? 0xFFFFFFFFu : 0u);
  }
  // The race's own cube around the watched car, else the static one (also
  // while a cube face itself is drawn).
  const bool dynamic = !v.EnvPass && RaceUsesEnvMap && EnvMode != 0 && EnvCubeTarget;
  // A cube face being rendered cannot be sampled at the same time, hence the static cube during an
  // environment pass.
  DeviceD3D->SetTexture(kEnvSampler, dynamic ? static_cast<gfx::BaseTexture*>(EnvCubeTarget) : StaticEnvCube);
  DeviceD3D->SetSamplerState(kEnvSampler, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
  DeviceD3D->SetSamplerState(kEnvSampler, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
  DeviceD3D->SetSamplerState(kEnvSampler, gfx::D3DSAMP_ADDRESSW, gfx::D3DTADDRESS_CLAMP);
  DeviceD3D->SetSamplerState(kEnvSampler, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(kEnvSampler, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  DeviceD3D->SetSamplerState(kEnvSampler, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_POINT);
}

// Unbinds the textures of stages 0 to 2 and puts wrapping, blending, alpha test and depth writes
// back to plain opaque drawing, so later drawers do not inherit a model's last states.
void EndModelDrawing() {
  AmbientSent = false;
  if (!DeviceD3D) return;
  for (gfx::DWORD s = 0; s < 3; ++s) {
    DeviceD3D->SetTexture(s, nullptr);
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
  }
  DeviceD3D->SetRenderState(gfx::D3DRS_WRAP0, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  DeviceD3D->SetStreamSource(1, nullptr, 0, 0);
}

void DrawModel(int slot, const float* rotation, float x, float y, float z, float scale, float poseBlend,
               const TunnelLight* light, const NodeControl* controls, int startNode, int lampMode,
               bool autoAnimate, float fade, bool glassBroken, bool kickable) {
  MoxModel* model = ModelAt(slot);
  // The variant replaces the whole model, so the counts, radius and buffers below are its own. A
  // slot without one falls back to the normal model.
  if (model && kickable && AltModelTable[slot]) model = AltModelTable[slot];
  if (!model || !DeviceD3D || !CurrentView) return;
  if (startNode >= model->NodeCount) return;
  if (ModelDrawPass == 1 && model->OpaqueGroups == 0) return;
  // A scratched model stays in the transparent pass even without transparent groups, since its
  // colour nodes and its overlay are drawn there too.
  if (ModelDrawPass == 2 && model->TransparentGroups == 0 && !model->Scratched) return;
  const ViewRecord& v = *CurrentView;
  const bool ortho = v.ShadowPass != 0;
  const float position[3] = {x, y, z};
  // The radius was measured at scale 1: a model of radius 3 drawn at scale 2 is tested as a sphere
  // of 6.
  if (Culled(v, position, model->Radius * scale)) return;
  // A draw that starts at a node above 0 adds no glows; otherwise a model drawn part by part would
  // queue all its markers once per part.
  if (startNode <= 0 && !ortho) QueueMarkerGlows(slot, rotation, position, scale, lampMode);

  DeviceD3D->SetIndices(model->IndexBuffer);
  DeviceD3D->SetStreamSource(0, model->VertexBuffer, 0, sizeof(MoxVertex));
  if (model->HasPoseVariants) {
    // Models with pose variants are left out of orthographic views, and so are the cockpit arms
    // below.
    if (ortho) return;
    ResetStage2(model);
    DeviceD3D->SetVertexShader(VertexShaders[6]);
    DeviceD3D->SetVertexDeclaration(VertexDecls[13]);
    // -1 shows the first variant, 0 the base pose, 1 the second variant.
    DeviceD3D->SetStreamSource(2, model->PoseStreams[poseBlend >= 0.0f ? 1 : 0], 0, kPoseStreamStride);
    // The sign has chosen the stream and the magnitude becomes the weight: -0.4 mixes in 0.4 of
    // the first variant, 0.4 the same share of the second. At 0 the weight is zero, so either
    // stream leaves the base pose.
    const float a = std::fabs(poseBlend);
    const float anim[4] = {a, a, a, a};
    DeviceD3D->SetVertexShaderConstantF(26, anim, 1);
  } else if (model->CockpitArms) {
    // The cockpit arms are drawn as they were modelled, like any model.
    if (ortho) return;
    DeviceD3D->SetVertexShader(VertexShaders[4]);
    DeviceD3D->SetVertexDeclaration(VertexDecls[6]);
    ResetStage2(model);
  } else if (!ortho) {
    DeviceD3D->SetVertexShader(VertexShaders[4]);
    DeviceD3D->SetVertexDeclaration(VertexDecls[6]);
  } else {
    DeviceD3D->SetVertexDeclaration(VertexDecls[7]);  // the shadow pass binds its programs
  }

  float world[16];
  ModelWorldMatrix(rotation, scale, position, world);
  // Node 0 may be meant explicitly or stand for the whole model; startGiven keeps the two cases
  // apart for the node passes.
  const int node = startNode >= 0 ? startNode : 0;
  const bool startGiven = startNode >= 0;
  if (!ortho) {
    SendTunnelLight(light);
    // Opaque groups come first so that the blended ones mix with finished surfaces behind them.
    if (model->OpaqueGroups > 0 && ModelDrawPass != 2)
      DrawNodesColour(model, world, node, 0, controls, startGiven, autoAnimate, fade, glassBroken);
    if ((model->TransparentGroups > 0 || model->Scratched) && ModelDrawPass != 1)
      DrawNodesColour(model, world, node, 1, controls, startGiven, autoAnimate, fade, glassBroken);
  } else if (model->OpaqueGroups > 0 && ModelDrawPass != 2) {
    // Depth views draw opaque groups alone, so transparent parts cast no shadow.
    DrawNodesDepth(model, world, node, 0, controls, startGiven, autoAnimate);
  }
  // Extra streams are unbound so that no later draw reads this model's pose or damage data.
  if (model->HasPoseVariants) DeviceD3D->SetStreamSource(2, nullptr, 0, 0);
  DeviceD3D->SetStreamSource(1, nullptr, 0, 0);

  // Needs the finished colour pass beneath it, so the opaque-only pass leaves it to the
  // transparent one.
  if (!ortho && model->DamageStream && ModelDrawPass != 1 &&
      (model->Scratched || (model->DirtTexture && model->DirtAmount > 0.0f)))
    DrawDamageOverlay(model, node, controls, startGiven);
}

void DrawModelSimple(int slot, bool autoAnimate, const float* position, float scale, const float* rotation,
                     float poseBlend, const TunnelLight* light, int lampMode, float fade) {
  if (slot < 0) return;
  DrawModel(slot, rotation, position[0], position[1], position[2], scale, poseBlend, light, nullptr, -1,
            lampMode, autoAnimate, fade, false, false);
}

void QueueMarkerGlows(int slot, const float* rotation, const float* position, float scale, int lampMode) {
  if (lampMode < 1) return;
  const MoxModel* model = ModelAt(slot);
  // Skipping the transparent pass keeps a model drawn in both passes from queuing its glows twice.
  if (!model || model->MarkerCount <= 0 || !model->Markers || ModelDrawPass == 2) return;
  // Each object blinks in its own phase.
  const float e = Frac((position[0] + position[1] + position[2]) * 0.01f);
  // A replay supplies its own clock, so the blinking follows the replayed moment.
  const float t = ReplayMode ? ReplayTime : RaceClock;
  for (int i = 0; i < model->MarkerCount; ++i) {
    const MoxMarker& m = model->Markers[i];
    if (m.Enable < 0) continue;
    const float* row0 = m.Matrix;
    const float* row2 = m.Matrix + 8;
    float direction[3];
    if (m.Kind == kMarkerSteadyGlow) {
      std::memcpy(direction, row2, sizeof direction);
    } else if (m.Kind == kMarkerBlinkingGlow) {
      // Phase is a fraction of a cycle here. With t 10.3, Phase 0.1 and e 0 the cycle stands at
      // 0.2, so a Duty of 0.5 shows the glow and a Duty of 0.1 hides it.
      if (!(Frac(t - m.Phase - e) < m.Duty)) continue;
      std::memcpy(direction, row2, sizeof direction);
    } else if (m.Kind == kMarkerRotatingGlow) {
      // For this kind Phase is in degrees, converted to radians: 90 becomes about 1.571.
      const float a = m.Phase * 0.01745328f - t * 12.56636f;  // two turns a second
      const float s = std::sin(a), c = std::cos(a);
      // The beam turns in the plane of the marker's rows 0 and 2: an angle of zero points along
      // row 2, a quarter turn along row 0.
      for (int k = 0; k < 3; ++k) direction[k] = s * row0[k] + c * row2[k];
    } else {
      continue;
    }
    float at[3], worldDirection[3];
    MulColumn(rotation, m.Position, at);
    for (int k = 0; k < 3; ++k) at[k] = at[k] * scale + position[k];
    // The direction is rotated but neither scaled nor moved; the scale goes into the glow's size
    // instead.
    MulColumn(rotation, direction, worldDirection);
    if (g_RenderHooks.addMarkerGlow)
      g_RenderHooks.addMarkerGlow(at, worldDirection, m.Size * scale, m.Colour, lampMode);
  }
}

void SetNodeTransform(int slot, const float* rotation, float scale, const float* position,
                      const NodeControl* controls, bool kickable) {
  MoxModel* model = ModelAt(slot);
  if (model && kickable && AltModelTable[slot]) model = AltModelTable[slot];
  if (!model || model->NodeCount <= 0) return;
  float world[16];
  ModelWorldMatrix(rotation, scale, position, world);
  // Starts at node 0 with the same world matrix that DrawModel builds, so both agree on where the
  // parts are.
  TransformNodeHierarchy(model, world, 0, controls);
}
