/*
 * Collects GUI geometry in a pair of dynamic buffers and hands it to the device in as few draw
 * calls as the texture changes allow. A drawing method first calls ApplyTexture, which draws what
 * is pending for another texture, then BeginPiece for room and a lock, writes behind vertexCount
 * and indexCount and finally advances both. What lies between the batch start and these counts is
 * pending until DrawPending draws it. EndBatch does that before any device state changes that
 * would affect the pending triangles, and makes the next ApplyTexture set all its states again.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "gui/fonts.h"
#include "gui/renderer.h"
#include "gui/text_layout.h"
#include "gui/video_theora.h"
#include "render/renderer.h"
#include "render/rounded_rect.h"

namespace QorGui {

namespace gfx = platform::gfx;

namespace {

// The discard and no-overwrite locks in LockBuffers are only valid on dynamic buffers. Write-only
// means that the locked memory must not be read back.
constexpr gfx::DWORD kDynamicUsage = gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY;

// The byte offsets must follow GuiVertex: position at 0, colour at 12, texture coordinate at 16
// and pixel offset at 24, 32 bytes in all.
const gfx::D3DVERTEXELEMENT9 kGuiVertexElements[] = {
    {0, 0, gfx::D3DDECLTYPE_FLOAT3, 0, gfx::D3DDECLUSAGE_POSITION, 0},
    {0, 12, gfx::D3DDECLTYPE_D3DCOLOR, 0, gfx::D3DDECLUSAGE_COLOR, 0},
    {0, 16, gfx::D3DDECLTYPE_FLOAT2, 0, gfx::D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, gfx::D3DDECLTYPE_FLOAT2, 0, gfx::D3DDECLUSAGE_TEXCOORD, 1},
    gfx::D3DDECL_END(),
};

// Indexed by PixelShaderKind, so the order must match that enum.
const char* const kPixelShaderFiles[Renderer_DX9::kPixelShaderKinds] = {
    "gui_ps_textured.glsl", "gui_ps_alpha.glsl", "gui_ps_colour.glsl", "gui_ps_video.glsl"};

// Gives null for a null image as well as for one of another class; ApplyTexture then falls back to
// the colour alone.
gfx::Texture* TextureOf(const Rsc_Image* image) {
  const auto* dx9 = dynamic_cast<const Rsc_Image_DX9*>(image);
  return dx9 ? dx9->texture : nullptr;
}

// A text colour for a named glyph: red, green and blue full, unless they
// are all 0 (black stays black).
uint32_t NamedGlyphColour(uint32_t colour) {
  // The alpha is kept: 0x80402010 becomes 0x80FFFFFF, while 0x80000000 stays as it is.
  return colour & 0x00FFFFFFu ? colour | 0x00FFFFFFu : colour;
}

Renderer_DX9* g_FirstLive = nullptr;

}  // namespace

// Links the renderer in at the head of the live list before making its objects. Without a device
// it stays in the list but has no buffers, and drawing calls return early.
Renderer_DX9::Renderer_DX9() : device(DeviceD3D) {
  nextLive_ = g_FirstLive;
  if (g_FirstLive) g_FirstLive->previousLive_ = this;
  g_FirstLive = this;
  CreateDeviceObjects();
}

// Pending triangles are dropped, not drawn. The links in both directions let renderers go in any
// order.
Renderer_DX9::~Renderer_DX9() {
  UnlockBuffers();
  ReleaseDeviceObjects();
  if (previousLive_)
    previousLive_->nextLive_ = nextLive_;
  else
    g_FirstLive = nextLive_;
  if (nextLive_) nextLive_->previousLive_ = previousLive_;
}

Renderer_DX9* Renderer_DX9::FirstLive() {
  return g_FirstLive;
}

// Can be called again at any time: the old objects are released first, which also empties the
// batch.
void Renderer_DX9::CreateDeviceObjects() {
  if (!device) return;
  ReleaseDeviceObjects();
  device->CreateVertexDeclaration(kGuiVertexElements, &declaration);
  device->CreateVertexShader("gui_vs.glsl", &vertexShader);
  for (int k = 0; k < kPixelShaderKinds; ++k)
    device->CreatePixelShader(kPixelShaderFiles[k], &pixelShaders[k]);
  for (int k = 0; k < 2; ++k) {
    device->CreateVertexBuffer(kMaxVertices * sizeof(GuiVertex), kDynamicUsage, 0, gfx::D3DPOOL_DEFAULT,
                               &vertexBuffers[k]);
    device->CreateIndexBuffer(kMaxIndices * 2, kDynamicUsage, gfx::D3DFMT_INDEX16, gfx::D3DPOOL_DEFAULT,
                              &indexBuffers[k]);
  }
  // Without every buffer nothing is drawn.
  if (!vertexBuffers[0] || !vertexBuffers[1] || !indexBuffers[0] || !indexBuffers[1]) {
    // All or nothing, because ApplyTexture and DrawVideo test only vertexBuffers[0] before they
    // use the device and the buffers.
    for (int k = 0; k < 2; ++k) {
      gfx::SafeRelease(vertexBuffers[k]);
      gfx::SafeRelease(indexBuffers[k]);
    }
  }
}

// Direct3D 9 cannot reset a device while default-pool resources such as these buffers exist, so
// this has to run before a reset and CreateDeviceObjects after it.
void Renderer_DX9::ReleaseDeviceObjects() {
  UnlockBuffers();
  gfx::SafeRelease(declaration);
  gfx::SafeRelease(vertexShader);
  for (auto*& ps : pixelShaders) gfx::SafeRelease(ps);
  for (int k = 0; k < 2; ++k) {
    gfx::SafeRelease(vertexBuffers[k]);
    gfx::SafeRelease(indexBuffers[k]);
  }
  currentTexture = nullptr;
  // With the counts at 0 the first lock of new buffers starts at their beginning with a discard.
  batchStartVertex = vertexCount = batchStartIndex = indexCount = 0;
  statesSet = false;
}

// Covers three samplers because a video quad reads three planes. Unlike SetWrap it does not end
// the batch first, so it belongs before the first drawing of a frame, where RenderRoots calls it.
void Renderer_DX9::ResetSamplerStates() {
  if (!device) return;
  for (gfx::DWORD s = 0; s < 3; ++s) {
    device->SetSamplerState(s, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    device->SetSamplerState(s, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    device->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
    device->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
  }
}

void Renderer_DX9::Flush() {
  EndBatch();
  // Zero batch starts make the next LockBuffers swap to the spare pair.
  batchStartVertex = vertexCount = batchStartIndex = indexCount = 0;
}

// Shader constants take effect when a batch is drawn, so pending triangles have to go out under
// the old projection first. If the viewport cannot be read or is empty, the old constants stay.
void Renderer_DX9::SetProjection(float w, float h) {
  EndBatch();
  gfx::D3DVIEWPORT9 vp{};
  if (!device || FAILED(device->GetViewport(&vp)) || vp.Width == 0 || vp.Height == 0) return;
  const float W = float(vp.Width), H = float(vp.Height);
  if (w == 0) w = W;
  if (h == 0) h = H;
  // Maps x from 0..w to -1..1 and y from 0..h to 1..-1, as y grows downwards. The extra 1/W and
  // 1/H shift everything half a pixel left and up, because Direct3D 9 has its pixel centres at
  // whole coordinates: with W = 800 a pixel is 2/800 wide in clip units, so 1/800 is half of it.
  const float c[5][4] = {
      {2.0f / w, 0, 0, -1.0f - 1.0f / W},  // MatHUD
      {0, -2.0f / h, 0, 1.0f + 1.0f / H}, {0, 0, 1, 0}, {0, 0, 0, 1},
      {2.0f / W, -2.0f / H, 0, 0},  // MulOffs: pixels to clip units
  };
  device->SetVertexShaderConstantF(0, &c[0][0], 5);
}

// The address mode applies at draw time too, hence the batch ends before it changes. It stays in
// force until the next SetWrap or ResetSamplerStates.
void Renderer_DX9::SetWrap(bool wrap) {
  EndBatch();
  if (!device) return;
  const gfx::DWORD mode = wrap ? gfx::D3DTADDRESS_WRAP : gfx::D3DTADDRESS_CLAMP;
  for (gfx::DWORD s = 0; s < 3; ++s) {
    device->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, mode);
    device->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, mode);
  }
}

// ---- Batch -----------------------------------------------------------------------------

gfx::PixelShader* Renderer_DX9::PixelShaderFor(gfx::Texture* texture, bool alphaOnly) const {
  // Without a texture the alpha-only flag plays no part.
  return pixelShaders[!texture ? kColourOnly : alphaOnly ? kAlphaTexture : kTextured];
}

bool Renderer_DX9::ApplyTexture(const Rsc_Image* image) {
  return ApplyTexture(TextureOf(image), image && !image->hasColour);
}

// Makes the texture and its pixel shader current for the geometry written next; false means there
// are no buffers and the caller must draw nothing. It has to run before BeginPiece, since it may
// draw and unlock the current batch.
bool Renderer_DX9::ApplyTexture(gfx::Texture* texture, bool alphaOnly) {
  if (!vertexBuffers[0]) return false;
  if (locked && texture != currentTexture && vertexCount > batchStartVertex && indexCount > batchStartIndex)
    DrawPending();
  // The full set of states is sent only after EndBatch or a release cleared statesSet, as other
  // code may have used the device in between. Within a run of GUI calls only the texture and
  // shader change.
  if (!statesSet) {
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(PixelShaderFor(texture, alphaOnly));
    device->SetTexture(0, texture);
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    device->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    device->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    currentTexture = texture;
    statesSet = true;
  } else if (texture != currentTexture) {
    device->SetPixelShader(PixelShaderFor(texture, alphaOnly));
    device->SetTexture(0, texture);
    currentTexture = texture;
  }
  currentAlphaOnly = alphaOnly;
  return true;
}

// The counts are left alone, so what was written stays pending and can still be drawn.
void Renderer_DX9::UnlockBuffers() {
  if (!locked) return;
  vertexBuffers[0]->Unlock();
  indexBuffers[0]->Unlock();
  locked = false;
  lockedVertices = nullptr;
  lockedIndices = nullptr;
}

// Draws the pending range and moves the batch start behind it. The buffers must be unlocked before
// the device reads them, so a caller that wants to write more has to go through LockBuffers again.
void Renderer_DX9::DrawPending() {
  UnlockBuffers();
  if (vertexCount > batchStartVertex && indexCount > batchStartIndex && device && vertexBuffers[0]) {
    device->SetStreamSource(0, vertexBuffers[0], 0, sizeof(GuiVertex));
    device->SetIndices(indexBuffers[0]);
    // Indices count from the start of the buffer, hence base vertex 0. With one quad already drawn
    // and two pending, the start is at vertex 4 and index 6 and the counts are 12 and 18: 8
    // vertices and 12 / 3 = 4 triangles.
    device->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, batchStartVertex, vertexCount - batchStartVertex,
                                 batchStartIndex, (indexCount - batchStartIndex) / 3);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
  }
  batchStartVertex = vertexCount;
  batchStartIndex = indexCount;
}

bool Renderer_DX9::Reserve(uint32_t vertices, uint32_t indices) {
  // A piece larger than the buffers cannot be drawn at all.
  if (vertices > kMaxVertices || indices > kMaxIndices) return false;
  // Filling the buffers exactly is allowed. At 32766 vertices a quad would need 32770 of 32768, so
  // the pending part is drawn and writing restarts at 0. The unlock inside DrawPending matters:
  // LockBuffers would otherwise return at once and never swap the pairs.
  if (vertexCount + vertices > kMaxVertices || indexCount + indices > kMaxIndices) {
    if (locked) DrawPending();
    batchStartVertex = vertexCount = batchStartIndex = indexCount = 0;
  }
  return true;
}

// Leaves the whole pair mapped until the next draw, so successive pieces share one lock. On
// failure neither buffer stays locked and the caller drops its piece.
bool Renderer_DX9::LockBuffers() {
  if (locked) return true;
  if (!vertexBuffers[0] || !indexBuffers[0]) return false;
  // No-overwrite promises the device that vertices and indices of earlier batches are not touched;
  // this holds because pieces are only written behind the counts.
  gfx::DWORD flags = gfx::D3DLOCK_NOOVERWRITE;
  // Nothing of this round has been drawn yet, so the old contents may go: the spare pair comes to
  // the front and is discarded, which spares a wait for draws that still read the other pair.
  if (batchStartVertex == 0 && batchStartIndex == 0) {
    std::swap(vertexBuffers[0], vertexBuffers[1]);
    std::swap(indexBuffers[0], indexBuffers[1]);
    flags = gfx::D3DLOCK_DISCARD;
  }
  void* v = nullptr;
  void* i = nullptr;
  if (FAILED(vertexBuffers[0]->Lock(0, 0, &v, flags)) || !v) return false;
  if (FAILED(indexBuffers[0]->Lock(0, 0, &i, flags)) || !i) {
    // The vertex buffer was locked just above and must not stay so while `locked` is false, as
    // UnlockBuffers would then skip it.
    vertexBuffers[0]->Unlock();
    return false;
  }
  lockedVertices = static_cast<GuiVertex*>(v);
  lockedIndices = static_cast<uint16_t*>(i);
  locked = true;
  return true;
}

// The counts are kept, so the next piece goes on behind this batch in the same buffers. Only
// blending is switched back; the depth states stay as ApplyTexture set them.
void Renderer_DX9::EndBatch() {
  if (locked) DrawPending();
  if (statesSet) {
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    statesSet = false;
  }
}

// Reserve comes first because it may unlock the buffers and restart the counts. After true, the
// caller must take its write position from the current counts and advance them by exactly what it
// wrote.
bool Renderer_DX9::BeginPiece(uint32_t vertices, uint32_t indices) {
  return Reserve(vertices, indices) && LockBuffers();
}

// Expects ApplyTexture to have been called and the origin to be in the points already. Without
// room or a lock the quad is dropped.
void Renderer_DX9::WriteQuad(const float points[4][2], const float uvs[4][2], uint32_t colour) {
  if (!BeginPiece(4, 6)) return;
  GuiVertex* v = lockedVertices + vertexCount;
  for (int k = 0; k < 4; ++k) v[k] = {points[k][0], points[k][1], 0, colour, uvs[k][0], uvs[k][1], 0, 0};
  const auto n = uint16_t(vertexCount);
  // With vertexCount at 8 the indices are 8, 9, 10 and 8, 10, 11. The 16 bits suffice, since
  // vertices stay below 0x8000.
  const uint16_t idx[6] = {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2), uint16_t(n + 3)};
  std::memcpy(lockedIndices + indexCount, idx, sizeof idx);
  vertexCount += 4;
  indexCount += 6;
}

// ---- Drawing ---------------------------------------------------------------------------

void Renderer_DX9::DrawRect(const GuiRect& r, uint32_t edges, float radius, float fade, int segments,
                            uint32_t colour) {
  if (!ApplyTexture(nullptr, false)) return;
  // The shape is planned first because its vertex and index counts are needed to reserve room
  // before anything is written.
  const RoundedRectShape shape = PlanRoundedRect(r.x0 + originX, r.y0 + originY, r.x1 + originX,
                                                 r.y1 + originY, edges, radius, fade, segments);
  if (!BeginPiece(shape.vertexCount, shape.indexCount)) return;
  WriteRoundedRect(shape, colour, lockedVertices + vertexCount, lockedIndices + indexCount,
                   uint16_t(vertexCount));
  vertexCount += shape.vertexCount;
  indexCount += shape.indexCount;
}

void Renderer_DX9::DrawInvertedRect(const GuiRect& rect, uint32_t colour) {
  // Earlier geometry has to be drawn with the normal blend factors before they change.
  EndBatch();
  DrawRect(rect, 0, 0, 0, 0, colour);
  if (!statesSet) return;
  // DrawRect has only collected the rectangle, so factors set now still apply when EndBatch draws
  // it. The result is colour * (1 - background): white over 0.25 gives 0.75. The next ApplyTexture
  // brings the normal factors back, as statesSet is cleared.
  device->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_INVDESTCOLOR);
  device->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
  EndBatch();
  statesSet = false;
}

namespace {

// The DrawImage corners of a rectangle (reversed edges mirror the texture).
void ImageQuad(GuiRect r, GuiRect t, float ox, float oy, float points[4][2], float uvs[4][2]) {
  // Position and texture edges are swapped together: x from 30 to 10 with u from 0 to 1 becomes x
  // from 10 to 30 with u from 1 to 0.
  if (r.x0 > r.x1) std::swap(r.x0, r.x1), std::swap(t.x0, t.x1);
  if (r.y0 > r.y1) std::swap(r.y0, r.y1), std::swap(t.y0, t.y1);
  r.x0 += ox, r.x1 += ox, r.y0 += oy, r.y1 += oy;
  // Bottom left, top left, top right, bottom right: the order in which WriteQuad's two triangles
  // cover the rectangle.
  const float p[4][2] = {{r.x0, r.y1}, {r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}};
  const float u[4][2] = {{t.x0, t.y1}, {t.x0, t.y0}, {t.x1, t.y0}, {t.x1, t.y1}};
  std::memcpy(points, p, sizeof p);
  std::memcpy(uvs, u, sizeof u);
}

}  // namespace

void Renderer_DX9::DrawImage(const GuiRect& rect, const GuiRect& uv, uint32_t colour, Rsc_Image* image) {
  if (!ApplyTexture(image)) return;
  float points[4][2], uvs[4][2];
  ImageQuad(rect, uv, originX, originY, points, uvs);
  WriteQuad(points, uvs, colour);
}

void Renderer_DX9::DrawQuad(const float points[4][2], const float uvs[4][2], uint32_t colour,
                            Rsc_Image* image) {
  if (!ApplyTexture(image)) return;
  float p[4][2];
  // The origin goes into a copy; the caller's points stay relative.
  for (int k = 0; k < 4; ++k) p[k][0] = points[k][0] + originX, p[k][1] = points[k][1] + originY;
  WriteQuad(p, uvs, colour);
}

void Renderer_DX9::DrawIndexed(const GuiVertex* vertices, const uint16_t* indices, uint32_t n, uint32_t m,
                               Rsc_Image* image) {
  // Whole triangles over the given vertices only: a partial triangle would
  // shift every later triangle of the batch, an index past the vertices
  // would reach into other geometry or past the buffer.
  m -= m % 3;
  if (!vertices || !indices || n == 0 || m == 0) return;
  // One bad index rejects the whole call before anything is reserved or written.
  for (uint32_t k = 0; k < m; ++k)
    if (indices[k] >= n) return;
  if (!ApplyTexture(image) || !BeginPiece(n, m)) return;
  GuiVertex* v = lockedVertices + vertexCount;
  for (uint32_t k = 0; k < n; ++k) {
    v[k] = vertices[k];
    v[k].x += originX;
    v[k].y += originY;
  }
  uint16_t* idx = lockedIndices + indexCount;
  // Indices are moved from the caller's first vertex to the place in the buffer: index 2 with 100
  // vertices already written becomes 102.
  for (uint32_t k = 0; k < m; ++k) idx[k] = uint16_t(indices[k] + vertexCount);
  vertexCount += n;
  indexCount += m;
}

// Draws the video quad as a batch of its own, since its three plane textures and its shader bypass
// ApplyTexture.
void Renderer_DX9::DrawVideo(const GuiRect& rect, const GuiRect& uv, uint32_t colour, Rsc_Video* video) {
  void* part = nullptr;
  if (!video || !video->QueryVideo(2, &part) || !part || !vertexBuffers[0]) return;
  gfx::Texture* const* planes = static_cast<Rsc_Video_DX9*>(part)->planes;
  // Whatever is pending needs the texture and shader still bound, so it is drawn before the planes
  // replace them.
  DrawPending();
  if (!statesSet) {
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(vertexShader);
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    device->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    device->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    statesSet = true;
  }
  device->SetPixelShader(pixelShaders[kVideo]);
  for (gfx::DWORD s = 0; s < 3; ++s) device->SetTexture(s, planes[s]);
  currentTexture = nullptr;
  float points[4][2], uvs[4][2];
  ImageQuad(rect, uv, originX, originY, points, uvs);
  WriteQuad(points, uvs, colour);
  // Drawn at once while the planes are bound. Clearing statesSet also makes the next ApplyTexture
  // bind its own shader and texture again.
  EndBatch();
  device->SetPixelShader(pixelShaders[kColourOnly]);
  // ApplyTexture only ever sets sampler 0, so planes left on 1 and 2 would stay bound.
  for (gfx::DWORD s = 0; s < 3; ++s) device->SetTexture(s, nullptr);
}

// The index must be valid for the font's meshes; DrawGlyph checks it for its callers. Font y grows
// upwards and screen y downwards, hence the minus signs on y.
void Renderer_DX9::DrawVectorGlyph(const Rsc_VectorFont* font, int32_t index, float x, float y, float size,
                                   uint32_t colour) {
  const Rsc_VectorFont::GlyphMesh& mesh = font->meshes[size_t(index)];
  if (mesh.indexCount == 0 || !ApplyTexture(nullptr, false) || !BeginPiece(mesh.vertexCount, mesh.indexCount))
    return;
  const uint32_t clear = colour & 0x00FFFFFFu;
  const VecFontVertex* in = font->vertices.data() + mesh.firstVertex;
  GuiVertex* out = lockedVertices + vertexCount;
  for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
    const VecFontVertex& s = in[k];
    // Solid vertices keep the colour and fringe vertices get alpha 0, so the outline fades out
    // between them. The shift is in pixels and does not grow with the size: with nx = 1 a solid
    // vertex moves 0.5 left, a fringe vertex with ox = 1 ends 0.5 to the right.
    const float ex = s.fringe ? s.ox : 0.0f, ey = s.fringe ? s.oy : 0.0f;
    out[k] = {x + s.x * size,    y - s.y * size,  0, s.fringe ? clear : colour, 0, 0,
              -s.nx * 0.5f + ex, s.ny * 0.5f - ey};
  }
  const uint16_t* src = font->indices.data() + mesh.firstIndex;
  uint16_t* idx = lockedIndices + indexCount;
  for (uint32_t k = 0; k < mesh.indexCount; ++k) idx[k] = uint16_t(src[k] + vertexCount);
  vertexCount += mesh.vertexCount;
  indexCount += mesh.indexCount;
}

// One glyph with its pen at (x, y) on the baseline, origin already added.
void Renderer_DX9::DrawGlyphAt(const Rsc_Font* font, int32_t index, float x, float y, float size,
                               uint32_t colour) {
  // A font of any other kind draws nothing.
  if (font->kind == Rsc_Font::kVectorFont) {
    DrawVectorGlyph(static_cast<const Rsc_VectorFont*>(font), index, x, y, size, colour);
  } else if (font->kind == Rsc_Font::kBitmapFont) {
    const auto* bitmap = static_cast<const Rsc_BitmapFont*>(font);
    const Rsc_BitmapFont::GlyphQuad& q = bitmap->quads[size_t(index)];
    // A negative page marks a glyph without a picture to draw.
    if (q.page < 0 || !ApplyTexture(bitmap->pageImages[size_t(q.page)])) return;
    // y0 is the box's top, y1 its bottom (font y grows upwards).
    const float left = x + q.x0 * size, right = x + q.x1 * size, top = y - q.y0 * size,
                bottom = y - q.y1 * size;
    // With the pen at y = 100, size 20, y0 = 0.8 and y1 = -0.2, the top is at 84 and the bottom at
    // 104.
    const float points[4][2] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
    const float uvs[4][2] = {{q.u0, q.v1}, {q.u0, q.v0}, {q.u1, q.v0}, {q.u1, q.v1}};
    WriteQuad(points, uvs, colour);
  }
}

void Renderer_DX9::DrawText(const Rsc_Font* font, const Rsc_Font* glyphFont, const void* text,
                            const GuiRect& rect, float size, uint32_t colour, uint32_t flags,
                            int32_t encoding) {
  if (!font || !text) return;
  // The layout works with the origin added, so its glyph positions can go straight to DrawGlyphAt.
  const float r[4] = {rect.x0 + originX, rect.y0 + originY, rect.x1 + originX, rect.y1 + originY};
  TextLayout layout;
  InitTextLayout(&layout, font, glyphFont, size, colour, flags, encoding, r, text);
  const bool bitmap = font->kind == Rsc_Font::kBitmapFont;
  LaidOutGlyph glyphs[kTextChunk];
  // Text of any length passes through the fixed array in chunks of at most kTextChunk glyphs,
  // until the layout returns none.
  for (int n; (n = TextLayoutNext(glyphs, kTextChunk, &layout)) > 0;) {
    // Bitmap glyphs go page by page between named glyphs, so that a batch
    // breaks only where the page texture really changes.
    int runStart = 0;
    // Runs one step past the last glyph so that the final run is drawn as well. For A, B, a named
    // glyph and C, the run A B is drawn at k = 2, then the named glyph, and C at k = 4.
    for (int k = 0; k <= n; ++k) {
      const bool named = k < n && glyphs[k].code >= kNamedGlyph;
      if (k < n && !named) continue;
      if (bitmap) {
        // Takes the first glyph not yet drawn and draws all others of its page in the run: pages
        // 0, 1, 0, 1 go out as 0, 0, 1, 1, with one texture change between them instead of three.
        bool drawn[kTextChunk] = {};
        for (int first = runStart; first < k; ++first) {
          if (drawn[first]) continue;
          const int32_t page = static_cast<const Rsc_BitmapFont*>(font)->quads[glyphs[first].code].page;
          for (int j = first; j < k; ++j) {
            const LaidOutGlyph& g = glyphs[j];
            if (drawn[j] || static_cast<const Rsc_BitmapFont*>(font)->quads[g.code].page != page) continue;
            drawn[j] = true;
            DrawGlyphAt(font, int32_t(g.code), g.x, g.y, g.size, g.colour);
          }
        }
      } else {
        for (int j = runStart; j < k; ++j)
          DrawGlyphAt(font, int32_t(glyphs[j].code), glyphs[j].x, glyphs[j].y, glyphs[j].size,
                      glyphs[j].colour);
      }
      if (named) {
        const LaidOutGlyph& g = glyphs[k];
        // DrawGlyph adds the origin itself, so it is taken off here. Flags 0 keep the point as the
        // pen position on the baseline.
        DrawGlyph(layout.glyphFont, int32_t(g.code - kNamedGlyph), g.x - originX, g.y - originY, g.size,
                  NamedGlyphColour(g.colour), 0);
      }
      runStart = k + 1;
    }
  }
}

void Renderer_DX9::DrawGlyph(const Rsc_Font* font, int32_t index, float px, float py, float size,
                             uint32_t colour, uint32_t flags) {
  // DrawGlyphAt indexes its glyph tables unchecked and relies on this test. The sign is tested
  // before the cast to unsigned.
  if (!font || index < 0 || uint32_t(index) >= font->GlyphCount()) return;
  float x = originX + px, y = originY + py;
  const float advance = font->glyphs[size_t(index)].advance * size;
  // With an advance of 0.6 and size 20 the glyph is 12 wide: centring moves the pen 6 to the left,
  // right alignment 12.
  if ((flags & 3) == 1) x -= advance * 0.5f;
  if ((flags & 3) == 2) x -= advance;
  // Turns the given point into a baseline. For top and middle the baseline lies below the point,
  // so y grows (by 10 for middle at size 20); for bottom it lies above. Without these flags y is
  // the baseline already.
  switch (flags & 0x30) {
    case 0x10:
      y += font->TopOffset() * size;
      break;
    case 0x20:
      y += size * 0.5f;
      break;
    case 0x30:
      y -= (font->LineGap() + font->Descent()) * size;
      break;
  }
  DrawGlyphAt(font, index, x, y, size, colour);
}

}  // namespace QorGui
