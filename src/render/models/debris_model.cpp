/*
 * Loads the debris model into a slot of a fixed table and draws a whole burst with one indexed
 * call. Loading checks the counts and ranges before any buffer is made, stamps each vertex with
 * the number of its piece, and turns each node matrix into a velocity and a spin. Drawing works
 * out three matrix rows per piece from the burst's age and sends them as shader constants. It
 * shares the state cache of ordinary model drawing, so it keeps that cache up to date and ends by
 * setting the model program and declaration again.
 */
#include "render/models/debris_model.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/math3d.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/model_draw.h"
#include "render/models/mox_loader.h"
#include "render/models/mtl_reader.h"
#include "render/models/node_passes.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/textures.h"
#include "state/race_state.h"
#include "state/views.h"

DebrisModel* ModelDebrisTable[kDebrisModelSlots];
int32_t ModelDebrisCount = 0;

namespace {

constexpr const char* kDebrisPath = "stdstuff\\truemmer.mox";
constexpr const char* kDebrisTextures = "stdstuff\\Textures";
constexpr uint32_t kVertexSize = kMoxVertexSize;
constexpr uint32_t kGroupSize = kMoxWideGroupSize;
constexpr uint32_t kMaterialSize = kMoxMaterialRecordSize;
constexpr uint32_t kNodeSize = kMoxNodeRecordSize;
constexpr int kFirstPieceRegister = 64;

// The texture another debris model already holds under this folder and name.
bool SharedTexture(const DebrisModel* loading, const char* folder, const char* name, gfx::Texture** out) {
  // A match counts even when the other model holds no texture there, so `*out` can be null on
  // success.
  for (int32_t i = 0; i < ModelDebrisCount; ++i) {
    const DebrisModel* d = ModelDebrisTable[i];
    if (!d || d == loading) continue;
    const MoxMaterial& m = d->Material;
    for (int j = 0; j < 3; ++j) {
      // LoadDebrisTextures does not fill slot 0 of a class 0 material, so there is nothing to
      // share in it.
      if (j == 0 && ShaderClass(m) == 0) continue;
      if (strcasecmp(m.TexFolder, folder) == 0 && strcasecmp(m.TexName[j], name) == 0) {
        *out = m.Texture[j];
        return true;
      }
    }
  }
  return false;
}

void LoadDebrisTextures(DebrisModel* d) {
  MoxMaterial& m = d->Material;
  for (int s = 0; s < 3; ++s) {
    if (m.TexName[s][0] == '\0') continue;
    if (s == 0 && ShaderClass(m) == 0) continue;
    gfx::Texture* shared = nullptr;
    if (SharedTexture(d, m.TexFolder, m.TexName[s], &shared)) {
      m.Texture[s] = shared;
      // Each material owns its own reference, which lets FreeDebrisModel release textures without
      // knowing who else uses them.
      if (shared) shared->AddRef();
      continue;
    }
    // A leading '~' is dropped for loading only; SharedTexture compares the names with it.
    const char* name = m.TexName[s][0] == '~' ? m.TexName[s] + 1 : m.TexName[s];
    m.Texture[s] = LoadTexture(name, kDebrisTextures, nullptr);
  }
  if (!m.Texture[0]) m.Class[1] = 0;  // the pieces are drawn untextured
}

// Flight and spin of every piece from its node matrix.
void PieceMotion(DebrisModel* d, const MoxNode& node, int n) {
  const float* L = node.Local;
  // Elements 12 to 14 are the node's offset: 0.2 along an axis becomes 10 units per second.
  for (int c = 0; c < 3; ++c) d->PieceVelocity[n][c] = L[12 + c] * 50.0f;
  // The trace plus one equals four times the squared w of the rotation's quaternion. Near a half
  // turn it approaches zero and the divisions by `s` below would blow up, so such a piece gets no
  // spin. Written as a negated comparison, the test catches NaN as well.
  const float u = L[0] + L[5] + L[10] + 1.0f;
  if (!(u > 1e-6f)) {
    for (float& v : d->PieceSpin[n]) v = 0;
    return;
  }
  const float s = 2.0f * std::sqrt(u);
  const float w = s / 4.0f;
  const float a[3] = {(L[9] - L[6]) / s, (L[2] - L[8]) / s, (L[4] - L[1]) / s};
  // `r` is the sine of half the angle, and `a` is the axis times that sine. Dividing by `r` leaves
  // axis times angle; for almost no rotation 1 is used instead, to avoid dividing by zero. A
  // quarter turn gives w = r = 0.7071 and k = 2.221, so a * k is 1.571 radians and the spin 7.85
  // radians per second.
  float r = std::sqrt(std::fmax(0.0f, 1.0f - w * w));
  if (r < 0.0005f) r = 1.0f;
  const float k = 2.0f * std::acos(std::fmin(1.0f, w)) / r;
  for (int c = 0; c < 3; ++c) d->PieceSpin[n][c] = a[c] * k * 5.0f;
}

}  // namespace

