/*
 * Draws the visible terrain groups in sorted order with as few device calls as possible.
 * DrawTerrain sets up the view, unpacks each SortList entry and passes its group to DrawGroup,
 * which compares the group's needs with TerrainDrawState and changes only what differs. Groups
 * that need no change and follow each other in the index buffer grow into one batch, which Flush
 * draws. The batch must be drawn before any state it depends on changes, so each change in
 * DrawGroup is preceded by a Flush.
 */
#include "world/draw/terrain_draw.h"

#include "frame/settings.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/effects/tex_anim.h"

// Pixel-shader row, stage mask, parameter keys and blend state per kind.
const TerrainKindRecord TerrainKinds[kTerrainKindCount] = {
    {5, 0x7F, 2, kTerrainOpaque},      // 0
    {9, 0x03, 0, kTerrainOpaque},      // 1
    {10, 0x03, 0, kTerrainOpaque},     // 2
    {11, 0x03, 0, kTerrainOpaque},     // 3
    {12, 0x03, 0, kTerrainOpaque},     // 4
    {7, 0x0F, 1, kTerrainOpaque},      // 5
    {8, 0x33, 0, kTerrainOpaque},      // 6
    {14, 0x0F, 1, kTerrainOpaque},     // 7
    {16, 0x33, 0, kTerrainOpaque},     // 8
    {13, 0x0F, 1, kTerrainOpaque},     // 9
    {17, 0x0F, 1, kTerrainOpaque},     // 10
    {18, 0x33, 0, kTerrainOpaque},     // 11
    {15, 0x0F, 1, kTerrainOpaque},     // 12
    {6, 0x3F, 1, kTerrainOpaque},      // 13
    {20, 0x3F, 1, kTerrainOpaque},     // 14
    {19, 0x3F, 1, kTerrainOpaque},     // 15
    {21, 0x3F, 1, kTerrainOpaque},     // 16
    {22, 0x3F, 1, kTerrainOpaque},     // 17
    {23, 0x0F, 1, kTerrainAlphaTest},  // 18
    {24, 0x0F, 1, kTerrainAlphaTest},  // 19
    {25, 0x01, 0, kTerrainBlend},      // 20 water
};

// Mirrors what the pass has set on the device, plus the open batch. It holds only while nothing
// else changes those states between SetUpPass and the final Flush.
TerrainDrawStateRecord TerrainDrawState;

namespace {

constexpr int kVsTerrain = 9;
constexpr int kVsWater = 27;
constexpr int kVsShadow = 10;
constexpr int kVsShadowAlphaTest = 11;
constexpr int kPsShadow = 26;
constexpr int kPsShadowAlphaTest = 27;
constexpr gfx::DWORD kEnvStage = 9;
constexpr gfx::DWORD kSceneStage = 10;

// What one kind binds in this view.
struct KindChoice {
  int vs, ps;
  uint8_t mask;
  int keys;
  TerrainStateMode mode;
};

// Indexes TerrainKinds with an unchecked kind; DrawGroup has tested the range. The shadow view
// needs a texture only for the alpha-tested kind, so other kinds get an empty mask there and bind
// none.
KindChoice ChooseKind(int kind, bool shadowView) {
  if (shadowView) {
    if (kind == 18) return {kVsShadowAlphaTest, kPsShadowAlphaTest, 0x01, 1, kTerrainAlphaTest};
    return {kVsShadow, kPsShadow, 0x00, 2, kTerrainOpaque};
  }
  const TerrainKindRecord& k = TerrainKinds[kind];
  // Keeps only the even stages 0, 2 and 4 of the ordinary kinds: 0x7F becomes 0x15 and 0x33
  // becomes 0x11. Water keeps its mask whole.
  const uint8_t mask = kind < kTerrainWaterKind ? uint8_t(k.stageMask & 0x15) : k.stageMask;
  return {kind == kTerrainWaterKind ? kVsWater : kVsTerrain, k.pixelShader, mask, k.keys, k.mode};
}

void SetSamplerFilters(gfx::DWORD s, gfx::DWORD minMag, gfx::DWORD mip) {
  DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_MAGFILTER, minMag);
  DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_MINFILTER, minMag);
  DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_MIPFILTER, mip);
}

