/*
 * Draws the groups of a model's node tree in colour, as depth, or as a damage overlay.
 * DrawNodesColour and DrawNodesDepth pack their arguments into a Walk and share WalkNodes, which
 * works out a node's world matrix, sends it to the vertex shader and hands the node's groups to
 * ColourGroup or DepthGroup. Pass 0 draws the opaque kinds and other passes the blended ones.
 * ModelStateCache records device state to skip repeated calls, so it has to agree with the device
 * when a walk starts. DrawNodesOverlay computes no matrices and relies on those already stored in
 * the nodes.
 */
#include "render/models/node_passes.h"

#include <cmath>
#include <cstring>

#include "frame/math3d.h"
#include "frame/random.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/models/model_draw.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

struct BlendStates {
  gfx::DWORD blend, alphaTest, src, dest, zwrite;
};
// Indexed by blend kind, so the rows follow the kBlend constants. The three blended kinds leave
// depth writes off, so that a see-through surface does not hide what is drawn behind it later.
constexpr BlendStates kBlendTable[5] = {
    {0, 0, gfx::D3DBLEND_ONE, gfx::D3DBLEND_ZERO, 1},              // opaque
    {1, 0, gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_INVSRCALPHA, 0},  // alpha-blended
    {1, 0, gfx::D3DBLEND_ONE, gfx::D3DBLEND_INVSRCALPHA, 0},       // premultiplied alpha
    {1, 0, gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_ONE, 0},          // additive
    {0, 1, gfx::D3DBLEND_ONE, gfx::D3DBLEND_ZERO, 1},              // alpha-tested
};

// Class flag of the materials that show dirt and scratches.
constexpr uint8_t kShowsDamage = 4;

constexpr gfx::DWORD kAddressTable[4] = {gfx::D3DTADDRESS_BORDER, gfx::D3DTADDRESS_WRAP,
                                         gfx::D3DTADDRESS_MIRROR, gfx::D3DTADDRESS_CLAMP};

// Blend kind of a material, read as the states table knows it.
int KindOf(const MoxMaterial& m) {
  // Any other value falls back to opaque, which keeps lookups in the five-row table in range.
  const int k = BlendKind(m);
  return k <= kBlendAlphaTest ? k : kBlendOpaque;
}

bool IsOpaqueKind(int k) {
  return k == kBlendOpaque || k == kBlendAlphaTest;
}

void SetStates(const BlendStates& s) {
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, s.blend);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, s.alphaTest);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, s.src);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, s.dest);
  DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, s.zwrite);
}

void SetAddressModes(uint8_t flags, int stages) {
  // Two bits select each mode: flags 0x31 give u = 1 (wrap) and v = 3 (clamp).
  const gfx::DWORD u = kAddressTable[flags & 3], v = kAddressTable[(flags >> 4) & 3];
  for (int s = 0; s < stages; ++s) {
    DeviceD3D->SetSamplerState(gfx::DWORD(s), gfx::D3DSAMP_ADDRESSU, u);
    DeviceD3D->SetSamplerState(gfx::DWORD(s), gfx::D3DSAMP_ADDRESSV, v);
  }
}

gfx::Texture* OrWhite(gfx::Texture* t) {
  return t ? t : SolidWhiteTexture;
}

// Node constants: WorldMtx c0..2 and WorldMtxRaw c3..5 (the first three
// rows of the transposed world matrix and of its normalised rotation part),
// WorldViewProjMtx c20..23 (camera-relative: the world translation less
// `eye`, through the camera-relative view-projection).
void SendNodeConstants(const float* world, const float* eye) {
  float rows[24], rotation[16];
  RotationPart4(rotation, world);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) {
      // World matrices hold their translation in elements 12 to 14. Reading down the columns puts
      // it in the fourth component of each register, so rows[3] is world[12].
      rows[r * 4 + k] = world[k * 4 + r];
      rows[12 + r * 4 + k] = rotation[k * 4 + r];
    }
  DeviceD3D->SetVertexShaderConstantF(0, rows, 6);
  float relative[16], wvp[16];
  std::memcpy(relative, world, sizeof relative);
  // Subtracting the eye before the multiplication keeps float precision far from the origin: x =
  // 10000.25 seen from 10000 becomes 0.25. The result fits only a view-projection without the
  // camera translation.
  for (int i = 0; i < 3; ++i) relative[12 + i] -= eye[i];
  MulMatrix4Transposed(ViewProjRelMatrix, relative, wvp);
  DeviceD3D->SetVertexShaderConstantF(20, wvp, 4);
}

