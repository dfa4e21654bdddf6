/*
 * Draws trees to the current view in two ways: single trees as a trunk mesh plus leaf cards, and
 * impostor trees as instanced batches. For a single tree DrawTreeModel culls, fades and draws the
 * trunk, then DrawTreeImpostorRow adds the cards; EndTreeModels closes a run of trunks. For
 * impostors DrawTreeImpostor only chooses a row, and DrawVegetationBatch later draws many
 * placements of that row from the instance records. All of them send constants straight to the
 * device and record what they bind in ModelStateCache, shared with the model drawing, so each
 * program change here has to leave that cache either correct or invalidated.
 */
#include "world/draw/vegetation_draw.h"

#include <cmath>
#include <cstring>

#include "frame/math3d.h"
#include "frame/random.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/model_draw.h"
#include "render/models/node_passes.h"
#include "render/models/tree_table.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "world/draw/level_draw.h"

namespace {

constexpr float kImpostorFar2 = 235929600.0f;  // 15360 squared
// Despite the similar names, these two limits are plain distances, compared after the square root,
// while the far limit above is compared squared.
constexpr float kImpostorRow2 = 4000.0f;
constexpr float kImpostorRow1 = 1500.0f;
constexpr gfx::DWORD kCardAlphaRef = 96;
constexpr gfx::DWORD kAlphaRef = 128;
constexpr gfx::DWORD kWrapBoth = 0x11;     // address byte: WRAP on u and v
constexpr int32_t kCardPixelClass = 0x34;  // cache value while the cards' program is bound

// The trunk state of the current pass is set, and the last texture bound.
bool g_TrunkState = false;
// Texture slots bound last, not pointers; -1 matches no slot that passes TreeTexture, so the first
// tree after a state set-up binds its texture.
int g_TrunkTexture = -1;
int g_CardTexture = -1;

bool IsShadow(const ViewRecord& v) {
  return v.ShadowPass != 0;
}

// The view's frustum as the level renderer's cell test has it: a sphere at
// p of radius r is culled when it lies behind a plane.
bool Culled(const ViewRecord& v, const float* p, float r) {
  // Planes are tested relative to CamPrevPos, not the CamPos that the distances use.
  const float c[3] = {p[0] - v.CamPrevPos[0], p[1] - v.CamPrevPos[1], p[2] - v.CamPrevPos[2]};
  auto dot = [&](const float* n) { return n[0] * c[0] + n[1] * c[1] + n[2] * c[2]; };
  if (!IsShadow(v)) {
    // The planes pass through the view point, so only the radius gives slack: a centre 5 units
    // behind a plane is culled at radius 4 and kept at radius 6.
    if (dot(v.ViewForward) < -r) return true;
    for (const auto& plane : v.SidePlanes)
      if (dot(plane) < -r) return true;
    return false;
  }
  // The shadow view is a box around its centre line: planes 0 and 1 lie half of WindowW away, 2
  // and 3 half of WindowH. With WindowW 200 and a dot product of -103, the sum is -3, so radius 2
  // is culled and radius 4 kept. Depth is not tested.
  for (int i = 0; i < 4; ++i)
    if (dot(v.SidePlanes[i]) + (i < 2 ? v.WindowW : v.WindowH) * 0.5f < -r) return true;
  return false;
}

// Measured from CamPos in the shadow view too, so fading and detail there follow the camera and
// not the light.
float CameraDistance(const ViewRecord& v, float x, float y, float z) {
  const float dx = x - v.CamPos[0], dy = y - v.CamPos[1], dz = z - v.CamPos[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// 2 beyond R x 20, 1 beyond R x 10, else 0 (in units of the tree's scale);
// mirror and cube-face views one coarser.
int TreeLevel(const ViewRecord& v, const TreeDrawRecord& r, float d, float scale) {
  // A large tree keeps its detail for longer: at distance 300 and scale 2 it counts as 150, which
  // is level 1 if Radius10 is 100 and Radius20 is 200. A scale of zero or less would spoil the
  // division, so the distance is then used as it is.
  const float ds = scale > 0.0f ? d / scale : d;
  int level = ds > r.Radius20 ? 2 : ds > r.Radius10 ? 1 : 0;
  if ((v.Mirror || v.EnvPass) && level < 2) ++level;
  return level;
}

// Has to pass before TreeDrawRecords is indexed with the type.
bool ValidTree(int type) {
  return type >= 0 && type < kTreeModelTableSize;
}

// Null for a slot outside the table as well as for an empty one; callers take either as nothing to
// draw.
gfx::Texture* TreeTexture(const TreeDrawRecord& r, int which) {
  const int slot = r.Textures[which];
  return slot >= 0 && slot < VegetationTextureCount ? VegetationTextures[slot] : nullptr;
}

// Rows of (rotation x scale | position): the world matrix as the programs
// take it (one register per row, the position in w).
void WorldRows(const float* r, float scale, float x, float y, float z, float* rows) {
  // Only the 3x3 part is scaled; the position goes into the fourth column unchanged.
  const float p[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rows[i * 4 + j] = r[i * 3 + j] * scale;
    rows[i * 4 + 3] = p[i];
  }
}

// WorldMtx c0..2, WorldMtxRaw c3..5 and WorldViewProjMtx c20..23 (camera
// relative, as the model drawing sends it).
void SendTreeWorld(const ViewRecord& v, const float* rotation, float scale, float x, float y, float z) {
  float rows[24];
  WorldRows(rotation, scale, x, y, z, rows);
  std::memcpy(rows + 12, rows, 12 * sizeof(float));
  // Entries 15, 19 and 23 are the position column of the second copy. Clearing them leaves
  // rotation and scale alone in c3..5, for directions that must not be moved.
  rows[15] = rows[19] = rows[23] = 0.0f;
  DeviceD3D->SetVertexShaderConstantF(0, rows, 6);
  const float p[3] = {x, y, z};
  float world[16];
  ModelWorldMatrix(rotation, scale, p, world);
  const float* eye = IsShadow(v) ? v.CamAltPos : v.CamPos;
  // ViewProjRelMatrix expects positions relative to the eye, so the translation is reduced by it
  // before the product. The shadow view has its own eye, CamAltPos.
  for (int i = 0; i < 3; ++i) world[12 + i] -= eye[i];
  float wvp[16];
  MulMatrix4Transposed(ViewProjRelMatrix, world, wvp);
  DeviceD3D->SetVertexShaderConstantF(20, wvp, 4);
}

// Ambient c0 of the tree program: twice the sun's colour, 0.5 the wrap of
// its light around the trunk and the crown.
void SendTreeAmbient() {
  float sun[4];
  ColorToLinearRGBA(SunCol, sun);
  const float ambient[4] = {sun[0] * 2.0f, sun[1] * 2.0f, sun[2] * 2.0f, 0.5f};
  DeviceD3D->SetPixelShaderConstantF(0, ambient, 1);
  if (!AmbientSent) SendAmbientConstants();
}

// CamZmCam c25: the cards face the point 100 units behind the camera (the
// light in the shadow view).
void SendCardFacing(const ViewRecord& v) {
  float c[4];
  if (IsShadow(v)) {
    for (int i = 0; i < 3; ++i) c[i] = -SunDirection[i];
  } else {
    // The register holds the negated point. With the camera at (10, 5, 20) looking along +z it
    // gets (-10, -5, 80), the negative of (10, 5, -80), which is 100 units behind the camera.
    for (int i = 0; i < 3; ++i) c[i] = v.ViewForward[i] * 100.0f - v.CamPos[i];
  }
  c[3] = 1.0f;
  DeviceD3D->SetVertexShaderConstantF(25, c, 1);
}

void SetTrunkState(const ViewRecord& v) {
  gfx::Device* d = DeviceD3D;
  SetModelAddressMode(kWrapBoth);
  // Has to come before the programs are bound below: in the shadow view setting a blend kind binds
  // programs itself and would replace them.
  SetModelBlendKind(kBlendOpaque);
  // The pixel program bound below is none of the model drawing's classes, so the cached class is
  // voided and the next model binds its own again.
  ModelStateCache.PixelClass = -1;
  ModelStateCache.Stage2Owner = -1;
  d->SetStreamSource(0, VegetationBuffers.MeshVertices, 0, sizeof(TreeVertex));
  d->SetIndices(VegetationBuffers.MeshIndices);
  d->SetVertexDeclaration(VertexDecls[15]);
  if (IsShadow(v)) {
    d->SetVertexShader(VertexShaders[17]);
    d->SetPixelShader(PairedPixelShader(26));
    // The shadow drawing binds its programs by blend kind: unknown now.
    ModelStateCache.BlendKind = -1;
  } else {
    d->SetVertexShader(VertexShaders[15]);
    d->SetPixelShader(PairedPixelShader(33));
  }
  SendTreeAmbient();
  d->SetRenderState(gfx::D3DRS_WRAP0, 1);
  // From here until EndTreeModels, DrawTreeModel relies on these buffers and programs staying
  // bound, so the trunks of a pass belong in one unbroken run.
  g_TrunkState = true;
  g_TrunkTexture = -1;
}

void SetCardState(const ViewRecord& v) {
  gfx::Device* d = DeviceD3D;
  const bool shadow = IsShadow(v);
  d->SetStreamSource(0, VegetationBuffers.CardVertices, 0, sizeof(TreeCardVertex));
  d->SetIndices(VegetationBuffers.CardIndices);
  d->SetVertexDeclaration(VertexDecls[16]);
  d->SetVertexShader(VertexShaders[shadow ? 18 : 16]);
  d->SetPixelShader(PairedPixelShader(shadow ? 27 : 33));
  SendTreeAmbient();
  d->SetVertexShaderConstantF(16, ViewProjMatrixT, 4);
  SendCardFacing(v);
  // The shadow view leaves the fixed alpha test off, which is why the card drawing leaves the
  // alpha reference alone there.
  d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, shadow ? 0 : 1);
  d->SetRenderState(gfx::D3DRS_ALPHAREF, kAlphaRef);
  d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
  d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
  d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
  // Neither the model drawing's programs nor its blend kinds are bound now.
  ModelStateCache.BlendKind = -1;
  ModelStateCache.PixelClass = -1;
  ModelStateCache.Stage2Owner = -1;
  // Marks the card state as bound. Whoever binds other programs has to clear it, or the next cards
  // would be drawn with the wrong ones.
  ModelStateCache.VegFlag = 1;
  g_CardTexture = -1;
}

// The stages of a material: its three textures, the white texture for a
// missing colour texture and the flat one for a missing second texture.
void BindMaterialTextures(const MoxMaterial& m) {
  DeviceD3D->SetTexture(0, m.Texture[0] ? m.Texture[0] : SolidWhiteTexture);
  DeviceD3D->SetTexture(1, m.Texture[1] ? m.Texture[1] : FlatNormalTexture);
  DeviceD3D->SetTexture(2, m.Texture[2] ? m.Texture[2] : SolidWhiteTexture);
}

// Sends one instance's 3x4 matrix as c64..66, in place of the instance stream when the device does
// not instance.
void SendInstanceRows(const uint8_t* record) {
  DeviceD3D->SetVertexShaderConstantF(64, reinterpret_cast<const float*>(record), 3);
}

}  // namespace

// Nested form of a - a^3/3! + a^5/5! - a^7/7! + a^9/9!; the divisors are 2x3, 4x5, 6x7 and 8x9. It
// suits angles within -pi..pi, where the error grows to about 0.007 at the ends, so callers reduce
// the angle first.
float SineNinthOrder(float a) {
  const float a2 = a * a;
  return a * (1.0f - a2 / 6.0f * (1.0f - a2 / 20.0f * (1.0f - a2 / 42.0f * (1.0f - a2 / 72.0f))));
}

// The factor 0.1591551 is 1 / (2 pi), so f is the fraction of a turn and the angle stays within
// -pi..pi as the polynomial needs. At x = z = 0 and t = pi/2, f is 0.25, the sine -1 and the
// result -0.1125; the other extreme is 0.0375. Trees whose x + z differ by 100 sway one radian
// apart.
float LeafSway(float x, float z, float t) {
  const float u = ((x + z) * 0.01f + t) * 0.1591551f;
  const float f = u - std::floor(u);
  return 0.075f * SineNinthOrder(6.2831853f * (f - 0.5f)) - 0.0375f;
}

bool DrawTreeModel(const float* rotation, float x, float y, float z, float scale, int treeType,
                   int leafVariant) {
  const ViewRecord* view = CurrentView;
  if (!ValidTree(treeType) || !view || !DeviceD3D) return false;
  const ViewRecord& v = *view;
  const TreeDrawRecord& r = TreeDrawRecords[treeType];
  const float p[3] = {x, y, z};
  if (Culled(v, p, r.Radius * scale)) return false;
  const float d = CameraDistance(v, x, y, z);
  const float* band = &v.LevelDrawState[kLevelDrawFadeBands];
  if (d > band[1]) return false;
  gfx::Texture* texture = TreeTexture(r, 0);
  // Between band[0] and band[1] the trunk is left out, yet the result is true so that the leaf
  // cards can still be drawn and fade away over that range.
  if (d > band[0] || !texture) return true;
  if (!g_TrunkState) SetTrunkState(v);
  if (r.Textures[0] != g_TrunkTexture) {
    DeviceD3D->SetTexture(0, texture);
    g_TrunkTexture = r.Textures[0];
  }
  const TreeDrawRange& range = r.Mesh[TreeLevel(v, r, d, scale)];
  if (range.TriangleCount <= 0) return true;
  SendTreeWorld(v, rotation, scale, x, y, z);
  // Goes to c27 and c28, laid out like the last two registers of the cards; the 1.0 stands where
  // the cards have their fade, as a trunk does not fade.
  const float diffuse[8] = {0.85f, 0.85f, 0.85f, 1.0f, 0.15f, 0.15f, 0.15f, float(leafVariant)};
  DeviceD3D->SetVertexShaderConstantF(27, diffuse, 2);
  // The base vertex is 0, so the indices count from the start of the shared vertex buffer, not
  // from the tree's first vertex.
  DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, uint32_t(range.FirstVertex),
                                  uint32_t(range.VertexCount), uint32_t(range.FirstIndex),
                                  uint32_t(range.TriangleCount));
  FrameTriangleCount += uint32_t(range.TriangleCount);
  return true;
}

