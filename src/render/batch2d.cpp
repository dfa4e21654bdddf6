/*
 * Collects 2D triangles in a locked pair of dynamic buffers and draws them when the texture, mask
 * or projection changes, the buffers fill up or a caller asks. A drawing call passes through
 * BeginPiece, which binds the texture, makes room and locks; it then writes its vertices and
 * indices and reports their counts to EndPiece. The shared Batch2D state holds the pending range
 * and whether the device still has the batch's states. Without buffers, pieces are dropped.
 */
#include "render/batch2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "frame/debug_log.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "state/views.h"

Batch2DState Batch2D;

namespace {

constexpr gfx::DWORD kDynamicUsage = gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY;
constexpr int kBatchDeclaration = 25;
constexpr int kBatchVertexShader = 37;
constexpr int kColourPixelShader = 45, kTexturePixelShader = 46, kMaskPixelShader = 47;

void ResetCounts() {
  Batch2D.vertexStart = Batch2D.vertexEnd = Batch2D.indexStart = Batch2D.indexEnd = 0;
}

void Unlock() {
  if (!Batch2D.locked) return;
  Batch2D.vertexBuffers[0]->Unlock();
  Batch2D.indexBuffers[0]->Unlock();
  Batch2D.locked = false;
  Batch2D.vertices = nullptr;
  Batch2D.indices = nullptr;
}

// Unlocks and draws the pending range as one indexed triangle list.
void DrawPending() {
  // Direct3D 9 must not draw from a locked buffer, so the unlock comes first.
  Unlock();
  const uint32_t vertices = Batch2D.vertexEnd - Batch2D.vertexStart;
  const uint32_t triangles = (Batch2D.indexEnd - Batch2D.indexStart) / 3;
  if (DeviceD3D && vertices > 0 && triangles > 0) {
    DeviceD3D->SetStreamSource(0, Batch2D.vertexBuffers[0], 0, sizeof(Vertex2D));
    DeviceD3D->SetIndices(Batch2D.indexBuffers[0]);
    // The base vertex is 0 because the stored indices already count from the start of the buffer;
    // vertexStart is only the lowest index used.
    DeviceD3D->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, Batch2D.vertexStart, vertices,
                                    Batch2D.indexStart, triangles);
    DeviceD3D->SetStreamSource(0, nullptr, 0, 0);
    DeviceD3D->SetIndices(nullptr);
  }
  Batch2D.vertexStart = Batch2D.vertexEnd;
  Batch2D.indexStart = Batch2D.indexEnd;
}

gfx::PixelShader* BatchPixelShader() {
  return PairedPixelShader(Batch2D.maskTexture ? kMaskPixelShader
                           : Batch2D.texture   ? kTexturePixelShader
                                               : kColourPixelShader);
}

// The metrics the projections use: the current view's HUD list, or its
// viewport while the list has none.
struct Metrics {
  float w, h, vw, vh;
};
Metrics CurrentMetrics() {
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  const HUDList& l = view->ViewHud;
  Metrics m{l.ViewportWidth, l.ViewportHeight, l.UnitsWidth, l.UnitsHeight};
  // The negated comparison catches NaN as well as zero and negative sizes. The floor of 1 keeps
  // the divisions in SetProjection finite for an empty viewport.
  if (!(m.w > 0.0f) || !(m.h > 0.0f)) {
    m.w = float(std::max<uint32_t>(view->Viewport.Width, 1));
    m.h = float(std::max<uint32_t>(view->Viewport.Height, 1));
  }
  if (!(m.vw > 0.0f) || !(m.vh > 0.0f)) m.vw = m.w, m.vh = m.h;
  return m;
}