// The settings that stay the same through one recursion; the parent matrix, node index and
// startGiven change and are passed separately.
struct Walk {
  MoxModel* model;
  int pass;
  const NodeControl* controls;
  bool autoAnimate;
  float fade;
  bool glassBroken;
  bool depth;
  const float* eye;
  bool storeWorld;
};

// The node's world matrix: its local matrix, turned first when the node is
// animated (by its swing range, or by its control record's angles), then
// the parent's.
void NodeWorld(const Walk& w, const MoxNode& n, int index, const float* parent, float* world) {
  // A node of control kind 0 ignores its record and falls under the autoAnimate rule below, as if
  // no controls were given.
  const NodeControl* control = w.controls && ControlKind(n) != 0 ? &w.controls[index] : nullptr;
  bool animated;
  // The scale flag counts as animation even when all three values are 0, because Angles[1] is then
  // a scale factor and 0 is a real setting.
  if (control)
    animated = control->Angles[0] != 0.0f || control->Angles[1] != 0.0f || control->Angles[2] != 0.0f ||
               (control->Flags & kNodeScaleY) != 0;
  else
    animated = w.autoAnimate && index > 0;
  if (!animated) {
    MulMatrix4(parent, n.Local, world);  // L applied first
    return;
  }
  float turn[16];
  if (!control) {
    // Swing: each object gets its own phase from its parent's x and z.
    const float t = ReplayMode ? ReplayTime : RaceClock;
    const float v = parent[14] + parent[12] + t;
    // Makes a triangle wave with a period of one clock unit: h climbs to 1 over the first half and
    // falls back over the second. A fraction of 0.75 gives 1.5, folded to 0.5, which is halfway
    // between the two ends of each swing range.
    float h = (v - std::floor(v)) * 2.0f;
    if (h > 1.0f) h = 2.0f - h;
    const float* s = n.Swing;
    MatrixFromEuler4(turn, s[0] * (1.0f - h) + s[1] * h, s[2] * (1.0f - h) + s[3] * h,
                     s[4] * (1.0f - h) + s[5] * h);
  } else if (control->Flags & kNodeScaleY) {
    MatrixFromEuler4(turn, control->Angles[0], 0.0f, control->Angles[2]);
    // Elements 4 to 6 are the matrix row that the local y axis maps to, so Angles[1] = 0.5 halves
    // the node's height before its local matrix applies.
    for (int k = 4; k < 7; ++k) turn[k] *= control->Angles[1];
  } else {
    MatrixFromEuler4(turn, control->Angles[0], control->Angles[1], control->Angles[2]);
  }
  float local[16];
  MulMatrix4(n.Local, turn, local);  // the turn applied first
  MulMatrix4(parent, local, world);
}

void ColourGroup(const Walk& w, const MoxGroup& g) {
  const MoxMaterial& m = w.model->Materials[g.Material];
  const int kind = KindOf(m);
  // The filter uses the material's own kind, not the effective one chosen below, so an opaque
  // group that is fading out is still drawn in pass 0.
  if ((w.pass == 0) != IsOpaqueKind(kind)) return;
  ModelStateCache.Stage2Owner = -1;
  DeviceD3D->SetTexture(0, OrWhite(m.Texture[0]));
  DeviceD3D->SetTexture(1, m.Texture[1] ? m.Texture[1] : FlatNormalTexture);
  DeviceD3D->SetTexture(2, OrWhite(m.Texture[2]));
  SetModelAddressMode(m.TexFlags[0]);
  const int c = ShaderClass(m);
  // A class without a shader draws nothing, though its textures and address modes have been set by
  // now.
  if (c >= kModelShaderClasses) return;
  if (c != ModelStateCache.PixelClass) {
    DeviceD3D->SetPixelShader(PairedPixelShader(kModelPixelShaderBase + c));
    ModelStateCache.PixelClass = c;
  }
  float constants[40];
  BuildMaterialConstants(constants, m, w.glassBroken);
  // Element 3 is the opacity that BuildMaterialConstants derived. Alpha 40 gives 0.6, and a fade
  // of 0.5 brings it to 0.3.
  constants[3] *= w.fade;
  DeviceD3D->SetPixelShaderConstantF(0, constants, 10);
  int effective = kind;
  // Untextured alpha materials use the premultiplied states, whose source factor is ONE instead of
  // SRCALPHA.
  if (kind == kBlendAlpha && c == 0) effective = kBlendPremultiplied;
  if (w.fade < 1.0f && IsOpaqueKind(kind)) effective = kBlendAlpha;  // fading out through blending
  SetModelBlendKind(effective);
  if (!AmbientSent) SendAmbientConstants();
  DrawModelGroup(g);
}