// Each mode sets all three switches (blend, alpha test, depth write), so modes can follow one
// another in any order. Blend factors and alpha reference are set only by the mode that uses them.
void SetStateMode(TerrainStateMode mode) {
  gfx::Device* d = DeviceD3D;
  switch (mode) {
    case kTerrainOpaque:
      d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
      d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
      d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
      break;
    case kTerrainAlphaTest:
      d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
      d->SetRenderState(gfx::D3DRS_ALPHAREF, 128);
      d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATEREQUAL);
      d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
      d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
      break;
    case kTerrainBlend:
      // Water blends but still writes depth.
      d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
      d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
      d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
      d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
      d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
      break;
  }
}

// Draws the open batch, if any, and closes it.
void Flush() {
  TerrainDrawStateRecord& s = TerrainDrawState;
  // A negative BatchFirst means that no batch is open, which makes repeated calls harmless.
  if (s.BatchFirst < 0) return;
  const int32_t count = s.BatchEnd - s.BatchFirst;
  // The vertex count comes from the slot still recorded, so callers must flush before they store a
  // new Slot.
  const int32_t vertices = s.Slot >= 0 ? TerrainChunks[s.Slot].vertexCount : 0;
  if (count > 0 && vertices > 0) {
    // Batches count in triangles, the device in indices: a batch from 100 to 130 starts at index
    // 300 and draws 30 triangles.
    DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, gfx::UINT(vertices),
                                    gfx::UINT(s.BatchFirst) * 3, gfx::UINT(count));
    LevelDrawCounters.TerrainTriangles += uint32_t(count);
    ++LevelDrawCounters.DrawCalls;
  }
  s.BatchFirst = s.BatchEnd = -1;
}