void EndTreeModels() {
  // Makes the call harmless after a pass that drew no trunk.
  if (!g_TrunkState) return;
  if (DeviceD3D) DeviceD3D->SetRenderState(gfx::D3DRS_WRAP0, 0);
  g_TrunkState = false;
}

void ForgetLeafCardState() {
  ModelStateCache.VegFlag = 0;
}

// Tests neither frustum nor distance, so it should follow a DrawTreeModel call for the same tree
// that returned true.
int DrawTreeImpostorRow(int treeType, const float* rotation, float x, float y, float z, float scale,
                        int variant) {
  const ViewRecord* view = CurrentView;
  if (!ValidTree(treeType) || !view || !DeviceD3D) return 0;
  const ViewRecord& v = *view;
  const TreeDrawRecord& r = TreeDrawRecords[treeType];
  gfx::Texture* texture = TreeTexture(r, 1);
  if (!texture) return 0;
  // The model drawing forgets the cards' state whenever it binds its own.
  if (!ModelStateCache.VegFlag) SetCardState(v);
  if (r.Textures[1] != g_CardTexture) {
    DeviceD3D->SetTexture(0, texture);
    g_CardTexture = r.Textures[1];
  }
  const float d = CameraDistance(v, x, y, z);
  // The main and shadow views use card level 0 at every distance. Mirror and cube-face views get
  // level 1 or 2, since TreeLevel moves them one coarser.
  int level = 0;
  if (v.Mirror || v.EnvPass) level = TreeLevel(v, r, d, scale);
  const TreeDrawRange& range = r.Cards[level];
  if (range.TriangleCount <= 0) return 0;

  float rows[12];
  WorldRows(rotation, scale, x, y, z, rows);
  DeviceD3D->SetVertexShaderConstantF(0, rows, 3);
  const float* band = &v.LevelDrawState[kLevelDrawFadeBands];
  // With bands 1000 and 1500, a tree at 1200 gets 1 - 200/500 = 0.6. Nothing clamps the value past
  // band[1], where DrawTreeModel has already returned false. Equal bands give 1, which avoids a
  // division by zero.
  const float fade = d > band[0] && band[1] > band[0] ? 1.0f - (d - band[0]) / (band[1] - band[0]) : 1.0f;
  const float t = ReplayMode ? ReplayTime : RaceClock;
  const float c[12] = {
      0.0f, 1.0f, 0.5f, scale, 0.85f, 0.85f, 0.85f, fade, 0.15f, 0.15f, LeafSway(x, z, t), float(variant)};
  DeviceD3D->SetVertexShaderConstantF(26, c, 3);
  const bool shadow = IsShadow(v);
  if (!shadow) DeviceD3D->SetRenderState(gfx::D3DRS_ALPHAREF, kCardAlphaRef);
  DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, uint32_t(range.FirstVertex),
                                  uint32_t(range.VertexCount), uint32_t(range.FirstIndex),
                                  uint32_t(range.TriangleCount));
  // The lower reference holds for this draw only; the usual one goes back at once, matching what
  // SetCardState set.
  if (!shadow) DeviceD3D->SetRenderState(gfx::D3DRS_ALPHAREF, kAlphaRef);
  FrameTriangleCount += uint32_t(range.TriangleCount);
  return range.TriangleCount;
}