// Pending geometry was written for the old projection, so it is drawn first. The upload covers c0
// to c6 and so also resets the mask mapping to identity: a mask rectangle has to be set after the
// projection.
void SetProjection(bool virtualUnits) {
  Flush2DBatch();
  if (!DeviceD3D) return;
  const Metrics m = CurrentMetrics();
  const float sx = virtualUnits ? m.vw : m.w, sy = virtualUnits ? m.vh : m.h;
  // The extra 1/w and 1/h shift everything half a pixel left and up, which lines texels up with
  // pixels in Direct3D 9: at width 1280 a pixel is 2/1280 of clip space and x = 0 lands at -1 -
  // 1/1280. MulOffs uses the pixel size in both modes, so dx and dy stay pixels under HUD units.
  const float c[7][4] = {
      {2.0f / sx, 0, 0, -1.0f - 1.0f / m.w},  // MatHUD
      {0, -2.0f / sy, 0, 1.0f + 1.0f / m.h},
      {0, 0, 1, 0},
      {0, 0, 0, 1},
      {1, 0, 0, 0},  // MatMask
      {0, 1, 0, 0},
      {2.0f / m.w, -2.0f / m.h, 0, 0},  // MulOffs
  };
  DeviceD3D->SetVertexShaderConstantF(0, &c[0][0], 7);
}

// Where a piece of geometry goes once Reserve2DBatch and Lock2DBatch agreed.
struct Piece {
  Vertex2D* v;
  uint16_t* i;
  uint16_t first;  // batch number of the first new vertex
};
// The order matters: the bind may draw and unlock, the reserve may also restart the counts, and
// only then are the locked pointers and the vertexEnd offset final. After false, nothing may be
// written and EndPiece must not be called.
bool BeginPiece(gfx::Texture* texture, uint32_t vertices, uint32_t indices, Piece* out) {
  if (!Bind2DTexture(texture) || !Reserve2DBatch(vertices, indices) || !Lock2DBatch()) return false;
  out->v = Batch2D.vertices + Batch2D.vertexEnd;
  out->i = Batch2D.indices + Batch2D.indexEnd;
  out->first = uint16_t(Batch2D.vertexEnd);
  return true;
}
void EndPiece(uint32_t vertices, uint32_t indices, bool keep) {
  Batch2D.vertexEnd += vertices;
  Batch2D.indexEnd += indices;
  if (!keep) Flush2DBatch();
}

}  // namespace

bool Create2DBatchBuffers() {
  Release2DBatchBuffers();
  if (!DeviceD3D) return false;
  bool ok = true;
  for (int k = 0; k < 2 && ok; ++k) {
    ok = SUCCEEDED(DeviceD3D->CreateVertexBuffer(k2DBatchVertexCount * sizeof(Vertex2D), kDynamicUsage, 0,
                                                 gfx::D3DPOOL_DEFAULT, &Batch2D.vertexBuffers[k])) &&
         SUCCEEDED(DeviceD3D->CreateIndexBuffer(k2DBatchIndexCount * 2, kDynamicUsage, gfx::D3DFMT_INDEX16,
                                                gfx::D3DPOOL_DEFAULT, &Batch2D.indexBuffers[k]));
  }
  if (!ok) {
    DebugLog("Create2DBatchBuffers: the 2D batch buffers could not be made\n");
    Release2DBatchBuffers();
    return false;
  }
  return true;
}

void Release2DBatchBuffers() {
  Unlock();
  for (int k = 0; k < 2; ++k) {
    gfx::SafeRelease(Batch2D.vertexBuffers[k]);
    gfx::SafeRelease(Batch2D.indexBuffers[k]);
  }
  Batch2D = Batch2DState{};
}

void Swap2DBatchBuffers() {
  Unlock();
  std::swap(Batch2D.vertexBuffers[0], Batch2D.vertexBuffers[1]);
  std::swap(Batch2D.indexBuffers[0], Batch2D.indexBuffers[1]);
  // Pending geometry is dropped with the counts. Zero starts make the next lock discard, and the
  // cleared flag makes the next bind send all states again; the texture and mask pointers are
  // kept.
  ResetCounts();
  Batch2D.statesApplied = false;
}

void Set2DPixelProjection() {
  SetProjection(false);
}

void Set2DVirtualProjection() {
  SetProjection(true);
}

