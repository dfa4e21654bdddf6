#pragma once

#include <atomic>
#include <cstdint>

#include "platform/gfx/gfx.h"

// The frame (begin, end and present), the dynamic vertex buffers filled each
// frame, the static quad index buffer, full-viewport and screen-quad helpers,
// and the recovery of a lost device.

namespace gfx = platform::gfx;

// ---- Dynamic buffers --------------------------------------------------------
// Two sets of five buffers alternate at every present, so that buffers filled
// in one frame are not touched in the next. The globals name the current set.
constexpr uint32_t kScreenVertexBytes = 1572864;   // 49152 vertices of 32 bytes
constexpr uint32_t kEffectVertexBytes = 614784;    // vertices of 40 bytes
constexpr uint32_t kInstanceBytes = 393216;        // 8192 records of 48 bytes
constexpr uint32_t kSkidMarkVertexBytes = 990720;  // vertices of 40 bytes
constexpr uint32_t kPointSpriteBytes = 163840;
constexpr uint32_t kScreenVertexStride = 32;
constexpr uint32_t kEffectVertexStride = 40;
constexpr uint32_t kInstanceStride = 48;

struct DynamicBufferSet {
  gfx::VertexBuffer* screen = nullptr;
  gfx::VertexBuffer* effect = nullptr;
  gfx::VertexBuffer* instance = nullptr;  // only with GeometryInstancing
  gfx::VertexBuffer* skidMark = nullptr;
  gfx::VertexBuffer* pointSprite = nullptr;
};
extern gfx::VertexBuffer* ScreenVertexBuffer;
extern gfx::VertexBuffer* EffectVertexBuffer;
extern gfx::VertexBuffer* InstanceBuffer;
extern gfx::VertexBuffer* SkidMarkVertexBuffer;
// Atomic: the race loader's particle reset asks whether there is one while
// the main thread exchanges the buffer sets at the end of a loading-screen
// frame.
extern std::atomic<gfx::VertexBuffer*> PointSpriteBuffer;
extern DynamicBufferSet OtherBufferSet;
// Without GeometryInstancing the instance records go to this block instead.
extern uint8_t* InstanceMemory;

// Append state of a dynamic buffer, in elements: `base` counts the elements
// written this frame before the current batch, `count` the current batch's
// (set by the caller after writing), `write` points at the batch's first
// element while the buffer is locked.
struct DynamicBufferCursor {
  uint32_t base = 0;
  uint32_t count = 0;
  uint8_t* write = nullptr;
};
extern DynamicBufferCursor ScreenVertices;
extern DynamicBufferCursor EffectVertices;
extern DynamicBufferCursor InstanceRecords;

// Locks room for `elements` elements behind what this frame wrote: the first
// lock of a frame discards, later ones append without overwriting. A batch
// that no longer fits behind this frame's elements starts a fresh store at
// element 0 (a discard); a batch larger than the whole buffer is refused.
// True with the cursor's `write` set; the caller writes, sets `count`,
// unlocks (Unlock*) and draws from element `base`.
bool LockScreenVertices(uint32_t elements);
bool LockEffectVertices(uint32_t elements);
bool LockInstanceData(uint32_t records);
void UnlockScreenVertices();
void UnlockEffectVertices();
void UnlockInstanceData();
// Elements each buffer holds.
uint32_t ScreenVertexCapacity();
uint32_t EffectVertexCapacity();
uint32_t InstanceCapacity();

bool CreateDynamicBuffers(DynamicBufferSet* set);
void CreateDynamicBufferPairs();
void ReleaseDynamicBuffers();

// ---- Quad index buffer ----------------------------------------------------
// 16000 quads: quad i is the triangles (4i, 4i+1, 4i+2) and (4i, 4i+2, 4i+3).
constexpr uint32_t kQuadIndexCount = 16000;
extern gfx::IndexBuffer* QuadIndexBuffer;
bool CreateQuadIndexBuffer();

// ---- Frame ----------------------------------------------------------------
extern bool InScene;
// Milliseconds the last BeginScene, EndScene and Present took.
extern uint32_t BeginSceneMs, EndSceneMs, PresentMs;
// Triangles drawn by the model, flame and banner drawing; the level
// renderer's draw counters read it and set it back to 0 once per frame.
extern uint32_t FrameTriangleCount;
// Set at every present; the pooled particles clear it when they refill
// PointSpriteBuffer.
extern bool PointSpriteStale;

// Begins the scene once per frame with the back buffer and the frame's depth
// surface bound; clears to black while no race is loaded.
void BeginSceneFrame();
// Binds the HDR scene target (its multisampled surface when there is one)
// and the current view's viewport.
void SetSceneRenderTarget();
// Ends the scene, resets the dynamic buffers, exchanges the buffer sets,
// unbinds everything and presents.
void EndSceneAndPresent();
// Viewport over the whole of render target 0.
void SetFullViewport();

// A quad vertex of vertex declaration 25: clip-space position, colour, the
// source texel coordinate and 0..1 over the quad.
struct ScreenQuadVertex {
  float x, y, z;
  uint32_t colour;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(ScreenQuadVertex) == 32);
// Four vertices, drawn as a fan, covering the screen with the rectangle
// (left, top, right, bottom; texels of level 0 of `texture`).
void BuildScreenQuad(gfx::Texture* texture, ScreenQuadVertex* vertices, const gfx::RECT& rect);

// ---- Lost device ------------------------------------------------------------
// True when the frame may be drawn. While the device is lost it waits and
// answers false; once it can be reset it releases the default-pool objects,
// resets, recreates them and answers false for that frame; a failed reset or
// any other error sets the quit flag.
bool CheckDeviceLost();
