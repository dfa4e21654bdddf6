#pragma once

#include <cstdint>

#include "platform/gfx/resources.h"

// The two dynamic vertex buffers of the grass pass (write-only, default
// pool, 128 bytes per quad), one of them current, and how many quads of the
// current one are used. The scenario's grass load makes them with the grass
// file's quad budget as their capacity; the renderer releases them with its
// dynamic buffers and makes them again, empty, after a device reset; the
// grass pass appends to the current one and turns to the other when a frame's
// quads no longer fit.
constexpr uint32_t kGrassQuadBytes = 128;

struct GrassBuffersRecord {
  platform::gfx::VertexBuffer* Buffers[2] = {nullptr, nullptr};
  int32_t Current = 0;
  int32_t QuadBudget = 0;    // quads per frame, the capacity of each buffer
  int32_t FillPosition = 0;  // quads used in the current buffer
};
extern GrassBuffersRecord GrassBuffers;