// Draws nothing: the caller collects placements by the returned row and hands them to
// DrawVegetationBatch.
int DrawTreeImpostor(const float* rotation, int impostorType, float x, float y, float z, float scale) {
  const ViewRecord* view = CurrentView;
  if (!view || impostorType < 0 || impostorType >= kTreeImpostorTableSize || !TreeImpostorTable[impostorType])
    return -1;
  const ViewRecord& v = *view;
  const TreeImpostor& t = *TreeImpostorTable[impostorType];
  const float s = t.Size * scale;
  // The bounding centre is given in tree space, so it is rotated and scaled before the position is
  // added; the radius takes the same scale.
  float centre[3];
  for (int i = 0; i < 3; ++i)
    centre[i] = (rotation[i * 3] * t.Centre[0] + rotation[i * 3 + 1] * t.Centre[1] +
                 rotation[i * 3 + 2] * t.Centre[2]) *
                s;
  centre[0] += x;
  centre[1] += y;
  centre[2] += z;
  if (Culled(v, centre, t.Radius * s)) return -1;
  const float dx = centre[0] - v.CamPos[0], dy = centre[1] - v.CamPos[1], dz = centre[2] - v.CamPos[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  // Written as a negation so that a distance that is no number is rejected too.
  if (!(d2 <= kImpostorFar2)) return -1;
  const float d = std::sqrt(d2);
  // Distance is not divided by the tree's scale here, unlike in TreeLevel: 1500 still takes
  // Rows[0], 2000 takes Rows[1] and 4001 takes Rows[2].
  return t.Rows[d > kImpostorRow2 ? 2 : d > kImpostorRow1 ? 1 : 0];
}

void DrawVegetationBatch(int impostorType, int row, int first, int count) {
  const ViewRecord* view = CurrentView;
  if (!view || !DeviceD3D || count <= 0 || first < 0 || row < 0 || row >= kTreeLevels || impostorType < 0 ||
      impostorType >= kTreeImpostorTableSize || !TreeImpostorTable[impostorType])
    return;
  const ViewRecord& v = *view;
  const TreeImpostor& t = *TreeImpostorTable[impostorType];
  const bool shadow = IsShadow(v);
  const bool instancing = GeometryInstancing;
  gfx::Device* d = DeviceD3D;
  d->SetVertexShaderConstantF(16, ViewProjMatrixT, 4);
  SendCardFacing(v);
  const float noTunnelLight[8] = {};
  d->SetVertexShaderConstantF(29, noTunnelLight, 2);
  d->SetIndices(t.Indices);
  // Index of the batch's first record in the whole buffer: base 100 and first 5 give record 105.
  const uint32_t firstRecord = InstanceRecords.base + uint32_t(first);
  if (instancing) {
    d->SetStreamSource(2, InstanceBuffer, firstRecord * kInstanceStride, kInstanceStride);
    // Geometry is repeated `count` times, while stream 2 steps one record per instance.
    d->SetStreamSourceFreq(0, gfx::D3DSTREAMSOURCE_INDEXEDDATA | uint32_t(count));
    d->SetStreamSourceFreq(1, gfx::D3DSTREAMSOURCE_INDEXEDDATA | uint32_t(count));
    d->SetStreamSourceFreq(2, gfx::D3DSTREAMSOURCE_INSTANCEDATA | 1u);
  } else if (!InstanceMemory || firstRecord + uint32_t(count) > InstanceCapacity()) {
    // No stream frequency has been changed on this path, so leaving here needs no clean-up.
    return;
  }
  // Leaf cards and the model drawing bind their own programs; what this
  // leaves bound is no part of either's state.
  ModelStateCache.VegFlag = 0;

  for (int part = 0; part < 2; ++part) {
    const bool cards = part == 1;
    const TrxPart& groupsOf = cards ? t.CardPart : t.MeshPart;
    int32_t firstGroup, groupCount;
    TrxRowGroups(groupsOf, row, &firstGroup, &groupCount);
    if (groupCount <= 0) continue;
    if (!cards) {
      d->SetStreamSource(0, t.Vertices, 0, sizeof(TrxVertex));
      d->SetVertexDeclaration(VertexDecls[shadow ? 18 : 17]);
      d->SetVertexShader(VertexShaders[!shadow                                        ? 19
                                       : ModelStateCache.BlendKind == kBlendAlphaTest ? 22
                                                                                      : 21]);
    } else {
      d->SetStreamSource(0, t.Cards, 0, sizeof(TrxCard));
      d->SetVertexDeclaration(VertexDecls[shadow ? 20 : 19]);
      d->SetVertexShader(VertexShaders[shadow ? 23 : 20]);
    }
    const TrxGroup* groups = groupsOf.Groups;
    for (int32_t g = firstGroup; g < firstGroup + groupCount; ++g) {
      const TrxGroup& group = groups[g];
      const MoxMaterial& m = t.Materials[group.Material];
      const int blend = BlendKind(m);
      // Groups of other blend kinds are not drawn in either view.
      if (blend != kBlendOpaque && blend != kBlendAlphaTest) continue;
      const int shaderClass = ShaderClass(m);
      // Mesh groups choose their program by class, and a class past the model's programs has none
      // in that range. Cards use one fixed program, so the limit does not apply to them.
      if (!cards && shaderClass >= kModelShaderClasses) continue;
      BindMaterialTextures(m);
      SetModelAddressMode(m.TexFlags[0]);
      if (!shadow) {
        // Cards have a cache value of their own, so going from mesh to cards or back counts as a
        // change and rebinds the program.
        const int32_t pixelClass = cards ? kCardPixelClass : shaderClass;
        if (pixelClass != ModelStateCache.PixelClass) {
          d->SetPixelShader(PairedPixelShader(cards ? 34 : kModelPixelShaderBase + shaderClass));
          ModelStateCache.PixelClass = pixelClass;
        }
        float constants[40];
        BuildMaterialConstants(constants, m, false);
        d->SetPixelShaderConstantF(0, constants, 10);
        SetModelBlendKind(blend);
      } else {
        // Chosen again for each group, because alpha-tested and opaque materials can alternate
        // within a row.
        if (!cards) d->SetVertexShader(VertexShaders[blend == kBlendAlphaTest ? 22 : 21]);
        d->SetPixelShader(PairedPixelShader(blend == kBlendAlphaTest ? 27 : 26));
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
        d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
        d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
        // The states above were set behind the cache's back, so it is voided and the next model
        // sets its own in full.
        ModelStateCache.BlendKind = -1;
        ModelStateCache.PixelClass = -1;
      }
      if (!AmbientSent) SendAmbientConstants();
      if (group.TriangleCount <= 0) continue;
      if (instancing) {
        d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, uint32_t(group.FirstVertex),
                                uint32_t(group.VertexCount), uint32_t(group.FirstIndex),
                                uint32_t(group.TriangleCount));
      } else {
        // Without instancing every group is drawn once per record, with the matrix sent before
        // each draw.
        for (int i = 0; i < count; ++i) {
          SendInstanceRows(InstanceMemory + size_t(firstRecord + uint32_t(i)) * kInstanceStride);
          d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, uint32_t(group.FirstVertex),
                                  uint32_t(group.VertexCount), uint32_t(group.FirstIndex),
                                  uint32_t(group.TriangleCount));
        }
      }
      FrameTriangleCount += uint32_t(group.TriangleCount) * uint32_t(count);
    }
  }
  if (instancing) {
    // Stream frequencies persist on the device; left as they are, they would make later ordinary
    // draws instanced.
    for (gfx::UINT s = 0; s < 3; ++s) d->SetStreamSourceFreq(s, 1);
    d->SetStreamSource(2, nullptr, 0, 0);
  }
}
