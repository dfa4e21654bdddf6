/*
 * Defines the sprite renderer's shared buffer pointers and element count, initially empty.
 */
#include "state/radar.h"

platform::gfx::VertexBuffer* RadarVertexBuffers[2] = {nullptr, nullptr};
uint32_t RadarVertexCount = 0;