void DepthGroup(const Walk& w, const MoxGroup& g) {
  const MoxMaterial& m = w.model->Materials[g.Material];
  const int kind = KindOf(m);
  if ((w.pass == 0) != IsOpaqueKind(kind)) return;
  ModelStateCache.Stage2Owner = -1;
  // Only alpha-tested groups need their texture here; the other kinds leave depth as solid shapes.
  if (kind == kBlendAlphaTest) {
    DeviceD3D->SetTexture(0, OrWhite(m.Texture[0]));
    if (m.TexFlags[0] != ModelStateCache.AddressMode) {
      SetAddressModes(m.TexFlags[0], 1);
      ModelStateCache.AddressMode = m.TexFlags[0];
    }
  }
  const int c = ShaderClass(m);
  if (c >= kModelShaderClasses) return;
  ModelStateCache.PixelClass = c;
  // In a depth walk the cached kind tells which shader pair is bound. If it already held this kind
  // from a colour walk, the switch would be skipped.
  if (kind != ModelStateCache.BlendKind) {
    // Alpha-tested groups cut their texture's holes into the shadow.
    if (kind == kBlendAlphaTest) {
      DeviceD3D->SetVertexShader(VertexShaders[8]);
      DeviceD3D->SetPixelShader(PairedPixelShader(27));
    } else {
      DeviceD3D->SetVertexShader(VertexShaders[7]);
      DeviceD3D->SetPixelShader(PairedPixelShader(26));
    }
    // The opaque states serve all kinds and have the alpha test off, so the holes come from the
    // shader pair alone.
    SetStates(kBlendTable[kBlendOpaque]);
    ModelStateCache.BlendKind = kind;
  }
  DrawModelGroup(g);
}

void WalkNodes(const Walk& w, const float* parent, int node, bool startGiven) {
  MoxModel* model = w.model;
  // Siblings in a loop, children by recursion (the loader bounds the depth).
  while (node >= 0 && node < model->NodeCount) {
    MoxNode& n = model->Nodes[node];
    const bool hidden = w.controls && ControlKind(n) != 0 && (w.controls[node].Flags & kNodeHidden) != 0;
    // A node without draw groups hides its children too.
    if (!hidden && n.GroupCount > 0 && n.FirstGroup >= 0) {
      float world[16];
      // With startGiven, `parent` is already the start node's finished world matrix, so neither
      // its local matrix nor its animation is applied. Its children get false and are computed
      // normally.
      if (startGiven)
        std::memcpy(world, parent, sizeof world);
      else
        NodeWorld(w, n, node, parent, world);
      // DrawNodesOverlay reads these copies later, which is why the matrix is written back into
      // the model.
      if (w.storeWorld) {
        std::memcpy(n.World, world, sizeof world);
        std::memcpy(n.WorldPosition, world + 12, 3 * sizeof(float));
      }
      SendNodeConstants(world, w.eye);
      for (int i = 0; i < n.GroupCount; ++i) {
        const MoxGroup& g = model->Groups[n.FirstGroup + i];
        if (w.depth)
          DepthGroup(w, g);
        else
          ColourGroup(w, g);
      }
      // Children take the local copy, as n.World is not updated in every walk.
      if (n.FirstChild >= 0) WalkNodes(w, world, n.FirstChild, false);
    }
    if (startGiven) return;  // the start node's subtree alone
    node = n.NextSibling;
  }
}