int LoadDebrisModel() {
  GameFile* f = OpenGameFile(kDebrisPath);
  if (!f) return -1;
  uint32_t w[8];
  const bool whole = ReadGameFile(f, w, sizeof w) == sizeof w;
  const uint32_t version = w[1] >> 16;
  if (!whole || w[0] != kMoxMagic || version < 0x200 || (w[1] & 1) != 0 || w[5] != 1 || int32_t(w[6]) < 1 ||
      int32_t(w[6]) > kDebrisMaxPieces) {
    CloseGameFile(f);
    return -1;
  }
  const uint32_t vertices = w[2], triangles = w[3], groups = w[4];
  const int32_t nodes = int32_t(w[6]);
  // Summed in 64 bits because the counts come straight from the file. In 32 bits, 715827883
  // triangles times 6 would wrap round to 2 and pass the size check.
  const uint64_t body = uint64_t(vertices) * kVertexSize + uint64_t(triangles) * 6 +
                        uint64_t(groups) * kGroupSize + kMaterialSize + uint64_t(nodes) * kNodeSize;
  if (body > f->left || vertices > 65536) {  // 16-bit indices reach 65536 vertices
    DebugLog("Debris model %s: the counts do not fit the file\n", kDebrisPath);
    CloseGameFile(f);
    return -1;
  }

  // A hole left by a freed model is used first; the table grows at its end only when there is
  // none.
  int slot = -1;
  for (int i = 0; i < ModelDebrisCount && slot < 0; ++i)
    if (!ModelDebrisTable[i]) slot = i;
  if (slot < 0 && ModelDebrisCount < kDebrisModelSlots) slot = ModelDebrisCount;
  auto* d = slot >= 0 ? new (std::nothrow) DebrisModel : nullptr;
  if (!d) {
    CloseGameFile(f);
    return -1;
  }
  // The slot is filled before loading is complete so that `fail` can hand the half-built model to
  // FreeDebrisModel. This is also why SharedTexture has to leave out the model being loaded.
  ModelDebrisTable[slot] = d;
  if (slot == ModelDebrisCount) ++ModelDebrisCount;
  auto fail = [&](const char* why) {
    DebugLog("Debris model %s: %s\n", kDebrisPath, why);
    CloseGameFile(f);
    f = nullptr;
    FreeDebrisModel(slot);
    return -1;
  };

  std::vector<MoxVertex> file;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> groupBytes, nodeBytes;
  uint8_t material[kMaterialSize];
  // A failed allocation is caught here so that the file and the slot are still given back.
  try {
    file.resize(vertices);
    indices.resize(size_t(triangles) * 3);
    groupBytes.resize(size_t(groups) * kGroupSize);
    nodeBytes.resize(size_t(nodes) * kNodeSize);
  } catch (...) {
    return fail("out of memory");
  }
  // The blocks follow one another in the file without offsets, so they must be read in exactly
  // this order.
  if (!ReadMoxBlock(f, file.data(), file.size() * kVertexSize) ||
      !ReadMoxBlock(f, indices.data(), indices.size() * 2) ||
      !ReadMoxBlock(f, groupBytes.data(), groupBytes.size()) || !ReadMoxBlock(f, material, sizeof material) ||
      !ReadMoxBlock(f, nodeBytes.data(), nodeBytes.size()))
    return fail("the file is cut short");
  CloseGameFile(f);
  f = nullptr;

  std::vector<MoxGroup> group(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    ParseMoxGroup(ByteReader(groupBytes.data() + size_t(g) * kGroupSize, kGroupSize), true, &group[g]);
    const MoxGroup& x = group[g];
    // LastVertex is inclusive: in a model of 100 vertices the highest valid value is 99. The
    // stamping loop below writes to the locked buffer relying on this check.
    if (x.FirstVertex < 0 || x.LastVertex < x.FirstVertex || uint32_t(x.LastVertex) >= vertices)
      return fail("a group's vertices lie outside the model");
  }
  std::vector<MoxNode> node(static_cast<size_t>(nodes));
  for (int32_t n = 0; n < nodes; ++n) {
    ParseMoxNode(ByteReader(nodeBytes.data() + size_t(n) * kNodeSize, kNodeSize), &node[size_t(n)]);
    const MoxNode& x = node[size_t(n)];
    // Both numbers are non-negative here, so their unsigned sum cannot wrap. A piece without
    // groups is let through, and the stamping loop skips it.
    if (x.GroupCount > 0 && (x.FirstGroup < 0 || uint32_t(x.FirstGroup) + uint32_t(x.GroupCount) > groups))
      return fail("a piece's groups lie outside the model");
  }
  for (uint16_t i : indices)
    if (i >= vertices) return fail("a triangle names a vertex outside the model");

  // The material and its file.
  InitMoxMaterial(&d->Material, ByteReader(material, sizeof material).S32(0), kDebrisTextures);
  // A negative request becomes 0 and one of 15 or more becomes 6; 3 stays 3.
  ColourSet = ColourSetRequest < 0 ? 0 : ColourSetRequest >= 15 ? 6 : ColourSetRequest;
  char mtl[260];
  std::snprintf(mtl, sizeof mtl, "%s", kDebrisPath);
  if (ReplaceExtension("MTL", mtl, sizeof mtl)) ReadMtlFile(mtl, &d->Material, 1, false);
  LoadDebrisTextures(d);

  // The buffers, each vertex marked with its piece.
  d->VertexCount = int32_t(vertices);
  d->TriangleCount = int32_t(triangles);
  d->PieceCount = nodes;
  if (!DeviceD3D) return fail("there is no device");
  if (FAILED(DeviceD3D->CreateVertexBuffer(vertices * kVertexSize, gfx::D3DUSAGE_WRITEONLY, 0,
                                           gfx::D3DPOOL_MANAGED, &d->VertexBuffer)) ||
      FAILED(DeviceD3D->CreateIndexBuffer(triangles * 6, gfx::D3DUSAGE_WRITEONLY, gfx::D3DFMT_INDEX16,
                                          gfx::D3DPOOL_MANAGED, &d->IndexBuffer)))
    return fail("its buffers could not be made");
  void* vlock = nullptr;
  void* ilock = nullptr;
  if (FAILED(d->VertexBuffer->Lock(0, 0, &vlock, 0))) return fail("its vertex buffer could not be locked");
  if (FAILED(d->IndexBuffer->Lock(0, 0, &ilock, 0))) {
    // The vertex buffer is already locked at this point and must be unlocked before `fail`
    // releases it.
    d->VertexBuffer->Unlock();
    return fail("its index buffer could not be locked");
  }
  auto* out = static_cast<DebrisVertex*>(vlock);
  for (uint32_t v = 0; v < vertices; ++v) {
    DebrisVertex& o = out[v];
    std::memcpy(o.Position, file[v].Position, sizeof o.Position);
    std::memcpy(o.Normal, file[v].Normal, sizeof o.Normal);
    std::memcpy(o.Uv, file[v].Uv0, sizeof o.Uv);
    // A vertex that no group covers stays with piece 0.
    o.Piece = 0;
    o.Weights = 0;
  }
  // Gives each vertex in a node's groups that node's number; where ranges overlap, the later node
  // wins. At most 64 nodes are accepted, so the number fits in the first byte of `Piece`.
  for (int32_t n = 0; n < nodes; ++n) {
    const MoxNode& x = node[size_t(n)];
    for (int32_t g = x.FirstGroup; x.GroupCount > 0 && g < x.FirstGroup + x.GroupCount; ++g)
      for (int32_t v = group[size_t(g)].FirstVertex; v <= group[size_t(g)].LastVertex; ++v)
        out[v].Piece = uint32_t(n);
    PieceMotion(d, x, n);
  }
  if (!indices.empty()) std::memcpy(ilock, indices.data(), indices.size() * 2);
  d->IndexBuffer->Unlock();
  d->VertexBuffer->Unlock();
  return slot;
}

