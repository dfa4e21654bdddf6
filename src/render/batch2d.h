#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "render/rounded_rect.h"

// The 2D batch: all of the engine's 2D drawing (HUD, replay interface,
// fades, developer overlays, credits) is collected into a pair of dynamic
// vertex and index buffers and drawn with one indexed draw per texture
// change. Coordinates are the current view's pixels (Set2DPixelProjection)
// or its HUD units (Set2DVirtualProjection), origin at the viewport's
// top-left corner, y downward. Every drawing call takes a `keep` flag:
// true leaves the geometry in the batch, false draws it at once.
//
// The batch uses vertex declaration 25, vertex shader 37 and pixel shader
// 45 (colour only), 46 (a texture) or 47 (a texture through a mask), with
// alpha blending on and depth off. Vertex shader 37 reads MatHUD c0..3 (the
// projection), MatMask c4..5 (position to mask coordinates) and MulOffs c6
// (a displacement in pixels, the second texture coordinate, into clip space).

namespace gfx = platform::gfx;

// One batch vertex (vertex declaration 25).
struct Vertex2D {
  float x, y, z;    // z always 0
  uint32_t colour;  // A8R8G8B8
  float u, v;       // texture coordinate
  float dx, dy;     // displacement in pixels after projection
};
static_assert(sizeof(Vertex2D) == 32);

constexpr uint32_t k2DBatchVertexCount = 24576;  // 786432 bytes
constexpr uint32_t k2DBatchIndexCount = 98304;   // 196608 bytes

struct Batch2DState {
  // [0] is the pair being filled; the pairs exchange at every present.
  gfx::VertexBuffer* vertexBuffers[2] = {};
  gfx::IndexBuffer* indexBuffers[2] = {};
  // Drawn so far (start) and written so far (end) in this buffer pair; the
  // range start..end is pending.
  uint32_t vertexStart = 0, vertexEnd = 0;
  uint32_t indexStart = 0, indexEnd = 0;
  bool locked = false;
  Vertex2D* vertices = nullptr;  // the locked buffers, from element 0
  uint16_t* indices = nullptr;
  gfx::Texture* texture = nullptr;      // on stage 0
  gfx::Texture* maskTexture = nullptr;  // on stage 1
  bool statesApplied = false;
};
extern Batch2DState Batch2D;

// Made and released with the HUD's device objects (start-up, around a device
// reset, shutdown). Creation releases all four buffers when one fails. Both
// reset the batch state.
bool Create2DBatchBuffers();
void Release2DBatchBuffers();
// At present: the other pair is filled next; nothing pending is drawn.
void Swap2DBatchBuffers();

// Draw what is pending, then set the projection of the current view from its
// HUD list: pixels of the viewport, or its HUD units. (A list whose metrics
// are not set yet stands for its view's viewport, in pixels either way.)
void Set2DPixelProjection();
void Set2DVirtualProjection();

// Binds a mask on sampler 1 whose texture rectangle (tu0, tv0)-(tu1, tv1)
// covers the 2D rectangle (x0, y0)-(x1, y1); later 2D pixels are multiplied
// by it. A null texture unbinds it (nothing when none is bound).
void Set2DMaskTexture(gfx::Texture* texture, float x0, float y0, float x1, float y1, float tu0, float tv0,
                      float tu1, float tv1);

// Makes `texture` (null: none) the batch's texture, drawing what is pending
// under the previous one, and applies the 2D states. False without buffers.
bool Bind2DTexture(gfx::Texture* texture);
// Makes room for a piece of geometry: when it does not fit behind what the
// buffers hold, the pending part is drawn and the buffers start again from
// empty. False (and nothing changes) for a piece larger than the buffers.
bool Reserve2DBatch(uint32_t vertices, uint32_t indices);
// Locks both buffers unless they are: discarding when the batch starts from
// empty, else appending. False when a lock fails.
bool Lock2DBatch();
// Draws what is pending and leaves the 2D states (alpha blending off).
void Flush2DBatch();
// The same with `shader` as the pixel shader of this draw; the batch's own
// shader is bound again with the next piece.
void Flush2DBatchWithPixelShader(gfx::PixelShader* shader);

// An axis-parallel quad from (x0, y0) to (x1, y1); reversed corners mirror
// the texture coordinates with them.
void DrawQuad2D(uint32_t colour, gfx::Texture* texture, float x0, float y0, float x1, float y1, float tu0,
                float tv0, float tu1, float tv1, bool keep);
// A quad of four free corners (triangles 0-1-2 and 0-2-3).
void DrawQuadCorners2D(const float corners[4][2], const float uvs[4][2], uint32_t colour,
                       gfx::Texture* texture, bool keep);
// An indexed triangle mesh; indices are relative to its first vertex. An
// index count that ends in a partial triangle is completed with copies of
// the last index.
void DrawMesh2D(const Vertex2D* vertices, gfx::Texture* texture, const uint16_t* indices,
                uint32_t vertexCount, uint32_t indexCount, bool keep);

// Edge flags of DrawRoundedRect2D: kEdgeLeft ... kEdgeBottom (render/rounded_rect.h).
// A filled rectangle whose flagged edges get a soft fringe of `fringe` width
// (alpha falling to 0) and whose corners between two flagged edges are
// rounded with `radius` in `segments` steps (at most 64; 0 gives square
// corners with a mitred fringe). The flagged edges are drawn inwards, so the
// whole shape stays within (x0, y0)-(x1, y1).
void DrawRoundedRect2D(float x0, float y0, float x1, float y1, uint32_t edges, float radius, float fringe,
                       int segments, uint32_t colour, bool keep);