bool StoresWorld(const MoxModel* m) {
  // Other models, and walks made while ModelDrawPass is 1, leave the nodes' stored matrices as
  // they were.
  return m->DamageStream && m->ScratchTexture && ModelDrawPass != 1;
}

}  // namespace

// Fills 40 floats, ten shader registers: seven colours, then the specular, falloff and Fresnel
// terms. The order is the register layout, so an entry cannot move on its own.
void BuildMaterialConstants(float* out, const MoxMaterial& m, bool glassBroken) {
  if (glassBroken && (m.MaterialFlags & kMaterialShatteredGlass)) {
    const float white = g_GammaTable[255], grey = g_GammaTable[64], black = g_GammaTable[0];
    for (int i = 0; i < 7; ++i) {
      // Shattered glass ignores the material's colours: diffuse becomes white, ambient grey and
      // the other five black. The 0.5 written to the fourth components is replaced for the first
      // and last colour below.
      const float v = i == 0 ? white : i == 1 ? grey : black;
      out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = v;
      out[i * 4 + 3] = 0.5f;
    }
  } else {
    const uint32_t colours[7] = {m.Diffuse,  m.Ambient,  m.Specular, m.Specular2,
                                 m.Reflect2, m.XDiffuse, m.XSpecular};
    for (int i = 0; i < 7; ++i) ColorToLinearRGBA(colours[i], out + i * 4);
  }
  // Must follow the colour fill, which also writes this element. Alpha is a percentage of
  // transparency, so 25 gives 0.75; the plain opaque kind ignores it.
  out[3] = BlendKind(m) != kBlendOpaque ? 1.0f - float(m.Alpha) * 0.01f : 1.0f;
  out[27] = float((m.Glow >> 16) & 0xFF) / 255.0f;
  auto cube = [](float v) { return v * v * v; };
  const float s1 = float(m.SpecSize[0]) * 0.01f, s2 = float(m.SpecSize[1]) * 0.01f,
              s3 = float(m.SpecSize[2]) * 0.01f;
  // The default sizes 79, 10 and 50 give about 50.3, 1.1 and 3.5. Adding 1 keeps each term at 1 or
  // more for sizes from 0 up.
  out[28] = cube(s1) * 100.0f + 1.0f;
  out[29] = s2 + 1.0f;
  out[30] = cube(s3) * 20.0f + 1.0f;
  out[31] = 0.0f;
  const float f1 = float(m.FallOff[0]) * 0.01f;
  out[32] = f1;
  out[33] = 1.0f - f1;
  out[34] = float(m.FallOff[1]) * 0.2f;
  out[35] = 0.0f;
  const float r1 = float(m.Fresnel[0]) * 0.01f, q = float(m.Fresnel[2]) * 0.01f;
  // The first two terms add up to q. The defaults 97, 50 and 80 give 0.776, 0.024, 10 and 0.8;
  // Fresnel[2] = 0 clears all but the third.
  out[36] = r1 * q;
  out[37] = (1.0f - r1) * q;
  out[38] = float(m.Fresnel[1]) * 0.2f;
  out[39] = q;
}

// Register 29 is shared with SetModelBlendKind, which puts zeros there while the additive kind is
// active.
void SendFogColour() {
  const float fog[4] = {FogColR, FogColG, FogColB, FogLevel};
  DeviceD3D->SetPixelShaderConstantF(29, fog, 1);
}

void SendAmbientConstants() {
  const float ambient[8] = {AmbObLR * AmbLObj, AmbObLG * AmbLObj, AmbObLB * AmbLObj, AmbLObj,
                            AmbObHR * AmbLObj, AmbObHG * AmbLObj, AmbObHB * AmbLObj, AmbLObj};
  DeviceD3D->SetPixelShaderConstantF(10, ambient, 2);
  // Groups skip the upload while this is set, so code that changes the ambient values has to clear
  // it or call this function again.
  AmbientSent = true;
}