void FreeDebrisModel(int index) {
  if (index < 0 || index >= kDebrisModelSlots || !ModelDebrisTable[index]) return;
  DebrisModel* d = ModelDebrisTable[index];
  for (gfx::Texture*& t : d->Material.Texture) ReleaseTexture(t);
  gfx::SafeRelease(d->VertexBuffer);
  gfx::SafeRelease(d->IndexBuffer);
  delete d;
  // Once the slot is cleared, the count shrinks past free slots at the end only, because the
  // indices of the other models must not move. With slots 0 to 2 in use, freeing 1 leaves the
  // count at 3, and freeing 2 afterwards brings it to 1.
  ModelDebrisTable[index] = nullptr;
  while (ModelDebrisCount > 0 && !ModelDebrisTable[ModelDebrisCount - 1]) --ModelDebrisCount;
}

int DebrisPieceMatrices(const DebrisModel& d, const float* o, float x0, float y0, float z0, float s, float t,
                        float* rows) {
  // The fall is the same for every piece and does not grow with the burst's scale. At age 2 it is
  // 10 times Gravity.
  const float drop = Gravity * t * t * 2.5f;
  for (int n = 0; n < d.PieceCount; ++n) {
    // Axis times angle at this age; it goes through a quaternion into the 3x3 rotation `r`.
    const float spin[3] = {d.PieceSpin[n][0] * t, d.PieceSpin[n][1] * t, d.PieceSpin[n][2] * t};
    float q[4];
    QuatFromRotationVector(spin, q);
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                        2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                        2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
    const float* v = d.PieceVelocity[n];
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // The velocity is turned by the burst's orientation and scaled, and only the height loses the
    // fall. At age 0 every piece sits at the burst's centre.
    const float centre[3] = {x0 + s * t * dot(o, v), y0 + s * t * dot(o + 3, v) - drop,
                             z0 + s * t * dot(o + 6, v)};
    for (int row = 0; row < 3; ++row) {
      // Each piece takes 12 floats, so piece 2 starts at rows[24]. The fourth float of each row
      // holds the position.
      float* out = rows + (size_t(n) * 3 + size_t(row)) * 4;
      for (int c = 0; c < 3; ++c) out[c] = s * dot(r + row * 3, o + c * 3);
      out[3] = centre[row];
    }
  }
  return d.PieceCount * 3;
}