// Puts the device and TerrainDrawState into a known start for the pass. The wrap offset and
// anisotropy are set here to plain values, and DrawGroup changes them when a group asks for it.
void SetUpPass(const ViewRecord& view) {
  gfx::Device* d = DeviceD3D;
  const bool shadow = view.ShadowPass != 0, env = view.EnvPass != 0;
  d->SetIndices(TerrainIndexBuffer);
  for (gfx::DWORD s = 0; s < 8; ++s) d->SetSamplerState(s, gfx::D3DSAMP_MAXANISOTROPY, 1);
  d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
  const float zero[4] = {0, 0, 0, 0};
  d->SetVertexShaderConstantF(25, zero, 1);
  if (shadow) {
    d->SetVertexDeclaration(VertexDecls[4]);
    d->SetStreamSource(1, nullptr, 0, 0);
  } else {
    d->SetVertexDeclaration(VertexDecls[3]);
  }
  const gfx::DWORD filter = shadow ? gfx::D3DTEXF_POINT
                            : env  ? gfx::D3DTEXF_LINEAR
                                   : gfx::D3DTEXF_ANISOTROPIC;
  const gfx::DWORD mip = shadow || env ? gfx::D3DTEXF_POINT : gfx::D3DTEXF_LINEAR;
  for (gfx::DWORD s = 0; s < 10; ++s) {
    if (s == 7) continue;  // the shadow map keeps its own
    d->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(s, gfx::D3DSAMP_ADDRESSW, gfx::D3DTADDRESS_WRAP);
    SetSamplerFilters(s, filter, mip);
  }
  // This stage was also covered by the loop above, so its clamping and filters have to be set
  // after it.
  d->SetTexture(kEnvStage, StaticEnvCube);
  d->SetSamplerState(kEnvStage, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
  d->SetSamplerState(kEnvStage, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
  d->SetSamplerState(kEnvStage, gfx::D3DSAMP_ADDRESSW, gfx::D3DTADDRESS_CLAMP);
  SetSamplerFilters(kEnvStage, gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_POINT);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  // Forgets what an earlier pass recorded, since other drawing may have changed the device in
  // between.
  TerrainDrawState = TerrainDrawStateRecord{};
}

// The shaders and states of a new kind (the open batch is drawn first).
void ChangeKind(int kind, const KindChoice& c, const ViewRecord& view) {
  gfx::Device* d = DeviceD3D;
  TerrainDrawStateRecord& s = TerrainDrawState;
  // The open batch still needs the old kind's shaders and states, so it goes out before the first
  // change.
  Flush();
  ++LevelDrawCounters.MaterialSwitches;
  const bool shadow = view.ShadowPass != 0;
  if (!shadow) SetSamplerSrgbMask(kind == kTerrainWaterKind ? 0x10000 : 0x10255);
  if (kind == kTerrainWaterKind && !shadow) d->SetPixelShaderConstantF(14, WaterAnim, 1);
  // Different kinds can share a mode or shader, so each is compared on its own: going from kind 1
  // to kind 2 changes the pixel shader but neither the mode nor the vertex shader.
  if (c.mode != s.Mode) {
    SetStateMode(c.mode);
    s.Mode = c.mode;
  }
  if (c.vs != s.VertexShader) {
    d->SetVertexShader(VertexShaders[c.vs]);
    s.VertexShader = c.vs;
  }
  // The cached number also holds the shadow setting: row 5 gives 10 with shadows on and 11 with
  // them off, so the two never compare equal.
  const int ps = c.ps * 2 + (ShadowsFlag ? 0 : 1);
  if (ps != s.PixelShader) {
    d->SetPixelShader(PairedPixelShader(c.ps));
    s.PixelShader = ps;
  }
  // The water reads the scene behind it from the second scene target.
  const bool water = kind == kTerrainWaterKind && !shadow;
  // Other kinds clear the stage, so the scene target does not stay bound after the water.
  d->SetTexture(kSceneStage, water ? SceneTargets.motionBlur : nullptr);
  if (water) {
    d->SetSamplerState(kSceneStage, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
    d->SetSamplerState(kSceneStage, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    d->SetSamplerState(kSceneStage, gfx::D3DSAMP_ADDRESSW, gfx::D3DTADDRESS_CLAMP);
  }
  s.Kind = kind;
}

// Brings the device to the state this group needs, step by step, then adds its triangles to the
// batch. Nothing is drawn here unless a difference forces a Flush; the group itself goes out with
// a later one.
void DrawGroup(const QuadChunk& group, const QuadWrapOffsetRecord& offset, int pass, const ViewRecord& view) {
  gfx::Device* d = DeviceD3D;
  TerrainDrawStateRecord& s = TerrainDrawState;
  const TexChunk& material = TexChunks[group.texChunk];
  const bool shadow = view.ShadowPass != 0;

  // 1. The kind, the pass and the shadow view's two kinds.
  int kind = TerrainKindOf(material.shading);
  if (kind < 0 || kind >= kTerrainKindCount) return;
  // Pass 0 skips water and any other pass takes water alone. The test uses the material's own
  // kind, so it must come before the shadow view folds the kinds together.
  if ((pass == 0) == (kind == kTerrainWaterKind)) return;
  // Folding to two kinds lets neighbouring groups of different materials share a batch in the
  // shadow view.
  if (shadow) kind = kind == 18 || kind == 19 ? 18 : 0;
  if (group.triangleCount <= 0) return;

  // 2. The cell's wrap offset.
  if (!s.OffsetSet || offset.x != s.OffsetX || offset.z != s.OffsetZ) {
    Flush();
    const float c[4] = {offset.x, 0.0f, offset.z, 0.0f};
    d->SetVertexShaderConstantF(25, c, 1);
    s.OffsetX = offset.x;
    s.OffsetZ = offset.z;
    s.OffsetSet = true;
  }
  // 3. The vertex slot.
  if (group.terrainChunk != s.Slot) {
    // Has to run before Slot changes, because Flush reads the vertex count of the recorded slot.
    Flush();
    d->SetStreamSource(0, TerrainChunks[group.terrainChunk].buffer, 0, sizeof(TerrainVertex));
    s.Slot = group.terrainChunk;
  }
  // 4. Anisotropic filtering of the normal views.
  const int anisotropy = AnisotropicFilter != 0 && !view.EnvPass && !shadow ? 4 : 1;
  if (anisotropy != s.Anisotropy) {
    Flush();
    for (gfx::DWORD st = 0; st < 10; ++st)
      if (st != 7) d->SetSamplerState(st, gfx::D3DSAMP_MAXANISOTROPY, gfx::DWORD(anisotropy));
    s.Anisotropy = anisotropy;
  }
  // 5. The kind's shaders and states.
  const KindChoice choice = ChooseKind(kind, shadow);
  // No Flush is needed here, as ChangeKind begins with one.
  if (kind != s.Kind) ChangeKind(kind, choice, view);
  // 6. The texture animation of the material.
  if (material.texAnim != s.TexAnim) {
    Flush();
    const TexAnim& a = TexAnims[material.texAnim];
    d->SetVertexShaderConstantF(39, a.matrix1, 2);
    d->SetVertexShaderConstantF(41, a.matrix2, 2);
    s.TexAnim = material.texAnim;
  }
  // 7. Textures and their v addressing.
  const int lastStage = shadow ? 1 : kTerrainStages;
  for (int st = 0; st < lastStage; ++st) {
    if (!(choice.mask & (1u << st))) continue;
    // Two neighbouring stages share one material texture: stages 0, 2 and 4 take textures 0, 1 and
    // 2.
    const uint16_t index = material.textures[st >> 1];
    gfx::BaseTexture* texture = kind == kTerrainWaterKind ? WaterBumpTexture : ScenarioTextures[index];
    // TextureSet is needed beside the pointer, because a null texture could otherwise pass for one
    // that is already bound.
    if (!s.TextureSet[st] || texture != s.Texture[st]) {
      Flush();
      d->SetTexture(gfx::DWORD(st), texture);
      s.Texture[st] = texture;
      s.TextureSet[st] = true;
    }
    // Vegetation textures clamp in v, so their top and bottom edges do not bleed into each other.
    // The flag is looked up by the material's index even for water, whose texture is the shared
    // bump map.
    const int address =
        (TextureSurfaceFlags[index] & kSurfaceVegetation) ? gfx::D3DTADDRESS_CLAMP : gfx::D3DTADDRESS_WRAP;
    if (address != s.AddressV[st]) {
      Flush();
      d->SetSamplerState(gfx::DWORD(st), gfx::D3DSAMP_ADDRESSV, gfx::DWORD(address));
      s.AddressV[st] = address;
    }
  }
  // 8. The material's pixel parameters.
  if (choice.mask && ((choice.keys >= 1 && (!s.KeysSet || material.keys[0] != s.Key1)) ||
                      (choice.keys >= 2 && material.keys[1] != s.Key2))) {
    // The kind's key count says how many keys are compared: with 0 nothing is uploaded, with 1 a
    // difference in the second key alone is ignored. Groups whose compared keys match draw with
    // the parameters already uploaded. An empty mask skips the step.
    Flush();
    d->SetPixelShaderConstantF(12, material.pixelParams, 2);
    s.Key1 = material.keys[0];
    s.Key2 = material.keys[1];
    s.KeysSet = true;
  }
  // 9. The batch.
  const int32_t first = group.firstTriangle, end = first + group.triangleCount;
  // An open batch that got this far shares all of the group's state, so only a gap in the index
  // buffer splits it. With 100 to 120 open, a group starting at 120 extends it, while one starting
  // at 125 begins a new batch.
  if (s.BatchFirst >= 0 && s.BatchEnd != first) Flush();
  if (s.BatchFirst < 0) s.BatchFirst = first;
  s.BatchEnd = end;
}

}  // namespace

void DrawTerrain(int pass, int32_t count) {
  if (!DeviceD3D || !CurrentView || !TerrainIndexBuffer || !SortList || !TexChunks) return;
  const ViewRecord& view = *CurrentView;
  SetUpPass(view);
  if (count > QuadChunkCount) count = QuadChunkCount;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t value = uint32_t(SortList[i].value);
    // The low 18 bits hold the group and the 14 above them the visible cell: 0xC0005 is group 5 in
    // cell 3. The unsigned value keeps the shift from spreading a sign bit, and entries out of
    // range are skipped.
    const uint32_t slot = value >> 18, group = value & 0x3FFFF;
    if (slot >= uint32_t(VisibleQuadCount) || group >= uint32_t(QuadChunkCount)) continue;
    DrawGroup(QuadChunks[group], QuadWrapOffset[slot], pass, view);
  }
  // The last batch is still open after the loop and must be drawn before the states below are
  // reset.
  Flush();
  gfx::Device* d = DeviceD3D;
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
  d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
  // If the pass ended on water, the scene target is still bound here; clearing the stage frees it
  // to be rendered to again.
  d->SetTexture(kSceneStage, nullptr);
}
