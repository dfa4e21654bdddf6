#pragma once

// Shared between the GL backend's files (not for callers of the layer).

#include <cstdint>
#include <vector>

#include "platform/gfx/types.h"

namespace platform::gfx {

// The GL internal format that holds a Direct3D format (0 when none).
unsigned GlInternalFormat(D3DFORMAT format);
// What the GL backend supports, as CheckDeviceFormat answers it.
bool GlFormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format, bool srgb_decode);
// Sample counts of an internal format, from a probe context (empty when unknown).
std::vector<int> GlProbeSampleCounts(unsigned internal_format);
uint64_t QueryGlVideoMemory();

}  // namespace platform::gfx