void DrawExplosionDebris(int index, const float* orientation, float x, float y, float z, float scale,
                         float age, float fade) {
  if (index < 0 || index >= kDebrisModelSlots || !ModelDebrisTable[index] || !CurrentView ||
      CurrentView->ShadowPass)
    return;
  DebrisModel& d = *ModelDebrisTable[index];
  const MoxMaterial& m = d.Material;
  const int c = ShaderClass(m);
  if (c >= kModelShaderClasses) return;  // no model program for it

  DeviceD3D->SetIndices(d.IndexBuffer);
  DeviceD3D->SetStreamSource(0, d.VertexBuffer, 0, sizeof(DebrisVertex));
  DeviceD3D->SetVertexShader(VertexShaders[13]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[8]);
  // Shader constants persist between draws, so registers 29 and 30 are cleared here rather than
  // left with an earlier draw's values.
  const float noTunnelLight[8] = {};
  DeviceD3D->SetVertexShaderConstantF(29, noTunnelLight, 2);
  // Sized for the most pieces the loader accepts: 64 pieces fill 192 registers, 64 to 255.
  float rows[kDebrisMaxPieces * 3 * 4];
  const int count = DebrisPieceMatrices(d, orientation, x, y, z, scale, age, rows);
  DeviceD3D->SetVertexShaderConstantF(kFirstPieceRegister, rows, uint32_t(count));
  DeviceD3D->SetVertexShaderConstantF(16, ViewProjMatrixT, 4);

  // Stage 2 is bound directly below, so the cache must not go on naming an earlier owner.
  ModelStateCache.Stage2Owner = -1;
  DeviceD3D->SetTexture(0, m.Texture[0] ? m.Texture[0] : SolidWhiteTexture);
  DeviceD3D->SetTexture(1, m.Texture[1] ? m.Texture[1] : FlatNormalTexture);
  DeviceD3D->SetTexture(2, m.Texture[2] ? m.Texture[2] : SolidWhiteTexture);
  SetModelAddressMode(m.TexFlags[0]);
  if (c != ModelStateCache.PixelClass) {
    DeviceD3D->SetPixelShader(PairedPixelShader(kModelPixelShaderBase + c));
    ModelStateCache.PixelClass = c;
  }
  float constants[40];
  BuildMaterialConstants(constants, m, false);
  // Fades the fourth component of the first pixel constant.
  constants[3] *= fade;
  DeviceD3D->SetPixelShaderConstantF(0, constants, 10);
  int kind = BlendKind(m);
  if (kind == kBlendAlpha && c == 0) kind = kBlendPremultiplied;
  // An opaque kind would not show the fade, so it changes to alpha blending as soon as the fade
  // drops below 1. This comes after the premultiplied choice, so a class 0 material switched here
  // stays with plain alpha.
  if (fade < 1.0f && IsOpaqueBlendKind(uint8_t(kind))) kind = kBlendAlpha;
  SetModelBlendKind(kind);
  if (!AmbientSent) SendAmbientConstants();
  if (d.TriangleCount > 0) {
    DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, uint32_t(d.VertexCount), 0,
                                    uint32_t(d.TriangleCount));
    FrameTriangleCount += uint32_t(d.TriangleCount);
  }
  // Model drawing goes on with its own program and declaration.
  DeviceD3D->SetVertexShader(VertexShaders[4]);
  DeviceD3D->SetVertexDeclaration(VertexDecls[6]);
}