void SetModelBlendKind(int kind) {
  if (kind < kBlendOpaque || kind > kBlendAlphaTest) kind = kBlendOpaque;
  // The cache still holds the previous kind until the last line, which lets the branch below see
  // that additive drawing is ending and restore the fog colour.
  if (kind == ModelStateCache.BlendKind) return;
  if (kind == kBlendAdditive) {
    // Additive light fades to nothing in fog, not to the fog colour.
    const float none[4] = {0, 0, 0, 0};
    DeviceD3D->SetPixelShaderConstantF(29, none, 1);
  } else if (ModelStateCache.BlendKind == kBlendAdditive) {
    SendFogColour();
  }
  SetStates(kBlendTable[kind]);
  ModelStateCache.BlendKind = kind;
}

void SetModelAddressMode(uint8_t flags) {
  if (flags == ModelStateCache.AddressMode) return;
  SetAddressModes(flags, 3);
  ModelStateCache.AddressMode = flags;
}

int DrawModelGroup(const MoxGroup& g) {
  if (g.TriangleCount <= 0) return 0;
  // Indices start at three per triangle, so FirstTriangle 10 becomes 30. LastVertex is inclusive,
  // hence the + 1: vertices 100 to 149 make 50. Vertex and index buffers must already be bound.
  DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, uint32_t(g.FirstVertex),
                                  uint32_t(g.LastVertex - g.FirstVertex + 1), uint32_t(g.FirstTriangle) * 3,
                                  uint32_t(g.TriangleCount));
  FrameTriangleCount += uint32_t(g.TriangleCount);
  return g.TriangleCount;
}

void DrawNodesColour(MoxModel* model, const float* parent, int node, int pass, const NodeControl* controls,
                     bool startGiven, bool autoAnimate, float fade, bool glassBroken) {
  if (!model || !DeviceD3D || !CurrentView) return;
  // The camera position must belong to the same view as ViewProjRelMatrix, since SendNodeConstants
  // combines the two.
  const Walk w{
      model, pass, controls, autoAnimate, fade, glassBroken, false, CurrentView->CamPos, StoresWorld(model)};
  WalkNodes(w, parent, node, startGiven);
}

void DrawNodesDepth(MoxModel* model, const float* parent, int node, int pass, const NodeControl* controls,
                    bool startGiven, bool autoAnimate) {
  if (!model || !DeviceD3D || !CurrentView) return;
  // Depth is drawn relative to CamAltPos instead of CamPos. Fade and broken glass get neutral
  // values because DepthGroup does not read them.
  const Walk w{
      model, pass, controls, autoAnimate, 1.0f, false, true, CurrentView->CamAltPos, StoresWorld(model)};
  WalkNodes(w, parent, node, startGiven);
}

// Sets no textures, shaders or blend states, so those bound by the caller apply to the whole
// overlay.
void DrawNodesOverlay(MoxModel* model, int node, const NodeControl* controls, bool startGiven) {
  if (!model || !DeviceD3D || !CurrentView) return;
  while (node >= 0 && node < model->NodeCount) {
    const MoxNode& n = model->Nodes[node];
    bool skip = false;
    if (controls && ControlKind(n) != 0) {
      const NodeControl& c = controls[node];
      // Stricter than WalkNodes: any non-zero flag or spare byte, including the y-scale bit, skips
      // the node and its subtree.
      skip = (c.Flags | c.Spare[0] | c.Spare[1] | c.Spare[2]) != 0;
    }
    if (!skip) {
      // Uses the matrix stored by an earlier walk or by TransformNodeHierarchy, so one of them
      // must have run for the current pose.
      SendNodeConstants(n.World, CurrentView->CamPos);
      if (!AmbientSent) SendAmbientConstants();
      if (n.FirstGroup >= 0)
        for (int i = 0; i < n.GroupCount; ++i) {
          const MoxGroup& g = model->Groups[n.FirstGroup + i];
          if (model->Materials[g.Material].Class[3] & kShowsDamage) DrawModelGroup(g);
        }
      // Children are visited even when the node has no groups.
      if (n.FirstChild >= 0) DrawNodesOverlay(model, n.FirstChild, controls, false);
    }
    if (startGiven) return;
    node = n.NextSibling;
  }
}