void Set2DMaskTexture(gfx::Texture* texture, float x0, float y0, float x1, float y1, float tu0, float tv0,
                      float tu1, float tv1) {
  if (!texture && !Batch2D.maskTexture) return;
  // The pending pieces belong to the old mask. Flushing locked geometry also clears statesApplied,
  // so the next bind chooses the pixel shader anew.
  Flush2DBatch();
  float rows[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  if (texture) {
    // Linear map from position to mask coordinate: for x0 = 100, x1 = 300 and tu 0 to 1, su is
    // 0.005 and the offset -0.5, so x = 200 samples 0.5. A rectangle without extent gets scale 0
    // instead of a division by zero.
    const float su = x1 != x0 ? (tu1 - tu0) / (x1 - x0) : 0.0f;
    const float sv = y1 != y0 ? (tv1 - tv0) / (y1 - y0) : 0.0f;
    rows[0][0] = su;
    rows[0][3] = tu0 - x0 * su;
    rows[1][1] = sv;
    rows[1][3] = tv0 - y0 * sv;
  }
  if (!DeviceD3D) return;
  DeviceD3D->SetVertexShaderConstantF(4, &rows[0][0], 2);
  if (texture != Batch2D.maskTexture) DeviceD3D->SetTexture(1, texture);
  Batch2D.maskTexture = texture;
}

bool Bind2DTexture(gfx::Texture* texture) {
  if (!DeviceD3D || !Batch2D.vertexBuffers[0] || !Batch2D.indexBuffers[0]) return false;
  const bool changed = texture != Batch2D.texture;
  // This calls DrawPending rather than Flush2DBatch so that the states stay applied and only the
  // texture and pixel shader have to change.
  if (Batch2D.locked && changed &&
      (Batch2D.vertexEnd > Batch2D.vertexStart || Batch2D.indexEnd > Batch2D.indexStart))
    DrawPending();
  Batch2D.texture = texture;
  if (!Batch2D.statesApplied) {
    DeviceD3D->SetVertexDeclaration(VertexDecls[kBatchDeclaration]);
    DeviceD3D->SetVertexShader(VertexShaders[kBatchVertexShader]);
    DeviceD3D->SetPixelShader(BatchPixelShader());
    DeviceD3D->SetTexture(0, texture);
    // The mask stays bound across frames; the frame's end unbinds every stage.
    if (Batch2D.maskTexture) DeviceD3D->SetTexture(1, Batch2D.maskTexture);
    DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    DeviceD3D->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    Batch2D.statesApplied = true;
  } else if (changed) {
    DeviceD3D->SetPixelShader(BatchPixelShader());
    DeviceD3D->SetTexture(0, texture);
  }
  return true;
}

bool Reserve2DBatch(uint32_t vertices, uint32_t indices) {
  if (vertices > k2DBatchVertexCount || indices > k2DBatchIndexCount) {
    static bool logged = false;
    if (!logged)
      DebugLog("Reserve2DBatch: %u vertices and %u indices do not fit the 2D batch; not drawn\n", vertices,
               indices);
    logged = true;
    return false;
  }
  // With vertexEnd at 24574 a quad would end at 24578, past 24576, so the pending part is drawn
  // and the quad starts at vertex 0. Running out of either buffer restarts both.
  if (Batch2D.vertexEnd + vertices > k2DBatchVertexCount || Batch2D.indexEnd + indices > k2DBatchIndexCount) {
    if (Batch2D.locked) DrawPending();
    ResetCounts();  // the next lock discards
  }
  return true;
}

bool Lock2DBatch() {
  if (Batch2D.locked) return true;
  if (!Batch2D.vertexBuffers[0] || !Batch2D.indexBuffers[0]) return false;
  // Discard hands out fresh memory, so a restart need not wait for the GPU. No-overwrite promises
  // that elements already drawn stay untouched, which holds because pieces are written from
  // vertexEnd and indexEnd onward.
  const gfx::DWORD flags =
      Batch2D.vertexStart == 0 && Batch2D.indexStart == 0 ? gfx::D3DLOCK_DISCARD : gfx::D3DLOCK_NOOVERWRITE;
  void* v = nullptr;
  void* i = nullptr;
  if (FAILED(Batch2D.vertexBuffers[0]->Lock(0, 0, &v, flags)) || !v) return false;
  if (FAILED(Batch2D.indexBuffers[0]->Lock(0, 0, &i, flags)) || !i) {
    Batch2D.vertexBuffers[0]->Unlock();
    return false;
  }
  Batch2D.vertices = static_cast<Vertex2D*>(v);
  Batch2D.indices = static_cast<uint16_t*>(i);
  Batch2D.locked = true;
  return true;
}

void Flush2DBatch() {
  if (!Batch2D.locked) return;
  DrawPending();
  if (DeviceD3D) DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  Batch2D.statesApplied = false;
}

void Flush2DBatchWithPixelShader(gfx::PixelShader* shader) {
  if (!Batch2D.locked) return;
  // The shader is set before the flush because the draw happens inside it.
  if (DeviceD3D) DeviceD3D->SetPixelShader(shader);
  Flush2DBatch();
  if (DeviceD3D) DeviceD3D->SetPixelShader(BatchPixelShader());
}

void DrawQuad2D(uint32_t colour, gfx::Texture* texture, float x0, float y0, float x1, float y1, float tu0,
                float tv0, float tu1, float tv1, bool keep) {
  // Texture coordinates swap with their edges, so x0 = 50, x1 = 10 covers 10 to 50 mirrored. The
  // corners then run bottom left, top left, top right, bottom right.
  if (x0 > x1) std::swap(x0, x1), std::swap(tu0, tu1);
  if (y0 > y1) std::swap(y0, y1), std::swap(tv0, tv1);
  const float corners[4][2] = {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
  const float uvs[4][2] = {{tu0, tv1}, {tu0, tv0}, {tu1, tv0}, {tu1, tv1}};
  DrawQuadCorners2D(corners, uvs, colour, texture, keep);
}

void DrawQuadCorners2D(const float corners[4][2], const float uvs[4][2], uint32_t colour,
                       gfx::Texture* texture, bool keep) {
  Piece p;
  if (!BeginPiece(texture, 4, 6, &p)) return;
  for (int k = 0; k < 4; ++k) p.v[k] = {corners[k][0], corners[k][1], 0, colour, uvs[k][0], uvs[k][1], 0, 0};
  const uint16_t n = p.first;
  const uint16_t idx[6] = {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2), uint16_t(n + 3)};
  std::memcpy(p.i, idx, sizeof idx);
  EndPiece(4, 6, keep);
}

void DrawMesh2D(const Vertex2D* vertices, gfx::Texture* texture, const uint16_t* indices,
                uint32_t vertexCount, uint32_t indexCount, bool keep) {
  if (!vertices || !indices || vertexCount == 0 || indexCount == 0) return;
  // Whole triangles only, and an even count as the buffers are filled in
  // pairs: a partial triangle is completed, an odd count gets one
  // degenerate triangle more.
  uint32_t total = indexCount + (3 - indexCount % 3) % 3;
  // Thus 3 indices become 6, 4 become 6, and 7 become 9 and then 12.
  if (total & 1) total += 3;
  Piece p;
  if (!BeginPiece(texture, vertexCount, total, &p)) return;
  std::memcpy(p.v, vertices, vertexCount * sizeof(Vertex2D));
  for (uint32_t k = 0; k < total; ++k)
    p.i[k] = uint16_t(indices[k < indexCount ? k : indexCount - 1] + p.first);
  EndPiece(vertexCount, total, keep);
}

void DrawRoundedRect2D(float x0, float y0, float x1, float y1, uint32_t edges, float r, float f, int g,
                       uint32_t colour, bool keep) {
  // The plan yields the vertex and index counts up front, so room can be reserved before
  // WriteRoundedRect fills it.
  const RoundedRectShape shape = PlanRoundedRect(x0, y0, x1, y1, edges, r, f, g);
  Piece p;
  if (!BeginPiece(nullptr, shape.vertexCount, shape.indexCount, &p)) return;
  WriteRoundedRect(shape, colour, p.v, p.i, p.first);
  EndPiece(shape.vertexCount, shape.indexCount, keep);
}
