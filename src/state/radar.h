#pragma once

#include <cstdint>

#include "platform/gfx/resources.h"

// The two vertex buffers of the road-side sprite renderer (128 bytes per
// element, dynamic, write-only, default pool) and their element count. The
// renderer releases them with its dynamic buffers and makes them again with
// the same size after a device reset.
constexpr uint32_t kRadarVertexBytes = 128;
extern platform::gfx::VertexBuffer* RadarVertexBuffers[2];
extern uint32_t RadarVertexCount;
